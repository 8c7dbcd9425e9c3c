/*
 * Reads the whole numbers behind stored enumeration values and duration parts, telling text
 * without digits apart from numbers too large, and supplies the name for unnamed values.
 */
#include "params/ParamDstEnum.hpp"

#include "params/ParamTextDictionary.hpp"
#include "platform/NumberParse.hpp"

#include <stdexcept>

namespace k6120 {

std::int64_t ParseStollText(std::wstring_view text)
{
    bool outOfRange = false;
    const auto value = platform::ParseInt64Prefix(text, nullptr, &outOfRange);
    if (!value) {
        throw std::invalid_argument("invalid stoll argument");
    }
    if (outOfRange) {
        throw std::out_of_range("stoll argument out of range");
    }
    return *value;
}

std::uint32_t ParseEnumStorageText(std::wstring_view text)
{
    const std::int64_t value = ParseStollText(text);
    // Checked before the cast, which would wrap -1 to 4294967295 and 4294967296 to 0.
    if (value < 0 || value > 4294967295LL) {
        throw std::out_of_range("");
    }
    return static_cast<std::uint32_t>(value);
}

const ParamText& UndefinedValueName() { return paramTexts::MeasDlg_undef; }

}  // namespace k6120
