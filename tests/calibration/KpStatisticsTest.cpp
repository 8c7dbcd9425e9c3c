/*
 * Checks the statistics behind the readings, first with values worked out by hand and then, for
 * median and RMS, against python's own results. The second test prints each list into a small
 * script, runs it through a pipe and reads the two numbers back. It is skipped where python3
 * cannot be run.
 */
#include "calibration/KpStatistics.hpp"

#include "support/Python.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

namespace {

// Runs a python script and returns what it printed.
std::string RunPython(const std::string& script)
{
    // The folder object lives until the function returns, so the script is still there while
    // python runs. Error output is not captured: a failing script shows as empty or short text.
    km7test::TempDir dir;
    const auto file = dir / "check.py";
    if (std::FILE* f = std::fopen(file.c_str(), "w")) {
        std::fputs(script.c_str(), f);
        std::fclose(f);
    }
    std::string out;
    if (std::FILE* p = ::popen((km7test::Python3() + " '" + file.string() + "'").c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof(buffer), p) != nullptr) {
            out += buffer;
        }
        ::pclose(p);
    }
    return out;
}

TEST(KpStatisticsTest, EdgeValuesAsTheReadingsWindowNeedsThem)
{
    // An even count takes the mean of the two middle values: 1, 2, 3, 4 gives (2 + 3) / 2 = 2.5.
    // Empty lists give 0 throughout.
    const std::vector<double> odd{3, 1, 2};
    const std::vector<double> even{4, 1, 3, 2};
    EXPECT_EQ(Median(odd), 2.0);
    EXPECT_EQ(Median(even), 2.5);
    EXPECT_EQ(Median(std::vector<double>{7.5}), 7.5);
    EXPECT_EQ(Median({}), 0.0);
    EXPECT_EQ(odd, (std::vector<double>{3, 1, 2})) << "the argument must stay as it was";
    EXPECT_EQ(MaxDeviation(2.0, std::vector<double>{1, 2, 5}), 3.0);
    EXPECT_EQ(MaxDeviation(2.0, {}), 0.0);
    // The percentage goes by the size of the base, so 1 against -4 is 25 and not -25; a base of 0
    // gives 0 instead of a division by zero.
    EXPECT_EQ(RelativePercent(-4.0, 1.0), 25.0);
    EXPECT_EQ(RelativePercent(0.0, 1.0), 0.0);
    EXPECT_EQ(Rms(std::vector<double>{3, -3}), 3.0);
    EXPECT_EQ(Rms({}), 0.0);
    const double w = 2.0 * std::numbers::pi;
    // The factor is (2πf) to the power of minus the order: order 1 divides once, order -2
    // multiplies twice, and order 0 is 1 at any frequency.
    EXPECT_DOUBLE_EQ(IntegrationFactor(1, 1.0), 1.0 / w);
    EXPECT_DOUBLE_EQ(IntegrationFactor(-2, 1.0), w * w);
    EXPECT_EQ(IntegrationFactor(0, 123.0), 1.0);
}

// Median and RMS of awkward lists against python's statistics module.
TEST(KpStatisticsTest, MedianAndRmsAgreeWithPythonStatistics)
{
    const std::vector<std::vector<double>> lists{
        {1e-9, 3.25, -7.5, 1e9, 0.1, 0.2, 0.3},
        {2.5, 2.5, 2.5, 2.5},
        {-1, -2, -3, -4, -5, -6},
        {0.1 * 3, 0.3, 1.0 / 3.0},
    };
    for (const auto& list : lists) {
        std::string values;
        for (double v : list) {
            char buffer[40];
            // Seventeen significant digits bring a double back unchanged, so python works on the
            // same values. Python accepts the comma after the last one.
            std::snprintf(buffer, sizeof(buffer), "%.17g,", v);
            values += buffer;
        }
        const std::string script = "import statistics, math; v=[" + values +
                                   "]; print(repr(statistics.median(v))); print(repr(math.sqrt(statistics.fmean([x*x for x in v]))))";
        if (km7test::Python3().empty()) {
            GTEST_SKIP() << "python3 cannot be run";
        }
        const std::string out = RunPython(script);
        double median = 0.0;
        double rms = 0.0;
        ASSERT_EQ(std::sscanf(out.c_str(), "%lf %lf", &median, &rms), 2) << out;
        EXPECT_DOUBLE_EQ(Median(list), median) << values;
        // RMS adds up rounded squares, and the order of the additions may change the last digits,
        // hence a relative tolerance.
        EXPECT_NEAR(Rms(list), rms, 1e-15 * std::fabs(rms)) << values;
    }
}

}  // namespace
