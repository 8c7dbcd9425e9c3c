#include "buffers/ProbeAngles.hpp"

#include <cmath>

namespace k6120 {

bool ProbeAngles::IsMountingAngle(double degrees) { return degrees >= -360.0 && degrees <= 360.0; }

void ProbeAngles::Set(float a, float b)
{
    const double da = a;
    const double db = b;
    if (da == givenA && db == givenB)
        return;
    givenA = da;
    givenB = db;
    sinAB = 0.0;
    // A sensor without angle holds the largest float, which is finite: only a mounting angle
    // within one turn either way counts.
    if (!IsMountingAngle(da) || !IsMountingAngle(db))
        return;
    angleA = da;
    angleB = db;
    constexpr double toRadians = 0.017453292519943295;
    const double ra = da * toRadians;
    const double rb = db * toRadians;
    sinA = std::sin(ra);
    sinB = std::sin(rb);
    cosA = std::cos(ra);
    cosB = std::cos(rb);
    sinAB = std::sin(ra - rb);
}

bool ProbeAngles::IsUsable() const { return std::fabs(sinAB) >= 0.5; }

}  // namespace k6120
