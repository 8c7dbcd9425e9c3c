#pragma once

#include "utils/Hook.hpp"

#include <string>

// The message boxes the shell shows: through the registered function (tests) or else the
// program's message box while the main window is open; without either the box is only logged and
// answers as a box that could not be made (2, not Yes).

// Button flags of the message box.
inline constexpr int BOX_OK = 0x20;
inline constexpr int BOX_YES_NO = 0x0C;
inline constexpr int BOX_ANSWER_YES = 0x08;
inline constexpr int BOX_ANSWER_CLOSED = 2;

// heading, message, buttons → the pressed button's flag.
utils::Hook<int(const std::wstring&, const std::wstring&, int)>& ShellMessageBoxHook();

void ShowOkBox(const std::wstring& heading, const std::wstring& message);
// The same box with its top edge at `top` (main window client coordinates; 0: centred), for a
// box that must leave what the screen shows in its middle readable.
void ShowOkBoxAt(const std::wstring& heading, const std::wstring& message, int top);
// A box with other buttons (the CMsgDlg button flags); the pressed button's flag.
int ShowShellBox(const std::wstring& heading, const std::wstring& message, int buttons);
// True only when the answer was Yes.
bool AskYesNo(const std::wstring& heading, const std::wstring& message = {});
