/*
 * Draws complete pictures into in-memory bitmaps through the window classes, saves each as a PNG
 * and checks a few pixels against theme colours. The tests share no state beyond the default theme
 * and the output directory. Each one fills the background, sets areas and axis ranges, draws axes
 * or grid before the data, and derives its probe points from the same windows' value-to-pixel
 * mapping, so those windows must outlive the drawing.
 */
#include "graphs/SignalWindow.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>
#include "TestPaths.hpp"

using namespace k6120;
using namespace gui;

// Each renderer draws a whole picture headless; the pictures are written into the build tree for
// a person to look at, and probed here by geometry, never by glyph pixels.
namespace {

// Creates the directory on demand, so a fresh build tree works and an existing one is left alone.
std::string PicturePath(const char* name)
{
    const std::filesystem::path dir = std::filesystem::path(KM7_BINARY_DIR) / "tests" / "graphs" / "pictures";
    std::filesystem::create_directories(dir);
    return (dir / name).string();
}

}  // namespace

TEST(ReferencePictureTest, CascadeOfTwentyTraces)
{
    const GraphTheme& theme = DefaultGraphTheme();
    MemoryDc dc(Bitmap::Create(480, 300));
    dc.FillSolid({0, 0, 480, 300}, theme.background);
    dc.SetTextColor(theme.axisTextColour);
    SignalWindow3DProporcional w;
    w.SetArea({0, 0, 480, 300}, 0, true);
    w.XAxis().SetRange(0, 3200);
    w.YAxis().SetRangeMode(RangeFixed);
    w.YAxis().SetRange(0, 1);
    w.DepthAxis().SetRange(0, 19);
    std::vector<std::vector<double>> traces(20, std::vector<double>(3201));
    for (std::size_t k = 0; k < traces.size(); ++k) {
        for (std::size_t i = 0; i < traces[k].size(); ++i) {
            const double f = static_cast<double>(i);
            // The first peak moves 60 lines per trace, from 400 to 1540 for trace 19, so it never
            // reaches the fixed ridge at 2000.
            traces[k][i] = 0.05 + 0.6 * std::exp(-std::pow((f - 400 - 60 * static_cast<double>(k)) / 25, 2)) +
                           0.3 * std::exp(-std::pow((f - 2000) / 15, 2));
        }
    }
    w.DrawXAxis(dc, w.FrontPlane());
    w.DrawYAxis(dc, w.FrontPlane());
    w.ClipToPlot(dc);
    w.DrawCascadeFrame(dc, true);
    // Stops at 1 because trace 0 is drawn last, in the live colour.
    for (int k = 19; k >= 1; --k) {
        w.DrawCascadeTrace(dc, 0, traces[static_cast<std::size_t>(k)].data(), 0, 3200, k);
    }
    w.DrawCascadeTrace(dc, theme.liveTraceColour, traces[0].data(), 0, 3200, 0);
    // Cuts across the ridge, where every trace is about 0.05 + 0.3 = 0.35, so the slice should
    // look level.
    std::vector<double> slice(20), keys(20);
    for (std::size_t k = 0; k < 20; ++k) {
        slice[k] = traces[k][2000];
        keys[k] = static_cast<double>(k);
    }
    w.DrawDepthSliceStored(dc, 2000, slice.data(), keys.data(), 20);
    w.ClearClipAndDepth(dc);
    // Saving comes before the pixel check, so a failed check still leaves the picture to look at.
    ASSERT_TRUE(dc.Target().SavePng(PicturePath("cascade.png")));
    // The live trace's peak at line 400 stands on the front plane in the live colour.
    const Point peak{w.XPixel(400), w.YPixel(0.5)};
    EXPECT_EQ(dc.Target().Pixel(peak.x, peak.y), theme.liveTraceColour);
}

TEST(ReferencePictureTest, OrbitAndRing)
{
    const GraphTheme& theme = DefaultGraphTheme();
    MemoryDc dc(Bitmap::Create(600, 300));
    dc.FillSolid({0, 0, 600, 300}, theme.background);
    dc.SetTextColor(theme.axisTextColour);

    SignalWindowPolar orbit;
    orbit.SetArea({0, 0, 300, 300}, 0, true);
    orbit.XAxis().SetRange(-50, 50);
    orbit.YAxis().SetRangeMode(RangeFixed);
    orbit.YAxis().SetRange(-50, 50);
    // One-degree steps with both 0 and 360 included, so the curve closes on itself.
    std::vector<double> xs(361), ys(361);
    for (std::size_t i = 0; i < xs.size(); ++i) {
        const double a = static_cast<double>(i) * M_PI / 180.0;
        xs[i] = 40 * std::cos(a);
        ys[i] = 25 * std::sin(a) + 5 * std::sin(2 * a);
    }
    const Rect plot = orbit.PlotRect();
    orbit.DrawXAxis(dc, plot);
    orbit.DrawYAxis(dc, plot);
    orbit.DrawXGrid(dc, plot, false);
    orbit.DrawYGrid(dc, plot, false);
    orbit.ClipToPlot(dc);
    orbit.DrawXY(dc, theme.seriesStyles[0].pen, xs.data(), ys.data(), 0, 360);
    orbit.DrawOrbitArrow(dc, xs.data(), ys.data(), 361, -50, 50, 20, theme.cursorPen);
    // The ring lies outside the orbit's plot, so a clip left in place would cut it away.
    orbit.ClearClip(dc);

    SignalWindowCircular ring;
    ring.SetArea({300, 0, 600, 300}, 0, false);
    ring.YAxis().SetRangeMode(RangeFixed);
    ring.YAxis().SetRange(-1, 1);
    std::vector<double> values(720), angles(720);
    for (std::size_t i = 0; i < values.size(); ++i) {
        angles[i] = static_cast<double>(i) * M_PI / 360.0;
        values[i] = std::sin(5 * angles[i]);
    }
    ring.DrawCircularGrid(dc);
    ring.DrawCircularSeries(dc, theme.seriesStyles[1].pen, values.data(), angles.data(), 0, 719);
    ASSERT_TRUE(dc.Target().SavePng(PicturePath("orbit_ring.png")));
    // The orbit passes (40, 0); the ring's outer circle passes straight above its centre.
    const Point onOrbit = orbit.ValueToPoint(40, 0);
    // The orbit is at its largest x here and runs vertically, so the row may be off by one but the
    // column must match.
    bool found = false;
    for (int dy = -1; dy <= 1; ++dy) {
        found = found || dc.Target().Pixel(onOrbit.x, onOrbit.y + dy) == theme.seriesStyles[0].colour;
    }
    EXPECT_TRUE(found);
    const Point c = ring.Centre();
    // Probes the rim's side, where it is nearly vertical: one row up, the column is still
    // OuterRadius away.
    EXPECT_EQ(dc.Target().Pixel(c.x + ring.OuterRadius(), c.y - 1), theme.majorGridPen.colour);
}
