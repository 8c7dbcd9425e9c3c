/*
 * Turns single values into display texts and typed texts back into numbers. The formatters first
 * settle null references, then special values such as 0 or a negative number, which get a
 * catalogue word or a marker text, and pass the rest to FormatNumber or a printf-style format.
 * Display settings and unit factors are fetched again on the calls that need them, so nothing here
 * has to be refreshed after a change. Stored Hz are multiplied by the unit factor for display and
 * typed numbers divided by the same factor, so the two directions must stay paired. Formatters
 * report bad input through the text they return, while the number parsers throw ValueTextError.
 */
#include "units/ValueTexts.hpp"

#include "instrument/InstrumentGlobals.hpp"
#include "platform/Format.hpp"
#include "platform/NumberParse.hpp"
#include "text/TextCatalogue.hpp"
#include "units/NoValue.hpp"
#include "units/NumberText.hpp"
#include "units/TextEncodings.hpp"
#include "units/UnitsServices.hpp"
#include "units/UserUnits.hpp"
#include "utils/TextEncoding.hpp"

#include <cfloat>
#include <cmath>
#include <cwctype>
#include <limits>

namespace k6120 {

namespace {

std::wstring Absent() { return std::wstring(AbsentValueText); }
std::wstring Invalid() { return std::wstring(InvalidValueText); }

// Trailing "0" characters removed, then one trailing ".", then one trailing ",".
void TrimOnce(std::wstring& text)
{
    // The text must have decimals, or zeros of the whole part are lost: "100" would become "1".
    // With them, "1.500" gives "1.5" and "0.000" gives "0", because the point stops the loop.
    while (!text.empty() && text.back() == L'0') {
        text.pop_back();
    }
    if (!text.empty() && text.back() == L'.') {
        text.pop_back();
    }
    if (!text.empty() && text.back() == L',') {
        text.pop_back();
    }
}

std::wstring Trimmed3(double x)
{
    std::wstring text = platform::FormatWide(L"%.3f", x);
    TrimOnce(text);
    return text;
}

// A factor of exactly 1 means the value is shown in Hz and keeps two decimals; other units get
// whole numbers. 24.5 Hz gives "24.50" with factor 1 and "1470" with factor 60.
std::wstring Compact(double hz, double factor)
{
    return factor == 1.0 ? platform::FormatWide(L"%.2f", hz) : platform::FormatWide(L"%.0f", hz * factor);
}

// An empty text counts as blank, because the loop then finds nothing against it.
bool IsBlank(std::wstring_view text)
{
    for (wchar_t c : text) {
        if (!std::iswspace(static_cast<wint_t>(c))) {
            return false;
        }
    }
    return true;
}

// The number at the start of the text as strtod reads it ("C" conventions).
double LeadingNumber(std::wstring_view text)
{
    std::size_t consumed = 0;
    const auto value = platform::ParseDoublePrefix(text, &consumed);
    // `consumed` is checked against 0 only, not against the text length, so a unit typed after the
    // number is accepted: "50 Hz" reads as 50.
    if (!value || consumed == 0) {
        throw ValueTextError("The text holds no number");
    }
    return *value;
}

// Undoes the scaling of the formatters: with factor 60, "1500" is stored as 25 Hz. The blank test
// has to come first, as LeadingNumber throws for a text without a number.
double ParseInUnit(std::wstring_view text, double factor)
{
    if (IsBlank(text)) {
        return 0.0;
    }
    return LeadingNumber(text) / factor;
}

}  // namespace

std::wstring FormatValue(double x)
{
    // One copy of the settings supplies both the precision and the small-number switch, so the two
    // belong to the same read.
    const DisplaySettings s = ReadDisplaySettings();
    return FormatNumber(x, s.precisionGraph, false, s.smallNumVisible);
}

void FormatValue(std::wstring& out, double x)
{
    out = FormatValue(x);
}

// Fixes the flag that FormatValue takes from smallNumVisible; only the precision follows the
// display settings.
std::wstring FormatValueSmallEng(double x)
{
    return FormatNumber(x, ReadDisplaySettings().precisionGraph, false, true, true);
}

std::wstring FormatValueSigned(double x, bool sign)
{
    const DisplaySettings s = ReadDisplaySettings();
    return FormatNumber(x, s.precisionGraph, true, s.smallNumVisible, true, sign);
}

void FormatStatusValue(std::wstring& out, double x)
{
    PrintNumber(out, x, ReadDisplaySettings().precisionStatus, true, true, true);
}

std::wstring FormatFloatParam(const float* x)
{
    return x == nullptr ? Absent() : FormatNumber(*x, ReadDisplaySettings().precisionParams, true, true, true);
}

std::wstring FormatDoubleParam(const double* x)
{
    return x == nullptr ? Absent() : FormatNumber(*x, ReadDisplaySettings().precisionParams, true);
}

std::wstring FormatRecordTime(const float* minutes)
{
    // Exactly 0 minutes stands for a recording that is stopped by hand. Null skips this test and
    // gets the absent text from FormatFloatParam.
    if (minutes != nullptr && *minutes == 0.0f) {
        return texts::RecordDlg.RequiredTimeManuallyStopped;
    }
    return FormatFloatParam(minutes);
}

std::wstring FormatSpeedParam(const float* hz)
{
    if (hz == nullptr) {
        return Absent();
    }
    return FormatNumber(*hz * GetSpeedUnitFactor(), ReadDisplaySettings().precisionParams, false, true, true);
}

std::wstring FormatNumber3(const double* x)
{
    return x == nullptr ? Absent() : FormatNumber(*x, 3, true, true, true);
}

std::wstring FormatNumber6(const float* x)
{
    return x == nullptr ? Absent() : FormatNumber(*x, 6, true);
}

std::wstring FormatTrimmed3(const float* x)
{
    if (x == nullptr) {
        return Absent();
    }
    std::wstring text = platform::FormatWide(L"%.3f", static_cast<double>(*x));
    TrimZerosAndPoint(text);
    return text;
}

std::wstring FormatTwoDecimals(double x)
{
    // The limit also catches DBL_MAX. Comparing in double lets a FLT_MAX that was widened from a
    // float meet it exactly.
    return x >= static_cast<double>(FLT_MAX) ? Invalid() : platform::FormatWide(L"%.2f", x);
}

std::wstring FormatPositiveDecimals(double x, int decimals)
{
    // The comparison is false for NaN as well, so NaN, 0 and negative numbers all give the invalid
    // text.
    return x > 0.0 ? platform::FormatWide(L"%.*f", decimals, x) : Invalid();
}

std::wstring FormatSpeed(double hz, int digits, bool cut)
{
    return FormatNumber(hz * GetSpeedUnitFactor(), digits, cut, true, true);
}

std::wstring FormatFrequencyOrSpeedWord(const double* hz)
{
    if (hz == nullptr) {
        return Absent();
    }
    // Exactly 0 selects the speed word in place of a number. The lower-casing works on a copy,
    // which leaves the shared catalogue text as it is.
    if (*hz == 0.0) {
        std::wstring word = texts::Common.Speed;
        for (wchar_t& c : word) {
            c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
        }
        return word;
    }
    return FormatNumber(*hz * GetFrequencyUnitFactor(), 3, true, true, true);
}

std::wstring FormatFrequencyCompact(const float* hz)
{
    return hz == nullptr ? Absent() : Compact(*hz, GetFrequencyUnitFactor());
}

std::wstring FormatSpeedCompact(const float* hz)
{
    return hz == nullptr ? Absent() : Compact(*hz, GetSpeedUnitFactor());
}

std::wstring FormatSpeedCompactOrDash(const float* hz)
{
    // Null must pass through to FormatSpeedCompact, which gives it the absent text; only a present
    // value of 0 or less is shown as invalid.
    if (hz != nullptr && *hz <= 0.0f) {
        return Invalid();
    }
    return FormatSpeedCompact(hz);
}

std::wstring FormatLineFrequency(const float* hz)
{
    if (hz == nullptr) {
        return Absent();
    }
    // 0 or less means that the frequency is to be detected, so a word replaces the number. 50 Hz
    // with factor 60 prints as "3000.000" and is trimmed to "3000".
    return *hz <= 0.0f ? texts::MCADlg.detect : Trimmed3(*hz * GetFrequencyUnitFactor());
}

std::wstring FormatSpeedFrequency(const float* hz)
{
    if (hz == nullptr) {
        return Absent();
    }
    return *hz <= 0.0f ? texts::MCADlg.tacho : Trimmed3(*hz * GetSpeedUnitFactor());
}

// The caller chooses the unit through `factor`; the overload without it passes the user's current
// frequency unit.
std::wstring FormatPowerFrequency(const double* hz, double factor)
{
    if (hz == nullptr) {
        return Absent();
    }
    return *hz <= 0.0 ? texts::GlobalDlg.PowerFrequencyUndef : Trimmed3(*hz * factor);
}

std::wstring FormatPowerFrequency(const double* hz)
{
    return FormatPowerFrequency(hz, GetFrequencyUnitFactor());
}

double ParseFrequency(std::wstring_view text)
{
    return ParseInUnit(text, GetFrequencyUnitFactor());
}

double ParseSpeed(std::wstring_view text)
{
    return ParseInUnit(text, GetSpeedUnitFactor());
}

std::wstring FormatPhase(double degrees)
{
    // Tested before the range conversion, so that neither the no-value marker nor NaN is folded
    // into an ordinary looking angle.
    if (IsNoValue(degrees) || std::isnan(degrees)) {
        return Invalid();
    }
    return platform::FormatWide(L"%+.1f", globals.PhaseToRange(degrees));
}

std::wstring FormatAngle(double degrees)
{
    // Written as a negated range test so that NaN fails too. Both limits, -360 and 360, are still
    // shown.
    if (!(degrees >= -360.0 && degrees <= 360.0)) {
        return Invalid();
    }
    return platform::FormatWide(L"%.1f", degrees);
}

std::wstring FormatQualityGrade(const double* x)
{
    if (x == nullptr) {
        return Absent();
    }
    // Comparing with DBL_MIN, the smallest normal positive double, rejects 0, negative numbers,
    // denormals and NaN in one step. The no-value marker needs its own test.
    if (!(*x >= DBL_MIN) || IsNoValue(*x)) {
        return Invalid();
    }
    std::wstring text = platform::FormatWide(L"G %.1f", *x);
    TrimZerosAndPoint(text);
    return text;
}

std::wstring FormatOrder(int order)
{
    // Order 0 stands for the half order.
    return order == 0 ? std::wstring(L"1/2") : std::to_wstring(order);
}

std::wstring FormatHarmonicRange(const bool* half, const int* count)
{
    if (half == nullptr || count == nullptr) {
        return Absent();
    }
    // With a count of 10 the text is "1/2, 1-10" when the half order is included, otherwise
    // "1-10".
    return platform::FormatWide(*half ? L"1/2, 1-%d" : L"1-%d", *count);
}

std::wstring FormatPercent(const std::uint8_t* x)
{
    return x == nullptr ? Absent() : platform::FormatWide(L"%d%%", static_cast<int>(*x));
}

std::wstring FormatMultipleOf5(const float* x)
{
    if (x == nullptr) {
        return Absent();
    }
    // Out-of-range floats would make the integer conversion undefined.
    if (!(*x > static_cast<float>(std::numeric_limits<int>::min()) &&
          *x < static_cast<float>(std::numeric_limits<int>::max()))) {
        // NaN arrives here too, as it fails both comparisons. The comparisons are strict because
        // the largest int rounds up to 2147483648 as a float, which an int cannot hold.
        return Invalid();
    }
    const int whole = static_cast<int>(*x);
    // Rounds towards zero to a multiple of 5: 13.9 becomes 13 and then 10, and -7 becomes -5.
    return std::to_wstring(whole / 5 * 5);
}

std::wstring FormatDoubled(const std::uint16_t* x)
{
    // Widened to int before doubling, so 40000 gives 80000 and does not wrap at 16 bits.
    return x == nullptr ? Absent() : std::to_wstring(2 * static_cast<int>(*x));
}

std::wstring FormatSeconds(int seconds)
{
    return platform::FormatWide(L"%d s", seconds);
}

std::wstring FormatOverText(double x, const wchar_t* unitText)
{
    // A missing unit or a limit that is not above 0, NaN included, gives an empty text and not one
    // of the marker texts.
    if (unitText == nullptr || !(x > 0.0)) {
        return {};
    }
    return platform::FormatWide(L"%s %s%s", texts::Common.Over, FormatNumber(x, 3, true, true, true),
                                std::wstring(unitText));
}

std::wstring FormatIntOrUndef(int x)
{
    return x == 0 ? texts::MeasDlg.undef : std::to_wstring(x);
}

std::wstring FormatIntOrUndef(const int* x)
{
    return x == nullptr ? Absent() : FormatIntOrUndef(*x);
}

std::wstring FormatIntOrUndef(const std::uint16_t* x)
{
    return x == nullptr ? Absent() : FormatIntOrUndef(static_cast<int>(*x));
}

std::wstring FormatIntOrUndefNonNegative(int x)
{
    // Negative values are folded to 0 and so end up as the undefined word.
    return FormatIntOrUndef(x < 0 ? 0 : x);
}

std::wstring FormatSerialNumber(int serial)
{
    return serial == 0 ? texts::SensorDlg.undefinedsn : std::to_wstring(serial);
}

std::wstring FormatSerialNumber(const int* serial)
{
    return serial == nullptr ? Absent() : FormatSerialNumber(*serial);
}

std::wstring FormatTrendLength(const int* minutes)
{
    if (minutes == nullptr) {
        return Absent();
    }
    return *minutes == 0 ? texts::RunupGlobals.TrendLengthMinutesAuto : std::to_wstring(*minutes);
}

std::wstring FormatIntOrDefault(const int* x)
{
    if (x == nullptr) {
        return Absent();
    }
    // Negative codes must be caught before the last line, which would print them as numbers; 0
    // means the default.
    if (*x < 0) {
        return std::wstring(UnknownCodeText);
    }
    return *x == 0 ? texts::Common.Default : std::to_wstring(*x);
}

std::wstring GetOnOffText(const std::uint8_t* x)
{
    if (x == nullptr) {
        return Absent();
    }
    return *x != 0 ? texts::Common.on : texts::Common.off;
}

std::wstring GetScaleModeText(const std::uint8_t* x)
{
    if (x == nullptr) {
        return Absent();
    }
    return *x != 0 ? texts::GraphPropertiesDlg.ScaleFix : texts::GraphPropertiesDlg.ScaleAuto;
}

std::uint16_t ParseUShortText(std::wstring_view text)
{
    std::size_t consumed = 0;
    bool outOfRange = false;
    const auto value = platform::ParseInt64Prefix(text, &consumed, &outOfRange);
    // The range is checked on the 64-bit value before narrowing, as the cast would turn 65536 into
    // 0. `outOfRange` covers numbers too long even for 64 bits.
    if (!value || consumed == 0 || outOfRange || *value < 0 || *value > 0xFFFF) {
        throw ValueTextError("The text holds no number from 0 to 65535");
    }
    return static_cast<std::uint16_t>(*value);
}

std::uint16_t ParseHalved(std::wstring_view text)
{
    // Counterpart of FormatDoubled. An odd number loses its remainder: "7" is stored as 3 and
    // shown again as 6.
    return static_cast<std::uint16_t>(ParseUShortText(text) / 2);
}

// Has no rule for blank texts, unlike ParseFrequency and ParseSpeed: a text without a number
// throws and does not become 0.
float ParseFloat(std::wstring_view text)
{
    return static_cast<float>(LeadingNumber(text));
}

std::wstring GetStoredNameText(const char* name, int codePage)
{
    return name == nullptr ? Absent() : MultiByteToCString(name, codePage);
}

// `codePage` applies to `name` alone; the OPC name is converted with the ANSI page. A null name
// shows the absent text, a null OPC name leaves its part empty.
std::wstring FormatOpcTag(const char* name, int codePage, const char* opcName)
{
    constexpr int ANSI_CODE_PAGE = 0;  // page 0 of the utils conversions is the ANSI page
    std::wstring opc;
    if (opcName != nullptr) {
        utils::ToWide(opcName, ANSI_CODE_PAGE, opc);
    }
    return L"name: " + GetStoredNameText(name, codePage) + L", opcname: " + opc;
}

std::wstring FormatTreeItemIds(int id, int parentId, int level)
{
    return platform::FormatWide(L"id: %d;prnt: %d;lvl: %d", id, parentId, level);
}

std::wstring Utf8TextOrUndef(const char* utf8)
{
    // Null is tested first, so the first character is read only from a real string. Both cases
    // give the same word.
    if (utf8 == nullptr || *utf8 == '\0') {
        return texts::MeasDlg.undef;
    }
    return Utf8ToCString(utf8);
}

// Takes wide text and returns its UTF-8 bytes; UTF-8 is the form of the result, not of the input.
std::string Utf8ToStdString(std::wstring_view text)
{
    return WideToUtf8(text);
}

// Overwrites `out` and returns true for every text, so the result carries no information about the
// input.
bool Utf8ToStdString(std::wstring_view text, std::string& out)
{
    out = WideToUtf8(text);
    return true;
}

}  // namespace k6120
