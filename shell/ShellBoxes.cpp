#include "shell/ShellBoxes.hpp"

#include "utils/Logger.hpp"

utils::Hook<int(const std::wstring&, const std::wstring&, int)>& ShellMessageBoxHook()
{
    static utils::Hook<int(const std::wstring&, const std::wstring&, int)> hook;
    return hook;
}

namespace {

int ShowBox(const std::wstring& heading, const std::wstring& message, int buttons)
{
    if (const auto box = ShellMessageBoxHook().Get()) {
        return box(heading, message, buttons);
    }
    appLog.WriteFormatted(0, L"Message: %s %s", heading, message);
    return BOX_ANSWER_CLOSED;
}

}  // namespace

void ShowOkBox(const std::wstring& heading, const std::wstring& message) { ShowBox(heading, message, BOX_OK); }

bool AskYesNo(const std::wstring& heading, const std::wstring& message)
{
    return ShowBox(heading, message, BOX_YES_NO) == BOX_ANSWER_YES;
}
