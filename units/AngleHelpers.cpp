/*
 * Brings angles in degrees into a fixed turn and converts between polar and cartesian form, as
 * pairs or complex numbers. The functions share no state; integration of a vibration vector is
 * left to IntegratePhasor.
 */
#include "units/AngleHelpers.hpp"

#include "units/IntegratePhasor.hpp"
#include "units/NoValue.hpp"

#include <cmath>

namespace k6120 {

namespace {

// Degrees to radians and back with the constants the stored results were made with.
constexpr double DEG_TO_RAD = 0.017453292519943295;
constexpr double RAD_TO_DEG = 57.29577951308232;

}  // namespace

double NormalizeAngle180(double angle)
{
    if (IsNoValue(angle) || (angle > -180.0 && angle <= 180.0)) {
        return angle;
    }
    // fmod keeps the sign of the angle and stays within one turn, so a single correction is
    // enough: 270 becomes -90, and -540 leaves -180, which becomes 180 because the lower bound is
    // excluded.
    const double r = std::fmod(angle, 360.0);
    if (r > 180.0) {
        return r - 360.0;
    }
    if (r <= -180.0) {
        return r + 360.0;
    }
    return r;
}

bool ConvertByIntegrationOrder(double& amplitude, double& phase, double angularFrequency, std::int32_t order,
                               bool phaseLag)
{
    return IntegratePhasor(amplitude, phase, angularFrequency, order, phaseLag);
}

std::pair<double, double> PolarToCartesianOrNoValue(double amplitude, double angle)
{
    if (IsNoValue(amplitude) || IsNoValue(angle)) {
        return {NoValue(), NoValue()};
    }
    const double a = angle * DEG_TO_RAD;
    return {amplitude * std::cos(a), amplitude * std::sin(a)};
}

std::complex<double> ComplexFromParts(double re, double im) { return {re, im}; }

std::complex<double> ComplexFromPolarDeg(double magnitude, double angle)
{
    // Unlike PolarToCartesianOrNoValue, the inputs are not tested for the marker before the
    // arithmetic.
    const double a = angle * DEG_TO_RAD;
    return {magnitude * std::cos(a), magnitude * std::sin(a)};
}

double ComplexPhaseDeg(std::complex<double> z)
{
    // atan2 gives -180 to 180 degrees, so the lower half plane needs a turn added: 0 - 1i gives
    // -90 and then 270.
    const double deg = std::atan2(z.imag(), z.real()) * RAD_TO_DEG;
    if (IsNoValue(deg) || (deg >= 0.0 && deg < 360.0)) {
        return deg;
    }
    double r = std::fmod(deg, 360.0);
    if (r < 0.0) {
        r += 360.0;
    }
    return r;
}

}  // namespace k6120
