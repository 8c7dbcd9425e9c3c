/*
 * Converts a trial weight's dynamic factor between the project's stored form and the units of the
 * settings. Both directions take their speed from BalancerInfluenceSpeed, so a factor typed and
 * later shown again passes through the same speed. A conversion that fails leaves no value in both
 * outputs.
 */
#include "balancing/BalancerInfluence.hpp"

#include "units/NoValue.hpp"
#include "units/ValueConversion.hpp"

using namespace k6120;

namespace {

const Unit MM_PER_S{UNIT_ID_METER_PER_SECOND, PREFIX_MILLI};

}  // namespace

double BalancerInfluenceSpeed(const ProjectBalancer& project)
{
    double amplitude = NoValue(), phase = NoValue(), speed = NoValue();
    project.GetRunValue(0, 0, amplitude, phase, speed);
    // A speed of zero counts as missing here, so the balancing speed is used instead.
    if (HasValue(speed) && speed > 0.0) {
        return speed;
    }
    const double hz = project.GetBalancingSpeed(0, 0);
    double converted = NoValue();
    if (!HasValue(hz) || !ConvertValueTo(hz, &converted, project.GetSettings().speedUnit, UNIT_HZ)) {
        return NoValue();
    }
    return converted;
}

bool BalancerInfluenceToUnits(const ProjectBalancer& project, int trial, int point, double& amplitude, double& phase)
{
    // Cleared before the first test, so an early return cannot leave the caller's old numbers
    // standing.
    amplitude = phase = NoValue();
    double storedAmplitude = NoValue(), storedPhase = NoValue();
    if (!project.GetInfluence(trial, point, storedAmplitude, storedPhase) || !HasValue(storedAmplitude) ||
        !HasValue(storedPhase)) {
        return false;
    }
    if (!project.GetInfluenceConverted(trial, point, BalancerInfluenceSpeed(project), amplitude, phase)) {
        amplitude = phase = NoValue();
        return false;
    }
    return true;
}

bool BalancerInfluenceFromUnits(const ProjectBalancer& project, double amplitude, double phase, double& storedAmplitude,
                                double& storedPhase)
{
    storedAmplitude = storedPhase = NoValue();
    if (!HasValue(amplitude) || !HasValue(phase)) {
        return false;
    }
    const BalancerSettings& s = project.GetSettings();
    const int from = static_cast<int>(ProjectBalancer::ValueTypeOf(s));
    const int to = AMPLITUDE_RMS;
    // The speed unit is the same on both sides and the speed that comes back is dropped; what
    // changes is the amplitude's unit and detection, with the phase converted alongside.
    double speed = 0.0;
    double a = NoValue(), p = NoValue();
    if (!RecalculateAmplitudePhase(amplitude, phase, BalancerInfluenceSpeed(project), &a, &p, &speed,
                                   &s.vibrationUnit, &MM_PER_S, &s.speedUnit, &s.speedUnit, &from, &to,
                                   ProjectBalancer::AngleConventionOf(s)) ||
        !HasValue(a) || !HasValue(p)) {
        return false;
    }
    storedAmplitude = a;
    storedPhase = p;
    return true;
}
