#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

// Small text operations used everywhere: joining with separators that appear only between
// non-empty parts, splitting and searching inside texts. printf-style formatting is in
// utils/Format.hpp.
namespace utils {

// a + " " + b, the space only when both are non-empty; more parts are joined from the left.
std::wstring JoinWithSpace(std::wstring_view a, std::wstring_view b);
inline std::wstring JoinWithSpace(std::wstring_view a, std::wstring_view b, std::wstring_view c)
{
    return JoinWithSpace(JoinWithSpace(a, b), c);
}
template <class... Rest>
    requires(sizeof...(Rest) >= 1 && sizeof...(Rest) <= 2)
std::wstring JoinWithSpace(std::wstring_view a, std::wstring_view b, std::wstring_view c, const Rest&... rest)
{
    return JoinWithSpace(JoinWithSpace(a, b), c, std::wstring_view(rest)...);
}

// a + separator + b, the separator only when both are non-empty; more parts from the left.
std::wstring JoinNonEmpty(std::wstring_view separator, std::wstring_view a, std::wstring_view b);
template <class... Rest>
    requires(sizeof...(Rest) >= 1 && sizeof...(Rest) <= 3)
std::wstring JoinNonEmpty(std::wstring_view separator, std::wstring_view a, std::wstring_view b,
                          const Rest&... rest)
{
    return JoinNonEmpty(separator, JoinNonEmpty(separator, a, b), std::wstring_view(rest)...);
}

// The entries with the separator between them (empty entries included).
std::wstring Join(std::span<const std::wstring> list, std::wstring_view separator);
// Appends separator + part when both the text and the part are non-empty, else only the part.
void AppendWithSeparator(std::wstring& text, std::wstring_view part, std::wstring_view separator);
// Appends "\n" when the text is non-empty (also before an empty line), then the line.
void AppendLine(std::wstring& text, std::wstring_view line);
// The text + ":" unless it already ends with ":"; an empty text stays empty.
std::wstring AppendColon(std::wstring_view text);

// The pieces between the occurrences of the separator, empty pieces kept; an empty text gives
// one empty piece. An empty separator gives the whole text as the one piece.
std::vector<std::wstring> SplitBySeparator(std::wstring_view text, std::wstring_view separator);
// Consecutive pieces of n characters; a shorter last piece is dropped; nothing for n < 1.
std::vector<std::wstring> SplitIntoChunks(std::wstring_view text, int n);
// Tokens as SplitText, each read as a decimal int ("12x" gives 12); tokens that do not start
// with a number, or hold one outside the int range, are skipped.
std::vector<int> ParseIntegers(std::wstring_view text, std::wstring_view separators);

// An empty prefix gives true; a null prefix false.
bool StartsWith(std::wstring_view text, const wchar_t* prefix);
bool StartsWith(std::wstring_view text, std::wstring_view prefix);
// True when the last character is c, and for an empty text.
bool EndsWithChar(std::wstring_view text, wchar_t c);
int CountChar(std::wstring_view text, wchar_t c);
// True when every part occurs in the text (an empty list gives true).
bool ContainsAll(std::wstring_view text, std::span<const std::wstring> parts);
// The part after the last c; the whole text when there is none.
std::wstring TextAfterLast(std::wstring_view text, wchar_t c);
// The part before the first occurrence of part; empty when there is none.
std::wstring TextBefore(std::wstring_view text, std::wstring_view part);
// The part after the first occurrence of part; empty when there is none.
std::wstring TextAfter(std::wstring_view text, std::wstring_view part);
// TextBefore(TextAfter(text, start), end); empty when either part is absent.
std::wstring TextBetween(std::wstring_view text, std::wstring_view start, std::wstring_view end);
void RemoveChars(std::wstring& text, std::wstring_view set);
std::wstring WithoutChar(std::wstring_view text, wchar_t c);
// Without leading and trailing white space as iswspace defines it.
std::wstring Trimmed(std::wstring_view text);
void TrimInPlace(std::wstring& text);

}  // namespace utils
