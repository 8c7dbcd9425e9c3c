/*
 * Turns configuration texts into typed values and back, and puts typed access on top of the
 * IniFile that holds the document. A typed read looks the text up with Find, hands it to a
 * ParseConfig function and falls back to the caller's default when either gives nothing;
 * ReadString skips both steps. The parsers for numbers take the leading number and ignore what
 * follows it. The short Read and Write overloads work in the current section, so SetSection has to
 * come before them. Writes change the document in memory, and Save puts it on disc.
 */
#include "instrument/Config.hpp"

#include "platform/Format.hpp"
#include "platform/NumberParse.hpp"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <limits>
#include <climits>
#include <cmath>
#include <cwctype>

namespace Tools {

namespace {

constexpr std::wstring_view WHITE_SPACE = L" \t\r\n\v\f";

// Returns how many characters to skip. Text that is all white space gives its full length, so the
// bounds checks of the callers fail and they find no digits.
size_t SkipWhiteSpace(std::wstring_view text)
{
    const size_t start = text.find_first_not_of(WHITE_SPACE);
    return start == std::wstring_view::npos ? text.size() : start;
}

// Moves i past the digits and returns how many there were; zero tells the caller that no number
// stands here. Only 0 to 9 count, whatever the locale.
size_t DigitRun(std::wstring_view text, size_t& i)
{
    const size_t from = i;
    while (i < text.size() && text[i] >= L'0' && text[i] <= L'9') {
        ++i;
    }
    return i - from;
}

// The characters a text stream takes for a decimal real from `start`: sign, digits, point,
// digits, an exponent only when digits follow it. Zero when no number begins there.
size_t RealPrefixLength(std::wstring_view text, size_t start)
{
    size_t i = start;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) {
        ++i;
    }
    size_t count = DigitRun(text, i);
    if (i < text.size() && text[i] == L'.') {
        ++i;
        count += DigitRun(text, i);
    }
    // Digits on either side of the point are enough: ".5" and "5." pass, while "." and "-" alone
    // do not.
    if (count == 0) {
        return 0;
    }
    if (i < text.size() && (text[i] == L'e' || text[i] == L'E')) {
        const size_t mark = i++;
        if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) {
            ++i;
        }
        if (DigitRun(text, i) == 0) {
            // Without digits the "e" is not part of the number: "12em" goes back to the mark and
            // gives length 2, where "1.5e-3" gives 6.
            i = mark;
        }
    }
    return i - start;
}

std::wstring Lower(std::wstring_view text)
{
    std::wstring out(text);
    for (wchar_t& c : out) {
        c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    }
    return out;
}

}  // namespace

// ---- value texts -----------------------------------------------------------------------------

std::optional<bool> ParseConfigBool(std::wstring_view text)
{
    // Case does not matter, but the whole text must match: " on" with a leading blank or "01" is
    // unreadable.
    const std::wstring value = Lower(text);
    if (value == L"1" || value == L"on" || value == L"true") {
        return true;
    }
    if (value == L"0" || value == L"off" || value == L"false") {
        return false;
    }
    return std::nullopt;
}

// Takes the whole number at the start of the text: " 42px" gives 42 and "3.9" gives 3, but "x1"
// gives nothing.
std::optional<int> ParseConfigInt(std::wstring_view text)
{
    size_t i = SkipWhiteSpace(text);
    const size_t start = i;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) {
        ++i;
    }
    if (DigitRun(text, i) == 0) {
        return std::nullopt;
    }
    // Only sign and digits are passed on, since the exact parser is given no trailing text. The
    // 64-bit result lets 2147483648 be refused below instead of wrapping.
    const auto value = platform::ParseInt64Exact(text.substr(start, i - start));
    if (!value || *value < INT_MIN || *value > INT_MAX) {
        return std::nullopt;
    }
    return static_cast<int>(*value);
}

std::optional<std::uint32_t> ParseConfigUnsigned(std::wstring_view text)
{
    size_t i = SkipWhiteSpace(text);
    const size_t start = i;
    // A "-" is not stepped over, so the digit run is empty and "-5" is refused. The 64-bit parse
    // leaves room for values up to 4294967295.
    if (i < text.size() && text[i] == L'+') {
        ++i;
    }
    if (DigitRun(text, i) == 0) {
        return std::nullopt;
    }
    const auto value = platform::ParseInt64Exact(text.substr(start, i - start));
    if (!value || *value < 0 || *value > static_cast<std::int64_t>(UINT32_MAX)) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(*value);
}

// Reads the leading number, so "0.5 mm" gives 0.5.
std::optional<double> ParseConfigReal(std::wstring_view text)
{
    const size_t start = SkipWhiteSpace(text);
    const size_t length = RealPrefixLength(text, start);
    if (length == 0) {
        return std::nullopt;
    }
    const auto value = platform::ParseDoubleExact(text.substr(start, length));
    // An infinite result is refused like an unreadable one, which leaves the reader with its
    // default.
    if (!value || !std::isfinite(*value)) {
        return std::nullopt;
    }
    return value;
}

std::optional<float> ParseConfigFloat(std::wstring_view text)
{
    const auto value = ParseConfigReal(text);
    // A float stream refuses what does not fit a float. The shortest text of the largest float
    // ("3.4028235e+38") lies just above it and still rounds to it: up to half a step is taken.
    constexpr double FLOAT_ROUNDING_LIMIT = 3.4028235677973366e38;
    if (!value || std::fabs(*value) > FLOAT_ROUNDING_LIMIT) {
        return std::nullopt;
    }
    // Values between the largest float and the rounding limit are brought back to the largest
    // float before the cast, so the conversion stays in range.
    return static_cast<float>(std::clamp(*value, -static_cast<double>(FLT_MAX), static_cast<double>(FLT_MAX)));
}

std::optional<std::uint32_t> ParseConfigColour(std::wstring_view text)
{
    // "%d;%d;%d": white space may precede each number; what follows the third is ignored.
    int parts[3] = {};
    // Runs on through all three rounds; each starts where the digits of the one before ended.
    size_t i = 0;
    for (int n = 0; n < 3; ++n) {
        if (n > 0) {
            // The separator must follow the digits directly: "255; 0; 0" is read, "255 ;0;0" is
            // not.
            if (i >= text.size() || text[i] != L';') {
                return std::nullopt;
            }
            ++i;
        }
        // SkipWhiteSpace counts from the start of the substring, so its result is added to i.
        i += SkipWhiteSpace(text.substr(i));
        const size_t start = i;
        if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) {
            ++i;
        }
        if (DigitRun(text, i) == 0) {
            return std::nullopt;
        }
        const auto value = platform::ParseInt64Exact(text.substr(start, i - start));
        // One component outside 0..255 refuses the whole colour; no partial value is returned.
        if (!value || *value < 0 || *value > 255) {
            return std::nullopt;
        }
        parts[n] = static_cast<int>(*value);
    }
    // Red is the lowest byte: "255;128;0" gives 255 + 256 * 128 = 33023.
    return static_cast<std::uint32_t>(parts[0] + 256 * parts[1] + 65536 * parts[2]);
}

std::wstring ConfigOnOff(bool value) { return value ? L"on" : L"off"; }

namespace {

// T must be the field's own type. The float 0.1 is written "0.1", but widened to double first it
// would need "0.10000000149011612".
template <class T>
std::wstring ShortestText(T value)
{
    if (!std::isfinite(value)) {
        // The readers take no infinity or NaN: the largest finite value stands for "none" here.
        value = std::isnan(value) ? T(0) : (value > 0 ? std::numeric_limits<T>::max() : std::numeric_limits<T>::lowest());
    }
    // Ample room, as the shortest form of a double takes at most 24 characters. to_chars writes a
    // point in every locale, which is what RealPrefixLength looks for.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    // to_chars adds no terminating zero, so the end of the text comes from result.ptr.
    return std::wstring(buffer, result.ptr);
}

}  // namespace

std::wstring ConfigReal(double value) { return ShortestText(value); }

std::wstring ConfigFloat(float value) { return ShortestText(value); }

// Reverses ParseConfigColour: 33023 gives "255;128;0". Bits 24 to 31 are dropped, so a value that
// uses them does not read back the same.
std::wstring ConfigColour(std::uint32_t colour)
{
    return platform::FormatWide(L"%d;%d;%d", static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                                static_cast<int>((colour >> 16) & 0xFF));
}

// ---- Config ----------------------------------------------------------------------------------

Config::Config(const std::wstring& path) : m_ini(path, IniFile::KeyOrder::Ascending) {}

bool Config::HasSection(std::wstring_view name) const { return m_ini.FindSection(name) != nullptr; }

// An empty value counts as missing, so the typed readers give their default for "key=". The
// pointer leads to the stored value; use it before changing the document.
const std::wstring* Config::Find(std::wstring_view section, std::wstring_view key) const
{
    const std::wstring* value = m_ini.FindValue(section, key);
    return value == nullptr || value->empty() ? nullptr : value;
}

bool Config::ReadBool(std::wstring_view section, std::wstring_view key, bool defaultValue) const
{
    const std::wstring* text = Find(section, key);
    return text ? ParseConfigBool(*text).value_or(defaultValue) : defaultValue;
}

int Config::ReadInt(std::wstring_view section, std::wstring_view key, int defaultValue) const
{
    const std::wstring* text = Find(section, key);
    return text ? ParseConfigInt(*text).value_or(defaultValue) : defaultValue;
}

std::uint32_t Config::ReadUnsigned(std::wstring_view section, std::wstring_view key,
                                   std::uint32_t defaultValue) const
{
    const std::wstring* text = Find(section, key);
    return text ? ParseConfigUnsigned(*text).value_or(defaultValue) : defaultValue;
}

std::int16_t Config::ReadInt16(std::wstring_view section, std::wstring_view key, std::int16_t defaultValue) const
{
    return static_cast<std::int16_t>(ReadInt(section, key, defaultValue));
}

// Keeps the low eight bits of the number instead of refusing it: 300 gives 44 and -1 gives 255.
// Only an unreadable text gives the default.
std::uint8_t Config::ReadInt8(std::wstring_view section, std::wstring_view key, std::uint8_t defaultValue) const
{
    return static_cast<std::uint8_t>(ReadInt(section, key, defaultValue) & 0xFF);
}

float Config::ReadFloat(std::wstring_view section, std::wstring_view key, float defaultValue) const
{
    const std::wstring* text = Find(section, key);
    return text ? ParseConfigFloat(*text).value_or(defaultValue) : defaultValue;
}

double Config::ReadDouble(std::wstring_view section, std::wstring_view key, double defaultValue) const
{
    const std::wstring* text = Find(section, key);
    return text ? ParseConfigReal(*text).value_or(defaultValue) : defaultValue;
}

// With a count of 3, "5" gives 0 while "abc" gives the default. The default is returned as passed,
// without a range check.
int Config::ReadEnum(std::wstring_view section, std::wstring_view key, int defaultValue, int count) const
{
    const std::wstring* text = Find(section, key);
    const auto value = text != nullptr ? ParseConfigInt(*text) : std::nullopt;
    if (!value) {
        return defaultValue;
    }
    return *value < 0 || *value >= count ? 0 : *value;
}

// As in ReadEnum, a number out of range and an unreadable text part ways: "40" and "-1" give 31,
// "abc" gives the default.
int Config::GetShortcut(std::wstring_view section, std::wstring_view key, int defaultValue) const
{
    const std::wstring* text = Find(section, key);
    const auto value = text != nullptr ? ParseConfigInt(*text) : std::nullopt;
    if (!value) {
        return defaultValue;
    }
    return *value < 0 || *value > 31 ? 31 : *value;
}

std::uint32_t Config::ReadColour(std::wstring_view section, std::wstring_view key, std::uint32_t defaultValue) const
{
    const std::wstring* text = Find(section, key);
    return text ? ParseConfigColour(*text).value_or(defaultValue) : defaultValue;
}

// Does not go through Find, so the rule that an empty value counts as missing is not applied here.
std::wstring Config::ReadString(std::wstring_view section, std::wstring_view key,
                                const std::wstring& defaultValue) const
{
    return m_ini.GetValue(section, key, defaultValue);
}

// In these overloads the variable is its own default, so a key that cannot be read leaves it
// unchanged. Set the initial values before reading.
void Config::Read(std::wstring_view key, std::uint8_t& value) const { value = ReadInt8(GetCurrentSection(), key, value); }
void Config::Read(std::wstring_view key, std::int16_t& value) const { value = ReadInt16(GetCurrentSection(), key, value); }
void Config::Read(std::wstring_view key, int& value) const { value = ReadInt(GetCurrentSection(), key, value); }
void Config::Read(std::wstring_view key, float& value) const { value = ReadFloat(GetCurrentSection(), key, value); }
void Config::Read(std::wstring_view key, double& value) const { value = ReadDouble(GetCurrentSection(), key, value); }
void Config::Read(std::wstring_view key, bool& value) const { value = ReadBool(GetCurrentSection(), key, value); }
void Config::Read(std::wstring_view key, std::wstring& value) const { value = ReadString(GetCurrentSection(), key, value); }

// The cast selects the int overload; without it the call would resolve to this same function and
// recurse without end.
void Config::Write(std::wstring_view key, std::uint8_t value) { Write(key, static_cast<int>(value)); }
void Config::Write(std::wstring_view key, std::int16_t value) { Write(key, static_cast<int>(value)); }
void Config::Write(std::wstring_view key, int value) { Write(GetCurrentSection(), key, value); }
// Float and double keep separate paths down to ConfigFloat and ConfigReal, so a float is not
// written with the digits of a double.
void Config::Write(std::wstring_view key, float value) { Write(GetCurrentSection(), key, value); }
void Config::Write(std::wstring_view key, double value) { Write(GetCurrentSection(), key, value); }
// Writes "1" or "0" where ConfigOnOff would give "on" or "off"; ParseConfigBool reads both forms.
void Config::Write(std::wstring_view key, bool value) { SetValue(GetCurrentSection(), key, value ? L"1" : L"0"); }
// Pass a std::wstring here: a plain wide literal converts to bool more readily and would select
// the overload above.
void Config::Write(std::wstring_view key, const std::wstring& value) { SetValue(GetCurrentSection(), key, value); }

void Config::Write(std::wstring_view section, std::wstring_view key, int value)
{
    SetValue(section, key, std::to_wstring(value));
}

void Config::Write(std::wstring_view section, std::wstring_view key, float value)
{
    SetValue(section, key, ConfigFloat(value));
}

void Config::Write(std::wstring_view section, std::wstring_view key, double value)
{
    SetValue(section, key, ConfigReal(value));
}

}  // namespace Tools
