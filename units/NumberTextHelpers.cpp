/*
 * Turns 32-bit integers into decimal wide text and reads integers and reals back from it. Each
 * parser first cuts out the stretch of characters that can belong to a number, and just that
 * stretch goes to the platform's prefix parser, so what follows the number has no influence.
 * Failed input leaves through Fail, which gives callers one exception type to catch. No state is
 * kept between calls.
 */
#include "units/NumberTextHelpers.hpp"

#include "platform/NumberParse.hpp"

#include <cmath>
#include <ios>
#include <limits>

namespace k6120 {

namespace {

bool IsStreamSpace(wchar_t c) { return c == L' ' || (c >= L'\t' && c <= L'\r'); }
bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

std::size_t SkipSpace(std::wstring_view text)
{
    std::size_t i = 0;
    while (i < text.size() && IsStreamSpace(text[i])) {
        ++i;
    }
    return i;
}

std::size_t SkipDigits(std::wstring_view text, std::size_t i)
{
    while (i < text.size() && IsDigit(text[i])) {
        ++i;
    }
    return i;
}

[[noreturn]] void Fail(const char* what) { throw std::ios_base::failure(what); }

// The characters the stream input would gather for a real number: sign, digits, one ".",
// then an exponent letter (only after a digit) with an optional sign and its digits. The whole
// gathered text must convert, so "1e" and "." fail as they do there.
std::wstring_view GatherReal(std::wstring_view text)
{
    const std::size_t start = SkipSpace(text);
    std::size_t i = start;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) {
        ++i;
    }
    const std::size_t intEnd = SkipDigits(text, i);
    bool digits = intEnd > i;
    i = intEnd;
    if (i < text.size() && text[i] == L'.') {
        const std::size_t fracEnd = SkipDigits(text, i + 1);
        // A digit on either side of the point is enough: ".5" and "5." may go on to an exponent, a
        // lone "." may not.
        digits = digits || fracEnd > i + 1;
        i = fracEnd;
    }
    if (digits && i < text.size() && (text[i] == L'e' || text[i] == L'E')) {
        ++i;
        if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) {
            ++i;
        }
        i = SkipDigits(text, i);
    }
    return text.substr(start, i - start);
}

}  // namespace

std::wstring FormatInt(std::int32_t value)
{
    // Digits from the unsigned magnitude, so the smallest value needs no special case.
    std::uint32_t magnitude = value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
    // Twelve places hold the longest text, "-2147483648" with 11 characters. It is filled from the
    // end, because the digits come out lowest first.
    wchar_t buffer[12];
    std::size_t pos = sizeof(buffer) / sizeof(buffer[0]);
    // The body runs at least once, so 0 gives "0" and not an empty text.
    do {
        buffer[--pos] = static_cast<wchar_t>(L'0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) {
        buffer[--pos] = L'-';
    }
    return std::wstring(buffer + pos, sizeof(buffer) / sizeof(buffer[0]) - pos);
}

std::int32_t ParseInt(std::wstring_view text)
{
    const std::size_t start = SkipSpace(text);
    std::size_t i = start;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) {
        ++i;
    }
    const std::size_t end = SkipDigits(text, i);
    if (end == i) {
        Fail("ParseInt: no number");
    }
    std::size_t used = 0;
    bool outOfRange = false;
    // Read in 64 bits, so that 2147483648 arrives as a value the comparison below can reject.
    // Digit runs too long even for 64 bits are reported by outOfRange.
    const auto value = platform::ParseInt64Prefix(text.substr(start, end - start), &used, &outOfRange);
    if (!value || outOfRange || *value < std::numeric_limits<std::int32_t>::min() ||
        *value > std::numeric_limits<std::int32_t>::max()) {
        Fail("ParseInt: number out of range");
    }
    return static_cast<std::int32_t>(*value);
}

double ParseDouble(std::wstring_view text)
{
    const std::wstring_view gathered = GatherReal(text);
    if (gathered.empty()) {
        Fail("ParseDouble: no number");
    }
    std::size_t used = 0;
    const auto value = platform::ParseDoublePrefix(gathered, &used);
    // The gathered text must be used up: for "1e" the number ends after 1 of 2 characters, which
    // is a failure.
    if (!value || used != gathered.size()) {
        Fail("ParseDouble: no number");
    }
    // Letters such as "inf" are never gathered, so an infinity here can come only from an
    // overflow.
    if (std::isinf(*value)) {
        Fail("ParseDouble: number out of range");
    }
    return *value;
}

}  // namespace k6120
