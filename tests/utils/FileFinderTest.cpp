/*
 * Checks the folder search by name pattern, the pattern matching itself, and the handle owner that
 * closes its handle once. The search tests build a temporary folder and walk it with HasEntry and
 * Next, comparing names, sizes and folder flags with what was created.
 */
#include "utils/FileFinder.hpp"
#include "utils/ScopedHandle.hpp"

#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

// Walks the finder to its end, which uses it up; taking an rvalue lets the tests pass a temporary.
std::vector<std::wstring> Names(FileFinder&& finder)
{
    std::vector<std::wstring> names;
    for (; finder.HasEntry(); finder.Next()) {
        names.push_back(finder.GetName());
    }
    return names;
}

}  // namespace

TEST(FileFinderTest, ListsEntriesInNameOrderWithTheirFacts)
{
    km7test::TempDir dir;
    km7test::WriteAllText(dir / "b.txt", "12345");
    km7test::WriteAllText(dir / "!first.txt", "");
    km7test::WriteAllText(dir / "A.TXT", "1");
    std::filesystem::create_directory(dir / "sub");
    std::filesystem::create_directory_symlink(dir / "sub", dir / "link");

    FileFinder finder(dir.Wide(), L"*");
    std::vector<std::wstring> names;
    for (; finder.HasEntry(); finder.Next()) {
        names.push_back(finder.GetName());
        EXPECT_EQ(finder.GetPath(), dir.Wide() + L"/" + finder.GetName());
        if (finder.GetName() == L"b.txt") {
            EXPECT_EQ(finder.GetSize(), 5u);
        }
        // A link to a folder is never walked into.
        EXPECT_EQ(finder.IsFolder(), finder.GetName() == L"sub");
    }
    EXPECT_EQ(names, (std::vector<std::wstring>{L"!first.txt", L"A.TXT", L"b.txt", L"link", L"sub"}));
    EXPECT_FALSE(finder.HasEntry());
    // Stepping on past the end must be harmless and leave the finder without an entry.
    finder.Next();
    EXPECT_FALSE(finder.HasEntry());

    EXPECT_EQ(Names(FileFinder(dir.Wide(), L"*.txt")), (std::vector<std::wstring>{L"!first.txt", L"A.TXT", L"b.txt"}));
    // The question mark stands for exactly one character, so !first.txt drops out, while A.TXT
    // matches because case is ignored.
    EXPECT_EQ(Names(FileFinder(dir.Wide() + L"/?.t*")), (std::vector<std::wstring>{L"A.TXT", L"b.txt"}));
    FileFinder full(dir.Wide() + L"/b*");
    ASSERT_TRUE(full.HasEntry());
    EXPECT_EQ(full.GetPath(), L"b.txt");  // the pattern-only form has no folder of its own
}

TEST(FileFinderTest, EmptyOrMissingFolderHasNoEntry)
{
    km7test::TempDir dir;
    EXPECT_FALSE(FileFinder(dir.Wide(), L"*").HasEntry());
    FileFinder missing(dir.Wide() + L"/none", L"*");
    EXPECT_FALSE(missing.HasEntry());
    EXPECT_EQ(missing.GetName(), L"");
    // Closing must be allowed when nothing was found, and again after that.
    missing.Close();
    missing.Close();
}

TEST(FileFinderTest, ReportsSizesBeyond32Bits)
{
    km7test::TempDir dir;
    {
        // Creates an empty file; the block closes the stream before the file is resized.
        std::ofstream f(dir / "big.bin", std::ios::binary);
    }
    std::filesystem::resize_file(dir / "big.bin", 5ull << 30);  // sparse: takes no space
    FileFinder finder(dir.Wide(), L"big.bin");
    ASSERT_TRUE(finder.HasEntry());
    // A size cut to 32 bits would read as 1 GiB here instead of 5 GiB.
    EXPECT_EQ(finder.GetSize(), 5ull << 30);
}

TEST(FileFinderTest, MatchesPatternsLikeTheInstrumentDisc)
{
    struct Case {
        const wchar_t* name;
        const wchar_t* pattern;
        bool match;
    };
    // Notable cases: *.* also matches a name without a dot, a question mark does not match a
    // missing character, and an empty pattern does not match x.
    const Case cases[] = {
        {L"KM7.cfg", L"*.CFG", true}, {L"abc", L"*.*", true},   {L"abc", L"a?c", true}, {L"ac", L"a?c", false},
        {L"a.b.c", L"*.c", true},     {L"x", L"", false},        {L"", L"*", true},      {L"aXbXc", L"a*b*c", true},
        {L"abd", L"a*c", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MatchesPattern(c.name, c.pattern), c.match) << "name " << c.name << " pattern " << c.pattern;
    }
}

TEST(ScopedHandleTest, ClosesItsHandleOnce)
{
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[1]);
    {
        ScopedHandle handle(fds[0]);
        EXPECT_TRUE(handle.Close());
        EXPECT_FALSE(handle.Close());
        EXPECT_EQ(::fcntl(fds[0], F_GETFD), -1);  // really closed
    }
    int closed = 0;
    {
        // The closer adds the handle's value, so a total of 7 proves a single call; closing from
        // both the moved-from and the new owner would give 14.
        ScopedHandle job(7, [&](int h) {
            closed += h;
            return true;
        });
        ScopedHandle moved(std::move(job));
        EXPECT_FALSE(job.IsOpen());
    }
    EXPECT_EQ(closed, 7);
    // An owner without a handle has nothing to close and reports false.
    EXPECT_FALSE(ScopedHandle().Close());
}
