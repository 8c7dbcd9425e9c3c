#pragma once

#include "units/Unit.hpp"

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

// Small helpers shared by the global settings, the measurement settings and the motor-current
// buffer: the unit-system code test, the vector sum of directions and the unit lists of the
// motor-current value kinds.
namespace k6120 {

// The unit-system codes are 1 to 3; 0, 4 and above and negative values are none.
bool IsValidUnitsType(std::int32_t value);

// (sum of cosines, sum of sines) of the angles, given in degrees; (0, 0) for none.
std::pair<double, double> SumUnitVectors(const std::vector<double>& degrees);

// The unit list offered for a value kind: kinds 4 to 6 start at A, mA, W, kW, MW, °, %, min, h,
// d, g·m; kinds 7 to 9 at °, %, min, h, d, g·m (the same table from its sixth entry). The span
// runs to the table's end; how many entries are used is the caller's. Other kinds: empty.
std::span<const Unit> UnitListOfKind(std::int32_t kind);

}  // namespace k6120
