/*
 * Applies the integration or derivation in place, handling phase and amplitude separately so that
 * a missing value in one does not stop the other from being computed.
 */
#include "units/IntegratePhasor.hpp"

#include "units/AngleHelpers.hpp"
#include "units/NoValue.hpp"

#include <cfloat>

namespace k6120 {

bool IntegratePhasor(double& amplitude, double& phase, double omega, std::int32_t n, bool reversed)
{
    if (n == 0) {
        return true;
    }
    if (!(omega > DBL_MIN) || IsNoValue(omega)) {  // a NaN is not above either
        amplitude = NoValue();
        phase = NoValue();
        return false;
    }
    if (!IsNoValue(phase)) {
        double shift = 0.0;
        switch (n) {
        case -2: shift = 180.0; break;
        case -1: shift = 90.0; break;
        case 1: shift = -90.0; break;
        case 2: shift = -180.0; break;
        default: break;
        }
        // With n = 1, a phase of -120° moves to -210° and is brought back to 150°; reversed, it
        // becomes -30°.
        phase = NormalizeAngle180(phase + (reversed ? -shift : shift));
    }
    if (IsNoValue(amplitude)) {
        return n >= -2 && n <= 2;
    }
    switch (n) {
    case 1: amplitude /= omega; return true;
    case 2: amplitude /= omega * omega; return true;
    case -1: amplitude *= omega; return true;
    case -2: amplitude *= omega * omega; return true;
    default: return false;
    }
}

}  // namespace k6120
