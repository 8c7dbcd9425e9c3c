/*
 * Builds error objects that carry their texts from the outermost context to the cause and write a
 * log line as they are constructed. MakeError turns a numeric code into such an object;
 * ThrowIfFailed and ShowIfFailed build on it to throw or show. The texts, the refinement of file
 * codes and the message box come from four replaceable functions behind one lock, and each
 * replacement hands back a registration that can restore the function before it. The last system
 * error is read at the time of the call, so these functions belong straight after the failed
 * operation.
 */
#include "utils/UtilsError.hpp"

#include "platform/SystemError.hpp"
#include "platform/WideText.hpp"
#include "text/TextCatalogue.hpp"
#include "utils/Logger.hpp"

#include <cwctype>
#include <mutex>

namespace utils {

namespace {

// File error codes that MakeError refines from the system error.
constexpr int CODE_SYSTEM_ERROR = 1;
constexpr int CODE_ITEM_EXISTS = 9;
constexpr int CODE_INVALID_PATH = 11;
constexpr int CODE_INVALID_NAME = 12;
constexpr int CODE_NO_SPACE = 23;
constexpr int CODE_WRITE = 24;
constexpr int CODE_READ = 25;
constexpr int CODE_FILE_DESCRIPTOR = 26;

using ShowFunction = std::function<void(const std::wstring&, const std::wstring&)>;
using MapFunction = std::function<int(int)>;

// The entry at the code's position in section InterfaceError, in the loaded language; the
// Unknown entry for every other code.
std::wstring DefaultInterfaceErrorText(int code)
{
    const auto& entries = texts::InterfaceError.Entries();
    if (code >= 0 && static_cast<std::size_t>(code) < entries.size() && entries[static_cast<std::size_t>(code)].target != nullptr) {
        return *entries[static_cast<std::size_t>(code)].target;
    }
    return texts::InterfaceError.Unknown;
}

// Chooses by the last system error, not by the code, so that error must still be the failed
// operation's; MakeError puts it back before the call. A write failure 24 on a full disk becomes
// 23, while an error of no listed kind keeps its code, which tells MakeError that nothing was
// refined.
int DefaultMapFileError(int code)
{
    switch (platform::ClassifySystemError(platform::LastErrorCode())) {
    case platform::SystemErrorKind::PathNotFound:
        return CODE_INVALID_PATH;
    case platform::SystemErrorKind::AlreadyExists:
        return CODE_ITEM_EXISTS;
    case platform::SystemErrorKind::DiskFull:
        return CODE_NO_SPACE;
    case platform::SystemErrorKind::InvalidName:
        return CODE_INVALID_NAME;
    case platform::SystemErrorKind::Other:
        break;
    }
    return code;
}

// The seams, replaced at start-up; read from any thread that builds an error.
struct Hooks {
    std::mutex lock;
    ErrorTextFunction text = DefaultInterfaceErrorText;
    ErrorTextFunction englishDefault = InterfaceErrorDefaultText;
    MapFunction map = DefaultMapFileError;
    ShowFunction show;
};

Hooks& GetHooks()
{
    static Hooks hooks;
    return hooks;
}

// Returns a copy made under the lock, and the callers run it after the lock is released. A hook
// may therefore build an error or replace a hook itself without blocking on this non-recursive
// mutex, and a replacement on another thread cannot destroy a function while it runs.
template <class F>
F CopyHook(F Hooks::*member)
{
    Hooks& hooks = GetHooks();
    std::lock_guard<std::mutex> lock(hooks.lock);
    return hooks.*member;
}

template <class F>
HookRegistration ReplaceHook(F Hooks::*member, F replacement, F fallback)
{
    Hooks& hooks = GetHooks();
    std::lock_guard<std::mutex> lock(hooks.lock);
    F previous = std::move(hooks.*member);
    hooks.*member = replacement ? std::move(replacement) : std::move(fallback);
    // The undo writes back what this call displaced, whatever is set by then, so overlapping
    // registrations must be undone newest first. With B set over A and then C over B, undoing B
    // first puts A back, and undoing C afterwards brings B back.
    return HookRegistration([member, previous = std::move(previous)] {
        Hooks& h = GetHooks();
        std::lock_guard<std::mutex> lock(h.lock);
        h.*member = previous;
    });
}

std::wstring CallTextHook(ErrorTextFunction Hooks::*member, int code, std::wstring (*fallback)(int))
{
    try {
        if (ErrorTextFunction hook = CopyHook(member)) {
            return hook(code);
        }
    } catch (...) {
        // A failing text lookup must not replace the error being reported.
    }
    // Reached when the hook is empty or has thrown; it runs outside the try, so its own exceptions
    // do reach the caller.
    return fallback(code);
}

// Failure codes are negative as signed numbers, so they are compared unsigned: -2147467259 matches
// 0x80004005. A code not listed gives an empty text.
std::wstring ResultText(std::int32_t result)
{
    // There is no system table of these codes here; the generic ones keep their usual texts.
    switch (static_cast<std::uint32_t>(result)) {
    case 0x00000000u:
        return L"The operation completed successfully.";
    case 0x80004001u:
        return L"Not implemented";
    case 0x80004002u:
        return L"No such interface supported";
    case 0x80004003u:
        return L"Invalid pointer";
    case 0x80004004u:
        return L"Operation aborted";
    case 0x80004005u:
        return L"Unspecified error";
    case 0x8007000Eu:
        return L"Not enough memory resources are available to complete this operation.";
    case 0x80070005u:
        return L"Access is denied.";
    case 0x80070057u:
        return L"The parameter is incorrect.";
    default:
        return {};
    }
}

void WriteErrorLine(std::wstring_view line) { appLog.WriteFormatted(0, line); }

}  // namespace

std::wstring InterfaceErrorDefaultText(int code)
{
    const auto& entries = texts::InterfaceError.Entries();
    if (code < 0 || static_cast<std::size_t>(code) >= entries.size() || entries[static_cast<std::size_t>(code)].defaultText == nullptr) {
        return L"Unknown error";
    }
    return entries[static_cast<std::size_t>(code)].defaultText;
}

UtilsError::UtilsError(std::wstring_view message, std::wstring_view detail)
{
    AddText(message);
    WriteErrorLine(detail.empty() ? message : detail);
}

UtilsError::UtilsError(std::wstring_view message, std::wstring_view detail, const UtilsError& inner)
    : m_texts(inner.m_texts)
{
    // The new message goes in front of the texts copied from the inner error, so the cause stays
    // last.
    AddText(message);
    WriteErrorLine(detail.empty() ? message : detail);
}

void UtilsError::AddText(std::wstring_view text)
{
    if (!text.empty()) {
        m_texts.emplace_front(text);
    }
}

void UtilsError::AddTextBack(std::wstring_view text)
{
    if (!text.empty()) {
        m_texts.emplace_back(text);
    }
}

std::wstring UtilsError::GetText(std::wstring_view separator) const
{
    std::wstring out;
    for (const std::wstring& text : m_texts) {
        if (!out.empty()) {
            out += separator;
        }
        out += text;
    }
    return out;
}

std::wstring UtilsError::GetFirstText() const { return m_texts.empty() ? std::wstring() : m_texts.front(); }

void UtilsError::Show() const
{
    if (m_texts.empty()) {
        return;
    }
    std::wstring message;
    // The first text is the heading; the rest become the message, one per line, and a single text
    // leaves the message empty.
    for (std::size_t i = 1; i < m_texts.size(); ++i) {
        message += (i > 1 ? L"\n" : L"") + m_texts[i];
    }
    const ShowFunction show = CopyHook(&Hooks::show);
    if (!show) {
        // No message box (headless, or before the window exists): the log keeps it.
        appLog.WriteFormatted(0, L"UtilsError::Show: %s / %s", m_texts.front(), message);
        return;
    }
    try {
        show(m_texts.front(), message);
    } catch (...) {
        appLog.WriteFormatted(0, L"UtilsError::Show: the message box failed for %s", m_texts.front());
    }
}

UtilsErrorWinError::UtilsErrorWinError(std::wstring_view message, std::wstring_view detail, int errorCode)
{
    const std::wstring systemText = GetErrorText(errorCode);
    // Added first so that it ends up behind the message, since AddText puts each text at the
    // front.
    AddText(systemText);
    AddText(message);
    appLog.WriteFormatted(0, L"%s / 0x%x / %s", detail.empty() ? message : detail, static_cast<unsigned>(errorCode),
                          systemText);
}

// The last error is read while the arguments are evaluated, before the constructor it delegates to
// formats or logs anything.
UtilsErrorWinError::UtilsErrorWinError(std::wstring_view message, std::wstring_view detail)
    : UtilsErrorWinError(message, detail, platform::LastErrorCode())
{
}

UtilsErrorWinError::UtilsErrorWinError(std::wstring_view message, int errorCode)
    : UtilsErrorWinError(message, std::wstring_view(), errorCode)
{
}

UtilsErrorHR::UtilsErrorHR(std::wstring_view message, std::wstring_view detail, std::int32_t result) : m_result(result)
{
    const std::wstring systemText = ResultText(result);
    AddText(platform::FormatWide(L"%s (%x)", systemText, static_cast<std::uint32_t>(result)));
    AddText(message);
    appLog.WriteFormatted(0, L"%s / %s (%x)", detail.empty() ? message : detail, systemText,
                          static_cast<std::uint32_t>(result));
}

std::shared_ptr<UtilsError> MakeError(int code)
{
    if (code == 0) {
        return nullptr;
    }
    // The system error belongs to the failed operation: take it before anything can change it.
    const int systemError = platform::LastErrorCode();
    // For these four codes the map may find a more exact one; if it does not, the system's own
    // text is added to the error. Other codes get their catalogue text alone.
    if (code == CODE_SYSTEM_ERROR || code == CODE_WRITE || code == CODE_READ || code == CODE_FILE_DESCRIPTOR) {
        int mapped = code;
        try {
            if (const MapFunction map = CopyHook(&Hooks::map)) {
                // Copying the hook takes a lock, which may change the last error, so the saved one
                // is put back for the map to read.
                platform::SetLastErrorCode(systemError);
                mapped = map(code);
            }
        } catch (...) {
            mapped = code;
        }
        if (mapped != code) {
            // The default map gives 9, 11, 12 or 23, none of which is mapped again, so this goes
            // one level deep. A replacement map must not lead back to a code it came from, or the
            // calls would not end; mapping to 0 yields no error at all.
            return MakeError(mapped);
        }
        const std::wstring message = CallTextHook(&Hooks::text, code, DefaultInterfaceErrorText);
        const std::wstring detail = CallTextHook(&Hooks::englishDefault, code, InterfaceErrorDefaultText);
        return std::make_shared<UtilsErrorWinError>(message, detail, systemError);
    }
    const std::wstring message = CallTextHook(&Hooks::text, code, DefaultInterfaceErrorText);
    const std::wstring detail = CallTextHook(&Hooks::englishDefault, code, InterfaceErrorDefaultText);
    return std::make_shared<UtilsError>(message, detail);
}

void ThrowIfFailed(int code)
{
    if (const std::shared_ptr<UtilsError> error = MakeError(code)) {
        // The copy has the base type even when MakeError built a UtilsErrorWinError, so handlers
        // must catch UtilsError.
        throw UtilsError(*error);
    }
}

bool ShowIfFailed(int code, std::wstring_view message, std::wstring_view detail)
{
    const std::shared_ptr<UtilsError> error = MakeError(code);
    if (!error) {
        return true;
    }
    // The caller's message becomes the heading above the made error's texts; if it is empty, the
    // first of those texts is the heading.
    UtilsError(message, detail, *error).Show();
    return false;
}

std::wstring GetErrorText(int code)
{
    std::wstring text = platform::Utf8ToWide(platform::ErrorText(code));
    // System texts can end in line breaks, which would split the log lines and joined messages
    // they are put into.
    while (!text.empty() && std::iswspace(static_cast<wint_t>(text.back()))) {
        text.pop_back();
    }
    return text;
}

std::wstring GetLastErrorText() { return GetErrorText(platform::LastErrorCode()); }

std::wstring FormatLastError(std::wstring_view text)
{
    // Read once and first, so the number and the text describe the same failure even if formatting
    // changes the last error.
    const int code = platform::LastErrorCode();
    return platform::FormatWide(L"%s / err code %d / %s", text.empty() ? std::wstring_view(L"GetLastError") : text,
                                code, GetErrorText(code));
}

HookRegistration SetInterfaceErrorTextHooks(ErrorTextFunction text, ErrorTextFunction englishDefault)
{
    HookRegistration first = ReplaceHook(&Hooks::text, std::move(text), ErrorTextFunction(DefaultInterfaceErrorText));
    HookRegistration second =
        ReplaceHook(&Hooks::englishDefault, std::move(englishDefault), ErrorTextFunction(InterfaceErrorDefaultText));
    auto both = std::make_shared<std::pair<HookRegistration, HookRegistration>>(std::move(first), std::move(second));
    return HookRegistration([both] {
        both->second.Release();
        both->first.Release();
    });
}

HookRegistration SetMapFileErrorHook(std::function<int(int code)> map)
{
    return ReplaceHook(&Hooks::map, std::move(map), MapFunction(DefaultMapFileError));
}

HookRegistration SetShowMessageBoxHook(std::function<void(const std::wstring& heading, const std::wstring& message)> show)
{
    // The fallback is an empty function, with which Show writes to the log instead.
    return ReplaceHook(&Hooks::show, std::move(show), ShowFunction());
}

}  // namespace utils
