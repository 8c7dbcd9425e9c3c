/*
 * Runs the acquisition's progress display against module states that the test sets by hand. A
 * registered hook makes the WindowProgressDisplay when AcqCoreGuiUtils opens, OnTimer then reads
 * the sources, and the tests look at the module windows and notices that result. The fixture
 * shares the sources, a raw pointer to the display, the requested timer intervals and the status
 * line. Open has to come before Tick, and the display has to be closed before the hook and the
 * main window go.
 */
#include "widgets/InfoWnd.hpp"

#include "KeyBarFixture.hpp"
#include "text/TextCatalogue.hpp"
#include "widgets/GuiMetrics.hpp"
#include "widgets/ProgresBar.hpp"

#include <gtest/gtest.h>

#include "TestPaths.hpp"

#include <memory>
#include <string>
#include <vector>

using namespace widgets;

namespace {

// A module state the test sets; every read reports it changed, as the engine's status would
// after each step of the test.
class FakeSource : public ModuleProgressSource {
public:
    // Keeps its value between ticks, so a test changes just the fields that matter for its next
    // step.
    ModuleProgressState state;
    ModuleProgressState Read() override
    {
        // The flag is set on a copy, so reading leaves the test's own state untouched, a pending
        // notice included.
        ModuleProgressState s = state;
        s.changed = true;
        return s;
    }
};

class ProgressDisplayTest : public keytest::MainWindowFixture {
protected:
    ProgressDisplayTest() : MainWindowFixture(2) {}

    void SetUp() override
    {
        MainWindowFixture::SetUp();
        // The factory captures the fixture, so the registration is held in a member and cleared in
        // TearDown while the fixture still exists.
        m_registration = GetAcqCoreGuiHooks().MakeDisplay.Register([this]() -> std::unique_ptr<ProgressDisplay> {
            ProgressDisplayLinks links;
            // No real timer runs: the requested interval is just recorded, and Tick plays the part
            // of the timer.
            links.setTimer = [this](std::uint32_t ms) { timers.push_back(ms); };
            links.setStatusLine = [this](const std::wstring& text) { statusLine = text; };
            auto display = std::make_unique<WindowProgressDisplay>(std::move(links));
            // A borrowed pointer: the returned unique_ptr hands ownership on, so shown must not be
            // used after AcqCoreGuiUtils::Close.
            shown = display.get();
            return display;
        });
    }
    void TearDown() override
    {
        // Closing comes first, while the main window and the members captured by the links still
        // exist. Some tests have closed already, so this call must also work with nothing open.
        AcqCoreGuiUtils::Close();
        m_registration = {};
        MainWindowFixture::TearDown();
    }

    // Each fake is held twice, as a FakeSource for the test to change and as a
    // ModuleProgressSource for the object to read, so sources[i] is module i. An ASSERT here
    // leaves just this helper, not the calling test.
    void Open(std::size_t modules)
    {
        sources.clear();
        std::vector<std::shared_ptr<ModuleProgressSource>> states;
        for (std::size_t i = 0; i < modules; ++i) {
            sources.push_back(std::make_shared<FakeSource>());
            states.push_back(sources.back());
        }
        AcqCoreGuiUtils::Open(std::move(states), false, false);
        ASSERT_NE(AcqCoreGuiUtils::Get(), nullptr);
        ASSERT_NE(shown, nullptr);
    }
    void Tick()
    {
        // The timer handler is called directly, then the driver works off what it caused, so the
        // windows can be inspected straight after.
        AcqCoreGuiUtils::Get()->OnTimer();
        driver.RunUntilIdle();
    }

    std::vector<std::shared_ptr<FakeSource>> sources;
    WindowProgressDisplay* shown = nullptr;
    // Intervals in the order they were requested, repeats included, so tests can both count them
    // and look at the latest.
    std::vector<std::uint32_t> timers;
    std::wstring statusLine;

private:
    utils::HookRegistration m_registration;
};

TEST_F(ProgressDisplayTest, ModuleWindowsStackFromTheBottomRightFirstModuleOnTop)
{
    Open(3);
    sources[0]->state.state = 0;  // initialising
    sources[1]->state.state = 2;  // measuring: nothing to show
    sources[2]->state.state = 1;  // settling
    // The time counts ten million units a second, so this value has to read as "42s" below.
    sources[2]->state.time = 42 * 10'000'000LL;
    Tick();

    ASSERT_EQ(shown->ModuleCount(), 3u);
    InfoWnd* first = shown->Module(0);
    InfoWnd* hidden = shown->Module(1);
    InfoWnd* last = shown->Module(2);
    EXPECT_TRUE(first->IsVisible());
    EXPECT_FALSE(hidden->IsVisible());
    EXPECT_TRUE(last->IsVisible());
    EXPECT_EQ(first->Contents().title, texts::DeviceMsg.Init);
    EXPECT_EQ(last->Contents().text, L"42s");
    // Drawn on the dialog face, not left blank.
    EXPECT_EQ(first->Picture().Pixel(3, 3), GetGuiMetrics().colours.face);

    const gui::Rect& area = GetGuiMetrics().contentArea;
    const gui::Rect a = first->NormalRect();
    const gui::Rect c = last->NormalRect();
    // The last module takes the bottom right corner of the content area, and the earlier ones are
    // stacked upwards from it.
    EXPECT_EQ(c.bottom, area.bottom);
    EXPECT_EQ(c.right, area.right);
    // The hidden module leaves no gap.
    EXPECT_EQ(a.bottom, c.top);
    EXPECT_GT(a.Width(), 0);
    EXPECT_LE(a.Width(), area.Width());
}

TEST_F(ProgressDisplayTest, ProgressNoticeShowsBestPercentAndCarriesTheStack)
{
    Open(1);
    sources[0]->state.state = 3;  // working off blocks it fell behind on
    sources[0]->state.total = 1000;
    // 1000 - 630 = 370 blocks are done, which gives the 37% expected below.
    sources[0]->state.remaining = 630;
    sources[0]->state.behind = true;
    Tick();

    CNotifyWnd* progress = shown->Progress();
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(progress->NoticeText(), texts::DeviceMsg.ReadingFromInput);
    ASSERT_NE(progress->Bar(), nullptr);
    EXPECT_EQ(progress->Bar()->BarText(), L"37%");

    // The count falling back never lowers the bar.
    sources[0]->state.remaining = 900;
    // 900 left of 1000 would be 10%, so an unchanged 37% shows that the best value so far is kept.
    Tick();
    EXPECT_EQ(shown->Progress()->Bar()->BarText(), L"37%");

    // Behind: the screen's timer went to one second, once.
    EXPECT_EQ(std::count(timers.begin(), timers.end(), 1000u), 1);
    EXPECT_NE(statusLine.find(L"nonRT"), std::wstring::npos);

    // With no module in state 3 the notice is taken away, so the pointer fetched earlier must not
    // be used after the next tick.
    sources[0]->state.state = 2;
    sources[0]->state.behind = false;
    Tick();
    EXPECT_EQ(shown->Progress(), nullptr);
}

TEST_F(ProgressDisplayTest, ModuleSitsAboveTheProgressNotice)
{
    Open(2);
    sources[0]->state.state = 0;
    sources[1]->state.state = 3;
    sources[1]->state.total = 10;
    sources[1]->state.remaining = 5;
    Tick();
    ASSERT_NE(shown->Progress(), nullptr);
    ASSERT_TRUE(shown->Module(0)->IsVisible());
    // The progress notice takes the lowest place and the module window rests on its top edge,
    // without gap or overlap.
    EXPECT_EQ(shown->Module(0)->NormalRect().bottom, shown->Progress()->NormalRect().top);
}

TEST_F(ProgressDisplayTest, BatteryReadingHidesAfterThreeSecondsWhateverOtherModulesDo)
{
    Open(2);
    sources[0]->state.state = 2;
    sources[0]->state.battery = 80;
    sources[1]->state.state = 0;
    Tick();
    InfoWnd* window = shown->Module(0);
    ASSERT_TRUE(window->IsVisible());
    EXPECT_NE(window->Contents().title.find(L"80%"), std::wstring::npos);

    // Another module's change hands the same battery contents again: the deadline stays.
    driver.Advance(2000);
    sources[1]->state.state = 1;
    Tick();
    EXPECT_TRUE(window->IsVisible());
    // 2000 + 1100 = 3100 ms since the reading first appeared. Had the second tick started the
    // three seconds anew, the window would stay until 5000 ms.
    driver.Advance(1100);
    EXPECT_FALSE(window->IsVisible());

    // Nor does a later change of the other module bring the old reading back.
    sources[1]->state.state = 2;
    Tick();
    EXPECT_FALSE(window->IsVisible());

    // A new reading shows it again.
    sources[0]->state.battery = 75;
    Tick();
    EXPECT_TRUE(window->IsVisible());
}

// Channels the set-up left unfiltered: the module's window says which, for eight seconds.
TEST_F(ProgressDisplayTest, AChannelLeftUnfilteredIsToldWithItsFile)
{
    Open(1);
    sources[0]->state.state = 2;
    sources[0]->state.noticeTitle = L"Error while initializing iir filter";
    sources[0]->state.noticeText = L"AC 1, AC 3 unfiltered";
    sources[0]->state.noticeDetails = L"AC 1: /home/km7/KM7coef/front-end-ac1.txt: File not found";
    sources[0]->state.noticePending = true;
    Tick();
    InfoWnd* window = shown->Module(0);
    ASSERT_TRUE(window->IsVisible());
    EXPECT_EQ(window->Contents().title, L"Error while initializing iir filter");
    EXPECT_EQ(window->Contents().text, L"AC 1, AC 3 unfiltered");
    EXPECT_TRUE(driver.SavePng(std::string(KM7_BINARY_DIR) + "/progress_unfiltered_channel.png"));
    // 7900 ms is just short of the eight seconds, and the 200 ms that follow pass them at 8100 ms.
    driver.Advance(7900);
    EXPECT_TRUE(window->IsVisible());
    driver.Advance(200);
    EXPECT_FALSE(window->IsVisible());
}

TEST_F(ProgressDisplayTest, NoticesComeAndGoAndCloseRemovesEverything)
{
    Open(1);
    sources[0]->state.state = 0;
    AcqCoreGuiUtils::Get()->StartTimer(true);
    EXPECT_EQ(timers.back(), 25u);
    Tick();
    AcqCoreGuiUtils::Get()->ShowNotice(L"Connecting");
    ASSERT_NE(shown->MessageNotice(), nullptr);
    EXPECT_EQ(shown->MessageNotice()->NoticeText(), L"Connecting");
    EXPECT_TRUE(AcqCoreGuiUtils::Get()->HasProgress());

    sources[0]->state.icpError = true;
    Tick();
    // The message notice is up: no ICP notice over it.
    EXPECT_EQ(shown->IcpNotice(), nullptr);
    AcqCoreGuiUtils::Get()->CloseNotify();
    EXPECT_EQ(shown->MessageNotice(), nullptr);

    // The window has to be visible before closing, or the check after Close would pass without
    // proving anything.
    InfoWnd* window = shown->Module(0);
    ASSERT_TRUE(window->IsVisible());
    AcqCoreGuiUtils::Close();
    driver.RunUntilIdle();
    // The display went with the object; its windows with it.
    for (gui::Window* child = main.FirstChild(); child != nullptr; child = child->NextSibling()) {
        // A hidden InfoWnd may still be among the children, but a CNotifyWnd may not be there at
        // all, visible or hidden.
        EXPECT_FALSE(dynamic_cast<InfoWnd*>(child) != nullptr && child->IsVisible());
        EXPECT_EQ(dynamic_cast<CNotifyWnd*>(child), nullptr);
    }
}

}  // namespace

namespace {

// Destroys the main window under a live display, then sends it a state that would normally bring
// up a notice at 50% and an error for the end of the run. The timer handler is called without
// Tick, and Finish still has to return true with no window to report to.
TEST_F(ProgressDisplayTest, DisplayOutlivingTheMainWindowMakesNoWindows)
{
    Open(1);
    sources[0]->state.state = 0;
    Tick();
    main.DestroyWindow();
    driver.RunUntilIdle();
    // Updates and the end reach no window; the end-of-run message goes to the log, not a dialog.
    sources[0]->state.state = 3;
    sources[0]->state.total = 4;
    sources[0]->state.remaining = 2;
    sources[0]->state.errorCode = 5;
    AcqCoreGuiUtils::Get()->OnTimer();
    EXPECT_EQ(shown->Progress(), nullptr);
    EXPECT_TRUE(AcqCoreGuiUtils::Get()->Finish());
    AcqCoreGuiUtils::Close();
}

}  // namespace
