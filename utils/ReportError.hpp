#pragma once

#include "utils/Hook.hpp"

#include <string>
#include <string_view>

// Shows an error text to the user in the program's message box (OK button only), as the
// calculator pages and the balancer do when an entered value is refused.
namespace utils {

// The message box of the user interface: heading, text and top position (0 = centred
// vertically); returns when the user closes it. Registered by the user interface at start.
using ShowMessageBoxFunction = void(const std::wstring& heading, const std::wstring& text, int top);
Hook<ShowMessageBoxFunction>& ErrorMessageBox();

// "title: message", or the message alone for an empty title, under the heading "Error".
// Without a registered message box the text goes to the log.
void ReportError(std::wstring_view title, std::wstring_view message);

// The text ReportError shows.
std::wstring ErrorReportText(std::wstring_view title, std::wstring_view message);

}  // namespace utils
