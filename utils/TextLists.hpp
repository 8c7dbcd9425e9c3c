#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Helpers on lists of texts: splitting into tokens, case-insensitive sorting and the sorted
// test, registry multi-strings, quoting, and counting the digits of a typed number.
namespace utils {

// Appends every maximal run of non-separator characters (no empty tokens); with no separators
// the whole text is one token (appended when not empty). Entries already in the list stay.
void SplitText(std::wstring_view text, std::wstring_view separators, std::vector<std::wstring>& list);
// SplitText at "\n", then blanks, tabs and carriage returns trimmed from both ends of every
// entry of the list.
void SplitLinesTrimmed(std::wstring_view text, std::vector<std::wstring>& list);
// Ascending, comparing case-insensitively.
void SortStrings(std::vector<std::wstring>& list);
// Every entry strictly greater (case-insensitively) than the one before; true for 0 or 1 entries.
bool IsSortedStrings(const std::vector<std::wstring>& list);
// Case-insensitive three-way comparison (<0, 0, >0) by lower-case characters.
int CompareNoCase(std::wstring_view a, std::wstring_view b);
// UTF-16LE bytes of a registry multi-string: each token of the text split at "\n", a 16-bit zero
// after each, then one more; an empty text gives a single 16-bit zero.
std::vector<std::uint8_t> ToMultiString(std::wstring_view text);
bool ContainsNewline(std::wstring_view text);
std::wstring Quote(std::wstring_view text);
// Digits at the start of a typed number: digits counted, "+-." passed over, anything else stops.
int CountLeadingDigits(std::wstring_view text);

}  // namespace utils
