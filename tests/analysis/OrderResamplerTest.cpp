#include "analysis/OrderResampler.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

using namespace SignalAnalysis;

namespace {

constexpr double RESAMPLER_PI = std::numbers::pi;

// A shaft whose speed runs linearly from f0 to f1 (Hz) over the signal; the signal holds orders
// (order, amplitude, phase) and a tacho pulse at each whole turn.
struct Shaft {
    std::vector<double> x;
    std::vector<bool> pulse;
};

Shaft MakeShaft(double rate, double seconds, double f0, double f1,
                const std::vector<std::tuple<double, double, double>>& orders)
{
    const int n = static_cast<int>(rate * seconds);
    const double slope = (f1 - f0) / seconds;
    Shaft s;
    s.x.resize(static_cast<std::size_t>(n));
    s.pulse.resize(static_cast<std::size_t>(n));
    double lastTurn = -1.0;
    for (int i = 0; i < n; ++i) {
        const double t = i / rate;
        const double turns = f0 * t + slope * t * t / 2.0;
        double v = 0.0;
        for (const auto& [order, amplitude, phase] : orders)
            v += amplitude * std::sin(2.0 * RESAMPLER_PI * order * turns + phase);
        s.x[static_cast<std::size_t>(i)] = v;
        // A turn that ends on a sample is marked on it, not one late through rounding.
        const double whole = std::floor(turns + 1e-9);
        s.pulse[static_cast<std::size_t>(i)] = whole > lastTurn;
        lastTurn = whole;
    }
    return s;
}

}  // namespace

TEST(OrderResamplerTest, ConstantSpeedChoosesTheTransformSize)
{
    OrderResampler r;
    ASSERT_TRUE(r.Setup(1000.0, 100.0, 4, 1.0, 0.0, 0.5, true, 0));
    const Shaft s = MakeShaft(1000.0, 1.0, 10.0, 10.0, {{1.0, 1.0, 0.0}});
    int completes = 0;
    for (std::size_t i = 0; i < s.x.size(); ++i) {
        const int result = r.Feed(&s.x[i], 1, s.pulse[i], s.pulse[i]);
        ASSERT_NE(result, OrderResampler::TOO_FAST);
        ASSERT_NE(result, OrderResampler::TOO_SLOW);
        completes += result == OrderResampler::COMPLETE;
    }
    EXPECT_GE(completes, 1);
    EXPECT_EQ(r.GetFftSize(), 128);
    EXPECT_EQ(r.GetLines(), 50);
    EXPECT_EQ(r.GetPointsPerRev(), 32);
    EXPECT_DOUBLE_EQ(r.GetMeanFrequency(), 10.0);
    EXPECT_EQ(r.GetLastLine(), 40);
    // The instrument's hanning (0 at both ends) has the mean (N − 1) / N.
    EXPECT_NEAR(std::abs(r.GetLine(4)), 127.0 / 128.0 / std::sqrt(2.0), 1e-3);
    EXPECT_EQ(r.GetLine(41), std::complex<double>(DBL_MAX, DBL_MAX));
}

TEST(OrderResamplerTest, SweptSineHoldsTheOrderAmplitude)
{
    constexpr double RATE = 8192.0;
    const double a2 = 2.0, a5 = 0.5;
    const Shaft s = MakeShaft(RATE, 12.0, 10.0, 22.0, {{2.0, a2, 0.4}, {5.0, a5, -1.0}});
    OrderResampler r;
    ASSERT_TRUE(r.Setup(RATE, 400.0, 8, 1.0, 0.0, 1.0, true, 0));
    int completes = 0;
    for (std::size_t i = 0; i < s.x.size(); ++i) {
        const int result = r.Feed(&s.x[i], 1, s.pulse[i], s.pulse[i]);
        ASSERT_TRUE(result == OrderResampler::COLLECTING || result == OrderResampler::COMPLETE) << i;
        if (result != OrderResampler::COMPLETE)
            continue;
        ++completes;
        SCOPED_TRACE(r.GetMeanFrequency());
        const auto& spectrum = r.GetSpectrum();
        const auto line = [&](int k) { return std::hypot(spectrum[2 * k], spectrum[2 * k + 1]); };
        // Order k sits on line k·R.
        EXPECT_NEAR(line(16) / (a2 / std::sqrt(2.0)), 1.0, 0.01);
        EXPECT_NEAR(line(40) / (a5 / std::sqrt(2.0)), 1.0, 0.01);
        EXPECT_LT(line(24), 0.01 * a2);
        EXPECT_NEAR(std::abs(r.GetLine(16)) / (a2 / std::sqrt(2.0)), 1.0, 0.01);
        EXPECT_NEAR(std::abs(r.GetLine(40)) / (a5 / std::sqrt(2.0)), 1.0, 0.01);
    }
    // About 190 turns make 18 records of 10 slots (the record's two border slots are not shared).
    EXPECT_GE(completes, 15);
}

TEST(OrderResamplerTest, OutOfRangeSpeedsGiveTheirCodes)
{
    // maxFrequency 100 Hz at 1000 Hz: a turn of 10 samples or fewer is too short.
    OrderResampler fast;
    fast.Setup(1000.0, 100.0, 4, 1.0, 0.0, 0.5, true, 1);
    std::vector<double> x(8, 1.0);
    EXPECT_EQ(fast.Feed(x.data(), 8, true, true), OrderResampler::COLLECTING);
    // The first rejected turn after a restart reports at once.
    EXPECT_EQ(fast.Feed(x.data(), 8, true, true), OrderResampler::TOO_FAST);
    EXPECT_EQ(fast.Feed(x.data(), 8, true, true), OrderResampler::COLLECTING);
    EXPECT_EQ(fast.Feed(x.data(), 8, true, true), OrderResampler::COLLECTING);  // rejected again, quietly

    // Minimum speed 2 Hz: a turn may last 500 samples.
    OrderResampler slow;
    slow.Setup(1000.0, 100.0, 4, 1.0, 0.0, 2.0, true, 1);
    EXPECT_EQ(slow.GetMaxRevSamples(), 500);
    std::vector<double> y(300, 1.0);
    EXPECT_EQ(slow.Feed(y.data(), 300, true, true), OrderResampler::COLLECTING);
    EXPECT_EQ(slow.Feed(y.data(), 300, false, false), OrderResampler::TOO_SLOW);
}

TEST(OrderResamplerTest, FixedSpeedAndUnwindowedRecord)
{
    // A fixed speed of 10 Hz marks turns itself; rectangular leaves the record as resampled.
    OrderResampler r;
    ASSERT_TRUE(r.Setup(1000.0, 100.0, 4, 2.0, 10.0, 0.5, false, 1));
    const Shaft s = MakeShaft(1000.0, 1.0, 10.0, 10.0, {{3.0, 1.0, 0.0}});
    bool complete = false;
    for (std::size_t i = 0; i < s.x.size() && !complete; ++i)
        complete = r.Feed(&s.x[i], 1, false, false) == OrderResampler::COMPLETE;
    ASSERT_TRUE(complete);
    // Gain 2 and no window: the record's peak is the amplitude × gain.
    const auto& rec = r.GetRecord();
    EXPECT_NEAR(*std::max_element(rec.begin(), rec.begin() + r.GetFftSize()), 2.0, 0.02);
    EXPECT_NEAR(std::abs(r.GetLine(12)), 2.0 / std::sqrt(2.0), 0.01);
}

TEST(OrderResamplerTest, MinimumSpeedAndGoertzel)
{
    EXPECT_DOUBLE_EQ(MinimumOrderSpeed(0.5, 16, 65536), 0.5);
    EXPECT_DOUBLE_EQ(MinimumOrderSpeed(0.1, 128, 65536), 2.0);
    std::vector<double> x(64);
    for (int i = 0; i < 64; ++i)
        x[static_cast<std::size_t>(i)] = std::cos(2.0 * RESAMPLER_PI * 5 * i / 64 + 0.5);
    const auto g = Goertzel(x.data(), 64, 5.0 / 64);
    EXPECT_NEAR(std::abs(g), 32.0, 1e-9);
    EXPECT_NEAR(std::arg(g), 0.5, 1e-9);
}
