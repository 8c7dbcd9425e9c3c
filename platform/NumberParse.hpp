#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

// Number parsing in the "C" conventions, whatever the process locale. The forms mirror
// strtod/strtoll: leading white space is skipped, an optional sign, then the longest number;
// `consumed` tells how many characters were used (0 = no number at the start).
namespace platform {

std::optional<double> ParseDoublePrefix(std::wstring_view text, std::size_t* consumed = nullptr);
std::optional<std::int64_t> ParseInt64Prefix(std::wstring_view text, std::size_t* consumed = nullptr,
                                             bool* outOfRange = nullptr);
std::optional<double> ParseDoublePrefix(std::string_view text, std::size_t* consumed = nullptr);
std::optional<std::int64_t> ParseInt64Prefix(std::string_view text, std::size_t* consumed = nullptr,
                                             bool* outOfRange = nullptr);

// The whole text (after trimming white space at both ends) must be the number.
std::optional<double> ParseDoubleExact(std::wstring_view text);
std::optional<std::int64_t> ParseInt64Exact(std::wstring_view text);

}  // namespace platform
