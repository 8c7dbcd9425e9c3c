#include "processors/OverallDetectors.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

OverallAccumulator Accumulate(const std::vector<double>& samples)
{
    OverallAccumulator acc;
    acc.Setup(static_cast<std::uint32_t>(samples.size()), 1);
    acc.AddBlock(samples.data(), static_cast<std::uint32_t>(samples.size()));
    return acc;
}

// Whole periods of a sine of amplitude a around a mean m.
std::vector<double> Sine(double a, double m, int periods = 16, int perPeriod = 256)
{
    std::vector<double> x(static_cast<std::size_t>(periods * perPeriod));
    for (std::size_t i = 0; i < x.size(); ++i) {
        x[i] = m + a * std::sin(2.0 * std::numbers::pi * static_cast<double>(i) / perPeriod + 0.3);
    }
    return x;
}

double Detect(const OverallAccumulator& acc, std::uint32_t detector, double gain = 1.0, std::uint32_t dcMode = 0)
{
    bool known = false;
    return ComputeDetectorValue(acc, detector, gain, dcMode, known);
}

}  // namespace

TEST(OverallDetectorsTest, DetectorsOfASineMatchWithinATenthOfAPercent)
{
    const double a = 3.0;
    const double gain = -2.0;  // the magnitude of the gain scales the amplitudes
    const auto acc = Accumulate(Sine(a, 0.0));
    const double rms = a / std::sqrt(2.0);
    struct Case {
        std::uint32_t detector;
        double expected;
    };
    const Case cases[] = {
        {DETECTOR_RMS, rms * 2.0},
        {DETECTOR_PEAK, a * 2.0},
        {DETECTOR_PEAK_TO_PEAK, 2.0 * a * 2.0},
        {DETECTOR_CREST, std::sqrt(2.0)},
        {DETECTOR_KURTOSIS, 1.5},
        {DETECTOR_MEAN_ABS, 2.0 * a / std::numbers::pi * 2.0},
        {DETECTOR_SCALED_PEAK, a * 2.0},
        {DETECTOR_SCALED_PEAK_TO_PEAK, 2.0 * a * 2.0},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(Detect(acc, c.detector, gain), c.expected, std::fabs(c.expected) * 1e-3) << c.detector;
    }
}

TEST(OverallDetectorsTest, SquareWaveHasCrestOneAndKurtosisOne)
{
    std::vector<double> x;
    for (int i = 0; i < 1000; ++i) {
        x.push_back(i % 2 == 0 ? 2.0 : -2.0);
    }
    const auto acc = Accumulate(x);
    EXPECT_DOUBLE_EQ(Detect(acc, DETECTOR_RMS), 2.0);
    EXPECT_DOUBLE_EQ(Detect(acc, DETECTOR_CREST), 1.0);
    EXPECT_DOUBLE_EQ(Detect(acc, DETECTOR_KURTOSIS), 1.0);
    EXPECT_DOUBLE_EQ(Detect(acc, DETECTOR_PEAK_TO_PEAK), 4.0);
}

TEST(OverallDetectorsTest, UnknownDetectorGivesZero)
{
    const auto acc = Accumulate(Sine(1.0, 0.0));
    bool known = true;
    EXPECT_EQ(ComputeDetectorValue(acc, 8, 1.0, 0, known), 0.0);
    EXPECT_FALSE(known);
}

TEST(OverallDetectorsTest, DcModesGiveTheMeanOrTheRmsOfTheAcPart)
{
    const double a = 2.0;
    const double m = 1.5;
    const auto acc = Accumulate(Sine(a, m));
    EXPECT_NEAR(Detect(acc, DETECTOR_RMS, 2.0, 2), m * 2.0, 1e-9);
    EXPECT_NEAR(Detect(acc, DETECTOR_RMS, 2.0, 1), a / std::sqrt(2.0) * 2.0, 1e-9);
}

TEST(OverallDetectorsTest, DcModeOneOfAConstantIsZeroNotNaN)
{
    // A constant signal: the RMS equals the DC part, and rounding may make it the smaller.
    const auto acc = Accumulate(std::vector<double>(4096, 0.1));
    const double value = Detect(acc, DETECTOR_RMS, 3.0, 1);
    EXPECT_FALSE(std::isnan(value));
    EXPECT_NEAR(value, 0.0, 1e-6);
}

TEST(OverallDetectorsTest, ZeroSignalGivesZeroRatios)
{
    const auto acc = Accumulate(std::vector<double>(100, 0.0));
    EXPECT_EQ(Detect(acc, DETECTOR_CREST), 0.0);
    EXPECT_EQ(Detect(acc, DETECTOR_KURTOSIS), 0.0);
    EXPECT_EQ(Detect(OverallAccumulator{}, DETECTOR_RMS), 0.0);
}

TEST(OverallDetectorsTest, AccumulatorProgressNeverDividesByZero)
{
    OverallAccumulator acc;
    acc.Setup(4096, 0);  // no decimation factor from the settings
    acc.Add(1.0);
    acc.Add(2.0);
    EXPECT_EQ(acc.decimation, 1u);
    EXPECT_EQ(acc.ProgressCount(), 2u);
    acc.Setup(4096, 4);
    for (int i = 0; i < 9; ++i) {
        acc.Add(0.0);
    }
    EXPECT_EQ(acc.ProgressCount(), 2u);
}
