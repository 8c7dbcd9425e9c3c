/*
 * Checks the reducers that thin out dense chart points before they are stroked. Points go in
 * through Add, and Flush ends a stretch and sends out what is still held. Capturing subclasses
 * override the drawing hooks to record the output, so most expectations are exact point lists;
 * other tests draw on a bitmap and read pixels. Long random walks are finally compared with stored
 * reference results.
 */
#include "widgets/PolylineReducer.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>
#include "TestPaths.hpp"

using namespace widgets;

namespace {

// Sets just the colour, converted to the ARGB form the pen uses; the width stays at the pen's
// default.
gui::GPen OnePixel(gui::COLORREF colour)
{
    gui::GPen pen;
    pen.colour = gui::ToArgb(colour);
    return pen;
}

using Points = std::vector<gui::Point>;

// Reducers that keep what they would stroke.
class CapturingPolyline : public PolylineReducer {
public:
    using PolylineReducer::PolylineReducer;
    // One entry for each DrawLines call, so the number of entries shows where the line was broken.
    std::vector<Points> drawn;

protected:
    // Copies the points, because a span only refers to the caller's storage.
    void DrawLines(std::span<const gui::Point> points) override { drawn.emplace_back(points.begin(), points.end()); }
};

struct Bar {
    int x, base, top;
    friend bool operator==(const Bar&, const Bar&) = default;
};

class CapturingBars : public BarReducer {
public:
    using BarReducer::BarReducer;
    std::vector<Bar> drawn;

protected:
    // Records the bar instead of stroking it, so nothing reaches the bitmap.
    void DrawBar(int x, int baseY, int top) override { drawn.push_back({x, baseY, top}); }
};

struct ReducerTest : testing::Test {
    // Must stay above graphics: members are built in the order of declaration, and graphics is
    // built on this dc.
    gui::MemoryDc dc{gui::Bitmap::Create(64, 64)};
    gui::Graphics graphics{dc};
    gui::GPen pen = OnePixel(gui::Rgb(255, 0, 0));
};

TEST_F(ReducerTest, PolylineKeepsEntryExtremesAndLastOfEachRun)
{
    struct Case {
        const char* name;
        Points in;
        std::vector<Points> out;
    };
    // In the vertical run the column is entered at 5, reaches 1 and 9 and is left at 4, so all
    // four points are needed to cover the same pixels. In the horizontal run the points at 1 and 2
    // lie on the line from 0 to 5 and are dropped.
    const Case cases[] = {
        {"vertical run then next column", {{0, 5}, {0, 1}, {0, 9}, {0, 4}, {1, 4}}, {{{0, 5}, {0, 1}, {0, 9}, {0, 4}, {1, 4}}}},
        {"repeated points add nothing", {{2, 2}, {2, 2}, {2, 2}, {3, 7}, {3, 7}}, {{{2, 2}, {3, 7}}}},
        {"single point draws nothing", {{4, 4}}, {}},
        {"horizontal run keeps its ends", {{0, 3}, {1, 3}, {2, 3}, {5, 3}, {6, 8}}, {{{0, 3}, {5, 3}, {6, 8}}}},
        {"diagonal keeps every point", {{0, 0}, {1, 1}, {2, 2}}, {{{0, 0}, {1, 1}, {2, 2}}}},
    };
    for (const Case& c : cases) {
        CapturingPolyline reducer(graphics, pen);
        for (const gui::Point& p : c.in) {
            reducer.Add(p.x, p.y);
        }
        // The end of the line is held back until Flush, so it must be called before the output is
        // read.
        reducer.Flush();
        EXPECT_EQ(reducer.drawn, c.out) << c.name;
    }
}

TEST_F(ReducerTest, FlushBreaksTheLineAndStartsAfresh)
{
    CapturingPolyline reducer(graphics, pen);
    reducer.Add(0, 0);
    reducer.Add(1, 5);
    reducer.Flush();
    // After a missing value the next stretch starts on its own, even on the same column.
    reducer.Add(1, 5);
    reducer.Flush();
    // The lone point before this was flushed without a partner, so it draws nothing and does not
    // join this stretch.
    reducer.Add(2, 1);
    reducer.Add(3, 1);
    reducer.Flush();
    // A flush with nothing held adds no empty stretch.
    reducer.Flush();
    EXPECT_EQ(reducer.drawn, (std::vector<Points>{{{0, 0}, {1, 5}}, {{2, 1}, {3, 1}}}));
}

TEST_F(ReducerTest, BarsDrawOneLinePerColumnUpToItsHighestPoint)
{
    // The bars stand on y = 20. Since y grows downwards, the highest point of a column is its
    // smallest y.
    CapturingBars bars(graphics, pen, 20);
    for (const gui::Point p : Points{{3, 10}, {3, 4}, {3, 7}, {4, 8}}) {
        bars.Add(p.x, p.y);
    }
    // Column 3 is drawn as soon as a point in column 4 arrives: 10, 4 and 7 give a top of 4.
    // Column 4 is still held until the flush.
    EXPECT_EQ(bars.drawn, (std::vector<Bar>{{3, 20, 4}}));
    bars.Flush();
    bars.Flush();
    EXPECT_EQ(bars.drawn, (std::vector<Bar>{{3, 20, 4}, {4, 20, 8}}));
}

TEST_F(ReducerTest, ReducedLinesReachTheSurface)
{
    // A black ground, so the colours read back below can come only from the strokes.
    dc.FillRect({0, 0, 64, 64}, gui::Brush::Solid(0));
    PolylineReducer line(graphics, pen);
    for (int x = 0; x < 60; ++x) {
        line.Add(x, 10);
    }
    line.Flush();
    // The bar in column 30 runs from 50 up to 30, so y = 35 is green, while y = 20 lies between
    // bar and line and stays black.
    BarReducer bars(graphics, OnePixel(gui::Rgb(0, 255, 0)), 50);
    bars.Add(30, 40);
    bars.Add(30, 30);
    bars.Flush();
    EXPECT_EQ(dc.GetPixel({30, 10}), gui::Rgb(255, 0, 0));
    EXPECT_EQ(dc.GetPixel({30, 35}), gui::Rgb(0, 255, 0));
    EXPECT_EQ(dc.GetPixel({30, 20}), gui::Rgb(0, 0, 0));
    EXPECT_EQ(graphics.LastStatus(), gui::GStatus::Ok);
}

TEST_F(ReducerTest, LongLineStaysConnectedOverEveryColumn)
{
    dc.FillRect({0, 0, 64, 64}, gui::Brush::Solid(0));
    PolylineReducer line(graphics, pen);
    for (int x = 0; x < 60; ++x) {
        // The height cycles through 20, 22 and 24, so neighbouring columns differ and a break in
        // the line would leave a column dark.
        line.Add(x, 20 + 2 * (x % 3));
    }
    line.Flush();
    for (int x = 0; x < 59; ++x) {
        int lit = 0;
        for (int y = 18; y <= 26; ++y) {
            // Accepts any clearly red pixel instead of the exact pen colour, as smoothing may dim
            // the strokes. The rows 18 to 26 leave a margin around the line's heights.
            lit += platform::GetRValue(dc.GetPixel({x, y})) > 100 ? 1 : 0;
        }
        EXPECT_GT(lit, 0) << "column " << x;
    }
}

// The walks of the reference script: a 32-bit LCG drives the steps.
Points Walk(int columns, int spread, std::uint32_t seed)
{
    constexpr int N = 100000;
    Points points;
    points.reserve(N);
    std::uint32_t r = seed;
    std::int64_t y = 0;
    for (int i = 0; i < N; ++i) {
        // Relies on unsigned arithmetic wrapping at 32 bits. The stored results depend on this
        // exact sequence, so the constants cannot be changed alone.
        r = 1664525u * r + 1013904223u;
        // The upper 16 bits are reduced to a step from -spread to +spread: a spread of 3 takes the
        // remainder by 7, 0 to 6, and subtracts 3.
        y += static_cast<std::int64_t>((r >> 16) % static_cast<std::uint32_t>(2 * spread + 1)) - spread;
        // Spreads the points evenly over the columns: with 800 columns each gets 125 points, and
        // the last index, 99999, falls in column 799.
        points.push_back({static_cast<int>(static_cast<std::int64_t>(i) * columns / N), static_cast<int>(y)});
    }
    return points;
}

// A file that cannot be opened gives an empty list, which the caller checks for.
Points ReadPoints(const std::string& name)
{
    std::ifstream in(std::string(KM7_TEST_DATA_DIR) + "/" + name);
    Points points;
    int x = 0, y = 0;
    while (in >> x >> y) {
        points.push_back({x, y});
    }
    return points;
}

TEST_F(ReducerTest, RandomWalksMatchTheReferenceWithAtMostFourPointsPerColumn)
{
    const struct {
        int columns, spread;
    } walks[] = {{800, 3}, {2500, 1}, {1000, 50}};
    for (int k = 0; k < 3; ++k) {
        CapturingPolyline reducer(graphics, pen);
        // Each walk has its own seed, and its number also selects the reference file, so the order
        // of the walks is fixed.
        for (const gui::Point& p : Walk(walks[k].columns, walks[k].spread, 12345u + static_cast<std::uint32_t>(k))) {
            reducer.Add(p.x, p.y);
        }
        reducer.Flush();
        // The walk has no gaps, so the output must be one unbroken line.
        ASSERT_EQ(reducer.drawn.size(), 1u) << k;
        const Points expected = ReadPoints("walk" + std::to_string(k) + ".txt");
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(reducer.drawn[0], expected) << k;
        std::map<int, int> perColumn;
        for (const gui::Point& p : reducer.drawn[0]) {
            ++perColumn[p.x];
        }
        // Thinning must not lose a column altogether.
        EXPECT_EQ(static_cast<int>(perColumn.size()), walks[k].columns);
        for (const auto& [x, count] : perColumn) {
            // Four is the most a column can need: its entry, lowest, highest and last point.
            ASSERT_LE(count, 4) << "walk " << k << " column " << x;
        }
    }
}

}  // namespace
