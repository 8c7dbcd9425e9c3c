/*
 * Runs the copy, export, import, convert, delete and rename jobs against temporary folders and
 * checks both the files they leave and the outcome they report. The disc jobs work on a DiscWorld,
 * with a ViewProbe watching progress and able to cancel or kill at a given percent; the background
 * copy task gets its answers from a CopyWorld instead. Marker files tie the tests together:
 * error.km7 stands in a destination while its copy is incomplete, script.km7 asks for an export
 * and script.vondra or a .import companion asks for an import. A probe must exist before the job
 * starts, and a task must be wired before it is run.
 */
#include "DiscTestSupport.hpp"

#include "storage/DiscCopyJobs.hpp"
#include "storage/DiscTransfers.hpp"
#include "storage/FileSteps.hpp"
#include "storage/FsTaskCopy.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <stdexcept>

namespace {

using namespace disctest;
using k6120::JobResult;

// A file that cannot be opened reads as an empty string, so the expected content should not be
// empty where the file's existence matters.
std::string Read(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A project folder of `files` files of 64 KiB each.
void MakeProject(const fs::path& folder, int files)
{
    // Each file is filled with a letter of its own, so swapped files are noticed. The numbers
    // start at 10000 to keep the names equally long, which makes order by name the same as order
    // by number.
    for (int i = 0; i < files; ++i) {
        WriteFile(folder / ("Data_" + std::to_string(10000 + i) + ".bin"), std::string(65536, static_cast<char>('a' + i)));
    }
    WriteFile(folder / "script", "script");
}

// Records what the progress view saw; can cancel (or kill the process) at a given percent.
struct ViewProbe {
    std::vector<std::wstring> texts;
    std::vector<int> percents;
    std::vector<k6120::JobOutcome> outcomes;
    k6120::ILongProcessListener* listener = nullptr;
    // A negative value switches the trigger off. Both triggers compare with >= because progress
    // moves in steps and may jump over the exact percent.
    int cancelAt = -1;
    int killAt = -1;
    // Declared last, so it is destroyed first, before the vectors that the registered callbacks
    // write to.
    std::unique_ptr<k6120::DiscJobViewRegistration> registration;

    ViewProbe()
    {
        k6120::DiscJobView view;
        // The callbacks hold the address of this probe, so it must stay where it was built. The
        // listener kept here is what Progress later cancels through, so Started has to come before
        // any cancelling progress.
        view.Started = [this](const std::wstring& text, k6120::ILongProcessListener& l) {
            texts.push_back(text);
            listener = &l;
        };
        view.Progress = [this](int percent) {
            percents.push_back(percent);
            if (killAt >= 0 && percent >= killAt) {
                std::raise(SIGKILL);  // the power goes: no clean-up of any kind
            }
            if (cancelAt >= 0 && percent >= cancelAt) {
                listener->Cancel();
            }
        };
        view.Ended = [this](const k6120::JobOutcome& o) { outcomes.push_back(o); };
        registration = std::make_unique<k6120::DiscJobViewRegistration>(std::move(view));
    }
};

TEST(DiscJobsTest, CopyToFlashCopiesItemsWithProgress)
{
    DiscWorld world;
    ViewProbe probe;
    const auto disc = world.AddVolume({"KMx_DISC", "sdb1", "d"});
    const auto source = world.Data() / "KM7recorder";
    MakeProject(source / "rec1", 2);
    WriteFile(source / "note.txt", "n");
    // An item without a source is passed over as long as others exist; the job still ends as Done.
    EXPECT_EQ(k6120::CopyToFlash(L"KM7recorder", Wide(source), {L"rec1", L"note.txt", L"missing"}), JobResult::Done);
    EXPECT_EQ(Read(disc / "KM7recorder" / "note.txt"), "n");
    EXPECT_EQ(Read(disc / "KM7recorder" / "rec1" / "script"), "script");
    EXPECT_FALSE(fs::exists(disc / "KM7recorder" / "rec1" / "error.km7"));
    ASSERT_EQ(probe.texts.size(), 1u);
    // The name in the text is fixed: the volume mounted here is labelled KMx_DISC.
    EXPECT_EQ(probe.texts[0], L"Exporting to KM9_DISC...");
    ASSERT_FALSE(probe.percents.empty());
    EXPECT_EQ(probe.percents.back(), 100);
    EXPECT_TRUE(world.Questions().empty());
}

// An empty list and a list whose sources are all absent end with the same code, 13, so a caller
// cannot tell them apart by the code. A file that is too large is refused before anything appears
// under its name on the disc.
TEST(DiscJobsTest, CopyToFlashFailuresAreFailuresWithTheirCode)
{
    struct Case {
        const char* name;
        std::vector<std::wstring> items;
        int code;
    };
    const Case cases[] = {
        {"empty list", {}, 13},
        {"no source exists", {L"missing"}, 13},
        {"file above the size limit", {L"huge.bin"}, 23},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DiscWorld world;
        ViewProbe probe;
        const auto disc = world.AddVolume({"KMx_DISC", "sdb1", "d"});
        const auto source = world.Data() / "src";
        fs::create_directories(source);
        {
            // The file must exist before resize_file can set its length. 4,000,000,000 bytes is
            // still under 4 GiB (4,294,967,296), so the limit the job applies lies lower than
            // that.
            std::ofstream(source / "huge.bin").close();
            fs::resize_file(source / "huge.bin", 4'000'000'000ULL);  // sparse: no space is used
        }
        EXPECT_EQ(k6120::CopyToFlash(L"KM7recorder", Wide(source), c.items), JobResult::Failed);
        ASSERT_EQ(probe.outcomes.size(), 1u);
        EXPECT_EQ(probe.outcomes[0].code, c.code);
        ASSERT_EQ(world.Questions().size(), 1u);  // the failure is shown
        EXPECT_EQ(Narrow(world.Questions()[0].heading), c.code == 23 ? "Not enough space" : "Unknown Error");
        EXPECT_FALSE(fs::exists(disc / "KM7recorder" / "huge.bin"));
    }
}

TEST(DiscJobsTest, CancelIsReportedAsCancelAndLeavesTheMarkerTheNextListingRemoves)
{
    DiscWorld world;
    ViewProbe probe;
    // The first report of 1 percent or more cancels, which is early in the eight files of 64 KiB.
    probe.cancelAt = 1;
    const auto disc = world.AddVolume({"KMx_DISC", "sdb1", "d"});
    const auto source = world.Data() / "KM7analyser";
    MakeProject(source / "P1", 8);
    EXPECT_EQ(k6120::CopyToFlash(L"KM7analyser", Wide(source), {L"P1"}), JobResult::Cancelled);
    ASSERT_EQ(probe.outcomes.size(), 1u);
    EXPECT_EQ(probe.outcomes[0].result, JobResult::Cancelled);
    EXPECT_TRUE(world.Questions().empty());  // a cancel is no error to show
    EXPECT_TRUE(fs::exists(disc / "KM7analyser" / "P1" / "error.km7"));

    std::vector<k6120::FindData> projects;
    k6120::ListProjectDirs(projects, Wide(disc / "KM7analyser"), {}, L"*");
    EXPECT_TRUE(projects.empty());
    EXPECT_FALSE(fs::exists(disc / "KM7analyser" / "P1"));
}

// Four situations run in one export: a project missing on the disc is copied, one marked with
// script.km7 is copied and loses the marker, one present without a marker keeps the instrument's
// own content, and a loose file beside the projects is ignored.
TEST(DiscJobsTest, ExportCopiesMissingAndMarkedProjectsOnly)
{
    DiscWorld world;
    ViewProbe probe;
    const auto disc = world.AddVolume({"KMx_DISC", "sdb1", "d"});
    const auto data = world.Data();
    MakeProject(data / "KM7analyser" / "new", 1);
    MakeProject(data / "KM7analyser" / "marked", 1);
    MakeProject(data / "KM7route" / "instrument", 1);
    WriteFile(data / "KM7runup" / "plain.txt", "p");
    WriteFile(disc / "KM7analyser" / "marked" / "script.km7", "");
    WriteFile(disc / "KM7route" / "instrument" / "script", "measured on the instrument");

    EXPECT_EQ(k6120::ExportProjectsToFlash(), JobResult::Done);
    EXPECT_EQ(Read(disc / "KM7analyser" / "new" / "script"), "script");
    EXPECT_EQ(Read(disc / "KM7analyser" / "marked" / "script"), "script");
    EXPECT_FALSE(fs::exists(disc / "KM7analyser" / "marked" / "script.km7"));
    EXPECT_EQ(Read(disc / "KM7route" / "instrument" / "script"), "measured on the instrument");
    EXPECT_FALSE(fs::exists(disc / "KM7runup" / "plain.txt"));

    // Nothing left to export: the empty job still runs and succeeds.
    EXPECT_EQ(k6120::ExportProjectsToFlash(), JobResult::Done);
    EXPECT_EQ(probe.outcomes.size(), 2u);
}

// Without a disc the jobs end as Cancelled, not Failed, and the view is not told of any start,
// since the path is settled before a job exists.
TEST(DiscJobsTest, NoDiscIsACancelAndNothingRuns)
{
    DiscWorld world;
    ViewProbe probe;
    world.settings.headless = true;  // no fallback folder; the wait window answers Cancel
    EXPECT_EQ(k6120::ExportProjectsToFlash(), JobResult::Cancelled);
    EXPECT_EQ(k6120::CopyToFlash(L"csv", Wide(world.Data()), {L"x"}), JobResult::Cancelled);
    EXPECT_TRUE(probe.texts.empty());
}

// A kill of the process half-way through an export leaves the destination marked; the next
// start's export completes it and the marker goes.
TEST(DiscJobsTest, ExportKilledHalfWayIsCompletedByTheNextOne)
{
    DiscWorld world;
    const auto disc = world.AddVolume({"KMx_DISC", "sdb1", "d"});
    MakeProject(world.Data() / "KM7analyser" / "P", 8);
    // The statement runs in a child process on the same folders, so the parent can inspect what
    // the kill left on disk. The exit with 0 is reached when no kill came, and then the expected
    // signal is missing and the test fails.
    EXPECT_EXIT(
        {
            ViewProbe probe;
            probe.killAt = 20;
            k6120::ExportProjectsToFlash();
            std::exit(0);
        },
        ::testing::KilledBySignal(SIGKILL), "");
    const auto project = disc / "KM7analyser" / "P";
    ASSERT_TRUE(fs::exists(project / "error.km7"));
    // 20 percent of eight equal files is 1.6 files, so the copy stops well before the last one.
    EXPECT_FALSE(fs::exists(project / "Data_10007.bin"));

    ViewProbe probe;
    // The marker left by the kill is what selects the project again: the folder already exists on
    // the disc and would otherwise be skipped as present.
    EXPECT_EQ(k6120::ExportProjectsToFlash(), JobResult::Done);
    EXPECT_FALSE(fs::exists(project / "error.km7"));
    for (int i = 0; i < 8; ++i) {
        const std::string name = "Data_" + std::to_string(10000 + i) + ".bin";
        EXPECT_EQ(Read(project / name), Read(world.Data() / "KM7analyser" / "P" / name)) << name;
    }
}

// The request for the import, script.vondra on the disc, is taken away after the copy is complete.
// A kill in between therefore leaves both the request and error.km7 in the destination, and the
// next import starts the folder again.
TEST(DiscJobsTest, ImportKilledHalfWayIsImportedAgain)
{
    DiscWorld world;
    const auto disc = world.AddVolume({"KMx_DISC", "sdb1", "d"});
    MakeProject(disc / "KM7analyser" / "Q", 8);
    WriteFile(disc / "KM7analyser" / "Q" / "script.vondra", "");
    const auto destination = world.Data() / "KM7analyser";
    EXPECT_EXIT(
        {
            ViewProbe probe;
            probe.killAt = 20;
            k6120::ImportFromFlash(L"KM7analyser", Wide(destination));
            std::exit(0);
        },
        ::testing::KilledBySignal(SIGKILL), "");
    ASSERT_TRUE(fs::exists(destination / "Q" / "error.km7"));
    EXPECT_TRUE(fs::exists(disc / "KM7analyser" / "Q" / "script.vondra"));

    ViewProbe probe;
    EXPECT_EQ(k6120::ImportFromFlash(L"KM7analyser", Wide(destination)), JobResult::Done);
    EXPECT_FALSE(fs::exists(destination / "Q" / "error.km7"));
    // The request marker must not travel with the project into the data folder, nor stay on the
    // disc, where it would cause another import.
    EXPECT_FALSE(fs::exists(destination / "Q" / "script.vondra"));
    EXPECT_FALSE(fs::exists(disc / "KM7analyser" / "Q" / "script.vondra"));
    EXPECT_EQ(Read(destination / "Q" / "Data_10007.bin"), Read(disc / "KM7analyser" / "Q" / "Data_10007.bin"));
}

TEST(DiscJobsTest, ImportTakesMarkedFoldersAndImportFiles)
{
    DiscWorld world;
    ViewProbe probe;
    const auto disc = world.AddVolume({"KMx_DISC", "sdb1", "d"});
    MakeProject(disc / "KM7route" / "yes", 1);
    WriteFile(disc / "KM7route" / "yes" / "script.vondra", "");
    MakeProject(disc / "KM7route" / "no", 1);
    const auto dest = world.Data() / "KM7route";
    EXPECT_EQ(k6120::ImportFromFlash(L"KM7route", Wide(dest)), JobResult::Done);
    EXPECT_TRUE(fs::exists(dest / "yes" / "script"));
    EXPECT_FALSE(fs::exists(dest / "no"));
    EXPECT_EQ(probe.texts.at(0), L"Importing from KM9_DISC...");

    // A file waits for the import while its companion "<name>.import" is beside it.
    WriteFile(disc / "in" / "a", "A");
    WriteFile(disc / "in" / "a.import", "");
    WriteFile(disc / "in" / "b.zdm", "B");
    // The companion's name is the whole file name plus .import, extension included: b.zdm.import,
    // not b.import.
    WriteFile(disc / "in" / "b.zdm.import", "");
    WriteFile(disc / "in" / "c.txt", "C");
    WriteFile(world.Data() / "files" / "a", "old");
    EXPECT_EQ(k6120::ImportFilesFromFlash(L"in", Wide(world.Data() / "files")), JobResult::Done);
    // An existing file in the destination is replaced without a question.
    EXPECT_EQ(Read(world.Data() / "files" / "a"), "A");
    EXPECT_EQ(Read(world.Data() / "files" / "b.zdm"), "B");
    EXPECT_FALSE(fs::exists(world.Data() / "files" / "c.txt"));
    EXPECT_FALSE(fs::exists(disc / "in" / "a.import"));
    EXPECT_FALSE(fs::exists(disc / "in" / "b.zdm.import"));
    EXPECT_EQ(Read(disc / "in" / "a"), "A");  // the source of a copy stays
    EXPECT_TRUE(fs::exists(disc / "in" / "c.txt"));
}

// The three items run in order: a succeeds and loses its companion, b fails because its file is
// absent, and c is not reached. A companion that is still there thus marks a file that still has
// to be imported.
TEST(DiscJobsTest, ImportedFileLosesItsCompanionOnlyAfterItWasCopied)
{
    km7test::TempDir tmp;
    WriteFile(tmp / "disc" / "a", "A");
    WriteFile(tmp / "disc" / "a.import", "");
    WriteFile(tmp / "disc" / "b.import", "");  // its file is missing: the copy fails
    WriteFile(tmp / "disc" / "c", "C");
    WriteFile(tmp / "disc" / "c.import", "");
    WriteFile(tmp / "to" / "a", "old a");
    k6120::ImporterFiles job(Wide(tmp / "disc"), Wide(tmp / "to"), {L"a", L"b", L"c"}, nullptr);
    EXPECT_NE(job.Run(), 0);
    // After a failure the message holds the destination path of the item that failed.
    EXPECT_EQ(job.GetMessage(), Wide(tmp / "to" / "b"));
    EXPECT_EQ(Read(tmp / "to" / "a"), "A");
    EXPECT_FALSE(fs::exists(tmp / "disc" / "a.import"));
    EXPECT_TRUE(fs::exists(tmp / "disc" / "b.import"));
    EXPECT_FALSE(fs::exists(tmp / "to" / "b"));
    EXPECT_TRUE(fs::exists(tmp / "disc" / "c.import"));  // the job ended at the failure

    k6120::ImporterFiles empty(Wide(tmp / "disc"), Wide(tmp / "to"), {}, nullptr);
    // An empty list is a failure with the same code 13 that CopyToFlash reports for it.
    EXPECT_EQ(empty.Run(), 13);
}

// Writes the destination as a copy of the source, reporting its bytes in two halves.
class HalvesConverter : public k6120::Converter {
public:
    HalvesConverter(const std::wstring& source, const std::wstring& destination, k6120::ILongProcessListener* listener)
        : Converter(source, destination, listener)
    {
    }
    // The job needs the sizes to turn the bytes reported by Run into a percent of the whole, so
    // Run must report exactly this many bytes in total.
    std::uint64_t Size() override { return fs::file_size(fs::path(Narrow(m_source))); }
    int Run() override
    {
        const std::string data = Read(fs::path(Narrow(m_source)));
        WriteFile(fs::path(Narrow(m_destination)), data);
        if (m_listener != nullptr) {
            m_listener->AddDone(data.size() / 2);
            // The second part is the remainder, not another half, so odd sizes add up too: 5 bytes
            // are reported as 2 and 3.
            m_listener->AddDone(data.size() - data.size() / 2);
        }
        return 0;
    }
};

class HalvesCreator : public k6120::ConverterCreator {
public:
    std::shared_ptr<k6120::Converter> Create(const std::wstring& source, const std::wstring& destination,
                                             k6120::ILongProcessListener* listener) override
    {
        return std::make_shared<HalvesConverter>(source, destination, listener);
    }
};

TEST(DiscJobsTest, RecordsAreConvertedIntoTheDiscFolderWithTheirBytesAsProgress)
{
    DiscWorld world;
    ViewProbe probe;
    const auto disc = world.AddVolume({"KMx_DISC", "sdb1", "d"});
    for (const char* name : {"r1", "r2", "r3"}) {
        // The second character of the name fills the file, so r3 holds a thousand times the digit
        // 3 and a mix-up of records shows.
        WriteFile(world.Data() / "rec" / name, std::string(1000, name[1]));
    }
    EXPECT_EQ(k6120::ConvertRecordsToDiscFolder(Wide(world.Data() / "rec"), L"csv", {L"r1", L"r2", L"r3"},
                                                std::make_shared<HalvesCreator>()),
              JobResult::Done);
    EXPECT_EQ(Read(disc / "csv" / "r3"), std::string(1000, '3'));
    // Half a record is a sixth of the whole.
    EXPECT_EQ(probe.percents, (std::vector<int>{0, 16, 33, 50, 66, 83, 100}));
}

TEST(DiscJobsTest, DeleteRenameAndDeleteOne)
{
    DiscWorld world;
    ViewProbe probe;
    const auto disc = world.AddVolume({"KMx_DISC", "sdb1", "d"});
    MakeProject(world.Data() / "second" / "x", 1);
    // The folder named for the disc does not exist there, and the job still deletes the item in
    // the second folder and ends as Done.
    EXPECT_EQ(k6120::DeleteOnFlash(std::wstring_view(L"nothere"), Wide(world.Data() / "second"), {L"x"}),
              JobResult::Done);
    EXPECT_FALSE(fs::exists(world.Data() / "second" / "x"));
    EXPECT_EQ(probe.texts.at(0), L"Deleting...");

    WriteFile(disc / "KM7route" / "old" / "script", "o");
    WriteFile(disc / "KM7route" / "taken" / "script", "t");
    // A missing source counts as success, since there is nothing to rename. A name already in use
    // is refused with a message, and the folder that holds it stays untouched.
    EXPECT_TRUE(k6120::RenameOnFlash(L"KM7route", L"absent", L"new"));
    EXPECT_FALSE(k6120::RenameOnFlash(L"KM7route", L"old", L"taken"));
    EXPECT_EQ(world.Questions().back().heading, L"Writing error");
    EXPECT_EQ(Read(disc / "KM7route" / "taken" / "script"), "t");
    EXPECT_TRUE(k6120::RenameOnFlash(L"KM7route", L"old", L"new"));
    EXPECT_EQ(Read(disc / "KM7route" / "new" / "script"), "o");

    EXPECT_TRUE(k6120::DeleteFolderOnFlash(L"KM7route", L"new"));
    EXPECT_FALSE(fs::exists(disc / "KM7route" / "new"));
}

// ---- the background copy task ----

// Runs the job on its worker, as the job dialog does, and answers how it ended.
JobResult RunToEnd(fstask::Copy& job)
{
    job.Start();
    // The outcome is read after the worker has ended; the wait also lets a test look at the
    // recorded questions without the worker still adding to them.
    job.WaitForEnd();
    return job.GetOutcome().result;
}

// Holds the folders of one copy task and plays the user: questions are recorded in asked, and
// answers are handed out from the front of the queue. The task keeps a reference to this object
// through its callback, so the object must outlive the run.
struct CopyWorld {
    km7test::TempDir tmp;
    std::vector<std::pair<std::wstring, unsigned>> asked;
    std::deque<unsigned> answers;
    std::wstring typedName;

    fs::path Src(const char* n) const { return tmp / "src" / n; }
    fs::path Dst(const char* n) const { return tmp / "dst" / n; }

    void Wire(fstask::Copy& job)
    {
        job.SetEndPause(0);
        job.SetAskUser([this, &job](const std::wstring& text, unsigned buttons, const std::wstring&) {
            asked.emplace_back(text, buttons);
            if (answers.empty()) {
                // With no answer left the callback gives 0, which matches no button; the task
                // takes it as a cancel.
                return 0u;
            }
            const unsigned a = answers.front();
            answers.pop_front();
            if (a == k6120::MSG_RENAME) {
                // The new name travels back through the question heading and has to be set before
                // the callback returns, because the task reads it when it sees the rename answer.
                job.SetQuestionHeading(typedName);
            }
            return a;
        });
    }
    std::vector<k6120::CopyItem> Items(std::initializer_list<const char*> names) const
    {
        std::vector<k6120::CopyItem> items;
        for (const char* n : names) {
            // Source and destination carry the same name, so a file written to both places
            // beforehand makes a conflict.
            items.push_back({km7test::WidePath(Src(n)), km7test::WidePath(Dst(n))});
        }
        return items;
    }
};

// Either flag settles the conflict without asking the user. With both set, overwrite has priority
// over skip, and a skipped item still counts towards the 100 percent.
TEST(DiscCopyTaskTest, ExistingDestinationFollowsTheFlags)
{
    struct Case {
        const char* name;
        bool skip;
        bool overwrite;
        const char* expected;
    };
    for (const Case& c : {Case{"overwrite", false, true, "new"}, Case{"skip", true, false, "old"},
                          Case{"overwrite wins", true, true, "new"}}) {
        SCOPED_TRACE(c.name);
        CopyWorld w;
        WriteFile(w.Src("f"), "new");
        WriteFile(w.Dst("f"), "old");
        fstask::Copy job(false, c.skip, c.overwrite, w.Items({"f"}));
        w.Wire(job);
        EXPECT_EQ(RunToEnd(job), JobResult::Done);
        EXPECT_TRUE(w.asked.empty());
        EXPECT_EQ(Read(w.Dst("f")), c.expected);
        EXPECT_EQ(job.GetPercent(), 100);
        EXPECT_FALSE(job.IsRunning());
    }
}

TEST(DiscCopyTaskTest, RenameCopiesUnderTheTypedName)
{
    CopyWorld w;
    WriteFile(w.Src("f"), "new");
    WriteFile(w.Dst("f"), "old");
    WriteFile(w.Dst("g"), "taken");
    fstask::Copy job(false, false, false, w.Items({"f"}));
    w.Wire(job);
    w.answers = {k6120::MSG_RENAME, k6120::MSG_RENAME};
    w.typedName = L"g";  // taken as well: the question comes again
    bool retyped = false;
    // Takes the place of the handler set by Wire, because the typed name has to change between the
    // questions: g at first, which is in use too, then h.
    job.SetAskUser([&](const std::wstring& text, unsigned buttons, const std::wstring&) {
        w.asked.emplace_back(text, buttons);
        job.SetQuestionHeading(retyped ? L"h" : L"g");
        retyped = true;
        return k6120::MSG_RENAME;
    });
    EXPECT_EQ(RunToEnd(job), JobResult::Done);
    ASSERT_EQ(w.asked.size(), 2u);
    EXPECT_EQ(w.asked[0].first, L"f exists");
    EXPECT_EQ(w.asked[0].second, k6120::MSG_RENAME | k6120::MSG_REWRITE | k6120::MSG_SKIP | k6120::MSG_CANCEL);
    // The second question names g, so the task checks the typed name again instead of writing over
    // the file that has it.
    EXPECT_EQ(w.asked[1].first, L"g exists");
    EXPECT_EQ(Read(w.Dst("h")), "new");
    EXPECT_EQ(Read(w.Dst("f")), "old");
}

TEST(DiscCopyTaskTest, CancelAnswerEndsTheJobAsCancelled)
{
    CopyWorld w;
    WriteFile(w.Src("a"), "a");
    WriteFile(w.Dst("a"), "old");
    WriteFile(w.Src("b"), "b");
    fstask::Copy job(false, false, false, w.Items({"a", "b"}));
    w.Wire(job);
    w.answers = {k6120::MSG_CANCEL};
    EXPECT_EQ(RunToEnd(job), JobResult::Cancelled);
    // b has no conflict of its own, so its absence shows that the cancel ended the whole job and
    // not just the item a.
    EXPECT_FALSE(fs::exists(w.Dst("b")));
}

// A job whose item preparation throws something that is no file error.
class ThrowingCopy : public fstask::Copy {
public:
    using fstask::Copy::Copy;

protected:
    void OnBeforeCopy(const std::wstring& source, const std::wstring&) override
    {
        // The source path is tested by its last letter, so the item a throws while b passes
        // through unharmed.
        if (source.ends_with(L"a")) {
            throw std::runtime_error("unexpected");
        }
    }
};

// An exception from the preparation of one item becomes a question instead of ending the worker.
// Skip goes on to b, but the job still ends as Failed because a was lost; Cancel and a missing
// answer both stop before b.
TEST(DiscCopyTaskTest, CancelAfterAnUnexpectedExceptionIsHonoured)
{
    struct Case {
        const char* name;
        unsigned answer;
        JobResult result;
        bool secondCopied;
    };
    for (const Case& c : {Case{"cancel", k6120::MSG_CANCEL, JobResult::Cancelled, false},
                          Case{"no answer", 0u, JobResult::Cancelled, false},
                          Case{"skip", k6120::MSG_SKIP, JobResult::Failed, true}}) {
        SCOPED_TRACE(c.name);
        CopyWorld w;
        WriteFile(w.Src("a"), "a");
        WriteFile(w.Src("b"), "b");
        fs::create_directories(w.tmp / "dst");
        ThrowingCopy job(false, false, false, w.Items({"a", "b"}));
        w.Wire(job);
        // Without an entry in the queue the callback answers 0, which is the case called no
        // answer.
        if (c.answer != 0) {
            w.answers = {c.answer};
        }
        EXPECT_EQ(RunToEnd(job), c.result);
        ASSERT_EQ(w.asked.size(), 1u);
        EXPECT_EQ(w.asked[0].first, L"Cannot copy item (a)\nUnknown Error");
        // Rename and rewrite are not offered, since no name conflict caused the question.
        EXPECT_EQ(w.asked[0].second, k6120::MSG_SKIP | k6120::MSG_CANCEL);
        EXPECT_EQ(fs::exists(w.Dst("b")), c.secondCopied);
    }
}

TEST(DiscCopyTaskTest, CancelFromTheDialogStopsWithoutQuestions)
{
    CopyWorld w;
    WriteFile(w.Src("a"), "a");
    fstask::Copy job(false, false, false, w.Items({"a"}));
    w.Wire(job);
    // The cancel comes before the start and must survive it: the worker finds the request, copies
    // nothing and asks nothing.
    job.Cancel();
    EXPECT_EQ(RunToEnd(job), JobResult::Cancelled);
    EXPECT_TRUE(w.asked.empty());
    EXPECT_FALSE(fs::exists(w.Dst("a")));
}

}  // namespace
