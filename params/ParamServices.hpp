#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Number texts of the parameter kinds: the one call into the shared number formatter, and the
// parse rules of the standard conversions (std::stoi, std::stoll, std::stof, std::stod in the
// "C" locale: leading white space skipped, the longest number taken, the rest ignored; no digits
// or a value outside the type gives nothing).
namespace k6120 {

// value written with `digits` significant digits; trim drops trailing zeros (and the point),
// smallExponent gives magnitudes below 0.001 an engineering form, smallDecimals keeps the
// significant digits of magnitudes from 0.001 to 0.1. The no-value marker gives "-".
std::wstring FormatParamNumber(double value, int digits, bool trim, bool smallExponent, bool smallDecimals);

std::optional<std::int32_t> ParseParamInt32(std::wstring_view text);
std::optional<std::int64_t> ParseParamInt64(std::wstring_view text);
std::optional<float> ParseParamFloat(std::wstring_view text);
std::optional<double> ParseParamDouble(std::wstring_view text);

}  // namespace k6120
