/*
 * Checks a sine source, a decaying peak follower and a chain of half-band stages against values
 * computed in the tests. All three carry state between calls, so the order of calls within a test
 * is part of what it checks. The chain test feeds the output of a decimating chain straight into
 * an interpolating one and compares the tone's level at the end.
 */
#include "analysis/HalfBandChain.hpp"
#include "analysis/SineGenerator.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

using namespace SignalAnalysis;

TEST(SineGeneratorTest, StartsAtThePhaseAndStepsByTheFrequency)
{
    // 4000 / 1000 gives four samples a cycle, so the phase moves a quarter turn per call.
    SineGenerator sine(1.0, 0.0, 1000.0, 4000.0);
    const double expected[] = {0, 1, 0, -1, 0};
    for (double e : expected)
        EXPECT_NEAR(sine.Next(), e, 1e-12);
    SineGenerator shifted(2.0, std::numbers::pi / 2, 10.0, 1000.0);
    EXPECT_NEAR(shifted.Next(), 2.0, 1e-12);
}

TEST(PeakDecayFollowerTest, HoldsPeaksAndDecaysWithTheTimeConstant)
{
    PeakDecayFollower follower;
    follower.Setup(1000.0);
    EXPECT_EQ(follower.Next(1.0), 1.0);
    const double decay = std::exp(-0.2127659574468085);
    EXPECT_NEAR(follower.Next(0.0), decay, 1e-15);
    EXPECT_NEAR(follower.Next(0.0), decay * decay, 1e-15);
    // Process works in place and carries on from the value the Next calls left held.
    std::vector<double> values = {decay * decay, 0.9};
    follower.Process(values.data(), 2);
    EXPECT_NEAR(values[0], decay * decay * decay, 1e-15);  // equal to the held value: decays
    EXPECT_EQ(values[1], 0.9);
}

TEST(HalfBandChainTest, LengthsHalveAndDoubleOrFail)
{
    int length = 0;
    EXPECT_TRUE(DecimatedLength(12, 2, length));
    EXPECT_EQ(length, 3);
    // 6 halves to 3, which cannot halve again.
    EXPECT_FALSE(DecimatedLength(6, 2, length));
    EXPECT_FALSE(DecimatedLength(0, 1, length));
    EXPECT_FALSE(DecimatedLength(8, -1, length));
    EXPECT_TRUE(InterpolatedLength(3, 2, length));
    EXPECT_EQ(length, 12);
    EXPECT_FALSE(InterpolatedLength(3, -1, length));
}

TEST(HalfBandChainTest, DecimatesAndInterpolatesAStreamKeepingTheTone)
{
    HalfBandChain down;
    down.SetStages(2);
    HalfBandChain up;
    up.SetStages(2);
    const int n = 1024;
    std::vector<double> in(n), decimated(n), restored(n);
    double rms = 0.0;
    for (int k = 0; k < 4; ++k) {
        // 1500 Hz at 48000 Hz is 32 samples a cycle, so a block holds 32 whole cycles and its RMS
        // has no partial-cycle error.
        for (int i = 0; i < n; ++i)
            in[static_cast<std::size_t>(i)] = std::sin(2.0 * std::numbers::pi * 1500.0 * (k * n + i) / 48000.0);
        ASSERT_TRUE(down.Decimate(in.data(), n, decimated.data(), n / 4));
        ASSERT_TRUE(up.Interpolate(decimated.data(), n / 4, restored.data(), n));
        double sum = 0.0;
        for (int i = 0; i < n; ++i)
            sum += restored[static_cast<std::size_t>(i)] * restored[static_cast<std::size_t>(i)];
        // Overwritten on each pass: only the fourth block is judged, once the filters' start-up
        // has died away.
        rms = std::sqrt(sum / n);
    }
    EXPECT_NEAR(rms, std::sqrt(0.5), 1e-3);
    EXPECT_FALSE(down.Decimate(in.data(), 6, decimated.data(), 1));  // 3 is odd at the second stage
    EXPECT_FALSE(down.Decimate(in.data(), 8, decimated.data(), 3));  // length 2, not 3
    EXPECT_FALSE(up.Interpolate(decimated.data(), 4, restored.data(), 15));
}
