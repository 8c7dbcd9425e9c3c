/*
 * Checks a table that is loaded from text and then read one sample at a time as a pair of values.
 * A text line holds a duration in milliseconds and the two values to reach by its end. Reading
 * ramps linearly from point to point and starts over after the last one, so results depend on how
 * many samples were taken before.
 */
#include "analysis/ProfileTable.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

SignalAnalysis::ProfileTable Loaded(std::int32_t rate, const std::string& text)
{
    SignalAnalysis::ProfileTable table;
    std::istringstream stream(text);
    // The stream ends with this function, so Load has to take in the whole text before it returns.
    table.Load(rate, stream);
    return table;
}

// Each call to Next moves the table on by one sample, so a second Take would continue where the
// first stopped.
std::vector<std::pair<double, double>> Take(SignalAnalysis::ProfileTable& table, std::size_t count)
{
    std::vector<std::pair<double, double>> values;
    for (std::size_t i = 0; i < count; ++i) {
        values.push_back(table.Next());
    }
    return values;
}

}  // namespace

TEST(ProfileTableTest, RampsFromPointToPointAndRepeats)
{
    // The second line uses a tab and ends in CRLF, and both have to be accepted.
    SignalAnalysis::ProfileTable table = Loaded(1000, "1000 50 1\n1000\t100 2\r\n");
    const auto values = Take(table, 3001);
    EXPECT_DOUBLE_EQ(values[0].first, 0.0);
    EXPECT_DOUBLE_EQ(values[500].first, 25.0);
    EXPECT_DOUBLE_EQ(values[500].second, 0.5);
    EXPECT_DOUBLE_EQ(values[1000].first, 50.0);
    EXPECT_DOUBLE_EQ(values[1500].first, 75.0);
    EXPECT_DOUBLE_EQ(values[1500].second, 1.5);
    // The first pass starts from (0, 0), but the repeat ramps from the last point back to the
    // first: from 100 at sample 2000 to 50 at sample 3000, so 75 halfway.
    EXPECT_DOUBLE_EQ(values[2000].first, 100.0);
    EXPECT_DOUBLE_EQ(values[2500].first, 75.0);
    EXPECT_DOUBLE_EQ(values[3000].first, 50.0);
}

TEST(ProfileTableTest, ZeroDurationsAreJumps)
{
    // At 500 samples/s 4 ms ramp in 2 samples; 0 ms jumps, and so does 1 ms (half a sample).
    SignalAnalysis::ProfileTable table = Loaded(500, "4 10 1\n0 -4 7\n1 3 3\n");
    const auto values = Take(table, 6);
    // The ramp gives 0 and 5. At its end both jumps are taken at once, so the next sample is (3,
    // 3), and neither 10 nor -4 appears. The repeat ramps from (3, 3) to (10, 1) in two samples,
    // with (6.5, 2) in the middle.
    const std::vector<std::pair<double, double>> expected = {{0, 0}, {5, 0.5}, {3, 3}, {6.5, 2}, {3, 3}, {6.5, 2}};
    ASSERT_EQ(values.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_DOUBLE_EQ(values[i].first, expected[i].first) << "sample " << i;
        EXPECT_DOUBLE_EQ(values[i].second, expected[i].second) << "sample " << i;
    }
}

TEST(ProfileTableTest, OnlyJumpsHoldTheLastPoint)
{
    // With no duration above zero a search for the next ramp would go round for ever, so the table
    // has to settle on its last point.
    SignalAnalysis::ProfileTable table = Loaded(1000, "0 1 2\n0 3 4\n");
    const auto values = Take(table, 3);
    for (const auto& value : values) {
        EXPECT_EQ(value, std::make_pair(3.0, 4.0));
    }
}

TEST(ProfileTableTest, EmptyTableGivesZero)
{
    // An empty text is a valid table without points, whereas an empty line between points is an
    // error, as the next test shows.
    SignalAnalysis::ProfileTable table = Loaded(1000, "");
    EXPECT_EQ(table.Next(), std::make_pair(0.0, 0.0));
    SignalAnalysis::ProfileTable neverLoaded;
    EXPECT_EQ(neverLoaded.Next(), std::make_pair(0.0, 0.0));
}

TEST(ProfileTableTest, MalformedLineNamesItsNumber)
{
    struct Case {
        const char* name;
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"no numbers", "1000 50 1\n1000 100 2\nfrequency amplitude\n", "error reading line 3"},
        {"two numbers", "1000 50\n", "error reading line 1"},
        {"empty line", "1000 50 1\n\n1000 1 1\n", "error reading line 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SignalAnalysis::ProfileTable table = Loaded(1000, "10 1 1\n");
        std::istringstream stream(c.text);
        try {
            table.Load(1000, stream);
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), c.error);
        }
        // A failed Load must not leave a half-read table. Points stored directly would make this
        // size 2 in the first case, after two good lines, and 0 in the second.
        EXPECT_EQ(table.GetPoints().size(), 1u) << "the old table stays";
    }
}
