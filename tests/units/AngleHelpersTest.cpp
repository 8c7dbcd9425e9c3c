/*
 * Tests the angle and phasor arithmetic: wrapping degrees, integrating or differentiating an
 * amplitude and phase by frequency, and changing between polar and Cartesian form. Two ranges are
 * in use: normalised angles lie above -180 up to 180, while the phase of a complex number lies
 * from 0 to below 360. A marker stands for an undefined value and must come through the
 * calculations as the marker.
 */
#include "units/AngleHelpers.hpp"

#include "units/NoValue.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using k6120::ComplexFromParts;
using k6120::ComplexFromPolarDeg;
using k6120::ComplexPhaseDeg;
using k6120::ConvertByIntegrationOrder;
using k6120::IsNoValue;
using k6120::NormalizeAngle180;
using k6120::NoValue;
using k6120::PolarToCartesianOrNoValue;

TEST(AngleHelpersTest, NormalizeAngle180BringsIntoHalfOpenRange)
{
    struct Case {
        const char* name;
        double in;
        double out;
    };
    // Whole turns are added or removed: 725 - 720 = 5 and 190 - 360 = -170. Of the two equal ends
    // only 180 is in the range, so -180 turns into it.
    const Case cases[] = {
        {"180 stays", 180.0, 180.0},
        {"-180 turns to 180", -180.0, 180.0},
        {"540", 540.0, 180.0},
        {"-540", -540.0, 180.0},
        {"190", 190.0, -170.0},
        {"-190", -190.0, 170.0},
        {"725", 725.0, 5.0},
        {"just above -180 stays", -179.999, -179.999},
        {"360 to 0", 360.0, 0.0},
        {"-720.5", -720.5, -0.5},
        {"marker passes", NoValue(), NoValue()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The marker case passes an equality check, so the marker is an ordinary comparable number
        // and not a NaN.
        EXPECT_DOUBLE_EQ(NormalizeAngle180(c.in), c.out);
    }
}

// Expected amplitudes from python's math: 10 / (2*math.pi*50) and so on.
TEST(AngleHelpersTest, ConvertByIntegrationOrderMatchesReference)
{
    // The conversion takes angular frequency in radians per second, here for 50 Hz, about 314.16.
    const double w50 = 2.0 * M_PI * 50.0;
    const double marker = NoValue();
    struct Case {
        const char* name;
        double amplitude, phase, omega;
        int order;
        bool lag;
        bool result;
        double outAmplitude, outPhase;
    };
    // Each integration divides the amplitude by omega and turns the phase by -90 degrees: 10 /
    // 314.16 = 0.0318 and 30 - 90 = -60. Differentiation multiplies and turns by +90, and the lag
    // flag reverses the turn. After two steps the flag makes no difference: 10 + 180 and 10 - 180
    // both wrap to -170. Order 3 is refused with the amplitude kept and the phase merely wrapped,
    // 200 to -160.
    const Case cases[] = {
        {"integrate, lead", 10, 30, w50, 1, false, true, 0.03183098861837907, -60},
        {"integrate, lag", 10, 30, w50, 1, true, true, 0.03183098861837907, 120},
        {"integrate twice", 10, 30, w50, 2, false, true, 0.00010132118364233777, -150},
        {"differentiate", 10, 30, w50, -1, false, true, 3141.5926535897934, 120},
        {"differentiate twice wraps 190", 10, 10, w50, -2, false, true, 986960.4401089359, -170},
        {"differentiate twice, lag", 10, 10, w50, -2, true, true, 986960.4401089359, -170},
        {"order 3 keeps amplitude", 10, 200, w50, 3, false, false, 10, -160},
        {"order 0 with no frequency", 10, 30, marker, 0, false, true, 10, 30},
        {"undefined phase stays", 10, marker, w50, 1, false, true, 0.03183098861837907, marker},
        {"undefined amplitude stays", marker, 30, w50, 1, false, true, marker, -60},
        {"zero frequency", 10, 30, 0.0, 1, false, false, marker, marker},
        {"undefined frequency", 10, 30, marker, -1, true, false, marker, marker},
        {"subnormal frequency", 10, 30, 2.2250738585072014e-308, 2, false, false, marker, marker},
        {"NaN frequency", 10, 30, std::numeric_limits<double>::quiet_NaN(), 1, false, false, marker, marker},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The function converts both values in place, so it works on copies of the constant case.
        // An undefined amplitude or phase stays undefined while the other is still converted. An
        // unusable frequency gives false and both markers, except for order 0, which needs none.
        double amplitude = c.amplitude;
        double phase = c.phase;
        EXPECT_EQ(ConvertByIntegrationOrder(amplitude, phase, c.omega, c.order, c.lag), c.result);
        // The amplitudes range from 1e-4 to 1e6, so the tolerance is relative; for the phase a
        // fixed one is enough.
        EXPECT_NEAR(amplitude, c.outAmplitude, std::abs(c.outAmplitude) * 1e-14);
        EXPECT_NEAR(phase, c.outPhase, 1e-12);
    }
}

TEST(AngleHelpersTest, PolarToCartesianOrNoValue)
{
    const auto [x, y] = PolarToCartesianOrNoValue(2.0, 90.0);
    // The cosine of 90 degrees is not exactly zero in floating point, because pi/2 is rounded.
    EXPECT_NEAR(x, 0.0, 1e-15);
    EXPECT_DOUBLE_EQ(y, 2.0);
    const auto [x2, y2] = PolarToCartesianOrNoValue(3.0, -30.0);
    EXPECT_DOUBLE_EQ(x2, 2.598076211353316);
    EXPECT_DOUBLE_EQ(y2, -1.5);
    // One undefined part makes both results undefined, even where the other part is a plain
    // number.
    for (const auto& [amplitude, angle] : {std::pair{NoValue(), 10.0}, std::pair{1.0, NoValue()}}) {
        const auto [u, v] = PolarToCartesianOrNoValue(amplitude, angle);
        EXPECT_TRUE(IsNoValue(u));
        EXPECT_TRUE(IsNoValue(v));
    }
}

TEST(AngleHelpersTest, ComplexPhaseDegIsWithinOneTurn)
{
    struct Case {
        const char* name;
        double re, im;
        double phase;
    };
    // The arctangent gives negative angles below the real axis, and a full turn is added: -90
    // becomes 270. A negative zero as imaginary part gives -180, which must also end as 180.
    const Case cases[] = {
        {"positive real", 1, 0, 0},
        {"up", 0, 1, 90},
        {"down", 0, -1, 270},
        {"third quadrant", -1, -1, 225},
        {"negative real", -1, 0, 180},
        {"negative real, negative zero", -1, -0.0, 180},
        {"zero", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double phase = ComplexPhaseDeg(ComplexFromParts(c.re, c.im));
        EXPECT_NEAR(phase, c.phase, 1e-12);
        EXPECT_GE(phase, 0.0);
        // Checked apart from the tolerance above, which would let a phase of exactly 360 pass for
        // a value just below it.
        EXPECT_LT(phase, 360.0);
    }
}

TEST(AngleHelpersTest, ComplexFromPolarDegRoundTrips)
{
    // The angles are already in the range from 0 to below 360, so the phase must return the same
    // number without wrapping.
    for (const double angle : {0.0, 45.0, 135.0, 200.0, 359.0}) {
        SCOPED_TRACE(angle);
        const std::complex<double> z = ComplexFromPolarDeg(2.5, angle);
        EXPECT_NEAR(std::abs(z), 2.5, 1e-14);
        EXPECT_NEAR(ComplexPhaseDeg(z), angle, 1e-12);
    }
    // A negative magnitude points the other way.
    EXPECT_NEAR(ComplexPhaseDeg(ComplexFromPolarDeg(-1.0, 30.0)), 210.0, 1e-12);
}
