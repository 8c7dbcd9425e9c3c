#include "params/ParamServices.hpp"

#include "platform/NumberParse.hpp"
#include "utils/FormatNumberSignificant.hpp"

#include <cfloat>
#include <cmath>
#include <limits>

namespace k6120 {

namespace {

// True when the parsed run spelled an infinity (so an infinite result is no overflow).
bool SpellsInfinity(std::wstring_view text, std::size_t consumed)
{
    for (std::size_t i = 0; i < consumed && i < text.size(); ++i) {
        if (text[i] == L'i' || text[i] == L'I') {
            return true;
        }
    }
    return false;
}

}  // namespace

std::wstring FormatParamNumber(double value, int digits, bool trim, bool smallExponent, bool smallDecimals)
{
    return FormatNumberSignificant(value, digits, trim, smallExponent, smallDecimals);
}

std::optional<std::int64_t> ParseParamInt64(std::wstring_view text)
{
    bool outOfRange = false;
    const auto value = platform::ParseInt64Prefix(text, nullptr, &outOfRange);
    if (!value || outOfRange) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::int32_t> ParseParamInt32(std::wstring_view text)
{
    const auto value = ParseParamInt64(text);
    if (!value || *value < std::numeric_limits<std::int32_t>::min() ||
        *value > std::numeric_limits<std::int32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(*value);
}

// std::stod fails on a range error: an overflow to infinity or an underflow to a subnormal value.
std::optional<double> ParseParamDouble(std::wstring_view text)
{
    std::size_t consumed = 0;
    const auto value = platform::ParseDoublePrefix(text, &consumed);
    if (!value) {
        return std::nullopt;
    }
    if (std::isinf(*value) && !SpellsInfinity(text, consumed)) {
        return std::nullopt;
    }
    if (std::fpclassify(*value) == FP_SUBNORMAL) {
        return std::nullopt;
    }
    return value;
}

std::optional<float> ParseParamFloat(std::wstring_view text)
{
    std::size_t consumed = 0;
    const auto value = platform::ParseDoublePrefix(text, &consumed);
    if (!value) {
        return std::nullopt;
    }
    if (std::isnan(*value)) {
        return std::numeric_limits<float>::quiet_NaN();
    }
    if (std::isinf(*value)) {
        if (!SpellsInfinity(text, consumed)) {
            return std::nullopt;
        }
        return *value > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
    }
    if (std::fabs(*value) > static_cast<double>(FLT_MAX)) {
        return std::nullopt;
    }
    const auto result = static_cast<float>(*value);
    if (*value != 0.0 && (result == 0.0f || std::fpclassify(result) == FP_SUBNORMAL)) {
        return std::nullopt;
    }
    return result;
}

}  // namespace k6120
