#pragma once

#include "utils/HookRegistration.hpp"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

// The exception of the utility layer and the application: an ordered list of texts, the most
// general first and each later one a cause. Constructing an error (not copying it) writes one
// line into `appLog`, so the log shows every error where it arises and every level of context.
// Handlers rethrow UtilsErrorUserAbort unchanged and wrap any other error with their context.
namespace utils {

class UtilsError {
public:
    UtilsError() = default;
    // Texts [message]; logs the detail, or the message when the detail is empty.
    UtilsError(std::wstring_view message, std::wstring_view detail);
    // Texts [message, the inner error's texts]; logs as above.
    UtilsError(std::wstring_view message, std::wstring_view detail, const UtilsError& inner);

    // Puts a text in front of / after the list; empty texts are never stored.
    void AddText(std::wstring_view text);
    void AddTextBack(std::wstring_view text);

    std::wstring GetText(std::wstring_view separator) const;
    std::wstring GetFirstText() const;
    const std::deque<std::wstring>& GetTexts() const { return m_texts; }

    // The message box: the first text as heading, the others joined with "\n" as the message.
    // Nothing is shown for an error without texts.
    void Show() const;

protected:
    std::deque<std::wstring> m_texts;
};

// An error with the system text of an errno code as its second text.
class UtilsErrorWinError : public UtilsError {
public:
    // Logs "%s / 0x%x / %s": detail or message, the code and its system text.
    UtilsErrorWinError(std::wstring_view message, std::wstring_view detail, int errorCode);
    // As above with errno, taken before anything else.
    UtilsErrorWinError(std::wstring_view message, std::wstring_view detail);
    UtilsErrorWinError(std::wstring_view message, int errorCode);
};

// An error of a COM-style result code: the texts end with "%s (%x)" of its text and value.
class UtilsErrorHR : public UtilsError {
public:
    UtilsErrorHR(std::wstring_view message, std::wstring_view detail, std::int32_t result);
    std::int32_t GetResult() const { return m_result; }

private:
    std::int32_t m_result = 0;
};

// The user aborted: passed on unchanged by every handler, never reported as a failure.
class UtilsErrorUserAbort : public UtilsError {
public:
    using UtilsError::UtilsError;
};

// The error of a file error code (empty for 0): the text of section InterfaceError in the
// user's language, logged with the English default. For the generic codes 1, 24, 25 and 26 the
// system error is looked at: a known kind gives its own code's error, else the error carries
// the system text. Call it right after the failed operation, before any other system call.
std::shared_ptr<UtilsError> MakeError(int code);
// Throws a copy of MakeError(code) as a plain UtilsError; nothing for 0.
void ThrowIfFailed(int code);
// True for 0; otherwise logs and shows the error wrapped in (message, detail) and returns false.
bool ShowIfFailed(int code, std::wstring_view message, std::wstring_view detail);

// The system text of an errno code without trailing white space; errno's text.
std::wstring GetErrorText(int code);
std::wstring GetLastErrorText();
// "%s / err code %d / %s": the text ("GetLastError" when empty), errno (taken first) and its text.
std::wstring FormatLastError(std::wstring_view text);

// The English default registered for entry `code` of text section InterfaceError ("Unknown
// error" beyond its entries).
std::wstring InterfaceErrorDefaultText(int code);

// Seams (tests set fakes). Unset, the texts come from text section InterfaceError, the map looks
// at errno, and Show writes the error into the log.
using ErrorTextFunction = std::function<std::wstring(int code)>;
// The text of a file error code in the user's language (section InterfaceError; "Unknown" entry
// for codes outside 0..33), and its English default ("Unknown error" beyond the entries).
[[nodiscard]] HookRegistration SetInterfaceErrorTextHooks(ErrorTextFunction text, ErrorTextFunction englishDefault);
// A more precise file error code for the current errno: 11, 9, 23, 12, or the given code.
[[nodiscard]] HookRegistration SetMapFileErrorHook(std::function<int(int code)> map);
// The program's message box: heading, message.
[[nodiscard]] HookRegistration SetShowMessageBoxHook(
    std::function<void(const std::wstring& heading, const std::wstring& message)> show);

}  // namespace utils
