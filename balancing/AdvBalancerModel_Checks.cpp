// Plausibility checks of the measured runs (they only set flag bits) and the change of settings
// that drops invalidated runs and converts the stored values into new units.
#include "balancing/AdvBalancerModel.hpp"

#include "units/AngleHelpers.hpp"
#include "units/NoValue.hpp"

#include <cmath>

namespace k6120 {

namespace {

constexpr double TWO_PI = 6.283185307179586;

// Applies `scale` to every item of a list.
template <class T, class F>
void ScaleEach(std::vector<T>& list, F&& scale)
{
    for (T& item : list) {
        scale(item);
    }
}

}  // namespace

// ---- checks ----

void AdvBalancerModel::CheckSpeed(std::uint32_t run)
{
    // A run that has not been measured has no readings to compare, so it raises no flag here.
    if (run >= GetRunCount()) {
        return;
    }
    const double ref = GetReferenceSpeed();
    if (IsNoValue(ref)) {
        return;
    }
    // With a reference near zero the percentage band would shrink to almost nothing, so the speed
    // itself is reported as the error and the readings are not compared.
    if (ref < BalancingLimits::LOWEST_REFERENCE_SPEED) {
        m_errorFlags |= ADV_BAL_SPEED_ERROR;
        return;
    }
    // The band is symmetric and its edges pass: a reference of 50 gives a tolerance of 2.5, so
    // 47.5 and 52.5 are accepted and 52.6 sets the flag. Readings without a speed are skipped, and
    // the first one outside settles the result.
    const double tol = ref * BalancingLimits::SPEED_TOLERANCE_PERCENT / 100.0;
    for (const PointReading& reading : m_readings[run]) {
        if (!IsNoValue(reading.speed) && (reading.speed > ref + tol || reading.speed < ref - tol)) {
            m_errorFlags |= ADV_BAL_SPEED_CHANGE;
            return;
        }
    }
}

void AdvBalancerModel::CheckTrialEffect(std::uint32_t run)
{
    if (!IsTrialRun(run)) {
        return;
    }
    // This comes before the run count check, so a missing trial weight is reported even while its
    // run is still unmeasured.
    if (IsNoValue(GetTrialWeightOfRun(run).magnitude)) {
        m_errorFlags |= ADV_BAL_TRIAL_NOT_DEFINED;
    }
    if (run >= GetRunCount()) {
        return;
    }
    // The vibration before this trial weight went on: the last earlier trial run whose weight
    // stayed on the rotor, else the initial run.
    std::uint32_t reference = run - 1;
    // Run r belongs to plane r - 1 counted from 0, hence the index. For run 3 with only the first
    // plane's weight kept, the search starts at run 2, finds its weight was taken off, and stops
    // at run 1.
    while (reference > 0 && !IsTrialWeightKept(reference - 1)) {
        --reference;
    }
    const std::vector<PointReading>& before = m_readings[reference];
    const std::vector<PointReading>& after = m_readings[run];
    double effect = 0.0;
    for (std::size_t i = 0; i < before.size() && i < after.size(); ++i) {
        const PointReading& r = before[i];
        const PointReading& c = after[i];
        // One undefined value at a compared point ends the check without a verdict on the effect;
        // CheckRun reports missing values through its own flags.
        if (IsNoValue(r.amplitude) || IsNoValue(r.phase) || IsNoValue(c.amplitude) || IsNoValue(c.phase)) {
            return;
        }
        const auto [rx, ry] = PolarToCartesianOrNoValue(r.amplitude, r.phase);
        const auto [cx, cy] = PolarToCartesianOrNoValue(c.amplitude, c.phase);
        // The change is measured as a vector, so a pure phase shift counts too: 4 at 0 degrees
        // becoming 4 at 90 degrees gives 5.66 / 4 = 1.41. The point that reacts most decides.
        const double ratio = std::hypot(cx - rx, cy - ry) / std::hypot(rx, ry);
        if (ratio > effect) {  // a NaN ratio compares false and leaves the effect
            effect = ratio;
        }
    }
    // Below 1 % the run is an error, from 1 % to below 20 % only a warning. A change from 10 to
    // 10.5 at the same phase gives 0.05 and so a warning.
    if (effect < BalancingLimits::TRIAL_EFFECT_ERROR) {
        m_errorFlags |= ADV_BAL_TRIAL_LOW_EFFECT;
    } else if (effect < BalancingLimits::TRIAL_EFFECT_WARNING) {
        m_warningFlags |= ADV_BAL_TRIAL_LOW_EFFECT;
    }
}

void AdvBalancerModel::CheckRun(std::uint32_t run, bool allowUndefined)
{
    CheckSpeed(run);
    for (std::uint32_t p = 0; p < m_settings.points; ++p) {
        const PointReading reading = GetReading(run, p);
        if (IsNoValue(reading.amplitude)) {
            // allowUndefined excuses only a missing amplitude. A point that has an amplitude but
            // no phase is an error in either case.
            if (!allowUndefined) {
                m_errorFlags |= ADV_BAL_UNDEFINED_VALUES;
            }
            continue;
        }
        if (IsNoValue(reading.phase)) {
            m_errorFlags |= ADV_BAL_UNDEFINED_PHASE;
        }
        if (reading.amplitude <= 0.0) {
            m_errorFlags |= ADV_BAL_AMPLITUDE_ERROR;
        }
    }
    CheckTrialEffect(run);
}

void AdvBalancerModel::CheckRuns(std::uint32_t lastRun)
{
    // The initial run and all trial runs are checked, then only the given later run: with 2 planes
    // and lastRun 5 these are runs 0, 1, 2 and 5. Flags accumulate, because no check clears them.
    for (std::uint32_t r = 0; r <= m_settings.planes; ++r) {
        CheckRun(r, false);
    }
    if (lastRun > m_settings.planes) {
        CheckRun(lastRun, false);
    }
}

// ---- settings change ----

void AdvBalancerModel::ApplySettings(AdvBalancerSettings settings, bool& vibrationUnitOk, bool& frequencyUnitOk,
                                     bool& massUnitOk, bool& valuesOk)
{
    // Normalizing first matters for the comparison below, since it can raise the point count to
    // the plane count. The angle counting always stays the model's own, whatever the caller
    // passes.
    settings.Normalize();
    settings.anglesCounting = m_settings.anglesCounting;

    // Runs the new counts or trial handling make meaningless.
    if (HasRuns() && (settings.planes != m_settings.planes || settings.points != m_settings.points)) {
        ClearRuns();
    } else if (m_settings.planes > 0) {
        const int plane = FirstChangedTrialPlane(settings);
        if (plane > 0) {
            // The plane counts from 1 and equals the index of its trial run. A change at plane 2
            // therefore passes a count of 3, which covers runs 0 to 2; the handling of that weight
            // only matters for the runs after its own.
            TruncateRuns(static_cast<std::uint32_t>(plane) + 1);
        }
    }

    // Speeds.
    frequencyUnitOk = true;
    // This local ends up as the unit the stored speeds are really in: the new one after a
    // conversion, the old one if none exists. The amplitude step below depends on it, so speeds
    // must be converted first.
    Unit frequencyUnit = settings.frequencyUnit;
    if (frequencyUnit != m_settings.frequencyUnit) {
        double factor = 1.0;
        if (CanConvert(m_settings.frequencyUnit, frequencyUnit, factor)) {
            for (auto& run : m_readings) {
                for (PointReading& reading : run) {
                    if (!IsNoValue(reading.speed)) {
                        reading.speed *= factor;
                    }
                }
            }
        } else {
            frequencyUnitOk = false;
            frequencyUnit = m_settings.frequencyUnit;
        }
    }

    // Masses of the trial and correction weights.
    massUnitOk = true;
    // Mass conversion stands alone: it remains in effect even if the vibration conversion further
    // down is refused.
    Unit massUnit = settings.massUnit;
    if (massUnit != m_settings.massUnit) {
        double factor = 1.0;
        if (CanConvert(m_settings.massUnit, massUnit, factor)) {
            const auto scale = [factor](PolarValue& w) {
                if (!IsNoValue(w.magnitude)) {
                    w.magnitude *= factor;
                }
            };
            ScaleEach(m_trialWeights, scale);
            for (auto& run : m_correctionWeights) {
                for (auto& solution : run) {
                    ScaleEach(solution, scale);
                }
            }
        } else {
            massUnitOk = false;
            massUnit = m_settings.massUnit;
        }
    }

    // Amplitudes, possibly into another vibration quantity: all of them or none.
    vibrationUnitOk = true;
    valuesOk = true;
    Unit vibrationUnit = settings.vibrationUnit;
    if (vibrationUnit != m_settings.vibrationUnit) {
        double factor = 1.0;
        double offset = 0.0;
        int order = 0;
        if (!GetConversionEx(m_settings.vibrationUnit, vibrationUnit, factor, offset, order)) {
            vibrationUnitOk = false;
            vibrationUnit = m_settings.vibrationUnit;
        } else {
            double hz = 1.0;
            // Factor from the speed unit to Hz. Without a conversion, speeds are taken as Hz as
            // they stand.
            if (!CanConvert(frequencyUnit, UNIT_HZ, hz)) {
                hz = 1.0;
            }
            const bool lag = m_settings.anglesCounting != 0;
            const auto convert = [&](double& amplitude, double& phase, double speed, bool phaseLag) {
                if (!valuesOk) {
                    return;
                }
                // Angular speed in rad/s: 25 Hz gives 157.08. An undefined speed is passed on
                // unchanged, because multiplying the marker would overflow and it would no longer
                // be recognised.
                const double w = IsNoValue(speed) ? speed : speed * TWO_PI * hz;
                if (!ConvertByIntegrationOrder(amplitude, phase, w, order, phaseLag)) {
                    valuesOk = false;
                } else if (!IsNoValue(amplitude)) {
                    amplitude *= factor;
                }
            };
            // The work is done on copies, so a failure at any value leaves the stored lists
            // untouched and no mix of old and new units can arise.
            auto readings = m_readings;
            auto residuals = m_residuals;
            auto tolerances = m_tolerances;
            for (auto& run : readings) {
                for (PointReading& reading : run) {
                    convert(reading.amplitude, reading.phase, reading.speed, lag);
                }
            }
            for (std::uint32_t r = 0; r < residuals.size(); ++r) {
                for (auto& solution : residuals[r]) {
                    for (std::uint32_t p = 0; p < solution.size(); ++p) {
                        // Residuals carry no speed of their own, so the speed measured at the same
                        // run and point is used.
                        convert(solution[p].magnitude, solution[p].angle, GetReading(r, p).speed, lag);
                    }
                }
            }
            for (std::uint32_t r = 0; r < tolerances.size(); ++r) {
                for (SolutionTolerances& solution : tolerances[r]) {
                    for (ToleranceEntry& entry : solution.entries) {
                        for (std::uint32_t p = 0; p < entry.values.size(); ++p) {
                            // Tolerance values are amplitudes without a phase, so an undefined
                            // placeholder is passed and its result dropped.
                            double phase = NoValue();
                            convert(entry.values[p], phase, GetReading(r, p).speed, false);
                        }
                    }
                }
            }
            if (valuesOk) {
                m_readings = std::move(readings);
                m_residuals = std::move(residuals);
                m_tolerances = std::move(tolerances);
            } else {
                // The old unit stays with the unconverted amplitudes; valuesOk tells the caller,
                // while vibrationUnitOk remains true.
                vibrationUnit = m_settings.vibrationUnit;
            }
        }
    }

    m_settings = std::move(settings);
    // The units must be set after the move, which brings in the requested ones. Each is replaced
    // by the unit its stored values now have, so a refused change does not relabel old numbers.
    m_settings.frequencyUnit = frequencyUnit;
    m_settings.massUnit = massUnit;
    m_settings.vibrationUnit = vibrationUnit;
}

}  // namespace k6120
