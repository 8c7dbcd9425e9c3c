/*
 * Checks the list of steps built from a base multiplier and an upper limit: BuildStepListOf
 * directly with chosen bases, and BuildStepList through the search that turns a ratio into such a
 * base.
 */
#include "settings/Spans.hpp"
#include "settings/StepList.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace {

using k6120::BuildStepListOf;

TEST(StepListTest, PowersOfTwoDoubleAndOthersTakeTheFixedFactors)
{
    struct Case {
        const char* name;
        std::uint32_t multiplier;
        std::uint32_t limit;
        std::vector<std::uint32_t> steps;
    };
    // Base 3 shows the factors 1, 2, 5, 10 and 100, and 300 stays in because the limit itself is
    // allowed; base 4 just doubles.
    const Case cases[] = {
        {"multiplier 4", 4, 40, {4, 8, 16, 32}},
        {"multiplier 3", 3, 40, {3, 6, 15, 30}},
        {"multiplier 3, limit 2", 3, 2, {}},
        {"multiplier 3, limit 3", 3, 3, {3}},
        {"multiplier 3, all five", 3, 300, {3, 6, 15, 30, 300}},
        {"multiplier 4, limit 4", 4, 4, {4}},
        {"multiplier 1", 1, 5, {1, 2, 4}},
        {"zero base ends at once", 0, 40, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BuildStepListOf(c.multiplier, c.limit), c.steps);
    }
}

TEST(StepListTest, DoublingStopsAtTheLargestLimit)
{
    // The next doubling after 2^31 does not fit in 32 bits, so the builder must stop there.
    const std::vector<std::uint32_t> steps = BuildStepListOf(4, std::numeric_limits<std::uint32_t>::max());
    ASSERT_EQ(steps.size(), 30u);  // 4 ... 2^31
    EXPECT_EQ(steps.back(), 1u << 31);
}

TEST(StepListTest, RatioGoesThroughTheMultiplierSearch)
{
    // The search settings of the system are 0, so every ratio gets the base 0: an empty list
    // instead of an endless doubling of 0.
    ASSERT_EQ(k6120::FindIntegerMultiplier(1.0f), 0u);
    EXPECT_TRUE(k6120::BuildStepList(1.0f, 40).empty());
}

}  // namespace
