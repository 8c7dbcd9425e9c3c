/*
 * Builds a main window on a headless loop, with the key bar of one interface style, so that screen
 * tests can press keys and see what the screen does. A key-down travels from the driver to
 * TestMain, which hands it to the current screen; requests that the screen sends back end in the
 * list and counter of TestMain. TestScreen is steered through its public flags and function slots
 * and read through its counters and call log. ScreenFixture overwrites the shared layoutGlobals
 * and the shared key bars, so SetUp and TearDown must stay matched for each style.
 */
#pragma once

#include "platform/gui/Window.hpp"
#include "shell/Screen.hpp"
#include "support/GuiDriver.hpp"
#include "utils/LayoutGlobals.hpp"
#include "widgets/BtnKeyboard.hpp"
#include "widgets/CMyButton.hpp"
#include "widgets/FnKeyBar.hpp"
#include "widgets/GuiMetrics.hpp"
#include "widgets/Skin.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace screentest {

// Stands in for the main dialog: hands every key to the current screen, refreshes its keys on
// request and records what the screens ask of it.
class TestMain : public gui::TopWindow {
public:
    // Keeps both raw parameters beside the id, so a test can tell two requests with the same id
    // apart.
    struct Posted {
        gui::UINT id;
        gui::WPARAM wParam;
        gui::LPARAM lParam;
    };
    // Grows in order of arrival and is not cleared here; a test with several steps compares Count
    // before and after a step, or clears the list itself.
    std::vector<Posted> posted;
    int refreshes = 0;

    bool PreTranslateMessage(gui::Msg& msg) override
    {
        // The result of OnKey is not looked at: with a current screen the key-down counts as
        // handled. Key-ups, and key-downs while there is no screen, go on to the base class.
        if (msg.id == gui::WM_KEYDOWN) {
            if (Screen* screen = GetCurrentScreen()) {
                screen->OnKey(static_cast<int>(msg.wParam), msg.lParam);
                return true;
            }
        }
        return gui::TopWindow::PreTranslateMessage(msg);
    }
    gui::LRESULT WindowProc(const gui::Msg& msg) override
    {
        if (msg.id == WM_REFRESH_KEYS) {
            // Counted before the screen is looked up, so a request that arrives with no current
            // screen still shows.
            ++refreshes;
            if (Screen* screen = GetCurrentScreen()) {
                screen->UpdateKeyBar();
            }
            return 0;
        }
        // These are recorded and stop here. A WM_CLOSE sent by a screen is noted without the base
        // class acting on it, so the test can go on using the window.
        if (msg.id == WM_OPEN_APP || msg.id == WM_GO_HOME || msg.id == gui::WM_CLOSE) {
            posted.push_back({msg.id, msg.wParam, msg.lParam});
            return 0;
        }
        return gui::TopWindow::WindowProc(msg);
    }
    int Count(gui::UINT id) const
    {
        int n = 0;
        for (const Posted& p : posted) {
            n += p.id == id ? 1 : 0;
        }
        return n;
    }
};

// A screen whose operations record their calls; key set-up by default follows the home screen's
// pattern (menu keys, list keys, else the test's own map).
class TestScreen : public Screen {
public:
    int contentCreated = 0;
    int leaves = 0;
    int afterKeys = 0;
    int setupKeysCalls = 0;
    int setupSoftKeysCalls = 0;
    bool busy = false;
    bool canLeave = true;
    std::vector<int> arrows;
    // One line per call, the name first and then the arguments with spaces between:
    // OnMenu1Chosen(3, 7, L"abc") gives "menu1 3 7 abc".
    std::vector<std::wstring> calls;
    // The screen's own keys when no list is open.
    std::function<void(TestScreen&)> ownKeys;
    // Runs after whichever map SetupSoftKeys chose, also with a menu or list open, whereas ownKeys
    // is left out then.
    std::function<void(TestScreen&)> ownSoftKeys;
    std::function<void(widgets::MyListBox&)> fillMenu1;

    void CreateContent() override { ++contentCreated; }
    void Leave(int) override { ++leaves; }
    std::wstring GetTitle() override { return L"Test"; }
    bool IsBusy() override { return busy; }
    bool CanLeave() override { return canLeave; }
    widgets::LayerWndRecPreview* GetPreviewLayer() override { return nullptr; }
    bool OnAfterKey() override
    {
        ++afterKeys;
        return true;
    }
    bool OnArrowKey(int code) override
    {
        arrows.push_back(code);
        return true;
    }
    void SetupKeys() override
    {
        ++setupKeysCalls;
        // The menu is asked for first, so it keeps the keys even if a select list is there too.
        // The test's own map comes into play only when neither exists.
        if (GetMenuList()) {
            SetMenuListKeys();
        } else if (GetTopSelectList()) {
            SetSelectListKeys(false);
        } else {
            // Keys bound by the map before this one would otherwise stay beside the new ones.
            widgets::FnKeyBar::ClearKeys();
            for (int index : {widgets::FnKeyBar::UP, widgets::FnKeyBar::DOWN, widgets::FnKeyBar::LEFT, widgets::FnKeyBar::RIGHT}) {
                // The last branch needs no test of its own because the loop runs over these four
                // indexes only. The bar is given the address of a handler inside the screen, so
                // the screen has to outlive the binding.
                widgets::Ftion* h = index == widgets::FnKeyBar::UP     ? &Handlers().up
                                    : index == widgets::FnKeyBar::DOWN ? &Handlers().down
                                    : index == widgets::FnKeyBar::LEFT ? &Handlers().left
                                                                       : &Handlers().right;
                widgets::FnKeyBar::SetKey(index, nullptr, true, nullptr, h);
            }
            if (ownKeys) {
                ownKeys(*this);
            }
        }
    }
    void SetupSoftKeys() override
    {
        ++setupSoftKeysCalls;
        if (GetMenuList()) {
            SetMenuListSoftKeys();
        } else if (GetTopSelectList()) {
            SetSelectListSoftKeys();
        } else {
            widgets::BtnKeyboard& bar = widgets::BtnKeyboard::Main();
            for (int key : {widgets::BtnKeyboard::UP_KEY, widgets::BtnKeyboard::DOWN_KEY, widgets::BtnKeyboard::LEFT_KEY,
                            widgets::BtnKeyboard::RIGHT_KEY, widgets::BtnKeyboard::OK_KEY, 5, 9}) {
                bar.SetKeyState(key, true, 0);
            }
        }
        if (ownSoftKeys) {
            ownSoftKeys(*this);
        }
    }
    void FillMenu1(widgets::MyListBox& menu) override
    {
        if (fillMenu1) {
            fillMenu1(menu);
        }
    }
    void OnMenu1Chosen(int menuId, int rowId, const std::wstring& text) override
    {
        calls.push_back(L"menu1 " + std::to_wstring(menuId) + L" " + std::to_wstring(rowId) + L" " + text);
    }
    void OnBaseListChosen(int code, int listId, int rowId, const std::wstring& text) override
    {
        calls.push_back(L"base " + std::to_wstring(code) + L" " + std::to_wstring(listId) + L" " + std::to_wstring(rowId) + L" " + text);
    }
    void OnOverlayListChosen(int code, int listId, int rowId, const std::wstring& text) override
    {
        calls.push_back(L"overlay " + std::to_wstring(code) + L" " + std::to_wstring(listId) + L" " + std::to_wstring(rowId) + L" " + text);
    }
    bool OnOverlayListKey1() override
    {
        calls.push_back(L"overlayKey1");
        return true;
    }
    bool OnBaseListKey1() override
    {
        calls.push_back(L"baseKey1");
        return true;
    }
    bool OnOverlayListProperties() override
    {
        calls.push_back(L"overlayProperties");
        return true;
    }
    bool OnEnterKey() override
    {
        calls.push_back(L"enter");
        return true;
    }
};

// A main window on the headless loop in one interface style with its key bar: the soft keys in
// the old style, the instrument-key bar in the new.
class ScreenFixture : public testing::Test {
protected:
    // The size 1280 by 800 comes back in SetUp as layout text, as window rectangle and for the
    // metrics; change them together.
    explicit ScreenFixture(int style) : driver({1280, 800}), m_style(style) {}

    void SetUp() override
    {
        // Copied before anything is overwritten. A failing ASSERT below skips the test body but
        // not TearDown, which then already has the right values to put back.
        saved = layoutGlobals;
        layoutGlobals = LayoutGlobals();
        layoutGlobals.screenWidthText = L"1280";
        layoutGlobals.screenHeightText = L"800";
        ResetLayout(layoutGlobals, m_style, true, false);
        ASSERT_TRUE(main.CreateTop({0, 0, 1280, 800}, gui::WS_VISIBLE, L"main"));
        ApplyWindowGeometry(layoutGlobals, &main);
        // Skin, metrics and key images are shared, not owned by the fixture, so they are set up
        // again for this style and size instead of keeping what an earlier test left.
        widgets::GetSkin().Reset();
        widgets::GetGuiMetrics().Init(layoutGlobals, {1280, 800});
        widgets::LoadKeyImages();
        widgets::BtnKeyboard::ResetForTests();
        if (m_style >= 2) {
            ASSERT_TRUE(widgets::FnKeyBar::Create(&main));
        } else {
            ASSERT_TRUE(widgets::GetBtnWindows().Create(&main));
            widgets::CreateSharedLabels();
            // Attach takes the button window, so the window has to be created first.
            widgets::BtnKeyboard::Main().Attach(&widgets::GetBtnWindows());
            widgets::BtnKeyboard::Main().Reset(1);
        }
        // Repeats come 100 ms after the press, then every 10 ms.
        driver.ui().SetKeyRepeat(100, 10);
        // Works off what the creation left in the queue, so a test starts from a quiet loop.
        driver.RunUntilIdle();
    }
    void TearDown() override
    {
        // Takes down what the same style test built in SetUp. The main window is a member and
        // still exists here, so the bars go before their parent.
        if (m_style >= 2) {
            widgets::FnKeyBar::Destroy();
        } else {
            widgets::DestroySharedLabels();
            widgets::GetBtnWindows().DestroyButtons();
            widgets::BtnKeyboard::ResetForTests();
        }
        layoutGlobals = saved;
    }

    bool NewStyle() const { return m_style >= 2; }
    // A key held for `repeats` auto-repeats, then let go.
    void Hold(int vk, int repeats)
    {
        driver.KeyDown(vk);
        // With 3 repeats the clock moves 100 + 10 * 2 = 120 ms, which gives repeats at 100, 110
        // and 120. With 0 no time passes, and the check keeps repeats - 1 from turning negative
        // before the unsigned cast.
        if (repeats > 0) {
            driver.Advance(100 + 10 * static_cast<std::uint32_t>(repeats - 1));
        }
        driver.KeyUp(vk);
    }
    // Opens the base or overlay list with rows 1..n and lays it out as a screen does.
    static widgets::MySelectDlg& OpenList(Screen& screen, bool overlay, int rows, int id)
    {
        overlay ? screen.ShowOverlayList(id) : screen.ShowBaseList(id);
        // Dereferenced unchecked: the Show call above must have opened the list.
        widgets::MySelectDlg& list = overlay ? *screen.GetOverlayList() : *screen.GetBaseList();
        list.enterAllowed = true;
        list.enterLabel = L"OK";
        list.escAllowed = true;
        list.escLabel = L"Cancel";
        // Text and row id agree, so "row 3" has id 3; with rows at 0 the list stays empty.
        for (int i = 1; i <= rows; ++i) {
            list.AddTextRow(L"row " + std::to_wstring(i), i);
        }
        // Both calls come last, once the rows and the Enter and Esc settings are in place, so that
        // the list and the key bar are worked out from the finished state.
        screen.RefreshTopList();
        screen.UpdateKeyBar();
        return list;
    }

    // Declared before main, hence constructed before it and destroyed after it: the window lives
    // wholly within the life of the loop.
    gui::test::Driver driver;
    TestMain main;
    LayoutGlobals saved;

private:
    int m_style;
};

// The parameter is the style number itself: 2 and above builds the new bar, lower values the soft
// keys.
class ScreenInBothStyles : public ScreenFixture, public testing::WithParamInterface<int> {
protected:
    ScreenInBothStyles() : ScreenFixture(GetParam()) {}
};

}  // namespace screentest
