/*
 * Converts between wide text and narrow text in a code page, and builds small texts from lists,
 * indices and digits. Both conversion directions follow one scheme: the bool form tries the asked
 * page, then the ANSI page, and sets its output only on success, while the value form wraps it and
 * gives an empty string on failure. Code page 0 means UTF-8 here, whereas Unit uses 0 for the ANSI
 * page and calls the platform conversions itself.
 */
#include "units/TextEncodings.hpp"

#include "platform/NumberParse.hpp"
#include "platform/WideText.hpp"
#include "units/NumberText.hpp"

#include <algorithm>
#include <climits>
#include <cstring>
#include <optional>

namespace k6120 {
namespace {

// Code page 0 names UTF-8 in these conversions.
int EffectivePage(int codePage) { return codePage == 0 ? platform::CP_UTF8 : codePage; }

}  // namespace

bool MultiByteIntoCString(const char* text, int codePage, std::wstring& out)
{
    const std::string_view bytes = text != nullptr ? std::string_view(text) : std::string_view();
    // A page that this machine lacks (or that yields nothing) falls back to the ANSI page.
    std::optional<std::wstring> wide = platform::CodePageToWide(bytes, EffectivePage(codePage));
    // An empty result for non-empty input counts as a failure, but empty input may give an empty
    // result. Without the second part of the test, a null or empty text would be reported as
    // failed.
    if (!wide || (wide->empty() && !bytes.empty())) {
        wide = platform::CodePageToWide(bytes, platform::CP_ACP);
        if (!wide || (wide->empty() && !bytes.empty())) {
            return false;
        }
    }
    out = std::move(*wide);
    return true;
}

std::wstring MultiByteToCString(const char* text, int codePage)
{
    std::wstring out;
    if (!MultiByteIntoCString(text, codePage, out)) {
        out.clear();
    }
    return out;
}

std::wstring Utf8ToCString(const char* text) { return MultiByteToCString(text, platform::CP_UTF8); }

std::wstring Utf8ToCString(const std::string& text) { return Utf8ToCString(text.c_str()); }

bool WideIntoMultiByteA(std::wstring_view text, int codePage, std::string& out)
{
    std::optional<std::string> bytes = platform::WideToCodePage(text, EffectivePage(codePage));
    if (!bytes || (bytes->empty() && !text.empty())) {
        bytes = platform::WideToCodePage(text, platform::CP_ACP);
        if (!bytes || (bytes->empty() && !text.empty())) {
            return false;
        }
    }
    out = std::move(*bytes);
    return true;
}

std::string WideToMultiByteA(std::wstring_view text, int codePage)
{
    std::string out;
    if (!WideIntoMultiByteA(text, codePage, out)) {
        out.clear();
    }
    return out;
}

std::string WideToUtf8(std::wstring_view text) { return platform::WideToUtf8(text); }

std::size_t Utf8CutLength(std::string_view utf8, std::size_t limit)
{
    if (utf8.size() <= limit) {
        return utf8.size();
    }
    // Step back over continuation bytes to the start of the character that does not fit.
    std::size_t n = limit;
    // The byte at n exists because the text is longer than the limit. For the bytes 61 C2 B5 and
    // limit 2, byte 2 is a continuation byte and byte 1 is not, so the cut is 1.
    while (n > 0 && (static_cast<unsigned char>(utf8[n]) & 0xC0) == 0x80) {
        --n;
    }
    return n;
}

void WideToUtf8Buffer(std::wstring_view text, char* buffer, std::size_t size)
{
    if (buffer == nullptr || size == 0) {
        return;
    }
    const std::string utf8 = platform::WideToUtf8(text);
    // One byte is kept for the terminator, so a size of 1 gives just the zero byte.
    const std::size_t n = Utf8CutLength(utf8, size - 1);
    std::memcpy(buffer, utf8.data(), n);
    buffer[n] = '\0';
}

std::wstring ToCString(const wchar_t* text) { return text != nullptr ? std::wstring(text) : std::wstring(); }

// A null text clears the output and still returns true.
bool AssignWideChars(const wchar_t* text, std::wstring& out)
{
    out = ToCString(text);
    return true;
}

void AppendSeparatorBlank(std::wstring& text)
{
    if (!text.empty()) {
        text += L' ';
    }
}

std::wstring JoinLines(const std::vector<std::wstring>* lines)
{
    if (lines == nullptr) {
        return std::wstring(AbsentValueText);
    }
    std::wstring out;
    // Breaks go only between lines, so the last line has none, whereas IndentedLines ends each
    // line with one.
    for (std::size_t i = 0; i < lines->size(); ++i) {
        if (i != 0) {
            out += L'\n';
        }
        out += (*lines)[i];
    }
    return out;
}

std::wstring IndentedLines(const std::vector<std::wstring>* lines)
{
    if (lines == nullptr) {
        return std::wstring(AbsentValueText);
    }
    std::wstring out;
    for (const auto& line : *lines) {
        out += L'\t';
        out += line;
        out += L'\n';
    }
    return out;
}

std::wstring ModuleLetterText(int index) { return std::wstring(1, static_cast<wchar_t>(L'A' + index)); }

int ParseNonNegativeInt(std::wstring_view text)
{
    bool outOfRange = false;
    const auto value = platform::ParseInt64Prefix(text, nullptr, &outOfRange);
    if (!value || *value <= 0) {
        return 0;
    }
    // The C library's conversion saturates at the largest 32-bit value.
    return static_cast<int>(std::min<std::int64_t>(*value, INT_MAX));
}

}  // namespace k6120
