#pragma once

#include "utils/Hook.hpp"

#include <string>

// The message boxes the shell shows: through the program's message box once one is registered;
// without one the box is only logged and answers as a closed box would (2, cancelled).

inline constexpr int BOX_OK = 0;
inline constexpr int BOX_YES_NO = 12;
inline constexpr int BOX_ANSWER_YES = 6;
inline constexpr int BOX_ANSWER_NO = 7;
inline constexpr int BOX_ANSWER_CLOSED = 2;

// heading, message, buttons → the pressed button's flag.
utils::Hook<int(const std::wstring&, const std::wstring&, int)>& ShellMessageBoxHook();

void ShowOkBox(const std::wstring& heading, const std::wstring& message);
// True only when the answer was Yes.
bool AskYesNo(const std::wstring& heading, const std::wstring& message = {});
