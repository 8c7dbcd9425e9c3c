#pragma once

#include "platform/gui/Window.hpp"

#include <string>

// What the main window asks of the screen it shows (the home screen or one app screen): a child
// window over the display area that takes the instrument keys and is told when it opens and
// when it is left. Every operation has a harmless default.
class ShellScreen : public gui::Window {
public:
    ShellScreen() = default;
    ~ShellScreen() override = default;

    // Creates the window as the visible child of the main window over the rectangle, control
    // id 1, and gives it the focus.
    bool CreateScreen(gui::Window* parent, const gui::Rect& rect);

    // An instrument key: the virtual-key code and the key message's lParam (bit 30: repeat). True
    // when the screen used it.
    virtual bool OnKey(gui::UINT vk, gui::LPARAM keyData);

    // Prepares leaving (stop measuring, save); `closing` when the program ends.
    virtual void Leave(bool closing) { (void)closing; }
    virtual bool IsBusy() const { return false; }
    virtual bool CanLeave() const { return true; }
    virtual void OnOpened() {}
    virtual void UpdateKeyBar() {}
    virtual void OnSelectKeyPage(int page) { (void)page; }
    virtual bool CanGoHome() const { return !IsBusy(); }
    // Leaves to the home screen: Leave, then WM_APP+0x0A (0, 0) to the main window. False when
    // the screen is busy or cannot be left.
    virtual bool GoHome();
    virtual void BeforePrintScreen() {}
    virtual void AfterPrintScreen() {}
    virtual std::wstring GetTitle() const { return {}; }
    virtual int GetHeaderItemCount() const { return 1; }

    // Key operations of the classic routing; true when used.
    virtual bool OnArrowKey(gui::UINT vk) { (void)vk; return false; }
    virtual bool OnEnterKey() { return false; }
    virtual bool OnEscapeKey() { return false; }
    virtual bool OnTabKey() { return false; }
    virtual bool OnF3Key() { return false; }
    virtual bool OnF10Key() { return false; }
    virtual bool OpenMenu1() { return false; }
    virtual bool OpenSensorsMenu() { return false; }
    virtual bool OpenMenu3() { return false; }
    virtual bool OpenMainMenu() { return false; }
    // The exit key (F9): leave to the home screen unless busy.
    virtual bool OnBack();

    // The rectangle below the header (the whole client area until the screen has a header).
    virtual gui::Rect GetWorkRect() const { return ClientRect(); }
};

// The private messages of the main window.
inline constexpr gui::UINT WM_APP_MEASUREMENT_END = gui::WM_APP + 0x08;
inline constexpr gui::UINT WM_APP_OPEN_APP = gui::WM_APP + 0x0A;
inline constexpr gui::UINT WM_APP_POWER_OFF_QUESTION = gui::WM_APP + 0x14;
inline constexpr gui::UINT WM_APP_INPUT_PROGRESS = gui::WM_APP + 0x15;
inline constexpr gui::UINT WM_APP_USB_MANAGER = gui::WM_APP + 0x1D;
inline constexpr gui::UINT WM_APP_REFRESH_KEYS = gui::WM_APP + 0x1E;
inline constexpr gui::UINT WM_APP_KEY_PAGE = gui::WM_APP + 0x20;
inline constexpr gui::UINT WM_APP_GO_HOME = gui::WM_APP + 0x24;
inline constexpr gui::UINT WM_APP_PRINT_SCREEN = gui::WM_APP + 0x25;
