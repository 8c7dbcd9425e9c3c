/*
 * Checks how a remembered order of entries is read from a text file, merged with the current
 * entries and written back. Load takes the path and the current entries and returns them in the
 * order to use; Store then writes a changed order to that path, or deletes the file if the order
 * is alphabetical. Store depends on an earlier Load, and after a delete or a Reset it writes
 * nothing until the next one. Tests that touch the disk work in temporary folders of their own.
 */
#include "utils/SortOrderFile.hpp"

#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using Texts = std::vector<std::wstring>;

}  // namespace

TEST(SortOrderFileTest, MergesTheRememberedOrderWithTheCurrentEntries)
{
    struct Case {
        const char* name;
        const char* file;  // nullptr: no file
        Texts current;
        Texts expected;
        bool fileStays;
    };
    // In the third case, appending the new entry B to the remembered A, C would give A, C, B. An
    // ascending file counts as no order at all, so the result is the plain sort A, B, C.
    const Case cases[] = {
        {"no file: sorted without regard to case", nullptr, {L"b", L"C", L"a"}, {L"a", L"b", L"C"}, false},
        {"remembered order first, new entries after", "B\nA\n", {L"A", L"B", L"C"}, {L"B", L"A", L"C"}, true},
        {"remembered order ascending: plain sort, file deleted", "A\nC\n", {L"C", L"B", L"A"}, {L"A", L"B", L"C"}, false},
        {"vanished entry dropped, file kept", "Z\nB\nGone\nA\n", {L"A", L"B", L"Z"}, {L"Z", L"B", L"A"}, true},
        {"last line without line feed", "B\nA", {L"A", L"B"}, {L"B", L"A"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        km7test::TempDir dir;
        const auto path = dir / "Sort" / "analyzer.txt";
        if (c.file != nullptr) {
            // Made only for cases with a file, so the first case also shows that Load copes with a
            // missing folder.
            std::filesystem::create_directories(path.parent_path());
            km7test::WriteAllText(path, c.file);
        }
        SortOrderFile order;
        EXPECT_EQ(order.Load(km7test::WidePath(path), c.current), c.expected);
        EXPECT_EQ(std::filesystem::exists(path), c.fileStays);
    }
}

TEST(SortOrderFileTest, StoresOnlyAnOrderThatIsNotAlphabetical)
{
    km7test::TempDir dir;
    const auto path = dir / "Sort" / "route.txt";
    SortOrderFile order;
    // There is no file yet; this call gives the object the path that Store needs.
    order.Load(km7test::WidePath(path), {L"a", L"B", L"c"});

    // The folder is made on the first store; the file is UTF-8 with LF line ends.
    ASSERT_EQ(order.Store({L"\u010dx", L"B", L"a"}), 0);
    const auto bytes = km7test::ReadAllBytes(path);
    // U+010D takes the two bytes C4 8D in UTF-8.
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "\xc4\x8dx\nB\na\n");

    SortOrderFile again;
    EXPECT_EQ(again.Load(km7test::WidePath(path), {L"a", L"B", L"\u010dx"}), (Texts{L"\u010dx", L"B", L"a"}));
    // The same order as loaded: nothing to write (the file is not touched).
    std::filesystem::remove(path);
    EXPECT_EQ(again.Store({L"\u010dx", L"B", L"a"}), 0);
    // The file was removed by hand, so a needless write would show up as a new file.
    EXPECT_FALSE(std::filesystem::exists(path));

    // Alphabetical without regard to case: the file goes, and stores wait for the next load.
    ASSERT_EQ(again.Store({L"c", L"a"}), 0);
    ASSERT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(again.Store({L"a", L"B", L"c"}), 0);
    EXPECT_FALSE(std::filesystem::exists(path));
    // This order is not alphabetical and would normally be written, but the delete above has
    // switched storing off.
    EXPECT_EQ(again.Store({L"c", L"B"}), 0);
    EXPECT_FALSE(std::filesystem::exists(path));

    SortOrderFile reset;
    reset.Load(km7test::WidePath(path), {});
    ASSERT_EQ(reset.Store({L"z", L"y"}), 0);
    reset.Reset();
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(reset.Store({L"z", L"y"}), 0);
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(SortOrderFileTest, FolderThatCannotBeMadeGivesAnError)
{
    km7test::TempDir dir;
    km7test::WriteAllText(dir / "Sort", "a file where the folder should be");
    std::wstring asked;
    // The hook is static and so outlives this object, while the lambda refers to a local variable;
    // it must be cleared before the test ends.
    SortOrderFile::SetEnsureFolderHook([&](const std::wstring& folder) {
        asked = folder;
        return false;
    });
    SortOrderFile order;
    order.Load(km7test::WidePath(dir / "Sort" / "sound.txt"), {});
    EXPECT_EQ(order.Store({L"b", L"a"}), 24);
    EXPECT_EQ(asked, km7test::WidePath(dir / "Sort"));
    SortOrderFile::SetEnsureFolderHook({});
    // Without a hook the failure gives the same result as with a hook that returns false.
    EXPECT_EQ(order.Store({L"b", L"a"}), 24);
}

TEST(SortOrderFileTest, DiffersComparesExactly)
{
    EXPECT_FALSE(SortOrderFile::Differs({L"a", L"b"}, {L"a", L"b"}));
    EXPECT_TRUE(SortOrderFile::Differs({L"a", L"b"}, {L"a", L"B"}));
    EXPECT_TRUE(SortOrderFile::Differs({L"a"}, {L"a", L"b"}));
    EXPECT_TRUE(SortOrderFile::IsAscending({}));
    // The two entries differ only in case, yet this order does not count as ascending.
    EXPECT_FALSE(SortOrderFile::IsAscending({L"a", L"A"}));
}
