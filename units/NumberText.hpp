#pragma once

#include "units/Unit.hpp"

#include <cstdint>
#include <string>
#include <string_view>

// The number formatters behind every number the screens, graphs, dialogs and logs show.
// PrintNumber prints with a count of significant digits and switches to an engineering form
// (exponent a multiple of 3) for large and, on request, small values. Numbers are always
// written in the "C" conventions. Print forms write into the caller's text, Format forms
// return a new one; both give the same text.
namespace k6120 {

// A formatter given no value (a null reference).
inline constexpr std::wstring_view AbsentValueText = L"???";
// A code outside a formatter's table.
inline constexpr std::wstring_view UnknownCodeText = L"???";
// The no-value marker or a value outside the formatter's range (and NaN).
inline constexpr std::wstring_view InvalidValueText = L"-";

void PrintNumber(std::wstring& text, double value, int digits, bool cut = false, bool eng = false,
                 bool extra = false, bool sign = false);
std::wstring FormatNumber(double value, int digits, bool cut = false, bool eng = false, bool extra = false,
                          bool sign = false);

void PrintSignificant(std::wstring& text, double x, int n);
std::wstring FormatSignificant(double x, int n);
void PrintAxisNumber(std::wstring& text, double x);
std::wstring FormatAxisNumber(double x);
void PrintAxisNumberRounded(std::wstring& text, double x, int flags);
std::wstring FormatAxisNumberRounded(double x, int flags);

std::wstring FormatUnitValue(double x, const Unit& unit);
std::wstring FormatLengthValue(double x, const Unit& unit);

std::wstring FormatStatusNumber(double x);
std::wstring FormatGraphNumber(double x);
std::wstring FormatNumber4(const double* x);
std::wstring FormatNumber5(float x);
std::wstring FormatNumber5(const float* x);
std::wstring FormatNumber5(const double* x);
std::wstring FormatValueOrInvalid(double x);
std::wstring FormatValueOrSameSpeed(double x);
std::wstring FormatFloatDecimals(float x);
std::wstring FormatCoarseNumber(double x);
std::wstring FormatFixed(double x, int decimals, bool trim);
std::wstring FormatFixedDecimals(double x, int decimals);
std::wstring FormatThreeDecimalsText(double x);
std::wstring FormatSixDecimalsText(double x);
std::wstring FormatTwoDecimalsOrDash(double x);
void FormatFourDecimals(std::wstring& text, double x);
std::wstring FormatFourDecimalsText(double x);
std::wstring FormatThreeDecimalsCut(double x);
std::wstring FormatMultiplier(double x);
std::wstring IntToText(int x);
std::wstring FormatIntOrAbsent(const int* x);
std::wstring FormatIntOrAbsent(const std::uint16_t* x);

// Values in Hz shown in the user's frequency or speed unit.
std::wstring FormatFrequency(double x, int digits, bool cut);
std::wstring FormatBandFrequency(double x, bool showZero);
std::wstring FormatBandFrequency(const float* x, bool showZero);
std::wstring FormatBandFrequencyWithUnit(const float* x);
std::wstring FormatBandFmax(double x, bool showZero);
std::wstring FormatBandFmax(const float* x, bool showZero);
std::wstring FormatFrequencyCount(const int* x);
std::wstring FormatSpeedOrUndef(float a, float b);
std::wstring AppendSpeedUnit(std::wstring_view text);

// "%.*f" in the "C" conventions (with a leading "+" for non-negative values when `sign`).
void AppendFixed(std::wstring& out, double x, int decimals, bool sign = false);
// Removes trailing "0" characters, then trailing "." characters.
void TrimZerosAndPoint(std::wstring& text);

}  // namespace k6120
