/*
 * Checks the analysis windows from their weights to their effect on a spectrum. Weights are
 * compared with stored references and small hand-worked vectors, then applied to data, built from
 * measuring settings and run through the transform to see what they do to a sine's peak. The
 * remaining tests hold the multiplying loop to the results of a plain scalar loop, first through
 * the window object with separate and overlapping arrays, then directly for each vector extension
 * set.
 */
#include "analysis/TransformReferences.hpp"
#include "analysis/FftComplex.hpp"
#include "analysis/WindowVector.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "support/UlpDistance.hpp"
#include "units/MeasWindow.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

using namespace SignalAnalysis;
using km7test::NearlyEqual;
using km7test::Reference;

namespace {

std::vector<double> Values(const WindowVector& w)
{
    return std::vector<double>(w.GetValues(), w.GetValues() + w.GetCount());
}

k6120::MeasWindow Settings(int kind, float startMs = 0.0f, float lengthMs = 0.0f)
{
    k6120::MeasWindow window;
    window.SetType(kind);
    // Kinds without a start and length return null here, and the two arguments are then dropped.
    // The length pointer is used on the strength of the shift pointer alone, so a kind has to
    // offer both or neither.
    if (window.GetShift() != nullptr) {
        *window.GetShift() = startMs;
        *window.GetLength() = lengthMs;
    }
    return window;
}

}  // namespace

TEST(WindowVectorTest, HanningAndFlatTopMatchTheirFormulas)
{
    for (int n : {5, 7, 1024}) {
        SCOPED_TRACE(n);
        WindowVector w;
        w.SetHanning(n);
        EXPECT_TRUE(NearlyEqual(Values(w), Reference("hanning_" + std::to_string(n)), 1e-14));
        w.SetFlatTop(n);
        EXPECT_TRUE(NearlyEqual(Values(w), Reference("flattop_" + std::to_string(n)), 1e-14));
    }
    WindowVector w;
    // Five points are few enough to check by eye. The centre is 2 and not 1 because the weights
    // are scaled to keep a sine's amplitude, which the taper would otherwise halve.
    w.SetHanning(5);
    EXPECT_TRUE(NearlyEqual(Values(w), std::vector<double>{0, 1, 2, 1, 0}, 1e-15));
    w.SetFlatTop(5);
    EXPECT_NEAR(w.GetValues()[0], 0.0042, 1e-12);
    EXPECT_NEAR(w.GetValues()[4], 0.0042, 1e-12);
    EXPECT_NEAR(w.GetValues()[2], 4.6402, 1e-12);
}

TEST(WindowVectorTest, TransientAndExponentialShapes)
{
    struct Case {
        const char* name;
        std::vector<double> expected;
        void (*make)(WindowVector&);
    };
    // The transient's length counts steps and not samples: start 2 with length 1 sets samples 2
    // and 3, both ends included. A start past the last sample leaves nothing but zeros.
    const Case cases[] = {
        {"transient start 2 length 1", {0, 0, 1, 1, 0, 0}, [](WindowVector& w) { w.SetTransient(6, 2, 1); }},
        {"exponential start 1", {0, 1, 0.5, 0.25}, [](WindowVector& w) { w.SetExponential(4, 1, 0.5); }},
        // The first values of a negative start weigh 4, 2, 1 (factor 0.5, start −2).
        {"exponential start -2", {4, 2, 1, 0.5}, [](WindowVector& w) { w.SetExponential(4, -2, 0.5); }},
        {"exponential start beyond the end", {0, 0, 0}, [](WindowVector& w) { w.SetExponential(3, 5, 0.5); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WindowVector w;
        c.make(w);
        EXPECT_TRUE(NearlyEqual(Values(w), c.expected, 1e-15));
    }
}

TEST(WindowVectorTest, ExponentialRepeatsTheLastValueWhenTheProductUnderflows)
{
    WindowVector w;
    // Each weight is 1e-20 times the one before. Sample 16 is 1e-320, still representable as a
    // subnormal double, while sample 17 would be 1e-340 and round to zero. From there on the last
    // nonzero weight has to be held.
    w.SetExponential(40, 0, 1e-20);
    const std::vector<double> v = Values(w);
    EXPECT_GT(v[16], 0.0);
    for (std::size_t i = 17; i < v.size(); ++i) {
        EXPECT_EQ(v[i], v[16]) << i;
    }
}

TEST(WindowVectorTest, ApplyCopiesMultipliesOrLeavesTheDestination)
{
    WindowVector w;
    const double src[3] = {1.0, 2.0, 3.0};
    double dst[3] = {9.0, 9.0, 9.0};
    w.SetRectangular();
    w.Apply(src, dst, 3);
    EXPECT_EQ(dst[2], 3.0);

    w.SetHanning(3);  // 0, 2, 0
    w.Apply(src, dst, 3);
    EXPECT_EQ(dst[0], 0.0);
    EXPECT_EQ(dst[1], 4.0);
    // The window holds 3 weights, so a call for 2 values does not fit it. Both the copying and the
    // in-place form must then leave the data alone instead of using part of the window; the nines
    // and fives would show any write.
    double untouched[2] = {9.0, 9.0};
    w.Apply(src, untouched, 2);
    EXPECT_EQ(untouched[0], 9.0);
    double inPlace[2] = {5.0, 5.0};
    w.ApplyInPlace(inPlace, 2);
    EXPECT_EQ(inPlace[0], 5.0);

    w.SetHanning(0);  // nothing to hold: behaves as rectangular
    EXPECT_EQ(w.GetCount(), 0);
}

TEST(FillWindowTest, ShapesFromMeasuringWindowSettings)
{
    const double period = 1.0 / 1000.0;  // 1 ms per sample
    // The -1 is a value no window produces, so a sample that was never written would show up in
    // the first comparison.
    std::vector<double> out(8, -1.0);
    FillWindow(Settings(SPEC_WINDOW_RECTANGULAR), out.data(), 8, period, 0);
    EXPECT_TRUE(NearlyEqual(out, std::vector<double>(8, 1.0), 0.0));

    // Transient: start 2 ms after a trigger offset of 1 sample, 3 ms long.
    FillWindow(Settings(SPEC_WINDOW_TRANSIENT, 2.0f, 3.0f), out.data(), 8, period, 1);
    // Start 2 plus offset 1 gives sample 3, and 3 ms more ends at sample 6. Both ends count, hence
    // four ones.
    EXPECT_TRUE(NearlyEqual(out, std::vector<double>{0, 0, 0, 1, 1, 1, 1, 0}, 0.0));

    // Exponential: falls to 5 % after its length of 4 samples.
    FillWindow(Settings(SPEC_WINDOW_EXPONENTIAL, 1.0f, 4.0f), out.data(), 8, period, 0);
    EXPECT_EQ(out[0], 0.0);
    EXPECT_EQ(out[1], 1.0);
    // Sample 5 is the start at 1 plus the 4 samples of length. The factor per sample is therefore
    // the fourth root of 0.05, about 0.473.
    EXPECT_NEAR(out[5], 0.05, 1e-12);

    FillWindow(Settings(77), out.data(), 5, period, 0);  // unknown kinds are hanning
    // Only five samples were asked for, and the other three still hold the exponential window, so
    // the comparison stops at the fifth.
    EXPECT_TRUE(NearlyEqual(std::span(out).first(5), std::vector<double>{0, 1, 2, 1, 0}, 1e-15));
    FillWindow(Settings(SPEC_WINDOW_FLAT_TOP), out.data(), 5, period, 0);
    EXPECT_NEAR(out[2], 4.6402, 1e-12);
}

// The amplitude-corrected windows keep a sine's peak amplitude: exactly as numpy finds it, and
// within 0.1 % of the true amplitude 3 on a line (flat top also a quarter line off).
TEST(WindowVectorTest, SinePeakAmplitudeInEachWindow)
{
    const bool savedFlag = globals.anglesCounting;
    globals.anglesCounting = false;
    const int n = 4096;
    struct Case {
        const char* name;
        double bins;
        bool withinTenthOfPercent;
    };
    const Case cases[] = {
        {"hanning", 100.0, true},     {"hanning", 100.25, false},    {"hanning", 100.5, false},
        {"flattop", 100.0, true},     {"flattop", 100.25, true},     {"flattop", 100.5, false},
        {"rectangular", 100.0, true}, {"rectangular", 100.5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.bins));
        WindowVector w;
        const std::string name = c.name;
        if (name == "hanning") {
            w.SetHanning(n);
        } else if (name == "flattop") {
            w.SetFlatTop(n);
        } else {
            w.SetRectangular();
        }
        std::vector<double> x(n), windowed(n), spectrum(n + 2);
        for (int i = 0; i < n; ++i) {
            x[i] = 3.0 * std::sin(2.0 * std::numbers::pi * c.bins * i / n + 0.3);
        }
        w.Apply(x.data(), windowed.data(), n);
        FftAnySize fft;
        ASSERT_TRUE(fft.Forward(windowed.data(), spectrum.data(), n));
        double peak = 0.0;
        for (int k = 0; k <= n / 2; ++k) {
            // A real sine of amplitude 3 splits into two halves of 1.5, at the positive and the
            // negative frequency. Only the positive half is read, so it is doubled. The result
            // near 3 also relies on the forward transform having divided by n already.
            peak = std::max(peak, 2.0 * std::hypot(spectrum[2 * k], spectrum[2 * k + 1]));
        }
        // The key is spelt out because std::to_string would give six decimals. Comparing the
        // doubles with == is sound here, as 100.0, 100.25 and 100.5 are exact in binary.
        const std::string key = "sine_peak_" + name + "_" + (c.bins == 100.0 ? "100.0" : c.bins == 100.25 ? "100.25" : "100.5");
        EXPECT_NEAR(peak, Reference(key).at(0), 1e-9);
        if (c.withinTenthOfPercent) {
            EXPECT_NEAR(peak, 3.0, 0.003);
        }
    }
    globals.anglesCounting = savedFlag;
}

// The window's product runs in vector clones for separate arrays; the same array and arrays that
// overlap keep the plain front-to-back loop. Each gives the plain loop's values (an odd length
// leaves a vector tail).
TEST(WindowVectorTest, ApplyGivesThePlainProductsForSeparateSameAndOverlappingArrays)
{
    // 1027 is 1024 + 3, so neither four nor eight doubles per step come out even. The source gets
    // 4 spare values so that a destination shifted by up to 3 still ends inside the array.
    constexpr int N = 1027;
    WindowVector w;
    w.SetHanning(N);
    const double* weights = w.GetValues();
    std::vector<double> x(N + 4);
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = std::sin(0.3 * static_cast<double>(i)) * 1e3 + 1.0 / (1.0 + static_cast<double>(i));
    // The plain loop over one storage: source at `from`, destination at `to`.
    const auto plain = [&](std::vector<double> data, std::size_t from, std::size_t to) {
        for (int i = 0; i < N; ++i)
            data[to + static_cast<std::size_t>(i)] = data[from + static_cast<std::size_t>(i)] * weights[i];
        return data;
    };

    std::vector<double> out(N, 0.0);
    w.Apply(x.data(), out.data(), N);
    // The plain loop works on one storage, so the separate destination is imitated by appending it
    // behind the source and writing from x.size() on.
    std::vector<double> joined = x;
    joined.insert(joined.end(), out.size(), 0.0);
    const std::vector<double> expected = plain(joined, 0, x.size());
    EXPECT_EQ(out, std::vector<double>(expected.begin() + static_cast<std::ptrdiff_t>(x.size()), expected.end()));

    // With shift 1, each product lands on the value read next: data[2] is data[1] times weight 1,
    // and data[1] has just been written. A vector loop would load several old values at once and
    // differ. Shift 0 is the in-place case, where no product is read again.
    for (const std::size_t shift : {0u, 1u, 3u}) {
        std::vector<double> data = x;
        w.Apply(data.data(), data.data() + shift, N);
        EXPECT_EQ(data, plain(x, 0, shift)) << shift;
    }
}

namespace {

struct ProductsSet {
    WindowLoopSet set;
    const char* name;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ProductsSet; without it a parameter would be printed as raw bytes.
void PrintTo(const ProductsSet& set, std::ostream* out) { *out << set.name; }

class WindowProductsSetTest : public testing::TestWithParam<ProductsSet> {};

}  // namespace

// The products loop as built for each vector extension set gives the plain loop's bits for
// lengths around every vector width; a set the processor lacks is skipped.
TEST_P(WindowProductsSetTest, GivesThePlainProducts)
{
    if (!SupportsWindowLoop(GetParam().set)) {
        GTEST_SKIP() << "this processor has no " << GetParam().name << ": its loop is not run here";
    }
    // The lengths straddle the steps of four and eight doubles: shorter than one step, just below,
    // equal and just above eight, two steps plus one, and a long run with a tail of three.
    for (const int n : {1, 3, 7, 8, 9, 17, 1027}) {
        std::vector<double> src(static_cast<std::size_t>(n)), weights(src.size()), plain(src.size());
        for (std::size_t i = 0; i < src.size(); ++i) {
            src[i] = std::sin(0.3 * static_cast<double>(i)) * 1e3 + 1.0 / (1.0 + static_cast<double>(i));
            weights[i] = 0.5 - 0.5 * std::cos(0.02 * static_cast<double>(i));
            plain[i] = src[i] * weights[i];
        }
        // Filled with -1 so that a tail the loop forgot differs from the expected product.
        std::vector<double> dst(src.size(), -1.0);
        MultiplyWindow(GetParam().set, src.data(), weights.data(), dst.data(), n);
        EXPECT_TRUE(testsupport::WithinUlps(dst, plain, 0)) << n;
    }
}

// The lambda supplies the test name suffix. GoogleTest accepts only letters, digits and
// underscores there and wants each name once, which binds the name strings chosen here.
INSTANTIATE_TEST_SUITE_P(EverySet, WindowProductsSetTest,
                         testing::Values(ProductsSet{WindowLoopSet::Avx512f, "avx512f"},
                                         ProductsSet{WindowLoopSet::Avx2, "avx2"},
                                         ProductsSet{WindowLoopSet::Baseline, "baseline"}),
                         [](const testing::TestParamInfo<ProductsSet>& info) { return std::string(info.param.name); });
