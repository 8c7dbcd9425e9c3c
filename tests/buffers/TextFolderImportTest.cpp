/*
 * Tests the import of measurement readings from text files, from a single date line up to a whole
 * folder. A file's text is parsed into a time and a set of value arrays, which are handed to a
 * store callback together with the destination folder and the file name. The folder import works
 * through the files in code-unit order, logs and skips entries it cannot use, and counts only the
 * readings that the callback accepted. The tests supply that callback themselves and record what
 * reaches it.
 */
#include "buffers/TextFolderImport.hpp"
#include "support/TempDir.hpp"
#include "utils/Logger.hpp"

#include <gtest/gtest.h>

#include <filesystem>

using namespace k6120;

namespace {

// 2021-03-04 05:06:07.089 as FILETIME.
constexpr std::uint64_t MARCH_4_2021 = 132593079670890000ULL;

}  // namespace

TEST(TextFolderImportTest, DateLine)
{
    struct Case {
        const char* line;
        bool found;
        std::uint64_t ticks;
    } cases[] = {
        {"date:2021-03-04 05:06:07.089", true, MARCH_4_2021},
        {"point 7; date:2021-03-04 05:06:07.089; more", true, MARCH_4_2021},
        {"date:1601-01-01 00:00:00.000", true, 0},
        {"date:2021-3-04 05:06:07.089", false, 0},   // two-digit month required
        {"date:2021-03-04 05:06:07", false, 0},      // milliseconds required
        {"date:2021-02-30 05:06:07.089", false, 0},  // not a calendar date
        {"date:2021-03-04 24:00:00.000", false, 0},
        {"Date:2021-03-04 05:06:07.089", false, 0},
        {"", false, 0},
    };
    // The date may stand anywhere in the line, but the lower-case key and the full digit layout
    // are required. A time of 0 ticks is a legal result for the start of 1601, so success has to
    // be judged by has_value and not by the ticks.
    for (const Case& c : cases) {
        const auto time = ParseImportDate(c.line);
        ASSERT_EQ(time.has_value(), c.found) << c.line;
        if (c.found) {
            EXPECT_EQ(time->ticks, c.ticks) << c.line;
        }
    }
}

TEST(TextFolderImportTest, RowsAndFields)
{
    struct Case {
        const char* name;
        const char* text;
        std::size_t arrays, rows;
        std::vector<std::vector<double>> expected;
    } cases[] = {
        {"static value", "date:2021-03-04 05:06:07.089\ntitle\n0;1.5\n", 1, 1, {{1.5}}},
        {"four arrays of an orbit", "date:2021-03-04 05:06:07.089\r\nx;a;b;c;d\r\n0;1;2;3;4\r\n1;5;6;7;8\r\n", 4, 2,
         {{1, 5}, {2, 6}, {3, 7}, {4, 8}}},
        {"not a number gives 0", "date:2021-03-04 05:06:07.089\nt\n0;abc;2\n", 2, 1, {{0.0}, {2.0}}},
        {"missing fields and rows", "date:2021-03-04 05:06:07.089\nt\n0;1\n", 2, 3, {{1, 0, 0}, {0, 0, 0}}},
        {"surplus fields and rows", "date:2021-03-04 05:06:07.089\nt\n0;1;9\n1;2;9\n2;3;9\n", 1, 2, {{1, 2}}},
        {"C notation and exponents", "date:2021-03-04 05:06:07.089\nt\n0; -2.5e-3;1,5;7E2x\n", 3, 1,
         {{-0.0025}, {1.0}, {700.0}}},
        {"trailing separator, no last line end", "date:2021-03-04 05:06:07.089\nt\n0;4;", 2, 1, {{4.0}, {0.0}}},
        {"no title", "date:2021-03-04 05:06:07.089", 1, 2, {{0, 0}}},
    };
    // The first field of each row is dropped and every further field goes to its own array, so the
    // rows 0;1;2;3;4 and 1;5;6;7;8 make the first array {1, 5}. The requested shape always holds:
    // what is missing becomes 0 and what is surplus is ignored. A number ends at the first
    // character that does not fit, so 1,5 reads as 1 and 7E2x as 700.
    for (const Case& c : cases) {
        ImportedReading reading;
        ASSERT_EQ(ParseImportText(c.text, c.arrays, c.rows, reading), ImportTextResult::Ok) << c.name;
        EXPECT_EQ(reading.time.ticks, MARCH_4_2021) << c.name;
        EXPECT_EQ(reading.arrays, c.expected) << c.name;
    }
}

TEST(TextFolderImportTest, OctaveRowsIncludeTheLeadingValues)
{
    // n = 3 bands and 3 leading values: 6 rows.
    ImportedReading reading;
    // The first fields run 0, 0, 0, 1, 2, 3, 4, so they cannot serve as row indexes; rows are
    // taken in file order. The seventh row exceeds the requested six and its 7 is dropped.
    ASSERT_EQ(ParseImportText("date:2021-03-04 05:06:07.089\nt\n0;1\n0;2\n0;3\n1;4\n2;5\n3;6\n4;7\n", 1, 6, reading),
              ImportTextResult::Ok);
    EXPECT_EQ(reading.arrays[0], (std::vector<double>{1, 2, 3, 4, 5, 6}));
}

TEST(TextFolderImportTest, MissingDateIsRefused)
{
    ImportedReading reading;
    EXPECT_EQ(ParseImportText("title\n0;1.5\n", 1, 1, reading), ImportTextResult::NoDate);
    EXPECT_EQ(ParseImportText("", 1, 1, reading), ImportTextResult::NoDate);
}

TEST(TextFolderImportTest, NamesSortByCodeUnits)
{
    std::vector<std::wstring> names = {L"b.txt", L"B.txt", L"a.txt", L"\U0001F600.txt", L"\uFF21.txt", L"A.txt"};
    // Where wchar_t has 32 bits, a plain wstring comparison would put U+1F600 after U+FF21.
    // Comparing UTF-16 units reverses that, since 0xD83D is below 0xFF21.
    SortNamesByCodeUnits(names);
    // Upper case before lower case; a surrogate pair (0xD83D...) sorts before U+FF21.
    const std::vector<std::wstring> expected = {L"A.txt", L"B.txt", L"a.txt", L"b.txt", L"\U0001F600.txt",
                                                L"\uFF21.txt"};
    EXPECT_EQ(names, expected);
}

TEST(TextFolderImportTest, FolderImportsGoodEntriesAndLogsBadOnes)
{
    km7test::TempDir dir;
    const auto source = dir / "export";
    const auto project = dir / "project";
    std::filesystem::create_directories(source / "subfolder");
    km7test::WriteAllText(source / "a_second.txt", "date:2021-03-04 05:06:08.000\nt\n0;2.5\n");
    km7test::WriteAllText(source / "B_first.txt", "date:2021-03-04 05:06:07.089\nt\n0;1.5\n");
    km7test::WriteAllText(source / "c_nodate.txt", "no date here\nt\n0;9\n");
    km7test::WriteAllText(source / "d_empty.txt", "");

    std::vector<std::wstring> storedNames;
    std::vector<double> storedValues;
    std::wstring storedFolder;
    TextImportTarget target;
    target.arrayCount = 1;
    target.rowCount = 1;
    target.store = [&](const std::wstring& folder, const std::wstring& name, const ImportedReading& reading) {
        storedFolder = folder;
        storedNames.push_back(name);
        storedValues.push_back(reading.arrays[0][0]);
        return true;
    };

    // appLog is shared by the whole process, so it is reset before use and again once the import
    // is done.
    appLog.ResetForTest();
    appLog.SetLevel(9);
    appLog.Open(km7test::WidePath(dir / "log" / "app.log"), 1000, 2);
    const std::size_t stored = ImportTextFolder(km7test::WidePath(project), km7test::WidePath(source), target);
    // The path of the log is fetched before the reset, and the file is read only after it.
    const std::filesystem::path logFile = km7test::PathOf(appLog.CurrentFile());
    appLog.ResetForTest();
    const auto logBytes = km7test::ReadAllBytes(logFile);
    const std::string log(logBytes.begin(), logBytes.end());
    for (const char* skipped : {"c_nodate.txt", "d_empty.txt", "subfolder"}) {
        EXPECT_NE(log.find(skipped), std::string::npos) << skipped << " not logged in: " << log;
    }
    EXPECT_EQ(log.find("a_second.txt"), std::string::npos);
    EXPECT_EQ(stored, 2U);
    // Upper case sorts first, so B_first.txt is imported before a_second.txt. The values below
    // follow the same order.
    EXPECT_EQ(storedNames, (std::vector<std::wstring>{L"B_first.txt", L"a_second.txt"}));
    EXPECT_EQ(storedValues, (std::vector<double>{1.5, 2.5}));
    EXPECT_EQ(km7test::PathOf(storedFolder), project / "data");
    // The test never creates the project folder, so the import has to make both it and the data
    // folder inside it.
    EXPECT_TRUE(std::filesystem::is_directory(project / "data"));

    // A missing source folder imports nothing.
    EXPECT_EQ(ImportTextFolder(km7test::WidePath(project), km7test::WidePath(dir / "missing"), target), 0U);
}

TEST(TextFolderImportTest, DataFolderThatCannotBeMadeStopsTheFile)
{
    km7test::TempDir dir;
    km7test::WriteAllText(dir / "reading.txt", "date:2021-03-04 05:06:07.089\nt\n0;1.5\n");
    km7test::WriteAllText(dir / "blocker", "a file where the destination folder should be");
    bool called = false;
    TextImportTarget target;
    target.arrayCount = 1;
    target.rowCount = 1;
    target.store = [&](const std::wstring&, const std::wstring&, const ImportedReading&) {
        called = true;
        return true;
    };
    // The project path names an ordinary file, so no data folder can be created beneath it. The
    // import has to fail before the callback runs, although the reading itself is well formed.
    EXPECT_FALSE(ImportTextFile(km7test::WidePath(dir / "blocker"), dir.Wide(), L"reading.txt", target));
    EXPECT_FALSE(called);
}

// A reading the target could not store is not counted as imported.
TEST(TextFolderImportTest, AReadingTheTargetCouldNotStoreIsNotCounted)
{
    km7test::TempDir dir;
    km7test::WriteAllText(dir / "src" / "reading.txt", "date:2021-03-04 05:06:07.089\nt\n0;1.5\n");
    TextImportTarget target;
    target.arrayCount = 1;
    target.rowCount = 1;
    // The text parses without trouble, so the refusal by the callback is the only reason for the
    // false result and the count of 0.
    target.store = [](const std::wstring&, const std::wstring&, const ImportedReading&) { return false; };
    EXPECT_FALSE(ImportTextFile(dir.Wide(), km7test::WidePath(dir / "src"), L"reading.txt", target));
    EXPECT_EQ(ImportTextFolder(dir.Wide(), km7test::WidePath(dir / "src"), target), 0U);
}
