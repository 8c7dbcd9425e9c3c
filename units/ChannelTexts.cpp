#include "units/ChannelTexts.hpp"

#include "units/NumberText.hpp"
#include "units/UnitLabelTexts.hpp"

namespace k6120 {

std::wstring FormatDividedQuantity(const std::uint8_t* shift, bool speed)
{
    if (shift == nullptr) {
        return std::wstring(AbsentValueText);
    }
    // The byte comes from a stored record; shifting by more than the int holds is undefined.
    if (*shift > DIVIDED_QUANTITY_MAX_SHIFT) {
        return std::wstring(UnknownCodeText);
    }
    const int divisor = 4 << *shift;
    return FormatSpeedRatio(!speed, &divisor);
}

}  // namespace k6120
