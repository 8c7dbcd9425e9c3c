/*
 * Runs copy jobs and conversions, the copies on real files in temporary folders, and checks
 * progress reports, result codes, messages and what is left on disk. Listeners record or cancel
 * from inside OnProgress, so a cancel arrives while the job is working; the job then answers 0 and
 * shows the cancel through WasCancelled. Small subclasses of the copier, converter and creator log
 * their calls and return chosen codes, which provokes a failure at a known step. The last tests
 * replace existing items and list folders holding leftovers of interrupted replacements, where an
 * item must come out whole, old or new.
 */
#include "DiscTestSupport.hpp"

#include "storage/DiscCopyJobs.hpp"
#include "storage/FileSteps.hpp"
#include "storage/ILongProcessListener.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace disctest;

std::string Read(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Notes (done, total) at each report; can cancel once done reaches a count.
class RecordingListener : public k6120::ILongProcessListener {
public:
    struct Report {
        std::uint64_t done, total;
    };
    std::vector<Report> reports;
    // The largest 64-bit value, which no test's byte count reaches, so a listener records without
    // cancelling unless a test lowers it.
    std::uint64_t cancelAt = ~0ull;

    void OnProgress() override
    {
        // Recorded before the cancel check, so the report that triggers the cancel is in the list
        // as well. The sum counts finished bytes plus those of the file in progress.
        reports.push_back({DoneBytes() + CurrentFileBytes(), TotalBytes()});
        if (DoneBytes() + CurrentFileBytes() >= cancelAt) {
            Cancel();
        }
    }
};

// The two reports come from AddDone(4) and SetDone(9). SetDone reports when the count changes, and
// both reports carry the total of 15, which is 10 from Reset plus 5 from AddTotal.
TEST(ListenerTest, AddTotalAddDoneAndSetDone)
{
    RecordingListener l;
    l.Reset(10);
    l.AddTotal(5);
    EXPECT_EQ(l.TotalBytes(), 15u);
    EXPECT_TRUE(l.reports.empty());  // adding to the total does not report
    l.AddDone(4);
    l.SetDone(4);  // the same count: no report
    l.SetDone(9);
    ASSERT_EQ(l.reports.size(), 2u);
    EXPECT_EQ(l.reports[0].done, 4u);
    EXPECT_EQ(l.reports[1].done, 9u);
    EXPECT_EQ(l.reports[1].total, 15u);
}

// ---- CopierEx ----

class HookedCopier : public k6120::CopierEx {
public:
    using CopierEx::CopierEx;
    // A nonzero code from either hook ends the job with that code; 0 lets it go on.
    int prepareCode = 0;
    int beginCode = 0;
    std::vector<std::wstring> calls;
    // Runs inside Prepare with the job itself, so a test can add items after Run has started but
    // before the total is taken.
    std::function<void(HookedCopier&)> onPrepare;

protected:
    int Prepare() override
    {
        calls.push_back(L"Prepare");
        if (onPrepare) {
            onPrepare(*this);
        }
        return prepareCode;
    }
    int OnCopyBegin(const std::wstring& source, const std::wstring& destination) override
    {
        // The destination is part of the entry, so the log shows both the order of the hooks and
        // the item they were called for.
        calls.push_back(L"Begin " + destination);
        return beginCode;
    }
    int OnCopyEnd(const std::wstring& source, const std::wstring& destination) override
    {
        calls.push_back(L"End " + destination);
        return 0;
    }
};

TEST(CopierExTest, PrepareRunsFirstAndMayFillTheListOrEndTheJob)
{
    km7test::TempDir tmp;
    WriteFile(tmp / "a", "data a");
    {
        SCOPED_TRACE("an empty list answers 0 after the listener was reset to total 0");
        RecordingListener l;
        // A stale total of 99, so that the 0 expected below can only come from Run resetting the
        // listener.
        l.Reset(99);
        HookedCopier job(&l, false);
        EXPECT_EQ(job.Run(), 0);
        EXPECT_EQ(l.TotalBytes(), 0u);
        EXPECT_EQ(job.calls, (std::vector<std::wstring>{L"Prepare"}));
    }
    {
        SCOPED_TRACE("Prepare fills the list, and the total counts it");
        RecordingListener l;
        HookedCopier job(&l, false);
        const std::wstring to = Wide(tmp / "b");
        // The list is empty when Run starts. The total of 6 below, the length of "data a", shows
        // that sizes are summed after Prepare and not when the job is built.
        job.onPrepare = [&](HookedCopier& j) { j.Add({Wide(tmp / "a"), to}); };
        EXPECT_EQ(job.Run(), 0);
        EXPECT_EQ(Read(tmp / "b"), "data a");
        EXPECT_EQ(l.TotalBytes(), 6u);
        EXPECT_EQ(job.calls, (std::vector<std::wstring>{L"Prepare", L"Begin " + to, L"End " + to}));
    }
    {
        SCOPED_TRACE("a failing Prepare ends the job with its code");
        // Built without a listener, which a job must cope with. The item is valid, so a missing
        // "c" proves that the failing Prepare stopped the job before any copying.
        HookedCopier job(std::vector<k6120::CopyItem>{{Wide(tmp / "a"), Wide(tmp / "c")}}, false, nullptr);
        job.prepareCode = 19;
        EXPECT_EQ(job.Run(), 19);
        EXPECT_FALSE(fs::exists(tmp / "c"));
    }
}

TEST(CopierExTest, AFailedStepIsDescribedBySourceDestinationAndStep)
{
    km7test::TempDir tmp;
    WriteFile(tmp / "a", "data a");
    // A regular file in the place of a parent folder makes "blocked/a" impossible to create, which
    // gives a copy failure that needs no special permissions.
    WriteFile(tmp / "blocked", "a file where a folder should be");
    struct Case {
        const char* name;
        fs::path destination;
        int beginCode;
        const char* step;
    };
    const Case cases[] = {
        {"the copy fails", tmp / "blocked" / "a", 0, "CopyFileSafe"},
        {"the hook refuses", tmp / "b", 12, "OnCopyBegin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HookedCopier job(std::vector<k6120::CopyItem>{{Wide(tmp / "a"), Wide(c.destination)}}, false, nullptr);
        job.beginCode = c.beginCode;
        const int code = job.Run();
        // The code of a failed copy comes from below the job, so it is just required to be
        // nonzero. A code returned by the hook is known, and 12 must come back unchanged.
        EXPECT_NE(code, 0);
        if (c.beginCode != 0) {
            EXPECT_EQ(code, c.beginCode);
        }
        // The message is three lines: source, destination and the name of the step that failed.
        // The step name tells a refused item from a failed copy, as both have the same first two
        // lines.
        EXPECT_EQ(job.GetMessage(), Wide(tmp / "a") + L"\n" + Wide(c.destination) + L"\n" + platform::Utf8ToWide(c.step));
    }
}

// ---- Conversion ----

// Converts by copying the size in chunks of 100 bytes, reporting each chunk; fails on request.
class ChunkConverter : public k6120::Converter {
public:
    // Keeps a reference to the caller's log, so the vector must outlive the converter; here it
    // belongs to the ChunkCreator that the test holds.
    ChunkConverter(std::wstring source, std::wstring destination, k6120::ILongProcessListener* listener,
                   std::uint64_t size, int failWith, std::vector<std::wstring>& ran)
        : Converter(std::move(source), std::move(destination), listener), m_size(size), m_failWith(failWith), m_ran(ran)
    {
    }
    std::uint64_t Size() override { return m_size; }
    int Run() override
    {
        m_ran.push_back(m_source);
        // The cancel check stands before each chunk, so after a cancel no more bytes are reported.
        // Sizes should be multiples of 100, as a last partial chunk would still be reported as
        // 100.
        for (std::uint64_t done = 0; done < m_size; done += 100) {
            if (m_listener != nullptr && m_listener->IsCancelled()) {
                return StopOnCancel();
            }
            // Fails halfway, after some progress has been reported. With size 500 the limit is
            // 250, so chunks at 0, 100 and 200 are reported and the failure comes at 300.
            if (m_failWith != 0 && done >= m_size / 2) {
                return FailedStep(m_failWith, "ChunkConverter", m_destination);
            }
            if (m_listener != nullptr) {
                m_listener->AddDone(100);
            }
        }
        return 0;
    }

private:
    std::uint64_t m_size;
    int m_failWith;
    std::vector<std::wstring>& m_ran;
};

class ChunkCreator : public k6120::ConverterCreator {
public:
    // Sizes by order of creation, 1000 bytes in all. A fourth Create would make sizes.at throw.
    std::vector<std::uint64_t> sizes{300, 500, 200};
    int failSecondWith = 0;
    std::vector<std::wstring> made;
    std::vector<std::wstring> ran;

    std::shared_ptr<k6120::Converter> Create(const std::wstring& source, const std::wstring& destination,
                                             k6120::ILongProcessListener* listener) override
    {
        // Taken before the push_back, so it is the zero-based index of the converter being made;
        // index 1 is the one that gets failSecondWith.
        const std::size_t n = made.size();
        made.push_back(source + L">" + destination);
        return std::make_shared<ChunkConverter>(source, destination, listener, sizes.at(n),
                                                n == 1 ? failSecondWith : 0, ran);
    }
};

TEST(ConversionTest, ThreeConvertersReportTheirBytes)
{
    auto creator = std::make_shared<ChunkCreator>();
    RecordingListener l;
    k6120::Conversion job(L"/rec", L"/disc/csv", {L"r1", L"r2", L"r3"}, creator, nullptr);
    // The job was built with a null listener, and the converters exist before Run, as the check of
    // made shows. The reports below can arrive only if this call reaches them too.
    job.SetListener(&l);  // as the runner does: after the job was made
    EXPECT_EQ(creator->made, (std::vector<std::wstring>{L"/rec/r1>/disc/csv/r1", L"/rec/r2>/disc/csv/r2",
                                                        L"/rec/r3>/disc/csv/r3"}));
    EXPECT_EQ(job.Run(), 0);
    ASSERT_FALSE(l.reports.empty());
    // The first report comes before any chunk and already carries the full total, so a display can
    // start at 0 of 1000.
    EXPECT_EQ(l.reports.front().done, 0u);
    EXPECT_EQ(l.reports.front().total, 1000u);
    std::vector<std::uint64_t> done;
    for (const auto& r : l.reports) {
        EXPECT_EQ(r.total, 1000u);
        if (!done.empty()) {
            EXPECT_GE(r.done, done.back());
        }
        done.push_back(r.done);
    }
    EXPECT_EQ(done.back(), 1000u);
    // One report per chunk and the start: 1 + 3 + 5 + 2.
    EXPECT_EQ(done.size(), 11u);
    // Index 0 is the starting report, so index 3 follows the first converter's three chunks (300)
    // and index 8 the second's five more (800). The count runs on across converters and does not
    // restart.
    EXPECT_EQ(done[3], 300u);
    EXPECT_EQ(done[8], 800u);
    EXPECT_FALSE(job.WasCancelled());
}

TEST(ConversionTest, StopsAtACancelWithZeroAndAtAFailureWithItsCode)
{
    {
        SCOPED_TRACE("cancel inside the second converter");
        auto creator = std::make_shared<ChunkCreator>();
        RecordingListener l;
        // The first converter brings the count to 300, and the first chunk of the second makes it
        // 400 and cancels. The second stops at its next check, and the third is not run.
        l.cancelAt = 400;
        k6120::Conversion job(L"/rec", L"/out", {L"r1", L"r2", L"r3"}, creator, &l);
        EXPECT_EQ(job.Run(), 0);
        EXPECT_TRUE(job.WasCancelled());
        EXPECT_EQ(creator->ran, (std::vector<std::wstring>{L"/rec/r1", L"/rec/r2"}));
        // 800 would mean that the second converter had finished in spite of the cancel.
        EXPECT_LT(l.DoneBytes(), 800u);
    }
    {
        SCOPED_TRACE("the second converter fails");
        auto creator = std::make_shared<ChunkCreator>();
        // Set before the job is built, because Create copies the value into the second converter
        // when it makes it.
        creator->failSecondWith = 24;
        RecordingListener l;
        k6120::Conversion job(L"/rec", L"/out", {L"r1", L"r2", L"r3"}, creator, &l);
        EXPECT_EQ(job.Run(), 24);
        EXPECT_FALSE(job.WasCancelled());
        EXPECT_EQ(creator->ran.size(), 2u);
        EXPECT_EQ(job.GetMessage(), L"/out/r2");
    }
    {
        SCOPED_TRACE("no names");
        auto creator = std::make_shared<ChunkCreator>();
        RecordingListener l;
        k6120::Conversion job(L"/rec", L"/out", {}, creator, &l);
        EXPECT_EQ(job.Run(), 0);
        EXPECT_EQ(l.TotalBytes(), 0u);
    }
}

}  // namespace

// ---- copies over an existing destination ----

namespace replace {

// A source of a file and a folder of three files, each holding the text of its generation.
void MakeSource(const fs::path& root, const std::string& generation)
{
    // The file is 300003 bytes and each folder file 200003, the three-letter generation included.
    // The cancel thresholds in CopyOverTest depend on these sizes.
    WriteFile(root / "f", generation + std::string(300000, 'f'));
    for (const char* name : {"x", "y", "z"}) {
        WriteFile(root / "d" / name, generation + std::string(200000, name[0]));
    }
}

// The generation the item holds when it is whole (every file of the same one), else "mixed".
std::string GenerationOf(const fs::path& item)
{
    // Both generation names are three letters long, so the first three bytes are enough to tell
    // them apart.
    if (fs::is_regular_file(item)) {
        return Read(item).substr(0, 3);
    }
    std::string found;
    std::size_t files = 0;
    for (const auto& entry : fs::directory_iterator(item)) {
        const std::string g = Read(entry.path()).substr(0, 3);
        // The marker file error.km7 counts as "mixed" even if the data files agree, since a
        // finished folder must not contain it.
        if (entry.path().filename() == "error.km7" || (!found.empty() && g != found)) {
            return "mixed";
        }
        found = g;
        ++files;
    }
    // A folder with a file missing is not whole, even if the files it has are of one generation.
    return files == 3 ? found : "mixed";
}

class CancelAfter : public k6120::ILongProcessListener {
public:
    // Must be set before use: left at 0, the first report would cancel.
    std::uint64_t bytes = 0;
    void OnProgress() override
    {
        if (DoneBytes() + CurrentFileBytes() >= bytes) {
            Cancel();
        }
    }
};

}  // namespace replace

class CopyOverTest : public testing::TestWithParam<bool> {
protected:
    void SetUp() override { k6120::UseDirExchange(GetParam()); }
    // The setting is not bound to a job, so it is put back to true for the tests that run
    // afterwards.
    void TearDown() override { k6120::UseDirExchange(true); }
};

TEST_P(CopyOverTest, ACancelledCopyKeepsTheOldContentAndACompleteOneReplacesIt)
{
    km7test::TempDir tmp;
    replace::MakeSource(tmp / "old", "old");
    replace::MakeSource(tmp / "new", "new");
    fs::create_directories(tmp / "to");
    const std::vector<k6120::CopyItem> items{{Wide(tmp / "new" / "f"), Wide(tmp / "to" / "f")},
                                             {Wide(tmp / "new" / "d"), Wide(tmp / "to" / "d")}};
    k6120::CopierEx first(std::vector<k6120::CopyItem>{{Wide(tmp / "old" / "f"), Wide(tmp / "to" / "f")},
                                                       {Wide(tmp / "old" / "d"), Wide(tmp / "to" / "d")}},
                          false, nullptr);
    ASSERT_EQ(first.Run(), 0);

    struct Case {
        const char* name;
        std::uint64_t cancelAt;  // bytes; 0: no cancel
        const char* file;
        const char* folder;
    };
    const Case cases[] = {
        {"cancel in the file", 1, "old", "old"},
        {"cancel in the folder", 400000, "new", "old"},
        {"complete", 0, "new", "new"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The complete case skips the reset and starts from what the folder cancel left, a new "f"
        // beside an old "d". Both must end up new.
        if (c.cancelAt != 0) {
            // Back to the old content first.
            k6120::CopierEx back(std::vector<k6120::CopyItem>{{Wide(tmp / "old" / "f"), Wide(tmp / "to" / "f")},
                                                              {Wide(tmp / "old" / "d"), Wide(tmp / "to" / "d")}},
                                 false, nullptr);
            ASSERT_EQ(back.Run(), 0);
        }
        replace::CancelAfter listener;
        // In the table 0 means no cancel, but as a threshold it would cancel at the first report,
        // so it is turned into the largest value. The threshold 400000 lies past the 300003 bytes
        // of "f", hence inside the folder copy.
        listener.bytes = c.cancelAt == 0 ? ~0ull : c.cancelAt;
        k6120::CopierEx job(items, false, &listener);
        // A cancelled run answers 0 just like a complete one, so the callers have to ask
        // WasCancelled to tell them apart.
        EXPECT_EQ(job.Run(), 0);
        EXPECT_EQ(job.WasCancelled(), c.cancelAt != 0);
        EXPECT_EQ(replace::GenerationOf(tmp / "to" / "f"), c.file);
        EXPECT_EQ(replace::GenerationOf(tmp / "to" / "d"), c.folder);
        // What a cut copy left beside the items goes with the next listing.
        std::vector<k6120::FindData> list;
        k6120::ListEntriesCleaned(list, Wide(tmp / "to"), L"*");
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(tmp / "to")) {
            names.push_back(entry.path().filename().string());
        }
        // A directory iterator gives no fixed order, so the names are sorted before comparing.
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"d", "f"}));
    }
}

// Runs the same cases with the directory exchange switched on and off; the names replace the plain
// parameter index in the test output.
INSTANTIATE_TEST_SUITE_P(Swap, CopyOverTest, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Exchange" : "TwoRenames"; });

// Sets up by hand the folders an interrupted replacement can leave, then lists once. With "d"
// missing the backup is put back; with "d" present it wins and the backup goes. The marked sibling
// is removed in either case, so "cut" must not turn up as content.
TEST(FolderReplaceTest, InterruptedReplacementsAreResolvedByTheListing)
{
    struct Case {
        const char* name;
        bool destination;  // "d" exists (holding "new")
        bool backup;       // "d.bck" exists (holding "old")
        bool sibling;      // "d.err" exists (marked)
        const char* expected;
    };
    const Case cases[] = {
        {"between the renames", false, true, true, "old"},
        {"after the renames", true, true, false, "new"},
        {"a copy cut short", true, false, true, "new"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        km7test::TempDir tmp;
        if (c.destination) {
            WriteFile(tmp / "d" / "a", "new");
        }
        if (c.backup) {
            WriteFile(tmp / "d.bck" / "a", "old");
        }
        if (c.sibling) {
            WriteFile(tmp / "d.err" / "a", "cut");
            // The empty marker file is what identifies "d.err" as an incomplete copy.
            WriteFile(tmp / "d.err" / "error.km7", "");
        }
        std::vector<k6120::FindData> list;
        k6120::ListProjectDirs(list, Wide(tmp.Path()), L"", L"*");
        // One entry means that neither "d.bck" nor "d.err" was reported as a project; the checks
        // below show that they are gone from disk as well.
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].name, L"d");
        EXPECT_EQ(Read(tmp / "d" / "a"), c.expected);
        EXPECT_FALSE(fs::exists(tmp / "d.bck"));
        EXPECT_FALSE(fs::exists(tmp / "d.err"));
    }
}
