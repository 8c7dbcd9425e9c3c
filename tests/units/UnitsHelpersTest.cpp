/*
 * Runs table-driven checks on three units helpers: the validity test for units type codes, the sum
 * of unit vectors over a list of angles, and the lookup of a unit list by kind. The tests share no
 * variables, so each can run alone.
 */
#include "units/UnitsHelpers.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace {

using namespace k6120;

TEST(UnitsHelpersTest, UnitsTypeCodesOneToThreeAreValid)
{
    const std::pair<std::int32_t, bool> cases[] = {{0, false}, {1, true}, {2, true}, {3, true}, {4, false}, {100, false}, {-1, false}, {INT32_MIN, false}};
    for (const auto& [value, valid] : cases) {
        EXPECT_EQ(IsValidUnitsType(value), valid) << value;
    }
}

TEST(UnitsHelpersTest, SumUnitVectorsAddsCosinesAndSines)
{
    struct Case {
        std::vector<double> degrees;
        double c, s;
    };
    // An empty list sums to 0 and 0. For 30, 30 and -90 degrees the cosines give 2 * 0.866 =
    // sqrt(3) and the sines 0.5 + 0.5 - 1 = 0.
    const Case cases[] = {
        {{}, 0.0, 0.0},
        {{0.0, 90.0}, 1.0, 1.0},
        {{45.0, 225.0}, 0.0, 0.0},
        {{30.0, 30.0, -90.0}, std::sqrt(3.0), 0.0},
    };
    for (const Case& c : cases) {
        const auto [cosines, sines] = SumUnitVectors(c.degrees);
        EXPECT_NEAR(cosines, c.c, 1e-15);
        EXPECT_NEAR(sines, c.s, 1e-15);
    }
}

TEST(UnitsHelpersTest, UnitListsOfTheMotorCurrentKinds)
{
    for (std::int32_t kind : {4, 5, 6}) {
        const auto list = UnitListOfKind(kind);
        // ASSERT rather than EXPECT, so that a list that is too short ends the test before it is
        // indexed.
        ASSERT_EQ(list.size(), 11u) << kind;
        EXPECT_TRUE(list[0].Is(UNIT_ID_AMPERE, PREFIX_NONE));
        EXPECT_TRUE(list[1].Is(UNIT_ID_AMPERE, PREFIX_MILLI));
        EXPECT_TRUE(list[4].Is(UNIT_ID_WATT, PREFIX_MEGA));
        EXPECT_TRUE(list[9].Is(UNIT_ID_DAY, PREFIX_NONE));
    }
    // These kinds skip the first five of the 11 entries, which leaves 6, so both views end on the
    // same element.
    for (std::int32_t kind : {7, 8, 9}) {
        const auto list = UnitListOfKind(kind);
        ASSERT_EQ(list.size(), 6u) << kind;
        EXPECT_TRUE(list[0].Is(UNIT_ID_DEGREE, PREFIX_NONE));
        EXPECT_TRUE(list[1].Is(UNIT_ID_PERCENT, PREFIX_NONE));
        EXPECT_TRUE(list[5].Is(UNIT_ID_GRAM_METER, PREFIX_NONE));
        // One table read from two starting points.
        EXPECT_EQ(list.data(), UnitListOfKind(4).data() + 5);
    }
    for (std::int32_t kind : {-1, 0, 3, 10}) {
        EXPECT_TRUE(UnitListOfKind(kind).empty()) << kind;
    }
}

}  // namespace
