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

namespace {

// The record of revolutions 1 … R written out from the resampling rule alone, for revolutions of
// the given samples (marks on samples): each revolution is its own m samples; a position of
// k·m/P, or the time of angle k·step when the speed changes, is interpolated between its two
// neighbours, and from m − 1 on it is the revolution's last sample.
std::vector<double> ReferenceRecord(const std::vector<std::vector<double>>& revs, double rate, int d, bool hanning)
{
    const std::size_t r = revs.size() - 2;
    const int p = d / static_cast<int>(r);
    std::vector<double> f;
    for (const auto& s : revs)
        f.push_back(rate / static_cast<double>(s.size()));
    std::vector<double> record(static_cast<std::size_t>(d), 0.0);
    for (std::size_t j = 1; j <= r; ++j) {
        const std::vector<double>& s = revs[j];
        const double m = static_cast<double>(s.size());
        const auto at = [&](double position) {
            if (position >= m - 1.0)
                return s.back();
            const auto i = static_cast<std::size_t>(position);
            const double frac = position - static_cast<double>(i);
            return (1.0 - frac) * s[i] + frac * s[i + 1];
        };
        double* out = record.data() + (j - 1) * static_cast<std::size_t>(p);
        out[0] = s[0];
        const double w0 = RESAMPLER_PI * (f[j - 1] + f[j]);
        const double w1 = RESAMPLER_PI * (f[j] + f[j + 1]);
        for (int k = 1; k < p; ++k) {
            double position;
            if (w0 / w1 > 0.999 && w0 / w1 < 1.001) {
                position = k * m / p;
            } else {
                const double alpha = (w1 - w0) * rate / m;
                const double theta = k * (w1 + w0) / (2.0 * f[j] * p);
                position = std::fabs((std::sqrt(w0 * w0 + 2.0 * alpha * theta) - w0) * rate / alpha);
            }
            out[k] = at(position);
        }
    }
    if (hanning) {
        WindowVector w;
        w.SetHanning(d);
        for (int i = 0; i < d; ++i)
            record[static_cast<std::size_t>(i)] *= w.GetValues()[i];
    }
    return record;
}

}  // namespace

// Revolutions whose marks fall on samples (an input at the rate of the marks): the record, the
// mean speed and the lines are those of the resampling rule to rounding, at constant speed and
// while the speed changes from turn to turn. With the span of the order processors (rate / 2.56)
// a turn gets at least as many points as it has samples, so its last points lie past m − 1: they
// hold the turn's last sample and are not drawn towards the next turn. Noise shows every point.
TEST(OrderResamplerTest, RecordFollowsTheResamplingRuleOnMarksOnSamples)
{
    struct Case {
        const char* name;
        std::vector<int> lengths;  // samples of each of the R + 2 turns
        bool hanning;
    };
    const Case cases[] = {
        {"constant speed, hanning", {100, 100, 100, 100, 100, 100}, true},
        {"constant speed, odd turn, rectangular", {97, 97, 97, 97, 97, 97}, false},
        {"speeding up", {130, 121, 113, 104, 99, 93}, true},
        {"slowing down and back", {90, 96, 111, 104, 92, 97}, false},
    };
    constexpr double RATE = 1000.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::uint32_t r = static_cast<std::uint32_t>(c.lengths.size()) - 2;
        OrderResampler resampler;
        ASSERT_TRUE(resampler.Setup(RATE, RATE / 2.56, r, 1.0, 0.0, 0.5, true, c.hanning ? 0 : 1));
        std::uint64_t seed = 12345;
        const auto noise = [&] {
            seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
            return static_cast<double>(seed >> 11) / 9007199254740992.0 - 0.5;
        };
        std::vector<std::vector<double>> revs;
        int result = OrderResampler::COLLECTING;
        for (const int length : c.lengths) {
            revs.emplace_back();
            for (int i = 0; i < length; ++i) {
                const double x = noise();
                revs.back().push_back(x);
                result = resampler.Feed(&x, 1, i == 0, i == 0);
                ASSERT_EQ(result, OrderResampler::COLLECTING);
            }
        }
        // The mark that ends the last turn completes the record.
        const double x = noise();
        ASSERT_EQ(resampler.Feed(&x, 1, true, true), OrderResampler::COMPLETE);

        const int d = resampler.GetFftSize();
        ASSERT_EQ(d % static_cast<int>(r), 0);
        const std::vector<double> want = ReferenceRecord(revs, RATE, d, c.hanning);
        const std::vector<double>& got = resampler.GetRecord();
        for (int i = 0; i < d; ++i)
            ASSERT_NEAR(got[static_cast<std::size_t>(i)], want[static_cast<std::size_t>(i)], 1e-12) << "point " << i;
        double middle = 0.0;
        for (std::size_t j = 1; j <= r; ++j)
            middle += static_cast<double>(revs[j].size());
        EXPECT_NEAR(resampler.GetMeanFrequency(), r * RATE / middle, 1e-12);
        for (int k = 0; k <= resampler.GetLastLine(); ++k) {
            std::complex<double> sum = 0.0;
            for (int i = 0; i < d; ++i)
                sum += want[static_cast<std::size_t>(i)] * std::polar(1.0, -2.0 * RESAMPLER_PI * k * i / d);
            sum *= 2.0 / (d * std::sqrt(2.0));
            if (ConjugatesSpectra())
                sum = std::conj(sum);
            ASSERT_NEAR(std::abs(resampler.GetLine(k) - sum), 0.0, 1e-12) << "line " << k;
        }
    }
}
