/*
 * Checks how peaks in a spectrum are recognised, weighed and placed between two lines, and how a
 * tracker turns blocks of samples into a line frequency. The finder tests use short hand-made
 * arrays, whose results can be worked out on paper, or a windowed sine of known frequency. Finders
 * and windows are given raw pointers, so the arrays are declared before them and outlive them.
 */
#include "analysis/PeakFinder.hpp"
#include "analysis/PeakSpeedTracker.hpp"

#include <cfloat>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

using namespace SignalAnalysis;

namespace {

std::shared_ptr<const AbscissaForPeak> Step(double step, double offset = 0.0)
{
    return std::make_shared<AbscissaForPeakByParams>(offset, step);
}

// Hanning-windowed magnitude spectrum of a unit sine at f, n samples at the rate.
std::vector<double> HanningSpectrum(double f, double rate, int n)
{
    std::vector<double> x(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        x[static_cast<std::size_t>(i)] = std::sin(2.0 * std::numbers::pi * f * i / rate) *
                                         (0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / n));
    std::vector<double> magnitude(static_cast<std::size_t>(n / 2 + 1));
    for (int k = 0; k <= n / 2; ++k) {
        double re = 0.0, im = 0.0;
        for (int i = 0; i < n; ++i) {
            re += x[static_cast<std::size_t>(i)] * std::cos(2.0 * std::numbers::pi * k * i / n);
            im -= x[static_cast<std::size_t>(i)] * std::sin(2.0 * std::numbers::pi * k * i / n);
        }
        magnitude[static_cast<std::size_t>(k)] = std::hypot(re, im);
    }
    return magnitude;
}

}  // namespace

TEST(PeakFinderTest, InterpolatesBetweenTheTwoLargestLines)
{
    struct Case {
        std::vector<double> values;
        double position;
    };
    // With peak p and larger neighbour q the peak moves towards q by (2q - p) / (p + q) lines. For
    // {1, 3, 2} that is (4 - 3) / 5 = 0.2, giving 1.2; the mirrored values give 1 - 0.2 = 0.8.
    const Case cases[] = {{{1, 3, 2}, 1.2}, {{2, 3, 1}, 0.8}};
    for (const Case& c : cases) {
        PeakFinder finder(c.values.data(), 3, Step(1.0));
        PeakWindow window{c.values.data(), 0, 3};
        EXPECT_NEAR(finder.PeakAbscissa(window), c.position, 1e-12);
    }
}

TEST(PeakFinderTest, WindowShapeIsNonStrictRiseThenFall)
{
    const double peak[] = {1, 2, 2, 1};
    const double notPeak[] = {1, 3, 2, 3};
    // The two equal lines in the middle still count as a peak, and the energy is the sum of
    // squares, 1 + 4 + 4 + 1. The other window rises again from 2 to 3 after its fall, so it is no
    // peak and its energy is 0.
    PeakWindow a{peak, 0, 4};
    PeakWindow b{notPeak, 0, 4};
    EXPECT_TRUE(a.IsPeak());
    EXPECT_DOUBLE_EQ(a.Energy(), 10.0);
    EXPECT_FALSE(b.IsPeak());
    EXPECT_EQ(b.Energy(), 0.0);
}

TEST(PeakFinderTest, FindPeakRefusesEdgesAndWeakPeaks)
{
    const std::vector<double> rising = {1, 2, 3, 4, 5};
    PeakFinder edge(rising.data(), 5, Step(1.0));
    // The largest line is the last one and has no right neighbour, so there is no peak to
    // interpolate. A result of 0.0 stands for "nothing found".
    EXPECT_EQ(edge.FindPeak(0.0, 4.0, 0.0), 0.0);
    const std::vector<double> v = {0, 1, 5, 2, 0, 0};
    PeakFinder finder(v.data(), 6, Step(0.5, 10.0));
    EXPECT_NEAR(finder.FindPeak(10.0, 12.5, 0.0), 10.0 + 0.5 * (2 + (4.0 - 5.0) / 7.0), 1e-12);
    EXPECT_EQ(finder.FindPeak(10.0, 12.5, 30.0), 0.0);
    EXPECT_EQ(finder.FindPeak(11.5, 12.5, 0.0), 0.0);  // largest in range is line 3, not a peak
}

TEST(PeakFinderTest, FindsTheFrequencyOfAHanningWindowedToneWithinATenthOfALine)
{
    const double rate = 1024.0;
    const int n = 1024;
    // The lines are 1 Hz apart, so these tones lie on a line, a quarter off, halfway and near the
    // next one. Halfway, the two largest lines are about equal and the shift is (2 - 1) / 2 = 0.5.
    for (double f : {100.0, 100.25, 100.5, 237.8}) {
        const std::vector<double> spectrum = HanningSpectrum(f, rate, n);
        PeakFinder finder(spectrum.data(), static_cast<int>(spectrum.size()), Step(rate / n));
        EXPECT_NEAR(finder.FindPeak(f - 5, f + 5, 0.0), f, 0.1) << f;
        PeakWindow best;
        finder.FindBestPeak(best, 3, 0.0, f - 5, f + 5);
        // A start of -1 means that no window was found, and PeakAbscissa needs a real one.
        ASSERT_GE(best.start, 0);
        EXPECT_NEAR(finder.PeakAbscissa(best), f, 0.1) << f;
    }
}

TEST(PeakFinderTest, BestPeakPrefersTheStrongestInsideTheBand)
{
    std::vector<double> v(40, 0.0);
    v[9] = 1; v[10] = 4; v[11] = 1;   // inside
    v[19] = 2; v[20] = 6; v[21] = 2;  // inside, stronger
    v[29] = 3; v[30] = 9; v[31] = 3;  // outside
    PeakFinder finder(v.data(), 40, Step(1.0));
    PeakWindow best;
    finder.FindBestPeak(best, 3, 0.0, 5.0, 25.0);
    EXPECT_EQ(best.start, 19);
    // The window still holds 19 from the search before, so -1 shows that an unsuccessful search
    // overwrites the old result.
    finder.FindBestPeakAround(best, 3, 100.0, 20.0, 5.0);
    EXPECT_EQ(best.start, -1);
    // The limit of 20 drops the window with energy 18. The others come in order of position, not
    // of strength.
    const auto peaks = finder.FindPeaks(3, 20.0, 0, -1);
    ASSERT_EQ(peaks.size(), 2u);
    EXPECT_EQ(peaks[0].start, 19);
    EXPECT_EQ(peaks[1].start, 29);
}

TEST(PeakFinderTest, SpectrumPeakListIsStrongestFirstAboveFivePercent)
{
    std::vector<double> v(40, 0.0);
    v[9] = 1; v[10] = 4; v[11] = 1;
    v[29] = 3; v[30] = 9; v[31] = 3;
    v[20] = 0.5;
    // Five percent of the strongest energy, 99, is 4.95: the peak with 18 stays, the lone line of
    // 0.5 with 0.25 goes. The first position is 2 * (30 - 0.25) = 59.5.
    const auto list = ListSpectrumPeaks(v.data(), 40, 2.0, 3);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_NEAR(list[0].first, 2.0 * (30 + (6.0 - 9.0) / 12.0), 1e-9);  // equal neighbours: towards the right line
    EXPECT_DOUBLE_EQ(list[0].second, 99.0);
    EXPECT_NEAR(list[1].first, 2.0 * (10 + (2.0 - 4.0) / 5.0), 1e-9);
}

TEST(PeakSpeedTrackerTest, DefaultsGiveTheBandAroundFiftyHertz)
{
    const McaSettings settings;
    PeakSpeedTracker tracker(settings, 65536.0, settings.GetChannel());
    // Two seconds of samples, 2 * 65536, which is already a power of two. At 1000 samples/s below,
    // 2000 samples become 2048.
    EXPECT_EQ(tracker.GetLength(), 131072);
    EXPECT_DOUBLE_EQ(tracker.GetLower(), 47.5);
    EXPECT_DOUBLE_EQ(tracker.GetUpper(), 52.5);
    McaSettings noNominal;
    noNominal.nominalFrequency = 0.0;
    PeakSpeedTracker open(noNominal, 1000.0, 0);
    EXPECT_EQ(open.GetLength(), 2048);
    EXPECT_EQ(open.GetUpper(), DBL_MAX);
}

TEST(PeakSpeedTrackerTest, TracksTheLineFrequencyOnceItsBufferIsFull)
{
    McaSettings settings;
    settings.resolution = 1.0;
    const double rate = 4096.0;
    PeakSpeedTracker tracker(settings, rate, 0);
    ASSERT_EQ(tracker.GetLength(), 4096);
    std::vector<double> block(1000);
    double result = -1.0;
    long long t = 0;
    // Four blocks give 4000 of the 4096 samples needed, so the result has to stay 0 until the
    // fifth. The counter t runs on across blocks to keep the sine free of phase jumps.
    for (int k = 0; k < 4; ++k) {
        for (double& x : block)
            x = std::sin(2.0 * std::numbers::pi * 50.3 * static_cast<double>(t++) / rate);
        result = tracker.Feed(block.data(), 1000);
        EXPECT_EQ(result, 0.0);
    }
    for (double& x : block)
        x = std::sin(2.0 * std::numbers::pi * 50.3 * static_cast<double>(t++) / rate);
    result = tracker.Feed(block.data(), 1000);  // 96 samples fit, the rest is dropped
    EXPECT_NEAR(result, 50.3, 0.05);
    tracker.Reset();
    EXPECT_EQ(tracker.GetResult(), 0.0);
}
