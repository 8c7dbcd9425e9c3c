/*
 * Parses a floating-point number or a 64-bit decimal integer from the start of wide or narrow
 * text, independent of the process locale. Both kinds go through the same steps: skip white space,
 * copy the ASCII run into a narrow string, let the library parse that, then add the skipped white
 * space back to get the count of characters used. The exact forms run the same parsers and then
 * require that only white space follows.
 */
#include "platform/NumberParse.hpp"

#include <charconv>
#include <clocale>
#include <cstdlib>
#include <locale.h>
#include <stdlib.h>
#include <cmath>
#include <string>
#include <system_error>

namespace platform {

namespace {

bool IsSpace(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\n' || c == L'\r' || c == L'\v' || c == L'\f'; }

// Copies the ASCII prefix that can belong to a number into a narrow buffer.
template <class Ch>
std::string AsciiRun(std::basic_string_view<Ch> text, size_t start)
{
    std::string s;
    // The copy ends at 400 characters, so its size stays bounded however long the text is.
    for (size_t i = start; i < text.size() && s.size() < 400; ++i) {
        // A narrow character above 127 is negative where char is signed and turns into a huge
        // value here, so UTF-8 bytes end the run either way.
        const auto c = static_cast<std::uint32_t>(text[i]);
        if (c == 0 || c > 127) {
            break;
        }
        s.push_back(static_cast<char>(c));
    }
    return s;
}

template <class Ch>
size_t SkipSpace(std::basic_string_view<Ch> text)
{
    size_t i = 0;
    while (i < text.size() && IsSpace(static_cast<wchar_t>(text[i]))) {
        ++i;
    }
    return i;
}

locale_t ParseCLocale()
{
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

// strtod in the "C" locale: the rules of std::stod (decimal, exponent, hex, inf, nan).
template <class Ch>
std::optional<double> ParseDoubleImpl(std::basic_string_view<Ch> text, size_t* consumed)
{
    if (consumed != nullptr) {
        *consumed = 0;
    }
    const size_t start = SkipSpace(text);
    const std::string s = AsciiRun(text, start);
    if (s.empty() || s[0] == ' ' || s[0] == '\t') {
        return std::nullopt;
    }
    char* end = nullptr;
    const double value = strtod_l(s.c_str(), &end, ParseCLocale());
    // strtod_l leaves end at the start when it finds no number, which keeps "abc" apart from a
    // real 0.
    if (end == s.c_str()) {
        return std::nullopt;
    }
    if (consumed != nullptr) {
        *consumed = start + static_cast<size_t>(end - s.c_str());
    }
    return value;
}

template <class Ch>
std::optional<std::int64_t> ParseIntImpl(std::basic_string_view<Ch> text, size_t* consumed, bool* outOfRange)
{
    if (consumed != nullptr) {
        *consumed = 0;
    }
    if (outOfRange != nullptr) {
        *outOfRange = false;
    }
    const size_t start = SkipSpace(text);
    std::string s = AsciiRun(text, start);
    size_t offset = 0;
    if (!s.empty() && s[0] == '+') {
        // from_chars takes a minus but no plus, so the plus is stepped over here; "+-5" is refused
        // because it would otherwise parse as -5.
        offset = 1;
        if (s.size() > 1 && s[1] == '-') {
            return std::nullopt;
        }
    }
    std::int64_t value = 0;
    const char* first = s.data() + offset;
    auto [ptr, ec] = std::from_chars(first, s.data() + s.size(), value, 10);
    if (ptr == first) {
        return std::nullopt;
    }
    if (ec == std::errc::result_out_of_range) {
        if (outOfRange != nullptr) {
            *outOfRange = true;
        }
        // Skip the rest of the digits so `consumed` covers the whole number.
        while (ptr < s.data() + s.size() && *ptr >= '0' && *ptr <= '9') {
            ++ptr;
        }
        // from_chars leaves value unchanged on overflow, so the limit is chosen by sign:
        // "-9999999999999999999" gives INT64_MIN. The caller can tell it from a real number only
        // through outOfRange.
        value = (first < ptr && *first == '-') ? INT64_MIN : INT64_MAX;
    }
    // The count runs from s.data() and not from first, so a plus is included: "  +42" has start 2
    // and 3 more, 5 in all.
    if (consumed != nullptr) {
        *consumed = start + static_cast<size_t>(ptr - s.data());
    }
    return value;
}

template <class Ch>
bool OnlySpaceFrom(std::basic_string_view<Ch> text, size_t pos)
{
    for (size_t i = pos; i < text.size(); ++i) {
        if (!IsSpace(static_cast<wchar_t>(text[i]))) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::optional<double> ParseDoublePrefix(std::wstring_view text, size_t* consumed) { return ParseDoubleImpl(text, consumed); }
std::optional<double> ParseDoublePrefix(std::string_view text, size_t* consumed) { return ParseDoubleImpl(text, consumed); }

std::optional<std::int64_t> ParseInt64Prefix(std::wstring_view text, size_t* consumed, bool* outOfRange)
{
    return ParseIntImpl(text, consumed, outOfRange);
}

std::optional<std::int64_t> ParseInt64Prefix(std::string_view text, size_t* consumed, bool* outOfRange)
{
    return ParseIntImpl(text, consumed, outOfRange);
}

std::optional<double> ParseDoubleExact(std::wstring_view text)
{
    size_t used = 0;
    auto v = ParseDoubleImpl(text, &used);
    // "12 " leaves used at 2 and passes, while "12x" fails on the x.
    if (!v || !OnlySpaceFrom(text, used)) {
        return std::nullopt;
    }
    return v;
}

std::optional<std::int64_t> ParseInt64Exact(std::wstring_view text)
{
    size_t used = 0;
    bool range = false;
    auto v = ParseIntImpl(text, &used, &range);
    // A value cut to the limit is refused here, not returned.
    if (!v || range || !OnlySpaceFrom(text, used)) {
        return std::nullopt;
    }
    return v;
}

}  // namespace platform
