#pragma once

#include "units/Unit.hpp"
#include "units/UnitLabelTexts.hpp"
#include "utils/UnitConversion.hpp"

#include <string>

// The unit model's three calls for BasicUnitConversion: the program's conversion object between
// two units of the unit table is UnitConversion (target = scale × source + offset).
template <>
struct utils::UnitModelCalls<k6120::Unit> {
    static bool GetConversion(const k6120::Unit& from, const k6120::Unit& to, double& scale, double& offset)
    {
        return k6120::GetConversion(from, to, scale, offset);
    }
    static std::wstring ToText(const k6120::Unit& unit) { return k6120::UnitToText(&unit); }
    static std::wstring PrintUnitText(const k6120::Unit& unit)
    {
        std::wstring text;
        k6120::PrintUnitText(text, &unit);
        return text;
    }
};

namespace k6120 {
using UnitConversion = BasicUnitConversion<Unit>;
}  // namespace k6120
