#include "graphs/SignalWindow.hpp"

#include "platform/gui/Graphics.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <filesystem>
#include <map>
#include <vector>
#include "TestPaths.hpp"

using namespace k6120;
using namespace gui;

namespace {

constexpr COLORREF BLACK = 0;
constexpr COLORREF GREEN = Rgb(0, 255, 0);
constexpr COLORREF WHITE = Rgb(255, 255, 255);

// A plot of 100 × 100 pixels at (10, 10) in a black 120 × 130 picture, without axes; x values
// 0..100 and y values 0..100 map one to one (y upwards: value v on row 110 - v).
struct Canvas {
    MemoryDc dc{Bitmap::Create(120, 130)};
    SignalWindowProporcional w;
    explicit Canvas(double xHigh = 100)
    {
        w.SetArea({10, 10, 110, 110}, 0, false);
        w.XAxis().SetRange(0, xHigh);
        w.YAxis().SetRangeMode(RangeFixed);
        w.YAxis().SetRange(0, 100);
        dc.FillSolid({0, 0, 120, 130}, BLACK);
    }
    COLORREF At(int x, int y) const { return dc.Target().Pixel(x, y); }
    int CountInRow(int y, COLORREF c) const
    {
        int n = 0;
        for (int x = 0; x < 120; ++x) {
            n += At(x, y) == c;
        }
        return n;
    }
};

std::string OutputPath(const char* name)
{
    const std::filesystem::path dir = std::filesystem::path(KM7_BINARY_DIR) / "tests" / "graphs" / "pictures";
    std::filesystem::create_directories(dir);
    return (dir / name).string();
}

}  // namespace

TEST(SeriesDrawTest, SeriesIsClippedToThePlotWithItsEdges)
{
    Canvas c;
    std::vector<double> v(101, DBL_MAX);
    v[50] = 200.0;  // far above the plot
    v[100] = 50.0;  // on the plot's right edge column
    c.w.ClipToPlot(c.dc);
    c.w.DrawSpikes(c.dc, Pen::Solid(GREEN), v.data(), 0, 100);
    c.w.ClearClip(c.dc);
    EXPECT_EQ(c.At(60, 10), GREEN);
    EXPECT_EQ(c.At(60, 9), BLACK);
    // The spike rises from the bottom row (110, inside the clip) and leaves out its end pixel.
    EXPECT_EQ(c.At(110, 110), GREEN);
    EXPECT_EQ(c.At(110, 61), GREEN);
    EXPECT_EQ(c.At(110, 60), BLACK);
    EXPECT_EQ(c.CountInRow(5, GREEN), 0);
}

TEST(SeriesDrawTest, LongSeriesDrawsTheEnvelopeOfEachColumn)
{
    Canvas c(25600);
    std::vector<double> v(25601);
    for (std::size_t i = 0; i < v.size(); ++i) {
        v[i] = i % 2 ? 80.0 : 20.0;  // alternating: every column spans 20..80
    }
    v[12800] = 95.0;
    c.w.DrawSeries(c.dc, Pen::Solid(GREEN), v.data(), 0, 25600);
    for (const int y : {30, 50, 70}) {
        EXPECT_EQ(c.At(40, y), GREEN) << y;
    }
    EXPECT_EQ(c.At(60, 110 - 95), GREEN);  // a single high sample still shows
    EXPECT_EQ(c.At(40, 110 - 95), BLACK);
}

TEST(SeriesDrawTest, AxesAndGridsSkipTheEdgesTheyMeet)
{
    MemoryDc dc{Bitmap::Create(400, 250)};
    dc.FillSolid({0, 0, 400, 250}, BLACK);
    GraphTheme theme = GraphTheme::Classic(L"Arial", true);
    theme.majorGridPen = Pen::Solid(Rgb(0, 0, 255));
    theme.minorGridPen = {PenStyle::Dot, 1, Rgb(0, 0, 254), false};
    SignalWindowProporcional w;
    w.SetTheme(&theme);
    w.SetArea({0, 0, 400, 250}, 0, true);
    w.XAxis().SetRange(0, 1000);
    w.YAxis().SetRangeMode(RangeFixed);
    w.YAxis().SetRange(0, 10);
    const Rect plot = w.PlotRect();
    w.DrawXAxis(dc, plot);
    w.DrawYAxis(dc, plot);
    w.DrawXGrid(dc, plot, true);
    w.DrawYGrid(dc, plot, true);
    ASSERT_FALSE(w.XAxis().Ticks().Ticks().empty());
    ASSERT_FALSE(w.YAxis().Ticks().Ticks().empty());
    const Bitmap& p = dc.Target();
    // The x axis line lies one row under the plot, the y axis one column left of it.
    for (int x = plot.left; x < plot.right; ++x) {
        ASSERT_EQ(p.Pixel(x, plot.bottom + 1), WHITE) << x;
    }
    int axisColumn = 0, leftColumn = 0;
    for (int y = plot.top; y < plot.bottom; ++y) {
        axisColumn += p.Pixel(plot.left - 1, y) == WHITE;
        leftColumn += p.Pixel(plot.left, y) == Rgb(0, 0, 254);
    }
    EXPECT_GT(axisColumn, plot.Height() * 9 / 10);  // grid rows start on it
    // The tick at x = 0 sits on the plot's left edge: no grid line there (only grid rows cross
    // it), but the tick itself.
    EXPECT_LT(leftColumn, plot.Height() / 10);
    EXPECT_EQ(p.Pixel(plot.left, plot.bottom + 3), WHITE);
    // Likewise the y tick at 0 on the plot bottom. Other ticks are minor: dotted lines.
    int gridRows = 0, gridColumns = 0;
    for (int y = plot.top; y <= plot.bottom; ++y) {
        int dots = 0;
        for (int x = plot.left + 1; x < plot.right; ++x) {
            dots += p.Pixel(x, y) == Rgb(0, 0, 254);
        }
        gridRows += dots > plot.Width() / 3;
        EXPECT_TRUE(y != plot.bottom || dots < plot.Width() / 10);  // only the grid columns start there
    }
    for (int x = plot.left; x < plot.right; ++x) {
        int dots = 0;
        for (int y = plot.top; y < plot.bottom; ++y) {
            dots += p.Pixel(x, y) == Rgb(0, 0, 254);
        }
        gridColumns += dots > plot.Height() / 3;
    }
    EXPECT_GE(gridRows, 3);
    EXPECT_GE(gridColumns, 3);
    // The dc's state comes back.
    EXPECT_EQ(dc.GetBkMode(), OPAQUE);
    EXPECT_EQ(dc.GetTextAlign(), TA_LEFT | TA_TOP);
}

TEST(SeriesDrawTest, BarGraphMarksAMissingValueWithACross)
{
    Canvas c(10);
    GraphTheme theme = GraphTheme::Classic();
    theme.missingValuePen = Pen::Solid(Rgb(255, 0, 0), 1);
    c.w.SetTheme(&theme);
    c.w.SetArea({10, 10, 170, 110}, 0, false);  // 160 wide: bars 2 × 2 pixels wide
    c.dc.FillSolid({0, 0, 120, 130}, BLACK);
    ColourStyle style;
    style.SetColor(GREEN);
    const double v[] = {40, DBL_MAX, 60};
    c.w.DrawBarGraph(c.dc, style, v, 0, 2, nullptr, nullptr);
    // Sample 0 sits at x value 0.5, half a unit right of the axis start.
    const int x0 = c.w.XPixel(0.5);
    EXPECT_EQ(x0, 18);
    EXPECT_EQ(c.At(x0, 110 - 20), GREEN);
    EXPECT_EQ(c.At(x0, 110 - 41), BLACK);
    // Sample 1: no bar above the zero level, a cross centred on it (kept above the bottom).
    const int x1 = c.w.XPixel(1);
    EXPECT_EQ(c.At(x1, 110 - 20), BLACK);
    EXPECT_EQ(c.At(x1, 110 - 2), Rgb(255, 0, 0));
}

TEST(SeriesDrawTest, OctaveShapesKeepTheirMinimumSizes)
{
    Canvas c(10);
    c.dc.Select(Pen::Solid(GREEN));
    c.dc.Select(Brush::Solid(GREEN));
    const std::map<int, double> bands = {{2, -5.0}, {4, 50.0}};
    c.w.DrawOctaveBarsFromMap(c.dc, bands, 0, 9, true);
    // A value below the axis still shows a 3-pixel bar (rows bottom - 2 .. bottom).
    EXPECT_EQ(c.At(35, 108), GREEN);
    EXPECT_EQ(c.At(35, 110), GREEN);
    EXPECT_EQ(c.At(35, 107), BLACK);
    EXPECT_EQ(c.At(55, 61), GREEN);
    // A level line of one pixel is drawn two long; otherwise x0..x1 inclusive.
    c.dc.Select(Pen::Solid(WHITE));
    c.w.DrawLevelLine(c.dc, 80, 80, 90);
    EXPECT_EQ(c.At(80, 20), WHITE);
    EXPECT_EQ(c.At(81, 20), WHITE);
    EXPECT_EQ(c.At(82, 20), BLACK);
    c.w.DrawLevelLine(c.dc, 60, 70, 95);
    EXPECT_EQ(c.CountInRow(15, WHITE), 11);
}

TEST(SeriesDrawTest, TrendAlwaysMarksItsFirstPoint)
{
    Canvas c;
    ColourStyle style;
    style.SetColor(GREEN);
    const double xs[] = {10, 20, 30, 40};
    const double ys[] = {50, 50, 50, 50};
    c.w.DrawTrend(c.dc, style, xs, ys, 0, 3, false, nullptr, nullptr);
    // A circle of radius 5 around (20, 60): its rim above the line.
    EXPECT_EQ(c.At(20, 55), GREEN);
    EXPECT_EQ(c.At(30, 55), BLACK);
    int index = -1;
    ASSERT_TRUE(c.w.PointToCursor({51, 62}, index));
    EXPECT_EQ(index, 3);
}

TEST(SeriesDrawTest, SmoothLineIsAntialiasedAndBreaksAtMissingValues)
{
    Canvas c;
    std::vector<double> v(101);
    for (int i = 0; i <= 100; ++i) {
        v[static_cast<std::size_t>(i)] = 50.0 + 0.3 * i;  // a shallow slope: grey edge pixels
    }
    v[50] = DBL_MAX;
    {
        Graphics g(c.dc);
        GPen pen;
        pen.colour = 0xFFFFFFFF;
        c.w.DrawSmoothLine(g, pen, v.data(), 0, 100);
    }
    int partial = 0;
    for (int x = 10; x < 110; ++x) {
        for (int y = 10; y < 110; ++y) {
            const COLORREF p = c.At(x, y);
            partial += p != BLACK && p != WHITE;
        }
    }
    EXPECT_GT(partial, 10);
    // No segment bridges the gap at sample 50.
    const int yGap = 110 - static_cast<int>(std::lround(50.0 + 0.3 * 50));
    EXPECT_EQ(c.At(60, yGap), BLACK);
}

// The reference picture of a spectrum graph: axes, grid, a 25,600-line spectrum.
TEST(SeriesDrawTest, SpectrumGraphPicture)
{
    MemoryDc dc{Bitmap::Create(480, 240)};
    const GraphTheme& theme = DefaultGraphTheme();
    dc.FillSolid({0, 0, 480, 240}, theme.background);
    dc.SetTextColor(theme.axisTextColour);
    SignalWindowProporcional w;
    w.SetArea({0, 0, 480, 240}, 0, true);
    w.XAxis().SetRange(0, 25600);
    std::vector<double> v(25601);
    for (std::size_t i = 0; i < v.size(); ++i) {
        v[i] = 0.05 + 0.02 * std::sin(i * 0.37) + (i % 2560 == 1000 ? 1.0 : 0.0);
    }
    w.YAxis().SetDataRange(0, 1.05);
    const Rect plot = w.PlotRect();
    w.DrawXAxis(dc, plot);
    w.DrawYAxis(dc, plot);
    w.DrawXGrid(dc, plot, true);
    w.DrawYGrid(dc, plot, true);
    w.ClipToPlot(dc);
    w.DrawSeries(dc, theme.seriesStyles[0].pen, v.data(), 0, 25600);
    w.ClearClip(dc);
    ASSERT_TRUE(dc.Target().SavePng(OutputPath("spectrum.png")));
    // Every one of the ten peaks reaches near the top.
    int peaks = 0;
    for (int x = plot.left; x < plot.right; ++x) {
        const int y = w.YPixel(1.0);
        peaks += dc.Target().Pixel(x, y) == theme.seriesStyles[0].colour;
    }
    EXPECT_EQ(peaks, 10);
}
