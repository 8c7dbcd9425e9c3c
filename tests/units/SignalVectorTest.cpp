/*
 * Checks the array functions that do the arithmetic on samples: decibels, reciprocals, extremes,
 * phase shifts, scaling by frequency and conversion between rectangular and polar form. Some work
 * in place, others fill an output vector that they resize themselves. Tables of small cases fix
 * the edges, such as thresholds, empty arrays, zero frequency and orders out of range. The fast
 * decibel routine is also compared with a plain log10 version over many values.
 */
#include "units/SignalVector.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <random>
#include <vector>

using namespace k6120;

namespace {

// Distance in units of the last place of `expected`.
double Ulps(double actual, double expected)
{
    // Equal values return early, which also covers two no-value markers.
    if (actual == expected) {
        return 0.0;
    }
    // The unit is the gap from |expected| to the next larger double, for example about 2.2e-16 at
    // 1.0.
    const double ulp = std::nextafter(std::fabs(expected), INFINITY) - std::fabs(expected);
    return std::fabs(actual - expected) / ulp;
}

TEST(SignalVectorTest, DecibelsOfTableCases)
{
    struct Case {
        const char* name;
        double x;
        double expected;
    };
    // The threshold 1e-18 itself still has a level, 20 * -18 = -360 dB. Smaller, zero and negative
    // values give the marker.
    const Case cases[] = {
        {"ten", 10.0, 20.0},
        {"one", 1.0, 0.0},
        {"tenth", 0.1, -20.0},
        {"threshold", 1e-18, -360.0},
        {"below threshold", 1e-19, DBL_MAX},
        {"zero", 0.0, DBL_MAX},
        {"negative", -5.0, DBL_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> v{c.x};
        ToDecibels(v);
        if (c.expected == DBL_MAX) {
            EXPECT_EQ(v[0], DBL_MAX);
        } else {
            EXPECT_NEAR(v[0], c.expected, 1e-13);
        }
    }
}

TEST(SignalVectorTest, FastDecibelsMatchTheLog10Reference)
{
    // Levels from 1e-18 to 1e300 and dense around 1 (where a level is near 0 dB).
    std::mt19937_64 random(7);
    // The exponent is drawn evenly, so small and large magnitudes are equally represented. The
    // generator has a fixed seed, so the same library repeats the same values.
    std::uniform_real_distribution<double> exponent(-18.0, 300.0);
    std::vector<double> values;
    for (int i = 0; i < 100000; ++i) {
        values.push_back(std::pow(10.0, exponent(random)));
        // Covers 0.9 to about 1.1 in steps of 2e-6.
        values.push_back(0.9 + 2e-6 * i);
    }
    std::vector<double> fast = values;
    std::vector<double> reference = values;
    ToDecibels(fast);
    ToDecibelsReference(reference);
    for (std::size_t i = 0; i < values.size(); ++i) {
        // 2 ulp, or 1e-14 dB absolute near 0 dB where the ulp of the level is tiny.
        if (Ulps(fast[i], reference[i]) > 2.0 && std::fabs(fast[i] - reference[i]) > 1e-14) {
            FAIL() << "first difference at " << i << ": x=" << values[i] << " fast=" << fast[i]
                   << " reference=" << reference[i];
        }
    }
}

TEST(SignalVectorTest, ReciprocalAndNegate)
{
    std::vector<double> v{1e-19, 0.0, -2.0, 4.0, 1e-18};
    Reciprocal(v);
    // Values below 1e-18, negative ones included, give 0.0 instead of a huge or negative quotient;
    // 1e-18 itself is still inverted.
    EXPECT_EQ(v, (std::vector<double>{0.0, 0.0, 0.0, 0.25, 1.0 / 1e-18}));
    std::vector<double> n{0.0, -1.5, 2.0};
    Negate(n);
    // Negating 0.0 gives -0.0, which an equality check could not show.
    EXPECT_TRUE(std::signbit(n[0]));
    EXPECT_EQ(n[1], 1.5);
    EXPECT_EQ(n[2], -2.0);
}

TEST(SignalVectorTest, AbsMaxOfEmptyArrayIsTheNoValueMarker)
{
    EXPECT_EQ(AbsMax(std::vector<double>{}), DBL_MAX);
    EXPECT_EQ(AbsMax(std::vector<double>{-5.0, 2.0, 3.0}), 5.0);
    EXPECT_EQ(AbsMax(std::vector<double>{-1.0, 7.0}), 7.0);
    double min = 0.0;
    // The starting value is what a search for a maximum begins with. An empty array returns false
    // and must leave it untouched.
    double max = -DBL_MAX;
    EXPECT_FALSE(MinMax(std::vector<double>{}, min, max));
    EXPECT_EQ(max, -DBL_MAX);
    EXPECT_EQ(MaxValue(std::vector<double>{}), -DBL_MAX);
}

TEST(SignalVectorTest, PhaseShiftOfOrderTable)
{
    struct Case {
        int order;
        double lead;
        double lag;
    };
    // Each order shifts by 90 degrees, with opposite signs for lead and lag. Orders beyond 2 in
    // either direction shift nothing.
    const Case cases[] = {{-2, -180, 180}, {-1, -90, 90}, {0, 0, 0}, {1, 90, -90}, {2, 180, -180}, {3, 0, 0},
                          {-3, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.order);
        std::vector<double> lead{10.0};
        std::vector<double> lag{10.0};
        ShiftPhaseByOrder(lead, c.order, true);
        ShiftPhaseByOrder(lag, c.order, false);
        // The sum is not wrapped here: order 2 with lead gives 190, not -170.
        EXPECT_EQ(lead[0], 10.0 + c.lead);
        EXPECT_EQ(lag[0], 10.0 + c.lag);
    }
}

TEST(SignalVectorTest, ScaleByAngularFrequencyLeavesZeroHertzWhenDividing)
{
    struct Case {
        int order;
        double line0;
        double line2;  // at 2 Hz, w = 4 pi
    };
    const double w = 4.0 * M_PI;
    const Case cases[] = {{1, 3.0, 3.0 / w}, {2, 3.0, 3.0 / (w * w)}, {-1, 0.0, 3.0 * w}, {-2, 0.0, 3.0 * w * w},
                          {5, 3.0, 3.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.order);
        std::vector<double> v{3.0, 3.0, 3.0};
        // With start 0.0 and step 1.0, index 2 lies at 2 Hz: order 1 gives 3 / 12.566, about
        // 0.2387.
        ScaleByAngularFrequency(v, 0.0, 1.0, c.order);
        EXPECT_EQ(v[0], c.line0);
        EXPECT_DOUBLE_EQ(v[2], c.line2);
    }
}

TEST(SignalVectorTest, MagnitudePhaseAndBack)
{
    const std::vector<double> re{3.0, 0.0, -1.0, 0.0, 1.0};
    const std::vector<double> im{4.0, 2.0, 0.0, -1.0, 1.0};
    std::vector<double> magnitude;
    std::vector<double> phase;
    Magnitude(re, im, magnitude);
    PhaseDegrees(re, im, phase);
    EXPECT_EQ(magnitude, (std::vector<double>{5.0, 2.0, 1.0, 1.0, std::sqrt(2.0)}));
    EXPECT_EQ(phase[1], 90.0);
    EXPECT_EQ(phase[2], 180.0);
    EXPECT_EQ(phase[3], -90.0);
    EXPECT_DOUBLE_EQ(phase[4], 45.0);

    std::vector<double> radians;
    // PhaseDegrees returns degrees but PolarToReIm expects radians, so the phase is converted in
    // between.
    MultiplyConstant(phase, RADIANS_PER_DEGREE, radians);
    std::vector<double> re2;
    std::vector<double> im2;
    PolarToReIm(magnitude, radians, re2, im2);
    for (std::size_t i = 0; i < re.size(); ++i) {
        // A tolerance is needed because pi / 2 has no exact double, so the cosine of 90 degrees is
        // not exactly 0.0.
        EXPECT_NEAR(re2[i], re[i], 1e-15) << i;
        EXPECT_NEAR(im2[i], im[i], 1e-15) << i;
    }
}

TEST(SignalVectorTest, TwoInputOperationsUseTheShorterLength)
{
    // The output starts longer than the result, so the check also shows that old elements are
    // removed: one pair, 3 and 4, leaves just 5.0.
    std::vector<double> out{9.0, 9.0, 9.0, 9.0};
    Magnitude(std::vector<double>{3.0, 1.0, 1.0}, std::vector<double>{4.0}, out);
    EXPECT_EQ(out, std::vector<double>{5.0});
}

TEST(SignalVectorTest, ScaleOffsetForms)
{
    const std::vector<double> in{1.0, -2.0};
    std::vector<double> out;
    // The four calls cover scaling alone, scaling with offset, offset alone and a plain copy. The
    // exact comparisons require the product to be formed before the offset is added.
    ScaleOffset(in, 1000.0, 0.0, out);
    EXPECT_EQ(out, (std::vector<double>{1000.0, -2000.0}));
    ScaleOffset(in, 1.8, 32.0, out);
    EXPECT_EQ(out, (std::vector<double>{1.0 * 1.8 + 32.0, -2.0 * 1.8 + 32.0}));
    ScaleOffset(in, 1.0, 5.0, out);
    EXPECT_EQ(out, (std::vector<double>{6.0, 3.0}));
    ScaleOffset(in, 1.0, 0.0, out);
    EXPECT_EQ(out, in);
}

TEST(SignalVectorTest, ComplexEquality)
{
    EXPECT_TRUE((Complex{1.0, 2.0} == Complex{1.0, 2.0}));
    // The real parts agree, so this fails if the imaginary part is left out of the comparison.
    EXPECT_FALSE((Complex{1.0, 2.0} == Complex{1.0, -2.0}));
}

}  // namespace
