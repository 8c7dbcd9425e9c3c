/*
 * Drives screens stacked over the fixture's main window and checks who gets the keys, how a screen
 * is left, and which list heights and volume values it works out. A test creates a TestScreen on
 * main, opens lists or a menu on it, and sends keys through the driver or straight to OnKey and
 * OnKeyClassic. It then reads the calls the screen recorded, the messages posted to main and the
 * state of the key bar. The key bars, status bars and metrics are shared by the screens, and
 * UpdateKeyBar brings the keys in line after a test has changed a screen's or list's options. The
 * ScreenInBothStyles cases run with style 1 (old) and style 2 (new); OldStyleScreen and
 * NewStyleScreen fix one of the two.
 */
#include "shell/Screen.hpp"

#include "ScreenFixture.hpp"
#include "widgets/CMyButton.hpp"
#include "widgets/DlgFind.hpp"
#include "text/TextCatalogue.hpp"

#include <gtest/gtest.h>

#include <utility>

using namespace screentest;
using widgets::BtnKeyboard;
using widgets::FnKeyBar;

namespace {

// The function key codes run on from VK_F1, so the offset is the key's number less one: F9 is
// VK_F1 + 8.
constexpr int VK_F2 = gui::VK_F1 + 1, VK_F3 = gui::VK_F1 + 2, VK_F5 = gui::VK_F1 + 4, VK_F9 = gui::VK_F1 + 8;

// For behaviour that exists in style 1 only, such as the BtnKeyboard soft keys and OnKeyClassic.
class OldStyleScreen : public ScreenFixture {
protected:
    OldStyleScreen() : ScreenFixture(1) {}
};

// ---- screen stack and life cycle ---------------------------------------------------------------

TEST_P(ScreenInBothStyles, ScreensStackAndTheOneBelowBecomesCurrentWithFreshKeysWhenTheTopGoes)
{
    TestScreen lower;
    ASSERT_TRUE(lower.Create(&main));
    EXPECT_EQ(lower.contentCreated, 1);
    EXPECT_EQ(GetCurrentScreen(), &lower);
    EXPECT_EQ(lower.NormalRect(), widgets::GetGuiMetrics().contentArea);
    {
        TestScreen upper;
        ASSERT_TRUE(upper.Create(&main));
        ASSERT_EQ(GetScreenStack().size(), 2u);
        EXPECT_EQ(GetCurrentScreen(), &upper);
        EXPECT_EQ(widgets::CMyStatusBar::CurrentMainBar(), upper.GetMainBar());
        EXPECT_EQ(widgets::CMyStatusBar::CurrentSecondBar(), upper.GetSecondBar());
        // Creating the two screens may already have refreshed and set keys, so both counts are
        // taken just before the upper screen goes and only the difference is checked.
        const int refreshesBefore = main.refreshes;
        const int setupsBefore = lower.setupKeysCalls;
        // The window goes here while its object lives on, so the stack must let go of the screen
        // at the window's end and not wait for the destructor.
        upper.DestroyWindow();
        EXPECT_EQ(GetCurrentScreen(), &lower);
        ASSERT_EQ(GetScreenStack().size(), 1u);
        EXPECT_EQ(widgets::CMyStatusBar::CurrentMainBar(), lower.GetMainBar());
        // In the new style the screen below must set its keys again, exactly once, when it becomes
        // current. The old style is not held to this.
        if (NewStyle()) {
            EXPECT_EQ(main.refreshes, refreshesBefore + 1);
            EXPECT_EQ(lower.setupKeysCalls, setupsBefore + 1);
        }
    }
    lower.DestroyWindow();
    EXPECT_EQ(GetCurrentScreen(), nullptr);
    EXPECT_TRUE(GetScreenStack().empty());
    EXPECT_EQ(widgets::CMyStatusBar::CurrentMainBar(), nullptr);
}

TEST_P(ScreenInBothStyles, ListTitleGoesToTheSecondBarInTheNewStyleAndToTheMainBarInTheOld)
{
    TestScreen screen;
    ASSERT_TRUE(screen.Create(&main));
    widgets::CMyStatusBar& mainBar = *screen.GetMainBar();
    widgets::CMyStatusBar& secondBar = *screen.GetSecondBar();
    const int displayTop = widgets::GetGuiMetrics().contentArea.top;
    // The bar's bottom counts from the top of the content area, so displayTop is added before
    // comparing. Argument 1 asks for the top below the second bar, which lies lower only in the
    // new style; in the old style both arguments give the same line.
    EXPECT_EQ(GetWorkAreaTop(0), displayTop + mainBar.NormalRect().bottom);
    EXPECT_EQ(GetWorkAreaTop(1), NewStyle() ? displayTop + secondBar.NormalRect().bottom : GetWorkAreaTop(0));

    screen.ShowBaseList(1);
    screen.GetBaseList()->title = L"Select profile";
    screen.GetBaseList()->AddTextRow(L"Factory", 3);
    screen.RefreshTopList();
    // The list may start lower than the bars but must not cover them, hence "at least" and not
    // "equal".
    EXPECT_GE(screen.GetBaseList()->NormalRect().top, GetWorkAreaTop(1));
    if (NewStyle()) {
        EXPECT_EQ(secondBar.GetTitle(), L"Select profile");
        EXPECT_TRUE(secondBar.IsVisible());
    } else {
        // With no second bar in the old style, the title is expected as the left text of the last
        // item on the main bar.
        EXPECT_EQ(mainBar.GetItemText(mainBar.LastItemIndex(), widgets::CMyStatusBar::TEXT_LEFT), L"Select profile");
        EXPECT_FALSE(secondBar.IsVisible());
    }
    // With no list left there is no title to show, so once the header is updated the second bar
    // must be hidden in both styles.
    screen.CloseAll();
    screen.UpdateHeader();
    EXPECT_FALSE(secondBar.IsVisible());
}

TEST_P(ScreenInBothStyles, DestroyingTheObjectTakesTheScreenOffTheStackAndItsHandlersOffTheKeyMap)
{
    TestScreen lower;
    ASSERT_TRUE(lower.Create(&main));
    {
        TestScreen upper;
        ASSERT_TRUE(upper.Create(&main));
        // Puts the upper screen's handlers on the key map, so that there is something to take off
        // when the object ends with this block.
        upper.UpdateKeyBar();
    }
    EXPECT_EQ(GetCurrentScreen(), &lower);
    ASSERT_EQ(GetScreenStack().size(), 1u);
    // The key map holds no handler of the destroyed screen; in the new style the screen below
    // has set its keys again and takes the arrow.
    driver.KeyDown(gui::VK_UP);
    driver.KeyUp(gui::VK_UP);
    if (NewStyle()) {
        // Exactly one arrow is expected: a press without repeats counts once, and it reaches the
        // screen only if its keys were set up again.
        EXPECT_EQ(lower.arrows, std::vector<int>{gui::VK_UP});
    }
}

// ---- list focus ---------------------------------------------------------------------------------

TEST_P(ScreenInBothStyles, OverlayListTakesTheFocusOverTheBaseListWhichComesBackWhenItCloses)
{
    TestScreen screen;
    ASSERT_TRUE(screen.Create(&main));
    // The arguments after the screen are: overlay or base list, the number of rows, and the list's
    // number, which comes back in the recorded calls.
    widgets::MySelectDlg& base = OpenList(screen, false, 3, 1);
    EXPECT_TRUE(base.IsVisible());
    EXPECT_TRUE(base.HasFocus());
    // The screen under its lists stays in view but takes no input.
    EXPECT_TRUE(screen.IsVisible());
    EXPECT_FALSE(screen.IsEnabled());

    widgets::MySelectDlg& overlay = OpenList(screen, true, 2, 6);
    EXPECT_TRUE(overlay.HasFocus());
    EXPECT_TRUE(overlay.IsEnabled());
    EXPECT_FALSE(base.IsVisible());
    EXPECT_FALSE(screen.IsEnabled());
    // Both styles hide the base list under an overlay; only the old style is also held to
    // disabling it.
    if (!NewStyle()) {
        EXPECT_FALSE(base.IsEnabled());
    }

    screen.CloseOverlayList(true);
    EXPECT_EQ(screen.GetOverlayList(), nullptr);
    EXPECT_TRUE(base.IsVisible());
    EXPECT_TRUE(base.IsEnabled());
    EXPECT_TRUE(base.HasFocus());

    // With the last list gone the screen itself must take input and focus again, or it would stay
    // visible but deaf to keys.
    screen.CloseAll();
    EXPECT_EQ(screen.GetBaseList(), nullptr);
    EXPECT_TRUE(screen.IsVisible());
    EXPECT_TRUE(screen.IsEnabled());
    EXPECT_TRUE(screen.HasFocus());
}

TEST_P(ScreenInBothStyles, KeysMoveTheOverlayListNotTheBaseListAndEnterReportsTheOverlayRow)
{
    TestScreen screen;
    ASSERT_TRUE(screen.Create(&main));
    widgets::MySelectDlg& base = OpenList(screen, false, 5, 1);
    widgets::MySelectDlg& overlay = OpenList(screen, true, 5, 6);
    driver.KeyDown(gui::VK_DOWN);
    driver.KeyUp(gui::VK_DOWN);
    // Both lists start at row 0 and have five rows, so a Down sent to the wrong list would show as
    // 0 here and 1 in the base list.
    EXPECT_EQ(overlay.GetSelectedIndex(), 1);
    EXPECT_EQ(base.GetSelectedIndex(), 0);
    driver.KeyDown(gui::VK_RETURN);
    driver.KeyUp(gui::VK_RETURN);
    ASSERT_FALSE(screen.calls.empty());
    // The 6 is the list number given to OpenList; "2 row 2" is the row at index 1, as rows are
    // numbered from 1 while indexes start at 0.
    EXPECT_EQ(screen.calls.back(), L"overlay 1 6 2 row 2");
}

// ---- arrow repeat --------------------------------------------------------------------------------

TEST_P(ScreenInBothStyles, HeldArrowMovesTheListOnThePressThenOnEveryFourthRepeat)
{
    TestScreen screen;
    ASSERT_TRUE(screen.Create(&main));
    widgets::MySelectDlg& list = OpenList(screen, false, 20, 1);
    ASSERT_EQ(list.GetSelectedIndex(), 0);
    struct Case {
        int repeats;
        int moves;
    };
    // The press moves; repeats 4 and 8 move; repeats 1-3, 5-7 and 9 are swallowed.
    const Case cases[] = {{0, 1}, {3, 1}, {4, 2}, {9, 3}};
    // The selection is not reset between the cases, so the moves add up: 1, 2, 4 and then 7, well
    // inside the 20 rows.
    int expected = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.repeats);
        // Each call is a new press followed by its repeats, and the count of repeats must start
        // again with it. If the three swallowed repeats of the second case were carried over, the
        // next case would move too early.
        Hold(gui::VK_DOWN, c.repeats);
        expected += c.moves;
        EXPECT_EQ(list.GetSelectedIndex(), expected);
    }
}

TEST_F(OldStyleScreen, HeldArrowWithoutListReachesTheScreenOnThePressThenOnEveryFourthRepeat)
{
    // Old style through the screen's own table.
    TestScreen screen;
    ASSERT_TRUE(screen.Create(&main));
    screen.UpdateKeyBar();
    Hold(gui::VK_LEFT, 8);
    // The press, repeat 4 and repeat 8 give three arrows; the six repeats between them are
    // swallowed.
    EXPECT_EQ(screen.arrows, (std::vector<int>{gui::VK_LEFT, gui::VK_LEFT, gui::VK_LEFT}));
    EXPECT_EQ(screen.GetArrowAcceleration(), 3);
    // A fresh press without repeats must bring the acceleration back to 1, so that one tap after a
    // long hold is not taken as part of it.
    Hold(gui::VK_LEFT, 0);
    EXPECT_EQ(screen.GetArrowAcceleration(), 1);
}

// ---- disabled keys -------------------------------------------------------------------------------

TEST_P(ScreenInBothStyles, DisabledKeyDoesNothingWithOrWithoutAList)
{
    TestScreen screen;
    // One lambda serves both hooks and picks the key bar by style. It runs as part of the screen's
    // key setup, so the disabled Down belongs to the keys that UpdateKeyBar sets.
    auto disableDown = [this](TestScreen&) {
        if (NewStyle()) {
            FnKeyBar::DisableKey(FnKeyBar::DOWN);
        } else {
            BtnKeyboard::Main().SetKeyState(BtnKeyboard::DOWN_KEY, false, 0);
        }
    };
    ASSERT_TRUE(screen.Create(&main));
    screen.ownKeys = disableDown;
    screen.ownSoftKeys = disableDown;
    // The hooks were given after Create, so the keys must be set once more for them to take
    // effect.
    screen.UpdateKeyBar();
    Hold(gui::VK_DOWN, 0);
    EXPECT_TRUE(screen.arrows.empty());
    // Up must still arrive. Without this check the empty list of arrows above could also mean that
    // no key reaches the screen at all.
    Hold(gui::VK_UP, 0);
    EXPECT_EQ(screen.arrows, std::vector<int>{gui::VK_UP});

    // Over a list the list's own key map must be overridden too.
    widgets::MySelectDlg& list = OpenList(screen, false, 5, 1);
    // Disabled directly and only after the list is open, so that this comes on top of the keys set
    // for the list.
    if (NewStyle()) {
        FnKeyBar::DisableKey(FnKeyBar::DOWN);
    } else {
        BtnKeyboard::Main().SetKeyState(BtnKeyboard::DOWN_KEY, false, 0);
    }
    // OnKey reports a disabled key as handled although nothing moves. OnKeyClassic, in the next
    // test, returns false for the same key.
    EXPECT_TRUE(screen.OnKey(gui::VK_DOWN, 0));
    EXPECT_EQ(list.GetSelectedIndex(), 0);
}

TEST_F(OldStyleScreen, OldStyleDisabledSoftKeyIsNotHandledOverAList)
{
    TestScreen screen;
    ASSERT_TRUE(screen.Create(&main));
    widgets::MySelectDlg& list = OpenList(screen, false, 5, 1);
    BtnKeyboard::Main().SetKeyState(BtnKeyboard::DOWN_KEY, false, 0);
    EXPECT_FALSE(screen.OnKeyClassic(gui::VK_DOWN, 0));
    EXPECT_EQ(list.GetSelectedIndex(), 0);
    // F4 has no soft key and always passes.
    EXPECT_TRUE(screen.OnKeyClassic(gui::VK_F1 + 3, 0));
}

// ---- old-style table -----------------------------------------------------------------------------

TEST_F(OldStyleScreen, OldStyleListKeysGoToCustomKeysFindMultiSelectionAndProperties)
{
    TestScreen screen;
    ASSERT_TRUE(screen.Create(&main));
    widgets::MySelectDlg& list = OpenList(screen, true, 4, 5);
    list.customKey1Label = L"Edit";
    list.SetMultiSelect(true);
    list.offersProperties = true;
    // The label, multi-selection and properties were set after the list was opened; this call
    // brings the soft keys in line with them.
    screen.UpdateKeyBar();
    // Labels are compared by address: the face refers to the catalogue's own text, so the check
    // does not depend on the wording. MultiOff is shown while marking is off, MultiOn once F3 has
    // turned it on.
    EXPECT_EQ(BtnKeyboard::Main().Face(BtnKeyboard::F3_KEY, 0).labelRef, &texts::Buttons.MultiOff);

    EXPECT_TRUE(screen.OnKeyClassic(VK_F2, 0));
    EXPECT_EQ(screen.calls, std::vector<std::wstring>{L"overlayKey1"});
    EXPECT_TRUE(screen.OnKeyClassic(VK_F3, 0));
    EXPECT_TRUE(list.IsMarking());
    // Toggling the marking is followed by a key update before the faces are read, and Cancel must
    // now have its label too.
    screen.UpdateKeyBar();
    EXPECT_EQ(BtnKeyboard::Main().Face(BtnKeyboard::F3_KEY, 0).labelRef, &texts::Buttons.MultiOn);
    EXPECT_EQ(BtnKeyboard::Main().Face(BtnKeyboard::CANCEL_KEY, 0).labelRef, &texts::Buttons.Cancel);
    // Right shows the properties in the old style instead of moving the list.
    EXPECT_TRUE(screen.OnKeyClassic(gui::VK_RIGHT, 0));
    EXPECT_EQ(screen.calls.back(), L"overlayProperties");
    // Unknown keys are not handled; F9 leaves.
    EXPECT_FALSE(screen.OnKeyClassic('Q', 0));
}

TEST_F(OldStyleScreen, OldStyleMenuKeyOpensTheMenuEnterChoosesAndASecondPressCloses)
{
    TestScreen screen;
    // Fills the menu when it is opened, so it has to be set before the menu key is pressed. The
    // numbers 11 and 12 are the row ids that are reported on a choice.
    screen.fillMenu1 = [](widgets::MyListBox& menu) {
        menu.AddTextRow(L"First", 11);
        menu.AddTextRow(L"Second", 12);
    };
    ASSERT_TRUE(screen.Create(&main));
    screen.UpdateKeyBar();
    driver.KeyDown(VK_F5);
    driver.KeyUp(VK_F5);
    ASSERT_NE(screen.GetMenuList(), nullptr);
    EXPECT_TRUE(screen.GetMenuList()->HasFocus());
    // An open menu takes over the soft keys: OK is on to choose a row, and Left is off.
    EXPECT_TRUE(BtnKeyboard::Main().Face(BtnKeyboard::OK_KEY, 0).enabled);
    EXPECT_FALSE(BtnKeyboard::Main().Face(BtnKeyboard::LEFT_KEY, 0).enabled);
    driver.KeyDown(gui::VK_DOWN);
    driver.KeyUp(gui::VK_DOWN);
    driver.KeyDown(gui::VK_RETURN);
    driver.KeyUp(gui::VK_RETURN);
    EXPECT_EQ(screen.GetMenuList(), nullptr);
    // Down moves from First to Second and Enter takes it, so id 12 and its text are recorded. The
    // menu closes with the choice and the focus returns to the screen.
    EXPECT_EQ(screen.calls, std::vector<std::wstring>{L"menu1 1 12 Second"});
    EXPECT_TRUE(screen.HasFocus());

    driver.KeyDown(VK_F5);
    driver.KeyUp(VK_F5);
    ASSERT_NE(screen.GetMenuList(), nullptr);
    // The same key that opened the menu closes it again; this also shows that the menu can be
    // reopened after a choice.
    driver.KeyDown(VK_F5);
    driver.KeyUp(VK_F5);
    EXPECT_EQ(screen.GetMenuList(), nullptr);
}

// ---- leaving -------------------------------------------------------------------------------------

TEST_F(OldStyleScreen, BackLeavesOnlyAnIdleScreenThatAgreesAndAsksForTheHomeScreen)
{
    struct Case {
        bool busy;
        bool canLeave;
        bool leaves;
    };
    // All four combinations: only the screen that is not busy and agrees to leave may go.
    const Case cases[] = {{false, true, true}, {true, true, false}, {false, false, false}, {true, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.busy << c.canLeave);
        // Delivers what the previous case may have left in the queue and only then clears the
        // record, so that the counts below belong to this case alone.
        driver.RunUntilIdle();
        main.posted.clear();
        TestScreen screen;
        screen.fillMenu1 = [](widgets::MyListBox& menu) { menu.AddTextRow(L"First", 11); };
        ASSERT_TRUE(screen.Create(&main));
        screen.UpdateKeyBar();
        screen.busy = c.busy;
        screen.canLeave = c.canLeave;
        // The menu is opened so that a refused Back can be seen to leave it alone.
        screen.OpenMenu1();
        screen.UpdateKeyBar();
        driver.KeyDown(VK_F9);
        driver.KeyUp(VK_F9);
        EXPECT_EQ(screen.leaves, c.leaves ? 1 : 0);
        EXPECT_EQ(main.Count(WM_OPEN_APP), c.leaves ? 1 : 0);
        if (c.leaves) {
            // Zero in both parameters is how the message asks for the home screen.
            EXPECT_EQ(main.posted[0].wParam, 0u);
            EXPECT_EQ(main.posted[0].lParam, 0);
        } else {
            // The menu stays as it was.
            EXPECT_NE(screen.GetMenuList(), nullptr);
        }
        // The direct call must give the same answer as the key did. It comes last because leaving
        // again could change the counts checked above.
        EXPECT_EQ(screen.LeaveToHome(), c.leaves);
    }
}

TEST_P(ScreenInBothStyles, ModalScreenEndsItsLoopOnGoHomeAndSendsTheScreenBelowHome)
{
    TestScreen lower;
    ASSERT_TRUE(lower.Create(&main));
    TestScreen modal;
    // RunModal returns only when its loop has ended, so the way out has to be queued beforehand;
    // the task then runs inside that loop, with the modal screen on top.
    driver.ui().PostTask([&] {
        EXPECT_EQ(GetCurrentScreen(), &modal);
        EXPECT_TRUE(modal.IsModal());
        EXPECT_TRUE(modal.GoHome());
    });
    // The loop's result for going home is 2.
    EXPECT_EQ(modal.RunModal(&main), 2);
    EXPECT_EQ(modal.leaves, 1);
    EXPECT_EQ(GetCurrentScreen(), &lower);
    // The request to the screen below goes through the main window as a posted message, so the
    // queue is run before counting. WM_OPEN_APP must not appear: the modal screen hands on the
    // request instead of opening the home screen itself.
    driver.RunUntilIdle();
    EXPECT_EQ(main.Count(WM_GO_HOME), 1);
    EXPECT_EQ(main.Count(WM_OPEN_APP), 0);
}

// ---- key pages (new style) -----------------------------------------------------------------------

class NewStyleScreen : public ScreenFixture {
protected:
    // Style 2, where keys are set through FnKeyBar and a screen can have several key pages.
    NewStyleScreen() : ScreenFixture(2) {}
};

TEST_F(NewStyleScreen, ScreenWithAPageSelectorGetsTabAndBackReturnsToTheMainPage)
{
    TestScreen screen;
    screen.ownKeys = [](TestScreen& s) {
        // The selectors are set on page 0 only. Pages 1 and 3 must still count as available when
        // one of them is shown, or Tab could not go on from 1 to 3.
        if (s.GetKeyPage() == 0) {
            FnKeyBar::SetKeyText(0, L"Zoom", true, nullptr, s.PageSelector(1));
            FnKeyBar::SetKeyText(3, L"Cursor", true, nullptr, s.PageSelector(3));
        }
    };
    ASSERT_TRUE(screen.Create(&main));
    screen.UpdateKeyBar();
    EXPECT_TRUE(screen.HasKeyPages());
    EXPECT_TRUE(screen.IsKeyPageAvailable(1));
    // No selector names page 2, so it is not available and Tab skips it.
    EXPECT_FALSE(screen.IsKeyPageAvailable(2));
    EXPECT_TRUE(FnKeyBar::IsKeyEnabledAt(FnKeyBar::TAB));
    EXPECT_FALSE(FnKeyBar::IsKeyEnabledAt(FnKeyBar::BACK));

    // Tab walks the available pages 1, 3 and back to 0.
    const KeyPage walk[] = {1, 3, 0};
    for (KeyPage page : walk) {
        Hold(gui::VK_TAB, 0);
        EXPECT_EQ(screen.GetKeyPage(), page);
    }
    // F2 is the key at index 0, which holds the selector for page 1.
    Hold(VK_F2, 0);
    EXPECT_EQ(screen.GetKeyPage(), 1);
    EXPECT_TRUE(FnKeyBar::IsKeyEnabledAt(FnKeyBar::BACK));
    Hold(gui::VK_BACK, 0);
    EXPECT_EQ(screen.GetKeyPage(), 0);
    EXPECT_FALSE(FnKeyBar::IsKeyEnabledAt(FnKeyBar::BACK));

    // The main window's key-page message selects the page and refreshes the keys at once.
    const int refreshes = main.refreshes;
    screen.OnSelectKeyPage(3);
    EXPECT_EQ(screen.GetKeyPage(), 3);
    EXPECT_EQ(main.refreshes, refreshes + 1);
    EXPECT_TRUE(FnKeyBar::IsKeyEnabledAt(FnKeyBar::BACK));
}

TEST_F(NewStyleScreen, WithoutPageSelectorTabAndBackStayDisabled)
{
    TestScreen screen;
    ASSERT_TRUE(screen.Create(&main));
    screen.UpdateKeyBar();
    EXPECT_FALSE(screen.HasKeyPages());
    EXPECT_FALSE(FnKeyBar::IsKeyEnabledAt(FnKeyBar::TAB));
    EXPECT_FALSE(FnKeyBar::IsKeyEnabledAt(FnKeyBar::BACK));
    // Tab is pressed all the same, to show that the page stays put and not merely that the key
    // looks disabled.
    Hold(gui::VK_TAB, 0);
    EXPECT_EQ(screen.GetKeyPage(), 0);
}

TEST_F(NewStyleScreen, ScreensOwnHomeTabAndBackBindingsSurviveTheKeyRefresh)
{
    TestScreen screen;
    int own = 0;
    struct Counter {
        int* n;
        void Hit() { ++*n; }
    } counter{&own};
    widgets::FtionVoid<Counter> handler(&counter, &Counter::Hit);
    screen.ownKeys = [&](TestScreen& s) {
        // The page selector gives the screen key pages, for which the refresh would otherwise bind
        // Tab and Back itself; this makes it a real test that the screen's own bindings win.
        FnKeyBar::SetKeyText(0, L"Zoom", true, nullptr, s.PageSelector(1));
        for (int index : {FnKeyBar::HOME, FnKeyBar::TAB, FnKeyBar::BACK}) {
            FnKeyBar::SetKey(index, nullptr, true, nullptr, &handler);
        }
    };
    ASSERT_TRUE(screen.Create(&main));
    screen.UpdateKeyBar();
    for (int index : {FnKeyBar::HOME, FnKeyBar::TAB, FnKeyBar::BACK}) {
        // The handler is compared by address, so a different one that happened to act alike would
        // not pass.
        EXPECT_EQ(FnKeyBar::GetHandlerAt(index), &handler) << index;
    }
    Hold(gui::VK_HOME, 0);
    Hold(gui::VK_TAB, 0);
    Hold(gui::VK_BACK, 0);
    // One hit for each of the three keys. The page is still 0 and nothing was posted, so the
    // built-in actions did not run beside the screen's own.
    EXPECT_EQ(own, 3);
    EXPECT_EQ(screen.GetKeyPage(), 0);
    EXPECT_TRUE(main.posted.empty());
}

TEST_F(NewStyleScreen, HomeFollowsCanGoHomeAndLeavesTheScreen)
{
    struct HomeScreen : TestScreen {
        bool CanGoHome() override { return true; }
    } screen;
    ASSERT_TRUE(screen.Create(&main));
    screen.UpdateKeyBar();
    ASSERT_TRUE(FnKeyBar::IsKeyEnabledAt(FnKeyBar::HOME));
    Hold(gui::VK_HOME, 0);
    EXPECT_EQ(screen.leaves, 1);
    // There is no screen below, so leaving asks the main window to open the home screen; compare
    // the modal case, which sends WM_GO_HOME.
    EXPECT_EQ(main.Count(WM_OPEN_APP), 1);
}

TEST_F(NewStyleScreen, SelectListKeysFollowTheListsOptionsAndRows)
{
    TestScreen screen;
    ASSERT_TRUE(screen.Create(&main));
    widgets::MySelectDlg& list = OpenList(screen, true, 1, 6);
    list.hasPages = true;
    list.findAllowed = true;
    list.customKey2Label = L"Del";
    // Asked about the selected row, so the delete key depends on the selection: off for id 1, on
    // from id 2.
    list.customKey2Applies = [](const widgets::MySelectDlg& l) { return l.GetSelectedId() >= 2; };
    screen.UpdateKeyBar();
    // One row: no find, the delete key off for row 1, no up or down.
    EXPECT_EQ(FnKeyBar::GetFace(1).labelRef, &texts::Buttons.Find);
    EXPECT_FALSE(FnKeyBar::IsKeyEnabledAt(1));
    EXPECT_FALSE(FnKeyBar::IsKeyEnabledAt(2));
    EXPECT_FALSE(FnKeyBar::IsKeyEnabledAt(FnKeyBar::DOWN));
    EXPECT_TRUE(FnKeyBar::IsKeyEnabledAt(4));
    EXPECT_TRUE(FnKeyBar::IsKeyEnabledAt(FnKeyBar::ENTER));

    list.AddTextRow(L"row 2", 2);
    screen.UpdateKeyBar();
    EXPECT_TRUE(FnKeyBar::IsKeyEnabledAt(1));
    EXPECT_TRUE(FnKeyBar::IsKeyEnabledAt(FnKeyBar::DOWN));
    Hold(gui::VK_DOWN, 0);
    EXPECT_EQ(list.GetSelectedId(), 2);
    // The key was off for row 1 and is on now, although the test did not call UpdateKeyBar after
    // the move: changing the selection must refresh the keys.
    EXPECT_TRUE(FnKeyBar::IsKeyEnabledAt(2));
    EXPECT_EQ(FnKeyBar::GetKeyLabel(2), L"Del");
    // Page Down works from the extra code as well.
    EXPECT_EQ(FnKeyBar::GetHandler(gui::VK_NEXT), FnKeyBar::GetHandlerAt(5));
}

TEST_F(NewStyleScreen, FindSelectsTheRowChosenInTheFindDialog)
{
    TestScreen screen;
    ASSERT_TRUE(screen.Create(&main));
    widgets::MySelectDlg& list = OpenList(screen, false, 3, 6);
    list.findAllowed = true;
    screen.UpdateKeyBar();
    ASSERT_TRUE(FnKeyBar::IsKeyEnabledAt(1));
    ASSERT_EQ(FnKeyBar::GetHandlerAt(1), &screen.Handlers().find);
    // Inside the dialog: Down moves its list from the preselected row 1 to row 2, Enter takes it.
    std::vector<int> keys = {gui::VK_DOWN, gui::VK_RETURN};
    std::size_t next = 0;
    bool sawDialog = false;
    // The dialog runs its own loop inside FindInList, so its keys are fed from the idle callback.
    // Each call sends one key, down and up, and returns true for more to come; Down is thus
    // handled before Enter is sent. With the keys used up it returns false.
    driver.OnIdle([&] {
        if (next >= keys.size()) {
            return false;
        }
        // Looks for the dialog as parent of the focused window, since the focus sits on a child of
        // it. The flag keeps its value once set, because the dialog is gone by the time it is
        // checked.
        sawDialog = sawDialog || dynamic_cast<widgets::DlgFind*>(gui::Window::GetFocus()->Parent()) != nullptr;
        for (auto kind : {gui::InputEvent::Kind::KeyDown, gui::InputEvent::Kind::KeyUp}) {
            gui::InputEvent e;
            e.kind = kind;
            e.vk = keys[next];
            driver.ui().InjectInput(e);
        }
        ++next;
        return true;
    });
    EXPECT_TRUE(screen.FindInList());
    // The callback refers to local variables of this test, so it is taken off before they go out
    // of scope.
    driver.OnIdle({});
    EXPECT_TRUE(sawDialog);
    EXPECT_EQ(next, keys.size());
    EXPECT_EQ(list.GetSelectedTextCopy(), L"row 2");
}

TEST_F(NewStyleScreen, OpenMenuTakesTheArrowsEnterAndEscapeAndHomeClosesIt)
{
    TestScreen screen;
    screen.fillMenu1 = [](widgets::MyListBox& menu) {
        menu.AddTextRow(L"First", 11);
        menu.AddTextRow(L"Second", 12);
    };
    ASSERT_TRUE(screen.Create(&main));
    screen.OpenMenu1();
    screen.UpdateKeyBar();
    // Indexes 0 to 5 are the function keys; none of them may act on the screen while its menu is
    // open.
    for (int index = 0; index <= 5; ++index) {
        EXPECT_FALSE(FnKeyBar::IsKeyEnabledAt(index)) << index;
    }
    EXPECT_FALSE(FnKeyBar::IsKeyEnabledAt(FnKeyBar::LEFT));
    // Enter and Esc carry their labels, in the map and on the drawn key faces.
    const std::pair<int, const std::wstring*> labels[] = {{FnKeyBar::ENTER, &texts::Buttons.Ok},
                                                          {FnKeyBar::ESC, &texts::Buttons.Cancel}};
    for (const auto& [index, text] : labels) {
        SCOPED_TRACE(index);
        // An empty catalogue text would let the comparisons below pass on a key without a label.
        ASSERT_FALSE(text->empty());
        EXPECT_EQ(FnKeyBar::GetKeyLabel(index), *text);
        ASSERT_NE(FnKeyBar::Button(index), nullptr);
        EXPECT_EQ(FnKeyBar::Button(index)->LaidOutLabel(), *text);
    }
    Hold(gui::VK_DOWN, 0);
    Hold(gui::VK_RETURN, 0);
    EXPECT_EQ(screen.calls, std::vector<std::wstring>{L"menu1 1 12 Second"});
    EXPECT_EQ(screen.GetMenuList(), nullptr);

    // Both keys must close the menu without choosing. The call count of 1 below is still the
    // earlier choice, and the empty message record shows that Home closed the menu instead of
    // leaving the screen.
    for (int closer : {gui::VK_ESCAPE, gui::VK_HOME}) {
        SCOPED_TRACE(closer);
        screen.OpenMenu1();
        screen.UpdateKeyBar();
        ASSERT_NE(screen.GetMenuList(), nullptr);
        Hold(closer, 0);
        EXPECT_EQ(screen.GetMenuList(), nullptr);
        EXPECT_TRUE(screen.HasFocus());
    }
    EXPECT_EQ(screen.calls.size(), 1u);
    EXPECT_TRUE(main.posted.empty());
}

// ---- metrics and audio ---------------------------------------------------------------------------

TEST(ScreenListMetrics, SixHeightsFollowTheFontsTheMinimumsAndTheSpaceLimit)
{
    // A minimum of 0 leaves the heights to the fonts alone, and a limit of 1000 is too large to
    // cut any of them.
    struct Case {
        int a, b, d, minStatic, minDynamic, limit;
        widgets::ScreenListMetrics expected;
    };
    const Case cases[] = {
        // S = max(max(20, 36) + 2, 0) = 38, T = 5 + 40 = 45.
        {12, 20, 10, 0, 0, 1000, {56, 55, 72, 107, 152, 186}},
        // The configured minimums win over small fonts.
        {12, 20, 10, 100, 90, 1000, {118, 90, 107, 197, 287, 372}},
        // A short screen limits every box but the dynamic row.
        {12, 20, 10, 0, 0, 60, {56, 55, 59, 59, 59, 60}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        // The fixed 5 is the first term of T = 5 + 40 above. With the limit of 60 the first case's
        // 72, 107 and 152 come down to 59 and 186 to 60, while 56 and 55 fit already and stay.
        EXPECT_EQ(ComputeScreenListMetrics(c.a, c.b, c.d, 5, c.minStatic, c.minDynamic, c.limit), c.expected);
    }
}

TEST_F(NewStyleScreen, CreatingAScreenWritesTheListMetrics)
{
    // The metrics are shared and may hold values from an earlier screen; after clearing them,
    // anything above zero must come from this Create.
    widgets::GetGuiMetrics().screenList = {};
    TestScreen screen;
    ASSERT_TRUE(screen.Create(&main));
    EXPECT_GT(widgets::GetGuiMetrics().screenList.dynamicRowHeight, 0);
    EXPECT_GT(widgets::GetGuiMetrics().screenList.threeRowStaticBoxHeight, 0);
}

TEST_F(NewStyleScreen, VolumeKeysFollowTheAudioOutputAndStayOffWithoutIt)
{
    TestScreen screen;
    ASSERT_TRUE(screen.Create(&main));
    // With no audio output registered both answers are false, so neither volume key has anything
    // to do.
    EXPECT_FALSE(screen.IsVolumeAboveMin());
    EXPECT_FALSE(screen.IsVolumeBelowMax());
    screen.VolumeUp();  // nothing to change, nothing breaks

    int level = 0;
    bool overload = false;
    ScreenAudio& audio = GetScreenAudio();
    auto r1 = audio.getLevel.Register([&](int& out) {
        out = level;
        return true;
    });
    auto r2 = audio.setLevel.Register([&](int v) {
        // This output takes levels from -50 to 100 and ignores others; the same bounds are where
        // the volume keys must stop in the cases below.
        if (v >= -50 && v <= 100) {
            level = v;
        }
    });
    auto r3 = audio.isOverloaded.Register([&] { return overload; });
    struct Case {
        int level;
        bool aboveMin, belowMax;
        std::wstring label;
    };
    // The label counts from the lowest level, so it shows the level plus 50: -50 gives 0, 99 gives
    // 149 and 100 gives 150.
    const Case cases[] = {{-50, false, true, L"\U0001F508 0"}, {-49, true, true, L"\U0001F508 1"},
                          {99, true, true, L"\U0001F508 149"}, {100, true, false, L"\U0001F508 150"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        level = c.level;
        EXPECT_EQ(screen.IsVolumeAboveMin(), c.aboveMin);
        EXPECT_EQ(screen.IsVolumeBelowMax(), c.belowMax);
        EXPECT_EQ(screen.GetVolumeLabel(), c.label);
    }
    // A press changes the level by one: 10 goes up to 11, then twice down to 9.
    level = 10;
    screen.VolumeUp();
    EXPECT_EQ(level, 11);
    screen.VolumeDown();
    screen.VolumeDown();
    EXPECT_EQ(level, 9);
    overload = true;
    // On overload the text takes the place of the number, which would be 59 at level 9.
    EXPECT_EQ(screen.GetVolumeLabel(), L"\U0001F508 " + texts::Error.Overload);
}

// Runs each ScreenInBothStyles test once per style and ends its name in Old or New, so a failure
// shows the style it belongs to.
INSTANTIATE_TEST_SUITE_P(Styles, ScreenInBothStyles, testing::Values(1, 2),
                         [](const testing::TestParamInfo<int>& info) { return info.param >= 2 ? "New" : "Old"; });

}  // namespace
