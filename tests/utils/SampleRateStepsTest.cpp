/*
 * Checks the table of steps that pairs a maximum frequency with a sample rate, and the splitting
 * of a rate change into decimation stages. Lookups go to the first step not below the input, by
 * frequency or by rate, and the rounding and code helpers must agree with the full lookup. Divider
 * and effective rate build on the same steps. The last test compares the ratio check with its
 * mathematical definition over a wide range.
 */
#include "utils/SampleRateSteps.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

TEST(SampleRateStepsTest, MaxFreqGoesToFirstStepNotBelow)
{
    const struct {
        float freq;
        float stepFreq;
        int rate;
    } cases[] = {
        {0.0f, 0.0f, 0},          {0.1f, 12.5f, 32},        {12.5f, 12.5f, 32},
        {13.0f, 25.0f, 64},       {3200.0f, 3200.0f, 8192}, {25600.0f, 25600.0f, 65536},
        {25600.5f, 90000.0f, 196608}, {30000.0f, 90000.0f, 196608}, {1e9f, 90000.0f, 196608},
        {-5.0f, 12.5f, 32},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.freq);
        float freq = -1.0f;
        int rate = -1;
        ASSERT_TRUE(MaxFreqToSampleRate(&c.freq, &freq, &rate));
        EXPECT_EQ(freq, c.stepFreq);
        EXPECT_EQ(rate, c.rate);
        EXPECT_EQ(RoundMaxFreqToStep(c.freq), c.stepFreq);
        EXPECT_EQ(MaxFreqToSampleCode(c.freq), c.rate);
    }
}

TEST(SampleRateStepsTest, NoMatchingRowAndNullPointers)
{
    // NaN compares false with every step, so no row matches; the two helpers without a success
    // flag return 0 then.
    const float nan = std::nanf("");
    float freq = -1.0f;
    int rate = -1;
    EXPECT_FALSE(MaxFreqToSampleRate(&nan, &freq, &rate));
    EXPECT_EQ(freq, -1.0f);  // nothing written
    EXPECT_EQ(rate, -1);
    EXPECT_EQ(RoundMaxFreqToStep(nan), 0.0f);
    EXPECT_EQ(MaxFreqToSampleCode(nan), 0);
    EXPECT_FALSE(MaxFreqToSampleRate(nullptr, &freq, &rate));
    const float f = 100.0f;
    EXPECT_TRUE(MaxFreqToSampleRate(&f, nullptr, nullptr));
    EXPECT_FALSE(SampleRateStepValid(nullptr));
}

TEST(SampleRateStepsTest, RateGoesToFirstStepNotBelow)
{
    const struct {
        int rate;
        bool valid;
        float stepFreq;
        int stepRate;
        int maxFreq;
    } cases[] = {
        {-7, true, 12.5f, 32, 12},   {0, true, 12.5f, 32, 12},          {32, true, 12.5f, 32, 12},
        {100, true, 50.0f, 128, 50}, {196608, true, 90000.0f, 196608, 90000},
        {196609, false, 0.0f, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        float freq = 0.0f;
        int rate = 0;
        EXPECT_EQ(SampleRateStepValid(&c.rate, &freq, &rate), c.valid);
        EXPECT_EQ(freq, c.stepFreq);
        EXPECT_EQ(rate, c.stepRate);
        EXPECT_EQ(SampleRateToMaxFreq(c.rate), c.maxFreq);
    }
}

TEST(SampleRateStepsTest, DividerEffectiveAndSameRate)
{
    // 3200 belongs to rate 8192, and 196608 / 8192 = 24. When either side gives no usable rate the
    // divider falls back to 1, so callers can divide by it.
    EXPECT_EQ(SampleRateDivider(196608.0f, 3200.0f), 24);
    EXPECT_EQ(SampleRateDivider(196608.0f, 0.0f), 1);
    EXPECT_EQ(SampleRateDivider(0.0f, 3200.0f), 1);
    EXPECT_EQ(SampleRateDivider(65536.9f, 25600.0f), 1);
    EXPECT_EQ(SampleRateDivider(1e30f, 100.0f), 1);  // not representable as an int rate
    // A rate of 0 means it is taken from the maximum frequency's step; any other rate stands as
    // given, even if the two disagree.
    EXPECT_EQ(EffectiveSampleRate(0.0f, 90000.0f), 196608.0f);
    EXPECT_EQ(EffectiveSampleRate(0.0f, 0.0f), 0.0f);
    EXPECT_EQ(EffectiveSampleRate(1000.0f, 90000.0f), 1000.0f);
    // Both sides are resolved to effective rates first: 30000 leads to 196608, which equals the
    // explicit rate.
    EXPECT_TRUE(IsSameSampleRate(0.0f, 30000.0f, 196608.0f, 0.0f));
    EXPECT_FALSE(IsSameSampleRate(0.0f, 100.0f, 512.0f, 0.0f));
    EXPECT_TRUE(IsTopSampleRate(196608));
    EXPECT_FALSE(IsTopSampleRate(65536));
}

TEST(SampleRateStepsTest, DecimationFactors)
{
    const struct {
        int source;
        int target;
        bool valid;
        std::vector<int> factors;
    } cases[] = {
        {196608, 65536, true, {3}},
        {196608, 32768, true, {3, 2}},
        {196608, 8192, true, {3, 2, 2, 2}},
        {196608, 39321, false, {}},
        {196608, 196608, true, {}},
        {100, 0, false, {}},
        {0, 100, false, {}},
        {500, 100, false, {}},          // 5 is no stage
        {1800, 100, true, {3, 3, 2}},
        {-2147483647 - 1, -1, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.source << " -> " << c.target);
        std::vector<int> factors{7};
        EXPECT_EQ(GetDecimationFactors(c.source, c.target, factors), c.valid);
        std::vector<int> expected{7};  // appended to, never cleared
        expected.insert(expected.end(), c.factors.begin(), c.factors.end());
        // The list is compared only for valid ratios; its content after a refusal is not pinned
        // down.
        if (c.valid) {
            EXPECT_EQ(factors, expected);
        }
        EXPECT_EQ(IsDecimationRatioValid(c.source, c.target), c.valid);
    }
}

// Valid exactly when source = target · 2^i · 3^j, checked from that definition.
TEST(SampleRateStepsTest, DecimationAgreesWithDefinition)
{
    const int target = 32;
    for (int source = 0; source <= 200000; ++source) {
        bool expected = false;
        // For source 96 the products are 32 and 64 with p3 = 1, then 96 with p3 = 3, a match. The
        // long long factors keep the products from overflowing, and source 0 enters no loop and
        // stays invalid.
        for (long long p3 = 1; p3 * target <= source; p3 *= 3) {
            for (long long p = p3; p * target <= source; p *= 2) {
                expected = expected || (p * target == source);
            }
        }
        // ASSERT ends the test at the first mismatch, which keeps one mistake from printing
        // thousands of failures.
        ASSERT_EQ(IsDecimationRatioValid(source, target), expected) << source;
    }
}

}  // namespace
