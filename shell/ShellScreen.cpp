/*
 * Supplies the default behaviour shared by the screens: creation with focus, the mapping of keys
 * to virtual handlers, and the two ways back to the home screen. A derived screen overrides the
 * handlers, while OnKey decides which one runs.
 */
#include "shell/ShellScreen.hpp"

bool ShellScreen::CreateScreen(gui::Window* parent, const gui::Rect& rect)
{
    if (!Create(parent, rect, gui::WS_CHILD | gui::WS_VISIBLE | gui::WS_CLIPSIBLINGS | gui::WS_TABSTOP, 1)) {
        return false;
    }
    SetFocus();
    return true;
}

bool ShellScreen::OnKey(gui::UINT vk, gui::LPARAM keyData)
{
    const bool repeated = (keyData & (gui::LPARAM{1} << 30)) != 0;
    switch (vk) {
    // Arrows come before the repeat test, so holding one down keeps moving.
    case gui::VK_LEFT:
    case gui::VK_UP:
    case gui::VK_RIGHT:
    case gui::VK_DOWN: OnArrowKey(vk); return true;
    default: break;
    }
    // Repeats of other keys are swallowed as used, so a held key acts once.
    if (repeated) {
        return true;
    }
    switch (vk) {
    case gui::VK_TAB: return OnTabKey();
    case gui::VK_RETURN: return OnEnterKey();
    case gui::VK_ESCAPE: return OnEscapeKey();
    case gui::VK_F1 + 2: return OnF3Key();
    case gui::VK_F1 + 4: return OpenMenu1();
    case gui::VK_F1 + 5: return OpenSensorsMenu();
    case gui::VK_F1 + 6: return OpenMenu3();
    case gui::VK_F1 + 7: return OpenMainMenu();
    case gui::VK_F1 + 8: return OnBack();
    case gui::VK_F10: return OnF10Key();
    default: return false;
    }
}

bool ShellScreen::OnBack()
{
    // Reports the key as used even when leaving is refused, whereas GoHome returns false there.
    if (IsBusy() || !CanLeave()) {
        return true;
    }
    Leave(false);
    if (Parent()) {
        Parent()->Post(WM_APP_OPEN_APP, 0, 0);
    }
    return true;
}

bool ShellScreen::GoHome()
{
    if (IsBusy() || !CanLeave()) {
        return false;
    }
    Leave(false);
    if (Parent()) {
        Parent()->Post(WM_APP_OPEN_APP, 0, 0);
    }
    return true;
}
