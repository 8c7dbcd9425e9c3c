/*
 * Pins down the edge behaviour of free functions that look up spans and sample counts, round
 * numbers, recognise a marker for missing doubles and sort status bits into groups. Many inputs
 * sit on a boundary: one past a table row, one bit outside a group, NaN or a huge number. The
 * tests share no state and can run in any order.
 */
#include "settings/BlockStatus.hpp"
#include "settings/Spans.hpp"
#include "units/NoValue.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

using namespace k6120;

TEST(SpansTest, TableLookups)
{
    // The rows seen here hold 2.56 samples per unit of span: 400 gives 1024, and 401 already needs
    // the next row. Values past either end take the nearest end row.
    EXPECT_EQ(SamplesForSpan(400), 1024);
    EXPECT_EQ(SamplesForSpan(401), 2048);
    EXPECT_EQ(SamplesForSpan(3276801), 8388608);
    EXPECT_EQ(SamplesForSpan(-5), 64);
    std::int32_t span = 0;
    std::int32_t samples = 0;
    EXPECT_TRUE(SpanForFrequency(0, &span, &samples));
    EXPECT_EQ(span, 25);
    EXPECT_EQ(samples, 64);
    // A failed lookup still fills both outputs with the top row, so the return value alone reveals
    // the clamp.
    EXPECT_FALSE(SpanForSamples(8388609, &span, &samples));
    EXPECT_EQ(span, 3276800);
    EXPECT_EQ(samples, 8388608);
    EXPECT_TRUE(SpanForSamples(1025, nullptr, &samples));
    EXPECT_EQ(samples, 2048);
}

TEST(SpansTest, Helpers)
{
    // Halves round away from zero, NaN becomes 0 and a value beyond the int range saturates, where
    // a plain cast would be undefined.
    EXPECT_EQ(RoundToInt(-2.5), -3);
    EXPECT_EQ(RoundToInt(2.5), 3);
    EXPECT_EQ(RoundToInt(std::nan("")), 0);
    EXPECT_EQ(RoundToInt(1e300), INT32_MAX);
    EXPECT_EQ(RoundProduct(3, 0.5), 2);
    EXPECT_EQ(SamplesPerRevolution(800, 10.0f), 64);
    EXPECT_EQ(SamplesPerRevolution(30, 10.0f), 4);
    EXPECT_EQ(SamplesPerRevolution(30, std::nanf("")), 4);
    EXPECT_EQ(ResolutionExponent(1024), 8U);
    EXPECT_EQ(FourShiftedBy(8), 1024U);
    // The shift count wraps at 32, so 33 acts as 1 and gives 4 << 1 = 8.
    EXPECT_EQ(FourShiftedBy(33), 8U);
    for (const std::uint32_t r : {0U, 4U, 5U, 7U}) {
        EXPECT_EQ(ResolutionExponent(r), 0U) << r;
    }
    EXPECT_EQ(ResolutionExponent(8), 1U);
    EXPECT_EQ(ResolutionExponent(12), 1U);
    EXPECT_EQ(ResolutionExponent(16), 2U);
    EXPECT_EQ(FindIntegerMultiplier(0.37f), 0U);
    EXPECT_EQ(FirstNearIntegerMultiple(0.37f, 10), 1U);
    EXPECT_EQ(FirstNearIntegerMultiple(0.37f, 0), 1U);
}

TEST(NoValueTest, MarkerRules)
{
    const double largestFloat = 3.4028234663852886e38;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(IsNoValue(largestFloat));
    EXPECT_FALSE(IsNoValue(std::nextafter(largestFloat, 0.0)));
    EXPECT_TRUE(IsNoValue(NoValue()));
    EXPECT_TRUE(IsNoValue(std::numeric_limits<double>::infinity()));
    // NaN fails both tests, so HasValue is not the negation of IsNoValue and cannot be swapped for
    // it.
    EXPECT_FALSE(HasValue(nan));
    EXPECT_FALSE(IsNoValue(nan));
    EXPECT_EQ(ValueOrZero(DBL_MAX), 0.0);
    EXPECT_EQ(ValueOrZero(-5.0), -5.0);
    EXPECT_TRUE(HasPositiveValue(1.0));
    EXPECT_FALSE(HasPositiveValue(-1.0));
    EXPECT_FALSE(HasPositiveValue(largestFloat));
    double x = 1.0;
    SetNoValue(&x);
    EXPECT_EQ(x, DBL_MAX);
}

TEST(BlockStatusTest, GroupsAndMasks)
{
    // Bits 0 to 5 and 17 to 22. All three flags together cover them; dropping the first or the
    // third leaves some uncovered.
    const std::uint32_t lowAndHigh = 0x3f | 0x7e0000;
    EXPECT_FALSE(HasOtherStatus(true, true, true, lowAndHigh));
    EXPECT_TRUE(HasOtherStatus(true, true, false, lowAndHigh));
    EXPECT_TRUE(HasOtherStatus(false, true, true, lowAndHigh));
    // Bits 19, 20 and 22 stay in the low form.
    EXPECT_TRUE(HasOtherStatusLow(true, true, lowAndHigh));
    EXPECT_FALSE(HasOtherStatusLow(true, true, 0x3f | 0x260000));
    // Index 3 lies past the end of both groups, so even a word with all bits set gives false.
    for (std::uint32_t word : {0U, 0xFFFFFFFFU, 0x2cU}) {
        EXPECT_FALSE(IsStatusGroupABit(3, word));
        EXPECT_FALSE(IsStatusGroupBBit(3, word));
    }
    EXPECT_TRUE(IsStatusGroupABit(2, 32));
    EXPECT_TRUE(IsStatusGroupBBit(2, 16));
    EXPECT_FALSE(IsStatusGroupABit(1, 2));
    EXPECT_TRUE(HasStatusGroupA(8));
    EXPECT_FALSE(HasStatusGroupA(0x13));
    EXPECT_TRUE(HasStatusGroupB(0x10));
    // The fourth flag clears bits 17, 18, 21 and 22, leaving 19 and 20; the first clears 2, 3 and
    // 5, turning 0x3f into 0x13.
    EXPECT_EQ(MaskStatus(false, false, false, true, 0x7e0000), 0x180000U);
    EXPECT_EQ(MaskStatus(true, false, false, false, 0x3f), 0x13U);
    EXPECT_TRUE(IsStatusBit18(0x40000));
    EXPECT_FALSE(IsStatusBit21(0x100000));
    EXPECT_TRUE(IsStatusBit7(0x80));
}

// The data-status check: each flag forgives its own bits only; a bit outside all three groups
// (here 0x8000, the stopped mark, and 0x1000000) is always a fault.
TEST(BlockStatusTest, DataStatusFaultForgivesOnlyTheFlaggedBits)
{
    struct Case {
        const char* name;
        bool ignoreA, ignoreB, ignoreBlocking;
        std::uint32_t word;
        bool fault;
    };
    // The "not forgiven" rows switch on the two other flags, to show that neither covers a foreign
    // group.
    const Case cases[] = {
        {"clean", false, false, false, 0, false},
        {"sensor supply, forgiven", true, false, false, 0x2c, false},
        {"sensor supply, not forgiven", false, true, true, 0x04, true},
        {"overload, forgiven", false, true, false, 0x13, false},
        {"overload, not forgiven", true, false, true, 0x10, true},
        {"below threshold and speed condition, forgiven", false, false, true, 0x220000, false},
        {"below threshold, not forgiven", true, true, false, 0x20000, true},
        {"stopped mark", true, true, true, 0x8000, true},
        {"bit 24", true, true, true, 0x1000000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DataStatusHasFault(c.ignoreA, c.ignoreB, c.ignoreBlocking, c.word), c.fault);
    }
}

TEST(BlockStatusTest, AveragingMappings)
{
    // The numbering differs between the schemes: 9 becomes 3, which in turn becomes 4, so a code
    // must be mapped before it is passed on.
    EXPECT_EQ(SpecAvgExToSpecAvg(3), 0);
    EXPECT_EQ(SpecAvgExToSpecAvg(9), 3);
    EXPECT_EQ(SpecAvgExToSpecAvg(2), 2);
    EXPECT_EQ(SpecAvgToAveraging(1), 1);
    EXPECT_EQ(SpecAvgToAveraging(3), 4);
    EXPECT_TRUE(IsTimeSynchro(3));
    EXPECT_TRUE(IsExtendedAveraging(3));
    EXPECT_FALSE(IsExtendedAveraging(2));
}
