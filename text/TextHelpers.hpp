#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// Small operations on section texts and names that many screens share, and the three display
// formats that no language file changes.

// "%s %s?": a question from a section text and the name of the item it concerns.
inline constexpr std::wstring_view DISPLAY_FORMAT_QUESTION = L"%s %s?";
// "%s = %s": a menu row with a name and its current value.
inline constexpr std::wstring_view DISPLAY_FORMAT_NAME_VALUE = L"%s = %s";
// "%s [%s]": a settings row with a text and its unit in brackets.
inline constexpr std::wstring_view DISPLAY_FORMAT_TEXT_UNIT = L"%s [%s]";

// A copy with every "KM7" (exact case) replaced by "KM9"; unchanged while the replacement is off.
std::wstring ReplaceModelWord(std::wstring_view text);
// vibdesk shows the product word as "KM9" (the default); acqcore turns the replacement off at start.
void EnableModelWordReplacement(bool enabled);

// The text of a bearing-database error code: codes 0 to 8 give E1 to E9, any other code E1.
const std::wstring& GetBearingDatabaseErrorText(int code);

// The family tag "KM7" in bytes 0 to 2 of a 16-byte field, the rest zero.
void MakeModelTag(std::span<std::uint8_t, 16> field);

namespace utils {

// A copy with every line feed a blank and every carriage return removed.
std::wstring ToSingleLine(std::wstring_view text);
void ToSingleLine(std::wstring_view text, std::wstring& out);
// Cut at the first "." (or "_") unless that is the first character.
void RemoveExtension(std::wstring& text);
void CutAtUnderscore(std::wstring& text);
// Upper-cases the first `count` characters (all when the text is shorter).
void ToUpperPrefix(std::wstring& text, int count);
// Appends "," when the list is not empty, then the number.
void AppendNumberToList(std::wstring& list, int number);

}  // namespace utils
