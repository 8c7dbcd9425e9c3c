#include "analysis/SpeedCheckDetector.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

using SignalAnalysis::SpeedCheckDetector;

namespace {

// `seconds` of a sine of `hz` with amplitude 1 over a DC offset, in blocks of 1024 samples; the
// detector's value after the last block.
double Feed(SpeedCheckDetector& detector, double hz, double offset, double seconds, double rate = 4096.0)
{
    const auto total = static_cast<std::size_t>(seconds * rate);
    std::vector<double> block(1024);
    double value = 0.0;
    for (std::size_t done = 0; done < total; done += block.size()) {
        for (std::size_t i = 0; i < block.size(); ++i) {
            const double t = static_cast<double>(done + i) / rate;
            block[i] = offset + std::sin(2.0 * std::numbers::pi * hz * t);
        }
        value = detector.Compute(block.data(), block.size());
    }
    return value;
}

}  // namespace

TEST(SpeedCheckDetectorTest, FindsTheFrequencyOfTheChannel)
{
    struct Case {
        const char* name;
        double hz;
        double offset;
    };
    for (const Case c : {Case{"25 Hz", 25.0, 0.0}, Case{"over a DC offset", 25.0, 3.0}, Case{"49.5 Hz", 49.5, -1.0},
                         Case{"7 Hz", 7.0, 0.0}}) {
        SCOPED_TRACE(c.name);
        SpeedCheckDetector detector(4096.0, 0.5, 2);
        // Tolerance: one sample of period at 4096 Hz.
        EXPECT_NEAR(Feed(detector, c.hz, c.offset, 4.0), c.hz, c.hz * c.hz / 4096.0 + 1e-9);
    }
}

TEST(SpeedCheckDetectorTest, AQuietOrMissingChannelHasNoFrequency)
{
    SpeedCheckDetector detector(4096.0, 0.5, 0);
    EXPECT_EQ(detector.GetTimeConstant(), 8192);
    std::vector<double> quiet(1024, 2.0);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(detector.Compute(quiet.data(), quiet.size()), 0.0);
    }
    EXPECT_EQ(detector.Compute(nullptr, 1024), 0.0);
    // The frequency lasts one time constant without crossings, then drops to 0; a reset forgets it.
    ASSERT_GT(Feed(detector, 25.0, 0.0, 4.0), 24.0);
    std::vector<double> flat(8192 + 1024, 0.0);
    EXPECT_EQ(detector.Compute(flat.data(), flat.size()), 0.0);
    ASSERT_GT(Feed(detector, 25.0, 0.0, 4.0), 24.0);
    detector.Reset();
    EXPECT_EQ(detector.Compute(nullptr, 0), 0.0);
}

TEST(SpeedCheckDetectorTest, BadRatesAndResolutionsCountAsOneSecond)
{
    for (const double bad : {0.0, -5.0, std::nan("")}) {
        SpeedCheckDetector byResolution(4096.0, bad, 0);
        EXPECT_EQ(byResolution.GetTimeConstant(), 4096);
        SpeedCheckDetector byRate(bad, 0.5, 0);
        EXPECT_EQ(byRate.GetTimeConstant(), 2);
    }
}
