/*
 * Turns the colour texts of INI files into COLORREF values and back. Both ReadProfileColour
 * overloads fetch the text, from the file or from a loaded table, and pass it to ColourOrDefault,
 * which cuts it to length, lets ParseColourText judge it and falls back on the caller's colour.
 * WriteProfileColour goes the other way through ColourText, whose output ParseColourText reads
 * back to the same red, green and blue.
 */
#include "instrument/ProfileColour.hpp"

#include "platform/Format.hpp"
#include "utils/IniFile.hpp"
#include "utils/ProfileTable.hpp"

#include <cwctype>

namespace {

// The profile reader hands over at most 255 characters (a buffer of 256 with its NUL).
constexpr std::size_t PROFILE_COLOUR_CHARS = 255;

// One "%d": white space, a sign, at least one digit. False when no number starts here or it
// does not fit a 32-bit int (such a text cannot be a colour anyway).
bool ReadDecimal(std::wstring_view text, std::size_t& pos, long long& value)
{
    while (pos < text.size() && std::iswspace(static_cast<wint_t>(text[pos]))) {
        ++pos;
    }
    bool negative = false;
    if (pos < text.size() && (text[pos] == L'+' || text[pos] == L'-')) {
        negative = text[pos] == L'-';
        ++pos;
    }
    const std::size_t first = pos;
    long long magnitude = 0;
    while (pos < text.size() && text[pos] >= L'0' && text[pos] <= L'9') {
        // Growth stops once the value passes 0x7fffffff, so a long run of digits cannot overflow:
        // at most 2147483647 * 10 + 9 is reached, which the limit below rejects. The remaining
        // digits are still consumed.
        if (magnitude <= 0x7fffffffLL) {
            magnitude = magnitude * 10 + (text[pos] - L'0');
        }
        ++pos;
    }
    if (pos == first || magnitude > 0x80000000LL) {
        return false;
    }
    value = negative ? -magnitude : magnitude;
    return true;
}

}  // namespace

std::optional<platform::COLORREF> ParseColourText(std::wstring_view text)
{
    long long parts[3] = {};
    std::size_t pos = 0;
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            // pos stands right behind the last digit, so "10 ;20;30" is refused while "10; 20;30"
            // reads as 10, 20, 30.
            if (pos >= text.size() || text[pos] != L';') {
                return std::nullopt;
            }
            ++pos;
        }
        if (!ReadDecimal(text, pos, parts[i]) || parts[i] < 0 || parts[i] > 255) {
            return std::nullopt;
        }
    }
    return platform::Rgb(static_cast<std::uint8_t>(parts[0]), static_cast<std::uint8_t>(parts[1]),
                         static_cast<std::uint8_t>(parts[2]));
}

std::wstring ColourText(platform::COLORREF colour)
{
    return platform::FormatWide(L"%d;%d;%d", static_cast<int>(platform::GetRValue(colour)),
                                static_cast<int>(platform::GetGValue(colour)),
                                static_cast<int>(platform::GetBValue(colour)));
}

namespace {

platform::COLORREF ColourOrDefault(std::wstring text, platform::COLORREF defaultColour)
{
    // Cutting the table's text to the profile reader's length makes both overloads judge the same
    // characters; without it, a number placed beyond 255 characters would count in one and not in
    // the other.
    if (text.size() > PROFILE_COLOUR_CHARS) {
        text.resize(PROFILE_COLOUR_CHARS);
    }
    return ParseColourText(text).value_or(defaultColour);
}

}  // namespace

platform::COLORREF ReadProfileColour(const std::wstring& section, const std::wstring& key,
                                     platform::COLORREF defaultColour, const std::wstring& file)
{
    return ColourOrDefault(ReadProfileString(section, key, L"", file), defaultColour);
}

platform::COLORREF ReadProfileColour(const std::wstring& section, const std::wstring& key,
                                     platform::COLORREF defaultColour, const ProfileTable& file)
{
    return ColourOrDefault(file.Read(section, key, L""), defaultColour);
}

bool WriteProfileColour(const std::wstring& section, const std::wstring& key, platform::COLORREF colour,
                        const std::wstring& file)
{
    return WriteProfileString(section, key, ColourText(colour), file) != 0;
}
