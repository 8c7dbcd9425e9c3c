/*
 * Checks a list of named measurement templates: its defaults, the definitions made from its
 * entries, the names shown, editing, and the byte format it is saved in. The first tests work on
 * separate OverallValueDefs objects in memory, with a byte vector behind a StreamMem in place of a
 * file, and build damaged input chunk by chunk. The later ones go through the program's shared
 * list and its file on a temporary work root. That list outlives a single test, so their fixture
 * resets it before and after each one.
 */
#include "apps/OverallValueDefs.hpp"

#include "AnalyserWorkRoot.hpp"
#include "platform/WideText.hpp"
#include "shell/ShellBoxes.hpp"
#include "storage/Stream.hpp"
#include "support/TempDir.hpp"
#include "utils/ProgramPaths.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include "TestPaths.hpp"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using k6120::DataCellTypeParam;

const fs::path DATA_DIR = KM7_TEST_DATA_DIR;

// The check inside does not stop the test, so after a failed Save the caller still gets whatever
// bytes were written.
Bytes SaveToBytes(const OverallValueDefs& defs)
{
    Bytes bytes;
    k6120::StreamMem stream;
    stream.AttachVector(&bytes);
    EXPECT_TRUE(defs.Save(stream));
    return bytes;
}

// The bytes come by value because the stream is attached to a vector it may change; the caller's
// copy stays as it was, and one input can serve several loads.
bool LoadFromBytes(Bytes bytes, OverallValueDefs& defs)
{
    k6120::StreamMem stream;
    stream.AttachVector(&bytes);
    return defs.Load(stream);
}

void PutU32(Bytes& bytes, std::uint32_t value)
{
    // Lowest byte first, whatever the machine's own order: 300 becomes 2C 01 00 00.
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// A template chunk built by hand: length, name, and the settings block written separately.
Bytes TemplateChunk(const std::string& name, const DataCellTypeParam* definition)
{
    Bytes block;
    if (definition != nullptr) {
        DataCellTypeParam copy = *definition;
        k6120::StreamMem stream;
        stream.AttachVector(&block);
        EXPECT_TRUE(copy.Write(stream));
    }
    Bytes chunk;
    // The length counts its own four bytes as well as the four of the name length. "first" with no
    // settings block gives 4 + 4 + 5 = 13.
    PutU32(chunk, static_cast<std::uint32_t>(4 + 4 + name.size() + block.size()));
    PutU32(chunk, static_cast<std::uint32_t>(name.size()));
    chunk.insert(chunk.end(), name.begin(), name.end());
    chunk.insert(chunk.end(), block.begin(), block.end());
    return chunk;
}

Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The number 4 with its lowest byte first, which is also the header's size in bytes. A leading 3
// is refused, as the damage cases below show.
const Bytes HEADER = {4, 0, 0, 0};

// Returns a fresh list by value. Tests that take one entry from the temporary must copy it, since
// a reference would dangle after the statement.
OverallValueDefs Defaults()
{
    OverallValueDefs defs;
    defs.ResetToDefaults();
    return defs;
}

TEST(OverallValueDefsTest, DefaultListHoldsTheFifteenTemplatesWithTheirSettings)
{
    const OverallValueDefs defs = Defaults();
    ASSERT_EQ(defs.Count(), 15u);
    const char* names[] = {"SPEED",        "ISO RMS",      "BEARING RMS",      "LBEARING RMS", "OVERALL RMS",
                           "ISO 0P",       "BEARING 0P",   "LBEARING 0P",      "OVERALL 0P",   "SUBTYPE_ISO_TIME",
                           "BEARING TIME", "LBEARING TIME", "OVERALL TIME",    "ISO SPEC",     "OVERALL SPEC"};
    // The position in the list and the subtype are tied: entry 0 has subtype 1 and entry 14 has
    // subtype 15. Inserting a default in the middle would shift the subtypes expected after it. A
    // subtype other than 0 is what makes these entries not user defined.
    for (std::size_t i = 0; i < defs.Count(); ++i) {
        EXPECT_EQ(defs.At(i).name, names[i]);
        EXPECT_EQ(defs.At(i).definition.subtype, static_cast<int>(i + 1));
        EXPECT_FALSE(defs.At(i).IsUserDefined());
    }
    const auto& speed = defs.At(0).definition;
    EXPECT_EQ(speed.dataType, k6120::DATA_TYPE_SPEED);
    EXPECT_EQ(speed.block.speed.unit, k6120::UNIT_HZ);

    // lower and upper are the highpass and lowpass limits. The detector is 0 in the RMS rows and 1
    // in the 0P rows; -1 only fills the column for time rows, where it is not compared. The limits
    // are whole numbers that a float holds exactly, so comparing for equality is sound.
    struct Case {
        std::size_t index;
        k6120::DataType kind;
        int detector;
        float lower, upper;
        k6120::Unit unit;
        int count;
    } cases[] = {
        {1, k6120::DATA_TYPE_WIDEBAND, 0, 10, 1000, k6120::UNIT_MM_S, 4096},
        {2, k6120::DATA_TYPE_WIDEBAND, 0, 5000, 25600, k6120::UNIT_G, 65536},
        {5, k6120::DATA_TYPE_WIDEBAND, 1, 10, 1000, k6120::UNIT_MM_S, 4096},
        {8, k6120::DATA_TYPE_WIDEBAND, 1, 0, 25600, k6120::UNIT_G, 65536},
        {9, k6120::DATA_TYPE_TIME, -1, 10, 1000, k6120::UNIT_MM_S, 4096},
        {10, k6120::DATA_TYPE_TIME, -1, 5000, 25600, k6120::UNIT_G, 32768},
        {12, k6120::DATA_TYPE_TIME, -1, 0, 25600, k6120::UNIT_G, 65536},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(defs.At(c.index).name);
        const auto& d = defs.At(c.index).definition;
        EXPECT_EQ(d.dataType, c.kind);
        if (c.kind == k6120::DATA_TYPE_WIDEBAND) {
            EXPECT_EQ(d.block.wideband.detectType, c.detector);
            EXPECT_EQ(d.block.wideband.highpass, c.lower);
            EXPECT_EQ(d.block.wideband.lowpass, c.upper);
            EXPECT_EQ(d.block.wideband.unit, c.unit);
            EXPECT_EQ(d.block.wideband.numSamples, c.count);
        } else {
            EXPECT_EQ(d.block.time.highpass, c.lower);
            EXPECT_EQ(d.block.time.lowpass, c.upper);
            EXPECT_EQ(d.block.time.unit, c.unit);
            EXPECT_EQ(d.block.time.numSamples, c.count);
        }
    }
    // The two spectra are checked apart from the table because they are described by range, lines
    // and number of averages instead of a sample count.
    const auto& isoSpec = defs.At(13).definition.block.spectrum;
    EXPECT_EQ(isoSpec.range, 1600.0f);
    EXPECT_EQ(isoSpec.lines, 1600);
    EXPECT_EQ(isoSpec.numAvg, 4u);
    const auto& overallSpec = defs.At(14).definition.block.spectrum;
    EXPECT_EQ(overallSpec.highpass, 0.0f);
    EXPECT_EQ(overallSpec.range, 25600.0f);
    EXPECT_EQ(overallSpec.numAvg, 16u);
}

// Speed takes the unit passed in, even on an imperial instrument. The other built-in templates in
// mm/s turn to IPS when imperial is set, while those in g keep their unit.
TEST(OverallValueDefsTest, MakeDefinitionTakesTheSpeedUnitAndIpsOnImperialInstruments)
{
    const OverallValueDefs defs = Defaults();
    OverallValueDef user = defs.At(1);
    // Subtype 0 turns the copy into a user template. It still has the name and settings of ISO
    // RMS, so the last row shows that the subtype, not the name, decides whether the unit is
    // converted.
    user.definition.subtype = 0;
    struct Case {
        const char* name;
        // A reference, so defs and user must stay alive and unchanged while the cases run.
        const OverallValueDef& def;
        k6120::Unit speedUnit;
        bool imperial;
        k6120::Unit expected;
    } cases[] = {
        {"speed in RPM", defs.At(0), k6120::UNIT_RPM, false, k6120::UNIT_RPM},
        {"speed in CPM, imperial", defs.At(0), k6120::UNIT_CPM, true, k6120::UNIT_CPM},
        {"ISO RMS imperial", defs.At(1), k6120::UNIT_RPM, true, k6120::UNIT_IPS},
        {"ISO RMS metric", defs.At(1), k6120::UNIT_RPM, false, k6120::UNIT_MM_S},
        {"bearing RMS imperial stays in g", defs.At(2), k6120::UNIT_RPM, true, k6120::UNIT_G},
        {"ISO spectrum imperial", defs.At(13), k6120::UNIT_RPM, true, k6120::UNIT_IPS},
        {"user template unchanged", user, k6120::UNIT_RPM, true, k6120::UNIT_MM_S},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DataCellTypeParam made = c.def.MakeDefinition(c.speedUnit, c.imperial);
        // The unit comes back as a pointer, so a null must end the test before the lines below
        // follow it.
        ASSERT_NE(made.GetUnitConst(), nullptr);
        EXPECT_EQ(*made.GetUnitConst(), c.expected);
        EXPECT_EQ(made.GetUnitConst()->GetPrefix(), c.expected.GetPrefix());
        EXPECT_EQ(made.subtype, c.def.definition.subtype);
    }
}

TEST(OverallValueDefsTest, ShownNamesComeFromTheSubtypeOrTheUsersName)
{
    // With a built-in subtype the stored name is ignored: this entry still shows as ISO RMS. The
    // entries with only a name show that name, converted from UTF-8 to wide text.
    OverallValueDef renamedIso = Defaults().At(1);
    renamedIso.name = "something else";
    OverallValueDef user;
    user.name = "ISO RMS";
    OverallValueDef czech;
    czech.name = "Ložisko čerpadla";
    OverallValueDef unknown;
    // The defaults end at subtype 15, so 16 has no name and shows as question marks.
    unknown.definition.subtype = 16;
    EXPECT_EQ(GetSourceNameText(renamedIso), L"ISO RMS");
    EXPECT_EQ(GetSourceNameText(user), L"ISO RMS");
    EXPECT_EQ(GetSourceNameText(czech), L"Ložisko čerpadla");
    EXPECT_EQ(GetSourceNameText(unknown), L"???");
    // The shown text can differ from the stored name: entry 5 is stored as "ISO 0P" and shown with
    // a hyphen.
    EXPECT_EQ(GetSourceNameText(Defaults().At(5)), L"ISO 0-P");
}

TEST(OverallValueDefsTest, InsertAtTheCountAppendsAndEraseMovesTheRestUp)
{
    OverallValueDefs defs = Defaults();
    OverallValueDef mine;
    mine.name = "mine";
    defs.InsertAt(mine, defs.Count());
    ASSERT_EQ(defs.Count(), 16u);
    EXPECT_EQ(defs.At(15).name, "mine");
    // A position past the end appends as well. The list holds 16 entries here, so position 100
    // lands at index 16. One more insert at the front makes 18, and the erase leaves 17.
    defs.InsertAt(mine, 100);
    EXPECT_EQ(defs.At(16).name, "mine");
    defs.InsertAt(mine, 0);
    EXPECT_EQ(defs.At(0).name, "mine");
    EXPECT_EQ(defs.At(1).name, "SPEED");
    defs.EraseAt(0);
    EXPECT_EQ(defs.At(0).name, "SPEED");
    EXPECT_EQ(defs.Count(), 17u);
}

TEST(OverallValueDefsTest, TheWrittenDefaultListReadsBackTheSame)
{
    const OverallValueDefs defs = Defaults();
    const Bytes bytes = SaveToBytes(defs);
    // Must stop the test on failure, because the next line builds a range over the first four
    // bytes.
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 4), HEADER);
    OverallValueDefs read;
    ASSERT_TRUE(LoadFromBytes(bytes, read));
    ASSERT_EQ(read.Count(), defs.Count());
    for (std::size_t i = 0; i < defs.Count(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(read.At(i).name, defs.At(i).name);
        EXPECT_TRUE(read.At(i).definition.IsSameDefinition(defs.At(i).definition));
        // The subtype is compared on its own, so the test does not depend on IsSameDefinition
        // taking it into account.
        EXPECT_EQ(read.At(i).definition.subtype, defs.At(i).definition.subtype);
    }
}

// Load keeps what it read before a damaged template and says so.
TEST(OverallValueDefsTest, LoadStopsAtTheFirstDamagedTemplate)
{
    const DataCellTypeParam iso = Defaults().At(1).definition;
    const Bytes good = TemplateChunk("first", &iso);
    Bytes overlong = TemplateChunk("second", &iso);
    overlong[0] = 0xFF;  // length past the end of the file
    // A chunk's length includes its own four bytes, so anything below 4 is impossible.
    Bytes shortLength = {3, 0, 0, 0};
    Bytes longName;
    // The length 12 is right for the bytes present, 4 + 4 + 4, so only the name length is wrong
    // here.
    PutU32(longName, 12);
    PutU32(longName, 9);  // 9 name bytes in a chunk that holds 4
    longName.insert(longName.end(), {'a', 'b', 'c', 'd'});
    Bytes blockPastChunk = TemplateChunk("third", &iso);
    // Length and content shrink together by 10, so the chunk is consistent but its settings block
    // is cut short. Only the low byte is changed, which works while that byte is at least 10 and
    // no borrow is needed.
    blockPastChunk[0] = static_cast<std::uint8_t>(blockPastChunk[0] - 10);
    blockPastChunk.resize(blockPastChunk.size() - 10);
    // whole is the expected result of Load, count the number of templates left in the list. An
    // empty file is damaged, while a bare header is a whole list of none. Where a good chunk
    // follows the damaged one, the count of 1 shows that Load does not skip ahead and carry on; it
    // also gives a reader that overruns the short settings block real bytes to run into.
    struct Case {
        const char* name;
        Bytes bytes;
        bool whole;
        std::size_t count;
    } cases[] = {
        {"empty file", {}, false, 0},
        {"header only", HEADER, true, 0},
        {"header of 3 bytes", {3, 0, 0, 0}, false, 0},
        {"length past the end", Concat({HEADER, good, overlong}), false, 1},
        {"length below 4", Concat({HEADER, good, shortLength, good}), false, 1},
        {"name longer than its chunk", Concat({HEADER, good, longName}), false, 1},
        {"settings block past its chunk", Concat({HEADER, good, blockPastChunk, good}), false, 1},
        {"two whole templates", Concat({HEADER, good, good}), true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OverallValueDefs defs;
        EXPECT_EQ(LoadFromBytes(c.bytes, defs), c.whole);
        ASSERT_EQ(defs.Count(), c.count);
        if (c.count > 0) {
            EXPECT_EQ(defs.At(0).name, "first");
            EXPECT_TRUE(defs.At(0).definition.IsSameDefinition(iso));
        }
    }
}

// No settings bytes at all is valid, unlike a block that is cut short. In UTF-8 the name takes 10
// bytes, so the chunk length is 18 and nothing follows the name.
TEST(OverallValueDefsTest, AChunkEndingAfterItsNameIsATemplateWithTheDefaultDefinition)
{
    OverallValueDefs defs;
    ASSERT_TRUE(LoadFromBytes(Concat({HEADER, TemplateChunk("Jen jméno", nullptr)}), defs));
    ASSERT_EQ(defs.Count(), 1u);
    EXPECT_EQ(defs.At(0).name, "Jen jméno");
    EXPECT_TRUE(defs.At(0).IsUserDefined());
    EXPECT_EQ(defs.At(0).definition.dataType, k6120::DATA_TYPE_WIDEBAND);
    EXPECT_TRUE(defs.At(0).definition.IsSameDefinition(DataCellTypeParam::Default()));
}

// ---- the program's list on a work root ----------------------------------------------------------

bool HavePython() { return fs::exists("/usr/bin/python3"); }

// The command goes through the shell, so callers put paths in single quotes to keep spaces intact;
// a path containing a single quote would break it. Callers expect 0 for success.
int RunPython(const std::string& args)
{
    const std::string script = (DATA_DIR / "meas_templates.py").string();
    return std::system(("/usr/bin/python3 '" + script + "' " + args).c_str());
}

// A file that cannot be opened gives an empty string, which the caller notices as a wrong number
// of lines.
std::string ReadText(const fs::path& p)
{
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Fixture for the shared list and its file. It records every message box as "heading|message" and
// answers OK, so tests can check both the text and how many appeared.
class BasicMeasurementsFileTest : public km7apptest::AnalyserWorkRootTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(OpenWorkRoot());
        // Drops a list loaded by an earlier test; otherwise the next EnsureBasicMeasurementsLoaded
        // could keep it and not read this work root.
        ResetBasicMeasurementsForTest();
        boxes = ShellMessageBoxHook().Register([this](const std::wstring& heading, const std::wstring& message, int) {
            messages.push_back(heading + L"|" + message);
            return BOX_OK;
        });
        // Asked for only after the work root is open, since the path depends on it.
        file = fs::path(platform::WideToUtf8(GetMeasTemplatesPath()));
    }
    void TearDown() override
    {
        ResetBasicMeasurementsForTest();
        boxes = {};
        CloseWorkRoot();
    }
    void WriteFile(const Bytes& bytes)
    {
        fs::create_directories(file.parent_path());
        km7test::WriteAllBytes(file, std::vector<unsigned char>(bytes.begin(), bytes.end()));
    }

    utils::HookRegistration boxes;
    std::vector<std::wstring> messages;
    fs::path file;
};

// Loading alone writes nothing to disk. Lookup by name is case sensitive and finds the stored
// names.
TEST_F(BasicMeasurementsFileTest, AMissingFileGivesTheDefaultsWithoutMessageOrFile)
{
    EnsureBasicMeasurementsLoaded();
    EXPECT_EQ(GetOverallValueDefs().Count(), 15u);
    EXPECT_TRUE(messages.empty());
    EXPECT_FALSE(fs::exists(file));
    EXPECT_TRUE(FindBasicMeasurement(L"ISO RMS"));
    EXPECT_TRUE(FindBasicMeasurement(L"SUBTYPE_ISO_TIME"));
    EXPECT_FALSE(FindBasicMeasurement(L"iso rms"));
}

TEST_F(BasicMeasurementsFileTest, AHeaderOnlyFileGivesTheDefaults)
{
    // Load accepts a bare header as a whole list of none, so the defaults here come from
    // EnsureBasicMeasurementsLoaded, without a message.
    WriteFile(HEADER);
    EnsureBasicMeasurementsLoaded();
    EXPECT_EQ(GetOverallValueDefs().Count(), 15u);
    EXPECT_TRUE(messages.empty());
}

// A damaged file: the templates before the damage stay, one message, and the file is kept aside
// before the next save replaces it.
TEST_F(BasicMeasurementsFileTest, ADamagedFileKeepsTheTemplatesBeforeItAndIsKeptAsideOnSave)
{
    const DataCellTypeParam iso = Defaults().At(1).definition;
    OverallValueDef user;
    user.name = "Měření čerpadla";
    Bytes truncated = TemplateChunk("second", &iso);
    // The length field still states the full size while half of the chunk is gone, so it points
    // past the end of the file.
    truncated.resize(truncated.size() / 2);
    const Bytes damaged = Concat({HEADER, TemplateChunk(user.name, &iso), truncated});
    WriteFile(damaged);

    EnsureBasicMeasurementsLoaded();
    // One template survived, so the defaults are not put in its place or added to it.
    ASSERT_EQ(GetOverallValueDefs().Count(), 1u);
    EXPECT_EQ(GetOverallValueDefs().At(0).name, user.name);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find(L"Basic measurements"), std::wstring::npos) << platform::WideToUtf8(messages[0]);
    // A second call neither reads the file again nor repeats the message.
    EnsureBasicMeasurementsLoaded();
    EXPECT_EQ(messages.size(), 1u);

    ASSERT_TRUE(SaveBasicMeasurements());
    const fs::path aside = file.string() + ".damaged";
    ASSERT_TRUE(fs::exists(aside));
    // The copy must match the damaged file byte for byte, as the save has replaced the file with
    // the one surviving template.
    EXPECT_EQ(km7test::ReadAllBytes(aside), std::vector<unsigned char>(damaged.begin(), damaged.end()));
    OverallValueDefs reread;
    const auto saved = km7test::ReadAllBytes(file);
    ASSERT_TRUE(LoadFromBytes(Bytes(saved.begin(), saved.end()), reread));
    EXPECT_EQ(reread.Count(), 1u);
}

// The saved default list as an independent reader sees it, and the reader's fixtures as our
// loader takes them.
TEST_F(BasicMeasurementsFileTest, AnIndependentReaderSeesTheSavedDefaultList)
{
    EnsureBasicMeasurementsLoaded();
    ASSERT_TRUE(SaveBasicMeasurements());
    ASSERT_TRUE(fs::exists(file));
    // Skipping comes after the save has been checked, so that part runs on machines without Python
    // too.
    if (!HavePython()) {
        GTEST_SKIP() << "no python3";
    }
    const fs::path dump = dir / "dump.txt";
    ASSERT_EQ(RunPython("dump '" + file.string() + "' > '" + dump.string() + "'"), 0);
    std::istringstream lines(ReadText(dump));
    std::vector<std::string> names;
    // Each line is split at tabs into an index and a name; further fields are ignored.
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string index, name;
        std::getline(fields, index, '\t');
        std::getline(fields, name, '\t');
        names.push_back(name);
    }
    ASSERT_EQ(names.size(), 15u);
    EXPECT_EQ(names.front(), "SPEED");
    EXPECT_EQ(names[9], "SUBTYPE_ISO_TIME");
    EXPECT_EQ(names.back(), "OVERALL SPEC");

    // The script writes each kind of fixture with the saved default list as a further argument.
    // The expected counts follow the same rule as above: templates before the damage are kept, two
    // for "truncated" and one for "long_name", and Load returns false.
    struct Case {
        const char* kind;
        std::size_t count;
        bool whole;
    } cases[] = {{"header_only", 0, true}, {"name_only", 1, true}, {"truncated", 2, false}, {"long_name", 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const fs::path fixture = dir / c.kind;
        ASSERT_EQ(RunPython(std::string("write ") + c.kind + " '" + fixture.string() + "' '" + file.string() + "'"), 0);
        const auto bytes = km7test::ReadAllBytes(fixture);
        OverallValueDefs defs;
        EXPECT_EQ(LoadFromBytes(Bytes(bytes.begin(), bytes.end()), defs), c.whole);
        EXPECT_EQ(defs.Count(), c.count);
    }
}

}  // namespace
