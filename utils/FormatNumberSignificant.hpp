#pragma once

#include <iosfwd>
#include <string>
#include <string_view>

// Number texts of parameter rows, value displays and hints: a double with a count of significant
// digits (integer parts of up to eight digits in full, engineering form "123.5e+6" above), a label
// with its unit in brackets, and a duration in seconds with the best of the prefixes n, µ, m.
// Always the "C" conventions: "." as decimal point, no grouping.

// value: the number; digits: significant digits (1 to 17; others are taken as the nearer end);
// trim: drop trailing "0"s of the decimals and then a trailing ".";
// smallExponent: magnitudes below 0.001 in engineering form;
// smallDigits: magnitudes from 0.001 up to 0.1 keep all significant digits.
// NaN gives "nan", infinities "inf"/"-inf", the no-value marker "-".
std::wstring FormatNumberSignificant(double value, int digits, bool trim, bool smallExponent, bool smallDigits);

// The same text as ASCII bytes into `out` (replaced); the form the wide one is built on.
void FormatNumberSignificantTo(std::string& out, double value, int digits, bool trim, bool smallExponent,
                               bool smallDigits);

// "text [unit]"; the brackets are written around an empty unit too.
std::wstring FormatValueWithUnit(std::wstring_view text, std::wstring_view unit);

// A time in seconds written as number, thin space (U+2009), SI prefix symbol and "s"
// ("2.5 ms", "128 µs").
struct DurationValue {
    double seconds = 0.0;
    int digits = 3;
};
std::wostream& operator<<(std::wostream& out, const DurationValue& value);

namespace utils {

// printf "%f" (six decimals), with none of the rules above.
std::wstring ToFixedText(double value);

// Removes trailing "0" characters and then one trailing "." (for texts that hold a ".").
void TrimTrailingZeros(std::string& text);

}  // namespace utils
