/*
 * Checks the steps from samples to a pulse rate, together with a byte delay and block statistics.
 * A level crossing detector turns samples into pulses, and the estimator turns the distance
 * between pulses, counted in samples, into a frequency. Both keep state from call to call, so the
 * order of the feeds matters and later expectations build on earlier ones. The delay line and the
 * statistics are tested on their own.
 */
#include "analysis/BlockStatistics.hpp"
#include "analysis/ByteDelayLine.hpp"
#include "analysis/LevelCrossingDetector.hpp"
#include "analysis/PulseFrequencyEstimator.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

// Returns the indices of the samples that the detector reports as crossings. The detector is not
// reset first, so its armed state carries over from an earlier call.
std::vector<int> CrossingsOf(LevelCrossingDetector& detector, const std::vector<double>& samples)
{
    std::vector<int> at;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (detector.Process(samples[i])) {
            at.push_back(static_cast<int>(i));
        }
    }
    return at;
}

// Feeds `gap` samples ending in a pulse, `count` times; the result of the last Feed.
bool FeedPulses(PulseFrequencyEstimator& estimator, int gap, int count)
{
    bool accepted = false;
    for (int p = 0; p < count; ++p) {
        // Starts at 1 so that the pulse itself is the last of the `gap` samples: a gap of 100 is
        // 99 empty samples and one pulse, and a gap of 1 is a pulse alone.
        for (int i = 1; i < gap; ++i) {
            estimator.Feed(false, accepted);
        }
        estimator.Feed(true, accepted);
    }
    return accepted;
}

}  // namespace

TEST(LevelCrossingTest, FindsCrossingsInOneDirectionWithRearming)
{
    struct Case {
        const char* name;
        double level;
        double hysteresis;  // < 0: SetupSimple
        std::vector<double> samples;
        std::vector<int> crossings;
    };
    // In the first case 0.8 is below the level but not below 1.0 - 0.5, so the 2 after it does not
    // count; 0.4 re-arms and index 5 does. In the last case the detector is not armed until the 0
    // at index 2, so neither 1 nor 2 before it is a crossing.
    const Case cases[] = {
        {"hysteresis re-arms only below level - h", 1.0, 0.5, {0, 2, 0.8, 2, 0.4, 2}, {1, 5}},
        {"equal to the level counts when the previous was below", 1.0, 0.0, {0, 1, 0, 1}, {1, 3}},
        {"simple negative level detects falling, re-arms at once", -1.0, -1.0, {0, -2, 0, -1, -3}, {1, 3}},
        {"simple rising level re-arms at once", 1.0, -1.0, {0, 2, 0.9, 1.5}, {1, 3}},
        {"the first sample at the level is no crossing", 1.0, 0.5, {1, 2, 0, 1}, {3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LevelCrossingDetector detector;
        // A negative hysteresis only marks the simple setup, where the sign of the level chooses
        // the direction: rising for 1.0, falling for -1.0.
        if (c.hysteresis < 0) {
            detector.SetupSimple(c.level);
        } else {
            detector.Setup(c.level, c.hysteresis);
        }
        EXPECT_EQ(CrossingsOf(detector, c.samples), c.crossings);
    }
}

TEST(LevelCrossingTest, DirectionAndRearmCanBeChosen)
{
    LevelCrossingDetector detector;
    detector.SetupDirection(0.5, true);
    EXPECT_FALSE(detector.IsRising());
    EXPECT_EQ(CrossingsOf(detector, {1, 0, 1, 0}), (std::vector<int>{1, 3}));
    detector.SetHysteresis(0.25);  // re-arm above 0.75
    // The crossing at the end of the previous call left the detector disarmed, and the leading 1
    // re-arms it. After the crossing at index 1, 0.7 is not above 0.75, so the next 0 is ignored;
    // 0.8 re-arms and 0.2 counts.
    EXPECT_EQ(CrossingsOf(detector, {1, 0, 0.7, 0, 0.8, 0.2}), (std::vector<int>{1, 5}));
    detector.Rearm();
    EXPECT_TRUE(detector.IsArmed());
}

TEST(PulseFrequencyEstimatorTest, MeasuresBetweenAcceptedPulsesAndRejectsGlitches)
{
    PulseFrequencyEstimator estimator;
    estimator.Setup(1000.0, 1.0, 1.0, 8, 10);
    // The timeout is counted in samples: 1000 samples/s over a minimum of 1.0 per second.
    EXPECT_EQ(estimator.GetTimeout(), 1000);
    EXPECT_FALSE(FeedPulses(estimator, 100, 1));  // the first pulse only arms
    EXPECT_TRUE(estimator.IsArmed());
    EXPECT_DOUBLE_EQ(estimator.GetFrequency(), 0.0);
    EXPECT_TRUE(FeedPulses(estimator, 100, 1));
    // One period of 100 samples at 1000 samples/s is 10 per second.
    EXPECT_DOUBLE_EQ(estimator.GetFrequency(), 10.0);

    // 10 samples after an accepted pulse: 10 × 8 < 100, a glitch.
    EXPECT_FALSE(FeedPulses(estimator, 10, 1));
    EXPECT_EQ(estimator.GetGlitchCount(), 1);
    EXPECT_DOUBLE_EQ(estimator.GetFrequency(), 10.0);
    // The period still counts from the accepted pulse: 90 more samples give 100 again.
    EXPECT_TRUE(FeedPulses(estimator, 90, 1));
    EXPECT_DOUBLE_EQ(estimator.GetFrequency(), 10.0);
    // Next period 50: the value is the mean of the last two frequencies.
    EXPECT_TRUE(FeedPulses(estimator, 50, 1));
    // 1000 / 50 = 20, and (10 + 20) / 2 = 15.
    EXPECT_DOUBLE_EQ(estimator.GetFrequency(), 15.0);
}

TEST(PulseFrequencyEstimatorTest, TooManyGlitchesResetTheEstimate)
{
    PulseFrequencyEstimator estimator;
    estimator.Setup(1000.0, 1.0, 0.1, 8, 3);
    FeedPulses(estimator, 100, 2);
    ASSERT_DOUBLE_EQ(estimator.GetFrequency(), 10.0);
    bool accepted = true;
    // These pulses come 1, 2 and 3 samples after the accepted one. Even 3 * 8 = 24 is below the
    // period of 100, so they are all glitches, and the third reaches the limit set above.
    estimator.Feed(true, accepted);
    estimator.Feed(true, accepted);
    EXPECT_TRUE(estimator.IsArmed());
    estimator.Feed(true, accepted);
    EXPECT_FALSE(accepted);
    EXPECT_FALSE(estimator.IsArmed());
    EXPECT_DOUBLE_EQ(estimator.GetFrequency(), 0.0);
}

TEST(PulseFrequencyEstimatorTest, DividerPassesOnePulsePerRevolution)
{
    PulseFrequencyEstimator estimator;
    estimator.Setup(1000.0, 2.0, 1.0, 8, 10);
    EXPECT_FALSE(FeedPulses(estimator, 50, 1));  // arms
    EXPECT_FALSE(FeedPulses(estimator, 50, 1));  // accepted, held by the divider
    EXPECT_DOUBLE_EQ(estimator.GetFrequency(), 0.0);
    EXPECT_TRUE(FeedPulses(estimator, 50, 1));
    // Two gaps of 50 samples make one revolution of 100 samples, so 10 per second.
    EXPECT_DOUBLE_EQ(estimator.GetFrequency(), 10.0);

    // A fractional count scales instead of dividing.
    estimator.Setup(1000.0, 2.5, 1.0, 8, 10);
    FeedPulses(estimator, 40, 2);
    // 1000 / 40 = 25 pulses per second, and 25 / 2.5 = 10.
    EXPECT_DOUBLE_EQ(estimator.GetFrequency(), 10.0);
}

TEST(PulseFrequencyEstimatorTest, TimeoutDropsTheSpeedToZero)
{
    PulseFrequencyEstimator estimator;
    estimator.Setup(1000.0, 1.0, 1.0, 8, 10);
    FeedPulses(estimator, 100, 2);
    ASSERT_DOUBLE_EQ(estimator.GetFrequency(), 10.0);
    // Clears the change flag left by the pulses, so that the flag seen below can only come from
    // the timeout.
    estimator.TakeChanged();
    bool accepted = false;
    for (int i = 0; i < 1000; ++i) {
        ASSERT_FALSE(estimator.Feed(false, accepted)) << i;
    }
    // A gap of exactly 1000 samples is still allowed; the sample after it drops the value.
    EXPECT_TRUE(estimator.Feed(false, accepted));
    EXPECT_DOUBLE_EQ(estimator.GetFrequency(), 0.0);
    EXPECT_TRUE(estimator.TakeChanged());
    EXPECT_FALSE(estimator.Feed(false, accepted));  // once, not on every later sample
}

TEST(PulseFrequencyEstimatorTest, MinimumSpeedOfZeroMeansNoTimeout)
{
    PulseFrequencyEstimator estimator;
    estimator.Setup(196608.0, 1.0, 0.0, 8, 10);
    // A minimum of zero gives no finite number of samples to wait, hence a constant of its own.
    // The million empty samples below are about five seconds at this rate.
    EXPECT_EQ(estimator.GetTimeout(), PulseFrequencyEstimator::NO_TIMEOUT);
    FeedPulses(estimator, 100, 2);
    bool accepted = false;
    for (int i = 0; i < 1'000'000; ++i) {
        ASSERT_FALSE(estimator.Feed(false, accepted));
    }
    EXPECT_GT(estimator.GetFrequency(), 0.0);
}

TEST(ByteDelayLineTest, GivesTheBytePushedLengthCallsEarlier)
{
    ByteDelayLine line;
    line.Setup(2);
    // Starts at a value that is not pushed, so the zeros collected first must have been written by
    // Push.
    std::uint8_t out = 0xFF;
    std::vector<int> got;
    for (const std::uint8_t b : {7, 8, 9, 10}) {
        line.Push(b, out);
        got.push_back(out);
    }
    EXPECT_EQ(got, (std::vector<int>{0, 0, 7, 8}));
    line.Reset();
    line.Push(1, out);
    // The line still held 9 and 10, so without clearing the buffer this would be 9.
    EXPECT_EQ(out, 0);

    line.Setup(0);
    line.Push(5, out);
    EXPECT_EQ(out, 5);
    line.Setup(static_cast<std::int64_t>(INT32_MAX));
    // A length this large is not taken over; the line ends up with length 0.
    EXPECT_EQ(line.GetLength(), 0u);
}

TEST(BlockStatisticsTest, ValuesOfAnAlternatingBlock)
{
    std::vector<double> x{1, -1, 1, -1};
    BlockStatistics stats;
    stats.ComputeBlock(x.data(), 4);
    EXPECT_DOUBLE_EQ(stats.Rms(), 1.0);
    EXPECT_DOUBLE_EQ(stats.Peak(), 1.0);
    EXPECT_DOUBLE_EQ(stats.PeakToPeak(), 2.0);
    EXPECT_DOUBLE_EQ(stats.Crest(), 1.0);
    // Kurtosis is the mean fourth power over the squared mean square. Here both are 1; for a sine
    // it is (3/8) / (1/4) = 1.5.
    EXPECT_DOUBLE_EQ(stats.Kurtosis(), 1.0);
    EXPECT_DOUBLE_EQ(stats.Mean(), 0.0);
    EXPECT_DOUBLE_EQ(stats.MeanAbs(), 1.0);

    // Sample by sample gives the same; a sine's crest is √2 and its kurtosis 1.5.
    BlockStatistics running;
    running.Setup(1000.0, 10.0, 3);
    // 1000 / 10 * 3 = 300 samples. They hold exactly three periods of 100, and a sample falls on
    // the crest, so the tolerances can be tight.
    EXPECT_EQ(running.NeededSamples(), 300);
    for (int i = 0; i < 300; ++i) {
        running.AddSample(std::sin(2.0 * std::numbers::pi * i / 100.0));
    }
    EXPECT_NEAR(running.Crest(), std::sqrt(2.0), 1e-9);
    EXPECT_NEAR(running.Kurtosis(), 1.5, 1e-9);
    EXPECT_NEAR(running.Mean(), 0.0, 1e-12);
}

TEST(BlockStatisticsTest, RangeHelpersClampTheirIndices)
{
    const double v[] = {1.0, -3.0, 2.0, 4.0};
    // The start is raised to 0, and the largest magnitude of 1 and -3 is 3.
    EXPECT_DOUBLE_EQ(PeakOfRange(v, -5, 1, 4, 0.0), 3.0);
    EXPECT_DOUBLE_EQ(PeakOfRange(v, 0, 99, 4, -1.0), 4.0);
    // The end is lowered to 3, leaving 2 and 4: (4 + 16) / 2 = 10.
    EXPECT_DOUBLE_EQ(RmsOfRange(v, 2, 9, 4, 0.0), std::sqrt(10.0));
    EXPECT_DOUBLE_EQ(RmsOfRange(v, 3, 1, 4, 0.0), 0.0);
    int from = 3;
    int to = 1;
    // Unlike RmsOfRange, which gives 0 for a reversed range, this raises the end to the start,
    // sums the one element 4 * 4 and writes the corrected index back to the caller.
    EXPECT_DOUBLE_EQ(SumSquaresOfRange(v, 4, from, to), 16.0);
    EXPECT_EQ(to, 3);
    EXPECT_DOUBLE_EQ(OrderStatistic(v, 4, 1), 1.0);
    EXPECT_DOUBLE_EQ(OrderStatistic(v, 0, 1), 0.0);
    EXPECT_DOUBLE_EQ(VectorRms(v, 4), std::sqrt(30.0 / 4.0));
    // (2.6 - 0.5) / 0.5 = 4.2, which gives index 4.
    EXPECT_EQ(AxisIndex(2.6, 0.5, 0.5), 4);
    // 10 / 0.5 steps plus the starting point make 21. In the next line only 2 points would result,
    // so the given minimum of 5 applies.
    EXPECT_EQ(PointCount(0.5, 2, 10.0), 21);
    EXPECT_EQ(PointCount(10.0, 5, 10.0), 5);
}
