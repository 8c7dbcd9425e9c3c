#include "utils/FormatNumberSignificant.hpp"

#include "platform/Format.hpp"

#include <array>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <ostream>
#include <string>

namespace {

// Powers of ten as the nearest doubles of the decimal literals "1e-400" … "1e400" (0 and
// infinity beyond the double range). A table is both faster than pow() and exactly the value a
// reference implementation gets from float("1e%d").
constexpr int POWER_LIMIT = 400;

std::array<double, 2 * POWER_LIMIT + 1> MakePowerTable()
{
    std::array<double, 2 * POWER_LIMIT + 1> table{};
    for (int n = -POWER_LIMIT; n <= POWER_LIMIT; ++n) {
        char text[16];
        const auto written = std::to_chars(text, text + sizeof(text) - 4, n);
        std::string literal = "1e" + std::string(text, written.ptr);
        double value = 0.0;
        const auto parsed = std::from_chars(literal.data(), literal.data() + literal.size(), value);
        if (parsed.ec == std::errc::result_out_of_range) {
            value = n > 0 ? HUGE_VAL : 0.0;
        }
        table[static_cast<std::size_t>(n + POWER_LIMIT)] = value;
    }
    return table;
}

double PowerOfTen(int n)
{
    static const std::array<double, 2 * POWER_LIMIT + 1> table = MakePowerTable();
    if (n > POWER_LIMIT) {
        return HUGE_VAL;
    }
    if (n < -POWER_LIMIT) {
        return 0.0;
    }
    return table[static_cast<std::size_t>(n + POWER_LIMIT)];
}

// The no-value marker of the settings records (the largest double or more, or exactly the
// largest float). Kept here as the one place to point at the settings records' IsNoValue.
bool IsNoValueMarker(double value)
{
    return value >= DBL_MAX || value == static_cast<double>(FLT_MAX);
}

constexpr const char* NO_VALUE_TEXT = "-";

// A double holds 17 significant digits at most; larger counts would only round through powers of
// ten that are themselves inexact, and counts below 1 would round a value to zero.
constexpr int MIN_DIGITS = 1;
constexpr int MAX_DIGITS = 17;

int FloorLog10(double magnitude)
{
    return static_cast<int>(std::floor(std::log10(magnitude)));
}

// "%.*f" in the "C" conventions; a negative count means printf's default of six decimals.
void AppendFixed(std::string& out, double value, int decimals)
{
    if (decimals < 0) {
        decimals = 6;
    }
    char buffer[512];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, decimals);
    if (result.ec == std::errc()) {
        out.append(buffer, result.ptr);
    } else {
        out += platform::FormatNarrow("%.*f", decimals, value);
    }
}

// Remainder that truncates toward zero, as C's %: -4 mod 3 = -1.
int TruncMod3(int h) { return h % 3; }

struct ExponentChoice {
    int exponent;   // shown exponent, 0 = none
    int decimals;   // may be negative: printf's default then
};

ExponentChoice ChooseExponent(int h, int s, bool smallExponent, bool smallDigits)
{
    if (h >= 0 && h <= 7) {
        return {0, s - h - 1};
    }
    if (h >= 8) {
        switch (TruncMod3(h)) {
        case 0: return {h, s - 1};
        case 1: return {h - 1, s - 2};
        default: return {h - 2, s - 3};
        }
    }
    if (h == -1) {
        return {0, s};
    }
    if (h == -2) {
        return {0, smallDigits ? s + 1 : s};
    }
    if (h == -3) {
        return {0, smallDigits ? s + 2 : s};
    }
    if (!smallExponent) {
        return {0, s};
    }
    switch (TruncMod3(h)) {
    case 0: return {h, s - 1};
    case -1: return {h - 2, s - 3};
    default: return {h - 1, s - 2};
    }
}

}  // namespace

void FormatNumberSignificantTo(std::string& out, double value, int digits, bool trim, bool smallExponent,
                               bool smallDigits)
{
    out.clear();
    if (std::isnan(value)) {
        out = "nan";
        return;
    }
    if (std::isinf(value)) {
        out = value > 0 ? "inf" : "-inf";
        return;
    }
    if (IsNoValueMarker(value)) {
        out = NO_VALUE_TEXT;
        return;
    }
    const int n = digits < MIN_DIGITS ? MIN_DIGITS : (digits > MAX_DIGITS ? MAX_DIGITS : digits);

    int exponent = 0;
    int decimals = n - 1;
    double mantissa = value;  // zero of either sign is written as it is
    if (value != 0.0) {
        int d = FloorLog10(std::fabs(value));
        int s = n;
        if (d >= 0 && d <= 7 && s < d + 1) {
            s = d + 1;
        }
        int f = s - d - 1;
        // Far from 1 the power 10^f would overflow: work on a value scaled by 10^k and take k
        // back out of the exponent and the mantissa.
        int k = 0;
        if (f > 307 - n) {
            k = 307 - n;
        } else if (f < n - 306) {
            k = n - 306;
        }
        double working = value;
        if (k != 0) {
            working = value * PowerOfTen(k);
            d = FloorLog10(std::fabs(working));
            f = s - d - 1;
        }
        const double scale = PowerOfTen(f);
        const double rounded = std::round(working * scale) / scale;  // half away from zero
        if (rounded == 0.0) {
            // Cannot happen for a digit count of 1 or more; kept so that a log of zero never
            // reaches the exponent arithmetic.
            mantissa = value;
        } else {
            const int h = FloorLog10(std::fabs(rounded)) - k;
            const ExponentChoice choice = ChooseExponent(h, s, smallExponent, smallDigits);
            exponent = choice.exponent;
            decimals = choice.decimals;
            if (exponent != 0) {
                mantissa = rounded / PowerOfTen(exponent + k);
            } else {
                mantissa = k != 0 ? rounded / PowerOfTen(k) : rounded;
            }
        }
    }

    AppendFixed(out, mantissa, decimals);
    if (trim && decimals != 0) {
        utils::TrimTrailingZeros(out);
    }
    if (exponent != 0) {
        out += 'e';
        out += exponent > 0 ? '+' : '-';
        char buffer[12];
        const auto result = std::to_chars(buffer, buffer + sizeof(buffer), exponent > 0 ? exponent : -exponent);
        out.append(buffer, result.ptr);
    }
}

std::wstring FormatNumberSignificant(double value, int digits, bool trim, bool smallExponent, bool smallDigits)
{
    thread_local std::string narrow;
    FormatNumberSignificantTo(narrow, value, digits, trim, smallExponent, smallDigits);
    return std::wstring(narrow.begin(), narrow.end());
}

std::wstring FormatValueWithUnit(std::wstring_view text, std::wstring_view unit)
{
    std::wstring result;
    result.reserve(text.size() + unit.size() + 3);
    result.append(text);
    result.append(L" [");
    result.append(unit);
    result.push_back(L']');
    return result;
}

namespace {

// The SI prefixes a duration may take, smallest first: index, factor and symbol as the unit
// model's prefix table has them (7 n, 6 µ, 5 m, 4 none). The choice follows the unit model's
// ChooseSiPrefix with this list; this one function is the place to call it once it is at hand.
struct DurationPrefix {
    double factor;
    const wchar_t* symbol;
};
constexpr std::array<DurationPrefix, 4> DURATION_PREFIXES{{
    {1e-9, L"n"}, {1e-6, L"\u00B5"}, {1e-3, L"m"}, {1.0, L""}}};

double RoundToSignificant(double value, int digits)
{
    if (value == 0.0 || !std::isfinite(value)) {
        return value;
    }
    const int f = digits - FloorLog10(std::fabs(value)) - 1;
    const double scale = PowerOfTen(f);
    if (scale == 0.0 || std::isinf(scale)) {
        return value;
    }
    return std::round(value * scale) / scale;
}

const DurationPrefix& ChooseDurationPrefix(double& seconds, int digits)
{
    seconds = RoundToSignificant(seconds, digits);
    std::size_t chosen = 0;
    for (std::size_t i = 1; i < DURATION_PREFIXES.size(); ++i) {
        if (!(seconds >= DURATION_PREFIXES[i].factor)) {
            break;
        }
        chosen = i;
    }
    seconds /= DURATION_PREFIXES[chosen].factor;
    return DURATION_PREFIXES[chosen];
}

}  // namespace

std::wostream& operator<<(std::wostream& out, const DurationValue& value)
{
    double scaled = value.seconds;
    const DurationPrefix& prefix = ChooseDurationPrefix(scaled, value.digits);
    out << FormatNumberSignificant(scaled, value.digits, true, true, true) << L'\u2009' << prefix.symbol << L's';
    return out;
}

namespace utils {

std::wstring ToFixedText(double value)
{
    return platform::FormatWide(L"%f", value);
}

void TrimTrailingZeros(std::string& text)
{
    if (text.find('.') == std::string::npos) {
        return;
    }
    const std::size_t last = text.find_last_not_of('0');
    text.erase(last + 1);
    if (!text.empty() && text.back() == '.') {
        text.pop_back();
    }
}

}  // namespace utils
