/*
 * Checks the scaling helpers that pick round numbers and ranges. One test replays a tab-separated
 * table, where the first field of each row selects the helper and the last holds the expected
 * result. The other tests use values written in the code, for the largest double, degenerate
 * ranges and counts.
 */
#include "graphs/Axe.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include "TestPaths.hpp"

using namespace k6120;

// nice_numbers.txt is written by data/nice_numbers.py in exact decimal arithmetic.
TEST(NiceNumbersTest, MatchTheIndependentTable)
{
    std::ifstream in(std::string(KM7_TEST_DATA_DIR) + "/nice_numbers.txt");
    ASSERT_TRUE(in.is_open());
    std::string line;
    int rows = 0;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string name, a, b, expected;
        std::getline(fields, name, '\t');
        std::getline(fields, a, '\t');
        // Stays text here and is converted only in the branches that take a second argument, since
        // std::stod throws on an empty field.
        std::getline(fields, b, '\t');
        std::getline(fields, expected);
        SCOPED_TRACE(line);
        const double x = std::stod(a);
        // The tolerance is relative, so a wanted 1000 allows about 1e-9; the added 1e-300 keeps it
        // above zero when the wanted value is 0.
        auto near = [](double got, double want) { EXPECT_NEAR(got, want, std::fabs(want) * 1e-12 + 1e-300); };
        if (name == "NiceCeil") {
            near(NiceCeil(x), std::stod(expected));
        } else if (name == "NiceFloor") {
            near(NiceFloor(x), std::stod(expected));
        } else if (name == "NiceRange") {
            double low = x;
            double high = std::stod(b);
            NiceRange(low, high);
            std::istringstream pair(expected);
            double wantLow = 0.0;
            double wantHigh = 0.0;
            pair >> wantLow >> wantHigh;
            near(low, wantLow);
            near(high, wantHigh);
        } else if (name == "StepCeil") {
            EXPECT_EQ(StepCeil(x, std::stod(b)), std::stod(expected));
        } else if (name == "RoundUp15") {
            near(RoundUp15(x), std::stod(expected));
        } else if (name == "NiceR80") {
            near(NiceR80(x, std::stoi(b)), std::stod(expected));
        } else if (name == "EffectiveDecimals") {
            EXPECT_EQ(EffectiveDecimals(x, std::stoi(b)), std::stoi(expected));
        } else {
            ADD_FAILURE() << "unknown function";
        }
        ++rows;
    }
    // Without this a table with no rows would pass, because the loop would check nothing.
    EXPECT_GT(rows, 50);
}

TEST(NiceNumbersTest, StepCeilLeavesNoValueAlone)
{
    EXPECT_EQ(StepCeil(DBL_MAX, 40), DBL_MAX);
}

TEST(NiceNumbersTest, MinimumSpanAndDoubling)
{
    struct Case {
        double low, high, wantLow, wantHigh;
    };
    const Case spans[] = {
        {5, 2, 0, 1},           // reversed: the unit range
        {0, 0, 0, 1},           // a zero top becomes 1
        {10, 10.5, 9.475, 11.025},  // narrower than a tenth of the top: widened by 5 % of it
        {-3, 10, 0, 10},        // negative low end cut to 0
    };
    for (const Case& c : spans) {
        double low = c.low;
        double high = c.high;
        // Works in place, hence the copies of the const case.
        MinimumSpanRange(low, high);
        EXPECT_DOUBLE_EQ(low, c.wantLow) << c.low << ".." << c.high;
        EXPECT_DOUBLE_EQ(high, c.wantHigh) << c.low << ".." << c.high;
    }
    EXPECT_EQ(DoublingCount(0, 0), 1);
    EXPECT_EQ(DoublingCount(2, 1), 3);
    EXPECT_EQ(DoublingCount(2, 0), 3);
    EXPECT_EQ(DoublingCount(1, 1), 2);
    EXPECT_EQ(DoublingCount(3, 0), 6);
    // 192 is 3 doubled six times; 96, one doubling earlier, would not reach 100.
    EXPECT_EQ(DoublingCount(100, 0), 192);
}
