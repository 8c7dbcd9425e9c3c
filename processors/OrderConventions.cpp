/*
 * Scales amplitudes by powers of w and turns phases by quarter turns, with DBL_MAX as the mark for
 * no value. The combined function uses the other three.
 */
#include "processors/OrderConventions.hpp"

#include <cfloat>
#include <cmath>

namespace {

constexpr double NO_VALUE = DBL_MAX;

// The negated comparison also catches NaN and plus infinity; minus infinity passes, so
// WrapPhase180 tests for finite values as well.
bool IsNoValue(double x) { return !(x < NO_VALUE) || std::isnan(x); }

}  // namespace

double WrapPhase180(double phase)
{
    if (IsNoValue(phase) || !std::isfinite(phase)) {
        return NO_VALUE;
    }
    // fmod keeps the sign and leaves less than a full turn, so one correction is enough: 270
    // becomes -90 and -180 becomes 180.
    double p = std::fmod(phase, 360.0);
    if (p > 180.0) {
        p -= 360.0;
    } else if (p <= -180.0) {
        p += 360.0;
    }
    return p;
}

double PhaseShiftForOrder(std::int32_t order, bool precisionMark)
{
    if (order < -2 || order > 2) {
        return 0.0;
    }
    const double shift = 90.0 * order;
    return precisionMark ? shift : -shift;
}

void ApplyIntegrationOrder(double& amplitude, double w, std::int32_t order)
{
    if (order == 0 || IsNoValue(amplitude)) {
        return;
    }
    if (IsNoValue(w) || !(w > DBL_MIN)) {
        amplitude = NO_VALUE;
        return;
    }
    switch (order) {
    case 1: amplitude /= w; break;
    case 2: amplitude /= w * w; break;
    case -1: amplitude *= w; break;
    case -2: amplitude *= w * w; break;
    default: break;
    }
}

void ApplyAmpPhaseIntegration(double& amplitude, double& phase, double w, std::int32_t order, bool precisionMark)
{
    if (order == 0) {
        return;
    }
    if (IsNoValue(w) || !(w > DBL_MIN)) {
        amplitude = NO_VALUE;
        phase = NO_VALUE;
        return;
    }
    ApplyIntegrationOrder(amplitude, w, order);
    if (!IsNoValue(phase)) {
        phase = WrapPhase180(phase + PhaseShiftForOrder(order, precisionMark));
    }
}
