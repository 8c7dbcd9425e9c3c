#pragma once

#include "units/SignalTransform.hpp"
#include "units/SignalUnit.hpp"
#include "units/Unit.hpp"

#include <cstdint>
#include <memory>

// The unit objects that the frequency-response buffers put on their sets, views and displays,
// read through the buffers' terms. The objects are those of units/SignalUnit.hpp; the five
// members of an amplitude unit are there named amplitude type, scale kind, reference and option:
//   value type        = GetAmplitudeType (3 for a unit made from a unit alone)
//   display option    = GetScaleKind     (the y-axis setting 0 lin, 1 log, 2 dB; 0 on views)
//   scale             = GetReference     (the user-unit dB reference; 1.0 on views)
//   last value        = GetOption        (always 0)
// A frequency-response unit keeps its display option as its scale kind as well.
namespace k6120 {

std::int32_t GetValueType(const SignalUnit& unit);
std::int32_t GetDisplayOption(const SignalUnit& unit);
double GetScale(const SignalUnit& unit);
std::int32_t GetLastValue(const SignalUnit& unit);

// An amplitude unit of a set or view: value type 3, option 0, scale 1.0.
std::shared_ptr<const SignalUnit> MakeViewAmplUnit(const Unit& unit);
// An amplitude unit of a display: the given value type, y-axis option and user-unit scale.
std::shared_ptr<const SignalUnit> MakeDisplayAmplUnit(const Unit& unit, std::int32_t valueType, std::int32_t option,
                                                      double scale);
// A response unit (output per input); option 0 on sets and views, the y-axis option on displays.
std::shared_ptr<const SignalUnit> MakeFrfUnit(const Unit& input, const Unit& output, std::int32_t option = 0);

}  // namespace k6120
