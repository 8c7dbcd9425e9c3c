/*
 * Runs the copy and export jobs on real project folders in temporary directories and then reopens
 * the results. The dialog test scripts key presses against the boxes a running job raises; the
 * other jobs run without a dialog through Setup, Start and WaitForEnd. The last part checks that a
 * replacement cut off by a kill leaves a whole project: one test starts a python script, which is
 * given the test program, and RewriteWorker is the part that does the replacing and the later
 * check.
 */
#include "jobs/AnalyzerJobs.hpp"

#include "../widgets/DialogFixture.hpp"
#include "JobBuffers.hpp"
#include "jobs/MeasurementSet.hpp"
#include "jobs/ProcessorsDlg.hpp"
#include "platform/Event.hpp"
#include "platform/WideText.hpp"
#include "projects/ProjectAnalyser.hpp"
#include "shell/ScreenModul.hpp"
#include "storage/FileErrorCode.hpp"
#include "storage/FileSteps.hpp"
#include "support/Python.hpp"
#include "support/TempDir.hpp"
#include "text/TextCatalogue.hpp"
#include "widgets/CTextEditDlg.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>
#include "TestPaths.hpp"

using namespace k6120;
using namespace widgets;
namespace fs = std::filesystem;

namespace {

// Counted in waits of one millisecond, so it is the least time before giving up; a busy machine
// may take longer.
constexpr std::uint32_t WAIT_MS = 5000;

// Polls the condition with short waits on an event that nothing sets. The condition is tested
// before the first wait, so one that already holds returns at once; after 5000 rounds the result
// is false.
bool WaitUntil(const std::function<bool()>& condition)
{
    platform::Event never;
    for (std::uint32_t waited = 0; !condition(); ++waited) {
        if (waited >= WAIT_MS) {
            return false;
        }
        never.Wait(1);
    }
    return true;
}

// A one-point project whose measurement bears `measurement` as its name.
void MakeProject(const fs::path& folder, const std::string& name, const std::string& measurement)
{
    ProjectAnalyser project;
    // A failed ASSERT leaves only this helper. The calling test goes on and then fails where it
    // needs the project.
    ASSERT_EQ(project.ResetWithPoint(nullptr), 0);
    MeasDefinition m;
    MeasDefinition::MakeMeasurement(m);
    m.id = 1;
    m.SetName(measurement, 65001);
    // MeasurementOf finds this record again through FindChildren(0).
    project.AddRecord(&m, 0);
    ASSERT_EQ(project.SaveAs(km7test::WidePath(folder), platform::Utf8ToWide(name)), 0);
}

void MakeStructuredProject(const fs::path& folder, const std::string& name)
{
    ProjectAnalyser project;
    // A default root record instead of a measuring point makes the project a structured one, which
    // the copier refuses to export.
    MeasDefinition root = MeasDefinition::Default();
    ASSERT_EQ(project.NewWithRoot(&root), 0);
    ASSERT_EQ(project.SaveAs(km7test::WidePath(folder), platform::Utf8ToWide(name)), 0);
}

// The name of the first measurement of the project, or "<cannot open>".
std::string MeasurementOf(const fs::path& folder, const std::string& name)
{
    ProjectAnalyser project;
    if (project.Open(km7test::WidePath(folder), platform::Utf8ToWide(name), true) != 0) {
        return "<cannot open>";
    }
    const std::vector<MeasDefinition*> children = project.FindChildren(0);
    return children.empty() ? "<none>" : std::string(children.front()->Name());
}

// The helpers do nothing when called: each returns a step that runs later, while DoModal is
// working through the script. What a step refers to, such as the job, the dialog or the list of
// headings, must therefore live until DoModal has returned.
class AnalyzerJobsDialogTest : public dialogtest::DialogFixture {
protected:
    AnalyzerJobsDialogTest() : DialogFixture(2) {}

    std::function<void()> Answer(unsigned flag)
    {
        return [this, flag] {
            auto* box = dynamic_cast<CMsgDlg*>(driver.Focus());
            ASSERT_NE(box, nullptr) << "no box open";
            // Looks the key up by the flag of its button, so the script does not depend on which
            // key a box gives to which answer.
            for (const auto& [vk, f] : box->KeyTable()) {
                if (f == flag) {
                    Key(vk)();
                    // Leaves at once, since the key may have closed the box whose table is being
                    // walked.
                    return;
                }
            }
            FAIL() << "the box has no button " << flag;
        };
    }
    std::function<void()> NoteBox(std::vector<std::wstring>& headings)
    {
        return [this, &headings] {
            auto* box = dynamic_cast<CMsgDlg*>(driver.Focus());
            // A missing box is noted too, so that the later headings keep their positions in the
            // list.
            headings.push_back(box != nullptr ? box->HeadingText() : L"<no box>");
        };
    }
    std::function<void()> EnterName(std::wstring name)
    {
        return [this, name] {
            CTextEditDlg* entry = nullptr;
            // The focus may be on a control inside the entry dialog, so the search goes up through
            // the parents until it meets the dialog.
            for (gui::Window* w = driver.Focus(); w != nullptr && entry == nullptr; w = w->Parent()) {
                entry = dynamic_cast<CTextEditDlg*>(w);
            }
            ASSERT_NE(entry, nullptr) << "no name entry open";
            entry->EditField().SetText(name);
            Key(gui::VK_RETURN)();
        };
    }
    std::function<void()> AwaitQuestion(ProcessorsDlg& dialog, Processor& job)
    {
        return [this, &dialog, &job] {
            // A box that is already open needs no waiting.
            if (dynamic_cast<CMsgDlg*>(driver.Focus()) != nullptr) {
                return;
            }
            ASSERT_TRUE(WaitUntil([&] {
                // Both conditions are needed: the job must be waiting for its answer, and the
                // message that makes the dialog ask must have arrived. The box itself opens
                // between this step and the next one.
                return job.IsQuestionPending() &&
                       gui::Ui::Get()->IsMessageWaiting(dialog.handle(), ProcessorsDlg::WM_ASK_USER);
            }));
        };
    }
    std::function<void()> AwaitEnd(Processor& job)
    {
        return [&job] { ASSERT_TRUE(WaitUntil([&] { return !job.IsRunning(); })); };
    }
    std::function<void()> Tick() { return [this] { driver.Advance(200); }; }

    km7test::TempDir tmp;
};

TEST_F(AnalyzerJobsDialogTest, CopierAnswersRewriteRenameSkipAndCancelByKeys)
{
    const fs::path src = tmp / "src", dst = tmp / "dst";
    fs::create_directories(src / "broken");  // no script: cannot be opened
    for (const char* name : {"a", "b", "c", "d", "e"}) {
        MakeProject(src, name, std::string("new ") + name);
    }
    MakeStructuredProject(src, "route");
    // Project e is left out on purpose: it would be copied without any question, so its absence at
    // the end proves that Cancel stopped the job.
    for (const char* name : {"a", "b", "c", "d"}) {
        MakeProject(dst, name, std::string("old ") + name);
    }
    // The job takes the names in this order, and the steps of the script have to follow it.
    const std::vector<std::wstring> names{L"a", L"b", L"broken", L"route", L"c", L"d", L"e"};
    const std::wstring source = km7test::WidePath(src), destination = km7test::WidePath(dst);
    AnalyzerCopier job;
    // Setup is given pointers, so the list and the two paths are declared before the job and
    // outlive it.
    job.Setup(&names, &source, &destination);
    job.SetEndPause(0);
    ProcessorsDlg dialog(L"Copy", &job);
    std::vector<std::wstring> headings;
    Script({// a: Rewrite
            AwaitQuestion(dialog, job), NoteBox(headings), Answer(MB_REWRITE),
            // b: Rename, first to a taken name (refused), then to a free one
            AwaitQuestion(dialog, job), NoteBox(headings), Answer(MB_RENAME), EnterName(L"c"), NoteBox(headings),
            Key(gui::VK_RETURN), EnterName(L"b2"),
            // broken: cannot be opened; route: structured
            AwaitQuestion(dialog, job), NoteBox(headings), Answer(MB_SKIP), AwaitQuestion(dialog, job),
            NoteBox(headings), Answer(MB_SKIP),
            // c: Skip; d: Cancel (e is never reached)
            AwaitQuestion(dialog, job), NoteBox(headings), Answer(MB_SKIP), AwaitQuestion(dialog, job),
            NoteBox(headings), Answer(MB_CANCEL), AwaitEnd(job), Tick()});
    EXPECT_EQ(dialog.DoModal(), 0);
    EXPECT_TRUE(ScriptDone());
    // One box each for a, b, broken, route, c and d, and one more for c when b was to be renamed
    // to that taken name.
    ASSERT_EQ(headings.size(), 7u);
    EXPECT_EQ(headings[0], L"a exists");
    EXPECT_EQ(headings[1], L"b exists");
    EXPECT_EQ(headings[2], L"c exists");
    // Searching backwards from position 0 tests only how the text begins; what follows the line
    // break is left open.
    EXPECT_EQ(headings[3].rfind(L"Cannot open broken\n", 0), 0u) << headings[3];
    EXPECT_EQ(headings[4], L"Cannot export route\n" + texts::AnalyzerExport.ProjectIsStructured);
    EXPECT_EQ(headings[5], L"c exists");
    EXPECT_EQ(headings[6], L"d exists");
    EXPECT_EQ(MeasurementOf(dst, "a"), "new a");
    EXPECT_EQ(MeasurementOf(dst, "b"), "old b");
    EXPECT_EQ(MeasurementOf(dst, "b2"), "new b");
    EXPECT_EQ(MeasurementOf(dst, "c"), "old c");
    EXPECT_EQ(MeasurementOf(dst, "d"), "old d");
    EXPECT_FALSE(fs::exists(dst / "e"));
    // Neither a.err nor a.bck may stay behind beside the rewritten project.
    EXPECT_FALSE(fs::exists(dst / "a.err"));
    EXPECT_FALSE(fs::exists(dst / "a.bck"));
    // Counts a, which was rewritten, and b, which was saved as b2; skipped and cancelled projects
    // do not count.
    EXPECT_EQ(job.GetSavedCount(), 2u);
}

TEST(SetCopierTest, PointNamesThatAreNoPlainFolderNamesAreNeverUsedAsFolders)
{
    km7test::TempDir tmp;
    // Two levels deep, so that "../../escape" taken as a path from here would end up directly in
    // the temporary folder, where the checks below look for it.
    const fs::path dst = tmp / "app" / "dst";
    fs::create_directories(dst);
    ProjectAnalyser source;
    MeasDefinition root = MeasDefinition::Default();
    root.SetName("route", 65001);
    ASSERT_EQ(source.NewWithRoot(&root), 0);
    std::vector<std::int32_t> ids;
    std::uint32_t id = 1;
    for (const char* name : {"..", "../../escape", "a/b", "fine"}) {
        auto point = std::make_unique<MeasDefinition>();
        MeasDefinition::MakeMeasuringPlace(*point);
        point->id = id++;
        point->parentId = 0;
        point->SetName(name, 65001);
        // The id is noted before the record is moved away; after the move the pointer is empty.
        ids.push_back(static_cast<std::int32_t>(point->id));
        source.AppendRecord(std::move(point));
    }
    const std::wstring destination = km7test::WidePath(dst);
    SetCopier job;
    job.Setup(&ids, &source, &destination);
    job.SetEndPause(0);
    job.Start();  // unasked: every question answers 0, which skips
    job.WaitForEnd();
    EXPECT_FALSE(fs::exists(tmp / "escape"));
    EXPECT_FALSE(fs::exists(tmp / "app" / "escape"));
    EXPECT_FALSE(fs::exists(dst / "a"));
    EXPECT_EQ(MeasurementOf(dst, "fine"), "<none>");  // the point alone
    EXPECT_EQ(job.GetSavedCount(), 1u);
    // Refused for two different reasons: ".." is no folder name, and "fine" has been taken by the
    // copy just made.
    EXPECT_FALSE(job.IsNameAvailable(L".."));
    EXPECT_FALSE(job.IsNameAvailable(L"fine"));
    EXPECT_TRUE(job.IsNameAvailable(L"other"));
}

TEST(AnalyzerBufExporterTest, AnExportedReadingReopensAsAOnePointProjectHoldingItsBlock)
{
    km7test::TempDir tmp;
    auto buffer = jobtest::MakeBuffer(DATA_TYPE_SPEC, 5);
    const std::uint64_t stamp = jobtest::Stamp(2024, 3, 7, 14, 5, 9);
    jobtest::SetBlock(*buffer, {1.0, 2.0, 3.0, 4.0}, stamp);
    AnalyzerBufExporter job;
    job.Setup(tmp.Wide(), L"bump", buffer.get());
    job.SetEndPause(0);
    job.Start();
    job.WaitForEnd();
    ASSERT_EQ(job.GetResult(), 0);
    EXPECT_EQ(job.GetPercent(), 100);
    // The export is a copy, so the buffer still counts as unsaved afterwards.
    EXPECT_TRUE(buffer->IsUnsaved());
    EXPECT_FALSE(fs::exists(tmp / "bump" / "error.km7"));
    ProjectAnalyser project;
    ASSERT_EQ(project.Open(tmp.Wide(), L"bump", true), 0);
    ASSERT_NE(project.GetRoot(), nullptr);
    // The point is the root itself, with no level above it; its id is what LoadAll is given below.
    EXPECT_EQ(project.GetRoot()->content.itemKind, ProjectAnalyser::LEVEL_POINT);
    MeasurementSet set;
    ASSERT_TRUE(set.LoadAll(&project, static_cast<std::int32_t>(project.GetRoot()->id), false));
    ASSERT_EQ(set.GetBuffers().size(), 1u);
    // LoadAll yields the buffers and LoadData their stored blocks, so the history is checked only
    // after both.
    ASSERT_TRUE(set.LoadData());
    DataBuffer& reopened = *set.GetBuffers().front();
    ASSERT_EQ(reopened.GetHistory().Count(), 1u);
    ASSERT_TRUE(reopened.SelectBlock(0));
    EXPECT_EQ(reopened.GetCurrentHeader().timeStamp, stamp);
    ASSERT_EQ(reopened.GetCurrentHeader().lineCount, 4);
    EXPECT_EQ(reopened.GetMainArray()[3], 4.0);
}

TEST(AnalyzerBufExporterTest, AFolderThatCannotBeMadeLeavesNothing)
{
    km7test::TempDir tmp;
    // A plain file stands where the parent folder should be. Making a folder below it fails
    // whatever rights the user has, which a write-protected folder would not ensure.
    km7test::WriteAllText(tmp / "file", "x");
    auto buffer = jobtest::MakeBuffer(DATA_TYPE_SPEC, 5);
    jobtest::SetBlock(*buffer, {1.0}, jobtest::Stamp(2024, 3, 7, 14, 5, 9));
    EXPECT_EQ(ExportBufferAsProject(km7test::WidePath(tmp / "file"), L"bump", nullptr, *buffer), FileErrorCode::Write);
    EXPECT_FALSE(fs::exists(tmp / "file" / "bump"));
}

TEST(ExportBufferHookTest, TheJobIsRegisteredForTheScreens)
{
    // Also requires that no earlier test has left the job registered.
    EXPECT_FALSE(ExportBufferHook().Get());
    {
        const utils::HookRegistration registration = RegisterExportBufferJob();
        EXPECT_TRUE(ExportBufferHook().Get());
    }
    EXPECT_FALSE(ExportBufferHook().Get());
}

// ---- interrupted replacement ----

// The replacement step of the copy jobs, driven directly.
class Replacer : public AnalyzerCopier {
public:
    bool Replace(ProjectAnalyser& project, const std::wstring& destination, const std::wstring& name)
    {
        // Setup is not called on this job, so the destination is set by hand before SaveProject
        // uses it. It points at the caller's string, which must last for the call.
        m_destination = &destination;
        return SaveProject(project, name, true) == Step::Save;
    }
};

// Run by the python loop of the next test (KM7_REWRITE_DIR set): "loop" replaces dst/p by src/p
// and back without end; "verify" resolves what a kill left and opens dst/p.
TEST(RewriteWorker, Run)
{
    const char* dir = std::getenv("KM7_REWRITE_DIR");
    const char* mode = std::getenv("KM7_REWRITE_MODE");
    // In an ordinary run of the tests neither variable is set, and the endless loop below must not
    // start.
    if (dir == nullptr || mode == nullptr) {
        GTEST_SKIP() << "run by the kill loop";
    }
    const fs::path root(dir);
    const std::wstring destination = km7test::WidePath(root / "dst");
    if (std::string(mode) == "verify") {
        RecoverDirReplace(km7test::WidePath(root / "dst" / "p"));
        const std::string found = MeasurementOf(root / "dst", "p");
        // Either name is right, since the kill may fall before or after the change. What fails is
        // a project that does not open or has lost its measurement.
        EXPECT_TRUE(found == "old" || found == "new") << found;
        return;
    }
    ProjectAnalyser fresh, old;
    ASSERT_EQ(fresh.Open(km7test::WidePath(root / "src"), L"p", true), 0);
    ASSERT_EQ(old.Open(km7test::WidePath(root / "src"), L"q", true), 0);
    Replacer job;
    std::printf("ready\n");
    // Output to a pipe is buffered; without the flush the line could stay inside this process,
    // which does not end by itself.
    std::fflush(stdout);
    for (int i = 0;; ++i) {
        // The content changes with every round, beginning with "new" because dst/p starts out as
        // "old".
        ASSERT_TRUE(job.Replace(i % 2 == 0 ? fresh : old, destination, L"p"));
    }
}

TEST(AnalyzerCopierTest, AKilledRewriteLeavesTheOldOrTheNewProject)
{
    if (km7test::Python3().empty()) {
        GTEST_SKIP() << "no python";
    }
    km7test::TempDir tmp;
    // src/p and src/q are the two contents to switch between. dst/p starts as "old", so a kill
    // before the first replacement leaves a valid name too.
    MakeProject(tmp / "src", "p", "new");
    MakeProject(tmp / "src", "q", "old");
    MakeProject(tmp / "dst", "p", "old");
    // The paths stand in single quotes so that the shell does not split them at blanks.
    const std::string command = km7test::Python3() + " '" + KM7_TEST_DATA_DIR + "/rewrite_kill_loop.py' '" +
                                KM7_BINARY_DIR + "/bin/test_jobs' '" + tmp.Path().string() + "' 12";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

}  // namespace
