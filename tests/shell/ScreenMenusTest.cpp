// The global menu of the screens and the shortcut keys that run its commands.
#include "ScreenFixture.hpp"

#include "instrument/InstrumentGlobals.hpp"
#include "shell/CKM7App.hpp"
#include "shell/ShellBoxes.hpp"
#include "utils/Hook.hpp"

#include <gtest/gtest.h>

namespace screentest {
namespace {

// The menu tests that need the grid form build the base fixture with 2; the list form below uses
// 1. The tests write straight into the process-wide globals, so SetUp keeps a copy and TearDown
// puts it back. App requests are cleared at both ends, so a request raised by one test cannot be
// read by the next.
class MenuScreen : public ScreenFixture {
protected:
    MenuScreen() : ScreenFixture(2) {}
    void SetUp() override
    {
        ScreenFixture::SetUp();
        savedGlobals = globals;
        ResetAppRequestsForTest();
    }
    void TearDown() override
    {
        globals = savedGlobals;
        ResetAppRequestsForTest();
        ScreenFixture::TearDown();
    }
    InstrumentGlobals savedGlobals;
};

// Same saving of globals as above, but with the base fixture built with 1: here OpenMainMenu
// leaves a list box open that GetMenuList returns, and the call comes back while the menu is still
// up.
class OldStyleMenuScreen : public ScreenFixture {
protected:
    OldStyleMenuScreen() : ScreenFixture(1) {}
    void SetUp() override
    {
        ScreenFixture::SetUp();
        savedGlobals = globals;
    }
    void TearDown() override
    {
        globals = savedGlobals;
        ScreenFixture::TearDown();
    }
    InstrumentGlobals savedGlobals;
};

TEST_F(MenuScreen, ShortcutKeysRunTheirCommandAndExitClosesTheMainWindow)
{
    struct Case {
        int command;
        bool windowMode;
        int answer;  // of the question on the instrument
        bool closes;
        int questions;
    };
    const Case cases[] = {
        {MENU_COMMAND_POWER_OFF, true, BOX_ANSWER_CLOSED, true, 0},  // in a window: no question
        {MENU_COMMAND_POWER_OFF, false, BOX_ANSWER_YES, true, 1},
        {MENU_COMMAND_POWER_OFF, false, BOX_ANSWER_CLOSED, false, 1},
        {MENU_COMMAND_LOG_OFF, true, BOX_ANSWER_YES, false, 0},  // log off is not offered
        {2, true, BOX_ANSWER_YES, false, 0},                     // Display: not in a window
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.command << " window " << c.windowMode);
        int questions = 0;
        // The registration lives for one round of the loop, so each case counts its own questions
        // and gets its own answer. The lambda holds references to the locals of this round and
        // must not outlive them.
        const utils::HookRegistration boxes = ShellMessageBoxHook().Register([&](const std::wstring&, const std::wstring&, int) {
            ++questions;
            return c.answer;
        });
        // The main window is shared by all cases; without clearing, a WM_CLOSE posted by the first
        // case would be counted again in the later ones.
        main.posted.clear();
        globals.virtualUseWindow = c.windowMode;
        // The command goes into the slot before the screen is created, and the slot's handler is
        // then invoked directly, so no key has to reach the screen.
        globals.shortcuts[0] = c.command;
        TestScreen screen;
        ASSERT_TRUE(screen.Create(&main));
        screen.Handlers().shortcuts[0].Invoke();
        driver.RunUntilIdle();
        EXPECT_EQ(main.Count(gui::WM_CLOSE), c.closes ? 1 : 0);
        EXPECT_EQ(questions, c.questions);
        // Holds for every row, also for the log-off command with the answer yes: in a window the
        // command neither asks nor leaves a request behind.
        EXPECT_FALSE(GetAppRequests().logOff);
    }
}

TEST_F(MenuScreen, ShortcutLabelsNameTheirCommands)
{
    globals.virtualUseWindow = true;
    globals.shortcuts[0] = MENU_COMMAND_POWER_OFF;
    // Command 0 marks an empty slot: its label is a single dot and the key is inactive.
    globals.shortcuts[1] = 0;
    globals.shortcuts[2] = 14;
    TestScreen screen;
    ASSERT_TRUE(screen.Create(&main));
    EXPECT_EQ(screen.GetShortcutText(0), L"Exit");
    EXPECT_EQ(screen.GetShortcutText(1), L".");
    EXPECT_EQ(screen.GetShortcutText(2), L"Graph Properties");
    EXPECT_TRUE(screen.IsShortcutActive(0));
    EXPECT_FALSE(screen.IsShortcutActive(1));
    // An index far past the slots must give false and not read beyond them.
    EXPECT_FALSE(screen.IsShortcutActive(99));
    // The name is looked up from the mode at the time of the call, so switching the flag turns
    // Exit into Power Off without a new screen. Numbers outside the commands, such as 32 and -1,
    // give the question marks.
    globals.virtualUseWindow = false;
    EXPECT_EQ(MenuCommandName(MENU_COMMAND_POWER_OFF), L"Power Off");
    EXPECT_EQ(MenuCommandName(32), L"???");
    EXPECT_EQ(MenuCommandName(-1), L"???");
}

TEST_F(MenuScreen, TheGridHoldsEveryCommandInItsOrderAndGivesTheKeysBack)
{
    globals.virtualUseWindow = true;
    TestScreen screen;
    ASSERT_TRUE(screen.Create(&main));
    const std::vector<MenuItemState> items = screen.BuildMainMenuItems(true);
    ASSERT_EQ(items.size(), 32u);
    // The place in the grid is not the command number: place 3 holds command 5. Code that goes
    // from a cell to its command has to read the item's command field.
    EXPECT_EQ(items[3].command, 5);
    EXPECT_FALSE(items[3].enabled);  // brightness
    EXPECT_EQ(items[29].command, MENU_COMMAND_POWER_OFF);
    EXPECT_TRUE(items[29].enabled);
    for (const MenuItemState& item : items) {
        if (item.command == 28) {
            EXPECT_TRUE(item.enabled);  // the calculator only in the grid
        }
    }
    EXPECT_FALSE(screen.IsMenuItemEnabled(28, false));

    // The grid opens over the screen; Esc closes it and the screen has the keys again.
    screen.UpdateKeyBar();
    screen.ActivateTopChild();
    bool shown = false;
    // OpenMainMenu returns only after the menu has closed, so the Escape key must be arranged
    // beforehand. The handler runs when the driver has nothing left to do: the first time it
    // presses the key and returns true, afterwards it returns false to say that it has no more
    // input.
    driver.OnIdle([&] {
        if (shown) {
            return false;
        }
        shown = true;
        driver.KeyDown(gui::VK_ESCAPE);
        driver.KeyUp(gui::VK_ESCAPE);
        return true;
    });
    EXPECT_TRUE(screen.OpenMainMenu());
    // The handler refers to a local variable, so it is taken out before that goes out of scope.
    driver.OnIdle(nullptr);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(screen.HasFocus());
    // The screen's keys work again.
    screen.arrows.clear();
    driver.KeyDown(gui::VK_DOWN);
    driver.KeyUp(gui::VK_DOWN);
    EXPECT_EQ(screen.arrows, std::vector<int>{gui::VK_DOWN});
    EXPECT_EQ(main.Count(gui::WM_CLOSE), 0);
}

TEST_F(OldStyleMenuScreen, OldStyleGlobalMenuListsItsRowsAndChoosingExitIsNotAmongThem)
{
    struct Case {
        bool windowMode;
        std::vector<int> ids;
    };
    const Case cases[] = {
        {true, {12, 1, 6, 13, 14, 9, 8, 7, 24, 23, 11}},
        {false, {12, 1, 6, 13, 14, 9, 8, 7, 24, 23, 2, 11}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.windowMode);
        globals.virtualUseWindow = c.windowMode;
        // Set explicitly because the expected rows below are for the speed check being off.
        globals.enableSpeedCheck = false;
        TestScreen screen;
        ASSERT_TRUE(screen.Create(&main));
        screen.UpdateKeyBar();
        ASSERT_TRUE(screen.OpenMainMenu());
        widgets::MyListBox* menu = screen.GetMenuList();
        ASSERT_NE(menu, nullptr);
        std::vector<int> ids;
        for (int i = 0; i < menu->GetRowCount(); ++i) {
            // Row ids are compared as a whole list, so a row that is missing, added or moved
            // fails. The two cases differ by id 2 alone, which is listed only outside a window.
            ids.push_back(menu->GetRowId(i));
        }
        EXPECT_EQ(ids, c.ids);
        // The menu lies over the screen, inside it and with room for its rows.
        const gui::Rect rect = menu->NormalRect();
        EXPECT_GT(rect.Width(), 0);
        EXPECT_GT(rect.Height(), 0);
        EXPECT_GE(rect.left, screen.NormalRect().left);
        EXPECT_LE(rect.right, screen.NormalRect().right);
        screen.CloseMenu(false);
    }
}


TEST_F(OldStyleMenuScreen, AMenuKeyTwiceClosesItsMenuAndAnotherReplacesIt)
{
    TestScreen screen;
    ASSERT_TRUE(screen.Create(&main));
    screen.UpdateKeyBar();
    screen.ActivateTopChild();
    // The fifth and sixth function keys open the lists with the ids 1 and 2. The sequence is first
    // key, second key, second key: open list 1, replace it by list 2, close list 2 and return the
    // focus to the screen.
    const int menu1 = gui::VK_F1 + 4;
    const int sensors = gui::VK_F1 + 5;
    driver.KeyDown(menu1);
    driver.KeyUp(menu1);
    ASSERT_NE(screen.GetMenuList(), nullptr);
    EXPECT_EQ(screen.GetMenuList()->Id(), 1u);
    driver.KeyDown(sensors);
    driver.KeyUp(sensors);
    ASSERT_NE(screen.GetMenuList(), nullptr);
    EXPECT_EQ(screen.GetMenuList()->Id(), 2u);
    driver.KeyDown(sensors);
    driver.KeyUp(sensors);
    EXPECT_EQ(screen.GetMenuList(), nullptr);
    EXPECT_TRUE(screen.HasFocus());
}

TEST_F(MenuScreen, InAWindowExitReplacesPowerOffAndTheInstrumentsOwnCommandsAreOff)
{
    struct Case {
        bool windowMode;
        std::wstring name26;
        bool display, keyboard, logOff;
    };
    const Case cases[] = {
        {true, L"Exit", false, false, false},
        {false, L"Power Off", true, true, true},
    };
    // This switch is separate from globals and is not restored by the fixture, so the test turns
    // it off again at its end. With it on, the window mode alone decides whether log off is
    // enabled.
    LogOffEnabled() = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.windowMode);
        globals.virtualUseWindow = c.windowMode;
        TestScreen screen;
        ASSERT_TRUE(screen.Create(&main));
        EXPECT_EQ(MenuCommandName(MENU_COMMAND_POWER_OFF), c.name26);
        for (bool inGrid : {false, true}) {
            EXPECT_EQ(screen.IsMenuItemEnabled(2, inGrid), c.display);
            EXPECT_EQ(screen.IsMenuItemEnabled(3, inGrid), c.keyboard);
            EXPECT_EQ(screen.IsMenuItemEnabled(MENU_COMMAND_LOG_OFF, inGrid), c.logOff);
            // Brightness never in the grid.
            if (inGrid) {
                EXPECT_FALSE(screen.IsMenuItemEnabled(5, inGrid));
            }
        }
    }
    LogOffEnabled() = false;
}

}  // namespace
}  // namespace screentest
