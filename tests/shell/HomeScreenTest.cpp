#include "instrument/Instrument.hpp"
#include "platform/gui/Window.hpp"
#include "shell/ScreenLauncher.hpp"
#include "ScreenFixture.hpp"
#include "widgets/BtnKeyboard.hpp"
#include "widgets/CMyStatusBar.hpp"
#include "utils/LayoutGlobals.hpp"
#include "widgets/GdiResourceSet.hpp"
#include "widgets/MySelectDlg.hpp"
#include "widgets/Skin.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using screentest::ScreenFixture;
using screentest::TestMain;

// 13 apps (the online build's list in the old style) on the display area of the new interface
// style, with icons sized so that 3 columns and 4 rows fit: two pages.
class HomeScreenTest : public ScreenFixture {
protected:
    explicit HomeScreenTest(int style = 2) : ScreenFixture(style) {}

    void SetUp() override
    {
        ScreenFixture::SetUp();
        savedSkin = widgets::GetSkin();
        savedBackground = widgets::GetGdiResourceSet().fillBrushes[0];
        widgets::GetGdiResourceSet().fillBrushes[0] = gui::Brush::Solid(gui::Rgb(0, 0, 0));
        widgets::GetGdiResourceSet().pageDotColour = gui::Rgb(255, 255, 255);
        GetInstrument().SetAcqcoreBuild(true);
        ScreenLauncher::LastLauncherApp() = 0;
        // The work area of a home screen decides the icon size.
        OpenLauncher();
        work = launcher->GetWorkRect();
        launcher.reset();
        widgets::Skin& skin = widgets::GetSkin();
        skin.iconSpacingX = 10;
        skin.iconSpacingY = 0;
        skin.iconWidth = work.Width() / 3 - 10;
        skin.iconTop = work.top;
        skin.iconHeight = (work.bottom - work.top) / 4 - 20;
        OpenLauncher();
    }
    void TearDown() override
    {
        launcher.reset();
        GetInstrument().SetAcqcoreBuild(false);
        widgets::GetSkin() = savedSkin;
        widgets::GetGdiResourceSet().fillBrushes[0] = savedBackground;
        ScreenFixture::TearDown();
    }

    void OpenLauncher()
    {
        launcher = std::make_unique<ScreenLauncher>();
        ASSERT_TRUE(launcher->Create(&main));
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
    // The point in main-window coordinates of a point of the home screen.
    gui::Point OnScreen(gui::Point p) const
    {
        const gui::Rect placed = launcher->NormalRect();
        return {p.x + placed.left, p.y + placed.top};
    }

    std::unique_ptr<ScreenLauncher> launcher;
    gui::Rect work;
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
    // The grid is centred in the work area, one icon height plus gap per row.
    const widgets::Skin& skin = widgets::GetSkin();
    const int x0 = work.left + (work.right - 3 * (skin.iconWidth + 10) - work.left) / 2 + 5;
    EXPECT_EQ(launcher->Buttons()[0]->NormalRect(), (gui::Rect{x0, work.top, x0 + skin.iconWidth, work.top + skin.iconHeight}));
    EXPECT_EQ(launcher->Buttons()[5]->NormalRect().left, x0 + 2 * (skin.iconWidth + 10));
    EXPECT_EQ(launcher->Buttons()[5]->NormalRect().top, work.top + skin.iconHeight);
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

TEST_F(HomeScreenTest, TheNextAndPreviousModesTurnThePage)
{
    launcher->OnTabKey();
    driver.RunUntilIdle();
    EXPECT_EQ(FocusedIndex(), 12);
    EXPECT_FALSE(launcher->Buttons()[0]->IsVisible());
    launcher->OnTabKey();  // no third page
    EXPECT_EQ(FocusedIndex(), 12);
    launcher->OnF10Key();
    EXPECT_EQ(FocusedIndex(), 0);
    launcher->OnF10Key();  // no page before the first
    EXPECT_EQ(FocusedIndex(), 0);
}

TEST_F(HomeScreenTest, EnterAsksTheMainWindowToOpenTheFocusedApp)
{
    FocusIndex(2);
    driver.Press(gui::VK_RETURN);
    ASSERT_EQ(main.Count(WM_OPEN_APP), 1);
    EXPECT_EQ(main.posted[0].lParam, static_cast<int>(launcher->Buttons()[2]->Id()));
    EXPECT_EQ(main.posted[0].lParam, GetInstrument().GetAvailableApps()[2]);
}

TEST_F(HomeScreenTest, AClickOnTheSecondDotShowsTheSecondPage)
{
    const gui::Rect dot = launcher->PageDots()[1];
    driver.Click(OnScreen({dot.left + dot.Width() / 2, dot.top + dot.Height() / 2}));
    EXPECT_EQ(launcher->CurrentPage(), 1);
    EXPECT_EQ(FocusedIndex(), 12);
    // Only the current page's dot is filled with the dot colour.
    const gui::Point middle{dot.Width() / 2, dot.Height() / 2};
    const gui::Rect first = launcher->PageDots()[0];
    const gui::Point at = OnScreen({dot.left, dot.top}), firstAt = OnScreen({first.left, first.top});
    EXPECT_EQ(driver.Snapshot({at.x, at.y, at.x + dot.Width(), at.y + dot.Height()}).Pixel(middle.x, middle.y),
              gui::Rgb(255, 255, 255));
    EXPECT_EQ(driver.Snapshot({firstAt.x, firstAt.y, firstAt.x + dot.Width(), firstAt.y + dot.Height()})
                  .Pixel(middle.x, middle.y),
              gui::Rgb(0, 0, 0));
}

TEST_F(HomeScreenTest, ASwipeLeftWiderThanTheDotsTurnsToTheNextPage)
{
    const int strip = launcher->PageDots()[1].right - launcher->PageDots()[0].left;
    const gui::Point right = OnScreen({work.right - 20, work.top + 10});
    const gui::Point left = OnScreen({work.left + 20, work.bottom - 10});
    driver.Drag(right, {right.x - strip - 20, right.y});
    EXPECT_EQ(launcher->CurrentPage(), 1);
    driver.Drag(left, {left.x + strip + 20, left.y});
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

class OldStyleHomeScreenTest : public HomeScreenTest {
protected:
    OldStyleHomeScreenTest() : HomeScreenTest(1) {}
};

TEST_F(OldStyleHomeScreenTest, SoftKeysTurnThePagesAndArrowsWalk)
{
    ASSERT_EQ(launcher->Pages(), 2);
    ASSERT_NE(launcher->GetMainBar(), nullptr);
    EXPECT_EQ(launcher->GetMainBar()->GetItemText(0, widgets::CMyStatusBar::TEXT_LEFT), L"Select Mode");
    const widgets::BtnKeyboard& bar = widgets::BtnKeyboard::Main();
    EXPECT_FALSE(bar.Face(widgets::BtnKeyboard::SHIFT_KEY, 0).enabled);  // no page before the first
    EXPECT_TRUE(bar.Face(widgets::BtnKeyboard::TAB_KEY, 0).enabled);
    driver.Press(gui::VK_TAB);
    EXPECT_EQ(FocusedIndex(), 12);
    EXPECT_TRUE(widgets::BtnKeyboard::Main().Face(widgets::BtnKeyboard::SHIFT_KEY, 0).enabled);
    // F10 comes as a system key, which the stand-in main window does not route.
    launcher->OnKey(gui::VK_F10, 0);
    EXPECT_EQ(FocusedIndex(), 0);
    driver.Press(gui::VK_DOWN);
    EXPECT_EQ(FocusedIndex(), 3);
    driver.Press(gui::VK_LEFT);
    EXPECT_EQ(FocusedIndex(), 2);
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

// The global menu's lists over the home screen lie above it: the home screen paints its whole
// area, so a list under it would show its title and keys but none of its rows.
TEST_F(HomeScreenTest, TheSignalSourceAndProfilesListsAreDrawnOverTheHomeScreen)
{
    for (const bool sources : {true, false}) {
        SCOPED_TRACE(sources ? "signal source" : "profiles");
        sources ? launcher->OpenSignalSourceList() : launcher->OpenProfilesList();
        driver.RunUntilIdle();
        widgets::MySelectDlg* list = launcher->GetOverlayList();
        ASSERT_NE(list, nullptr);
        ASSERT_TRUE(list->IsVisible());
        ASSERT_GE(list->RowCount(), 1);
        // Below the rows: the list's background, not the home screen's (black here).
        const gui::Rect area = list->WindowRect();
        const gui::Point inside = main.ScreenToClient(gui::Point{area.left + 4, area.bottom - 4});
        EXPECT_NE(driver.ui().Screen().Pixel(inside.x, inside.y), gui::Rgb(0, 0, 0));
        launcher->CloseOverlayList(true);
        driver.RunUntilIdle();
    }
}
