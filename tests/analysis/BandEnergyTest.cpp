/*
 * Checks band sums, maxima, quantiles and harmonic energies over a view of spectrum lines, and the
 * split of a spectrum into parts relative to the running speed. The inputs are short vectors with
 * few non-zero lines, so each expected value can be worked out by hand as a sum of squares, often
 * divided by the view's divisor. Index errors are compared as text through ErrorOf. Other cases
 * feed overlapping bands, zero steps and NaN to pin down that results stay finite or carry the
 * missing value DBL_MAX.
 */
#include "analysis/BandEnergy.hpp"
#include "analysis/SpectrumBreakdown.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

using namespace SignalAnalysis;

namespace {

// The prefix records which type was caught, so a right message from the wrong exception type still
// fails. An empty string means nothing was thrown; exceptions of other types pass through to the
// test framework.
std::string ErrorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const std::out_of_range& e) {
        return std::string("range:") + e.what();
    } catch (const std::runtime_error& e) {
        return std::string("runtime:") + e.what();
    }
    return "";
}

}  // namespace

TEST(BandEnergyTest, RangeErrorsFollowTheIndexRules)
{
    const std::vector<double> v{1, 2, 3, 4, 5, 6, 7, 8};
    // This view covers only indices 2 to 5 of the eight values. A range wholly outside it is an
    // error, while one that overlaps it is clipped.
    const BandEnergy view(v.data(), 0.0, 1.0, 2, 5, 8);
    const BandEnergy empty(v.data(), 0.0, 1.0, 0, -1, 0);
    struct Case {
        const char* name;
        std::function<void()> call;
        std::string error;
    } cases[] = {
        {"above", [&] { view.EnergyOfIndices(6, 7); }, "range:Signal: index is greater than max"},
        {"below", [&] { view.EnergyOfIndices(0, 1); }, "range:Signal: index is less than min"},
        {"backwards", [&] { view.EnergyOfIndices(4, 3); }, "range:Signal: lower index is greater than upper"},
        {"empty", [&] { empty.EnergyOfIndices(0, 3); }, "range:Signal: zero length"},
        {"value below", [&] { view.ValueAt(1); }, "range:Signal: index is less than min"},
        {"value above", [&] { view.ValueAtAbscissa(6.2); }, "range:Signal: index is greater than max"},
        {"clipped", [&] { view.EnergyOfIndices(0, 100); }, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ErrorOf(c.call), c.error);
    }
    // Clipped to 2 … 5: 9 + 16 + 25 + 36.
    EXPECT_DOUBLE_EQ(view.EnergyOfIndices(0, 100), 86.0);
    EXPECT_DOUBLE_EQ(view.Compute(), 86.0);
    EXPECT_DOUBLE_EQ(empty.Compute(), 0.0);
}

TEST(BandEnergyTest, AbscissaeMapByOffsetAndStepAndDivisorScales)
{
    // Lines at 10, 12, 14 … Hz.
    const std::vector<double> v{1, 2, 3, 4, 5, 6};
    const BandEnergy view = BandEnergy::Whole(v.data(), 6, 10.0, 2.0, 2.0);
    // (14.9 - 10) / 2 = 2.45, which gives index 2.
    EXPECT_EQ(view.IndexOf(14.9), 2);
    EXPECT_DOUBLE_EQ(view.EnergyOfRange(12.0, 16.0), (4 + 9 + 16) / 2.0);
    // 16 Hz is index 3, and one line to either side takes in the values 3, 4 and 5. The centred
    // band of the next check covers the same lines.
    EXPECT_DOUBLE_EQ(view.EnergyAround(16.0, 1), (9 + 16 + 25) / 2.0);
    EXPECT_DOUBLE_EQ(view.EnergyOfCentredBand(BandRecord{16.0, 0.0, 2.0}), (9 + 16 + 25) / 2.0);
    // 100 Hz would be index 45, far past the six lines; this variant answers 0 where EnergyAround
    // throws.
    EXPECT_DOUBLE_EQ(view.EnergyAroundOrZero(100.0, 1), 0.0);
    EXPECT_THROW(view.EnergyAround(100.0, 1), std::out_of_range);
    EXPECT_DOUBLE_EQ(view.MaxOfRange(10.0, 14.0), 3.0);
    EXPECT_DOUBLE_EQ(view.MaxAll(), 6.0);
}

TEST(BandEnergyTest, QuantileTakesTheRankOfTheFraction)
{
    const std::vector<double> v{4, 1, 3, 2, 9};
    const BandEnergy view = BandEnergy::Whole(v.data(), 5, 0.0, 1.0);
    // The rank counts from 0 in the sorted values and fits count times fraction, rounded down: 4 ·
    // 3 / 4 = 3, 1 · 3 / 4 = 0 and 5 · 1 / 2 = 2.
    EXPECT_DOUBLE_EQ(view.QuantileOfIndices(3, 4, 0, 3), 4.0);  // rank 3 of 4: the largest
    EXPECT_DOUBLE_EQ(view.QuantileOfIndices(3, 4, 2, 2), 3.0);  // a single value
    EXPECT_DOUBLE_EQ(view.QuantileOfIndices(1, 2, 0, 4), 3.0);  // rank 2 of 1 2 3 4 9
}

TEST(BandEnergyTest, HarmonicEnergiesNeverGiveNaN)
{
    // Lines 1 Hz apart; harmonics of 2 Hz with ±1-line bands overlap (1× covers 1–3, 2× 3–5 …).
    std::vector<double> v(32, 1.0);
    const BandEnergy view = BandEnergy::Whole(v.data(), 32, 0.0, 1.0);
    double out[7];
    view.HarmonicEnergies(2.0, out, 12);
    for (double x : out)
        EXPECT_TRUE(std::isfinite(x));
    EXPECT_DOUBLE_EQ(out[0], std::sqrt(32.0));
    EXPECT_DOUBLE_EQ(out[1], std::sqrt(3.0));
    // 1× … 11× bands of 3 lines: 33 counted against 32 present.
    EXPECT_DOUBLE_EQ(out[4], std::sqrt(33.0));
    // The bands count 33 against a total of 32, so a plain difference would be -1 and its root
    // NaN; 0 is expected instead.
    EXPECT_DOUBLE_EQ(out[6], 0.0);

    // With 4 harmonics there are none above 3×.
    std::vector<double> w(64, 0.0);
    w[10] = 3.0;
    w[20] = 2.0;
    w[30] = 1.0;
    w[50] = 1.0;
    const BandEnergy sparse = BandEnergy::Whole(w.data(), 64, 0.0, 1.0);
    sparse.HarmonicEnergies(10.0, out, 4);
    // The lines at 10, 20 and 30 give 9 + 4 + 1 = 14, and without the first one 5. The line at 50
    // lies beyond the harmonics used and is the 1 left of the total 15.
    EXPECT_DOUBLE_EQ(out[4], std::sqrt(14.0));
    EXPECT_DOUBLE_EQ(out[5], std::sqrt(5.0));
    EXPECT_DOUBLE_EQ(out[6], 1.0);
    // 2× … 5×: 4 + 1 + 0 + 1.
    EXPECT_DOUBLE_EQ(sparse.HarmonicRatio(10.0, 5), std::sqrt(6.0) / 3.0);
}

TEST(BandEnergyTest, PeakAbscissaInterpolatesOrReportsNoPeak)
{
    // A hanning sine half-way between lines 10 and 11: 10 + (2·0.75 − 0.75) / 1.5 = 10.5, at
    // 2 Hz per line 21 Hz.
    std::vector<double> v(32, 0.0);
    v[9] = 0.25;
    v[10] = 0.75;
    v[11] = 0.75;
    v[12] = 0.25;
    const BandEnergy view = BandEnergy::Whole(v.data(), 32, 0.0, 2.0);
    EXPECT_NEAR(view.PeakAbscissa(21.0, 6.0, 3), 21.0, 1e-12);
    EXPECT_EQ(ErrorOf([&] { view.PeakAbscissa(50.0, 4.0, 3); }), "runtime:not a peak");
}

TEST(BandEnergyTest, DropsBelowAndMirrorPairs)
{
    const std::vector<double> v{8, 6, 4, 2, 1, 2, 4};
    const BandEnergy view = BandEnergy::Whole(v.data(), 7, 0.0, 1.0);
    EXPECT_TRUE(view.DropsBelow(0, 4, 3.0));   // 8 / 2 at index 3
    EXPECT_FALSE(view.DropsBelow(0, 3, 3.0));  // index 3 is not reached
    // An empty range has no value to test and gives false, even with a factor as low as 0.1.
    EXPECT_FALSE(view.DropsBelow(2, 2, 0.1));
    EXPECT_TRUE(view.DropsBelow(6, 4, 1.5));   // backwards: 4 / 2

    std::vector<SidebandMarker> markers{{1.0, 1.0}, {5.0, 4.0}, {2.0, 2.0}};
    // The second pair names marker 9 of only three and must be passed over without touching marker
    // 0.
    view.MirrorPairs({{0, 1}, {0, 9}}, markers);
    // Mean nominal 2.5; value at 5 (2) < value at 1 (6): 5 moves to 2·2.5 − 1 = 4.
    EXPECT_DOUBLE_EQ(markers[0].abscissa, 1.0);
    EXPECT_DOUBLE_EQ(markers[1].abscissa, 4.0);
    // 100 lies outside the view, so there is no value to compare and both markers of the pair stay
    // where they are.
    SidebandMarker outside{100.0, 0.0};
    view.MirrorPair(outside, markers[2]);
    EXPECT_DOUBLE_EQ(outside.abscissa, 100.0);
    EXPECT_DOUBLE_EQ(markers[2].abscissa, 2.0);
}

TEST(BandEnergyTest, NoiseLevelGivesQuantileAndAlarmLevels)
{
    std::vector<double> v{10, 1, 1, 1, 2, 1};
    const BandEnergy view = BandEnergy::Whole(v.data(), 6, 0.0, 1.0);
    std::vector<std::pair<double, int>> out{{7.0, 7}};
    // The output vector starts with an old entry to show that Run replaces the contents and does
    // not append to them.
    ProcNoiseLevel proc(view, &out, 6.0, 12.0, 1.0, 4.0);  // 1 1 1 2: rank 3
    proc.Run();
    EXPECT_DOUBLE_EQ(proc.GetNoiseLevel(), 2.0);
    ASSERT_EQ(out.size(), 3u);
    // The level is in decibels relative to the largest line: 2 / 10 = 0.2, about -14 dB. The last
    // entry lies 12 dB above it, as passed to the constructor.
    EXPECT_NEAR(out[0].first, 20.0 * std::log10(0.2), 1e-12);
    EXPECT_EQ(out[1].second, 1);
    EXPECT_NEAR(out[2].first, out[0].first + 12.0, 1e-12);

    // A range from 50 to 60 misses the six lines; Run then reports level 0 and empties the output
    // without throwing.
    ProcNoiseLevel outside(view, &out, 6.0, 12.0, 50.0, 60.0);
    outside.Run();
    EXPECT_DOUBLE_EQ(outside.GetNoiseLevel(), 0.0);
    EXPECT_TRUE(out.empty());
}

TEST(BandEnergyTest, PhaseAccumulatorMarksWholeTurns)
{
    PhaseAccumulator acc;
    // Two samples make one turn, so each second call reports a completed one.
    acc.SetStep(2.0, 1.0);  // π per sample
    std::vector<bool> marks;
    for (int i = 0; i < 6; ++i)
        marks.push_back(acc.Advance());
    EXPECT_EQ(marks, (std::vector<bool>{false, true, false, true, false, true}));
}

TEST(BandEnergyTest, DrawStepByLevel)
{
    // The same sizes give 1 or 10 depending on the last argument alone. A negative width counts by
    // its magnitude, and 10 items over 100 still give a step of 1, not 0.
    EXPECT_EQ(DrawStep(1000, 100, 5, true), 1);
    EXPECT_EQ(DrawStep(1000, 100, 5, false), 10);
    EXPECT_EQ(DrawStep(1000, -100, 20, true), 30);
    EXPECT_EQ(DrawStep(10, 100, 0, false), 1);
}

// ---- breakdown ---------------------------------------------------------------------------------

TEST(SpectrumBreakdownTest, PureRunningSpeedIsAllSynchronous)
{
    std::vector<double> v(400, 0.0);
    v[100] = 2.0;  // 25 Hz at 0.25 Hz per line
    SpectrumBreakdown b;
    // 25 / 0.25 = 100 puts the only non-zero line at the centre of the 1× band, so the whole total
    // of 2 is synchronous.
    b.Compute(v.data(), 400, 2.0, 0.0, 0.25, 25.0, 50.0, 1.0, 5);
    EXPECT_EQ(b.valid, 1);
    EXPECT_DOUBLE_EQ(b.synchronous.percent, 100.0);
    EXPECT_DOUBLE_EQ(b.synchronous.rms, 2.0);
    EXPECT_DOUBLE_EQ(b.subSynchronous.percent, 0.0);
    EXPECT_DOUBLE_EQ(b.nonSynchronous.percent, 0.0);
    EXPECT_DOUBLE_EQ(b.utility.percent, 0.0);
}

// A part that cannot be computed holds DBL_MAX, which also passes the checks for NaN and sign. The
// speed is too low at 4 lines but usable at 6, while a zero step or a NaN total makes both speed
// and utility parts missing. In the overcounted case the bands hold more power than the stated
// total, and the remainder must not go negative.
TEST(SpectrumBreakdownTest, EdgesGiveMissingValuesNeverNaN)
{
    std::vector<double> v(64, 1.0);
    struct Case {
        const char* name;
        double total, step, f1x, fUtility;
        bool speedMissing, utilityMissing;
    } cases[] = {
        {"speed at four lines", 8.0, 1.0, 4.0, 10.0, true, false},
        {"overcounted", 1.0, 1.0, 6.0, 10.0, false, false},
        {"no power", 0.0, 1.0, 6.0, 10.0, false, false},
        {"no step", 8.0, 0.0, 6.0, 10.0, true, true},
        {"nan total", NAN, 1.0, 6.0, 10.0, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SpectrumBreakdown b;
        b.Compute(v.data(), 64, c.total, 0.0, c.step, c.f1x, c.fUtility, 1.5, 5);
        for (const BreakdownPart* part : {&b.subSynchronous, &b.synchronous, &b.nonSynchronous, &b.utility}) {
            EXPECT_FALSE(std::isnan(part->rms));
            EXPECT_FALSE(std::isnan(part->percent));
            EXPECT_GE(part->rms, 0.0);
        }
        EXPECT_EQ(b.synchronous.rms == DBL_MAX, c.speedMissing);
        EXPECT_EQ(b.utility.rms == DBL_MAX, c.utilityMissing);
        if (!c.speedMissing && c.total > 0.0) {
            EXPECT_GE(b.nonSynchronous.percent, 0.0);
        }
    }
}

TEST(SpectrumBreakdownTest, BandIsNarrowedSoOneAndTwoTimesDoNotOverlap)
{
    // 1× at line 8, 2× at 16: n = 5 shrinks to 3, so the 1× band is lines 5 … 11 and the
    // sub-synchronous part lines 0 … 4.
    std::vector<double> v(64, 0.0);
    v[4] = 1.0;   // sub-synchronous
    v[5] = 1.0;   // inside the 1× band once it is narrowed to n = 3
    v[12] = 1.0;  // between the bands: non-synchronous with n = 3
    SpectrumBreakdown b;
    b.Compute(v.data(), 64, std::sqrt(3.0), 0.0, 1.0, 8.0, 50.0, 1.0, 5);
    EXPECT_DOUBLE_EQ(b.subSynchronous.rms, 1.0);
    EXPECT_DOUBLE_EQ(b.synchronous.rms, 1.0);
    EXPECT_DOUBLE_EQ(b.nonSynchronous.rms, 1.0);
}

TEST(SpectrumBreakdownTest, HarmonicEnergyAndProfile)
{
    std::vector<double> v(100, 0.0);
    for (int k = 1; k <= 9; ++k)
        v[static_cast<std::size_t>(10 * k)] = k;
    SpectrumView view;
    view.Setup(v.data(), 100, 2.0, 0.0, 1.0);
    // The squares of 1 to 9 add up to 285, halved by the divisor 2.
    EXPECT_DOUBLE_EQ(view.HarmonicEnergy(10.0, 1), 285.0 / 2.0);
    EXPECT_DOUBLE_EQ(view.HarmonicEnergy(10.0, -1), 0.0);
    double total, one, two, higher;
    view.HarmonicProfile(10.0, total, one, two, higher);
    EXPECT_DOUBLE_EQ(total, 285.0 / 2.0);
    EXPECT_DOUBLE_EQ(one, 0.5);
    EXPECT_DOUBLE_EQ(two, 2.0);
    // The higher part covers 3× to 7×; the lines at 8× and 9× appear only in the total.
    EXPECT_DOUBLE_EQ(higher, (9 + 16 + 25 + 36 + 49) / 2.0);
    EXPECT_DOUBLE_EQ(NoiseBandwidthDivisor(0), 1.5);
    EXPECT_DOUBLE_EQ(NoiseBandwidthDivisor(4), 3.769369943247079);
    EXPECT_DOUBLE_EQ(NoiseBandwidthDivisor(1), 1.0);
}
