/*
 * Exercises how AdvBalancerModel judges its readings and what it does with stored data when the
 * settings change. The check tests fill a small model run by run, call a check and look at the
 * error and warning bits it leaves; their table-driven cases build a fresh model each time, so no
 * bit carries over. The settings tests alter a copy of the model's settings and pass it to
 * ApplySettings, which changes the model in place. They then look at what survived, at the
 * converted numbers and at the four success values handed back by reference.
 */
#include "balancing/AdvBalancerModel.hpp"

#include "units/NoValue.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using k6120::AdvBalancerModel;
using k6120::AdvBalancerSettings;
using k6120::IsNoValue;
using k6120::NoValue;
using k6120::PointReading;
using k6120::PolarValue;

namespace {

// The default speed is the same for each run, so the speed check stays quiet unless a test passes
// a speed of its own.
PointReading Reading(double amplitude, double phase, double speed = 50.0) { return {0, amplitude, phase, speed}; }

// Normalize comes before the construction and may raise the number of points, so a test should not
// count on having fewer points than planes.
AdvBalancerModel Model(std::uint32_t planes, std::uint32_t points)
{
    AdvBalancerSettings s;
    s.planes = planes;
    s.points = points;
    s.Normalize();
    return AdvBalancerModel(s);
}

}  // namespace

TEST(AdvBalancerChecksTest, SpeedWithinFivePercentOfTheReference)
{
    struct Case {
        const char* name;
        std::vector<double> speeds;  // run 1; run 0 holds the reference 50 unless given
        double reference;
        std::uint32_t errors;
    };
    // Five percent of 50 is 2.5, so the band runs from 47.5 to 52.5: 52.4 and 47.6 pass, 52.6 and
    // 47.4 do not. In the fourth case the 100 behind the undefined speed must still be found, so a
    // gap does not end the check. In the last case 9 is far from 0.005, yet only the error about
    // the reference itself is set.
    const Case cases[] = {
        {"inside the tolerance", {50, 52.4, 47.6}, 50, 0},
        {"above", {50, 52.6, 50}, 50, k6120::ADV_BAL_SPEED_CHANGE},
        {"below", {47.4, 50, 50}, 50, k6120::ADV_BAL_SPEED_CHANGE},
        {"undefined speeds are skipped", {NoValue(), 50, 100}, 50, k6120::ADV_BAL_SPEED_CHANGE},
        {"reference too low", {0.005, 9, 9}, 0.005, k6120::ADV_BAL_SPEED_ERROR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AdvBalancerModel m = Model(1, 3);
        // Points 1 and 2 of run 0 stay empty, so the reference speed can only come from point 0.
        m.SetReading(0, 0, Reading(1, 0, c.reference));
        for (std::uint32_t p = 0; p < c.speeds.size(); ++p) {
            m.SetReading(1, p, Reading(1, 0, c.speeds[p]));
        }
        m.CheckSpeed(1);
        EXPECT_EQ(m.GetErrorFlags(), c.errors);
        // The bits must stay as they were: a missing run neither adds one nor clears those already
        // set.
        m.CheckSpeed(2);  // no such run
        EXPECT_EQ(m.GetErrorFlags(), c.errors);
    }
}

TEST(AdvBalancerChecksTest, TrialEffectComparesWithTheRunBeforeTheWeight)
{
    struct Case {
        const char* name;
        std::vector<PointReading> trial;
        std::uint32_t errors;
        std::uint32_t warnings;
    };
    // The strongest point decides. A change from 10 to 11 is 10 % and from 4 to 4.1 is 2.5 %,
    // which gives a warning; from 4 to 5 is 25 %, which is enough although the other point did not
    // move. The same bit is an error or a warning depending on which flag word holds it. In the
    // last case point 0 shows no effect, but the undefined phase at point 1 keeps both words at
    // zero.
    const Case cases[] = {
        {"no change", {Reading(10, 30), Reading(4, 100)}, k6120::ADV_BAL_TRIAL_LOW_EFFECT, 0},
        {"10 % at one point", {Reading(11, 30), Reading(4.1, 100)}, 0, k6120::ADV_BAL_TRIAL_LOW_EFFECT},
        {"25 % at one point", {Reading(10, 30), Reading(5, 100)}, 0, 0},
        // A quarter turn at the same amplitude: |C - R| / |R| = sqrt(2).
        {"phase only", {Reading(10, 120), Reading(4, 100)}, 0, 0},
        {"an undefined phase stops the check", {Reading(10, 30), Reading(4, NoValue())}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AdvBalancerModel m = Model(1, 2);
        m.SetReading(0, 0, Reading(10, 30));
        m.SetReading(0, 1, Reading(4, 100));
        for (std::uint32_t p = 0; p < c.trial.size(); ++p) {
            m.SetReading(1, p, c.trial[p]);
        }
        m.SetTrialWeight(1, 5, 0);
        m.CheckTrialEffect(1);
        EXPECT_EQ(m.GetErrorFlags(), c.errors);
        EXPECT_EQ(m.GetWarningFlags(), c.warnings);
    }
}

TEST(AdvBalancerChecksTest, TrialReferenceIsTheLastKeptTrialRun)
{
    // Readings: run 0 = A, run 1 = B, runs 2 and 3 equal to B. A run compared with B shows no
    // effect (error bit); compared with A it shows a large one.
    struct Case {
        const char* name;
        std::vector<std::uint8_t> removeTrial;
        std::vector<std::uint8_t> keepTemporarily;
        std::uint32_t run;
        bool comparedWithRun1;
    };
    const Case cases[] = {
        {"plane 1 kept: run 3 against run 1", {0, 1, 1}, {0, 0, 0}, 3, true},
        {"plane 1 kept: run 2 against run 1", {0, 1, 1}, {0, 0, 0}, 2, true},
        {"all removed: run 3 against run 0", {1, 1, 1}, {0, 0, 0}, 3, false},
        {"kept temporarily does not count", {1, 1, 1}, {1, 1, 0}, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AdvBalancerModel m = Model(3, 3);
        // Written straight into the settings, not through ApplySettings, which could drop runs.
        // Both lists need one entry per plane.
        m.GetSettings().removeTrial = c.removeTrial;
        m.GetSettings().keepTrialTemporarily = c.keepTemporarily;
        for (std::uint32_t p = 0; p < 3; ++p) {
            m.SetReading(0, p, Reading(1, 0));
            for (std::uint32_t run = 1; run <= 3; ++run) {
                // Against run 0 the effect is |3 at 90° - 1 at 0°| / 1 = sqrt(10), about 316 %;
                // against run 1 it is exactly 0. The low-effect bit therefore tells which run
                // served as reference.
                m.SetReading(run, p, Reading(3, 90));
            }
        }
        for (std::uint32_t plane = 1; plane <= 3; ++plane) {
            m.SetTrialWeight(plane, 1, 0);
        }
        m.CheckTrialEffect(c.run);
        EXPECT_EQ(m.GetErrorFlags() == k6120::ADV_BAL_TRIAL_LOW_EFFECT, c.comparedWithRun1);
    }
}

TEST(AdvBalancerChecksTest, RunChecksSetTheirBits)
{
    AdvBalancerModel m = Model(2, 3);
    m.SetReading(0, 0, Reading(1, 0));
    m.CheckRun(0, true);  // the missing points are allowed
    EXPECT_EQ(m.GetErrorFlags(), 0u);
    m.CheckRun(3, true);  // a run that does not exist at all
    EXPECT_EQ(m.GetErrorFlags(), 0u);

    // Run 0 lacks two points, and neither trial runs nor trial weights exist; asking for run 0
    // alone does not excuse that.
    m.CheckRuns(0);  // the trial runs are checked although missing
    EXPECT_EQ(m.GetErrorFlags(), k6120::ADV_BAL_UNDEFINED_VALUES | k6120::ADV_BAL_TRIAL_NOT_DEFINED);

    AdvBalancerModel bad = Model(1, 3);
    bad.SetReading(0, 0, Reading(0.0, 10));
    // This is the only point without a phase, so the phase bit proves that a bad amplitude does
    // not end the checks of a point.
    bad.SetReading(0, 1, Reading(-1, NoValue()));
    bad.SetReading(0, 2, Reading(2, 10));
    bad.CheckRun(0, false);
    EXPECT_EQ(bad.GetErrorFlags(), k6120::ADV_BAL_AMPLITUDE_ERROR | k6120::ADV_BAL_UNDEFINED_PHASE);

    // A correction run past the trial runs is checked too.
    AdvBalancerModel later = Model(1, 1);
    later.SetReading(0, 0, Reading(1, 0));
    later.SetReading(1, 0, Reading(2, 0));
    later.SetTrialWeight(1, 1, 0);
    // 80 against the reference 50 is far outside the speed band. Run 1 doubles the amplitude of
    // run 0 and so raises no low-effect bit, which leaves the speed bit alone.
    later.SetReading(2, 0, Reading(1, 0, 80));
    later.CheckRuns(2);
    EXPECT_EQ(later.GetErrorFlags(), k6120::ADV_BAL_SPEED_CHANGE);
    // Bits outlast the check that set them, so they are cleared before showing that CheckRuns(1)
    // does not look at run 2.
    later.ClearFlags();
    later.CheckRuns(1);
    EXPECT_EQ(later.GetErrorFlags(), 0u);
}

TEST(AdvBalancerChecksTest, ApplySettingsDropsRunsTheChangeInvalidates)
{
    const auto filled = [] {
        AdvBalancerModel m = Model(2, 2);
        for (std::uint32_t run = 0; run < 4; ++run) {
            m.SetReading(run, 0, Reading(1, 2));
            m.StoreResults(run, {{PolarValue(1, 1)}}, {}, {});
        }
        m.SetTrialWeight(1, 1, 0);
        m.SetTrialWeight(2, 1, 0);
        // Marks whether the flags survive: the bit must be gone when a new plane count discards
        // the data and still be there when only measMode is set.
        m.SetErrorFlags(0x80);
        return m;
    };
    bool vib = false;
    bool freq = false;
    bool mass = false;
    bool values = false;

    AdvBalancerModel more = filled();
    AdvBalancerSettings three = more.GetSettings();
    three.planes = 3;
    more.ApplySettings(three, vib, freq, mass, values);
    EXPECT_EQ(more.GetRunCount(), 0u);
    EXPECT_TRUE(more.TrialWeights().empty());
    EXPECT_TRUE(more.CorrectionWeights().empty());
    EXPECT_EQ(more.GetErrorFlags(), 0u);
    EXPECT_EQ(more.GetPlanes(), 3u);
    EXPECT_EQ(more.GetPoints(), 3u);  // normalised

    AdvBalancerModel kept = filled();
    AdvBalancerSettings firstPlane = kept.GetSettings();
    // Runs 0 and 1 do not depend on whether the first trial weight is taken off afterwards, but
    // the later runs do. Of four runs two remain, and of two trial weights only the first.
    firstPlane.removeTrial[0] = 0;
    firstPlane.anglesCounting = 1;  // never changed by a settings change
    kept.ApplySettings(firstPlane, vib, freq, mass, values);
    EXPECT_EQ(kept.GetRunCount(), 2u);
    EXPECT_EQ(kept.TrialWeights().size(), 1u);
    EXPECT_EQ(kept.GetSettings().removeTrial[0], 0);
    EXPECT_EQ(kept.GetSettings().anglesCounting, 0);
    EXPECT_TRUE(vib && freq && mass && values);

    AdvBalancerModel same = filled();
    AdvBalancerSettings measMode = same.GetSettings();
    measMode.measMode = 0;
    same.ApplySettings(measMode, vib, freq, mass, values);
    EXPECT_EQ(same.GetRunCount(), 4u);
    EXPECT_EQ(same.GetErrorFlags(), 0x80u);
    EXPECT_EQ(same.GetSettings().measMode, 0u);
}

// Expected values from python's math: 10 / (2*math.pi*25) * 1000 etc.
TEST(AdvBalancerChecksTest, ApplySettingsConvertsUnitsAndQuantities)
{
    AdvBalancerModel m = Model(1, 2);
    // Set directly so that nothing is converted: the speeds stored below simply count as rpm.
    m.GetSettings().frequencyUnit = k6120::UNIT_RPM;
    m.SetReading(0, 0, Reading(10, 30, 1500));  // 25 Hz
    m.SetReading(0, 1, Reading(4, -100, 1500));
    m.SetTrialWeight(1, 20, 45);
    k6120::SolutionTolerances tol;
    tol.entries.push_back({0, 5.0f, {4.0}});
    // The arguments after the run are correction weights, residuals and tolerances. The residual
    // equals the reading at point 0 and the tolerance value equals the amplitude at point 1, so
    // both must convert to the same numbers as those readings.
    m.StoreResults(0, {{PolarValue(250, 10), PolarValue(NoValue(), 0)}}, {{PolarValue(10, 30)}}, {tol});

    AdvBalancerSettings s = m.GetSettings();
    s.vibrationUnit = k6120::UNIT_UM;
    s.massUnit = k6120::UNIT_KG;
    bool vib = false;
    bool freq = false;
    bool mass = false;
    bool values = false;
    m.ApplySettings(s, vib, freq, mass, values);
    EXPECT_TRUE(vib && freq && mass && values);
    EXPECT_EQ(m.GetSettings().vibrationUnit, k6120::UNIT_UM);
    EXPECT_NEAR(m.GetReading(0, 0).amplitude, 63.66197723675813, 1e-12);
    // Displacement lags velocity by a quarter turn: 30 - 90 = -60.
    EXPECT_NEAR(m.GetReading(0, 0).phase, -60.0, 1e-12);
    EXPECT_NEAR(m.GetReading(0, 1).amplitude, 25.464790894703253, 1e-12);
    // -100 - 90 = -190, which is brought back into range as 170.
    EXPECT_NEAR(m.GetReading(0, 1).phase, 170.0, 1e-12);
    // The frequency unit was not changed, so the speed stays in rpm even though the conversion
    // works with 25 Hz.
    EXPECT_EQ(m.GetReading(0, 0).speed, 1500.0);
    EXPECT_NEAR(m.Residuals()[0][0][0].magnitude, 63.66197723675813, 1e-12);
    EXPECT_NEAR(m.Residuals()[0][0][0].angle, -60.0, 1e-12);
    EXPECT_NEAR(m.Tolerances()[0][0].entries[0].values[0], 25.464790894703253, 1e-12);
    EXPECT_EQ(m.GetSettings().massUnit, k6120::UNIT_KG);
    EXPECT_NEAR(m.TrialWeights()[0].magnitude, 0.02, 1e-15);
    EXPECT_NEAR(m.GetCorrectionWeight(0, 0, 0).magnitude, 0.25, 1e-15);
    // An undefined weight must stay recognisable as undefined and not be scaled by 0.001 like its
    // neighbour.
    EXPECT_TRUE(IsNoValue(m.GetCorrectionWeight(0, 0, 1).magnitude));
    EXPECT_EQ(m.TrialWeights()[0].angle, 45.0);
}

TEST(AdvBalancerChecksTest, ApplySettingsChangesQuantityForAllValuesOrNone)
{
    AdvBalancerModel m = Model(1, 2);
    m.SetReading(0, 0, Reading(10, 30, 25));
    // Going from velocity to displacement divides by the speed, so this one point blocks that
    // conversion for the whole model.
    m.SetReading(0, 1, Reading(4, 0, NoValue()));  // not measured with a speed
    m.SetTrialWeight(1, NoValue(), 0);
    const AdvBalancerModel before = m;

    struct Case {
        const char* name;
        k6120::Unit vibration;
        k6120::Unit frequency;
        bool vibrationOk;
        bool frequencyOk;
        bool valuesOk;
    };
    // The vibration and frequency results tell whether the requested unit is possible at all; the
    // values result tells whether the stored readings allowed the conversion. Micrometres are a
    // valid unit, so the second case fails only in the values.
    const Case cases[] = {
        {"same quantity needs no speed", k6120::UNIT_IPS, k6120::UNIT_HZ, true, true, true},
        {"displacement needs every speed", k6120::UNIT_UM, k6120::UNIT_RPM, true, true, false},
        {"no conversion to volts", k6120::UNIT_V, k6120::UNIT_HZ, false, true, true},
        {"no frequency from a velocity", k6120::UNIT_MM_S, k6120::UNIT_MM_S, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AdvBalancerModel changed = before;
        AdvBalancerSettings s = changed.GetSettings();
        s.vibrationUnit = c.vibration;
        s.frequencyUnit = c.frequency;
        s.massUnit = k6120::UNIT_KG;
        bool vib = false;
        bool freq = false;
        bool mass = false;
        bool values = false;
        changed.ApplySettings(s, vib, freq, mass, values);
        EXPECT_EQ(vib, c.vibrationOk);
        EXPECT_EQ(freq, c.frequencyOk);
        EXPECT_EQ(values, c.valuesOk);
        EXPECT_TRUE(mass);
        // The mass unit changes even when the vibration or frequency unit is refused; each is
        // decided on its own.
        EXPECT_EQ(changed.GetSettings().massUnit, k6120::UNIT_KG);
        EXPECT_TRUE(IsNoValue(changed.TrialWeights()[0].magnitude));
        EXPECT_EQ(changed.GetSettings().frequencyUnit, c.frequencyOk ? c.frequency : k6120::UNIT_HZ);
        // Both conditions are needed: a valid unit whose values could not be converted leaves the
        // old unit in place, so that unit and numbers still match.
        const bool converted = c.vibrationOk && c.valuesOk;
        EXPECT_EQ(changed.GetSettings().vibrationUnit, converted ? c.vibration : k6120::UNIT_MM_S);
        if (converted && c.vibration == k6120::UNIT_IPS) {
            // 10 mm/s / 25.4 = 0.3937 in/s; the quantity stays a velocity, so the phase does not
            // turn.
            EXPECT_NEAR(changed.GetReading(0, 0).amplitude, 0.3937007874015748, 1e-15);
            EXPECT_EQ(changed.GetReading(0, 0).phase, 30.0);
        } else {
            // Point 0 has a speed and could have been converted to micrometres, but it must keep
            // its 10 because point 1 could not follow. The mm/s case also lands here, since its
            // vibration unit does not change.
            EXPECT_EQ(changed.GetReading(0, 0).amplitude, 10.0);
            EXPECT_EQ(changed.GetReading(0, 1).amplitude, 4.0);
        }
    }
}
