/*
 * Funnels the shell's message boxes through one function, ShowBox, which picks the registered
 * hook, the real dialog or the log, in that order. The public functions only choose the buttons
 * and interpret the answer.
 */
#include "shell/ShellBoxes.hpp"

#include "platform/gui/Ui.hpp"
#include "shell/WindowGeometry.hpp"
#include "utils/Logger.hpp"
#include "widgets/CMsgDlg.hpp"

utils::Hook<int(const std::wstring&, const std::wstring&, int)>& ShellMessageBoxHook()
{
    static utils::Hook<int(const std::wstring&, const std::wstring&, int)> hook;
    return hook;
}

namespace {

int ShowBox(const std::wstring& heading, const std::wstring& message, int buttons, int top = 0)
{
    // The hook takes precedence even when a main window is open, and it is not told the top
    // position.
    if (const auto box = ShellMessageBoxHook().Get()) {
        return box(heading, message, buttons);
    }
    if (const gui::Window* main = MainWindow(); main && main->IsLive() && gui::Ui::Get()) {
        widgets::CMsgDlg dialog(heading, static_cast<unsigned>(buttons), top, message);
        return static_cast<int>(dialog.DoModal());
    }
    appLog.WriteFormatted(0, L"Message: %s %s", heading, message);
    return BOX_ANSWER_CLOSED;
}

}  // namespace

void ShowOkBox(const std::wstring& heading, const std::wstring& message) { ShowBox(heading, message, BOX_OK); }

void ShowOkBoxAt(const std::wstring& heading, const std::wstring& message, int top)
{
    ShowBox(heading, message, BOX_OK, top);
}

int ShowShellBox(const std::wstring& heading, const std::wstring& message, int buttons)
{
    return ShowBox(heading, message, buttons);
}

bool AskYesNo(const std::wstring& heading, const std::wstring& message)
{
    // A closed or merely logged box differs from Yes and so counts as a refusal.
    return ShowBox(heading, message, BOX_YES_NO) == BOX_ANSWER_YES;
}
