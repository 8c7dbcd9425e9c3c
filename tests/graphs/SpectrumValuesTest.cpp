/*
 * Checks the numeric helpers behind a spectrum graph against small curves whose results can be
 * worked out by hand. Curves go in as a pointer and a line count, with DBL_MAX marking a line
 * without a value. The tests cover peak picking, the energy sum, the maximum search, a band width
 * in lines and the bearing frequencies. They share no state, so their order does not matter.
 */
#include "graphs/CGraphSpectrum.hpp"

#include "settings/ChannelGroupSettings.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

namespace k6120 {
namespace {

using Peaks = std::vector<std::pair<int, double>>;

// Keeps the order of the peaks, so comparing the pairs also checks the ranking: falling value,
// then lower line.
Peaks AsPairs(const std::vector<SpectrumPeak>& peaks)
{
    Peaks out;
    for (const SpectrumPeak& p : peaks) {
        out.emplace_back(p.line, p.value);
    }
    return out;
}

TEST(SpectrumValuesTest, PeakListKeepsTheFiveLargestLocalMaxima)
{
    struct Case {
        const char* name;
        std::vector<double> values;
        Peaks expected;
    };
    const double NV = DBL_MAX;
    const double F = FLT_MAX;
    const Case cases[] = {
        {"flat", {2, 2, 2, 2, 2}, {}},
        {"seven maxima, five kept",
         {0, 1, 0, 7, 0, 3, 0, 9, 0, 2, 0, 5, 0, 4, 0},
         {{7, 9}, {3, 7}, {11, 5}, {13, 4}, {5, 3}}},
        {"first line above the second", {6, 1, 2, 1}, {{0, 6}, {2, 2}}},
        {"last line highest", {0, 3, 0, 1, 8}, {{4, 8}, {1, 3}}},
        {"last line below the smallest kept", {0, 3, 0, 1, 2}, {{1, 3}}},
        {"last line equal to its neighbour", {0, 3, 0, 4, 4}, {{3, 4}, {1, 3}}},
        {"missing values are lower than any", {0, NV, 0, F, 1, 0}, {{4, 1}, {0, 0}, {2, 0}}},
        {"equal peaks: lower line first", {0, 5, 0, 5, 0}, {{1, 5}, {3, 5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AsPairs(FindSpectrumPeaks(c.values.data(), static_cast<int>(c.values.size()))), c.expected);
    }
    EXPECT_TRUE(FindSpectrumPeaks(nullptr, 10).empty());
    const double one = 1.0;
    // A lone line has no neighbour to rise above, so it is no peak.
    EXPECT_TRUE(FindSpectrumPeaks(&one, 1).empty());
}

TEST(SpectrumValuesTest, OverallIsTheRootOfTheEnergyOverTheNoiseBandwidth)
{
    // 3-4-12 lines: Σa² = 169; Hanning's noise bandwidth 1.5.
    const std::vector<double> v{3.0, 4.0, 12.0, 100.0};
    EXPECT_NEAR(SpectrumOverall(v.data(), 4, 0, 2, 1.0), 13.0, 1e-12);
    EXPECT_NEAR(SpectrumOverall(v.data(), 4, 0, 2, 1.5), std::sqrt(169.0 / 1.5), 1e-12);
    // The range is clamped to the curve; no-value entries add nothing.
    const std::vector<double> w{3.0, DBL_MAX, 4.0};
    EXPECT_NEAR(SpectrumOverall(w.data(), 3, -5, 9, 1.0), 5.0, 1e-12);
    // A zero bandwidth gives 0 instead of a division by zero.
    EXPECT_EQ(SpectrumOverall(v.data(), 4, 0, 2, 0.0), 0.0);
    const std::vector<double> zeros(16, 0.0);
    EXPECT_EQ(SpectrumOverall(zeros.data(), 16, 0, 15, 1.5), 0.0);
}

TEST(SpectrumValuesTest, MaximumSearchSkipsTheLeadingLines)
{
    // An envelope spectrum's first lines hold the DC leak; they never win.
    const std::vector<double> v{50.0, 40.0, 1.0, 3.0, DBL_MAX, 2.0};
    const auto all = SearchSpectrumMaximum(v.data(), 6, 0);
    ASSERT_TRUE(all);
    EXPECT_EQ(all->index, 0);
    const auto skipped = SearchSpectrumMaximum(v.data(), 6, 2);
    ASSERT_TRUE(skipped);
    // The index counts from the first line searched, so callers add the skip: 2 + 1 = 3.
    EXPECT_EQ(skipped->index, 1);  // line 3
    EXPECT_EQ(skipped->value, 3.0);
    // Skipping all six lines leaves nothing to search, hence an empty result.
    EXPECT_FALSE(SearchSpectrumMaximum(v.data(), 6, 6));
}

TEST(SpectrumValuesTest, SynchHalfBandTakesTheWiderOfLinesAndHertz)
{
    EXPECT_EQ(SynchHalfBand(3, 1.0, 0.5), 2);   // max(3, 2) + 1 = 4 → 2
    EXPECT_EQ(SynchHalfBand(1, 5.0, 0.5), 5);   // max(1, 10) + 1 = 11 → 5
    EXPECT_EQ(SynchHalfBand(0, 0.0, 0.0), 0);   // no step: lines alone
}

TEST(SpectrumValuesTest, BearingMarksFollowTheSpeedOrTheCursor)
{
    BearingSelection none;
    EXPECT_FALSE(SpectrumBearingMarks(none, 25.0, 10.0));

    BearingSelection bearing;
    BearingRecord record;
    record.extra = 1;  // coefficients 5 to 8 are the factors
    record.coefficients = {9.0, 7.94, 39.04, 0.0, 0.4, 2.4, 3.6, 5.4};
    bearing.kind = 1;
    bearing.bearing = record;
    ASSERT_NE(bearing.GetKind(), 2);

    // Each frequency is factor times speed, with BSF2 doubled: 2 * 2.4 * 25 = 120. SPEED at 25
    // shows that a measured speed overrides the cursor at 10.
    const auto marks = SpectrumBearingMarks(bearing, 25.0, 10.0);
    ASSERT_TRUE(marks);
    const wchar_t* labels[] = {L"FTF", L"SPEED", L"BSF2", L"BPFO", L"BPFI"};
    const double expected[] = {10.0, 25.0, 120.0, 90.0, 135.0};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(std::wstring((*marks)[i].label), labels[i]);
        EXPECT_NEAR((*marks)[i].frequency, expected[i], 1e-12);
        EXPECT_TRUE((*marks)[i].valueShown);
    }

    // Without a measured speed the marks move with the cursor and SPEED shows no value.
    const auto atCursor = SpectrumBearingMarks(bearing, 0.0, 12.5);
    ASSERT_TRUE(atCursor);
    EXPECT_EQ((*atCursor)[1].frequency, 12.5);
    EXPECT_FALSE((*atCursor)[1].valueShown);
    EXPECT_NEAR((*atCursor)[3].frequency, 12.5 * 3.6, 1e-12);
}

}  // namespace
}  // namespace k6120
