#pragma once

#include "units/Unit.hpp"
#include "utils/Hook.hpp"

#include <cstdint>
#include <vector>

// The default unit of a measurement kind, given the units of its channels' sensors and the units
// system (1 imperial), comes from the parameter model's kind tables. Until those register here,
// a definition falls back to the displacement default of the kinds whose unit never follows the
// sensors (orbit, center line, Smax, complex Smax).
namespace k6120 {

// Answers true and stores the unit when it has one for the kind.
using DefaultUnitForKindFunction = bool(std::int32_t kind, const std::vector<Unit>& sensorUnits, std::int32_t unitsType,
                                        Unit& unit);
utils::Hook<DefaultUnitForKindFunction>& DefaultUnitForKindHook();

// Micrometre, or mil in the imperial system, for kinds 3, 16, 17, 33; false for other kinds.
bool DisplacementDefaultUnit(std::int32_t kind, std::int32_t unitsType, Unit& unit);

}  // namespace k6120
