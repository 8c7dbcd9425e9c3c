#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Integer and real numbers to and from wide text in the "C" conventions (decimal point ".", no
// grouping), with the rules of the standard stream number input: leading white space skipped,
// the number read as far as it goes, the rest ignored. A text that holds no number, or one out
// of the type's range, throws std::ios_base::failure; callers that need a default catch it.
namespace k6120 {

std::wstring FormatInt(std::int32_t value);
// Optional sign and decimal digits: "12abc" gives 12, "0x10" gives 0. A text without digits and
// a number beyond 32 bits throw std::ios_base::failure.
std::int32_t ParseInt(std::wstring_view text);
// Optional sign, digits with "." and an optional exponent: "1,5" gives 1, ".5" gives 0.5. A text
// without digits, an exponent letter without digits ("1e") and an overflow throw
// std::ios_base::failure; an underflow gives 0 or a subnormal value.
double ParseDouble(std::wstring_view text);

}  // namespace k6120
