/*
 * Runs jobs on a worker thread behind a modal progress dialog and checks what the user sees, what
 * the job gets back and how both end. A dialog test hands Script a list of steps, then calls
 * DoModal; the steps act on the open dialog while the job's body runs beside it. Two clocks are in
 * play: the dialog ticks on the driver's fake clock, while the worker runs in real time, so steps
 * wait for the worker before they move the fake clock on. Results go into locals that are checked
 * after the job has ended. The tests that start a job without a dialog cover stopping it and
 * asking with nobody to answer.
 */
#include "jobs/ProcessorsDlg.hpp"

#include "../widgets/DialogFixture.hpp"
#include "platform/Event.hpp"
#include "storage/FileErrorCode.hpp"
#include "storage/FsTaskCopy.hpp"
#include "support/TempDir.hpp"
#include "text/TextCatalogue.hpp"
#include "widgets/BtnKeyboard.hpp"
#include "widgets/CTextEditDlg.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>
#include "TestPaths.hpp"

using namespace widgets;

namespace {

constexpr std::uint32_t PROCESSORS_WAIT_MS = 5000;  // real-time bound for a worker to reach a point

// A job whose body the test writes.
class ScriptedJob : public Processor {
public:
    // Runs on the worker thread, so anything it shares with a step while the job is running has to
    // be atomic. Set it before the job starts; an empty body makes the job end at once.
    std::function<void(ScriptedJob&)> body;
    // Read by IsNameAvailable without a lock, so it has to be filled before the job starts.
    std::set<std::wstring> takenNames;
    // The rename entry opens with this text.
    std::wstring renameName = L"report";

    // The wait has to be in this destructor: body, takenNames and renameName are destroyed before
    // the base class destructor runs, and a worker still inside the body would be using them.
    ~ScriptedJob() override { WaitForEnd(); }
    void Run() override
    {
        // Calling an empty std::function throws std::bad_function_call, which would end the job
        // with an error.
        if (body) {
            body(*this);
        }
    }
    // Hands out the address of the member, so the pointer holds only as long as the job does.
    const std::wstring* GetRenameName() override { return &renameName; }
    bool IsNameAvailable(const std::wstring& name) override { return takenNames.count(name) == 0; }
};

// Waits (real time, bounded) until the condition holds.
bool ProcessorsWaitUntil(const std::function<bool()>& condition)
{
    // Nobody sets this event, so each Wait(1) simply lets a millisecond pass.
    platform::Event never;
    // The condition is tested before the first wait, so one that already holds costs no time, and
    // once more after the last wait. The bound counts waits, not elapsed time, so 5000 waits can
    // take somewhat longer than 5 seconds.
    for (std::uint32_t waited = 0; !condition(); ++waited) {
        if (waited >= PROCESSORS_WAIT_MS) {
            return false;
        }
        never.Wait(1);
    }
    return true;
}

// Compares the driver's screen with a stored picture. If the picture is missing, the current
// screen is saved as the new reference and nothing is compared, so deleting a reference and
// running again renews it. The ASSERT macros need a void function and leave only this one; the
// calling step goes on after a failure.
void ExpectScreenMatchesJobsReference(gui::test::Driver& driver, const std::string& name)
{
    const std::filesystem::path ref = std::filesystem::path(KM7_SOURCE_DIR) / "tests" / "jobs" / "ref" / name;
    const gui::Bitmap& screen = driver.ui().Screen();
    if (!std::filesystem::exists(ref)) {
        std::filesystem::create_directories(ref.parent_path());
        ASSERT_TRUE(screen.SavePng(ref.string()));
        return;
    }
    const gui::Bitmap expected = gui::Bitmap::LoadPicture(ref.string());
    ASSERT_FALSE(expected.IsNull()) << ref;
    ASSERT_EQ(expected.GetSize(), screen.GetSize()) << ref;
    const int differing = gui::test::DifferingPixels(expected, screen);
    // One pixel in a thousand may differ, rounded down: a 640 × 480 screen has 307200 pixels, so
    // 307 are allowed.
    const int allowed = screen.Width() * screen.Height() / 1000;
    // The actual screen is kept beside the reference only when the comparison is about to fail, so
    // the two can be looked at together.
    if (differing > allowed) {
        screen.SavePng(ref.string() + ".actual.png");
    }
    EXPECT_LE(differing, allowed) << "differs from " << ref;
}

// The helpers return steps instead of acting at once. A step looks up the focused window when it
// runs, because the box it deals with does not exist yet when the script is put together.
class ProcessorsDlgTest : public dialogtest::DialogFixture {
protected:
    ProcessorsDlgTest() : DialogFixture(2) {}

    // Presses the key of the open box's button.
    std::function<void()> Answer(unsigned flag)
    {
        return [this, flag] {
            auto* box = dynamic_cast<CMsgDlg*>(driver.Focus());
            ASSERT_NE(box, nullptr) << "no box open";
            for (const auto& [vk, f] : box->KeyTable()) {
                if (f == flag) {
                    // Key builds a step; the second pair of brackets runs it right here.
                    Key(vk)();
                    return;
                }
            }
            FAIL() << "the box has no button " << flag;
        };
    }
    // Notes the heading of the open box.
    std::function<void()> NoteBox(std::vector<std::wstring>& headings)
    {
        return [this, &headings] {
            auto* box = dynamic_cast<CMsgDlg*>(driver.Focus());
            headings.push_back(box != nullptr ? box->HeadingText() : L"<no box>");
        };
    }
    // Enters the name in the open rename entry and confirms it.
    std::function<void()> EnterName(std::wstring name, std::wstring* shownFirst = nullptr)
    {
        return [this, name, shownFirst] {
            CTextEditDlg* entry = nullptr;
            // The focus may be on a child of the entry, so the search climbs from the focused
            // window through its parents.
            for (gui::Window* w = driver.Focus(); w != nullptr && entry == nullptr; w = w->Parent()) {
                entry = dynamic_cast<CTextEditDlg*>(w);
            }
            ASSERT_NE(entry, nullptr) << "no name entry open";
            if (shownFirst != nullptr) {
                *shownFirst = entry->EditField().Text();
            }
            entry->EditField().SetText(name);
            Key(gui::VK_RETURN)();
        };
    }
    std::function<void()> Tick() { return [this] { driver.Advance(200); }; }
    // Waits until the body has ended, so that the dialog's next tick closes it (without the wait
    // the fake clock would run far ahead of a slow worker).
    std::function<void()> AwaitEnd(Processor& job)
    {
        // A failed ASSERT leaves only this lambda, so the steps after it still run.
        return [&job] { ASSERT_TRUE(ProcessorsWaitUntil([&] { return !job.IsRunning(); })); };
    }
    // Waits until the job's question is posted to the dialog (the loop then opens its box), unless
    // its box is open already.
    std::function<void()> AwaitQuestion(ProcessorsDlg& dialog, Processor& job)
    {
        return [this, &dialog, &job] {
            if (dynamic_cast<CMsgDlg*>(driver.Focus()) != nullptr) {
                return;  // already open
            }
            ASSERT_TRUE(ProcessorsWaitUntil([&] {
                // Both conditions are needed: a pending question shows that the worker has asked,
                // the waiting message that the dialog is about to hear of it. If the loop has
                // already taken the message, the focus check above catches the open box.
                return job.IsQuestionPending() &&
                       gui::Ui::Get()->IsMessageWaiting(dialog.handle(), ProcessorsDlg::WM_ASK_USER);
            }));
        };
    }
};

TEST_F(ProcessorsDlgTest, ShowsTheTitleAndThePercentOfTheCounts)
{
    // Declared before the job, and therefore destroyed after it: the job's destructor waits for a
    // worker that may still be using them.
    std::atomic<bool> reported{false}, letGo{false};
    ScriptedJob job;
    job.body = [&](ScriptedJob& j) {
        j.SetTotal(3);
        j.SetDone(2);  // 2 × 100 / 3 = 66, truncated
        reported = true;
        // Holds the job at 2 of 3 until the bar and the screen have been looked at. The wait is
        // bounded, so a script that fails earlier cannot keep the job running for good.
        ProcessorsWaitUntil([&] { return letGo.load(); });
        j.SetDone(3);
    };
    // Keeps a pointer to the job, so it is declared after it and goes first.
    ProcessorsDlg dialog(L"Copying the records to the disc", &job);
    std::wstring shown;
    Script({[&] { ASSERT_TRUE(ProcessorsWaitUntil([&] { return reported.load(); })); }, Tick(),
            [&] {
                shown = dialog.Bar().BarText();
                ExpectScreenMatchesJobsReference(driver, "processorsdlg_66_new.png");
                letGo = true;
                ASSERT_TRUE(ProcessorsWaitUntil([&] { return !job.IsRunning(); }));
            }});
    EXPECT_EQ(dialog.DoModal(), 0);
    EXPECT_EQ(shown, L"66%");
    EXPECT_EQ(dialog.Title().GetStoredText(), L"Copying the records to the disc");
    EXPECT_FALSE(job.IsRunning());
    EXPECT_EQ(job.GetPercent(), 100);
}

// The job is never started; the counts and the percent work without a worker. A total of 0 gives 0
// percent even with 5 done, so there is no division by zero, and fractions are cut off: 100 / 7
// gives 14.
TEST(ProcessorTest, PercentOfTheCounts)
{
    struct Case {
        std::uint64_t done, total;
        int percent;
    };
    const Case cases[] = {{0, 0, 0}, {5, 0, 0}, {2, 3, 66}, {3, 3, 100}, {1, 7, 14},
                          // 64-bit arithmetic: no overflow of done × 100 below 2^57
                          {1ull << 56, 1ull << 57, 50}};
    ScriptedJob job;
    for (const Case& c : cases) {
        job.SetTotal(c.total);
        job.SetDone(c.done);
        std::uint64_t done = 0, total = 0;
        job.GetProgress(done, total);
        EXPECT_EQ(job.GetPercent(), c.percent) << c.done << "/" << c.total;
        EXPECT_EQ(done, c.done);
        EXPECT_EQ(total, c.total);
    }
}

TEST_F(ProcessorsDlgTest, QuestionsAreAnsweredByTheirKeys)
{
    // Written by the worker without a lock; the test reads it only after AwaitEnd and DoModal.
    std::vector<unsigned> answers;
    ScriptedJob job;
    job.body = [&](ScriptedJob& j) {
        // Blocks the worker until the box is answered and returns the flag of the chosen button.
        // The first argument becomes the heading of the box, the last one its message text.
        answers.push_back(j.AskUser(L"Cannot copy item (a.dat)", MB_SKIP | MB_CANCEL, L"Writing error"));
        answers.push_back(j.AskUser(L"b.dat exists", MB_RENAME | MB_REWRITE | MB_SKIP | MB_CANCEL, L""));
        answers.push_back(j.AskUser(L"c.dat exists", MB_REWRITE | MB_SKIP | MB_CANCEL, L""));
    };
    ProcessorsDlg dialog(L"Copy", &job);
    std::vector<std::wstring> headings;
    std::wstring message;
    Script({AwaitQuestion(dialog, job), NoteBox(headings),
            [&] {
                if (auto* box = dynamic_cast<CMsgDlg*>(driver.Focus())) {
                    message = box->MessageText();
                }
            },
            Answer(MB_SKIP), AwaitQuestion(dialog, job), NoteBox(headings), Answer(MB_REWRITE),
            AwaitQuestion(dialog, job), NoteBox(headings), Key(gui::VK_ESCAPE), AwaitEnd(job)});
    EXPECT_EQ(dialog.DoModal(), 0);
    EXPECT_EQ(headings, (std::vector<std::wstring>{L"Cannot copy item (a.dat)", L"b.dat exists", L"c.dat exists"}));
    EXPECT_EQ(message, L"Writing error");
    // Esc answers a box with the button that declines: Cancel.
    EXPECT_EQ(answers, (std::vector<unsigned>{MB_SKIP, MB_REWRITE, MB_CANCEL}));
}

TEST_F(ProcessorsDlgTest, EscAsksAndOnlyYesStopsAfterTheBodyHasEnded)
{
    std::atomic<bool> started{false}, bodyEnded{false};
    std::atomic<int> itemsAfterNo{0};
    ScriptedJob job;
    job.body = [&](ScriptedJob& j) {
        started = true;
        platform::Event never;
        int items = 0;
        while (j.KeepGoing()) {
            never.Wait(1);  // one work item
            j.SetDone(static_cast<std::uint64_t>(++items));
        }
        // Cleaning up after the stop takes a while; Stop must wait for it.
        never.Wait(300);
        bodyEnded = true;
    };
    // Far more than the worker can count up during the test; the body ends only through KeepGoing.
    job.SetTotal(1000000);
    ProcessorsDlg dialog(L"Deleting", &job);
    std::vector<std::wstring> headings;
    bool runningAfterNo = false, endedWhenYesReturned = false, openAfterNo = false;
    std::uint64_t doneBeforeNo = 0;
    Script({[&] { ASSERT_TRUE(ProcessorsWaitUntil([&] { return started.load(); })); }, Key(gui::VK_ESCAPE), NoteBox(headings),
            [&] {
                std::uint64_t total = 0;
                job.GetProgress(doneBeforeNo, total);
            },
            Answer(MB_NO),
            [&] {
                openAfterNo = dialog.IsInLoop() && dialog.OpenBox() == nullptr;
                std::uint64_t done = 0, total = 0;
                ASSERT_TRUE(ProcessorsWaitUntil([&] {
                    job.GetProgress(done, total);
                    // Asks for at least three further items, so one that was under way when the
                    // count was read is not enough to pass.
                    return done > doneBeforeNo + 2;
                }));
                runningAfterNo = job.IsRunning() && job.KeepGoing();
            },
            Tick(), Key(0x41), Key(gui::VK_RETURN), Tick(),  // other keys do nothing
            Key(gui::VK_HOME), NoteBox(headings), Answer(MB_YES),
            [&] { endedWhenYesReturned = bodyEnded.load() && !job.IsRunning(); }});
    // The result is 0 for a stopped job just as for one that ran to its end.
    EXPECT_EQ(dialog.DoModal(), 0);
    const std::wstring cancel = texts::Buttons.Cancel + L"?";
    EXPECT_EQ(headings, (std::vector<std::wstring>{cancel, cancel}));
    EXPECT_TRUE(openAfterNo);
    EXPECT_TRUE(runningAfterNo);
    EXPECT_TRUE(endedWhenYesReturned);
    // Shows that the dialog did not close before the last step was played.
    EXPECT_TRUE(ScriptDone());
}

TEST_F(ProcessorsDlgTest, RenameAsksAgainForATakenOrWrongNameAndHandsTheNewNameOver)
{
    std::vector<unsigned> answers;
    std::vector<std::wstring> names;
    ScriptedJob job;
    job.takenNames = {L"taken"};
    job.body = [&](ScriptedJob& j) {
        for (int i = 0; i < 3; ++i) {
            answers.push_back(j.AskUser(L"report exists", MB_RENAME | MB_REWRITE | MB_SKIP | MB_CANCEL, L""));
            // After a rename the question's heading holds the entered name, which is how the job
            // learns it. Only the first of the three is checked, because the other two rounds end
            // in Skip.
            names.push_back(j.GetQuestionHeading());
        }
    };
    ProcessorsDlg dialog(L"Export", &job);
    std::vector<std::wstring> headings;
    std::wstring shownFirst;
    bool hiddenWhileRenaming = false;
    // After a refused name, Return closes the notice and the entry opens again, without the job
    // being asked anew: the first round takes three names but adds one answer. "a.b" is not in
    // takenNames, so IsNameAvailable is not what refuses it.
    Script({// 1: a taken name, a wrong name, then a free one
            AwaitQuestion(dialog, job), Answer(MB_RENAME), [&] { hiddenWhileRenaming = !dialog.IsVisible(); }, EnterName(L"taken", &shownFirst),
            NoteBox(headings), Key(gui::VK_RETURN), EnterName(L"a.b"), NoteBox(headings), Key(gui::VK_RETURN),
            EnterName(L"fresh"),
            // 2: an empty name answers Skip
            AwaitQuestion(dialog, job), Answer(MB_RENAME), EnterName(L""),
            // 3: a cancelled entry answers Skip
            AwaitQuestion(dialog, job), Answer(MB_RENAME), Key(gui::VK_ESCAPE), AwaitEnd(job)});
    EXPECT_EQ(dialog.DoModal(), 0);
    EXPECT_TRUE(ScriptDone());
    EXPECT_EQ(shownFirst, L"report");
    EXPECT_TRUE(hiddenWhileRenaming);
    EXPECT_EQ(headings, (std::vector<std::wstring>{L"taken exists", texts::Messages.WrongName}));
    EXPECT_EQ(answers, (std::vector<unsigned>{MB_RENAME, MB_SKIP, MB_SKIP}));
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[0], L"fresh");
}

TEST_F(ProcessorsDlgTest, AnExceptionInTheBodyEndsTheJobAndIsShown)
{
    ScriptedJob job;
    job.body = [](ScriptedJob& j) {
        j.SetTotal(2);
        // The exception does not leave the worker: its what() text ends up in GetError and in the
        // box.
        throw std::runtime_error("broken record");
    };
    ProcessorsDlg dialog(L"Convert", &job);
    std::vector<std::wstring> headings;
    std::wstring message;
    // The tick has to follow the end of the body, since the dialog opens the error box on the tick
    // that finds the job ended.
    Script({AwaitEnd(job), Tick(), NoteBox(headings),
            [&] {
                if (auto* box = dynamic_cast<CMsgDlg*>(driver.Focus())) {
                    message = box->MessageText();
                }
            },
            Key(gui::VK_RETURN)});
    EXPECT_EQ(dialog.DoModal(), 0);
    EXPECT_EQ(job.GetError(), L"broken record");
    EXPECT_EQ(headings, (std::vector<std::wstring>{k6120::FileErrorText(k6120::FileErrorCode::Unknown)}));
    EXPECT_EQ(message, L"broken record");
}

TEST_F(ProcessorsDlgTest, StopReleasesAQuestionThatNobodyAnswers)
{
    gui::Window sink;  // takes the question message and never answers
    ASSERT_TRUE(sink.Create(&main, {0, 0, 10, 10}, gui::WS_CHILD, 7));
    // Starts at a value that AskUser does not return here, so a 0 later on proves that the call
    // came back.
    std::atomic<unsigned> answer{99};
    ScriptedJob job;
    job.body = [&](ScriptedJob& j) { answer = j.AskUser(L"Overwrite?", MB_YES | MB_NO, L""); };
    job.SetNotify(sink.handle(), ProcessorsDlg::WM_ASK_USER);
    job.Start();
    // Stop has to meet a worker that is already waiting inside AskUser; stopping sooner would test
    // another path.
    ASSERT_TRUE(ProcessorsWaitUntil([&] { return job.IsQuestionPending(); }));
    job.Stop();
    EXPECT_FALSE(job.IsRunning());
    EXPECT_EQ(answer.load(), 0u);
    EXPECT_FALSE(job.IsQuestionPending());
}

// SetNotify is never called, so there is no window to put the question to, and AskUser must return
// 0 instead of blocking WaitForEnd.
TEST(ProcessorTest, WithoutANotifyWindowEveryQuestionAnswersZero)
{
    std::atomic<unsigned> answer{99};
    ScriptedJob job;
    job.body = [&](ScriptedJob& j) { answer = j.AskUser(L"Overwrite?", MB_YES | MB_NO, L""); };
    job.Start();
    job.WaitForEnd();
    EXPECT_EQ(answer.load(), 0u);
    EXPECT_FALSE(job.IsRunning());
}

std::string ReadText(const std::filesystem::path& path)
{
    const std::vector<unsigned char> bytes = km7test::ReadAllBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// Uses the real copy task. Unlike with ScriptedJob, the taken name "g" brings up a box that offers
// Rename again, not a notice to be closed with Return. "f" and "g" both exist in the target
// folder, so only the third name, "h", gets the new contents.
TEST_F(ProcessorsDlgTest, DiscCopyTaskRenamesThroughTheDialogUntilTheNameIsFree)
{
    km7test::TempDir tmp;
    std::filesystem::create_directories(tmp / "src");
    std::filesystem::create_directories(tmp / "dst");
    km7test::WriteAllText(tmp / "src" / "f", "new");
    km7test::WriteAllText(tmp / "dst" / "f", "old");
    km7test::WriteAllText(tmp / "dst" / "g", "taken");
    fstask::Copy job(false, false, false,
                     {{km7test::WidePath(tmp / "src" / "f"), km7test::WidePath(tmp / "dst" / "f")}});
    job.SetEndPause(0);
    ProcessorsDlg dialog(L"Copy", &job);
    std::vector<std::wstring> headings;
    std::wstring shownFirst;
    Script({AwaitQuestion(dialog, job), NoteBox(headings), Answer(MB_RENAME), EnterName(L"g", &shownFirst),
            AwaitQuestion(dialog, job), NoteBox(headings), Answer(MB_RENAME), EnterName(L"h"), AwaitEnd(job)});
    EXPECT_EQ(dialog.DoModal(), 0);
    EXPECT_EQ(headings, (std::vector<std::wstring>{L"f exists", L"g exists"}));
    EXPECT_EQ(shownFirst, L"f");
    EXPECT_EQ(job.GetOutcome().result, k6120::JobResult::Done);
    EXPECT_EQ(ReadText(tmp / "dst" / "h"), "new");
    EXPECT_EQ(ReadText(tmp / "dst" / "f"), "old");
    EXPECT_EQ(ReadText(tmp / "dst" / "g"), "taken");
    EXPECT_EQ(job.GetPercent(), 100);
}

// Stands outside the fixture, because that would supply a main window. DoModal still has to run
// the job to its end; its result is not checked here.
TEST(ProcessorsDlgWithoutWindowTest, TheJobStillRuns)
{
    gui::test::Driver driver;  // a loop, but no main window to show the dialog over
    bool ran = false;
    ScriptedJob job;
    job.body = [&](ScriptedJob&) { ran = true; };
    ProcessorsDlg dialog(L"Copy", &job);
    dialog.DoModal();
    EXPECT_TRUE(ran);
    EXPECT_FALSE(job.IsRunning());
}

}  // namespace

namespace {

// Built with 1 where ProcessorsDlgTest passes 2; the test below looks for the Cancel label on the
// BtnKeyboard.
class ProcessorsDlgOldStyleTest : public dialogtest::DialogFixture {
protected:
    ProcessorsDlgOldStyleTest() : DialogFixture(1) {}
};

TEST_F(ProcessorsDlgOldStyleTest, CancelIsOnSoftKeyTwoAndYesStopsTheJob)
{
    std::atomic<bool> started{false};
    ScriptedJob job;
    job.body = [&](ScriptedJob& j) {
        started = true;
        platform::Event never;
        while (j.KeepGoing()) {
            never.Wait(1);
        }
    };
    ProcessorsDlg dialog(L"Deleting", &job);
    std::wstring label;
    bool asked = false;
    Script({[&] { label = BtnKeyboard::Dialog().Face(BtnKeyboard::CANCEL_KEY, 0).ShownLabel(); },
            [&] { ASSERT_TRUE(ProcessorsWaitUntil([&] { return started.load(); })); }, Key(gui::VK_ESCAPE),
            [&] {
                asked = dialog.OpenBox() != nullptr;
                if (asked) {
                    // Ends the box with the result directly, so this test does not depend on which
                    // key carries Yes.
                    dialog.OpenBox()->EndDialog(static_cast<int>(MB_YES));
                }
            }});
    EXPECT_EQ(dialog.DoModal(), 0);
    EXPECT_EQ(label, texts::Buttons.Cancel);
    EXPECT_TRUE(asked);
    EXPECT_FALSE(job.IsRunning());
}

}  // namespace
