/*
 * Checks the edge lists and the cell cursor behind a grid laid out in percentages. The edge tests
 * compare MakeFloatSteps and MakeFloatStepsEx with a numpy replay run in a child process, bit by
 * bit, and then with hand-worked widths. The grid tests build a PercentGrid from column and row
 * edges and read cells, spans and ranges from it. Each successful request becomes the last cell,
 * which Next and NextRow continue from, so the order of calls within a test matters.
 */
#include "widgets/PercentGrid.hpp"

#include "TestPaths.hpp"
#include "support/Python.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

using widgets::MakeFloatSteps;
using widgets::MakeFloatStepsEx;
using widgets::PercentGrid;
using widgets::PercentRect;

namespace {

// A python3 that has numpy; empty when there is none.
const std::string& NumpyPython()
{
    // The static local runs the search once, so later calls do not start more child processes.
    static const std::string python = [] {
        for (const std::string& candidate : {km7test::Python3(), std::string("/usr/bin/python3")}) {
            // An exit status of 0 means that the interpreter started and the import worked. An
            // empty candidate is skipped, as it would leave a command with no program name.
            if (!candidate.empty() && std::system((candidate + " -c 'import numpy' 2>/dev/null").c_str()) == 0) {
                return candidate;
            }
        }
        return std::string();
    }();
    return python;
}

// The float32 edges the numpy replay computes.
std::vector<float> Replay(const std::string& arguments)
{
    // The script path is quoted for the shell, but the arguments are not, so the shell splits them
    // into separate words.
    const std::string command =
        NumpyPython() + " '" KM7_SOURCE_DIR "/tests/widgets/data/float_steps.py' " + arguments;
    std::vector<float> edges;
    // A pipe that cannot be opened gives an empty list, which the caller's size check turns into a
    // failure.
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return edges;
    }
    unsigned int bits = 0;
    // Reads one hexadecimal word of up to eight digits per edge. The loop ends at the end of
    // output or at the first text that is not hexadecimal, so a script error shows up as too few
    // edges.
    while (std::fscanf(pipe, "%8x", &bits) == 1) {
        edges.push_back(std::bit_cast<float>(static_cast<std::uint32_t>(bits)));
    }
    ::pclose(pipe);
    return edges;
}

// Comparing bit patterns is stricter than comparing floats: 0.0 and -0.0 differ here, and a
// rounding difference in the last bit is not hidden.
std::vector<std::uint32_t> Bits(const std::vector<float>& edges)
{
    std::vector<std::uint32_t> bits;
    for (const float e : edges) {
        bits.push_back(std::bit_cast<std::uint32_t>(e));
    }
    return bits;
}

// The columns of the advanced balancer's value table: a wide first column, then eight value
// columns each after a narrow gap.
const std::vector<float> BALANCER_WEIGHTS = {3, 0.1f, 1, 0.1f, 1, 0.1f, 1, 0.1f, 1, 0.1f, 1, 0.1f, 1, 0.1f, 1, 0.1f, 1};
// The same 17 weights as BALANCER_WEIGHTS, as script arguments. The two must be changed together,
// or the replay computes a different table.
const char* const BALANCER_WEIGHT_ARGS = "3 0.1 1 0.1 1 0.1 1 0.1 1 0.1 1 0.1 1 0.1 1 0.1 1";

TEST(FloatStepsTest, MatchTheFloat32ReplayBitForBit)
{
    // Without numpy there is nothing to compare with, so the test is skipped rather than failed.
    if (NumpyPython().empty()) {
        GTEST_SKIP() << "no python3 with numpy";
    }
    struct Case {
        const char* name;
        std::vector<float> edges;
        std::string arguments;
        // Edges outnumber steps by one: 19 rows have 20 edges. Checking the replay's size first
        // separates a script that failed from a wrong value.
        std::size_t count;
    };
    const Case cases[] = {
        {"19 rows", MakeFloatSteps(100, 1, 5, 19), "steps 100 1 5 19", 20},
        {"38 rows", MakeFloatSteps(100, 1, 5, 38), "steps 100 1 5 38", 39},
        {"an odd margin", MakeFloatSteps(99.7f, 0.3f, 2.9f, 7), "steps 99.7 0.3 2.9 7", 8},
        {"17 weighted columns", MakeFloatStepsEx(100, 1, 1, BALANCER_WEIGHTS),
         std::string("weighted 100 1 1 ") + BALANCER_WEIGHT_ARGS, 18},
        {"uneven weights", MakeFloatStepsEx(97.5f, 2.5f, 0.7f, std::vector<float>{0.3f, 7, 1.1f, 0.01f}),
         "weighted 97.5 2.5 0.7 0.3 7 1.1 0.01", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<float> expected = Replay(c.arguments);
        ASSERT_EQ(expected.size(), c.count);
        EXPECT_EQ(Bits(c.edges), Bits(expected));
    }
}

TEST(FloatStepsTest, EdgesSpanTheAreaLessTheMargin)
{
    // The arguments are the whole, the starting edge, the margin at the far end and the count. 100
    // - 1 - 5 leaves 94 for 38 rows, so the last edge is 1 + 94 = 95.
    const std::vector<float> rows = MakeFloatSteps(100, 1, 5, 38);
    ASSERT_EQ(rows.size(), 39u);
    EXPECT_EQ(rows.front(), 1.0f);
    EXPECT_NEAR(rows.back(), 95.0f, 1e-4);
    EXPECT_NEAR(rows[1] - rows[0], 94.0f / 38.0f, 1e-5);

    // The weights add up to 3 + 8 * 0.1 + 8 * 1 = 11.8 and share 100 - 1 - 1 = 98. A gap is
    // therefore 98 * 0.1 / 11.8, about 0.83, and a value column about 8.3.
    const std::vector<float> columns = MakeFloatStepsEx(100, 1, 1, BALANCER_WEIGHTS);
    ASSERT_EQ(columns.size(), 18u);
    EXPECT_EQ(columns.front(), 1.0f);
    EXPECT_NEAR(columns.back(), 99.0f, 1e-4);
    EXPECT_NEAR(columns[1] - columns[0], 24.9f, 0.05f);  // 98 * 3 / 11.8
    EXPECT_NEAR(columns[2] - columns[1], 0.83f, 0.005f);  // the gaps
    EXPECT_NEAR(columns[3] - columns[2], 8.3f, 0.05f);   // the value columns

    // With no weights or a count of zero, just the starting edge remains.
    EXPECT_EQ(MakeFloatStepsEx(100, 4, 1, {}), std::vector<float>{4.0f});
    EXPECT_EQ(MakeFloatSteps(100, 4, 1, 0), std::vector<float>{4.0f});
}

TEST(PercentGridTest, CellsSpansAndRangesReadTheEdges)
{
    // Five column edges and three row edges make a grid of four columns by two rows.
    PercentGrid grid({0, 10, 30, 60, 100}, {5, 20, 50});
    EXPECT_EQ(grid.GetLastCell(), PercentGrid::LastCell{});
    struct Case {
        const char* name;
        PercentRect rect;
        PercentRect expected;
        PercentGrid::LastCell last;
    };
    // Cell (1, 0) lies between column edges 1 and 2 and row edges 0 and 1. CellSpan takes a start
    // and a size, so column 1 with width 3 ends at edge 4, which is 100. CellRange takes end edges
    // instead, so 2, 2 ends at 30 and 50.
    const Case cases[] = {
        {"cell", grid.Cell(1, 0), {10, 5, 30, 20}, {1, 0, 2, 1, false}},
        {"span of three columns", grid.CellSpan(1, 1, 3, 1), {10, 20, 100, 50}, {1, 1, 4, 2, false}},
        {"range", grid.CellRange(0, 0, 2, 2), {0, 5, 30, 50}, {0, 0, 2, 2, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.rect, c.expected);
    }
    grid.Cell(3, 1);
    // The last cell holds edge indexes, not percentages: start column and row, then end column and
    // row.
    EXPECT_EQ(grid.GetLastCell(), (PercentGrid::LastCell{3, 1, 4, 2, false}));
    grid.SetLastCellFlag(true);
    // A new request clears the mark set just before.
    grid.CellSpan(0, 0, 1, 1);
    EXPECT_FALSE(grid.GetLastCell().flag);

    // Beyond the edges: the standard out-of-range error; the last cell stays.
    for (auto request : {+[](PercentGrid& g) { g.Cell(4, 0); }, +[](PercentGrid& g) { g.Cell(0, 2); },
                         +[](PercentGrid& g) { g.CellSpan(2, 0, 3, 1); }, +[](PercentGrid& g) { g.Cell(-1, 0); },
                         +[](PercentGrid& g) { g.CellRange(0, 0, 1, 3); }}) {
        // The bad requests ask for column edge 5, row edge 3, column edge 2 + 3 = 5, column edge
        // -1 and row edge 3, while the valid indexes end at 4 and 2.
        try {
            request(grid);
            ADD_FAILURE() << "no error";
        } catch (const std::out_of_range& e) {
            EXPECT_STREQ(e.what(), "invalid vector subscript");
        }
        // Still the one-cell span from before the loop, so a request must look up its edges before
        // it records itself.
        EXPECT_EQ(grid.GetLastCell(), (PercentGrid::LastCell{0, 0, 1, 1, false}));
    }
}

}  // namespace

namespace {

TEST(PercentGridTest, NextWalksRowByRowAndNextRowKeepsTheBandHeight)
{
    // Four columns by six rows, with steps of 25 and 10 percent.
    PercentGrid grid({0, 25, 50, 75, 100}, {0, 10, 20, 30, 40, 50, 60});
    EXPECT_EQ(grid.Next(), (PercentRect{0, 0, 25, 10}));  // a fresh cursor: the first cell
    EXPECT_EQ(grid.Next(), (PercentRect{25, 0, 50, 10}));
    grid.Next();
    EXPECT_EQ(grid.Next(), (PercentRect{75, 0, 100, 10}));
    EXPECT_EQ(grid.Next(), (PercentRect{0, 10, 25, 20}));  // wrapped to the next band
    // A two-cell span steps by two and wraps with its own width and height.
    grid.CellRange(0, 1, 2, 3);
    // The range covered column edges 0 to 2 and row edges 1 to 3, so the next span takes columns 2
    // to 4 in the same rows.
    EXPECT_EQ(grid.Next(), (PercentRect{50, 10, 100, 30}));
    // Column edge 4 was the end, so the span restarts at column 0 and moves down by its own
    // height, to rows 3 to 5.
    EXPECT_EQ(grid.Next(), (PercentRect{0, 30, 50, 50}));
    // The mark holds the cursor for one request.
    grid.Cell(1, 0);
    grid.SetLastCellFlag(true);
    // The marked cell itself is returned and the mark is used up, so the call after it moves on to
    // column 2.
    EXPECT_EQ(grid.Next(), (PercentRect{25, 0, 50, 10}));
    EXPECT_EQ(grid.Next(), (PercentRect{50, 0, 75, 10}));
    // NextRow takes start and end column edges and starts where the last band ended. Edges 1 to 4
    // give 25 to 100, and the one-row height is kept.
    EXPECT_EQ(grid.NextRow(1, 4), (PercentRect{25, 10, 100, 20}));
    EXPECT_EQ(grid.NextRow(0, 1), (PercentRect{0, 20, 25, 30}));
    // Leaving the grid is a programming error.
    grid.Cell(3, 5);
    // After the bottom right cell the cursor wraps to row 6, whose lower edge would be index 7 in
    // a list that ends at 6.
    EXPECT_THROW(grid.Next(), std::out_of_range);
}

}  // namespace
