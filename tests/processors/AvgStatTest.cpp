/*
 * Checks the running statistics that combine several readings into one: mean, quadratic mean,
 * maximum, minimum and median. The factory picks the kind and the size, values go in one at a
 * time, and each call replaces the value by the result so far and tells whether the statistic is
 * complete. A cumulative statistic begins again after it completes, while a windowed one slides on
 * and stays complete once full.
 */
#include "processors/AvgStat.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <vector>

using namespace SignalAnalysis;

namespace {

struct Step {
    double result;
    bool complete;
};

// Adds the values in order and keeps what each call gave, so that a test can look at the results
// on the way as well as the last one.
std::vector<Step> Feed(AvgStat<double>& stat, const std::vector<double>& values)
{
    std::vector<Step> steps;
    for (double v : values) {
        // The call changes v in place; as v is a copy, the caller's list stays as it was.
        const bool complete = AddToAvgStat(stat, v);
        steps.push_back({v, complete});
    }
    return steps;
}

}  // namespace

TEST(AvgStatTest, MedianOfOddEvenAndEmpty)
{
    EXPECT_DOUBLE_EQ(MedianOf({5, 1, 3}), 3.0);
    // With an even count the median is the mean of the middle two: sorted 1, 3, 5, 7 gives (3 + 5)
    // / 2. The input need not be sorted.
    EXPECT_DOUBLE_EQ(MedianOf({7, 1, 5, 3}), 4.0);
    EXPECT_DOUBLE_EQ(MedianOf({}), 0.0);
}

TEST(AvgStatTest, FactoryPicksTheKindByAveragingAndDetection)
{
    struct Case {
        std::int32_t averaging;
        std::int32_t detection;
        std::vector<double> values;
        double expected;
    };
    // Two values 3 and 4 (and -1 and -5 for the extremes).
    const Case cases[] = {
        {0, 0, {3, 4}, 3.5355339059327378},  // RMS: quadratic mean
        {0, 6, {3, 4}, 3.5355339059327378},  // scaled 0-P
        {0, 7, {3, 4}, 3.5355339059327378},  // scaled P-P
        {0, 1, {3, 4}, 3.5},                 // true 0-P: arithmetic mean
        {1, 0, {-5, -1}, -1.0},              // maximum
        {2, 0, {-1, -5}, -5.0},              // minimum
        {3, 0, {3, 4}, 3.5},                 // median
    };
    // With exactly as many values as the size, both variants must agree; they differ only from the
    // next value on. The quadratic mean of 3 and 4 is the root of (9 + 16) / 2, about 3.536.
    for (bool windowed : {false, true}) {
        for (const Case& c : cases) {
            auto stat = CreateAvgStat(2, c.averaging, c.detection, windowed);
            const auto steps = Feed(*stat, c.values);
            EXPECT_DOUBLE_EQ(steps.back().result, c.expected) << c.averaging << "/" << c.detection << " " << windowed;
            EXPECT_TRUE(steps.back().complete);
            EXPECT_FALSE(steps.front().complete);
        }
    }
}

TEST(AvgStatTest, SettingsDefaultsGiveALinearSingleValue)
{
    // Three null settings are allowed and stand for defaults: one value, averaged linearly, which
    // leaves 42 unchanged.
    auto stat = CreateAvgStatFromSettings(nullptr, nullptr, nullptr, false);
    EXPECT_EQ(stat->size, 1u);
    EXPECT_EQ(stat->taken, 1u);
    double v = 42.0;
    EXPECT_TRUE(AddToAvgStat(*stat, v));
    EXPECT_DOUBLE_EQ(v, 42.0);
    EXPECT_NE(dynamic_cast<AvgStatLin*>(stat.get()), nullptr);
}

TEST(AvgStatTest, MedianOfFourCompletesAtTheFourth)
{
    auto stat = CreateAvgStat(4, 3, 1, false);
    const auto steps = Feed(*stat, {1, 5, 3, 7});
    // Medians of the values so far: 1, then (1 + 5) / 2 = 3, then the middle of 1, 3, 5, and last
    // (3 + 5) / 2 = 4.
    const double expected[] = {1, 3, 3, 4};
    for (int i = 0; i < 4; ++i) {
        EXPECT_DOUBLE_EQ(steps[i].result, expected[i]) << i;
        EXPECT_EQ(steps[i].complete, i == 3) << i;
    }
}

TEST(AvgStatTest, MaximumStartsBelowEveryNegativeValue)
{
    auto stat = CreateAvgStat(3, 1, 1, false);
    // A start value of 0 would win over all of these, so the first result shows that the maximum
    // does not begin there.
    const auto steps = Feed(*stat, {-7, -9, -8, -20});
    EXPECT_DOUBLE_EQ(steps[0].result, -7.0);
    EXPECT_DOUBLE_EQ(steps[2].result, -7.0);
    EXPECT_TRUE(steps[2].complete);
    // A new reading starts the extreme again.
    EXPECT_DOUBLE_EQ(steps[3].result, -20.0);
    EXPECT_FALSE(steps[3].complete);
}

TEST(AvgStatTest, CumulativeMeanStartsAgainAfterEachReading)
{
    auto stat = CreateAvgStat(2, 0, 1, false);
    const auto steps = Feed(*stat, {2, 4, 10, 20});
    EXPECT_DOUBLE_EQ(steps[1].result, 3.0);
    // The second value completed the mean, so 10 stands alone and is not averaged with 2 and 4.
    EXPECT_DOUBLE_EQ(steps[2].result, 10.0);
    EXPECT_DOUBLE_EQ(steps[3].result, 15.0);
    EXPECT_TRUE(steps[3].complete);
}

TEST(AvgStatTest, WindowedMeanCompletesAtEveryValueOnceFull)
{
    auto stat = CreateAvgStat(3, 0, 1, true);
    const auto steps = Feed(*stat, {1, 2, 3, 4, 5});
    // From the fourth value on the oldest drops out: (2 + 3 + 4) / 3 = 3, then (3 + 4 + 5) / 3 =
    // 4.
    const double expected[] = {1, 1.5, 2, 3, 4};
    const bool complete[] = {false, false, true, true, true};
    for (int i = 0; i < 5; ++i) {
        EXPECT_DOUBLE_EQ(steps[i].result, expected[i]) << i;
        EXPECT_EQ(steps[i].complete, complete[i]) << i;
    }
}

TEST(AvgStatTest, WindowedRestartKeepsTheWindow)
{
    auto stat = CreateAvgStat(3, 2, 1, true);
    Feed(*stat, {5, 1, 4});
    // In a windowed statistic the restart keeps the values, so the next one pushes out the 5 and
    // is complete at once.
    RestartAvgStat(*stat);
    double v = 6.0;
    EXPECT_TRUE(AddToAvgStat(*stat, v));
    EXPECT_DOUBLE_EQ(v, 1.0);  // the minimum of 1, 4, 6
    v = 9.0;
    EXPECT_TRUE(AddToAvgStat(*stat, v));
    EXPECT_DOUBLE_EQ(v, 4.0);  // 4, 6, 9
}

TEST(AvgStatTest, CumulativeRestartEmptiesTheStatistic)
{
    auto stat = CreateAvgStat(3, 0, 0, false);
    Feed(*stat, {10, 10});
    RestartAvgStat(*stat);
    double v = 3.0;
    EXPECT_FALSE(AddToAvgStat(*stat, v));
    // With the two tens still counted the quadratic mean would be about 8.35.
    EXPECT_DOUBLE_EQ(v, 3.0);
    EXPECT_EQ(stat->taken, 1u);
}
