/*
 * Checks reading, writing, searching, installing and importing of the bearing catalogue, a binary
 * file with a 16-byte header and one length-prefixed chunk per bearing. Bytes built by
 * CatalogueBytes or by a Python script are set against what BearingDatabase loads and writes, so
 * an error shared by its reader and writer would still show. Write goes through a file with the
 * suffix .new and verifies it, and ImportText turns a text list into such a catalogue.
 * BearingDatabase reports failure by a false return plus a code in error.
 */
#include "calculators/BearingDatabase.hpp"
#include "platform/WideText.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>
#include "TestPaths.hpp"

namespace {

namespace fs = std::filesystem;
using k6120::BearDtbReader;
using k6120::BearingDatabase;
using k6120::BearingRecord;

const fs::path DATA_DIR = KM7_TEST_DATA_DIR;

// Catalogue bytes put together field by field, independently of the program's writer.
struct CatalogueBytes {
    std::vector<unsigned char> bytes;

    // Appends the value exactly as it lies in memory, so the argument's type sets the field width:
    // std::uint8_t{7} adds one byte, a plain 7 would add the size of an int. Callers therefore
    // name the type where it matters.
    template <class T>
    CatalogueBytes& Put(T value)
    {
        unsigned char raw[sizeof(T)];
        std::memcpy(raw, &value, sizeof(T));
        bytes.insert(bytes.end(), raw, raw + sizeof(T));
        return *this;
    }
    // Writes 4 bytes of magic and three 32-bit words, 16 bytes in all. The count is written as
    // given and not checked against the records that follow, which lets a test make them disagree.
    CatalogueBytes& Header(const char* magic, std::uint32_t version, std::uint32_t count)
    {
        bytes.insert(bytes.end(), magic, magic + 4);
        return Put(version).Put(std::uint32_t{8}).Put(count);
    }
    CatalogueBytes& Record(std::int32_t type, std::u16string_view name, std::array<double, 8> values,
                           std::uint32_t flags, std::uint32_t extraBytes = 0)
    {
        const auto nameBytes = static_cast<std::uint32_t>(2 * name.size());
        // The length counts the whole chunk with its own 4 bytes: 4 length, 4 type, 4 name bytes,
        // 64 for eight doubles and 4 flags make 80, plus 2 per name unit. For "A1" that is 84.
        Put(80 + nameBytes + extraBytes).Put(type).Put(nameBytes);
        for (char16_t c : name) {
            Put(static_cast<std::uint16_t>(c));
        }
        for (double v : values) {
            Put(v);
        }
        Put(flags);
        // Filler after the last field, already counted in the length, so a reader has to step by
        // the length to find the next chunk.
        bytes.insert(bytes.end(), extraBytes, 0xEE);
        return *this;
    }
};

std::wstring BearingWide(const fs::path& p) { return platform::Utf8ToWide(p.string()); }

BearingRecord MakeRecord(std::int32_t type, std::u16string_view name, std::array<double, 8> values, std::uint32_t flags)
{
    BearingRecord r;
    r.kind = type;
    r.SetName(name);
    r.coefficients = values;
    r.extra = flags;
    return r;
}

class BearingDatabaseTest : public ::testing::Test {
protected:
    km7test::TempDir dir;
    // The accents and the blank put the path conversion to the test. Members are initialised in
    // order of declaration, so dir must stay above folder and folder above catalogue.
    fs::path folder = dir / "Měření Dtb";
    fs::path catalogue = folder / "bdx01.km7";

    void SetUp() override { fs::create_directories(folder); }

    int LoadBytes(const CatalogueBytes& file, BearingDatabase& db)
    {
        km7test::WriteAllBytes(catalogue, file.bytes);
        // Success gives 0 directly, since error keeps the code of an earlier failure.
        return db.Load(BearingWide(catalogue)) ? 0 : db.error;
    }
};

TEST_F(BearingDatabaseTest, ReadsPythonWrittenCatalogueSortedByName)
{
    BearingDatabase db;
    ASSERT_TRUE(db.Load(BearingWide(DATA_DIR / "reference.km7"))) << db.error;
    EXPECT_EQ(db.version, 2u);
    ASSERT_EQ(db.records.size(), 4u);
    EXPECT_EQ(db.records[0].name, u"");
    EXPECT_EQ(db.records[1].name, u"Alpha-\u0160\u010d");
    EXPECT_EQ(db.records[2].name, u"NU 2212 ECP");
    EXPECT_EQ(db.records[3].name, u"zeta 6204");
    EXPECT_EQ(db.records[1].kind, -3);
    EXPECT_EQ(db.records[1].extra, 1u);
    EXPECT_DOUBLE_EQ(db.records[1].coefficients[3], 15.0);
    // A NaN is not equal to itself, so it needs isnan; the 1e-300 beside it must come back
    // exactly.
    EXPECT_TRUE(std::isnan(db.records[2].coefficients[4]));
    EXPECT_EQ(db.records[2].coefficients[5], 1e-300);
    EXPECT_EQ(db.records[2].extra, 0xFFFFFFFFu);
    EXPECT_EQ(db.records[3].coefficients[1], 7.938);
}

TEST_F(BearingDatabaseTest, WritesTheBytesOfTheFormat)
{
    BearingDatabase db;
    db.records = {MakeRecord(1, u"A1", {8, 7.938, 33.5, 0, 0, 0, 0, 0}, 0),
                  MakeRecord(-2, u"b\u0160", {9, 1, 2, 3, 4, 5, 6, 7}, 1)};
    ASSERT_TRUE(db.Write(BearingWide(catalogue))) << db.error;
    CatalogueBytes expected;
    expected.Header("BEAR", 2, 2)
        .Record(1, u"A1", {8, 7.938, 33.5, 0, 0, 0, 0, 0}, 0)
        .Record(-2, u"b\u0160", {9, 1, 2, 3, 4, 5, 6, 7}, 1);
    EXPECT_EQ(km7test::ReadAllBytes(catalogue), expected.bytes);
    EXPECT_FALSE(fs::exists(catalogue.string() + ".new"));
}

TEST_F(BearingDatabaseTest, ExchangesFilesWithThePythonReaderAndWriter)
{
    if (!fs::exists("/usr/bin/python3")) {
        GTEST_SKIP() << "no python3";
    }
    const std::string script = (DATA_DIR / "bear_catalogue.py").string();
    const fs::path pythonFile = dir / "from_python.km7";
    ASSERT_EQ(std::system(("/usr/bin/python3 '" + script + "' write '" + pythonFile.string() + "'").c_str()), 0);
    BearingDatabase db;
    ASSERT_TRUE(db.Load(BearingWide(pythonFile))) << db.error;
    ASSERT_EQ(db.records.size(), 4u);
    ASSERT_TRUE(db.Write(BearingWide(catalogue))) << db.error;

    const fs::path dump = dir / "dump.txt";
    ASSERT_EQ(std::system(("/usr/bin/python3 '" + script + "' dump '" + catalogue.string() + "' > '" + dump.string() + "'").c_str()), 0);
    const std::vector<unsigned char> text = km7test::ReadAllBytes(dump);
    // The script prints names as UTF-8, where C5 A0 is U+0160 and C4 8D is U+010D, and flags as
    // unsigned numbers: 4294967295 is 0xFFFFFFFF.
    EXPECT_EQ(std::string(text.begin(), text.end()),
              "0||1.0,1.0,1.0,0.0,0.0,0.0,0.0,0.0|0\n"
              "-3|Alpha-\xC5\xA0\xC4\x8D|9.0,6.35,28.5,15.0,0.39,2.2,3.58,5.42|1\n"
              "2|NU 2212 ECP|14.0,15.0,85.0,0.0,nan,1e-300,-2.5,1e+300|4294967295\n"
              "7|zeta 6204|8.0,7.938,33.5,0.0,0.0,0.0,0.0,0.0|0\n");
}

TEST_F(BearingDatabaseTest, LoadCasesGiveTheirCodes)
{
    const std::array<double, 8> v{8, 7.9, 33.5, 0, 0, 0, 0, 0};
    struct Case {
        const char* name;
        CatalogueBytes file;
        int code;
        std::size_t records;
    };
    std::vector<Case> cases;
    cases.push_back({"16-byte file is an empty catalogue", CatalogueBytes().Header("BEAR", 2, 0), 0, 0});
    cases.push_back({"empty name and longer chunk", CatalogueBytes().Header("BEAR", 2, 2).Record(1, u"", v, 0).Record(2, u"X", v, 0, 12), 0, 2});
    // Two good records are read before the count turns out wrong, and neither of them may be left
    // in the result.
    cases.push_back({"count 3 with 2 records", CatalogueBytes().Header("BEAR", 2, 3).Record(1, u"A", v, 0).Record(2, u"B", v, 0), 6, 0});
    cases.push_back({"lower-case magic", CatalogueBytes().Header("bear", 2, 0), 4, 0});
    cases.push_back({"version 1", CatalogueBytes().Header("BEAR", 1, 0), 5, 0});
    cases.push_back({"shorter than the magic", CatalogueBytes().Put(std::uint16_t{0x4542}), 2, 0});
    // Reading goes on to the end of the file instead of stopping at the count, so a single byte
    // too many is a cut chunk, code 2, and not a wrong count, code 6.
    cases.push_back({"stray bytes after the last record", CatalogueBytes().Header("BEAR", 2, 1).Record(1, u"A", v, 0).Put(std::uint8_t{7}), 2, 0});
    cases.push_back({"truncated record", [&] {
                         CatalogueBytes f = CatalogueBytes().Header("BEAR", 2, 1).Record(1, u"A", v, 0);
                         f.bytes.resize(f.bytes.size() - 3);
                         return f;
                     }(), 2, 0});
    // A chunk length beyond the file and a name byte count beyond the chunk and the file.
    cases.push_back({"chunk length beyond the file", CatalogueBytes().Header("BEAR", 2, 1).Put(std::uint32_t{0x7FFFFFF0}).Put(std::int32_t{1}).Put(std::uint32_t{0}), 2, 0});
    // 82 is the right length for a name of one unit; only the name byte count is wrong, so it must
    // be checked on its own.
    cases.push_back({"name length beyond the file", CatalogueBytes().Header("BEAR", 2, 1).Put(std::uint32_t{82}).Put(std::int32_t{1}).Put(std::uint32_t{0xFFFFFFF0}).Put(std::uint16_t{65}), 2, 0});
    // A chunk of length 0 would not move the reader forward, so it has to be refused.
    cases.push_back({"chunk length 0", CatalogueBytes().Header("BEAR", 2, 1).Put(std::uint32_t{0}).Put(std::uint32_t{0}), 2, 0});
    cases.push_back({"huge count, no records", CatalogueBytes().Header("BEAR", 2, 0xFFFFFFFF), 6, 0});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BearingDatabase db;
        EXPECT_EQ(LoadBytes(c.file, db), c.code);
        EXPECT_EQ(db.records.size(), c.records);
    }
}

TEST_F(BearingDatabaseTest, OverlongStoredNameKeepsSixtyThreeUnitsAndTheFields)
{
    // 70 units take 140 bytes in the file. Only 63 units are kept, yet all 140 bytes are passed
    // over, or the coefficients after the name would be read from the wrong place.
    const std::u16string longName(70, u'N');
    CatalogueBytes f;
    f.Header("BEAR", 2, 1).Record(5, longName, {3, 2, 1, 0, 0, 0, 0, 9}, 1);
    BearingDatabase db;
    ASSERT_EQ(LoadBytes(f, db), 0);
    ASSERT_EQ(db.records.size(), 1u);
    EXPECT_EQ(db.records[0].name, std::u16string(63, u'N'));
    EXPECT_EQ(db.records[0].coefficients[7], 9.0);
    EXPECT_EQ(db.records[0].extra, 1u);
}

TEST_F(BearingDatabaseTest, FailedOpenKeepsRecordsAndSuccessKeepsTheLastError)
{
    BearingDatabase db;
    db.records = {MakeRecord(1, u"A", {1, 1, 1, 0, 0, 0, 0, 0}, 0)};
    // The records survive a failed open, so a missing file leaves the list in memory as it was.
    EXPECT_FALSE(db.Load(BearingWide(dir / "missing.km7")));
    EXPECT_EQ(db.error, 1);
    EXPECT_EQ(db.records.size(), 1u);
    ASSERT_TRUE(db.Write(BearingWide(catalogue)));
    ASSERT_TRUE(db.Load(BearingWide(catalogue)));
    // error only has a meaning right after a false return: the 1 of the missing file is still
    // there after a good Write and Load.
    EXPECT_EQ(db.error, 1);
}

TEST_F(BearingDatabaseTest, FindByNameIgnoresCaseButNotBlanks)
{
    BearingDatabase db;
    db.records = {MakeRecord(1, u"XY12", {8, 7.938, 33.5, 0, 0, 0, 0, 0}, 0),
                  MakeRecord(2, u"\u0160KODA-\u0416", {1, 1, 1, 0, 0, 0, 0, 0}, 0)};
    // Matching covers the whole name, so the prefix XY1 finds nothing, and it folds case beyond
    // ASCII: U+0160 matches U+0161 and U+0416 matches U+0436. Without a match the result is null.
    ASSERT_NE(db.FindByName(std::wstring_view(L"xy12")), nullptr);
    EXPECT_EQ(db.FindByName(std::wstring_view(L"xy12"))->kind, 1);
    EXPECT_EQ(db.FindByName(std::wstring_view(L"XY 12")), nullptr);
    EXPECT_EQ(db.FindByName(std::wstring_view(L"XY1")), nullptr);
    ASSERT_NE(db.FindByName(std::wstring_view(L"\u0161koda-\u0436")), nullptr);
}

TEST(BearingNamesTest, OrderFoldsCaseWithoutLocale)
{
    BearingDatabase db;
    // Letters fold to lower case and then compare by code: e with acute, 0xE9, comes after z,
    // 0x7A, and the two such names are ordered by their second letter. a1 precedes A10 because it
    // is the shorter of two equal beginnings.
    for (const char16_t* name : {u"b2", u"\u00C9t", u"A10", u"a1", u"Z", u"\u00E9a", u"_x"}) {
        db.records.push_back(MakeRecord(0, name, {1, 1, 1, 0, 0, 0, 0, 0}, 0));
    }
    db.Sort();
    std::vector<std::u16string> names;
    for (const BearingRecord& r : db.records) {
        names.push_back(r.name);
    }
    // "_" (0x5F) sorts before the folded letters, as with _wcsicmp.
    EXPECT_EQ(names, (std::vector<std::u16string>{u"_x", u"a1", u"A10", u"b2", u"Z", u"\u00E9a", u"\u00C9t"}));
}

TEST_F(BearingDatabaseTest, WriteFailureLeavesTheOldCatalogue)
{
    BearingDatabase old;
    old.records = {MakeRecord(1, u"OLD", {1, 1, 1, 0, 0, 0, 0, 0}, 0)};
    ASSERT_TRUE(old.Write(BearingWide(catalogue)));
    const std::vector<unsigned char> before = km7test::ReadAllBytes(catalogue);

    // The list is not in catalogue order, so the file read back differs: verification fails.
    BearingDatabase unsorted;
    unsorted.records = {MakeRecord(1, u"Z", {1, 1, 1, 0, 0, 0, 0, 0}, 0),
                        MakeRecord(2, u"A", {1, 1, 1, 0, 0, 0, 0, 0}, 0)};
    EXPECT_FALSE(unsorted.Write(BearingWide(catalogue)));
    // The file reads back as A, Z while memory holds Z, A. A caller must therefore have the list
    // sorted before Write; on this failure the .new file is removed and the old catalogue stays.
    EXPECT_EQ(unsorted.error, 8);
    EXPECT_EQ(km7test::ReadAllBytes(catalogue), before);
    EXPECT_FALSE(fs::exists(catalogue.string() + ".new"));

    // The written file cannot be created: the catalogue stays too.
    fs::create_directories(catalogue.string() + ".new");
    // A directory now stands under the .new name, so the new file cannot be opened and Write gives
    // code 1 without changing the catalogue.
    BearingDatabase sorted;
    sorted.records = {MakeRecord(1, u"A", {1, 1, 1, 0, 0, 0, 0, 0}, 0)};
    EXPECT_FALSE(sorted.Write(BearingWide(catalogue)));
    EXPECT_EQ(sorted.error, 1);
    EXPECT_EQ(km7test::ReadAllBytes(catalogue), before);
}

TEST_F(BearingDatabaseTest, InstallCopiesOnlyValidFilesAndSaysWhenTheSourceMayGo)
{
    BearingDatabase old;
    old.records = {MakeRecord(1, u"OLD", {1, 1, 1, 0, 0, 0, 0, 0}, 0)};
    ASSERT_TRUE(old.Write(BearingWide(catalogue)));
    const std::vector<unsigned char> before = km7test::ReadAllBytes(catalogue);

    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
        int code;
    };
    const std::vector<Case> cases = {
        {"wrong magic", CatalogueBytes().Header("BEAX", 2, 0).bytes, 4},
        {"version 3", CatalogueBytes().Header("BEAR", 3, 0).bytes, 5},
        {"too short", {'B', 'E'}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path source = dir / "disc.km7";
        km7test::WriteAllBytes(source, c.bytes);
        BearingDatabase db;
        EXPECT_FALSE(db.Install(BearingWide(source), BearingWide(catalogue)));
        EXPECT_EQ(db.error, c.code);
        EXPECT_EQ(km7test::ReadAllBytes(catalogue), before);
    }
    BearingDatabase db;
    EXPECT_FALSE(db.Install(BearingWide(dir / "absent.km7"), BearingWide(catalogue)));
    EXPECT_EQ(db.error, 1);

    const fs::path source = DATA_DIR / "reference.km7";
    // A true result tells the caller that the copy is in place and the source may go. The
    // installed bytes equal the source, and db itself stays empty, so a Load has to follow before
    // a search.
    ASSERT_TRUE(db.Install(BearingWide(source), BearingWide(catalogue)));
    EXPECT_EQ(km7test::ReadAllBytes(catalogue), km7test::ReadAllBytes(source));
    EXPECT_TRUE(db.records.empty());
}

// ---- text list ----

class BearingImportTest : public BearingDatabaseTest {
protected:
    fs::path list = dir / "BearTable.csv";

    bool Import(std::string_view bytes, std::wstring& message)
    {
        km7test::WriteAllText(list, bytes);
        return BearDtbReader::ImportText(BearingWide(list), BearingWide(catalogue), message);
    }
};

TEST_F(BearingImportTest, ExampleLineGivesXY12)
{
    std::wstring message;
    // The eleven fields are type, quoted name, eight coefficients and flags. Blanks inside the
    // name are dropped, so XY 12 becomes XY12; a decimal comma is accepted, and so is a CR before
    // the LF.
    ASSERT_TRUE(Import("1;\"XY 12\";8;7,938;33,5;0;0;0;0;0;0\r\n", message)) << platform::WideToUtf8(message);
    EXPECT_EQ(message, L"Conversion succesful (1 items)\n");
    BearingDatabase db;
    ASSERT_TRUE(db.Load(BearingWide(catalogue)));
    ASSERT_EQ(db.records.size(), 1u);
    const BearingRecord& r = db.records[0];
    EXPECT_EQ(r.name, u"XY12");
    EXPECT_EQ(r.kind, 1);
    EXPECT_EQ(r.coefficients, (std::array<double, 8>{8, 7.938, 33.5, 0, 0, 0, 0, 0}));
    EXPECT_EQ(r.extra, 0u);
}

TEST_F(BearingImportTest, ListIsSortedFoldingCaseAndFieldsFollowTheCRuntime)
{
    std::wstring message;
    // Fields that hold no number give 0: x and the empty field become 0, and abc becomes type 0.
    // Point and comma both work, so -2,5e1 is -25. Text around the quotes and a field after the
    // flags are ignored.
    ASSERT_TRUE(Import("2;\"beta\";9;6.35;28.5;15;x;;1e-3;-2,5e1;1\n"
                       " -7 ; x\"Alpha\"y ;8;1;2;3;4;5;6;7;4294967295\n"
                       "abc;\"ALPHA2\";1;1;1;0;0;0;0;0;0;tail\n",
                       message))
        << platform::WideToUtf8(message);
    BearingDatabase db;
    ASSERT_TRUE(db.Load(BearingWide(catalogue)));
    ASSERT_EQ(db.records.size(), 3u);
    EXPECT_EQ(db.records[0].name, u"Alpha");
    EXPECT_EQ(db.records[0].kind, -7);
    EXPECT_EQ(db.records[0].extra, 0x7FFFFFFFu);  // the integer conversion clamps
    EXPECT_EQ(db.records[1].name, u"ALPHA2");
    EXPECT_EQ(db.records[1].kind, 0);
    EXPECT_EQ(db.records[2].name, u"beta");
    EXPECT_EQ(db.records[2].coefficients, (std::array<double, 8>{9, 6.35, 28.5, 15, 0, 0, 0.001, -25}));
    EXPECT_EQ(db.records[2].extra, 1u);
}

TEST_F(BearingImportTest, BrokenLineReportsItsNumberAndText)
{
    BearingDatabase old;
    old.records = {MakeRecord(1, u"OLD", {1, 1, 1, 0, 0, 0, 0, 0}, 0)};
    ASSERT_TRUE(old.Write(BearingWide(catalogue)));
    const std::vector<unsigned char> before = km7test::ReadAllBytes(catalogue);

    struct Case {
        const char* name;
        const char* list;
        const wchar_t* message;
    };
    // A line needs all eleven fields, and the closing quote must come before the next semicolon.
    // An empty line counts as broken too, even at the end of the list.
    const Case cases[] = {
        {"third line without flags",
         "1;\"A\";1;1;1;0;0;0;0;0;0\n2;\"B\";1;1;1;0;0;0;0;0;0\n3;\"C\";1;1;1;0;0;0;0;0\n",
         L"Could not read database\nBearing database error (6): Damaged bearing database file\n"
         L"Broken line 3: 3;\"C\";1;1;1;0;0;0;0;0\n\n"},
        {"empty line after the last bearing", "1;\"A\";1;1;1;0;0;0;0;0;0\n\n",
         L"Could not read database\nBearing database error (6): Damaged bearing database file\nBroken line 2: \n\n"},
        {"quote missing before the next field", "1;\"A;\";1;1;1;0;0;0;0;0;0\n",
         L"Could not read database\nBearing database error (6): Damaged bearing database file\n"
         L"Broken line 1: 1;\"A;\";1;1;1;0;0;0;0;0;0\n\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::wstring message;
        EXPECT_FALSE(Import(c.list, message));
        EXPECT_EQ(message, c.message);
        // Good lines before the broken one do not count: in the first case two bearings were fine
        // and still nothing is written.
        EXPECT_EQ(km7test::ReadAllBytes(catalogue), before);
    }
    std::wstring message;
    EXPECT_FALSE(BearDtbReader::ImportText(BearingWide(dir / "absent.csv"), BearingWide(catalogue), message));
    EXPECT_EQ(message, L"Could not read database\nBearing database error (1): Bearing database could not be found\n");
}

TEST_F(BearingImportTest, EmptyListAndLastLineWithoutLineEnd)
{
    std::wstring message;
    ASSERT_TRUE(Import("", message));
    EXPECT_EQ(message, L"Conversion succesful (0 items)\n");
    // An empty list is valid and gives a catalogue of just the 16-byte header.
    EXPECT_EQ(fs::file_size(catalogue), 16u);
    ASSERT_TRUE(Import("1;\"A\";1;1;1;0;0;0;0;0;5", message));
    EXPECT_EQ(message, L"Conversion succesful (1 items)\n");
}

TEST_F(BearingImportTest, TextWithoutMarkIsUtf8WhenValidElseWindows1252)
{
    struct Case {
        const char* name;
        std::string list;
        std::u16string expected;
    };
    // The byte 8A cannot start a UTF-8 character, so the second list falls back to Windows-1252,
    // where 8A is U+0160 and E9 is U+00E9. In the third the literal is split after the mark, since
    // the 1 would otherwise be read as part of the hex escape.
    const Case cases[] = {
        {"UTF-8", "1;\"\xC5\xA0koda \xC3\xA9\";1;1;1;0;0;0;0;0;0\n", u"\u0160koda\u00E9"},
        {"Windows-1252", "1;\"\x8Akoda \xE9\";1;1;1;0;0;0;0;0;0\n", u"\u0160koda\u00E9"},
        {"UTF-8 with mark", "\xEF\xBB\xBF" "1;\"\xC3\xA9\";1;1;1;0;0;0;0;0;0\n", u"\u00E9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::wstring message;
        ASSERT_TRUE(Import(c.list, message)) << platform::WideToUtf8(message);
        BearingDatabase db;
        ASSERT_TRUE(db.Load(BearingWide(catalogue)));
        ASSERT_EQ(db.records.size(), 1u);
        EXPECT_EQ(db.records[0].name, c.expected);
    }
}

TEST(BearingTextLinesTest, LongLinesComeInPiecesOf1022Characters)
{
    // 1500 characters split into 1022 and 478; the line end goes with the second piece and adds no
    // line of its own. A last line without a line end is returned as it is.
    const std::wstring text = std::wstring(1500, L'x') + L"\nab\ncd";
    const std::vector<std::wstring> lines = k6120::SplitBearingTextLines(text);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].size(), 1022u);
    EXPECT_EQ(lines[1], std::wstring(478, L'x') + L"\n");
    EXPECT_EQ(lines[2], L"ab\n");
    EXPECT_EQ(lines[3], L"cd");
}

TEST(BearingTextLinesTest, NameKeepsSixtyThreeCharactersWithoutBlanks)
{
    BearingRecord r;
    // The blank is dropped before the cut to 63, so it does not use up a place: 30 a and 33 of the
    // 40 b remain.
    const std::wstring line = L"1;\"" + std::wstring(30, L'a') + L" " + std::wstring(40, L'b') + L"\";1;1;1;0;0;0;0;0;0";
    ASSERT_TRUE(k6120::ParseBearingLine(line, r));
    EXPECT_EQ(r.name, std::u16string(30, u'a') + std::u16string(33, u'b'));
}

TEST(BearDtbReaderTest, KeepsTheFirstLoadAlsoWhenItFailed)
{
    km7test::TempDir dir;
    const fs::path path = dir / "bdx01.km7";
    BearDtbReader reader(BearingWide(path));
    BearingDatabase& first = reader.GetDatabase();
    EXPECT_EQ(first.error, 1);
    BearingDatabase written;
    written.records = {MakeRecord(1, u"A", {1, 1, 1, 0, 0, 0, 0, 0}, 0)};
    ASSERT_TRUE(written.Write(BearingWide(path)));
    // The catalogue is there now, but the same object comes back with its old failure, so a file
    // written later is not seen by a reader that has already tried.
    BearingDatabase& again = reader.GetDatabase();
    EXPECT_EQ(&again, &first);
    EXPECT_EQ(again.error, 1);
    EXPECT_TRUE(again.records.empty());
}

}  // namespace

namespace {

TEST(BearingDamageTest, EveryDamagedByteGivesACodeOrAValidCatalogue)
{
    km7test::TempDir dir;
    const std::vector<unsigned char> good = km7test::ReadAllBytes(DATA_DIR / "reference.km7");
    ASSERT_FALSE(good.empty());
    const fs::path path = dir / "damaged.km7";
    int refused = 0;
    for (std::size_t i = 0; i < good.size(); ++i) {
        for (unsigned char value : {0x00, 0x7F, 0xFF}) {
            std::vector<unsigned char> bytes = good;
            if (bytes[i] == value) {
                continue;
            }
            bytes[i] = value;
            km7test::WriteAllBytes(path, bytes);
            BearingDatabase db;
            if (!db.Load(BearingWide(path))) {
                ++refused;
                ASSERT_GE(db.error, 1) << "byte " << i;
                ASSERT_LE(db.error, 6) << "byte " << i;
                ASSERT_TRUE(db.records.empty()) << "byte " << i;
            } else {
                // Some damage does not break the structure, such as a changed coefficient, and
                // loads as a valid file; it must not yield more than the four records of the
                // reference file.
                ASSERT_LE(db.records.size(), 4u) << "byte " << i;
            }
        }
    }
    EXPECT_GT(refused, 0);
    // Every cut of the file is refused: a cut record is a read error, a cut after a whole record
    // leaves fewer records than the header counts.
    for (std::size_t size = 0; size < good.size(); ++size) {
        km7test::WriteAllBytes(path, std::vector<unsigned char>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size)));
        BearingDatabase db;
        EXPECT_FALSE(db.Load(BearingWide(path))) << "size " << size;
    }
}

}  // namespace
