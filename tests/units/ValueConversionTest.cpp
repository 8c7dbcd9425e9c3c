/*
 * Pins down how values, amplitudes, phases and frequencies move between units, from bare amplitude
 * factors up to the ValueWithUnit and ValueConverter classes. Much of it concerns what a call
 * leaves behind when no conversion exists, because the forms differ: the value may stay as it was,
 * the input may be copied to the output, the output may become the no-value marker, or an
 * exception may be thrown. Output variables are reused within a test, so some checks depend on the
 * call just before them.
 */
#include "units/NoValue.hpp"
#include "units/UnitsServices.hpp"
#include "units/ValueConversion.hpp"
#include "units/ValueWithUnit.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <numbers>
#include <stdexcept>

using namespace k6120;

TEST(ValueConversionTest, AmplitudeFactors)
{
    // The factors chain: 3 to 1 is sqrt(2) and 1 to 2 is 2, so 3 to 2 is 2 * sqrt(2).
    EXPECT_EQ(AmplitudeTypeFactor(3, 1), 1.4142135623730951);
    EXPECT_EQ(AmplitudeTypeFactor(1, 3), 0.7071067811865475);
    EXPECT_EQ(AmplitudeTypeFactor(3, 2), 2.828427124746190291);
    EXPECT_EQ(AmplitudeTypeFactor(2, 1), 0.5);
    // A code outside 1 to 3 on either side gives factor 1, so the value passes unchanged instead
    // of failing.
    EXPECT_EQ(AmplitudeTypeFactor(0, 3), 1.0);
    EXPECT_EQ(AmplitudeTypeFactor(3, 4), 1.0);
    // This variant has its own codes: 0, 6 and 7 behave here as 3, 1 and 2 do above. Codes of one
    // set must not be passed to the other function.
    EXPECT_EQ(AmplitudeTypeFactor2(0, 7), 2.828427124746190291);
    EXPECT_EQ(AmplitudeTypeFactor2(7, 6), 0.5);
    EXPECT_EQ(AmplitudeTypeFactor2(1, 3), 1.0);
    // Zero counts as a power of two here, so a caller that needs a positive size has to test for
    // that itself.
    EXPECT_TRUE(IsPowerOfTwo(0));
    EXPECT_TRUE(IsPowerOfTwo(1024));
    EXPECT_FALSE(IsPowerOfTwo(1023));
}

TEST(ValueConversionTest, ConvertValueLeavesTheValueAloneWhenTheUnitsDoNotConvert)
{
    const int peak = AMPLITUDE_PEAK;
    const int rms = AMPLITUDE_RMS;
    double value = 10.0;
    // A failed conversion must not apply the amplitude factor to the unconverted value.
    EXPECT_FALSE(ConvertValue(&value, &UNIT_HZ, &UNIT_MM_S, &rms, &peak));
    EXPECT_EQ(value, 10.0);
    // Velocity to displacement needs a frequency: not a plain value conversion.
    EXPECT_FALSE(ConvertValue(&value, &UNIT_MM_S, &UNIT_UM, &rms, &peak));
    EXPECT_EQ(value, 10.0);
    EXPECT_FALSE(ConvertValue(&value, nullptr, &UNIT_MM_S));
    EXPECT_EQ(value, 10.0);

    // A plain value takes the offset as well as the scale: 10 + 273.15 = 283.15.
    EXPECT_TRUE(ConvertValue(&value, &UNIT_DEG_C, &UNIT_K));
    EXPECT_DOUBLE_EQ(value, 283.15);
    value = 1.0;
    // Equal units convert with scale 1, so only the RMS to peak factor changes the value.
    EXPECT_TRUE(ConvertValue(&value, &UNIT_MM_S, &UNIT_MM_S, &rms, &peak));
    EXPECT_EQ(value, 1.4142135623730951);
    value = 2.0;
    EXPECT_TRUE(ConvertValue(&value, &UNIT_M_S, &UNIT_MM_S, &peak, &rms));
    EXPECT_DOUBLE_EQ(value, 2000.0 * 0.7071067811865475);

    // FLT_MAX means "no value" just as DBL_MAX does. It is neither scaled nor refused: the call
    // succeeds and widens the marker to DBL_MAX.
    value = FLT_MAX;
    EXPECT_TRUE(ConvertValue(&value, &UNIT_M_S, &UNIT_MM_S, &peak, &rms));
    EXPECT_EQ(value, DBL_MAX);
}

TEST(ValueConversionTest, AmplitudeAndValueForms)
{
    double out = 0;
    EXPECT_TRUE(ConvertAmplitude(1.0, &out, &UNIT_M, &UNIT_MM));
    EXPECT_EQ(out, 1000.0);
    // Two different failures: units that do not convert set the output to no value, while a null
    // unit copies the input, 3.0, to it.
    EXPECT_FALSE(ConvertAmplitude(1.0, &out, &UNIT_G, &UNIT_MM_S));
    EXPECT_TRUE(IsNoValue(out));
    EXPECT_FALSE(ConvertAmplitude(3.0, &out, nullptr, &UNIT_MM));
    EXPECT_EQ(out, 3.0);

    // The no-value marker is passed through even between units that do not convert; the same pair
    // throws for 1.0 below.
    EXPECT_EQ(ConvertValueOrThrow(DBL_MAX, &UNIT_G, &UNIT_HZ), DBL_MAX);
    EXPECT_DOUBLE_EQ(ConvertValueOrThrow(1.0, &UNIT_IN, &UNIT_MM), 25.4);
    try {
        ConvertValueOrThrow(1.0, &UNIT_G, &UNIT_HZ);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Error while recalculating value.");
    }

    EXPECT_TRUE(ConvertValueTo(1.0, &out, UNIT_MM, UNIT_M));  // target first
    EXPECT_EQ(out, 1000.0);
    EXPECT_FALSE(ConvertValueTo(7.0, &out, UNIT_HZ, UNIT_M));
    EXPECT_EQ(out, 7.0);

    const int a = 1;
    const int b = 2;
    EXPECT_TRUE(ConvertAmplitudeType(3.0, &out, &a, &b));
    EXPECT_EQ(out, 6.0);
    EXPECT_FALSE(ConvertAmplitudeType(3.0, &out, &a, nullptr));
    EXPECT_EQ(out, 3.0);
    double inPlace = DBL_MAX;
    // The in-place form accepts null types when the value is the no-value marker, although a null
    // type fails for 3.0 above.
    EXPECT_TRUE(ConvertAmplitudeType(&inPlace, nullptr, nullptr));
}

TEST(ValueConversionTest, IntegrationShiftsThePhaseByThePhaseLeadSwitchAsGiven)
{
    struct Case {
        double phase;
        int order;
        bool phaseLead;
        double expected;
    };
    // Each integration adds 90 degrees with phase lead and subtracts 90 without; a negative order
    // does the reverse. The result is wrapped so that -180 becomes 180: 170 + 90 = 260 gives -100,
    // and -90 - 90 = -180 gives 180. Two integrations end at the same angle either way.
    const Case cases[] = {
        {170, 1, true, -100}, {170, 1, false, 80},  {10, 2, true, -170}, {10, 2, false, -170},
        {-90, -1, true, 180}, {-90, -1, false, 0},  {0, -2, true, 180},  {180, 0, true, 180},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.phase << " order " << c.order << " lead " << c.phaseLead);
        double amplitude = 10.0;
        double phase = c.phase;
        EXPECT_TRUE(IntegrateAmplitudePhase(&amplitude, &phase, 10.0, c.order, c.phaseLead));
        EXPECT_DOUBLE_EQ(phase, c.expected);
        // The amplitude is divided by the third argument once per order, so order -2 turns 10 into
        // 1000.
        EXPECT_DOUBLE_EQ(amplitude, 10.0 * std::pow(10.0, -c.order));
    }
    double amplitude = 1.0;
    double phase = 0.0;
    // Integrating at frequency zero would divide by zero, so the call fails and marks both
    // amplitude and phase as no value.
    EXPECT_FALSE(IntegrateAmplitudePhase(&amplitude, &phase, 0.0, 1, true));
    EXPECT_TRUE(IsNoValue(amplitude) && IsNoValue(phase));
}

TEST(ValueConversionTest, RecalculateAmplitudePhase)
{
    // 1 g at w = 1000 rad/s is 9.80665 mm/s.
    EXPECT_NEAR(RecalculateAmplitude(1.0, 159.15494309189535, &UNIT_G, &UNIT_MM_S), 9.80665, 1e-12);
    EXPECT_THROW(RecalculateAmplitude(1.0, 0.0, &UNIT_MM_S, &UNIT_UM), std::runtime_error);

    const int rms = 3;
    const int peak = 1;
    double a = 0, p = 0, f = 0;
    EXPECT_FALSE(RecalculateAmplitudePhase(1.0, 10.0, 0.0, &a, &p, &f, &UNIT_MM_S, &UNIT_UM, &UNIT_HZ, &UNIT_HZ, &rms,
                                           &rms, false));
    EXPECT_TRUE(IsNoValue(a) && IsNoValue(p) && IsNoValue(f));

    // Amplitudes take no offset.
    EXPECT_TRUE(RecalculateAmplitudePhase(10.0, 0.0, 5.0, &a, &p, &f, &UNIT_DEG_C, &UNIT_K, &UNIT_HZ, &UNIT_HZ, &rms,
                                          &rms, false));
    EXPECT_EQ(a, 10.0);

    // Frequency in RPM, amplitude type and integration together: 1 g RMS at 60000 RPM (1000 Hz)
    // in mm/s peak with phase lead.
    double outA = 0, outP = 0, outF = 0;
    // 1 g is 9806.65 mm/s2. One integration divides it by 2 * pi * 1000, RMS to peak multiplies it
    // by sqrt(2), and the phase goes from 30 to 120.
    ASSERT_TRUE(RecalculateAmplitudePhase(1.0, 30.0, 60000.0, &outA, &outP, &outF, &UNIT_G, &UNIT_MM_S, &UNIT_RPM,
                                          &UNIT_HZ, &rms, &peak, true));
    EXPECT_NEAR(outA, 9806.65 * std::numbers::sqrt2 / (2 * std::numbers::pi * 1000), 1e-12);
    EXPECT_DOUBLE_EQ(outP, 120.0);
    EXPECT_DOUBLE_EQ(outF, 1000.0);

    // Missing arguments copy the inputs.
    EXPECT_FALSE(RecalculateAmplitudePhase(4.0, 5.0, 6.0, &a, &p, &f, &UNIT_G, nullptr, &UNIT_HZ, &UNIT_HZ, &rms, &rms,
                                           false));
    EXPECT_EQ(a, 4.0);
    EXPECT_EQ(f, 6.0);

    // This overload takes no amplitude types and reports on each output separately. The flags
    // start as false, so the check shows that the call set them.
    bool va = false, vp = false, vf = false;
    EXPECT_TRUE(RecalculateAmplitudePhase(1.0, 0.0, 100.0, &a, &p, &f, &UNIT_M_S, &UNIT_MM_S, &UNIT_HZ, &UNIT_CPM,
                                          false, &va, &vp, &vf));
    EXPECT_TRUE(va && vp && vf);
    EXPECT_EQ(f, 6000.0);
    // Here the caller supplies the scale and the order: 2 * 1000 is divided by 2 * pi * 10 for one
    // integration, and phase lead moves 0 to 90.
    EXPECT_TRUE(RecalculateAmplitudePhaseScaled(2.0, 0.0, 10.0, &a, &p, &f, 1000.0, 60.0, 1, 1.0, true));
    EXPECT_NEAR(a, 2000.0 / (2 * std::numbers::pi * 10), 1e-12);
    EXPECT_EQ(p, 90.0);
    EXPECT_FALSE(CanRecalculateAmplitudePhase(1.0, 0.0, 0.0, &UNIT_G, &UNIT_UM, &UNIT_HZ, &UNIT_HZ, &rms, &rms, false));
}

TEST(ValueConversionTest, ChoosePrefix)
{
    // The prefix is chosen after rounding to the given number of digits: 999.96 at four digits
    // becomes 1000 and so moves up to 1.0 with code 3. 1234567 at three digits becomes 1230 with
    // the same code. An empty list returns the value with code 4, which means factor 1.
    int prefix = -1;
    EXPECT_DOUBLE_EQ(ChoosePrefix(0.00123, 3, {6, 5, 4, 3}, prefix), 1.23);
    EXPECT_EQ(prefix, 5);
    EXPECT_DOUBLE_EQ(ChoosePrefix(1234567, 3, {5, 4, 3}, prefix), 1230.0);
    EXPECT_EQ(prefix, 3);
    EXPECT_DOUBLE_EQ(ChoosePrefix(999.96, 4, {5, 4, 3}, prefix), 1.0);
    EXPECT_EQ(prefix, 3);
    EXPECT_DOUBLE_EQ(ChoosePrefix(-5.0, 3, {5, 4, 3}, prefix), -5000.0);
    EXPECT_EQ(prefix, 5);
    EXPECT_DOUBLE_EQ(ChoosePrefix(7.0, 3, {}, prefix), 7.0);
    EXPECT_EQ(prefix, 4);
}

TEST(ValueConversionTest, ValueWithUnitConversions)
{
    // The diameter links speed and rotation by v = pi * d * f, so 2 m/s on 1 m is 2 / pi Hz. Units
    // of the same kind convert directly, without using the diameter.
    const ValueWithUnit speed(2.0, UNIT_M_S);
    const ValueWithUnit diameter(1.0, UNIT_M);
    EXPECT_NEAR(speed.ConvertTo(UNIT_HZ, diameter).GetValue(), 2.0 / std::numbers::pi, 1e-15);
    EXPECT_NEAR(ValueWithUnit(1.0, UNIT_HZ).ConvertTo(UNIT_M_S, diameter).GetValue(), std::numbers::pi, 1e-15);
    EXPECT_NEAR(ValueWithUnit(60.0, UNIT_RPM).ConvertTo(UNIT_MM_S, ValueWithUnit(1000, UNIT_MM)).GetValue(),
                1000 * std::numbers::pi, 1e-9);
    EXPECT_EQ(speed.ConvertTo(UNIT_MM_S, diameter).GetValue(), 2000.0);
    // A zero diameter and an absent one are told apart by the message of the exception.
    try {
        speed.ConvertTo(UNIT_HZ, ValueWithUnit(0.0, UNIT_M));
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "undefined diameter");
    }
    try {
        speed.ConvertTo(UNIT_HZ);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "unit conversion error");
    }
    EXPECT_THROW(ValueWithUnit(1.0, UNIT_G).ConvertTo(UNIT_HZ, diameter), std::runtime_error);

    // Unlike plain doubles, two NaN values with the same unit compare equal.
    EXPECT_EQ(ValueWithUnit(NAN, UNIT_G), ValueWithUnit(NAN, UNIT_G));
    EXPECT_NE(ValueWithUnit(1.0, UNIT_G), ValueWithUnit(1.0, UNIT_M_S2));
    EXPECT_TRUE(ValueWithUnit(5.0, UNIT_G).IsBelowLimit(4.0));
    EXPECT_FALSE(ValueWithUnit(5.0, UNIT_NONE).IsBelowLimit(4.0));
}

TEST(ValueConversionTest, ValueWithUnitTextUsesTheRegisteredFormatter)
{
    EXPECT_EQ(ValueWithUnit(2.5, UNIT_MM_S).ToText(3, true, true, true), L"2.5 mm/s");
    UnitsServices services;
    services.formatNumberSignificant = [](double v, int d, bool cut, bool eng, bool extra) {
        return L"<" + std::to_wstring(d) + (cut ? L"c" : L"") + (eng ? L"e" : L"") + (extra ? L"x" : L"") + L">";
    };
    const auto registration = RegisterUnitsServices(services);
    EXPECT_EQ(ValueWithUnit(2.5, UNIT_MM_S).ToText(4, true, false, true), L"<4cx> mm/s");
}

TEST(ValueConversionTest, ValueConverter)
{
    // The last argument decides what happens when units do not convert: false falls back to scale
    // 1 and offset 0, true makes the constructor throw.
    ValueConverter converter(UNIT_DEG_C, UNIT_DEG_F, false);
    EXPECT_NEAR(converter.Convert(100.0), 212.0, 1e-12);
    EXPECT_EQ(converter.Convert(DBL_MAX), DBL_MAX);
    EXPECT_EQ(converter.GetSourceText(), "\u00B0C");
    EXPECT_EQ(converter.GetTargetText(), "\u00B0F");
    ValueConverter lenient(UNIT_G, UNIT_HZ, false);
    EXPECT_EQ(lenient.GetScale(), 1.0);
    EXPECT_EQ(lenient.GetOffset(), 0.0);
    EXPECT_THROW(ValueConverter(UNIT_G, UNIT_HZ, true), std::runtime_error);
}
