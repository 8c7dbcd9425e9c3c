/*
 * Splits text into tokens, tidies and orders lists of them and encodes them as bytes, with nothing
 * kept between calls. SplitText feeds both the trimmed line split and the multi-string encoder, so
 * neither gets an empty token from it. Sorting and the sorted test share CompareNoCase and agree
 * on the order, yet a sorted list with two equal entries still fails the test.
 */
#include "utils/TextLists.hpp"

#include "platform/WideText.hpp"

#include <algorithm>
#include <cwctype>

namespace utils {

void SplitText(std::wstring_view text, std::wstring_view separators, std::vector<std::wstring>& list)
{
    if (separators.empty()) {
        if (!text.empty()) {
            list.emplace_back(text);
        }
        return;
    }
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t start = text.find_first_not_of(separators, pos);
        if (start == std::wstring_view::npos) {
            return;
        }
        std::size_t end = text.find_first_of(separators, start);
        if (end == std::wstring_view::npos) {
            end = text.size();
        }
        list.emplace_back(text.substr(start, end - start));
        // The separator at end is passed over by the next search for a token start, so ",a,,b"
        // split at "," gives just "a" and "b".
        pos = end;
    }
}

void SplitLinesTrimmed(std::wstring_view text, std::vector<std::wstring>& list)
{
    SplitText(text, L"\n", list);
    constexpr std::wstring_view WHITE = L" \t\r";
    for (std::wstring& entry : list) {
        const std::size_t first = entry.find_first_not_of(WHITE);
        if (first == std::wstring::npos) {
            // An entry of blanks only stays in the list as an empty text: "a\n \nb" gives three
            // entries, "a\n\nb" two.
            entry.clear();
            continue;
        }
        // The tail goes first, while the index in first is still valid; a non-blank exists here,
        // so this search cannot fail.
        entry.erase(entry.find_last_not_of(WHITE) + 1);
        entry.erase(0, first);
    }
}

int CompareNoCase(std::wstring_view a, std::wstring_view b)
{
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const auto ca = static_cast<std::uint32_t>(std::towlower(static_cast<wint_t>(a[i])));
        const auto cb = static_cast<std::uint32_t>(std::towlower(static_cast<wint_t>(b[i])));
        if (ca != cb) {
            return ca < cb ? -1 : 1;
        }
    }
    if (a.size() == b.size()) {
        return 0;
    }
    // When the common part is equal, the shorter text comes first: "ab" before "ABC".
    return a.size() < b.size() ? -1 : 1;
}

void SortStrings(std::vector<std::wstring>& list)
{
    std::sort(list.begin(), list.end(),
              [](const std::wstring& a, const std::wstring& b) { return CompareNoCase(a, b) < 0; });
}

bool IsSortedStrings(const std::vector<std::wstring>& list)
{
    for (std::size_t i = 1; i < list.size(); ++i) {
        if (CompareNoCase(list[i - 1], list[i]) >= 0) {
            return false;
        }
    }
    return true;
}

std::vector<std::uint8_t> ToMultiString(std::wstring_view text)
{
    std::vector<std::wstring> tokens;
    SplitText(text, L"\n", tokens);
    std::vector<std::uint8_t> bytes;
    for (const std::wstring& token : tokens) {
        const std::vector<std::uint8_t> encoded = platform::WideToUtf16LeBytes(token);
        bytes.insert(bytes.end(), encoded.begin(), encoded.end());
        bytes.push_back(0);
        bytes.push_back(0);
    }
    // The bytes for "a\nb" are 61 00 00 00 62 00 00 00 00 00.
    bytes.push_back(0);
    bytes.push_back(0);
    return bytes;
}

bool ContainsNewline(std::wstring_view text)
{
    return text.find(L'\n') != std::wstring_view::npos;
}

std::wstring Quote(std::wstring_view text)
{
    std::wstring result;
    result.reserve(text.size() + 2);
    result.push_back(L'"');
    result.append(text);
    result.push_back(L'"');
    return result;
}

int CountLeadingDigits(std::wstring_view text)
{
    int count = 0;
    // Signs and points are passed over at any position, not just the first: "-12.5 mm" counts 3
    // and stops at the blank.
    for (const wchar_t c : text) {
        if (c >= L'0' && c <= L'9') {
            ++count;
        } else if (c != L'+' && c != L'-' && c != L'.') {
            break;
        }
    }
    return count;
}

}  // namespace utils
