/*
 * Checks integration and derivation of an amplitude and phase pair. Both are passed by reference
 * and overwritten with the result, so the table loop sets them anew for each row.
 */
#include "units/IntegratePhasor.hpp"

#include "units/NoValue.hpp"

#include <gtest/gtest.h>

using k6120::IntegratePhasor;

TEST(IntegratePhasorTest, IntegrationsAndDerivationsScaleAndTurn)
{
    // Each integration divides the amplitude by omega and turns the phase by -90°; a derivation
    // multiplies and turns by +90°. Two derivations give 6 * 2 * 2 = 24 and 30 + 180 = 210, which
    // wraps to -150. Reversing flips the turn but not the scaling.
    struct Case {
        const char* name;
        int n;
        bool reversed;
        double amplitude;
        double phase;
        bool result;
    };
    // Amplitude 6 at 30°, omega 2.
    const Case cases[] = {
        {"none", 0, false, 6.0, 30.0, true},
        {"one integration", 1, false, 3.0, -60.0, true},
        {"two integrations", 2, false, 1.5, -150.0, true},
        {"one derivation", -1, false, 12.0, 120.0, true},
        {"two derivations", -2, false, 24.0, -150.0, true},
        {"reversed integration", 1, true, 3.0, 120.0, true},
        {"three: only the phase range", 3, false, 6.0, 30.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double amplitude = 6.0;
        double phase = 30.0;
        EXPECT_EQ(IntegratePhasor(amplitude, phase, 2.0, c.n, c.reversed), c.result);
        EXPECT_DOUBLE_EQ(amplitude, c.amplitude);
        EXPECT_DOUBLE_EQ(phase, c.phase);
    }
}

TEST(IntegratePhasorTest, PhaseEndsInTheHalfOpenRange)
{
    double amplitude = 1.0;
    double phase = -90.0;
    IntegratePhasor(amplitude, phase, 1.0, 1, false);
    EXPECT_DOUBLE_EQ(phase, 180.0) << "-180 is outside (-180, 180]";
    phase = 700.0;
    // Four quarter turns make a full one, so only the wrap shows: 700 - 720 = -20.
    IntegratePhasor(amplitude, phase, 1.0, 4, false);
    EXPECT_DOUBLE_EQ(phase, -20.0);
}

TEST(IntegratePhasorTest, NoFrequencyGivesNoValue)
{
    for (const double omega : {0.0, 1e-310, k6120::NoValue()}) {
        double amplitude = 1.0;
        double phase = 0.0;
        EXPECT_FALSE(IntegratePhasor(amplitude, phase, omega, 1, false));
        EXPECT_TRUE(k6120::IsNoValue(amplitude));
        EXPECT_TRUE(k6120::IsNoValue(phase));
    }
    // A missing input is no failure: the call returns true and both values stay missing.
    double amplitude = k6120::NoValue();
    double phase = k6120::NoValue();
    EXPECT_TRUE(IntegratePhasor(amplitude, phase, 2.0, 1, false));
    EXPECT_TRUE(k6120::IsNoValue(amplitude));
    EXPECT_TRUE(k6120::IsNoValue(phase));
}
