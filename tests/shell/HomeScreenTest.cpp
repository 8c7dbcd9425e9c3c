#include "instrument/Instrument.hpp"
#include "platform/gui/Window.hpp"
#include "shell/ScreenLauncher.hpp"
#include "support/GuiDriver.hpp"
#include "utils/LayoutGlobals.hpp"
#include "widgets/GdiResourceSet.hpp"
#include "widgets/Skin.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Stands in for the main window: hands key-downs to the screen and keeps the apps it was asked
// to open.
class Host : public gui::TopWindow {
public:
    ShellScreen* screen = nullptr;
    std::vector<int> opened;

    bool PreTranslateMessage(gui::Msg& msg) override
    {
        if ((msg.id == gui::WM_KEYDOWN || msg.id == gui::WM_SYSKEYDOWN) && screen) {
            screen->OnKey(static_cast<gui::UINT>(msg.wParam), msg.lParam);
            return true;
        }
        return false;
    }
    gui::LRESULT WindowProc(const gui::Msg& msg) override
    {
        if (msg.id == WM_APP_OPEN_APP) {
            opened.push_back(static_cast<int>(msg.lParam));
            return 0;
        }
        return TopWindow::WindowProc(msg);
    }
};

// 13 apps (the online build's list in the old style) on a 700 x 450 screen with 200 x 100 icons
// 10 pixels apart: 3 columns, 4 rows, two pages.
class HomeScreenTest : public testing::Test {
protected:
    HomeScreenTest() : driver({700, 450}) {}

    void SetUp() override
    {
        savedLayout = layoutGlobals;
        savedSkin = widgets::GetSkin();
        savedBackground = widgets::GetGdiResourceSet().fillBrushes[0];
        widgets::GetGdiResourceSet().fillBrushes[0] = gui::Brush::Solid(gui::Rgb(0, 0, 0));
        widgets::GetGdiResourceSet().pageDotColour = gui::Rgb(255, 255, 255);
        ResetLayout(layoutGlobals, 2, false, false);
        widgets::Skin& skin = widgets::GetSkin();
        skin.iconWidth = 200;
        skin.iconHeight = 100;
        skin.iconSpacingX = 10;
        skin.iconSpacingY = 0;
        skin.iconTop = 0;
        GetInstrument().SetAcqcoreBuild(true);
        ScreenLauncher::LastLauncherApp() = 0;
        ASSERT_TRUE(host.CreateTop({0, 0, 700, 450}, gui::WS_VISIBLE, L"host"));
        OpenLauncher();
    }
    void TearDown() override
    {
        launcher.reset();
        host.DestroyWindow();
        GetInstrument().SetAcqcoreBuild(false);
        widgets::GetSkin() = savedSkin;
        widgets::GetGdiResourceSet().fillBrushes[0] = savedBackground;
        layoutGlobals = savedLayout;
    }

    void OpenLauncher()
    {
        launcher = std::make_unique<ScreenLauncher>();
        ASSERT_TRUE(launcher->CreateScreen(&host, {0, 0, 700, 450}));
        host.screen = launcher.get();
        driver.RunUntilIdle();
    }

    int FocusedIndex() const
    {
        const auto& buttons = launcher->Buttons();
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            if (buttons[i]->HasFocus()) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }
    void FocusIndex(int index)
    {
        launcher->ShowPageOf(static_cast<std::size_t>(index));
        launcher->Buttons()[static_cast<std::size_t>(index)]->SetFocus();
        driver.RunUntilIdle();
    }

    gui::test::Driver driver;
    Host host;
    std::unique_ptr<ScreenLauncher> launcher;
    LayoutGlobals savedLayout;
    widgets::Skin savedSkin;
    gui::Brush savedBackground;
};

TEST_F(HomeScreenTest, ThirteenAppsMakeTwoPagesOfThreeByFour)
{
    ASSERT_EQ(launcher->Buttons().size(), 13u);
    EXPECT_EQ(launcher->Columns(), 3);
    EXPECT_EQ(launcher->Rows(), 4);
    EXPECT_EQ(launcher->ButtonsPerPage(), 12);
    EXPECT_EQ(launcher->Pages(), 2);
    EXPECT_EQ(FocusedIndex(), 0);
    // The grid is centred: (700 - 3 * 210) / 2 + 5 = 40.
    EXPECT_EQ(launcher->Buttons()[0]->NormalRect(), (gui::Rect{40, 0, 240, 100}));
    EXPECT_EQ(launcher->Buttons()[5]->NormalRect(), (gui::Rect{460, 100, 660, 200}));
    EXPECT_TRUE(launcher->Buttons()[11]->IsVisible());
    EXPECT_FALSE(launcher->Buttons()[12]->IsVisible());
    // The second page's only button sits where the first page's first one does.
    EXPECT_EQ(launcher->Buttons()[12]->NormalRect(), launcher->Buttons()[0]->NormalRect());
    EXPECT_EQ(launcher->PageDots().size(), 2u);
}

TEST_F(HomeScreenTest, ArrowsWalkTheGridAcrossPages)
{
    struct Step {
        int from;
        int vk;
        int to;
    };
    // Down runs down a column, then to the next column's top, then to the next page; indices that
    // hold no button are skipped. Up runs the other way round.
    const Step steps[] = {
        {0, gui::VK_RIGHT, 1},  {12, gui::VK_RIGHT, 0}, {0, gui::VK_LEFT, 12}, {5, gui::VK_LEFT, 4},
        {0, gui::VK_DOWN, 3},   {9, gui::VK_DOWN, 1},   {11, gui::VK_DOWN, 12}, {12, gui::VK_DOWN, 0},
        {3, gui::VK_UP, 0},     {1, gui::VK_UP, 9},     {0, gui::VK_UP, 12},    {12, gui::VK_UP, 11},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message() << step.from << " key " << step.vk);
        FocusIndex(step.from);
        driver.Press(step.vk);
        EXPECT_EQ(FocusedIndex(), step.to);
        EXPECT_EQ(launcher->CurrentPage(), step.to / 12);
        EXPECT_TRUE(launcher->Buttons()[static_cast<std::size_t>(step.to)]->IsVisible());
    }
}

TEST_F(HomeScreenTest, TabAndF10TurnThePage)
{
    driver.Press(gui::VK_TAB);
    EXPECT_EQ(FocusedIndex(), 12);
    EXPECT_FALSE(launcher->Buttons()[0]->IsVisible());
    driver.Press(gui::VK_TAB);  // no third page
    EXPECT_EQ(FocusedIndex(), 12);
    driver.Press(gui::VK_F10);
    EXPECT_EQ(FocusedIndex(), 0);
    driver.Press(gui::VK_F10);  // no page before the first
    EXPECT_EQ(FocusedIndex(), 0);
}

TEST_F(HomeScreenTest, EnterAsksTheMainWindowToOpenTheFocusedApp)
{
    FocusIndex(2);
    driver.Press(gui::VK_RETURN);
    ASSERT_EQ(host.opened.size(), 1u);
    EXPECT_EQ(host.opened[0], static_cast<int>(launcher->Buttons()[2]->Id()));
    EXPECT_EQ(host.opened[0], GetInstrument().GetAvailableApps()[2]);
}

TEST_F(HomeScreenTest, AClickOnTheSecondDotShowsTheSecondPage)
{
    const gui::Rect dot = launcher->PageDots()[1];
    driver.Click({dot.left + dot.Width() / 2, dot.top + dot.Height() / 2});
    EXPECT_EQ(launcher->CurrentPage(), 1);
    EXPECT_EQ(FocusedIndex(), 12);
    // Only the current page's dot is filled with the dot colour.
    const gui::Point middle{dot.Width() / 2, dot.Height() / 2};
    EXPECT_EQ(driver.Snapshot(dot).Pixel(middle.x, middle.y), gui::Rgb(255, 255, 255));
    EXPECT_EQ(driver.Snapshot(launcher->PageDots()[0]).Pixel(middle.x, middle.y), gui::Rgb(0, 0, 0));
}

TEST_F(HomeScreenTest, ASwipeLeftWiderThanTheDotsTurnsToTheNextPage)
{
    const int strip = launcher->PageDots()[1].right - launcher->PageDots()[0].left;
    driver.Drag({600, 200}, {600 - strip - 20, 200});
    EXPECT_EQ(launcher->CurrentPage(), 1);
    driver.Drag({100, 200}, {100 + strip + 20, 200});
    EXPECT_EQ(launcher->CurrentPage(), 0);
}

TEST_F(HomeScreenTest, TheNextHomeScreenFocusesTheAppFocusedLast)
{
    FocusIndex(12);
    const int app = static_cast<int>(launcher->Buttons()[12]->Id());
    launcher.reset();
    EXPECT_EQ(ScreenLauncher::LastLauncherApp(), app);
    OpenLauncher();
    EXPECT_EQ(FocusedIndex(), 12);
    EXPECT_EQ(launcher->CurrentPage(), 1);
}

TEST(HomeScreenApps, HiddenAppsOfIconsJsonGetNoButton)
{
    const std::vector<int> offered{1, 2, 3, 4};
    struct Case {
        const char* json;
        std::vector<int> visible;
    };
    const Case cases[] = {
        {R"({"hidden": {"route": true, "runup": false}})", {1, 3, 4}},
        {R"({"hidden": {"route": "yes", "balancer": 1}})", {1, 2, 3, 4}},  // only true hides
        {R"({"hidden": {"route": true)", {1, 2, 3, 4}},                    // broken: nothing hidden
        {R"({"hidden": ["route"]})", {1, 2, 3, 4}},
        {"", {1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(VisibleApps(offered, c.json), c.visible);
    }
}

}  // namespace
