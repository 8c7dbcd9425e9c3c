/*
 * Drives three windows through scripted steps: the box that waits for a disc, the progress dialog
 * around a long job, and the info panel. Steps given to Script run inside the modal loop that
 * DoModal starts, so what they see is stored in locals and compared after it returns. Two clocks
 * are in play: driver.Advance moves the interface's time, while jobs run on a worker thread in
 * real time. Atomic flags and bounded waits join the two, telling a step how far the job has got
 * and holding the job until the step has looked.
 */
#include "widgets/BlockingWnd.hpp"
#include "widgets/GuiLongProcessDlg.hpp"
#include "widgets/InfoWnd.hpp"

#include "DialogFixture.hpp"
#include "platform/Event.hpp"
#include "storage/DiscCopyJobs.hpp"
#include "storage/FileErrorCode.hpp"
#include "storage/DiscTestSupport.hpp"
#include "text/TextCatalogue.hpp"
#include "widgets/BtnKeyboard.hpp"
#include "widgets/GdiResourceSet.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace widgets;

namespace {

// Derived from F1, which relies on the function key codes being consecutive.
constexpr int VK_F3 = gui::VK_F1 + 2, VK_F4 = gui::VK_F1 + 3;
constexpr std::uint32_t WAIT_MS = 5000;  // real-time bound for a worker to reach a point

class WaitBoxTest : public dialogtest::DialogFixture {
protected:
    WaitBoxTest() : DialogFixture(2) {}
    // Built anew for each test along with the fixture and without a volume at first, so a wait box
    // stays open until the test adds one.
    disctest::DiscWorld world;
};

// ---- BlockingWnd ----------------------------------------------------------------------------------

TEST_F(WaitBoxTest, ClosesAtTheNextTickAfterTheDiscIsMounted)
{
    BlockingWnd box(L"Connect the instrument", false);
    std::uint32_t mountedAt = 0;
    // 2500 ms falls between the ticks at 2000 and 3000, so a disc mounted now is noticed about 500
    // ms later. That lets the test tell closing at a tick from closing at the moment of mounting.
    Script({[&] { driver.Advance(2500); },  // no disc: the box stays
            [&] {
                world.AddVolume({"KMx_DISC", "sdb1", "disc"});
                mountedAt = driver.ui().Now();
            }});
    EXPECT_EQ(box.DoModal(), static_cast<int>(MB_OK));
    EXPECT_TRUE(ScriptDone());
    // Ticks every second from the opening: the next one is at most a second later.
    EXPECT_GT(driver.ui().Now(), mountedAt);
    EXPECT_LE(driver.ui().Now() - mountedAt, 1000u);
    EXPECT_EQ(box.MessageText(), texts::Messages.SafelyRemoveWarning);
    EXPECT_EQ(box.HeadingText(), L"Connect the instrument");
}

TEST_F(WaitBoxTest, CancelOnlyWhenAskedFor)
{
    {
        SCOPED_TRACE("without the cancel button the other keys and ticks do not end it");
        BlockingWnd box(L"Disc", false);
        bool stillOpen = false;
        // No disc appears here, so the final Enter is what lets DoModal return. The state is read
        // one step earlier, because after the return the box is no longer in its loop.
        Script({Key(VK_F3), Key(VK_F4), [&] { driver.Advance(3000); },
                [&] { stillOpen = box.IsLive() && box.IsInLoop(); }, Key(gui::VK_RETURN)});
        EXPECT_EQ(box.DoModal(), static_cast<int>(MB_OK));
        EXPECT_TRUE(stillOpen);
        EXPECT_EQ(box.Flags(), MB_OK);
    }
    {
        SCOPED_TRACE("with it, Esc cancels");
        BlockingWnd box(L"Disc", true);
        // With no disc mounted, Esc alone can have ended the box, and the result has to be the
        // cancel code and not OK.
        Script({Key(gui::VK_ESCAPE)});
        EXPECT_EQ(box.DoModal(), static_cast<int>(MB_CANCEL));
    }
}

TEST_F(WaitBoxTest, StorageWaitsThroughTheBoxAndFindsTheMountedDisc)
{
    // The registered wait window over the fixture's disc world, with the real pause.
    k6120::DiscEnvironment environment;
    // Points the volume search at folders under the test's own root, so a real stick in the
    // machine running the tests can't end the wait.
    environment.volumes = platform::VolumeSources{world.Root() / "mounts", world.Root() / "bylabel", world.Root() / "sys"};
    environment.settings = [] {
        k6120::DiscSettings settings;
        settings.headless = true;  // no fallback folder: only the disc ends the wait
        return settings;
    };
    // The dialogs have to be filled in before the environment is moved into its registration on
    // the next line; afterwards the local is no longer the one in use.
    SetDiscDialogs(environment.dialogs);
    k6120::DiscEnvironmentRegistration registration(std::move(environment));
    std::wstring heading;
    Script({[&] {
                // If another window has the focus, the cast gives null and the heading stays
                // empty. The comparison below then fails without the step crashing.
                if (auto* box = dynamic_cast<BlockingWnd*>(driver.Focus())) {
                    heading = box->HeadingText();
                }
                // Mounted while the box is open; the second that follows brings the tick at which
                // the box looks again.
                world.AddVolume({"KMx_DISC", "sdc1", "stick"});
                driver.Advance(1000);
            }});
    const std::wstring path = k6120::WaitForFlashPath();
    EXPECT_EQ(heading, texts::Messages.DisconnectUsbCable);
    EXPECT_EQ(disctest::Narrow(path), (world.Root() / "media" / "stick").string());
}

// ---- GuiLongProcessDlg ----------------------------------------------------------------------------

// A job whose body the test writes, with the base's protected helpers opened to it.
class ScriptedJob : public k6120::LongProcess {
public:
    ScriptedJob() : LongProcess(nullptr) {}
    std::function<int(ScriptedJob&)> body;
    // Calling an empty std::function would throw, so a job without a body simply ends with 0.
    int Run() override { return body ? body(*this) : 0; }
    void Report(std::uint64_t total, std::uint64_t done)
    {
        // The total is set before the done count, since a percentage needs both, and it is set
        // afresh with each report. The listener may be null, so the rest is skipped when there is
        // none.
        ResetListener(total);
        if (m_listener) {
            m_listener->SetDoneBytes(done);
            m_listener->OnProgress();
        }
    }
    bool CancelAsked() const { return IsCancelRequested(); }
    int Stop() { return StopOnCancel(); }
    // The path given here comes back later as the message text of the error box, which the test of
    // the failed job compares.
    int Fail(int code) { return FailedStep(code, "ScriptedJob::Run", L"/nowhere/file.dat"); }
};

// Waits (real time, bounded) until the flag is set.
bool WaitFor(const std::atomic<bool>& flag)
{
    // A steady clock keeps the deadline right even if the system time is changed during the wait.
    // The driver's time plays no part here.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(WAIT_MS);
    while (!flag.load()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Tells that the job's thread has finished, not that the dialog has closed: the dialog needs
// further turns of its loop for that, so steps calling this often let driver time pass afterwards.
bool WaitForReturn(const GuiLongProcessDlg& dialog)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(WAIT_MS);
    while (!dialog.JobReturned()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

class ProgressDlgTest : public dialogtest::DialogFixture {
protected:
    ProgressDlgTest() : DialogFixture(2) {}
    MessageBoxHooks boxes;
    // Headings of the message boxes that were shown (each answered with Enter).
    std::vector<std::wstring> shownBoxes;
    // Returns a step for Script and does not act at once. Heading and text are read before Enter,
    // which ends the box, and are joined with "|" so that a test can compare them together or cut
    // them apart. The ASSERT leaves this step only; the script and the test go on.
    std::function<void()> AnswerBox()
    {
        return [this] {
            auto* box = dynamic_cast<CMsgDlg*>(driver.Focus());
            ASSERT_NE(box, nullptr);
            shownBoxes.push_back(box->HeadingText() + L"|" + box->MessageText());
            Key(gui::VK_RETURN)();
        };
    }
};

TEST_F(ProgressDlgTest, QuickJobStillShowsTheDialogAndItsFirstReport)
{
    ScriptedJob job;
    job.body = [](ScriptedJob& j) {
        j.Report(1000, 0);
        return 0;
    };
    GuiLongProcessDlg dialog;
    dialog.SetText(L"Copying to the disc", &job);
    const std::uint32_t start = driver.ui().Now();
    EXPECT_EQ(dialog.DoModal(), 0);
    // The job returns at once, yet the dialog stays for at least 600 ms of driver time. Its first
    // report, 0 of 1000, has to be drawn as "0%" even though the percentage hasn't moved from
    // zero.
    EXPECT_GE(driver.ui().Now() - start, 600u);
    EXPECT_EQ(dialog.Bar().BarText(), L"0%");
    EXPECT_EQ(dialog.GetError(), nullptr);
    EXPECT_TRUE(shownBoxes.empty());
    EXPECT_EQ(dialog.Label().GetStoredText(), L"Copying to the disc");
}

TEST_F(ProgressDlgTest, PercentFollowsTheCountsAndAnEmptyTotalDrawsNothing)
{
    // A handshake between the threads: reported tells the script that 2 of 3 has been sent, and
    // letGo keeps the job from sending its empty report until the bar has been read.
    std::atomic<bool> reported{false}, letGo{false};
    std::wstring seen, seenAfterEmpty;
    ScriptedJob job;
    job.body = [&](ScriptedJob& j) {
        j.Report(3, 2);  // 2 × 100 / 3 = 66, truncated
        reported = true;
        WaitFor(letGo);
        j.Report(0, 0);
        return 0;
    };
    GuiLongProcessDlg dialog;
    dialog.SetText(L"Copy", &job);
    // A step that waits in real time holds up the dialog's loop, so the dialog first gets 150 ms
    // of driver time to get going.
    Script({[&] { driver.Advance(150); }, [&] { ASSERT_TRUE(WaitFor(reported)); },
            [&] {
                seen = dialog.Bar().BarText();
                letGo = true;
                ASSERT_TRUE(WaitForReturn(dialog));
            }});
    dialog.DoModal();
    EXPECT_EQ(seen, L"66%");
    EXPECT_EQ(dialog.Bar().BarText(), L"66%");
    // The report with total 0 resets the percentage without dividing by zero, but the bar isn't
    // redrawn. The number is therefore 0 while the text above still says "66%".
    EXPECT_EQ(dialog.LastPercent(), 0);
}

TEST_F(ProgressDlgTest, CancelQuestionBothWays)
{
    // Written on the job's thread and read in the steps, or the other way round, hence atomic.
    std::atomic<bool> running{false}, letGo{false}, returned{false}, sawCancel{false};
    ScriptedJob job;
    job.body = [&](ScriptedJob& j) {
        running = true;
        while (!j.CancelAsked()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        sawCancel = true;
        WaitFor(letGo);  // the job takes its time to stop
        returned = true;
        // Ending through Stop marks the error as the user's own abort. A job ending through Fail
        // also leaves an error, but IsUserAbort stays false and a box is shown.
        return j.Stop();
    };
    GuiLongProcessDlg dialog;
    dialog.SetText(L"Deleting", &job);
    bool questionShown = false, runningAfterNo = false, openWhileStopping = false;
    std::wstring heading;
    Script({[&] { driver.Advance(150); }, [&] { ASSERT_TRUE(WaitFor(running)); }, Key(gui::VK_ESCAPE),
            [&] {
                // Null while no question is open; the check keeps a missing question a failed
                // expectation and not a crash.
                questionShown = dialog.Confirmation() != nullptr;
                if (questionShown) {
                    heading = dialog.Confirmation()->HeadingText();
                }
            },
            Key(gui::VK_ESCAPE),  // No
            [&] {
                // After No the job must not notice anything: a whole second passes with no cancel
                // request seen, no cancelled state and the dialog still in its loop.
                driver.Advance(1000);
                runningAfterNo = !sawCancel && !dialog.IsCancelled() && dialog.IsInLoop();
            },
            Key(gui::VK_HOME), Key(gui::VK_RETURN),  // Yes
            [&] { ASSERT_TRUE(WaitFor(sawCancel)); },
            [&] {
                // The job has seen the request but is held by letGo. The dialog has to stay open
                // these two seconds, because closing early would leave the job running without it.
                driver.Advance(2000);
                openWhileStopping = dialog.IsInLoop() && !returned;
                letGo = true;
                ASSERT_TRUE(WaitForReturn(dialog));
            }});
    // DoModal returns 0 for an aborted or failed job just as for a successful one. Callers have to
    // ask GetError and IsUserAbort for the outcome.
    EXPECT_EQ(dialog.DoModal(), 0);
    EXPECT_TRUE(questionShown);
    EXPECT_EQ(heading, texts::Buttons.Cancel + L"?");
    EXPECT_TRUE(runningAfterNo);
    EXPECT_TRUE(openWhileStopping);
    EXPECT_TRUE(returned);
    ASSERT_NE(dialog.GetError(), nullptr);
    EXPECT_TRUE(dialog.IsUserAbort());
    EXPECT_TRUE(shownBoxes.empty());  // a stop the user asked for is not reported as an error
}

TEST_F(ProgressDlgTest, JobEndingWhileTheQuestionIsOpenClosesIt)
{
    std::atomic<bool> running{false}, letGo{false};
    ScriptedJob job;
    job.body = [&](ScriptedJob&) {
        running = true;
        WaitFor(letGo);
        return 0;
    };
    GuiLongProcessDlg dialog;
    dialog.SetText(L"Import", &job);
    bool questionShown = false;
    Script({[&] { driver.Advance(150); }, [&] { ASSERT_TRUE(WaitFor(running)); }, Key(gui::VK_ESCAPE),
            [&] {
                questionShown = dialog.Confirmation() != nullptr;
                // The job ends while the question is still unanswered, and no key follows. The
                // dialog has to close the question itself, and an unanswered question must not
                // count as Yes, so neither a cancel nor an error remains.
                letGo = true;
                ASSERT_TRUE(WaitForReturn(dialog));
            }});
    EXPECT_EQ(dialog.DoModal(), 0);
    EXPECT_TRUE(questionShown);
    EXPECT_EQ(dialog.Confirmation(), nullptr);
    EXPECT_FALSE(dialog.IsCancelled());
    EXPECT_EQ(dialog.GetError(), nullptr);
}

TEST_F(ProgressDlgTest, FailedJobShowsItsErrorAfterTheEnd)
{
    ScriptedJob job;
    job.body = [](ScriptedJob& j) { return j.Fail(11); };
    GuiLongProcessDlg dialog;
    dialog.SetText(L"Copy", &job);
    bool hiddenWhileShown = false;
    Script({[&] { driver.Advance(150); }, [&] { ASSERT_TRUE(WaitForReturn(dialog)); },
            [&] { driver.Advance(600); },
            [&] {
                hiddenWhileShown = !dialog.IsVisible();
                AnswerBox()();
            }});
    EXPECT_EQ(dialog.DoModal(), 0);
    ASSERT_NE(dialog.GetError(), nullptr);
    EXPECT_FALSE(dialog.IsUserAbort());
    ASSERT_EQ(shownBoxes.size(), 1u);
    EXPECT_TRUE(hiddenWhileShown);
    // The heading is the error's first text and the message is the path the job passed to Fail.
    EXPECT_EQ(shownBoxes[0], dialog.GetError()->GetFirstText() + L"|/nowhere/file.dat");
}

class ProgressDlgOldStyleTest : public dialogtest::DialogFixture {
protected:
    // Passes 1 where the other dialog fixtures here pass 2. The test reads the cancel label from a
    // face of the dialog's button keyboard.
    ProgressDlgOldStyleTest() : DialogFixture(1) {}
};

TEST_F(ProgressDlgOldStyleTest, CancelSoftKeyAsksAndYesStopsTheJob)
{
    std::atomic<bool> running{false};
    ScriptedJob job;
    job.body = [&](ScriptedJob& j) {
        running = true;
        while (!j.CancelAsked()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return j.Stop();
    };
    GuiLongProcessDlg dialog;
    dialog.SetText(L"Deleting", &job);
    std::wstring cancelLabel;
    bool asked = false;
    Script({[&] { cancelLabel = BtnKeyboard::Dialog().Face(BtnKeyboard::CANCEL_KEY, 0).ShownLabel(); },
            [&] { driver.Advance(150); }, [&] { ASSERT_TRUE(WaitFor(running)); }, Key(gui::VK_ESCAPE),
            [&] {
                asked = dialog.Confirmation() != nullptr;
                if (asked) {
                    // Answers the question by ending it with the Yes code directly, so this test
                    // doesn't depend on which button has the focus.
                    dialog.Confirmation()->EndDialog(static_cast<int>(MB_YES));
                }
            },
            [&] { ASSERT_TRUE(WaitForReturn(dialog)); }});
    EXPECT_EQ(dialog.DoModal(), 0);
    EXPECT_EQ(cancelLabel, texts::Buttons.Cancel);
    EXPECT_TRUE(asked);
    EXPECT_TRUE(dialog.IsUserAbort());
}

TEST(ProgressDlgWithoutWindowTest, JobStillRunsAndReportsItsError)
{
    // A plain TEST is used because the fixtures would bring a main window with them. Without one
    // the job still has to run, and its error has to be kept for GetError.
    gui::test::Driver driver;  // a loop, but no main window to show the dialog over
    ScriptedJob job;
    bool ran = false;
    job.body = [&](ScriptedJob& j) {
        ran = true;
        return j.Fail(11);
    };
    GuiLongProcessDlg dialog;
    dialog.SetText(L"Copy", &job);
    EXPECT_EQ(dialog.DoModal(), 0);
    EXPECT_TRUE(ran);
    EXPECT_NE(dialog.GetError(), nullptr);
}

// The disc copier, telling when it returned.
class WatchedCopier : public k6120::Copier {
public:
    using Copier::Copier;
    // The flag is set after the base has finished, so a step that sees it knows the copying is
    // over; the code is kept in a local until then. The script needs this because RunDiscJob makes
    // the dialog itself and the test has no pointer to ask.
    int Run() override
    {
        const int code = Copier::Run();
        returned = true;
        return code;
    }
    std::atomic<bool> returned{false};
};

TEST_F(ProgressDlgTest, DiscCopyIntoAnUnwritableFolderShowsItsErrorBox)
{
    km7test::TempDir tmp;
    disctest::WriteFile(tmp.Path() / "from" / "a.txt", "data");
    // A regular file stands where a folder is needed, so "blocked/to" can't be created. Unlike a
    // folder without write permission, this also fails for a user who may write everywhere.
    disctest::WriteFile(tmp.Path() / "blocked", "a file where the folder should be");
    k6120::DiscEnvironment environment;
    SetDiscDialogs(environment.dialogs);
    k6120::DiscEnvironmentRegistration registration(std::move(environment));
    k6120::DiscJobViewRegistration view(MakeDiscJobView());

    WatchedCopier copier(km7test::WidePath(tmp.Path() / "from"), km7test::WidePath(tmp.Path() / "blocked" / "to"),
                         {L"a.txt"}, false, nullptr);
    std::wstring progressText;
    Script({[&] {
                if (auto* dialog = dynamic_cast<GuiLongProcessDlg*>(driver.Focus())) {
                    progressText = dialog->Label().GetStoredText();
                }
                ASSERT_TRUE(WaitFor(copier.returned));
                // Covers the dialog's minimum time, so the error box is up when the next step
                // answers it.
                driver.Advance(1000);
            },
            AnswerBox()});
    const k6120::JobOutcome outcome = k6120::RunDiscJob(L"Exporting", copier);
    EXPECT_EQ(outcome.result, k6120::JobResult::Failed);
    EXPECT_EQ(progressText, L"Exporting");
    ASSERT_EQ(shownBoxes.size(), 1u);
    // Compares just the heading, the part before the "|", with the text belonging to the returned
    // code.
    EXPECT_EQ(shownBoxes[0].substr(0, shownBoxes[0].find(L'|')), k6120::FileErrorText(outcome.code));
}

// ---- InfoWnd --------------------------------------------------------------------------------------

class InfoWndTest : public keytest::MainWindowFixture {
protected:
    InfoWndTest() : MainWindowFixture(2) {}
    void SetUp() override
    {
        // The base comes first because it sets up the main window. If creating the panel fails,
        // the fatal ASSERT keeps gtest from running the test body.
        MainWindowFixture::SetUp();
        ASSERT_TRUE(panel.Create({100, 100, 400, 220}));
        panel.Show(true);
    }
    InfoWnd panel;
    // Taken from the fonts in use, so the expected positions follow the font set and are not fixed
    // pixel counts.
    int TextHeight() { return GetFontHeight(GetGuiMetrics().Font(GUI_FONT_DIALOG)); }
    int TitleHeight() { return GetFontHeight(GetGuiMetrics().Font(GUI_FONT_SMALL)); }
};

TEST_F(InfoWndTest, TextChangeCancelsTheTimeout)
{
    int calls = 0;
    panel.StartTimeout(3000, [&] { ++calls; });
    driver.Advance(1000);
    // Changing a line drops the armed timeout. Another 5000 ms, well past the original 3000, must
    // not bring the call.
    panel.SetLine2(L"Finished");
    driver.Advance(5000);
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(panel.TimeoutArmed());

    panel.StartTimeout(3000, [&] { ++calls; });
    driver.Advance(3000);
    driver.Advance(6000);
    EXPECT_EQ(calls, 1);  // one shot
    // A timeout of 0 arms nothing; if it fired, the count would jump from 1 to 11.
    panel.StartTimeout(0, [&] { calls += 10; });
    driver.Advance(1000);
    EXPECT_EQ(calls, 1);
}

TEST_F(InfoWndTest, LongTitleIsCutWhileTheStoredTitleStaysWhole)
{
    const std::wstring title(80, L'W');
    panel.SetTitle(title);
    panel.SetLine1(L"Measuring");
    // Repeated because each redraw has to cut from the whole title. If the cut text were stored,
    // the later passes would start from an already shortened one.
    for (int pass = 0; pass < 3; ++pass) {
        SCOPED_TRACE(pass);
        panel.Redraw();
        ASSERT_FALSE(panel.LastDrawn().empty());
        const std::wstring& drawn = panel.LastDrawn()[0].text;
        // Demands at least one letter before the three dots and keeps the subtraction below from
        // wrapping on a very short text.
        ASSERT_GE(drawn.size(), 4u);
        EXPECT_EQ(drawn.substr(drawn.size() - 3), L"...");
        EXPECT_LT(drawn.size(), title.size());
        EXPECT_EQ(panel.Title(), title);
    }
}

TEST_F(InfoWndTest, LineAndHeightRules)
{
    struct Case {
        const char* name;
        std::wstring title, line1, line2, footer;
        bool lowered;      // the first line starts one text line down
        bool extraHeight;  // one title line more
    };
    // In these cases the first line starts at the top when there are two lines and no title, and
    // one text line lower when there is a title or no second line. The panel is three text lines
    // high; a title line is added when title and footer are both present, not for a footer alone.
    const Case cases[] = {
        {"both lines, no title", L"", L"Init", L"5 s", L"", false, false},
        {"one line, no title", L"", L"Init", L"", L"", true, false},
        {"title and both lines", L"Ch 1", L"Init", L"5 s", L"", true, false},
        {"all four", L"Ch 1", L"Init", L"5 s", L"Finishing", true, true},
        {"footer without title", L"", L"Init", L"5 s", L"Finishing", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The panel keeps its texts between cases, so all four are set each time, the empty ones
        // included.
        panel.SetTitle(c.title);
        panel.SetLine1(c.line1);
        panel.SetLine2(c.line2);
        panel.SetFooter(c.footer);
        panel.Redraw();
        const auto& drawn = panel.LastDrawn();
        // Searched by text because a title, when there is one, changes the line's place in the
        // list. The ASSERT below stops the test before an end iterator is dereferenced.
        const auto line = std::find_if(drawn.begin(), drawn.end(), [](const auto& d) { return d.text == L"Init"; });
        ASSERT_NE(line, drawn.end());
        EXPECT_EQ(line->rect.top, c.lowered ? TextHeight() : 0);
        EXPECT_EQ(panel.PanelHeight(), 3 * TextHeight() + (c.extraHeight ? TitleHeight() : 0));
        // The point given is the panel's bottom right corner. The width stays at the 300 from
        // creation (100 to 400), so the left edge lands at 400 and the height grows upwards from
        // 500.
        panel.PlaceAt(700, 500);
        EXPECT_EQ(panel.NormalRect().bottom, 500);
        EXPECT_EQ(panel.NormalRect().right, 700);
        EXPECT_EQ(panel.NormalRect().Width(), 300);
        EXPECT_EQ(panel.NormalRect().Height(), panel.PanelHeight());
    }
}

TEST_F(InfoWndTest, TooWideLineIsDrawnSmallerNotCut)
{
    ASSERT_TRUE(GetGdiResourceSet().guiFontSet.IsCreated());
    const std::wstring line = L"Waiting for time or speed retrig 120 s / 600 s or 100 rpm";
    panel.SetLine1(line);
    panel.SetLine2(L"x");
    panel.Redraw();
    ASSERT_GE(panel.LastDrawn().size(), 1u);
    // A line that is too wide keeps its full text and is drawn in a smaller font, whereas a title
    // is cut and ends in dots.
    EXPECT_EQ(panel.LastDrawn()[0].text, line);
    EXPECT_LT(panel.LastDrawn()[0].fontHeight, TextHeight());
}

}  // namespace
