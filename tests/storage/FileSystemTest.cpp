/*
 * Checks the lower-level folder and file calls, the name helpers and the file-time arithmetic. The
 * disc tests build a tree in a TempDir, then check the boolean result, the FsError filled in on
 * failure and what is left on disc. A CountingListener receives progress from the copy calls and
 * can cancel them through its flag. The time tests need no disc and compare with fixed tick
 * values.
 */
#include "platform/WideText.hpp"
#include "storage/DirIterator.hpp"
#include "storage/FileSystem.hpp"
#include "storage/FileTimes.hpp"
#include "storage/ILongProcessListener.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>
#include <json/value.h>

#include <cerrno>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// Counts progress calls and cancels after a given number of finished files.
class CountingListener : public k6120::ILongProcessListener {
public:
    int calls = 0;
    // Threshold in finished bytes, compared with DoneBytes(). At the default, OnProgress does not
    // cancel in practice.
    std::uint64_t cancelAtDone = UINT64_MAX;
    void OnProgress() override
    {
        ++calls;
        if (DoneBytes() >= cancelAtDone) {
            Cancel();
        }
    }
};

// The sizes are 4 + 6 + 2 = 12 bytes, on which the counts in the copy test rest.
void MakeTree(const km7test::TempDir& dir)
{
    fs::create_directories(dir / "src" / "sub");
    km7test::WriteAllText(dir / "src" / "a.bin", "aaaa");
    km7test::WriteAllText(dir / "src" / "b.bin", "bbbbbb");
    km7test::WriteAllText(dir / "src" / "sub" / "c.bin", "cc");
}

TEST(FileSystemTest, CopyDirCopiesTheTreeAndCountsBytes)
{
    km7test::TempDir dir;
    MakeTree(dir);
    CountingListener listener;
    k6120::FsError error;
    ASSERT_TRUE(k6120::copy_dir(&error, km7test::WidePath(dir / "src"), km7test::WidePath(dir / "dst"), true, &listener));
    EXPECT_EQ(km7test::ReadAllBytes(dir / "dst" / "sub" / "c.bin"), km7test::ReadAllBytes(dir / "src" / "sub" / "c.bin"));
    EXPECT_EQ(listener.DoneBytes(), 12u);
    EXPECT_EQ(listener.CurrentFileBytes(), 0u);
    EXPECT_GT(listener.calls, 0);
    std::uint64_t total = 100;
    ASSERT_TRUE(k6120::sum_dir_size(nullptr, km7test::WidePath(dir / "dst"), total));
    EXPECT_EQ(total, 112u) << "the total is added to, not reset";
}

TEST(FileSystemTest, CopyDirFailuresCarryTheirPlace)
{
    km7test::TempDir dir;
    MakeTree(dir);
    fs::create_directories(dir / "dst");
    k6120::FsError error;
    // With true, an existing destination folder is refused at once. With false, as below, the copy
    // enters it and fails at a file that already exists.
    EXPECT_FALSE(k6120::copy_dir(&error, km7test::WidePath(dir / "src"), km7test::WidePath(dir / "dst"), true, nullptr));
    // The reported line is compared with a literal, so changing the number that copy_dir reports
    // breaks this test.
    EXPECT_EQ(error.line, 523);
    EXPECT_EQ(error.code, static_cast<std::uint32_t>(EEXIST));
    EXPECT_EQ(error.source, "K6120_Filesystem");

    km7test::WriteAllText(dir / "dst" / "a.bin", "old");
    // Reset, so that the checks below cannot pass on values from the first failure.
    error = {};
    EXPECT_FALSE(k6120::copy_dir(&error, km7test::WidePath(dir / "src"), km7test::WidePath(dir / "dst"), false, nullptr));
    EXPECT_EQ(error.line, 458);
    EXPECT_EQ(error.function, "k6120::copy_file");
    EXPECT_NE(error.path.find(L" -> "), std::wstring::npos);
    EXPECT_EQ(km7test::ReadAllBytes(dir / "dst" / "a.bin").size(), 3u) << "an existing file is not overwritten";
}

TEST(FileSystemTest, CancelBetweenFilesStopsTheWalkWithSuccess)
{
    km7test::TempDir dir;
    MakeTree(dir);
    CountingListener listener;
    listener.cancelAtDone = 1;  // after the first file
    // True although b.bin was not copied: a caller must ask the listener whether the walk was cut
    // short. The checks rely on a.bin being copied before b.bin.
    ASSERT_TRUE(k6120::copy_dir(nullptr, km7test::WidePath(dir / "src"), km7test::WidePath(dir / "dst"), true, &listener));
    EXPECT_TRUE(fs::exists(dir / "dst" / "a.bin"));
    EXPECT_FALSE(fs::exists(dir / "dst" / "b.bin"));
}

TEST(FileSystemTest, CancelDuringAFileFailsThatCopyAndRemovesIt)
{
    km7test::TempDir dir;
    km7test::WriteAllBytes(dir / "big", std::vector<unsigned char>(3u << 20, 7));
    CountingListener listener;
    // Cancelled before the copy starts. Unlike a cancel between files, one seen inside copy_file
    // is a failure, and no partial copy remains.
    listener.Cancel();
    k6120::FsError error;
    EXPECT_FALSE(k6120::copy_file(&error, km7test::WidePath(dir / "big"), km7test::WidePath(dir / "copy"), true, &listener));
    EXPECT_EQ(error.code, static_cast<std::uint32_t>(ECANCELED));
    EXPECT_EQ(error.line, 458);
    EXPECT_FALSE(fs::exists(dir / "copy"));
}

TEST(FileSystemTest, ClearDirKeepsOnlyTheNamedTopLevelEntry)
{
    km7test::TempDir dir;
    fs::create_directories(dir / "f" / "sub");
    km7test::WriteAllText(dir / "f" / "keep", "");
    km7test::WriteAllText(dir / "f" / "x", "1");
    km7test::WriteAllText(dir / "f" / "sub" / "keep", "2");
    // The name is spared at the top level alone, so sub goes together with its own keep file.
    ASSERT_TRUE(k6120::clear_dir(nullptr, km7test::WidePath(dir / "f"), L"keep", nullptr));
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir / "f")) {
        left.push_back(e.path().filename().string());
    }
    EXPECT_EQ(left, std::vector<std::string>{"keep"});

    k6120::FsError error;
    EXPECT_FALSE(k6120::clear_dir(&error, km7test::WidePath(dir / "missing"), nullptr));
    EXPECT_EQ(error.line, 649);
    EXPECT_EQ(error.code, static_cast<std::uint32_t>(ENOENT));
}

TEST(FileSystemTest, DeleteDirDoesNotFollowLinksOutOfTheTree)
{
    km7test::TempDir dir;
    fs::create_directories(dir / "outside");
    km7test::WriteAllText(dir / "outside" / "precious", "keep me");
    fs::create_directories(dir / "victim");
    // Deleting must remove the link itself; stepping through it would destroy precious, which lies
    // outside victim.
    fs::create_directory_symlink(dir / "outside", dir / "victim" / "link");
    ASSERT_TRUE(k6120::delete_dir(nullptr, km7test::WidePath(dir / "victim"), nullptr));
    EXPECT_FALSE(fs::exists(dir / "victim"));
    EXPECT_TRUE(fs::exists(dir / "outside" / "precious"));
}

TEST(FileSystemTest, CreateDirInoexistRefusesAFileInTheWay)
{
    km7test::TempDir dir;
    km7test::WriteAllText(dir / "file", "");
    k6120::FsError error;
    EXPECT_TRUE(k6120::create_dir_inoexist(&error, km7test::WidePath(dir / "new")));
    // The folder now exists, and that still counts as success; a file under the name does not.
    EXPECT_TRUE(k6120::create_dir_inoexist(&error, km7test::WidePath(dir / "new")));
    EXPECT_FALSE(k6120::create_dir_inoexist(&error, km7test::WidePath(dir / "file")));
    EXPECT_EQ(error.line, 541);
    EXPECT_EQ(error.code, static_cast<std::uint32_t>(EEXIST));
}

TEST(FileSystemTest, IteratorListsSortedAndFlagsAMissingFolder)
{
    km7test::TempDir dir;
    // Created out of order, so that abc below shows the sorting of the iterator.
    for (const char* name : {"c", "a", "b"}) {
        km7test::WriteAllText(dir / name, "");
    }
    k6120::DirIterator it(dir.Wide());
    std::wstring names;
    // Next must run before the first entry can be read. It returns false both at the end and for a
    // missing folder, so HasError has to tell them apart.
    while (it.Next()) {
        names += it.Name();
        EXPECT_TRUE(it.IsFile());
        EXPECT_EQ(it.Path(), k6120::JoinPath(dir.Wide(), it.Name()));
    }
    EXPECT_EQ(names, L"abc");
    EXPECT_FALSE(it.HasError());
    k6120::DirIterator missing(km7test::WidePath(dir / "none"));
    EXPECT_FALSE(missing.Next());
    EXPECT_TRUE(missing.HasError());
    // A missing folder counts as empty, so true does not prove that it exists.
    EXPECT_TRUE(k6120::IsDirEmpty(km7test::WidePath(dir / "none")));
}

TEST(FileSystemTest, NameHelpers)
{
    EXPECT_EQ(k6120::SetSuffix(L"a_copy_copy", L"_copy"), L"a_copy");
    EXPECT_EQ(k6120::MakeCopyName(L"a"), L"a_copy");
    EXPECT_EQ(k6120::FileStemOf(L"c:\\a\\b.tar.gz"), L"b.tar") << "paths from a Windows instrument split at \\";
    EXPECT_EQ(k6120::FileStemOf(L"/a/.ext"), L"");
    EXPECT_EQ(k6120::FileStemOf(L"/a/name"), L"name");
    EXPECT_EQ(k6120::ParentDir(L"/a/b"), L"/a");
    EXPECT_EQ(k6120::ParentDir(L"b"), L"");
    EXPECT_EQ(k6120::FileNameOf(L"b"), L"b");
    EXPECT_EQ(k6120::JoinPath(L"", L"n"), L"n");
    EXPECT_EQ(k6120::JoinPath3(L"a", L"b", L"c"), L"a/b/c");

    struct Case {
        const wchar_t* name;
        bool file;
        bool plain;
    };
    // The plain check is stricter: x.y is a valid file name, but its dot fails there. Blank or
    // empty names, a leading dot after blanks, a colon and a quote fail both.
    const Case names[] = {
        {L" .x", false, false}, {L"x.y", true, false}, {L"   ", false, false}, {L"", false, false},
        {L"a:b", false, false}, {L"abc", true, true},  {L"a\"b", false, false},
    };
    for (const Case& c : names) {
        SCOPED_TRACE(testing::Message() << "name '" << platform::WideToUtf8(c.name) << "'");
        EXPECT_EQ(k6120::IsValidFileName(c.name), c.file);
        EXPECT_EQ(k6120::IsValidPlainName(c.name), c.plain);
    }
    // Looks at the first n characters alone: 2 stops before the x, and 0 characters count as
    // blank.
    EXPECT_TRUE(k6120::IsBlank(L"  x", 2));
    EXPECT_TRUE(k6120::IsBlank(L"x", 0));
    EXPECT_TRUE(k6120::FirstNonBlankIs(L"  x", 3, L'x'));
    EXPECT_FALSE(k6120::FirstNonBlankIs(L"   ", 3, L'x'));
}

TEST(FileSystemTest, UniqueNamesAndSuffixTests)
{
    km7test::TempDir dir;
    km7test::WriteAllText(dir / "x01", "");
    km7test::WriteAllText(dir / "x02", "");
    // x01 and x02 are taken, so the two-digit counter moves on to 03. The result is a full path.
    EXPECT_EQ(k6120::MakeUniqueName(dir.Wide(), L"x"), km7test::WidePath(dir / "x03"));
    // A path that does not exist gives true although it does not end in .zzz, so true alone is no
    // proof of the suffix.
    EXPECT_TRUE(k6120::HasSuffix(km7test::WidePath(dir / "missing"), L".zzz"));
    EXPECT_TRUE(k6120::HasSuffix(km7test::WidePath(dir / "x01"), L"01"));
    EXPECT_FALSE(k6120::HasSuffix(km7test::WidePath(dir / "x01"), L"02"));
}

TEST(FileSystemTest, DiskSpaceOfAFileAsksItsFolder)
{
    km7test::TempDir dir;
    km7test::WriteAllText(dir / "f", "x");
    std::uint64_t freeBytes = 0;
    std::uint64_t total = 0;
    ASSERT_TRUE(k6120::GetDiskSpace(km7test::WidePath(dir / "f"), freeBytes, total));
    EXPECT_GT(total, 0u);
    EXPECT_LE(freeBytes, total);
    // The parent folder is missing too, and then the call fails.
    EXPECT_FALSE(k6120::GetDiskSpace(km7test::WidePath(dir / "no" / "such"), freeBytes, total));
}

// ---- file times ----

TEST(FileTimesTest, ArithmeticAndSplitting)
{
    using platform::FileTime;
    // A tick is 100 ns, so a is 10 s and b is 110 s. The 5 s margin is one twentieth of the 100 s
    // between them.
    const FileTime a{10 * 10'000'000ULL};
    const FileTime b{110 * 10'000'000ULL};
    EXPECT_EQ(k6120::FileTimeSpanMargin(a, b), 5 * 10'000'000ULL);
    FileTime wa;
    FileTime wb;
    k6120::WidenTimeRange(a, b, wa, wb);
    EXPECT_EQ(wa.ticks, 5 * 10'000'000ULL);
    EXPECT_EQ(wb.ticks, 115 * 10'000'000ULL);
    // A range whose start lies after its end comes back unchanged.
    k6120::WidenTimeRange(b, a, wa, wb);
    EXPECT_EQ(wa, b);
    EXPECT_EQ(wb, a);

    std::int32_t h = 0, m = 0, s = 0, ms = 0;
    // 90,061 s = 25 * 3600 + 60 + 1; hours run past 24 because no days are split off.
    k6120::SplitTicks(90'061ULL * 10'000'000ULL, h, m, s);
    EXPECT_EQ(h, 25);
    EXPECT_EQ(m, 1);
    EXPECT_EQ(s, 1);
    // 12,345,678 ticks are 1.2345678 s; the milliseconds are cut to 234, not rounded to 235.
    k6120::SplitTicksMs(12'345'678ULL, h, m, s, ms);
    EXPECT_EQ(s, 1);
    EXPECT_EQ(ms, 234);

    // -1.99999999 s is -19,999,999.9 ticks; rounding would give 20,000,000.
    EXPECT_EQ(k6120::FileTimeAddSeconds(-1.99999999, b).ticks, b.ticks - 19'999'999ULL) << "truncated toward zero";
    // Signed, first minus second: 10 s - 110 s = -100 s.
    EXPECT_EQ(k6120::FileTimeDiff(a, b), -100 * 10'000'000LL);
    EXPECT_EQ(k6120::FileTimeFloor(FileTime{1234}, 100).ticks, 1200u);
    EXPECT_EQ(k6120::FileTimeFromHalves(1, 2).ticks, (2ULL << 32) | 1);
}

TEST(FileTimesTest, TextAndFields)
{
    k6120::DateTimeFields fields{2021, 3, 5, 7, 4, 9};
    platform::FileTime t;
    ASSERT_TRUE(k6120::FieldsToFileTime(fields, t));
    std::ostringstream out;
    k6120::WriteFileTimeText(t, out);
    // The 7 must come out as one digit, so the writer may leave no field width set on the stream.
    out << 7;
    EXPECT_EQ(out.str(), "2021-03-05 07:04:097");
    k6120::DateTimeFields back;
    k6120::FileTimeToFields(t, back);
    EXPECT_TRUE(k6120::DateTimeFieldsEqual(back, fields));
    EXPECT_TRUE(k6120::DateTimeFieldsLess(fields, k6120::DateTimeFields{2021, 3, 5, 7, 4, 10}));
    // 30 February is refused, and the tick check below shows that the failed call left t
    // unchanged.
    EXPECT_FALSE(k6120::FieldsToFileTime(k6120::DateTimeFields{2021, 2, 30, 0, 0, 0}, t));
    // Python: (datetime(2021,3,5,7,4,9) - datetime(1601,1,1)).total_seconds() * 10**7
    EXPECT_EQ(t.ticks, 132594014490000000ULL);
}

TEST(FileTimesTest, DateJsonMissingMembers)
{
    Json::Value v(Json::objectValue);
    v["year"] = 2024;
    v["day"] = 9;
    k6120::DateFields keep{1, 2, 3};
    // The month is missing from the JSON: true keeps the 2 already in the target, while false,
    // further down, sets it to 0.
    k6120::ReadDateJson(v, keep, true);
    EXPECT_TRUE(k6120::DateFieldsEqual(keep, k6120::DateFields{2024, 2, 9}));
    k6120::DateFields zero{1, 2, 3};
    k6120::ReadDateJson(v, zero, false);
    EXPECT_TRUE(k6120::DateFieldsEqual(zero, k6120::DateFields{2024, 0, 9}));
}

}  // namespace
