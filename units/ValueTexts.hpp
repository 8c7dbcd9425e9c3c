#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

// Small helpers that turn one setting or one measured number into the text of a settings row,
// a graph label or a log line, and the parsers the dialogs use for typed values. Numbers use
// the precisions and the frequency and speed units of the display settings; a null reference
// shows AbsentValueText, a code outside its table UnknownCodeText, an invalid number
// InvalidValueText.
namespace k6120 {

// A typed text that holds no number. The settings kinds turn it into their InvalidText.
class ValueTextError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// Numbers with the global precisions.
std::wstring FormatValue(double x);
void FormatValue(std::wstring& out, double x);
std::wstring FormatValueSmallEng(double x);
std::wstring FormatValueSigned(double x, bool sign);
void FormatStatusValue(std::wstring& out, double x);
std::wstring FormatFloatParam(const float* x);
std::wstring FormatDoubleParam(const double* x);
std::wstring FormatRecordTime(const float* minutes);
std::wstring FormatSpeedParam(const float* hz);

// Numbers with fixed precision.
std::wstring FormatNumber3(const double* x);
std::wstring FormatNumber6(const float* x);
std::wstring FormatTrimmed3(const float* x);
std::wstring FormatTwoDecimals(double x);
std::wstring FormatPositiveDecimals(double x, int decimals);

// Frequencies and speeds stored in Hz, shown in the user's units.
std::wstring FormatSpeed(double hz, int digits, bool cut);
std::wstring FormatFrequencyOrSpeedWord(const double* hz);
std::wstring FormatFrequencyCompact(const float* hz);
std::wstring FormatSpeedCompact(const float* hz);
std::wstring FormatSpeedCompactOrDash(const float* hz);
std::wstring FormatLineFrequency(const float* hz);
std::wstring FormatSpeedFrequency(const float* hz);
std::wstring FormatPowerFrequency(const double* hz);
std::wstring FormatPowerFrequency(const double* hz, double factor);
// The number at the start of the text divided by the unit factor; 0 for an empty (or blank)
// text. Throws ValueTextError for a text that does not start with a number: 0 means off,
// speed or detect for these settings, so a typo must not silently become it.
double ParseFrequency(std::wstring_view text);
double ParseSpeed(std::wstring_view text);

// Other numeric texts.
std::wstring FormatPhase(double degrees);
std::wstring FormatAngle(double degrees);
std::wstring FormatQualityGrade(const double* x);
std::wstring FormatOrder(int order);
std::wstring FormatHarmonicRange(const bool* half, const int* count);
std::wstring FormatPercent(const std::uint8_t* x);
std::wstring FormatMultipleOf5(const float* x);
std::wstring FormatDoubled(const std::uint16_t* x);
std::wstring FormatSeconds(int seconds);
std::wstring FormatOverText(double x, const wchar_t* unitText);

// Integer and switch texts.
std::wstring FormatIntOrUndef(int x);
std::wstring FormatIntOrUndef(const int* x);
std::wstring FormatIntOrUndef(const std::uint16_t* x);
// The by-value form that takes negative values as 0.
std::wstring FormatIntOrUndefNonNegative(int x);
std::wstring FormatSerialNumber(int serial);
std::wstring FormatSerialNumber(const int* serial);
std::wstring FormatTrendLength(const int* minutes);
std::wstring FormatIntOrDefault(const int* x);
std::wstring GetOnOffText(const std::uint8_t* x);
std::wstring GetScaleModeText(const std::uint8_t* x);

// Parsers of typed values. Each throws ValueTextError for a text without a number.
std::uint16_t ParseUShortText(std::wstring_view text);
std::uint16_t ParseHalved(std::wstring_view text);
float ParseFloat(std::wstring_view text);

// Name texts of records holding a narrow name with its code page (0: UTF-8).
std::wstring GetStoredNameText(const char* name, int codePage);
std::wstring FormatOpcTag(const char* name, int codePage, const char* opcName);
std::wstring FormatTreeItemIds(int id, int parentId, int level);
std::wstring Utf8TextOrUndef(const char* utf8);
std::string Utf8ToStdString(std::wstring_view text);
bool Utf8ToStdString(std::wstring_view text, std::string& out);

}  // namespace k6120
