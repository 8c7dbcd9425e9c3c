/*
 * Turns numbers into display text. PrintNumber, with a digit count and optional engineering
 * exponent, and PrintSignificant, with rounding to n digits, do the general work; many of the
 * other functions call one of them with fixed arguments or print a set number of decimals. Digits
 * are written by AppendFixed, which adds to its text, while the Print functions replace theirs.
 * Values with a user unit are scaled just before printing, so digits and decimals apply to the
 * number shown. Null pointers and missing values have texts of their own.
 */
#include "units/NumberText.hpp"

#include "units/NoValue.hpp"
#include "units/UnitsServices.hpp"
#include "units/UnitsTexts.hpp"
#include "units/UserUnits.hpp"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>

namespace k6120 {
namespace {

// The marker test of the formatters: either sign, and infinities.
bool IsInvalidMagnitude(double x)
{
    const double a = std::fabs(x);
    // NaN needs its own test because it fails both comparisons. FLT_MAX is matched exactly, so a
    // larger double below DBL_MAX is still printed as a number.
    return std::isnan(x) || a >= DBL_MAX || a == static_cast<double>(FLT_MAX);
}

std::wstring Fixed(double x, int decimals, bool sign = false)
{
    std::wstring out;
    AppendFixed(out, x, decimals, sign);
    return out;
}

// "%.1f", then trailing "0" characters, a trailing "." and a trailing "," removed.
std::wstring OneDecimalTrimmed(double x)
{
    std::wstring text = Fixed(x, 1);
    // One decimal is always printed, so the loop stops at the point at the latest: 100 goes from
    // "100.0" to "100." and then "100", and 0.04 ends as "0".
    while (!text.empty() && text.back() == L'0') {
        text.pop_back();
    }
    if (!text.empty() && text.back() == L'.') {
        text.pop_back();
    }
    if (!text.empty() && text.back() == L',') {
        text.pop_back();
    }
    return text;
}

// The configured phase range: 0..360 adds 360 to a negative phase, else −180..180.
double PhaseToRange(double phase, int phaseRange)
{
    // At most one turn is added or taken, so the phase is expected within about one turn of zero:
    // -90 becomes 270 here, and 270 becomes -90 in the other range.
    if (phaseRange == 1) {
        return phase < 0.0 ? phase + 360.0 : phase;
    }
    return phase > 180.0 ? phase - 360.0 : phase;
}

}  // namespace

void AppendFixed(std::wstring& out, double x, int decimals, bool sign)
{
    // NaN and infinities are spelled out here and never reach to_chars, so the text does not
    // depend on the library's spelling.
    if (std::isnan(x) || std::isinf(x)) {
        out += std::isnan(x) ? L"nan" : (x < 0 ? L"-inf" : (sign ? L"+inf" : L"inf"));
        return;
    }
    char buffer[400];
    // The limit of 60 makes the buffer large enough: the largest double has 309 integer digits,
    // and with sign, point and 60 decimals that is 371 characters. The result of to_chars can
    // therefore go unchecked.
    const int precision = std::clamp(decimals, 0, 60);
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), x, std::chars_format::fixed, precision);
    // The sign bit is tested, not x < 0, because to_chars writes a minus for negative zero and a
    // plus in front would give "+-0".
    if (sign && !std::signbit(x)) {
        out += L'+';
    }
    // to_chars writes no terminating null, so the loop runs to the returned end. The characters
    // are plain ASCII and can be widened one by one.
    for (const char* p = buffer; p != result.ptr; ++p) {
        out += static_cast<wchar_t>(*p);
    }
}

// The text must contain a decimal point, which stops the first loop. Without one, "100" would
// shrink to "1", so callers print at least one decimal first.
void TrimZerosAndPoint(std::wstring& text)
{
    while (!text.empty() && text.back() == L'0') {
        text.pop_back();
    }
    while (!text.empty() && text.back() == L'.') {
        text.pop_back();
    }
}

void PrintNumber(std::wstring& text, double x, int d, bool cut, bool eng, bool extra, bool sign)
{
    text.clear();
    // Zero is handled before the logarithm, which has no finite value for it. With d = 4 it prints
    // "0.000", or "0" when cut.
    if (x == 0.0) {
        AppendFixed(text, x, cut ? 0 : std::max(d - 1, 0), sign);
        return;
    }
    if (IsInvalidMagnitude(x)) {
        text = InvalidValueText;
        return;
    }
    // The power of ten of the leading digit: 3 for 1234 and -2 for 0.01234. It is taken before
    // rounding, so 999.96 with d = 4 gets one decimal and prints as "1000.0", one digit more than
    // asked for.
    const int e = static_cast<int>(std::floor(std::log10(std::fabs(x))));
    int exponent = 0;
    bool engineering = false;
    int w = 0;
    if (e >= 0 && e <= 6) {
        // Gives d digits in total: 1234 with d = 5 has one decimal. It goes negative when the
        // integer part is longer than d and is raised to 0 below, so integer digits are never
        // rounded away.
        w = d - e - 1;
    } else if (e > 6) {
        engineering = true;
        // The exponent is lowered to a multiple of 3, leaving one to three digits before the
        // point. For 12345678 with d = 4: e = 7, r = 1, exponent 6 and two decimals, giving
        // "12.35e+06".
        const int r = e % 3;
        exponent = e - r;
        w = d - 1 - r;
    } else if (e == -1) {
        w = d;
    } else if (e == -2) {
        // The extra decimals make up for the zeros after the point: 0.01234 with d = 3 prints as
        // "0.0123" with them and "0.012" without.
        w = extra ? d + 1 : d;
    } else if (e == -3) {
        w = extra ? d + 2 : d;
    } else if (!eng) {
        // Without engineering form a small value keeps d decimals and may show as zero: 0.00012
        // with d = 3 gives "0.000".
        w = d;
    } else {
        engineering = true;
        const int r = e % 3;  // 0, -1 or -2 (truncated towards zero)
        if (r == 0) {
            exponent = e;
            w = d - 1;
        } else if (r == -1) {
            // The remainder is negative here, so the exponent moves down to the next multiple of
            // 3. For 0.00012 with d = 3: e = -4, exponent -6 and no decimals, giving "120e-06".
            exponent = e - 2;
            w = d - 3;
        } else {
            exponent = e - 1;
            w = d - 2;
        }
    }
    w = std::max(w, 0);
    const double shown = engineering ? x / std::pow(10.0, exponent) : x;
    AppendFixed(text, shown, w, sign);
    // Trimming needs a decimal point; with w = 0 it would turn "120" into "12". It also has to
    // come before the exponent is added, whose digits may end in 0.
    if (cut && w > 0) {
        TrimZerosAndPoint(text);
    }
    if (engineering) {
        // "%se%+03d": a sign and at least two digits.
        text += L'e';
        text += exponent < 0 ? L'-' : L'+';
        const int magnitude = std::abs(exponent);
        if (magnitude < 10) {
            text += L'0';
        }
        text += std::to_wstring(magnitude);
    }
}

std::wstring FormatNumber(double x, int d, bool cut, bool eng, bool extra, bool sign)
{
    std::wstring text;
    PrintNumber(text, x, d, cut, eng, extra, sign);
    return text;
}

void PrintSignificant(std::wstring& text, double x, int n)
{
    text.clear();
    if (x == 0.0) {
        text = L"0";
        return;
    }
    if (IsInvalidMagnitude(x)) {
        text = InvalidValueText;
        return;
    }
    // Scales x so that the digits to keep stand before the point. For 0.01234 and n = 3 the
    // rounded-up logarithm is -1, so s is 10000, the product 123.4 rounds to 123, and dividing
    // gives 0.0123.
    const double s = std::pow(10.0, n - static_cast<int>(std::ceil(std::log10(std::fabs(x)))));
    // Rounded half away from zero and held as a 32-bit integer.
    const double rounded = std::round(x * s);
    // The clamp keeps the conversion defined, since casting a double outside the integer's range
    // is not. The n of 2 or 3 used for axes stays far below the limits.
    const auto v = static_cast<std::int32_t>(std::clamp(rounded, -2147483648.0, 2147483647.0));
    // Six decimals always produce a point, so the zeros trimmed next are never integer digits.
    // Values too small for six decimals end as "0".
    AppendFixed(text, v / s, 6);
    while (!text.empty() && text.back() == L'0') {
        text.pop_back();
    }
    if (!text.empty() && text.back() == L'.') {
        text.pop_back();
    }
    // A tiny negative value prints as "-0.000000" and is trimmed to "-0"; the sign is dropped
    // here.
    if (text == L"-0") {
        text = L"0";
    }
}

std::wstring FormatSignificant(double x, int n)
{
    std::wstring text;
    PrintSignificant(text, x, n);
    return text;
}

void PrintAxisNumber(std::wstring& text, double x)
{
    PrintSignificant(text, x, 3);
    // Three digits are tried first, and a text starting with 5 to 9 is redone with two: 678
    // becomes "680" while 123 stays. Only the first character counts, so 0.678 and negative
    // numbers keep three digits.
    if (!text.empty() && text[0] >= L'5' && text[0] <= L'9') {
        PrintSignificant(text, x, 2);
    }
}

std::wstring FormatAxisNumber(double x)
{
    std::wstring text;
    PrintAxisNumber(text, x);
    return text;
}

void PrintAxisNumberRounded(std::wstring& text, double x, int flags)
{
    // The lowest flag bit chooses between plain axis text and preferred-number rounding; the whole
    // flags value goes on to the rounding function.
    if ((flags & 1) == 0) {
        PrintAxisNumber(text, x);
        return;
    }
    const auto services = GetUnitsServices();
    // The rounding function may be unset. The value then stays unrounded and is just limited to
    // four decimals.
    const double rounded = services->roundToPreferredNumber ? services->roundToPreferredNumber(x, flags) : x;
    text.clear();
    AppendFixed(text, rounded, 4);
    TrimZerosAndPoint(text);
}

std::wstring FormatAxisNumberRounded(double x, int flags)
{
    std::wstring text;
    PrintAxisNumberRounded(text, x, flags);
    return text;
}

std::wstring FormatUnitValue(double x, const Unit& unit)
{
    if (IsNoValue(x)) {
        return std::wstring(InvalidValueText);
    }
    struct Form {
        Unit unit;
        int decimals;
    };
    static constexpr Form FORMS[] = {
        {UNIT_G, 2},    {UNIT_M_S2, 1}, {UNIT_MM_S, 1}, {UNIT_IPS, 3}, {UNIT_MM, 3}, {UNIT_UM, 1},
        {UNIT_MIL, 2},  {UNIT_IN, 1},   {UNIT_GRAM, 1}, {UNIT_KG, 3},  {UNIT_OZ, 3}, {UNIT_HZ, 1},
        {UNIT_CPS, 1},  {UNIT_RPM, 0},  {UNIT_CPM, 0},
    };
    // Degrees come before the table because they need the phase range setting and an explicit
    // sign: 270 shows as "-90.0" or "+270.0".
    if (unit == UNIT_DEGREE) {
        return Fixed(PhaseToRange(x, ReadDisplaySettings().phaseRange), 1, true);
    }
    for (const Form& form : FORMS) {
        if (unit == form.unit) {
            return Fixed(x, form.decimals);
        }
    }
    // Units outside the table follow the graph precision. Trailing zeros are kept, so values keep
    // their number of digits.
    return FormatNumber(x, ReadDisplaySettings().precisionGraph, false, true, true);
}

std::wstring FormatLengthValue(double x, const Unit& unit)
{
    struct Form {
        Unit unit;
        int decimals;
    };
    static constexpr Form FORMS[] = {
        {Unit(UNIT_ID_METER, PREFIX_MILLI), 0}, {Unit(UNIT_ID_METER, 10), 1}, {Unit(UNIT_ID_METER, 9), 2},
        {Unit(UNIT_ID_METER, PREFIX_NONE), 3},  {UNIT_MIL, 0},                 {UNIT_IN, 1},
        {Unit(UNIT_ID_FOOT, PREFIX_NONE), 2},   {Unit(UNIT_ID_YARD, PREFIX_NONE), 3},
    };
    // These decimals differ from those of FormatUnitValue, 0 instead of 2 for mil, so this table
    // is searched first. A missing value skips it and gets its text from FormatUnitValue, as do
    // units not listed.
    if (!IsNoValue(x)) {
        for (const Form& form : FORMS) {
            if (unit == form.unit) {
                return Fixed(x, form.decimals);
            }
        }
    }
    return FormatUnitValue(x, unit);
}

std::wstring FormatStatusNumber(double x)
{
    const DisplaySettings settings = ReadDisplaySettings();
    // Small values switch to an exponent only if the setting allows it: 0.0002 at precision 3 is
    // "200e-06" with it and "0.000" without.
    return FormatNumber(x, settings.precisionStatus, false, settings.smallNumVisible, false);
}

std::wstring FormatGraphNumber(double x)
{
    return FormatNumber(x, ReadDisplaySettings().precisionGraph, true, true, true);
}

std::wstring FormatNumber4(const double* x)
{
    return x == nullptr ? std::wstring(AbsentValueText) : FormatNumber(*x, 4, true, true, true);
}

// Widening a float to double is exact, so a FLT_MAX marker is still recognised in PrintNumber.
std::wstring FormatNumber5(float x) { return FormatNumber(x, 5, true, true, true); }

std::wstring FormatNumber5(const float* x)
{
    return x == nullptr ? std::wstring(AbsentValueText) : FormatNumber5(*x);
}

std::wstring FormatNumber5(const double* x)
{
    return x == nullptr ? std::wstring(AbsentValueText) : FormatNumber(*x, 5, true, true, true);
}

// NaN and the no-value marker pass the comparison, and PrintNumber then gives them the same
// invalid text.
std::wstring FormatValueOrInvalid(double x)
{
    // Zero and every negative value are below DBL_MIN.
    return x < DBL_MIN ? std::wstring(InvalidValueText) : FormatNumber(x, 3, true, true, true);
}

std::wstring FormatValueOrSameSpeed(double x)
{
    // Zero or a negative speed selects the special text, while the marker and NaN still show as
    // invalid.
    return x < DBL_MIN ? GetUnitsText(UnitsTextId::SameAsBalancingSpeed) : FormatNumber(x, 3, true, true, true);
}

std::wstring FormatFloatDecimals(float x) { return Fixed(x, x == std::trunc(x) ? 0 : 1); }

// Negative numbers are below 1 as well and get two decimals: 0.256 gives "0.26" and 12.7 gives
// "13".
std::wstring FormatCoarseNumber(double x) { return Fixed(x, x < 1.0 ? 2 : 0); }

std::wstring FormatFixed(double x, int decimals, bool trim)
{
    if (!trim) {
        return Fixed(x, decimals);
    }
    // At least one decimal is printed so that trimming stops at the point. A request for 0
    // decimals can thus still show one: 2.5 stays "2.5", and 100 gives "100".
    std::wstring text = Fixed(x, std::max(decimals, 1));
    TrimZerosAndPoint(text);
    return text;
}

std::wstring FormatFixedDecimals(double x, int decimals) { return Fixed(x, decimals); }
std::wstring FormatThreeDecimalsText(double x) { return Fixed(x, 3); }
std::wstring FormatSixDecimalsText(double x) { return Fixed(x, 6); }

std::wstring FormatTwoDecimalsOrDash(double x)
{
    return IsNoValue(x) ? std::wstring(InvalidValueText) : Fixed(x, 2);
}

void FormatFourDecimals(std::wstring& text, double x)
{
    // Everything from FLT_MAX upwards counts as missing here, a wider test than IsNoValue, which
    // matches FLT_MAX exactly.
    if (x >= static_cast<double>(FLT_MAX)) {
        text = InvalidValueText;
        return;
    }
    text = Fixed(x, 4);
    TrimZerosAndPoint(text);
}

std::wstring FormatFourDecimalsText(double x)
{
    std::wstring text;
    FormatFourDecimals(text, x);
    return text;
}

std::wstring FormatThreeDecimalsCut(double x)
{
    if (x >= static_cast<double>(FLT_MAX)) {
        return std::wstring(InvalidValueText);
    }
    std::wstring text = Fixed(x, 3);
    TrimZerosAndPoint(text);
    return text;
}

std::wstring FormatMultiplier(double x)
{
    // The sign is dropped, so -2.5 gives "2.5x".
    std::wstring text = Fixed(std::fabs(x), 3);
    TrimZerosAndPoint(text);
    return text + L"x";
}

std::wstring IntToText(int x) { return std::to_wstring(x); }

std::wstring FormatIntOrAbsent(const int* x)
{
    return x == nullptr ? std::wstring(AbsentValueText) : std::to_wstring(*x);
}

std::wstring FormatIntOrAbsent(const std::uint16_t* x)
{
    return x == nullptr ? std::wstring(AbsentValueText) : std::to_wstring(*x);
}

std::wstring FormatFrequency(double x, int digits, bool cut)
{
    return FormatNumber(x * GetFrequencyUnitFactor(), digits, cut, true, true);
}

std::wstring FormatBandFrequency(double x, bool showZero)
{
    // The zero test uses the stored value before scaling. Only an exact 0 with showZero clear
    // gives the word; a small non-zero value may still print as "0".
    if (showZero || x != 0.0) {
        return OneDecimalTrimmed(x * GetFrequencyUnitFactor());
    }
    return GetUnitsText(UnitsTextId::FminNone);
}

std::wstring FormatBandFrequency(const float* x, bool showZero)
{
    return x == nullptr ? std::wstring(AbsentValueText) : FormatBandFrequency(static_cast<double>(*x), showZero);
}

std::wstring FormatBandFrequencyWithUnit(const float* x)
{
    return FormatBandFrequency(x, true) + GetFrequencyUnitText();
}

std::wstring FormatBandFmax(double x, bool showZero)
{
    if (showZero || x != 0.0) {
        return OneDecimalTrimmed(x * GetFrequencyUnitFactor());
    }
    // Same path as FormatBandFrequency, but a hidden zero has its own text here.
    return GetUnitsText(UnitsTextId::ByFmax);
}

std::wstring FormatBandFmax(const float* x, bool showZero)
{
    return x == nullptr ? std::wstring(AbsentValueText) : FormatBandFmax(static_cast<double>(*x), showZero);
}

std::wstring FormatFrequencyCount(const int* x)
{
    if (x == nullptr) {
        return std::wstring(AbsentValueText);
    }
    const double factor = GetFrequencyUnitFactor();
    // With a factor of 1 the count is printed as an integer directly. Otherwise it is scaled and
    // may get a decimal: 50 with a factor of 60 gives "3000".
    if (factor == 1.0) {
        return std::to_wstring(*x);
    }
    return OneDecimalTrimmed(*x * factor);
}

std::wstring FormatSpeedOrUndef(float a, float b)
{
    // The caller passes in b the value that stands for undefined. The comparison is exact and
    // comes before scaling, so b must be in the same unscaled unit as a.
    if (a == b) {
        return GetUnitsText(UnitsTextId::Undef);
    }
    return FormatNumber(a * GetSpeedUnitFactor(), 3, true, true, true);
}

std::wstring AppendSpeedUnit(std::wstring_view text)
{
    std::wstring out(text);
    out += L" [";
    out += GetSpeedUnitText();
    out += L"]";
    return out;
}

}  // namespace k6120
