/*
 * Edits short texts in place or as copies and looks up error texts in the catalogue. The one state
 * kept here is the switch that ReplaceModelWord reads on each call; the other functions work on
 * their arguments or the catalogue alone.
 */
#include "text/TextHelpers.hpp"

#include "text/TextCatalogue.hpp"

#include <algorithm>
#include <atomic>
#include <cwctype>

namespace {

// Relaxed access is enough, since no other data is published through this flag.
std::atomic<bool> replaceModelWord{true};

void CutAtFirst(std::wstring& text, wchar_t c)
{
    const std::size_t at = text.find(c);
    // A leading match is kept so that the name never becomes empty: "a.b.c" becomes "a", while
    // ".cfg" stays whole.
    if (at != std::wstring::npos && at != 0) {
        text.resize(at);
    }
}

}  // namespace

std::wstring ReplaceModelWord(std::wstring_view text)
{
    std::wstring out(text);
    if (!replaceModelWord.load(std::memory_order_relaxed)) {
        return out;
    }
    constexpr std::wstring_view from = L"KM7";
    for (std::size_t at = out.find(from); at != std::wstring::npos; at = out.find(from, at + from.size())) {
        // Both words have three characters, so changing the last one in place keeps the length and
        // the search position valid.
        out[at + 2] = L'9';
    }
    return out;
}

void EnableModelWordReplacement(bool enabled)
{
    replaceModelWord.store(enabled, std::memory_order_relaxed);
}

// The reference is to the catalogue's own string, so a later change of that text shows through it.
const std::wstring& GetBearingDatabaseErrorText(int code)
{
    const std::wstring* errorTexts[] = {
        &texts::BearingDatabaseError.E1, &texts::BearingDatabaseError.E2, &texts::BearingDatabaseError.E3,
        &texts::BearingDatabaseError.E4, &texts::BearingDatabaseError.E5, &texts::BearingDatabaseError.E6,
        &texts::BearingDatabaseError.E7, &texts::BearingDatabaseError.E8, &texts::BearingDatabaseError.E9,
    };
    if (code < 0 || code >= static_cast<int>(std::size(errorTexts))) {
        return texts::BearingDatabaseError.E1;
    }
    return *errorTexts[code];
}

void MakeModelTag(std::span<std::uint8_t, 16> field)
{
    // Clearing comes first, as it would wipe the tag otherwise. The tag ignores the replacement
    // switch.
    std::fill(field.begin(), field.end(), std::uint8_t{0});
    field[0] = 'K';
    field[1] = 'M';
    field[2] = '7';
}

namespace utils {

std::wstring ToSingleLine(std::wstring_view text)
{
    std::wstring out;
    ToSingleLine(text, out);
    return out;
}

void ToSingleLine(std::wstring_view text, std::wstring& out)
{
    // Building in a local string lets the text view the output itself. "a\r\nb" becomes "a b".
    std::wstring result;
    result.reserve(text.size());
    for (wchar_t c : text) {
        if (c == L'\n') {
            result += L' ';
        } else if (c != L'\r') {
            result += c;
        }
    }
    out = std::move(result);
}

void RemoveExtension(std::wstring& text)
{
    CutAtFirst(text, L'.');
}

void CutAtUnderscore(std::wstring& text)
{
    CutAtFirst(text, L'_');
}

void ToUpperPrefix(std::wstring& text, int count)
{
    // towupper follows LC_CTYPE, which the programs set to C.UTF-8 once at start.
    const std::size_t n = std::min(text.size(), static_cast<std::size_t>(std::max(count, 0)));
    // A negative count was raised to 0 before the cast, which would otherwise make it huge and
    // upper-case the whole text.
    for (std::size_t i = 0; i < n; ++i) {
        text[i] = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(text[i])));
    }
}

void AppendNumberToList(std::wstring& list, int number)
{
    if (!list.empty()) {
        list += L',';
    }
    list += std::to_wstring(number);
}

}  // namespace utils
