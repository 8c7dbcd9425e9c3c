/*
 * Checks three averagers: amplitude and phase per spectrum line, gain and phase shift between two
 * vectors, and the frequency response with coherence between two channels. Each gathers sums block
 * by block; the first two begin a new average once the set count is reached. They mark a result
 * that cannot be given with DBL_MAX, while the frequency response gives zeros for a silent input.
 * Expected values come from sums worked by hand or from a digital low-pass whose response follows
 * from its coefficients.
 */
#include "analysis/VectorAveraging.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

using namespace SignalAnalysis;

TEST(SpectrumAccumulatorTest, PhaseOnlyWhenVectorsAgree)
{
    // The mean of (1, 0) and (-1, 0) is zero and has no phase; that of (1, 0) and (0, 1) is (0.5,
    // 0.5), with length 0.707 and phase 45°. The amplitude is the mean of the lengths, 1.0 in both
    // cases, not the length of the mean.
    struct Case {
        const char* name;
        double re2, im2;
        double amplitude, phase;
    } cases[] = {
        {"opposite", -1.0, 0.0, 1.0, DBL_MAX},
        {"quarter turn", 0.0, 1.0, 1.0, 45.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SpectrumAccumulator acc;
        acc.Setup(1, 4, 0.5, nullptr, false);
        double a = 0.0, p = 0.0;
        // NextBlock comes once before the lines of a block and returns its number, counted from 1.
        EXPECT_EQ(acc.NextBlock(), 1);
        acc.AddLine(0, 1.0, 0.0, a, p);
        EXPECT_DOUBLE_EQ(a, 1.0);
        EXPECT_DOUBLE_EQ(p, 0.0);
        EXPECT_EQ(acc.NextBlock(), 2);
        acc.AddLine(0, c.re2, c.im2, a, p);
        EXPECT_DOUBLE_EQ(a, c.amplitude);
        EXPECT_NEAR(p, c.phase, 1e-12);
    }
}

TEST(SpectrumAccumulatorTest, PeakHoldMinMaxAndInvalidLines)
{
    const int peak = 1;
    SpectrumAccumulator acc;
    acc.Setup(2, 3, 0.0, &peak, true);
    double a = 0.0, p = 0.0;
    acc.NextBlock();
    // The vector (3, 4) has length 5, which peak hold keeps against the 1.0 of the second block.
    acc.AddLine(0, 3.0, 4.0, a, p);
    acc.AddLine(1, DBL_MAX, 0.0, a, p);
    EXPECT_EQ(a, DBL_MAX);
    acc.AddLine(5, 1.0, 1.0, a, p);  // beyond the lines: ignored
    EXPECT_EQ(a, DBL_MAX);
    acc.NextBlock();
    acc.AddLine(0, 1.0, 0.0, a, p);
    EXPECT_DOUBLE_EQ(a, 5.0);
    acc.AddLine(1, 1.0, 0.0, a, p);  // stays invalid until block 1 comes again
    EXPECT_EQ(a, DBL_MAX);
    EXPECT_EQ(p, DBL_MAX);
    EXPECT_DOUBLE_EQ(acc.GetMinimum()[0], 1.0);
    EXPECT_DOUBLE_EQ(acc.GetMaximum()[0], 5.0);
    EXPECT_EQ(acc.GetMinimum()[1], DBL_MAX);
    acc.NextBlock();
    EXPECT_EQ(acc.NextBlock(), 1);  // count 3 reached
    acc.AddLine(1, 2.0, 0.0, a, p);
    EXPECT_DOUBLE_EQ(a, 2.0);
    acc.Restart();
    EXPECT_EQ(acc.NextBlock(), 1);
}

TEST(PhaseShiftAveragerTest, SingleAndAveragedTransfer)
{
    PhaseShiftAverager single;
    // With a count of 1 each call is an average of its own: gain 3 / 2, phase 40 + i - 10, and
    // coherence 1, as a single block always agrees with itself.
    single.Setup(1);
    double g = 0.0, p = 0.0, c = 0.0;
    for (int i = 0; i < 3; ++i) {
        single.Add(2.0, 10.0, 3.0, 40.0 + i, g, p, c);
        EXPECT_DOUBLE_EQ(g, 1.5);
        EXPECT_DOUBLE_EQ(p, 30.0 + i);
        EXPECT_DOUBLE_EQ(c, 1.0);
    }

    PhaseShiftAverager avg;
    // S sums a1·a2·e^{iΔ}; the gain is |S| / Σa1² and the coherence |S|² / (Σa1²·Σa2²). Two equal
    // blocks give 4 / 2 = 2 and 16 / (2·8) = 1.
    avg.Setup(4);
    avg.Add(1.0, 0.0, 2.0, 30.0, g, p, c);
    avg.Add(1.0, 0.0, 2.0, 30.0, g, p, c);
    EXPECT_NEAR(g, 2.0, 1e-12);
    EXPECT_NEAR(p, 30.0, 1e-12);
    EXPECT_NEAR(c, 1.0, 1e-12);
    // A block of opposite phase lowers the coherence: S = 2e^{i30°}·(2 − 1) against Σa1² = 3.
    avg.Add(1.0, 0.0, 2.0, 210.0, g, p, c);
    EXPECT_NEAR(g, 2.0 / 3.0, 1e-12);
    EXPECT_NEAR(c, 4.0 / (3.0 * 12.0), 1e-12);
    // This fourth block ends the average. Were the next one still added to it, Σa1² would be 3 and
    // the gain finite, so DBL_MAX also proves the new start.
    avg.Add(0.0, 0.0, 0.0, 0.0, g, p, c);
    avg.Add(0.0, 0.0, 1.0, 0.0, g, p, c);  // a new average: the first block again, without input
    EXPECT_EQ(g, DBL_MAX);
    avg.Add(0.0, 0.0, 1.0, 0.0, g, p, c);
    EXPECT_EQ(g, DBL_MAX);
    EXPECT_EQ(c, DBL_MAX);
}

namespace {

// A second-order low-pass (bilinear design, corner fc at rate fs, quality q).
struct Biquad {
    // The coefficients are already divided by a0. LowPass sets just these five and leaves the
    // state s1, s2 at its default of 0.
    double b0, b1, b2, a1, a2;
    double s1 = 0.0, s2 = 0.0;

    static Biquad LowPass(double fc, double fs, double q)
    {
        const double w = 2.0 * std::numbers::pi * fc / fs;
        const double alpha = std::sin(w) / (2.0 * q);
        const double a0 = 1.0 + alpha;
        const double c = std::cos(w);
        // The b terms add up to 2(1 - c) / a0, the same as 1 + a1 + a2, so the gain at 0 Hz is 1.
        return {(1.0 - c) / 2.0 / a0, (1.0 - c) / a0, (1.0 - c) / 2.0 / a0, -2.0 * c / a0, (1.0 - alpha) / a0};
    }
    double Step(double x)
    {
        const double y = b0 * x + s1;
        // s1 needs s2 from the step before, so it must be updated first.
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        return y;
    }
    std::complex<double> Response(double f, double fs) const
    {
        // Only the coefficients enter, so a fresh filter has the same response as one that has
        // run.
        const auto z = std::polar(1.0, -2.0 * std::numbers::pi * f / fs);  // z^-1
        return (b0 + b1 * z + b2 * z * z) / (1.0 + a1 * z + a2 * z * z);
    }
};

}  // namespace

TEST(FrfEstimatorTest, KnownFilterOnNoiseMatchesItsDesign)
{
    constexpr int N = 1024;
    constexpr int BLOCKS = 64;
    constexpr double FS = 8192.0;
    const int count = BLOCKS;
    const k6120::MeasWindow hanning;  // kind 0
    FrfEstimator frf;
    ASSERT_TRUE(frf.Setup(&count, N, 400, &hanning, &hanning, 1.0 / FS, 0));

    Biquad filter = Biquad::LowPass(1000.0, FS, 0.9);
    std::mt19937 random(12345);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    std::vector<double> x(N), y(N), yNoisy(N);
    // Settle the filter before the first block.
    for (int i = 0; i < 4096; ++i)
        filter.Step(uniform(random));
    FrfEstimator noisy;
    ASSERT_TRUE(noisy.Setup(&count, N, 400, &hanning, &hanning, 1.0 / FS, 0));
    for (int b = 0; b < BLOCKS; ++b) {
        // The filter runs on across blocks as one continuous signal. Both estimators get the same
        // x, so they differ only by the noise added to y.
        for (int i = 0; i < N; ++i) {
            x[i] = uniform(random);
            y[i] = filter.Step(x[i]);
            yNoisy[i] = y[i] + 0.05 * uniform(random);
        }
        frf.Process(x.data(), y.data());
        noisy.Process(x.data(), yNoisy.data());
    }

    std::vector<double> re(400), im(400), coh(400), amp(400), ph(400);
    EXPECT_EQ(frf.GetH1(re.data(), im.data(), coh.data(), amp.data(), ph.data()), BLOCKS);
    // The sign of the measured phase depends on whether the spectra are conjugated, so the
    // expected phase follows it.
    const double sign = ConjugatesSpectra() ? -1.0 : 1.0;
    for (int k = 4; k < 400; ++k) {
        const auto h = Biquad::LowPass(1000.0, FS, 0.9).Response(k * FS / N, FS);
        // Random error of |H1| for n blocks: √(1 − γ²) / (|γ| √(2n)); three of them, with a floor
        // for the leakage of the hanning window over the filter's slope.
        const double g = std::sqrt(coh[k]);
        // For coherence 0.98 this is 3 · 0.1414 / (0.99 · 11.31) = 0.038; close to 1 the floor of
        // 0.01 takes over.
        const double bound = std::max(0.01, 3.0 * std::sqrt(1.0 - coh[k]) / (g * std::sqrt(2.0 * BLOCKS)));
        ASSERT_NEAR(amp[k] / std::abs(h), 1.0, bound) << "line " << k;
        ASSERT_NEAR(ph[k], sign * std::arg(h) * 180.0 / std::numbers::pi, 1.0) << "line " << k;
        ASSERT_GT(coh[k], 0.98) << "line " << k;
    }

    // Noise at the output: H1 stays unbiased, H2 = H1 / γ², Hv between them.
    std::vector<double> re2(400), im2(400), coh2(400), amp2(400), ph2(400), ampV(400);
    noisy.GetH1(re.data(), im.data(), coh.data(), amp.data(), ph.data());
    noisy.GetH2(re2.data(), im2.data(), coh2.data(), amp2.data(), ph2.data());
    // This overwrites re2, im2, coh2 and ph2; the loop below needs only amp2 from H2.
    noisy.GetHv(re2.data(), im2.data(), coh2.data(), ampV.data(), ph2.data());
    for (int k = 4; k < 400; ++k) {
        ASSERT_NEAR(amp[k] * coh[k] / amp2[k], coh[k] * coh[k], 1e-9) << "line " << k;  // H1 / H2 = γ²
        ASSERT_LE(amp[k], ampV[k] * (1 + 1e-12));
        ASSERT_LE(ampV[k], amp2[k] * (1 + 1e-12));
    }
    const double h200 = std::abs(Biquad::LowPass(1000.0, FS, 0.9).Response(200 * FS / N, FS));
    EXPECT_NEAR(amp[200] / h200, 1.0, 0.05);
    EXPECT_LT(coh[350], 0.99);  // the stop band drowns in the added noise
}

TEST(FrfEstimatorTest, IdenticalChannelsAndSilentInput)
{
    constexpr int N = 256;
    const int count = 2;
    const k6120::MeasWindow hanning;
    k6120::MeasWindow rectangular;
    rectangular.SetType(1);
    FrfEstimator frf;
    ASSERT_TRUE(frf.Setup(&count, N, 100, &hanning, &rectangular, 1.0 / 1024, 0));
    std::vector<double> x(N), silent(N, 0.0);
    for (int i = 0; i < N; ++i)
        x[i] = std::sin(0.3 * i) + 0.5 * std::cos(1.1 * i);
    frf.UpdateWindows();
    rectangular.SetType(0);  // the live setting changes: the next update refills and restarts
    frf.UpdateWindows();
    EXPECT_EQ(frf.GetBlock(), 0);
    // Both windows now have the same type, so equal inputs give equal spectra and a response of 1;
    // a window left from the earlier type would break this.
    frf.Process(x.data(), x.data());
    std::vector<double> re(100), im(100), coh(100), amp(100), ph(100);
    // One block of the two set is enough to read a result, and the three estimators agree when
    // both channels are equal.
    for (auto get : {&FrfEstimator::GetH1, &FrfEstimator::GetH2, &FrfEstimator::GetHv}) {
        EXPECT_EQ((frf.*get)(re.data(), im.data(), coh.data(), amp.data(), ph.data()), 1);
        for (int k = 1; k < 100; ++k) {
            ASSERT_NEAR(amp[k], 1.0, 1e-9) << k;
            ASSERT_NEAR(ph[k], 0.0, 1e-9) << k;
            ASSERT_NEAR(coh[k], 1.0, 1e-9) << k;
        }
    }

    FrfEstimator quiet;
    ASSERT_TRUE(quiet.Setup(&count, N, 100, &hanning, &hanning, 1.0 / 1024, 0));
    // Without input power there is nothing to divide by, and zeros are returned. A NaN in one of
    // the arrays would make the comparison of the sum fail as well.
    quiet.Process(silent.data(), x.data());
    quiet.GetH1(re.data(), im.data(), coh.data(), amp.data(), ph.data());
    for (int k = 0; k < 100; ++k)
        ASSERT_EQ(re[k] + im[k] + coh[k] + amp[k] + ph[k], 0.0) << k;
    // The block count comes by pointer, and Setup refuses a null one.
    EXPECT_FALSE(quiet.Setup(nullptr, N, 100, &hanning, &hanning, 1.0 / 1024, 0));
}
