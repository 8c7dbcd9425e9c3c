#include "graphs/GraphPalette.hpp"
#include "graphs/SignalWindow.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <filesystem>
#include <vector>
#include "TestPaths.hpp"

using namespace k6120;
using namespace gui;

namespace {

constexpr COLORREF BLACK = 0;

// A cascade whose plot is exactly 300 × 150 pixels at (0, 0); x values 0..100, y values 0..100,
// keys 0..10 seconds over the depth.
struct Cascade {
    SignalWindow3DProporcional w;
    MemoryDc dc{Bitmap::Create(320, 170)};
    Cascade()
    {
        w.SetArea({0, 0, 300, 150}, 0, false);
        w.XAxis().SetRange(0, 100);
        w.YAxis().SetRangeMode(RangeFixed);
        w.YAxis().SetRange(0, 100);
        w.DepthAxis().SetRange(0, 10);
        dc.FillSolid({0, 0, 320, 170}, BLACK);
    }
};

}  // namespace

TEST(CascadeTest, ObliqueProjectionOfAThreeHundredByOneHundredFiftyPlot)
{
    Cascade c;
    EXPECT_EQ(c.w.FrontPlane(), (Rect{0, 50, 200, 150}));
    EXPECT_EQ(c.w.BackPlane(), (Rect{100, 0, 300, 100}));
    EXPECT_EQ(c.w.DepthAxis().HighEndPixel(), 111);
    EXPECT_DOUBLE_EQ(c.w.ShiftX(), 100.0 / 111.0);
    EXPECT_DOUBLE_EQ(c.w.ShiftY(), -50.0 / 111.0);
    struct Case {
        int depth, dx, dy;
    };
    for (const Case& k : {Case{111, 100, -50}, Case{50, 45, -22}, Case{0, 0, 0}}) {
        c.w.SetDepthPixel(k.depth);
        EXPECT_EQ(c.w.XAxis().PixelShift(), k.dx) << k.depth;
        EXPECT_EQ(c.w.YAxis().PixelShift(), k.dy) << k.depth;
    }
    // A value at depth 111 lands 100 right and 50 up of its front-plane point.
    c.w.SetDepth(10.0);
    EXPECT_EQ(c.w.DepthValueToPoint(0, 0), (Point{100, 100}));
}

TEST(CascadeTest, TraceBeyondTheDepthDrawsNothingAndKeepsTheShifts)
{
    Cascade c;
    std::vector<double> v(101, 50.0);
    c.w.SetDepthPixel(50);
    c.w.DrawCascadeTrace(c.dc, Rgb(255, 0, 0), v.data(), 0, 100, 20.0);
    EXPECT_EQ(c.w.XAxis().PixelShift(), 45);
    for (int y = 0; y < 170; y += 5) {
        for (int x = 0; x < 320; x += 5) {
            ASSERT_EQ(c.dc.Target().Pixel(x, y), BLACK);
        }
    }
}

TEST(CascadeTest, TraceIsFilledUnderItsOutlineAndClampedToThePlot)
{
    Cascade c;
    std::vector<double> v(101, 20.0);
    v[50] = 1000.0;  // far above the range: drawn at the clip top
    c.w.ClipToPlot(c.dc);
    c.w.DrawCascadeTrace(c.dc, Rgb(255, 0, 0), v.data(), 0, 100, 0.0);
    c.w.ClearClipAndDepth(c.dc);
    const Bitmap& p = c.dc.Target();
    // Front plane: value 20 on row 150 - 20 = 130.
    EXPECT_EQ(p.Pixel(20, 140), Rgb(255, 0, 0));
    EXPECT_EQ(p.Pixel(20, 125), BLACK);
    EXPECT_EQ(p.Pixel(100, 100), Rgb(255, 0, 0));
    const std::vector<Point>& outline = c.w.Polygon();
    ASSERT_GE(outline.size(), 3u);
    for (const Point& q : outline) {
        EXPECT_GE(q.y, 50);
    }
    EXPECT_EQ(c.w.XAxis().PixelShift(), 0);
}

TEST(CascadeTest, GradientGivesALevelTheSameColourAtEveryDepth)
{
    Cascade c;
    std::vector<double> v(101, 100.0);
    c.w.ClipToPlot(c.dc);
    c.w.DrawCascadeTrace(c.dc, 0, v.data(), 0, 100, 10.0);  // back
    const COLORREF back = c.dc.Target().Pixel(150, 100 - 80);
    c.w.DrawCascadeTrace(c.dc, 0, v.data(), 0, 100, 0.0);  // front
    const COLORREF front = c.dc.Target().Pixel(50, 150 - 80);
    c.w.ClearClipAndDepth(c.dc);
    EXPECT_EQ(back, front);
    EXPECT_NE(front, BLACK);
    // The top of the gradient is its first colour, the bottom near its last.
    EXPECT_EQ(c.dc.Target().Pixel(50, 50), c.w.Theme().cascadeColours[0]);
}

TEST(CascadeTest, DepthSliceDrawsTheCurrentTraceOnceInXor)
{
    Cascade c;
    const double keys[] = {2, 5, 8};
    const double values[] = {40, 60, 30};
    c.dc.FillSolid({0, 0, 320, 170}, Rgb(10, 20, 30));
    const Bitmap before = c.dc.Target().Clone();
    c.w.DrawDepthSlice(c.dc, 50, 70, 5, values, keys, 3);
    // Near end, key 2, the current value at key 5 (the stored copy skipped), key 8, far end.
    ASSERT_EQ(c.w.Polygon().size(), 5u);
    const Point current = c.w.Polygon()[2];
    c.w.SetDepth(5);
    EXPECT_EQ(current, c.w.DepthValueToPoint(50, 70));
    c.w.DrawDepthSliceStored(c.dc, 50, values, keys, 3);
    EXPECT_EQ(c.w.Polygon().size(), 5u);
    // XOR: the same slice twice leaves the picture as it was.
    c.w.DrawDepthSlice(c.dc, 50, 70, 5, values, keys, 3);
    c.w.DrawDepthSliceStored(c.dc, 50, values, keys, 3);
    bool same = true;
    for (int y = 0; y < 170 && same; ++y) {
        for (int x = 0; x < 320 && same; ++x) {
            same = c.dc.Target().Pixel(x, y) == before.Pixel(x, y);
        }
    }
    EXPECT_TRUE(same);
    // Outside the visible x range nothing is drawn.
    c.w.DrawDepthSliceStored(c.dc, 500, values, keys, 3);
}

TEST(ColourMapTest, LevelsMapAcrossThePalette)
{
    EXPECT_EQ(ColourMapIndex(1.0, 1.0, 60), 256);
    EXPECT_EQ(ColourMapIndex(0.1, 1.0, 60), 170);
    EXPECT_LT(ColourMapIndex(0.0001, 1.0, 60), 0);
    EXPECT_EQ(ColourMapIndex(0.0, 1.0, 60), 0);
    EXPECT_EQ(ColourMapIndex(-1.0, 1.0, 60), 0);
    EXPECT_EQ(ColourMapIndex(DBL_MAX, 1.0, 60), 0);
    EXPECT_EQ(GraphPaletteColour(170), Rgb(243, 120, 0));
}

TEST(ColourMapTest, RowsStackUpwardsAndSkipSampleZero)
{
    SignalWindowFlat w;
    MemoryDc dc{Bitmap::Create(400, 240)};
    dc.FillSolid({0, 0, 400, 240}, BLACK);
    w.SetArea({0, 0, 400, 240}, 0, true);
    EXPECT_EQ(w.ColourBarWidth(), 400 / 15);
    EXPECT_EQ(w.PlotRect().left, 400 / 15 + w.Theme().colourBarLabelMargin + w.Theme().labelMargin);
    w.XAxis().SetRange(0, 10);
    w.YAxis().SetRange(0, 100);
    const std::vector<double> a = {1.0, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 1.0};
    const std::vector<double> b(11, 0.01);  // -40 dB: index 85
    const std::vector<TraceRef> traces = {{40.0, a.data()}, {80.0, b.data()}};
    w.DrawColorMap(dc, traces, 1.0, 60.0, 0, 10);
    const Rect plot = w.PlotRect();
    const Bitmap& p = dc.Target();
    // Row 0 from the bottom up to the row of its key 40; sample 0 never drawn: sample 1's colour
    // from the plot's left edge. Row 1 from key 80 down to row 0's top; nothing above.
    EXPECT_EQ(p.Pixel(plot.left, plot.bottom - 2), Rgb(243, 120, 0));
    EXPECT_EQ(p.Pixel(plot.right - 1, plot.bottom - 2), GraphPaletteColour(255));
    const int row0 = w.YPixel(40.0), row1 = w.YPixel(80.0);
    EXPECT_EQ(p.Pixel(plot.left + 5, row0), Rgb(243, 120, 0));
    EXPECT_EQ(p.Pixel(plot.left + 5, row0 - 1), GraphPaletteColour(85));
    EXPECT_EQ(p.Pixel(plot.left + 5, row1), GraphPaletteColour(85));
    EXPECT_EQ(p.Pixel(plot.left + 5, row1 - 1), BLACK);
    const int keyRow = row1;
    // The colour bar: index 255 at the top, a small index at the bottom.
    const Rect bar = w.ColourBar();
    ASSERT_FALSE(bar.IsEmpty());
    // (Its first and last rows lie under the outline.)
    const int n = bar.Height();
    EXPECT_EQ(p.Pixel(bar.left + 3, bar.top + 1), GraphPaletteColour(static_cast<int>(256.0 - 256.0 / n)));
    EXPECT_EQ(p.Pixel(bar.left + 3, bar.bottom - 2), GraphPaletteColour(static_cast<int>(256.0 - 256.0 * (n - 2) / n)));
    EXPECT_EQ(p.Pixel(bar.left + 3, bar.top), p.Pixel(bar.left, bar.top + 5));
    EXPECT_FALSE(w.ColourAxis().Ticks().Ticks().empty());
    // A touch maps to the nearest cell of the nearest trace.
    w.SetFlatCursor(traces, 1, 10);
    int index = -1;
    double key = 0;
    ASSERT_TRUE(w.PointToTraceCursor({w.XPixel(4), keyRow - 1}, index, key));
    EXPECT_EQ(index, 4);
    EXPECT_EQ(key, 80.0);
    std::filesystem::create_directories(std::filesystem::path(KM7_BINARY_DIR) / "tests" / "graphs" / "pictures");
    p.SavePng(KM7_BINARY_DIR "/tests/graphs/pictures/colourmap.png");
}

TEST(ColourMapTest, DenseRowsUseEachColumnsLargestValue)
{
    SignalWindowFlat w;
    MemoryDc dc{Bitmap::Create(120, 120)};
    w.SetArea({10, 10, 110, 110}, 0, false);
    w.XAxis().SetRange(0, 1000);
    w.YAxis().SetRange(0, 1);
    std::vector<double> v(1001, 0.001);
    v[505] = 1.0;  // one loud line among ten in its column
    const std::vector<TraceRef> traces = {{0.0, v.data()}};
    w.DrawColorMap(dc, traces, 1.0, 60.0, 0, 1000);
    EXPECT_EQ(dc.Target().Pixel(w.XPixel(505), 50), GraphPaletteColour(255));
    EXPECT_EQ(dc.Target().Pixel(w.XPixel(300), 50), GraphPaletteColour(0));
}

TEST(ColourMapTest, CellShapes)
{
    SignalWindowFlat w;
    MemoryDc dc{Bitmap::Create(20, 20)};
    dc.FillSolid({0, 0, 20, 20}, BLACK);
    const COLORREF c = GraphPaletteColour(200);
    w.DrawColorCell(dc, 1, 1, 1, 1, 200);
    w.DrawColorCell(dc, 3, 3, 1, 4, 200);
    w.DrawColorCell(dc, 5, 8, 1, 1, 200);
    w.DrawColorCell(dc, 10, 12, 10, 12, 999);  // clamped to 255
    EXPECT_EQ(dc.Target().Pixel(1, 1), c);
    EXPECT_EQ(dc.Target().Pixel(3, 4), c);
    EXPECT_EQ(dc.Target().Pixel(3, 5), BLACK);
    EXPECT_EQ(dc.Target().Pixel(8, 1), c);
    EXPECT_EQ(dc.Target().Pixel(9, 1), BLACK);
    EXPECT_EQ(dc.Target().Pixel(12, 12), GraphPaletteColour(255));
    EXPECT_EQ(dc.Target().Pixel(13, 13), BLACK);
}
