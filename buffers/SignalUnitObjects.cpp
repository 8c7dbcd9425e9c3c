/*
 * Translates the buffers' terms into calls on the unit objects: each reader returns one property
 * of a unit, and the makers hand their arguments to the unit factories. No state is kept here.
 */
#include "buffers/SignalUnitObjects.hpp"

namespace k6120 {

std::int32_t GetValueType(const SignalUnit& unit) { return unit.GetAmplitudeType(); }

std::int32_t GetDisplayOption(const SignalUnit& unit) { return unit.GetScaleKind(); }

double GetScale(const SignalUnit& unit) { return unit.GetReference(); }

std::int32_t GetLastValue(const SignalUnit& unit) { return unit.GetOption(); }

std::shared_ptr<const SignalUnit> MakeViewAmplUnit(const Unit& unit) { return MakeSignalUnitAmpl(unit); }

std::shared_ptr<const SignalUnit> MakeDisplayAmplUnit(const Unit& unit, std::int32_t valueType, std::int32_t option,
                                                      double scale)
{
    // The closing 0 is the last value, which callers of a display unit cannot choose.
    return MakeSignalUnitAmpl(unit, valueType, option, scale, 0);
}

std::shared_ptr<const SignalUnit> MakeFrfUnit(const Unit& input, const Unit& output, std::int32_t option)
{
    return MakeSignalUnitFrf(input, output, option);
}

}  // namespace k6120
