/*
 * Small unit helpers: a range check for a unit system setting, a vector sum of angles, and a
 * lookup that hands out views into one fixed unit list.
 */
#include "units/UnitsHelpers.hpp"

#include <array>
#include <cmath>

namespace k6120 {

namespace {

constexpr double DEGREE = 0.017453292519943295;  // pi / 180

const std::array<Unit, 11> MOTOR_CURRENT_UNITS = {
    Unit(UNIT_ID_AMPERE, PREFIX_NONE), Unit(UNIT_ID_AMPERE, PREFIX_MILLI), Unit(UNIT_ID_WATT, PREFIX_NONE),
    Unit(UNIT_ID_WATT, PREFIX_KILO),   Unit(UNIT_ID_WATT, PREFIX_MEGA),   Unit(UNIT_ID_DEGREE, PREFIX_NONE),
    Unit(UNIT_ID_PERCENT, PREFIX_NONE), Unit(UNIT_ID_MINUTE, PREFIX_NONE), Unit(UNIT_ID_HOUR, PREFIX_NONE),
    Unit(UNIT_ID_DAY, PREFIX_NONE),    Unit(UNIT_ID_GRAM_METER, PREFIX_NONE),
};
// Index of the degree entry. Kinds 7 to 9 get the six units from there on, so inserting a unit
// before it means raising this number.
constexpr std::size_t ANGLE_LIST_START = 5;

}  // namespace

// Only 1 to 3: a negative value from a damaged setting is no unit system either.
bool IsValidUnitsType(std::int32_t value) { return value >= 1 && value <= 3; }

// Adds one unit vector per angle and does not average: 0 and 90 degrees give about (1, 1), an
// empty list gives (0, 0).
std::pair<double, double> SumUnitVectors(const std::vector<double>& degrees)
{
    double cosines = 0.0;
    double sines = 0.0;
    for (const double d : degrees) {
        const double r = d * DEGREE;
        cosines += std::cos(r);
        sines += std::sin(r);
    }
    return {cosines, sines};
}

std::span<const Unit> UnitListOfKind(std::int32_t kind)
{
    const std::span<const Unit> table(MOTOR_CURRENT_UNITS);
    if (kind >= 4 && kind <= 6) {
        return table;
    }
    if (kind >= 7 && kind <= 9) {
        return table.subspan(ANGLE_LIST_START);
    }
    return {};
}

}  // namespace k6120
