/*
 * Runs the k6120 file steps against real temporary folders: preparing, copying, deleting,
 * renaming, replacing and listing, plus pattern, space and size checks. A test that touches the
 * disc builds a small tree in its own TempDir, calls a step, then checks the returned code, what
 * is left on disc and, where a listener is passed, the bytes counted. An error.km7 file marks a
 * folder as unfinished; the suffixes .err, .tmp and .bck mark leftovers of work on single files.
 */
#include "platform/WideText.hpp"
#include "storage/FileErrorCode.hpp"
#include "storage/FileSteps.hpp"
#include "storage/ILongProcessListener.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace {

namespace fs = std::filesystem;
namespace Code = k6120::FileErrorCode;

// Overrides nothing; the tests just need the byte count and cancel flag of the base class.
class Listener : public k6120::ILongProcessListener {};

// Sorted, because directory_iterator gives entries in no specified order. Subfolders are listed
// but not entered.
std::vector<std::string> Entries(const fs::path& folder)
{
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) {
        out.push_back(e.path().filename().string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Keeps the order of the list, so a comparison also pins the order in which a lister reports.
std::vector<std::string> Names(const std::vector<k6120::FindData>& list)
{
    std::vector<std::string> out;
    for (const auto& e : list) {
        out.push_back(platform::WideToUtf8(e.name));
    }
    return out;
}

TEST(FileStepsTest, PrepDirLeavesOnlyTheMarker)
{
    km7test::TempDir dir;
    fs::create_directories(dir / "d" / "sub");
    km7test::WriteAllText(dir / "d" / "x", "1");
    km7test::WriteAllText(dir / "d" / "sub" / "y", "2");
    ASSERT_EQ(k6120::PrepDir(km7test::WidePath(dir / "d"), nullptr), 0);
    EXPECT_EQ(Entries(dir / "d"), std::vector<std::string>{"error.km7"});
    EXPECT_EQ(fs::file_size(dir / "d" / "error.km7"), 0u);

    ASSERT_EQ(k6120::PrepDir(km7test::WidePath(dir / "p" / "q"), nullptr), 0) << "missing parents are created";
    EXPECT_EQ(Entries(dir / "p" / "q"), std::vector<std::string>{"error.km7"});
    // ValidateDir takes the marker away again, which leaves this folder empty. For a folder that
    // is gone it answers ValidityError.
    EXPECT_EQ(k6120::ValidateDir(km7test::WidePath(dir / "p" / "q")), 0);
    EXPECT_TRUE(fs::is_empty(dir / "p" / "q"));
    EXPECT_EQ(k6120::ValidateDir(km7test::WidePath(dir / "gone")), Code::ValidityError);
}

TEST(FileStepsTest, FolderCopySequenceMatchesTheSource)
{
    km7test::TempDir dir;
    fs::create_directories(dir / "src" / "s");
    km7test::WriteAllText(dir / "src" / "a", "hello");
    km7test::WriteAllText(dir / "src" / "s" / "b", "world!");
    Listener listener;
    const std::wstring dst = km7test::WidePath(dir / "out" / "proj");
    // The order matters: PrepDir creates and marks the folder, the copy fills it, and ValidateDir
    // removes the marker last. A stop before that leaves the marker, by which the listers
    // recognise an unfinished folder.
    ASSERT_EQ(k6120::PrepDir(dst, nullptr), 0);
    ASSERT_EQ(k6120::CopyDirContent(km7test::WidePath(dir / "src"), dst, &listener, nullptr), 0);
    ASSERT_EQ(k6120::ValidateDir(dst), 0);
    EXPECT_EQ(Entries(dir / "out" / "proj"), (std::vector<std::string>{"a", "s"}));
    EXPECT_EQ(listener.DoneBytes(), 11u);
}

TEST(FileStepsTest, DelFileSafeRemovesAStaleErrFileFirst)
{
    km7test::TempDir dir;
    km7test::WriteAllText(dir / "x", "new");
    km7test::WriteAllText(dir / "x.err", "stale");
    Listener listener;
    ASSERT_EQ(k6120::DelFileSafe(km7test::WidePath(dir / "x"), &listener), 0);
    EXPECT_TRUE(fs::is_empty(dir.Path()));
    // Counts the 3 bytes of x but not the 5 of the stale x.err.
    EXPECT_EQ(listener.DoneBytes(), 3u);
    km7test::WriteAllText(dir / "y.err", "z");
    // A name that already ends in .err is deleted as well, and an absent file counts as success.
    ASSERT_EQ(k6120::DelFileSafe(km7test::WidePath(dir / "y.err"), nullptr), 0);
    EXPECT_TRUE(fs::is_empty(dir.Path()));
    EXPECT_EQ(k6120::DelFileSafe(km7test::WidePath(dir / "absent"), nullptr), 0);
}

TEST(FileStepsTest, DeleteDirSafeAndPathVariants)
{
    km7test::TempDir dir;
    fs::create_directories(dir / "d" / "e");
    km7test::WriteAllText(dir / "d" / "e" / "f", "123");
    Listener listener;
    EXPECT_EQ(k6120::DeletePath(km7test::WidePath(dir / "d"), &listener), 0);
    EXPECT_FALSE(fs::exists(dir / "d"));
    EXPECT_EQ(listener.DoneBytes(), 3u);
    // The folder is already gone, which is a success here.
    EXPECT_EQ(k6120::DeleteDirSafe(km7test::WidePath(dir / "d"), nullptr), 0);

    // A cancelled clear leaves the marked folder for the listers and answers 24.
    fs::create_directories(dir / "c");
    km7test::WriteAllText(dir / "c" / "f", "1");
    // The flag stays set, so the next call starts out cancelled.
    listener.Cancel();
    EXPECT_EQ(k6120::DeleteDirSafe(km7test::WidePath(dir / "c"), &listener), Code::Write);
    EXPECT_TRUE(fs::exists(dir / "c" / "error.km7"));

    fs::create_directories(dir / "full");
    km7test::WriteAllText(dir / "full" / "f", "1");
    // A filled folder is kept and still answers 0, so the code does not tell whether anything was
    // deleted. A missing folder gives InvalidPath, unlike DeleteDirSafe.
    EXPECT_EQ(k6120::DeleteDirIfEmpty(km7test::WidePath(dir / "full")), 0);
    EXPECT_TRUE(fs::exists(dir / "full"));
    fs::create_directories(dir / "empty");
    EXPECT_EQ(k6120::DeleteDirIfEmpty(km7test::WidePath(dir / "empty")), 0);
    EXPECT_FALSE(fs::exists(dir / "empty"));
    EXPECT_EQ(k6120::DeleteDirIfEmpty(km7test::WidePath(dir / "never")), Code::InvalidPath);
}

TEST(FileStepsTest, SuffixRenames)
{
    km7test::TempDir dir;
    km7test::WriteAllText(dir / "a", "1");
    km7test::WriteAllText(dir / "a.old", "stale");
    std::wstring renamed;
    // The 5-byte a.old is in the way; a size of 1 afterwards proves that a replaced it. The full
    // new path comes back in renamed, ready for RemoveSuffixRename.
    ASSERT_EQ(k6120::AddSuffixRename(km7test::WidePath(dir / "a"), renamed, L".old"), 0);
    EXPECT_EQ(renamed, km7test::WidePath(dir / "a.old"));
    EXPECT_EQ(km7test::ReadAllBytes(dir / "a.old").size(), 1u);
    ASSERT_EQ(k6120::RemoveSuffixRename(renamed, L".old"), 0);
    EXPECT_TRUE(fs::exists(dir / "a"));
    km7test::WriteAllText(dir / "a.err", "x");
    EXPECT_EQ(k6120::ValidateFile(km7test::WidePath(dir / "a")), 0);
    EXPECT_FALSE(fs::exists(dir / "a.err"));
    EXPECT_TRUE(fs::exists(dir / "a"));
}

TEST(FileStepsTest, ReplaceFileSafeReplacesAndRecoversEachLeftoverState)
{
    km7test::TempDir dir;
    const fs::path dst = dir / "doc";
    km7test::WriteAllText(dir / "new", "NEW");
    Listener listener;
    ASSERT_EQ(k6120::ReplaceFileSafe(km7test::WidePath(dir / "new"), km7test::WidePath(dst), &listener), 0);
    EXPECT_EQ(km7test::ReadAllBytes(dst), std::vector<unsigned char>({'N', 'E', 'W'}));
    EXPECT_EQ(listener.DoneBytes(), 3u);

    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> files;  // suffix, content
        const char* expected;                                    // content under the name, or null
    };
    // Each row is a state that an interruption can leave. A file under the real name wins; without
    // one, .bck is moved back even if .tmp is complete. A .tmp is not promoted, since a cut-off NE
    // looks no different from a whole file.
    const Case cases[] = {
        {"after the copy to .tmp", {{"", "OLD"}, {".tmp", "NE"}}, "OLD"},
        {"after the old file moved to .bck", {{".bck", "OLD"}, {".tmp", "NEW"}}, "OLD"},
        {"after .tmp moved to the name", {{"", "NEW"}, {".bck", "OLD"}}, "NEW"},
        {"a lone .tmp may be cut short", {{".tmp", "NE"}}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, files of the previous row would change the state under test.
        fs::remove_all(dir.Path());
        fs::create_directories(dir.Path());
        for (const auto& [suffix, content] : c.files) {
            km7test::WriteAllText(dst.string() + suffix, content);
        }
        k6120::RecoverReplace(km7test::WidePath(dst));
        EXPECT_FALSE(fs::exists(dst.string() + ".tmp"));
        EXPECT_FALSE(fs::exists(dst.string() + ".bck"));
        if (c.expected == nullptr) {
            EXPECT_FALSE(fs::exists(dst));
        } else {
            const auto got = km7test::ReadAllBytes(dst);
            EXPECT_EQ(std::string(got.begin(), got.end()), c.expected);
        }
    }
}

TEST(FileStepsTest, ListersCleanWhatInterruptionsLeft)
{
    km7test::TempDir dir;
    // The cleaning listers delete while they list, so the tree is rebuilt before each of them
    // runs. The marked folder also holds a script, to show that the marker outweighs it.
    auto build = [&] {
        fs::remove_all(dir / "f");
        fs::create_directories(dir / "f" / "marked");
        fs::create_directories(dir / "f" / "plain");
        fs::create_directories(dir / "f" / "project");
        km7test::WriteAllText(dir / "f" / "marked" / "error.km7", "");
        km7test::WriteAllText(dir / "f" / "marked" / "script", "");
        km7test::WriteAllText(dir / "f" / "project" / "script", "");
        km7test::WriteAllText(dir / "f" / "file.txt", "");
        km7test::WriteAllText(dir / "f" / "a.err", "");
    };
    const std::wstring folder = km7test::WidePath(dir / "f");

    build();
    std::vector<k6120::FindData> list;
    // Reports folders that contain script. The marked folder is deleted, while plain and a.err are
    // passed over but stay on disc.
    ASSERT_EQ(k6120::ListProjectDirs(list, folder, L"script", L"*"), 0);
    EXPECT_EQ(Names(list), std::vector<std::string>{"project"});
    EXPECT_EQ(Entries(dir / "f"), (std::vector<std::string>{"a.err", "file.txt", "plain", "project"}));

    build();
    list.clear();
    // Also removes a.err, and reports files and folders alike.
    ASSERT_EQ(k6120::ListEntriesCleaned(list, folder, L"*"), 0);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"file.txt", "plain", "project"}));
    EXPECT_EQ(Entries(dir / "f"), (std::vector<std::string>{"file.txt", "plain", "project"}));

    build();
    list.clear();
    // The harshest of the three: it deletes the subfolders too, even project, which has no marker.
    // Do not use it on a folder whose subfolders matter.
    ASSERT_EQ(k6120::ListDirCleaned(list, folder, L"*"), 0);
    EXPECT_EQ(Names(list), std::vector<std::string>{"file.txt"});
    EXPECT_EQ(Entries(dir / "f"), std::vector<std::string>{"file.txt"});

    k6120::FindData previous;
    previous.name = L"previous";
    // Starts with one entry, so the empty list proves that ListDir drops old results even when it
    // fails. A pattern without a match is a success.
    list.assign(1, previous);
    EXPECT_EQ(k6120::ListDir(list, km7test::WidePath(dir / "none"), L"*"), Code::DirNotCreated);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(k6120::ListDir(list, folder, L"*.bin"), 0);
    EXPECT_TRUE(list.empty());
}

TEST(FileStepsTest, WildcardPatterns)
{
    struct Case {
        const wchar_t* name;
        const wchar_t* pattern;
        bool match;
    };
    // Each ? takes exactly one character, so Data_1.bin is too short for five. The pattern *.*
    // accepts a name without a dot, case counts, and *b*b needs two b characters where ab has one.
    const Case cases[] = {
        {L"Data_00001.bin", L"Data_?????.bin", true}, {L"Data_1.bin", L"Data_?????.bin", false},
        {L"noext", L"*.*", true},                     {L"a.b.c", L"*.c", true},
        {L"abc", L"a*c*", true},                      {L"ABC", L"abc", false},
        {L"", L"*", true},                            {L"ab", L"*b*b", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::WideToUtf8(std::wstring(c.name) + L" ~ " + c.pattern));
        EXPECT_EQ(k6120::MatchesPattern(c.name, c.pattern), c.match);
    }
}

TEST(FileStepsTest, SpaceAndSizeChecks)
{
    km7test::TempDir dir;
    km7test::WriteAllText(dir / "empty", "");
    km7test::WriteAllText(dir / "one", "x");
    EXPECT_TRUE(k6120::CheckFreeSpace(km7test::WidePath(dir / "empty"), dir.Wide()));
    // Neither not nor yet exists; a destination still to be created must pass.
    EXPECT_TRUE(k6120::CheckFreeSpace(km7test::WidePath(dir / "one"), km7test::WidePath(dir / "not" / "yet")));
    EXPECT_TRUE(k6120::CheckFreeSpace(km7test::WidePath(dir / "one"), km7test::WidePath(dir / "one")));
    EXPECT_FALSE(k6120::CheckFreeSpaceFor(UINT64_MAX / 2, dir.Wide()));

    // A sparse file of exactly the limit passes; one byte more does not.
    {
        std::ofstream f(dir / "limit", std::ios::binary);
    }
    fs::resize_file(dir / "limit", k6120::FILE_SIZE_LIMIT);
    EXPECT_TRUE(k6120::CheckFileSizeLimit(km7test::WidePath(dir / "limit")));
    fs::create_directories(dir / "tree" / "deep");
    {
        std::ofstream f(dir / "tree" / "deep" / "big", std::ios::binary);
    }
    fs::resize_file(dir / "tree" / "deep" / "big", k6120::FILE_SIZE_LIMIT + 1);
    // The oversized file lies in a subfolder, so the check has to walk the tree. A missing path
    // passes.
    EXPECT_FALSE(k6120::CheckFileSizeLimit(km7test::WidePath(dir / "tree")));
    EXPECT_TRUE(k6120::CheckFileSizeLimit(km7test::WidePath(dir / "missing")));
}

TEST(FileStepsTest, CreateDirRecursiveRefusesBadEndsWithoutTouchingTheDisc)
{
    km7test::TempDir dir;
    for (const char* bad : {"x.", "x ", ""}) {
        SCOPED_TRACE(bad);
        // Joining an empty name to the folder would give a path ending in a separator, so the
        // empty case is built separately.
        const std::wstring path = *bad != '\0' ? km7test::WidePath(dir / "a" / bad) : std::wstring();
        EXPECT_EQ(k6120::CreateDirRecursive(path), Code::InvalidName);
    }
    // The parent is absent too, so the name is checked before folders are created.
    EXPECT_FALSE(fs::exists(dir / "a"));
    EXPECT_EQ(k6120::CreateDirRecursive(km7test::WidePath(dir / "a" / "b" / "c")), 0);
    // An existing folder is an error here, whereas EnsureDir accepts it.
    EXPECT_EQ(k6120::CreateDirRecursive(km7test::WidePath(dir / "a" / "b" / "c")), Code::ItemExists);
    EXPECT_TRUE(k6120::EnsureDir(km7test::WidePath(dir / "a" / "b" / "c")));
    EXPECT_EQ(k6120::EnsureDirCode(km7test::WidePath(dir / "a" / "d")), 0);
}

}  // namespace
