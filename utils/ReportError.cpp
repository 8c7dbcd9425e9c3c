/*
 * Builds an error text and hands it to a message box hook that the user interface fills in,
 * falling back to the log when the hook has no function to call.
 */
#include "utils/ReportError.hpp"

#include "platform/Format.hpp"
#include "utils/Logger.hpp"
#include "text/TextCatalogue.hpp"

namespace utils {

Hook<ShowMessageBoxFunction>& ErrorMessageBox()
{
    // Created on first call, so it can be registered at any point of program start.
    static Hook<ShowMessageBoxFunction> hook;
    return hook;
}

std::wstring ErrorReportText(std::wstring_view title, std::wstring_view message)
{
    if (title.empty()) {
        return std::wstring(message);
    }
    return platform::FormatWide(L"%s: %s", title, message);
}

void ReportError(std::wstring_view title, std::wstring_view message)
{
    const std::wstring heading = texts::Messages.Error;
    const std::wstring text = ErrorReportText(title, message);
    if (!ErrorMessageBox().Call(heading, text, 0)) {
        appLog.WriteFormatted(0, L"utils::ReportError: %s", text);
    }
}

}  // namespace utils
