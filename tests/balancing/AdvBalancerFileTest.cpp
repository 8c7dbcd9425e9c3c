/*
 * Checks how a balancing project is stored in the file "script" in its folder, and what survives
 * when that file is damaged. Some tests save and load through folders and compare raw bytes, with
 * a python script as an independent reader and writer; others build bytes by hand and feed them to
 * ReadFrom through a memory stream. The layout is a version word, a settings chunk, two words,
 * then readings, trial weights, corrections, residuals and tolerances. Tests that need python are
 * skipped where it is missing, but checks made before the skip still count.
 */
#include "balancing/AdvBalancerModel.hpp"

#include "platform/WideText.hpp"
#include "storage/FileErrorCode.hpp"
#include "storage/Stream.hpp"
#include "support/TempDir.hpp"
#include "units/NoValue.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "TestPaths.hpp"

using k6120::AdvBalancerModel;
using k6120::AdvBalancerSettings;
using k6120::IsNoValue;
using k6120::NoValue;

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

const fs::path DATA_DIR = KM7_TEST_DATA_DIR;

// Lowest byte first whatever the host: 207 becomes CF 00 00 00. The cast drops the bits above the
// wanted byte.
void PutU32(Bytes& b, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        b.push_back(static_cast<unsigned char>(v >> (8 * i)));
    }
}

// Copies the double in the host's own byte order, so the hand-built files match the stored format
// only on a little-endian machine.
void PutF64(Bytes& b, double v)
{
    unsigned char raw[8];
    std::memcpy(raw, &v, 8);
    b.insert(b.end(), raw, raw + 8);
}

void PutUnit(Bytes& b, int id, int prefix)
{
    // The length includes itself: 4 + 4 + 4 + 20 + 4 = 36.
    PutU32(b, 36);
    PutU32(b, static_cast<std::uint32_t>(id));
    PutU32(b, static_cast<std::uint32_t>(prefix));
    b.insert(b.end(), 20, 0);
    PutU32(b, 0);
}

// A settings chunk of one plane and one point written field by field; `anglesCounting` as given.
Bytes SettingsChunk(std::uint8_t anglesCounting)
{
    Bytes body;
    // Planes, points and the channel count. With the length word in front they lie at offsets 4, 8
    // and 12 of the chunk, the places StreamReadCases overwrites.
    PutU32(body, 1);
    PutU32(body, 1);
    PutU32(body, 1);
    PutU32(body, 3);  // channel 3
    PutUnit(body, 5, 5);
    PutU32(body, 0);
    PutUnit(body, 18, 4);
    PutUnit(body, 13, 4);
    PutU32(body, 1);
    PutU32(body, 1);
    PutU32(body, 4);
    // A list is its count followed by its items: here one byte, then the anglesCounting byte, then
    // a second list of one byte.
    PutU32(body, 1);
    body.push_back(1);
    body.push_back(anglesCounting);
    PutU32(body, 1);
    body.push_back(0);
    PutU32(body, 0);
    Bytes chunk;
    // The body has 155 bytes and the length counts its own 4, giving 159. That agrees with 153 +
    // 4C + R + K for one channel and one byte in each of the two lists.
    PutU32(chunk, static_cast<std::uint32_t>(body.size() + 4));
    chunk.insert(chunk.end(), body.begin(), body.end());
    return chunk;
}

// Calls ReadFrom without a folder, so a test sees the reader's own result code. The stream gets
// the address of the vector, which therefore has to stay in place for the whole read.
int ReadBytes(AdvBalancerModel& model, Bytes bytes)
{
    k6120::StreamMem stream;
    std::vector<std::uint8_t> data(bytes.begin(), bytes.end());
    stream.AttachVector(&data);
    return model.ReadFrom(stream);
}

std::wstring FileWide(const fs::path& p) { return platform::Utf8ToWide(p.string()); }

bool HavePython() { return fs::exists("/usr/bin/python3"); }

// The arguments go through the shell: callers quote their paths, which may contain spaces, and can
// add a redirection. The result is 0 only if the script ran and succeeded.
int RunPython(const std::string& args)
{
    const std::string script = (DATA_DIR / "script_file.py").string();
    return std::system(("/usr/bin/python3 '" + script + "' " + args).c_str());
}

std::string ReadText(const fs::path& p)
{
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

TEST(AdvBalancerFileTest, NewProjectFileIs207BytesAsAnIndependentReaderSeesIt)
{
    km7test::TempDir dir;
    AdvBalancerModel model;
    // Neither folder level exists yet and the name has a space and accented letters, so SaveAs
    // must create both levels and keep the name intact.
    const fs::path folder = dir / "Projekt vyvážení" / "rotor";
    ASSERT_EQ(model.SaveAs(FileWide(folder)), 0);
    const fs::path script = folder / "script";
    const Bytes bytes = km7test::ReadAllBytes(script);
    // 4 for the version and 159 for the settings leave 44: two words (8), empty readings and trial
    // weights (4 + 4), corrections and residuals with two empty runs each (12 + 12) and no
    // tolerances (4).
    ASSERT_EQ(bytes.size(), 207u);
    EXPECT_EQ(bytes[4], 159);  // settings chunk length
    // A finished save leaves no working file beside the project file.
    EXPECT_FALSE(fs::exists(folder / "script.new"));
    EXPECT_FALSE(fs::exists(folder / "script.tmp"));

    if (!HavePython()) {
        GTEST_SKIP() << "no python3";
    }
    const fs::path dump = dir / "dump.json";
    ASSERT_EQ(RunPython("dump '" + script.string() + "' > '" + dump.string() + "'"), 0);
    const std::string text = ReadText(dump);
    for (const char* expected :
         {"\"chunk\": 159", "\"version\": 1", "\"size\": 207", "\"channels\": [0]", "\"removeTrial\": [1]",
          "\"keepTrialTemporarily\": [0]", "\"correctionWeights\": [[], []]", "\"residuals\": [[], []]",
          "\"tolerances\": []", "\"vibrationUnit\": {\"codepage\": 0, \"id\": 5, \"prefix\": 5, \"text\": \"\"}",
          "\"revolutions\": 4", "\"measMode\": 1"}) {
        EXPECT_NE(text.find(expected), std::string::npos) << expected << " in " << text;
    }
}

TEST(AdvBalancerFileTest, SettingsChunkLengthFollowsTheLists)
{
    km7test::TempDir dir;
    AdvBalancerSettings s;
    s.planes = 3;
    s.points = 5;
    s.Normalize();
    // Set after Normalize and with one entry per point, so the list length still fits the five
    // points.
    s.channels = {0, 1, 2, 0, -1};
    s.anglesCounting = 1;
    AdvBalancerModel model(s);
    model.SetReading(0, 4, {0, 1.0, 2.0, 3.0});
    ASSERT_EQ(model.SaveAs(FileWide(dir / "p")), 0);
    // 153 + 20 + 3 + 3 = 179: four bytes for each of five channels and one byte per plane in each
    // of the two flag lists. The file must carry the same number right after its version word.
    EXPECT_EQ(s.ChunkLength(), 153u + 4 * 5 + 3 + 3);
    const Bytes bytes = km7test::ReadAllBytes(dir / "p" / "script");
    EXPECT_EQ(bytes[4] | (bytes[5] << 8), 179);
    if (!HavePython()) {
        GTEST_SKIP() << "no python3";
    }
    // The python reader checks 153 + 4C + R + K against the contents and fails on a mismatch.
    ASSERT_EQ(RunPython("dump '" + (dir / "p" / "script").string() + "' > /dev/null"), 0);
}

TEST(AdvBalancerFileTest, PythonWrittenFileRoundTripsBitForBit)
{
    if (!HavePython()) {
        GTEST_SKIP() << "no python3";
    }
    km7test::TempDir dir;
    fs::create_directories(dir / "p");
    const fs::path script = dir / "p" / "script";
    ASSERT_EQ(RunPython("write full '" + script.string() + "'"), 0);
    const Bytes original = km7test::ReadAllBytes(script);

    AdvBalancerModel model;
    ASSERT_EQ(model.Load(FileWide(dir / "p")), 0);
    EXPECT_FALSE(model.WasCutShort());
    // Load notes the folder, which is what lets the plain Save below write back to the same file.
    EXPECT_EQ(model.GetFolder(), FileWide(dir / "p"));
    EXPECT_EQ(model.GetPlanes(), 2u);
    EXPECT_EQ(model.GetPoints(), 3u);
    EXPECT_EQ(model.GetSettings().anglesCounting, 1);
    EXPECT_EQ(model.GetErrorFlags(), 0x81u);
    EXPECT_EQ(model.GetRunCount(), 3u);
    EXPECT_EQ(model.TrialWeights().size(), 2u);
    ASSERT_EQ(model.Tolerances().size(), 3u);
    ASSERT_EQ(model.Tolerances()[2].size(), 1u);
    EXPECT_EQ(model.Tolerances()[2][0].entries.size(), 3u);
    EXPECT_EQ(model.Tolerances()[2][0].entries[2].percent, 20.0f);

    ASSERT_EQ(model.Save(), 0);
    // Byte equality also covers what the checks above do not look at: a field dropped or changed
    // by loading or saving would show here.
    EXPECT_EQ(km7test::ReadAllBytes(script), original);
}

TEST(AdvBalancerFileTest, DamagedPythonFilesLoadAsFarAsTheyGo)
{
    if (!HavePython()) {
        GTEST_SKIP() << "no python3";
    }
    km7test::TempDir dir;
    // Result 0 together with cutShort means that the readable part was kept. A file of another
    // version is refused outright and does not count as cut.
    struct Case {
        const char* kind;
        int result;
        bool cutShort;
    };
    const Case cases[] = {
        {"cut_after_revolutions", 0, true},
        {"cut_in_readings", 0, true},
        {"version2", 3, false},
        {"huge_count", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const fs::path folder = dir / c.kind;
        fs::create_directories(folder);
        ASSERT_EQ(RunPython(std::string("write ") + c.kind + " '" + (folder / "script").string() + "'"), 0);
        const Bytes original = km7test::ReadAllBytes(folder / "script");
        AdvBalancerModel model;
        model.GetSettings().planes = 5;  // a load resets the model whatever follows
        EXPECT_EQ(model.Load(FileWide(folder)), c.result);
        EXPECT_EQ(model.WasCutShort(), c.cutShort);
        // The copy is made at loading, before a save could replace the file, and only for a cut
        // file; a refused one is left alone.
        EXPECT_EQ(fs::exists(folder / "script.damaged"), c.cutShort);
        if (c.cutShort) {
            EXPECT_EQ(km7test::ReadAllBytes(folder / "script.damaged"), original);
        }
        // After a refusal the model is that of a new project: the 5 planes set above are back to
        // 1, and the corrections hold their two empty runs. Without a folder, a later Save cannot
        // overwrite the refused file.
        if (c.result != 0) {
            EXPECT_TRUE(model.GetFolder().empty());
            EXPECT_EQ(model.GetPlanes(), 1u);
            EXPECT_EQ(model.CorrectionWeights().size(), 2u);
        }
    }

    AdvBalancerModel settingsOnly;
    ASSERT_EQ(settingsOnly.Load(FileWide(dir / "cut_after_revolutions")), 0);
    EXPECT_EQ(settingsOnly.GetPoints(), 2u);
    EXPECT_EQ(settingsOnly.GetSettings().revolutions, 12);
    // Lists that the file did not reach stay empty; they are not filled as in a new project, where
    // removeTrial holds one entry.
    EXPECT_TRUE(settingsOnly.GetSettings().removeTrial.empty());
    EXPECT_TRUE(settingsOnly.GetSettings().keepTrialTemporarily.empty());
    EXPECT_EQ(settingsOnly.GetSettings().anglesCounting, 0);
    EXPECT_EQ(settingsOnly.GetSettings().sampling, 0u);
    EXPECT_EQ(settingsOnly.GetRunCount(), 0u);

    AdvBalancerModel readings;
    ASSERT_EQ(readings.Load(FileWide(dir / "cut_in_readings")), 0);
    ASSERT_EQ(readings.GetRunCount(), 2u);
    EXPECT_EQ(readings.GetReading(0, 0).speed, 3.0);
    // The second run was announced before the cut, so it counts as a run but has no readings.
    EXPECT_TRUE(readings.Readings()[1].empty());

    AdvBalancerModel huge;
    ASSERT_EQ(huge.Load(FileWide(dir / "huge_count")), 0);
    // The announced count is not believed; what matters is that loading ends and the reading
    // really present is kept.
    ASSERT_GE(huge.GetRunCount(), 1u);
    EXPECT_EQ(huge.GetReading(0, 0).amplitude, 1.0);
}

TEST(AdvBalancerFileTest, SavingOverADamagedFileKeepsTheDamagedCopy)
{
    km7test::TempDir dir;
    const fs::path folder = dir / "p";
    AdvBalancerModel model;
    model.SetReading(0, 0, {0, 1.0, 2.0, 3.0});
    model.SetReading(1, 0, {0, 4.0, 5.0, 6.0});
    ASSERT_EQ(model.SaveAs(FileWide(folder)), 0);
    Bytes bytes = km7test::ReadAllBytes(folder / "script");
    // With no weights, the lists after the readings take 32 bytes (4 + 12 + 12 + 4), so removing
    // 40 also takes the last 8 of the second run.
    bytes.resize(bytes.size() - 40);  // inside the second run
    km7test::WriteAllBytes(folder / "script", bytes);

    AdvBalancerModel loaded;
    ASSERT_EQ(loaded.Load(FileWide(folder)), 0);
    ASSERT_TRUE(loaded.WasCutShort());
    // With the copy gone, Save has to make it from the cut file before replacing that file;
    // otherwise the damaged bytes would be lost. A successful save then clears the cut mark.
    fs::remove(folder / "script.damaged");  // e.g. the copy could not be made at loading
    loaded.SetReading(1, 0, {0, 7.0, 8.0, 9.0});
    ASSERT_EQ(loaded.Save(), 0);
    EXPECT_FALSE(loaded.WasCutShort());
    EXPECT_EQ(km7test::ReadAllBytes(folder / "script.damaged"), bytes);

    AdvBalancerModel again;
    ASSERT_EQ(again.Load(FileWide(folder)), 0);
    EXPECT_FALSE(again.WasCutShort());
    EXPECT_EQ(again.GetReading(1, 0).amplitude, 7.0);
}

TEST(AdvBalancerFileTest, LoadAndSaveFailures)
{
    km7test::TempDir dir;
    AdvBalancerModel model;
    EXPECT_EQ(model.Save(), k6120::FileErrorCode::FileNotSpecified);
    ASSERT_EQ(model.SaveAs(FileWide(dir / "a")), 0);
    const Bytes saved = km7test::ReadAllBytes(dir / "a" / "script");
    // Once the folder is cleared, Save has no target again. The changed reading must not reach the
    // old file, which is compared byte for byte.
    model.ClearFolder();
    model.SetReading(0, 0, {0, 1, 2, 3});
    EXPECT_EQ(model.Save(), k6120::FileErrorCode::FileNotSpecified);
    EXPECT_EQ(km7test::ReadAllBytes(dir / "a" / "script"), saved);

    AdvBalancerModel missing;
    EXPECT_NE(missing.Load(FileWide(dir / "nothing here")), 0);
    EXPECT_TRUE(missing.GetFolder().empty());

    // SaveAs into a path under a file cannot make the folder and says so.
    km7test::WriteAllBytes(dir / "file", {1});
    AdvBalancerModel blocked;
    EXPECT_NE(blocked.SaveAs(FileWide(dir / "file" / "p")), 0);
    // A folder is adopted only when saving succeeds, so a later Save does not aim at a path that
    // failed.
    EXPECT_TRUE(blocked.GetFolder().empty());
}

TEST(AdvBalancerFileTest, StreamReadCases)
{
    struct Case {
        const char* name;
        Bytes bytes;
        int result;
    };
    Bytes version2;
    PutU32(version2, 2);
    Bytes empty;
    Bytes versionOnly;
    PutU32(versionOnly, 1);
    Bytes overrun;  // a channel count beyond its chunk
    PutU32(overrun, 1);
    {
        Bytes s = SettingsChunk(0);
        s[12] = 0xFF;
        s[13] = 0xFF;
        s[14] = 0xFF;
        s[15] = 0xFF;
        overrun.insert(overrun.end(), s.begin(), s.end());
    }
    Bytes shortChunk;  // announces 159 bytes, the file holds 60
    PutU32(shortChunk, 1);
    {
        const Bytes s = SettingsChunk(0);
        shortChunk.insert(shortChunk.end(), s.begin(), s.begin() + 60);
    }
    // Overwrites one word of a good settings chunk, lowest byte first. Offset 4 is the planes and
    // 8 the points; the rest stays valid, so the refusal comes from that count alone.
    const auto withCount = [](std::size_t offset, std::uint32_t value) {
        Bytes file;
        PutU32(file, 1);
        Bytes s = SettingsChunk(0);
        for (int i = 0; i < 4; ++i) {
            s[offset + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
        }
        file.insert(file.end(), s.begin(), s.end());
        return file;
    };
    const Case cases[] = {
        {"empty file", empty, k6120::FileErrorCode::Eof},
        {"two hundred million planes", withCount(4, 0x0B900000u), k6120::FileErrorCode::StructSizeError},
        {"points beyond any installation", withCount(8, 4097u), k6120::FileErrorCode::StructSizeError},
        {"version only", versionOnly, k6120::FileErrorCode::Eof},
        {"version 2", version2, k6120::FileErrorCode::BadVersion},
        {"channel count beyond its chunk", overrun, k6120::FileErrorCode::StructSizeError},
        {"settings chunk cut", shortChunk, k6120::FileErrorCode::StructSizeError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AdvBalancerModel model;
        EXPECT_EQ(ReadBytes(model, c.bytes), c.result);
        // A refused count must not remain in the model: one plane is the default.
        EXPECT_EQ(model.GetPlanes(), 1u);
    }
}

TEST(AdvBalancerFileTest, StoredAnglesCountingAboveOneReadsAsOne)
{
    Bytes file;
    PutU32(file, 1);
    const Bytes s = SettingsChunk(5);
    file.insert(file.end(), s.begin(), s.end());
    AdvBalancerModel model;
    ASSERT_EQ(ReadBytes(model, file), 0);
    EXPECT_EQ(model.GetSettings().anglesCounting, 1);
    EXPECT_EQ(model.GetChannel(0), 3);
    // The file ends right after the settings. That still reads with result 0 and only sets the
    // mark, whereas a file with nothing but a version fails with Eof.
    EXPECT_TRUE(model.WasCutShort());
}

TEST(AdvBalancerFileTest, ShortRecordsKeepTheirDefaults)
{
    Bytes file;
    PutU32(file, 1);
    const Bytes s = SettingsChunk(0);
    file.insert(file.end(), s.begin(), s.end());
    PutU32(file, 0);
    PutU32(file, 0);
    PutU32(file, 1);  // one run
    PutU32(file, 1);  // one reading of amplitude only
    // A record states its own length, 4 + 8 = 12 here, so it may stop after any field. The fields
    // it lacks keep their defaults.
    PutU32(file, 12);
    PutF64(file, 2.5);
    PutU32(file, 1);  // one trial weight of magnitude only
    PutU32(file, 12);
    PutF64(file, 7.0);
    PutU32(file, 1);  // corrections: one run, one solution, one weight of magnitude only
    PutU32(file, 1);
    PutU32(file, 1);
    PutU32(file, 12);
    PutF64(file, 9.0);
    PutU32(file, 0);  // no residuals
    PutU32(file, 1);  // tolerances: one run, one solution whose entry announces 1000 values
    PutU32(file, 1);
    // The solution's length word, its entry count and one entry of 20 bytes: length, percent,
    // value count and a single double (4 + 4 + 4 + 8).
    PutU32(file, 4 + 4 + 20);
    PutU32(file, 1);
    PutU32(file, 20);
    PutU32(file, 0x40A00000);  // 5.0f
    // 1000 values would need 8000 bytes, but the entry has room for 8. One value is read, and the
    // overrun marks the model as cut short.
    PutU32(file, 1000);
    PutF64(file, 0.75);

    AdvBalancerModel model;
    ASSERT_EQ(ReadBytes(model, file), 0);
    const k6120::PointReading r = model.GetReading(0, 0);
    EXPECT_EQ(r.amplitude, 2.5);
    EXPECT_TRUE(IsNoValue(r.phase));
    EXPECT_TRUE(IsNoValue(r.speed));
    EXPECT_EQ(model.TrialWeights()[0].magnitude, 7.0);
    // The defaults differ by kind: a trial weight without an angle gets 0, while a correction
    // weight without one gets no value, like the phase and speed of a reading.
    EXPECT_EQ(model.TrialWeights()[0].angle, 0.0);
    EXPECT_EQ(model.GetCorrectionWeight(0, 0, 0).magnitude, 9.0);
    EXPECT_TRUE(IsNoValue(model.GetCorrectionWeight(0, 0, 0).angle));
    EXPECT_TRUE(model.Residuals().empty());
    ASSERT_EQ(model.Tolerances().size(), 1u);
    ASSERT_EQ(model.Tolerances()[0][0].entries.size(), 1u);
    EXPECT_EQ(model.Tolerances()[0][0].entries[0].percent, 5.0f);
    EXPECT_EQ(model.Tolerances()[0][0].entries[0].values, std::vector<double>{0.75});
    EXPECT_TRUE(model.WasCutShort()) << "the value count overran its chunk";
}
