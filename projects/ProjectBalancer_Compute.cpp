/*
 * Turns the measured vibration vectors of a balancing project into correction weights for one or
 * two planes. Run 0 is the initial state, runs 1 to PlaneCount() are trial runs, and later runs
 * check a correction. EvaluateRun rewrites the error bits of a run's records and, where the data
 * allow it, derives influence coefficients and solves for the correction, which lands in values[3]
 * (mass) and values[4] (angle). The correction and total weight getters read those stored results,
 * so a run must be evaluated first. In run 0 the same two slots hold the trial weight instead.
 */
#include "projects/ProjectBalancer.hpp"

#include "units/AngleHelpers.hpp"
#include "units/NoValue.hpp"
#include "units/ValueConversion.hpp"
#include "utils/Logger.hpp"

#include <Eigen/LU>

#include <algorithm>
#include <cfloat>
#include <cmath>

// Influence-coefficient balancing in one or two planes. Vectors are complex numbers
// A·(cos φ + i sin φ) with φ in degrees; masses are kg, radii mm, unbalance g·m and stored
// influence coefficients mm/s RMS per kg inside the computation.
namespace k6120 {

namespace {

constexpr double DEG = 0.017453292519943295;
constexpr double RAD = 57.29577951308232;
// A fraction of the balancing speed, not a speed: at 50 Hz, DataCheck accepts 47.5 to 52.5 Hz,
// both ends included.
constexpr double SPEED_TOLERANCE = 0.05;
constexpr double MIN_SPEED_HZ = 0.01;
constexpr double EFFECT_ERROR_PERCENT = 1.0;
constexpr double EFFECT_WARNING_PERCENT = 20.0;
// Compared with |h| for one plane, but with the determinant for two, which is a product of two
// influences.
constexpr double SINGULAR_LIMIT = 1e-40;
constexpr double TRIAL_WEIGHT_FACTOR = 8.0;
constexpr double PI = 3.14159265358979323846;
// Below this |sin| two split positions lie on one line through the axis (equal or 180° apart):
// a weight off that line cannot be split between them.
constexpr double SPLIT_LIMIT = 1e-9;
// More sliding blocks than any rotor carries; a larger stored number is not placed block by block.
constexpr std::uint32_t MAX_SLIDING_BLOCKS = 1000;

const Unit MM_PER_S{UNIT_ID_METER_PER_SECOND, PREFIX_MILLI};

// A zero vector still gets an angle, since atan2(0, 0) is 0.
double AngleOf(std::complex<double> z) { return NormalizeAngle180(std::atan2(z.imag(), z.real()) * RAD); }

std::complex<double> Polar(double magnitude, double angleDeg)
{
    return {magnitude * std::cos(angleDeg * DEG), magnitude * std::sin(angleDeg * DEG)};
}

// Mass converted between units; scale 1 and offset 0 when the units do not convert.
double ConvertMass(double mass, const Unit& to, const Unit& from)
{
    double out = mass;
    ConvertValueTo(mass, &out, to, from);
    return out;
}

// Masses of a weight split onto positions p1 and p2 (degrees) by the sine rule; false when the
// positions lie on one line through the axis.
bool SplitOnto(double mass, double angle, double p1, double p2, double& mass1, double& mass2)
{
    // For 10 at 30° split onto 0° and 90°, d = sin(-90°) = -1, so mass1 = 10·sin(-60°)/-1 = 8.66
    // and mass2 = -10·sin(30°)/-1 = 5. A weight outside the angle between the positions gives a
    // negative share.
    const double d = std::sin((p1 - p2) * DEG);
    // The negated comparison also rejects a NaN position. On failure mass1 and mass2 keep what the
    // caller put there.
    if (!(std::abs(d) > SPLIT_LIMIT)) {
        return false;
    }
    mass1 = mass * std::sin((angle - p2) * DEG) / d;
    mass2 = -mass * std::sin((angle - p1) * DEG) / d;
    return true;
}

}  // namespace

// Divides after scaling by the larger part of d, so the squares of d, which could overflow or
// underflow, are never formed. For (1+2i)/(3+4i), r = 0.75 and den = 6.25, which gives 0.44+0.08i.
// A zero or non-finite divisor yields NaN in both parts, and the singularity tests in
// SolveOnePlane and SolveTwoPlanes are written to catch that.
std::complex<double> DivideComplex(std::complex<double> n, std::complex<double> d)
{
    const double nan = std::nan("");
    if (!std::isfinite(d.real()) || !std::isfinite(d.imag())) {
        return {nan, nan};
    }
    double re = 0.0;
    double im = 0.0;
    if (std::abs(d.real()) > std::abs(d.imag())) {
        const double r = d.imag() / d.real();
        const double den = d.imag() * r + d.real();
        if (den == 0.0 || !std::isfinite(den)) {
            return {nan, nan};
        }
        re = (n.imag() * r + n.real()) / den;
        im = (n.imag() - r * n.real()) / den;
    } else {
        // In this branch |re| is not above |im|, so a zero imaginary part means that the whole
        // divisor is zero.
        if (d.imag() == 0.0) {
            return {nan, nan};
        }
        const double r = d.real() / d.imag();
        const double den = d.real() * r + d.imag();
        if (den == 0.0 || !std::isfinite(den)) {
            return {nan, nan};
        }
        re = (n.real() * r + n.imag()) / den;
        im = (n.imag() * r - n.real()) / den;
    }
    return {re, im};
}

// A missing speed and an inconvertible unit both come back as NoValue(), so callers need a single
// test.
double ProjectBalancer::ToHz(double speed, const Unit& unit) const
{
    if (!HasValue(speed)) {
        return NoValue();
    }
    double hz = speed;
    if (!ConvertValueTo(speed, &hz, UNIT_HZ, unit)) {
        return NoValue();
    }
    return hz;
}

// Reads one measured value as a complex vector. On failure v is 0, but the speed, if asked for, is
// written all the same, so only the return value tells whether it may be used.
bool ProjectBalancer::RunVector(int run, int plane, bool checked, std::complex<double>& v, double* speed) const
{
    v = 0.0;
    double amplitude = 0.0;
    double phase = 0.0;
    double s = 0.0;
    const bool ok = checked ? GetRunValueChecked(run, plane, amplitude, phase, s)
                            : GetRunValue(run, plane, amplitude, phase, s);
    if (speed != nullptr) {
        *speed = s;
    }
    if (!ok || !HasValue(amplitude) || !HasValue(phase)) {
        return false;
    }
    v = Polar(amplitude, phase);
    return true;
}

// The trial weight of a plane is kept in the record of run 0, whatever run is being evaluated. A
// missing mass is a failure, while a missing angle counts as 0°.
bool ProjectBalancer::TrialVector(int plane, std::complex<double>& t) const
{
    t = 0.0;
    const BalancingRunRecord* r = GetRecord(0, plane);
    if (r == nullptr || !HasValue(r->values[3])) {
        return false;
    }
    double kg = 0.0;
    if (!ConvertValueTo(r->values[3], &kg, UNIT_KG, r->massUnit)) {
        return false;
    }
    t = Polar(kg, HasValue(r->values[4]) ? r->values[4] : 0.0);
    return true;
}

// The influence is requested for the given speed, so the caller needs the speed of the run it
// wants to correct before calling this.
bool ProjectBalancer::InfluenceVector(int trial, int plane, double speed, std::complex<double>& h) const
{
    h = 0.0;
    double amplitude = 0.0;
    double phase = 0.0;
    if (!GetInfluenceConverted(trial, plane, speed, amplitude, phase)) {
        return false;
    }
    h = Polar(amplitude, phase);
    return true;
}

// The influences of trial weight 0 belong to the record of run 1, those of weight 1 to run 2;
// plane is the measuring plane. The value is converted from the settings' vibration unit and value
// type to mm/s RMS before it is stored.
void ProjectBalancer::StoreInfluence(int trial, int plane, std::complex<double> h)
{
    BalancingRunRecord* r = GetRecord(trial + 1, plane);
    if (r == nullptr) {
        return;
    }
    const int from = static_cast<int>(ValueTypeOf(m_settings));
    const int to = AMPLITUDE_RMS;
    double amplitude = NoValue();
    double phase = NoValue();
    double speed = 0.0;
    double recordSpeed = r->values[2];
    // The record may use another speed unit than the settings, and the recalculation below is told
    // that the speed is in the settings' unit.
    ConvertValueTo(recordSpeed, &recordSpeed, m_settings.speedUnit, r->speedUnit);
    RecalculateAmplitudePhase(std::abs(h), AngleOf(h), recordSpeed, &amplitude, &phase, &speed,
                              &m_settings.vibrationUnit, &MM_PER_S, &m_settings.speedUnit, &m_settings.speedUnit,
                              &from, &to, AngleConventionOf(m_settings));
    // A missing phase is passed on untouched, because normalising the NoValue() marker could turn
    // it into an ordinary angle.
    r->SetRunValue(amplitude, HasValue(phase) ? NormalizeAngle180(phase) : phase);
}

std::complex<double> ProjectBalancer::SlidingSum(const BalancingRunRecord& r) const
{
    return r.AngleSum(UNIT_KG);
}

// Only adds error bits and never clears any, so the evaluation resets state beforehand. Amplitude
// must be positive, whereas a phase of any value is enough, 0 included.
void ProjectBalancer::DataCheck(BalancingRunRecord& r) const
{
    if (!HasPositiveValue(r.values[0])) {
        r.state |= BALANCER_AMPLITUDE_MISSING;
    }
    if (!HasValue(r.values[1])) {
        r.state |= BALANCER_PHASE_MISSING;
    }
    const double hz = ToHz(r.values[2], r.speedUnit);
    if (!HasValue(hz) || hz < MIN_SPEED_HZ) {
        r.state |= BALANCER_SPEED_MISSING;
    } else {
        const double b = m_settings.balancingSpeed;
        if (hz < b - SPEED_TOLERANCE * b || hz > b + SPEED_TOLERANCE * b) {
            r.state |= BALANCER_SPEED_TOLERANCE;
        }
    }
}

// Adds the trial weight checks to DataCheck. A bit in state stops the evaluation, while the same
// bit in stateB is only a warning. For correction runs GetTrialEffectPercent gives no value, so
// the effect test has no say there.
void ProjectBalancer::FullCheck(BalancingRunRecord& r, int run, bool checkTrialWeight) const
{
    DataCheck(r);
    const int plane = r.byteA;
    if (checkTrialWeight && !IsTrialWeightDefined(plane)) {
        r.state |= BALANCER_NO_TRIAL_WEIGHT;
    }
    const double e = GetTrialEffectPercent(run, plane);
    if (HasValue(e) && !std::isnan(e)) {
        // An effect of 0.5 % is an error and one of 15 % a warning; from 20 % upwards nothing is
        // set.
        if (e < EFFECT_ERROR_PERCENT) {
            r.state |= BALANCER_SMALL_EFFECT;
        } else if (e < EFFECT_WARNING_PERCENT) {
            r.stateB |= BALANCER_SMALL_EFFECT;
        }
    }
}

// Takes a run number, while IsTrialWeightKept takes a plane index, hence run - 1. With two planes
// the first weight may also stay on just for the second trial run.
bool ProjectBalancer::RunStaysOn(int run) const
{
    return IsTrialWeightKept(run - 1) || (run == 1 && PlaneCount() == 2 && KeepFirstOf(m_settings));
}

// Gives the length of the vector change caused by a trial weight, in percent of the largest
// reference amplitude over the planes. Phase counts too: going from 4 at 0° to 4 at 90° is a
// change of 5.66, or 141 % if 4 is the largest amplitude.
double ProjectBalancer::GetTrialEffectPercent(int run, int plane) const
{
    if (run < 1 || run > PlaneCount() || !IsTrialWeightDefined(run - 1)) {
        return NoValue();
    }
    std::complex<double> v;
    if (!RunVector(run, plane, false, v)) {
        return NoValue();
    }
    // Steps back to the latest run whose trial weight was still mounted, so that the difference
    // shows the new weight alone. For run 2 that is run 1 if the first weight stayed, otherwise
    // run 0.
    int ref = run - 1;
    while (ref > 0 && !RunStaysOn(ref)) {
        --ref;
    }
    std::complex<double> vRef;
    if (!RunVector(ref, plane, false, vRef)) {
        return NoValue();
    }
    double largest = 0.0;
    for (int p = 0; p < PlaneCount(); ++p) {
        double a = 0.0;
        double ph = 0.0;
        double s = 0.0;
        if (GetRunValue(ref, p, a, ph, s) && HasValue(a)) {
            largest = std::max(largest, a);
        }
    }
    // Without a positive reference amplitude there is nothing to divide by.
    if (!(largest > 0.0)) {
        return NoValue();
    }
    return std::abs(v - vRef) / largest * 100.0;
}

// True means that no plane carries an error bit, not that a correction exists: a run without
// usable data or influences also ends without error. useInitialState makes the last trial run
// solve for the initial vibration even if a trial weight is still mounted.
bool ProjectBalancer::EvaluateRun(int run, bool useInitialState)
{
    if (run < 0 || run >= GetRunCount()) {
        return false;
    }
    if (PlaneCount() == 1) {
        EvaluateOnePlane(run, useInitialState);
    } else {
        EvaluateTwoPlanes(run, useInitialState);
    }
    for (int p = 0; p < PlaneCount(); ++p) {
        if (GetRecord(run, p)->state != 0) {
            return false;
        }
    }
    return true;
}

// Run 0 is only checked. Other runs take their influence from the measured trial run if they can
// and from the stored one if not. The old correction is cleared first, so an early return leaves
// none behind.
void ProjectBalancer::EvaluateOnePlane(int a, bool u)
{
    BalancingRunRecord& r = *GetRecord(a, 0);
    r.state = 0;
    r.stateB = 0;
    if (a == 0) {
        if (HasMeasuredValue(r)) {
            DataCheck(r);
        }
        return;
    }
    ClearCorrection(r);
    const bool trial = a == 1;
    // A correction run can use this path only with the trial weight defined and the trial run
    // measured, because the influence is worked out again from runs 0 and 1.
    if (HasMeasuredValue(r) && (trial || (AllTrialWeightsDefined() && AreTrialRunsMeasured()))) {
        ClearInfluence(r);
        FullCheck(r, a, true);
        if (r.state != 0) {
            return;
        }
        std::complex<double> v0;
        std::complex<double> v1;
        std::complex<double> t;
        if (!RunVector(0, 0, true, v0) || !RunVector(1, 0, true, v1)) {
            r.state |= BALANCER_MISSING_VECTOR;
            return;
        }
        if (!TrialVector(0, t)) {
            r.state |= BALANCER_NO_TRIAL_WEIGHT;
            return;
        }
        // Influence is the vibration change per kg of trial weight. With v0 = 4, v1 = 4+2i and t =
        // 0.01 kg at 0°, h is 200i; the correction -4/200i = 0.02i is then 0.02 kg at 90°.
        const std::complex<double> h = DivideComplex(v1 - v0, t);
        std::complex<double> v;
        if (trial) {
            // The correction must fit the rotor as it now stands: v0 if the trial weight came off,
            // v1 if it stays or sliding blocks are used.
            v = (u || (!IsTrialWeightKept(0) && !IsSliding())) ? v0 : v1;
        } else if (!RunVector(a, 0, true, v)) {
            r.state |= BALANCER_MISSING_VECTOR;
            return;
        }
        // The influence is stored only after a successful solve, so a singular one is not kept.
        if (SolveOnePlane(r, v, h)) {
            StoreInfluence(0, 0, h);
        }
        return;
    }
    if (!HasStoredInfluences()) {
        return;
    }
    if (!trial) {
        if (!HasMeasuredValue(r)) {
            return;
        }
        DataCheck(r);
        if (r.state != 0) {
            return;
        }
    }
    std::complex<double> v;
    std::complex<double> h;
    double speed = 0.0;
    // The vector must be read first, because it fills the speed for which the stored influence is
    // requested. A trial run that was not measured starts from the initial run.
    if (!RunVector(trial ? 0 : a, 0, true, v, &speed) || !InfluenceVector(0, 0, speed, h)) {
        r.state |= BALANCER_MISSING_VECTOR;
        return;
    }
    SolveOnePlane(r, v, h);
}

// Decides only which run the second trial run is compared with. The choice of the state to correct
// in EvaluateTwoPlanes does not look at the keep-first setting.
bool ProjectBalancer::TrialWeightStaysForReference(int plane) const
{
    return IsTrialWeightKept(plane) || (plane == 0 && KeepFirstOf(m_settings));
}

// Run 1 yields only the influences of the first weight; a correction needs all four and so starts
// with run 2. As with one plane, measured trial data go before stored influences.
void ProjectBalancer::EvaluateTwoPlanes(int a, bool u)
{
    BalancingRunRecord* r1 = GetRecord(a, 0);
    BalancingRunRecord* r2 = GetRecord(a, 1);
    if (r1 == nullptr || r2 == nullptr) {
        return;
    }
    r1->state = r1->stateB = 0;
    r2->state = r2->stateB = 0;
    const bool m1 = HasMeasuredValue(*r1);
    const bool m2 = HasMeasuredValue(*r2);
    if (a == 0) {
        if (m1) {
            DataCheck(*r1);
        }
        if (m2) {
            DataCheck(*r2);
        }
        return;
    }
    ClearCorrection(*r1);
    ClearCorrection(*r2);
    // Indexed by run, then by measuring plane.
    std::complex<double> v[3][2];
    // Reads both planes even if the first fails, so each record gets its own error bit. The bits
    // go to the run under evaluation, not to the run being read.
    const auto readRun = [&](int run) {
        bool ok = true;
        for (int p = 0; p < 2; ++p) {
            if (!RunVector(run, p, true, v[run][p])) {
                (p == 0 ? r1 : r2)->state |= BALANCER_MISSING_VECTOR;
                ok = false;
            }
        }
        return ok;
    };
    if (a == 1) {
        // The trial run of plane 1: its influences on both planes.
        if (!(m1 && m2)) {
            // With one plane measured the values are checked for display, but the stored
            // influences stay as they are.
            if (m1) {
                FullCheck(*r1, a, true);
            }
            if (m2) {
                FullCheck(*r2, a, false);
            }
            return;
        }
        ClearInfluence(*r1);
        ClearInfluence(*r2);
        FullCheck(*r1, a, true);
        // The second trial weight is not needed for run 1, so its absence must not block this
        // step.
        FullCheck(*r2, a, false);
        if (r1->state != 0 || r2->state != 0) {
            return;
        }
        std::complex<double> t0;
        if (!readRun(0) || !readRun(1)) {
            return;
        }
        if (!TrialVector(0, t0)) {
            r1->state |= BALANCER_NO_TRIAL_WEIGHT;
            return;
        }
        StoreInfluence(0, 0, DivideComplex(v[1][0] - v[0][0], t0));
        StoreInfluence(0, 1, DivideComplex(v[1][1] - v[0][1], t0));
        return;
    }
    const bool trial = a == 2;
    if (m1 && m2 && (trial || (AllTrialWeightsDefined() && AreTrialRunsMeasured()))) {
        ClearInfluence(*r1);
        ClearInfluence(*r2);
        FullCheck(*r1, a, true);
        FullCheck(*r2, a, true);
        if (r1->state != 0 || r2->state != 0) {
            return;
        }
        if (!readRun(0) || !readRun(1) || !readRun(2)) {
            return;
        }
        std::complex<double> t0;
        std::complex<double> t1;
        // Both weights are tested before returning, so that both planes show what they lack.
        if (!TrialVector(0, t0)) {
            r1->state |= BALANCER_NO_TRIAL_WEIGHT;
        }
        if (!TrialVector(1, t1)) {
            r2->state |= BALANCER_NO_TRIAL_WEIGHT;
        }
        if (r1->state != 0 || r2->state != 0) {
            return;
        }
        // The first digit is the plane of the trial weight, the second the measuring plane: h12 is
        // the effect of weight 1 on plane 2.
        const std::complex<double> h11 = DivideComplex(v[1][0] - v[0][0], t0);
        const std::complex<double> h12 = DivideComplex(v[1][1] - v[0][1], t0);
        // If the first weight was still mounted in run 2, run 1 is the reference. Subtracting run
        // 0 would count the effect of weight 1 as part of weight 2.
        const int ref = TrialWeightStaysForReference(0) ? 1 : 0;
        const std::complex<double> h21 = DivideComplex(v[2][0] - v[ref][0], t1);
        const std::complex<double> h22 = DivideComplex(v[2][1] - v[ref][1], t1);
        std::complex<double> x1;
        std::complex<double> x2;
        if (trial) {
            // Picks the run that shows the state to correct: run 2 with sliding blocks or a kept
            // second weight, run 1 if only the first weight is kept, run 0 if neither is or if u
            // is set.
            int from = 0;
            if (!u) {
                if (IsSliding() || IsTrialWeightKept(1)) {
                    from = 2;
                } else if (IsTrialWeightKept(0)) {
                    from = 1;
                }
            }
            x1 = v[from][0];
            x2 = v[from][1];
        } else {
            if (!RunVector(a, 0, true, x1)) {
                r1->state |= BALANCER_MISSING_VECTOR;
            }
            if (!RunVector(a, 1, true, x2)) {
                r2->state |= BALANCER_MISSING_VECTOR;
            }
            if (r1->state != 0 || r2->state != 0) {
                return;
            }
        }
        // The influences are passed by matrix row, h11, h21, h12, h22. Numerical order would
        // transpose the matrix and mix up the planes.
        if (SolveTwoPlanes(*r1, *r2, x1, x2, h11, h21, h12, h22)) {
            StoreInfluence(0, 0, h11);
            StoreInfluence(0, 1, h12);
            StoreInfluence(1, 0, h21);
            StoreInfluence(1, 1, h22);
        }
        return;
    }
    if (!HasStoredInfluences()) {
        if (m1) {
            FullCheck(*r1, a, true);
        }
        if (m2) {
            FullCheck(*r2, a, true);
        }
        return;
    }
    if (!trial) {
        if (!m1 || !m2) {
            return;
        }
        DataCheck(*r1);
        DataCheck(*r2);
        if (r1->state != 0 || r2->state != 0) {
            return;
        }
    }
    // A second trial run gets here only if a plane was not measured, so it is solved from the
    // initial run.
    const int from = trial ? 0 : a;
    std::complex<double> x1;
    std::complex<double> x2;
    double speed = 0.0;
    if (!RunVector(from, 0, true, x1, &speed)) {
        r1->state |= BALANCER_MISSING_VECTOR;
    }
    if (!RunVector(from, 1, true, x2)) {
        r2->state |= BALANCER_MISSING_VECTOR;
    }
    std::complex<double> h11;
    std::complex<double> h12;
    std::complex<double> h21;
    std::complex<double> h22;
    // All four influences use the speed read with plane 1, and a missing one is reported on the
    // record of plane 1.
    if (!InfluenceVector(0, 0, speed, h11) || !InfluenceVector(0, 1, speed, h12) ||
        !InfluenceVector(1, 0, speed, h21) || !InfluenceVector(1, 1, speed, h22)) {
        r1->state |= BALANCER_MISSING_VECTOR;
    }
    if (r1->state != 0 || r2->state != 0) {
        return;
    }
    SolveTwoPlanes(*r1, *r2, x1, x2, h11, h21, h12, h22);
}

bool ProjectBalancer::SolveOnePlane(BalancingRunRecord& r, std::complex<double> v, std::complex<double> h)
{
    // Written as a negated comparison so that a NaN influence from DivideComplex counts as
    // singular too.
    if (!(std::abs(h) >= SINGULAR_LIMIT)) {
        r.state |= BALANCER_SINGULAR;
        return false;
    }
    const std::complex<double> s = IsSliding() ? SlidingSum(r) : std::complex<double>{};
    // The weight must cancel v, hence the minus sign. With sliding blocks their present sum is
    // included, so the result is the whole sum wanted rather than a change to it.
    const std::complex<double> c = s - DivideComplex(v, h);
    r.values[3] = ConvertMass(std::abs(c), r.massUnit, UNIT_KG);
    r.values[4] = AngleOf(c);
    return true;
}

bool ProjectBalancer::SolveTwoPlanes(BalancingRunRecord& r1, BalancingRunRecord& r2, std::complex<double> v1,
                                     std::complex<double> v2, std::complex<double> h11, std::complex<double> h21,
                                     std::complex<double> h12, std::complex<double> h22)
{
    // Rows: measuring planes; columns: the trial weight of plane 1 and plane 2. A·w = v gives
    // the weights that cause the measured vibration; the corrections cancel them.
    Eigen::Matrix2cd influence;
    influence << h11, h21, h12, h22;
    const std::complex<double> det = influence.determinant();
    // Nearly proportional rows mean that the two trial weights cannot be told apart. Both records
    // are marked, since neither plane can be solved alone.
    if (!(std::abs(det) >= SINGULAR_LIMIT)) {
        r1.state |= BALANCER_SINGULAR;
        r2.state |= BALANCER_SINGULAR;
        return false;
    }
    // Without cross influence, h11 = 200, h22 = 100, v1 = 4 and v2 = 1 give causes of 0.02 and
    // 0.01 kg, so the corrections are the same masses at 180°.
    const Eigen::Vector2cd cause = influence.fullPivLu().solve(Eigen::Vector2cd(v1, v2));
    const bool sliding = IsSliding();
    const std::complex<double> w1 = (sliding ? SlidingSum(r1) : std::complex<double>{}) - cause(0);
    const std::complex<double> w2 = (sliding ? SlidingSum(r2) : std::complex<double>{}) - cause(1);
    r1.values[3] = ConvertMass(std::abs(w1), r1.massUnit, UNIT_KG);
    r1.values[4] = AngleOf(w1);
    r2.values[3] = ConvertMass(std::abs(w2), r2.massUnit, UNIT_KG);
    r2.values[4] = AngleOf(w2);
    return true;
}

// The mass comes back in the unit of the trial masses, not in that of the record. Both outputs are
// NoValue() on failure.
bool ProjectBalancer::GetCorrectionWeight(int run, int plane, double& mass, double& angle) const
{
    mass = angle = NoValue();
    const BalancingRunRecord* r = GetRecord(run, plane);
    if (r == nullptr || !IsCorrectionValid(*r)) {
        return false;
    }
    mass = ConvertMass(r->values[3], m_settings.trialMassUnit, r->massUnit);
    angle = r->values[4];
    // Removing is expressed as a negative mass on the opposite side, for example 5 at 30° becomes
    // -5 at 210° before normalising. The vector is the same, so sums over runs still hold.
    if (CorrectionModeOf(m_settings) == BALANCER_MODE_REMOVE) {
        mass = -mass;
        angle = NormalizeAngle180(angle + 180.0);
    }
    return true;
}

// Tries sliding blocks first, then components, then free positions. Once a valid correction exists
// the result is true and mass and angle are set, even if no split is possible; kind tells which
// further fields count.
bool ProjectBalancer::ComputeCorrection(int run, int plane, BalancerCorrection& result) const
{
    result = BalancerCorrection{};
    double mass = 0.0;
    double angle = 0.0;
    if (!GetCorrectionWeight(run, plane, mass, angle)) {
        return false;
    }
    result.mass = mass;
    result.angle = angle;
    const BalancingRunRecord& r = *GetRecord(run, plane);
    const std::uint32_t blocks = SlidingBlocksOf(m_settings);
    if (IsSliding() && blocks >= 2 && blocks <= MAX_SLIDING_BLOCKS) {
        // Blocks 3..N sit at the correction angle and add N - 2 along it; blocks 1 and 2 turn
        // by ±θ away from the opposite side and add -2·cos θ: m = (N - 2) - 2·cos θ.
        const double n = static_cast<double>(blocks);
        // For N = 4 and m = 1, cos θ = (2 - 1)/2 and θ = 60°. With a correction angle of 0°, two
        // blocks at 0° add 2 and those at ±120° take away 1.
        const double m = std::abs(mass);
        result.kind = BalancerCorrection::KIND_SLIDING;
        // Stays at 180° for m above N: all blocks then sit at the correction angle and reach N.
        // With N = 4 and m = 5 the remainder is 1.
        double theta = 180.0;
        if (m <= n) {
            // Below N - 4 the pair cannot take enough away; the closest placement is θ = 0.
            theta = std::acos(std::clamp(((n - 2.0) - m) * 0.5, -1.0, 1.0)) * RAD;
        }
        const double reached = (n - 2.0) - 2.0 * std::cos(theta * DEG);
        // Rounding noise is dropped. The remainder is negative if the blocks cannot go low enough:
        // N = 6 and m = 1 reach 2 and leave -1.
        result.remainder = std::abs(m - reached) < 1e-12 ? 0.0 : m - reached;
        result.blockAngles.push_back(NormalizeAngle180(angle + 180.0 + theta));
        result.blockAngles.push_back(NormalizeAngle180(angle + 180.0 - theta));
        for (std::uint32_t i = 2; i < blocks; ++i) {
            result.blockAngles.push_back(angle);
        }
        // After sorting, the turned pair is no longer at the first two indexes.
        std::sort(result.blockAngles.begin(), result.blockAngles.end());
        return true;
    }
    // For plane 2 a count of 0 means the same as plane 1, and 1 means no components.
    int components = m_settings.bladesPlane1;
    if (plane == 1 && m_settings.bladesPlane2 != 0) {
        components = m_settings.bladesPlane2 == 1 ? 0 : m_settings.bladesPlane2;
    }
    if (components >= 3) {
        const double step = 360.0 / components;
        int k1 = r.flagA;
        int k2 = r.flagB;
        // Two equal stored indexes mean that no choice was made. The neighbours on either side of
        // the angle are then taken: with 6 components and 100°, indexes 1 and 2, reported as 2 and
        // 3.
        if (k1 == k2 || k1 >= components || k2 >= components) {
            double a = std::fmod(angle, 360.0);
            if (a < 0.0) {
                a += 360.0;
            }
            k1 = static_cast<int>(a / step);
            // A tiny negative angle plus 360 can round to exactly 360, which would give an index
            // one past the end.
            if (k1 >= components) {
                k1 = 0;
            }
            k2 = k1 + 1 == components ? 0 : k1 + 1;
        }
        if (SplitOnto(mass, angle, k1 * step, k2 * step, result.mass1, result.mass2)) {
            result.kind = BalancerCorrection::KIND_COMPONENTS;
            result.component1 = k1 + 1;
            result.component2 = k2 + 1;
            return true;
        }
        appLog.WriteFormatted(1, L"ProjectBalancer::ComputeCorrection: components %d and %d lie on one line", k1 + 1,
                              k2 + 1);
        result.mass1 = result.mass2 = NoValue();
        return true;
    }
    if (HasValue(r.weightA) && HasValue(r.weightB) && r.weightA != r.weightB) {
        if (SplitOnto(mass, angle, r.weightA, r.weightB, result.mass1, result.mass2)) {
            result.kind = BalancerCorrection::KIND_POSITIONS;
            result.position1 = r.weightA;
            result.position2 = r.weightB;
            return true;
        }
        appLog.WriteFormatted(1, L"ProjectBalancer::ComputeCorrection: split positions lie on one line");
        result.mass1 = result.mass2 = NoValue();
    }
    return true;
}

// Adds up the corrections from the last trial run onwards and the plane's trial weight if it is
// kept. The loop ends at the first run without a valid correction, so anything behind a gap is not
// counted.
bool ProjectBalancer::ComputeTotalWeight(int plane, BalancerCorrection& result) const
{
    result = BalancerCorrection{};
    if (plane < 0 || plane >= PlaneCount()) {
        return false;
    }
    std::complex<double> sum;
    for (int run = PlaneCount();; ++run) {
        double mass = 0.0;
        double angle = 0.0;
        if (!GetCorrectionWeight(run, plane, mass, angle)) {
            break;
        }
        sum += Polar(mass, angle);
    }
    if (IsTrialWeightKept(plane) && IsTrialWeightDefined(plane)) {
        double mass = 0.0;
        double angle = 0.0;
        if (GetTrialWeight(plane, mass, angle)) {
            sum += Polar(mass, angle);
        }
    }
    // The magnitude is never negative, even when the single corrections are negative because
    // material is removed.
    result.mass = std::abs(sum);
    result.angle = AngleOf(sum);
    int components = m_settings.bladesPlane1;
    if (plane == 1 && m_settings.bladesPlane2 != 0) {
        components = m_settings.bladesPlane2 == 1 ? 0 : m_settings.bladesPlane2;
    }
    if (components >= 3) {
        const double step = 360.0 / components;
        double a = std::fmod(result.angle, 360.0);
        if (a < 0.0) {
            a += 360.0;
        }
        int k1 = static_cast<int>(a / step);
        if (k1 >= components) {
            k1 = 0;
        }
        const int k2 = k1 + 1 == components ? 0 : k1 + 1;
        if (SplitOnto(result.mass, result.angle, k1 * step, k2 * step, result.mass1, result.mass2)) {
            result.kind = BalancerCorrection::KIND_COMPONENTS;
            result.component1 = k1 + 1;
            result.component2 = k2 + 1;
        }
    }
    return true;
}

// Prefers the operating speed, then the measured speed of the record, then the balancing speed.
// The result is in Hz and either above zero or NoValue(), so callers may divide by it.
double ProjectBalancer::GetBalancingSpeed(int run, int plane) const
{
    // The operating speed is kept in Hz like the balancing speed; the speed unit only shows it.
    double hz = m_settings.operatingSpeed;
    if (HasValue(hz) && hz > 0.0) {
        return hz;
    }
    const BalancingRunRecord* r = GetRecord(run, plane);
    hz = r != nullptr ? ToHz(r->values[2], r->speedUnit) : NoValue();
    if (!HasValue(hz) || !(hz > 0.0)) {
        hz = m_settings.balancingSpeed;
    }
    return HasValue(hz) && hz > DBL_MIN ? hz : NoValue();
}

// Grade 6.3 at 50 Hz gives 6.3/314.16 = 0.02005 mm, and with a 10 kg rotor 0.2005 g·m for the
// whole rotor.
double ProjectBalancer::GetPermissibleUnbalance(int run, int plane) const
{
    const double g = m_settings.qualityGrade;
    const double rotorKg = m_settings.rotorMass;  // kept in kg
    const double f = GetBalancingSpeed(run, plane);
    if (!HasPositiveValue(g) || !HasPositiveValue(rotorKg) || !HasValue(f)) {
        return NoValue();
    }
    // G [mm/s] / ω [1/s] = e [mm]; × M [kg] = kg·mm = g·m.
    return g / (2.0 * PI * f) * rotorKg;
}

double ProjectBalancer::GetSuggestedTrialWeight(int plane) const
{
    // The radii are kept in mm.
    const double mm = plane == 1 && m_settings.correctionRadius2 != 0.0 ? m_settings.correctionRadius2
                                                                        : m_settings.correctionRadius1;
    const double uper = GetPermissibleUnbalance(0, plane);
    if (!HasPositiveValue(mm) || !HasValue(uper)) {
        return NoValue();
    }
    // A g·m equals a kg·mm, so dividing by the radius in mm gives kg. For 0.2 g·m, two planes and
    // 100 mm this is 0.001 kg per plane, times 8 gives 0.008 kg.
    const double kg = uper / PlaneCount() / mm * TRIAL_WEIGHT_FACTOR;
    return ConvertMass(kg, m_settings.trialMassUnit, UNIT_KG);
}

// A drop from 8 to 2 gives 75, a rise from 8 to 10 gives -25. Trial runs have no improvement, and
// an initial amplitude of 0 cannot serve as the base.
double ProjectBalancer::GetImprovementPercent(int run, int plane) const
{
    if (run <= PlaneCount() || !IsRunComplete(run)) {
        return NoValue();
    }
    double a0 = 0.0;
    double a = 0.0;
    double p = 0.0;
    double s = 0.0;
    GetRunValue(0, plane, a0, p, s);
    GetRunValue(run, plane, a, p, s);
    if (!HasValue(a0) || a0 == 0.0 || !HasValue(a)) {
        return NoValue();
    }
    return 100.0 - a * 100.0 / a0;
}

}  // namespace k6120
