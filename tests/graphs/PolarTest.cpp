#include "graphs/SignalWindow.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace k6120;
using namespace gui;

TEST(PolarTest, EqualScalesWidenTheLongerAxis)
{
    struct Case {
        int width, height;
        double xMargin, yMargin;
    };
    for (const Case& c : {Case{400, 200, 2.0, 1.0}, Case{200, 400, 1.0, 2.0}}) {
        SignalWindowPolar w;
        w.SetArea({0, 0, c.width, c.height}, 0, false);
        EXPECT_TRUE(w.EqualScale());
        EXPECT_DOUBLE_EQ(w.XAxis().Margin(), c.xMargin) << c.width;
        EXPECT_DOUBLE_EQ(w.YAxis().Margin(), c.yMargin) << c.width;
    }
}

TEST(PolarTest, RingMapsTheRangeBetweenInnerAndOuterCircle)
{
    SignalWindowCircular w;
    const int t = w.Theme().graphTextHeight;
    // 240 × 180 after the text margins at the top and right.
    w.SetArea({0, 0, 240 + t, 180 + t}, 0, false);
    w.YAxis().SetRangeMode(RangeFixed);
    w.YAxis().SetRange(0, 10);
    EXPECT_EQ(w.InnerRadius(), 30);
    EXPECT_EQ(w.OuterRadius(), 90);
    const Point c = w.Centre();
    EXPECT_EQ(c, (Point{120, t + 90}));
    EXPECT_EQ(w.ValueToPoint(0, 0), (Point{c.x + 30, c.y}));
    EXPECT_EQ(w.ValueToPoint(10, M_PI / 2), (Point{c.x, c.y - 90}));
    EXPECT_EQ(w.ValueToPoint(5, M_PI), (Point{c.x - 60, c.y}));
    // A touch finds the sample by value and angle.
    MemoryDc dc(Bitmap::Create(300, 300));
    const double values[] = {0, 5, 10, 5};
    const double angles[] = {0, M_PI / 2, M_PI, 3 * M_PI / 2};
    w.DrawCircularSeries(dc, Pen::Solid(Rgb(255, 255, 255)), values, angles, 0, 3);
    int index = -1;
    ASSERT_TRUE(w.PointToCursor({c.x - 88, c.y + 2}, index));
    EXPECT_EQ(index, 2);
    EXPECT_EQ(dc.Target().Pixel(c.x + 30, c.y), Rgb(255, 255, 255));
}

TEST(PolarTest, OrbitArrowFallsBackToTheLastPointAndPointsAlongTheStart)
{
    SignalWindowPolar w;
    w.SetArea({0, 0, 200, 200}, 0, false);
    w.XAxis().SetRange(-10, 10);
    w.YAxis().SetRangeMode(RangeFixed);
    w.YAxis().SetRange(-10, 10);
    MemoryDc dc(Bitmap::Create(200, 200));
    const COLORREF red = Rgb(255, 0, 0);
    // Every point within a tenth of the range (2) of the first: the last (straight up) gives the way.
    const double xs[] = {0, 0.5, 0.1, 0};
    const double ys[] = {0, 0.5, 0.5, 1};
    w.DrawOrbitArrow(dc, xs, ys, 4, -10, 10, 30, Pen::Solid(red));
    const Point p = w.ValueToPoint(0, 0);
    EXPECT_EQ(dc.Target().Pixel(p.x, p.y - 15), red);
    EXPECT_EQ(dc.Target().Pixel(p.x + 15, p.y), 0u);
    // One point only, or no movement: nothing.
    MemoryDc empty(Bitmap::Create(200, 200));
    const double same[] = {1, 1};
    w.DrawOrbitArrow(empty, same, same, 2, -10, 10, 30, Pen::Solid(red));
    w.DrawOrbitArrow(empty, xs, ys, 1, -10, 10, 30, Pen::Solid(red));
    for (int y = 0; y < 200; y += 2) {
        for (int x = 0; x < 200; x += 2) {
            ASSERT_EQ(empty.Target().Pixel(x, y), 0u);
        }
    }
}

TEST(PolarTest, PhaseMarkNearTheEdgeTurnsInwards)
{
    SignalWindowPolar w;
    w.SetArea({0, 0, 200, 200}, 0, false);
    w.XAxis().SetRange(-10, 10);
    w.YAxis().SetRangeMode(RangeFixed);
    w.YAxis().SetRange(-10, 10);
    MemoryDc dc(Bitmap::Create(220, 220));
    const int len = w.Theme().graphFont.Metrics().tmHeight;
    const double xs[] = {9.8, 2};
    const double ys[] = {0, 0};
    const std::uint8_t flags[] = {1, 1};
    w.DrawPhaseMarks(dc, Pen::Solid(Rgb(0, 255, 0)), xs, ys, flags, 0, 1);
    const Point edge = w.ValueToPoint(9.8, 0), inner = w.ValueToPoint(2, 0);
    EXPECT_EQ(dc.Target().Pixel(edge.x - len / 2, edge.y), Rgb(0, 255, 0));
    EXPECT_EQ(dc.Target().Pixel(edge.x + 2, edge.y), 0u);
    EXPECT_EQ(dc.Target().Pixel(inner.x + len / 2, inner.y), Rgb(0, 255, 0));
}

TEST(PolarTest, TrajectoryInDepthMapsTouchesThroughEachPointsDepth)
{
    SignalWindow3DPolar w;
    w.SetArea({0, 0, 300, 150}, 0, false);
    EXPECT_TRUE(w.EqualScale());
    EXPECT_DOUBLE_EQ(w.XAxis().Margin(), 200.0 / 100.0);
    w.XAxis().SetRange(-10, 10);
    w.YAxis().SetRangeMode(RangeFixed);
    w.YAxis().SetRange(-10, 10);
    w.DepthAxis().SetRange(0, 10);
    MemoryDc dc(Bitmap::Create(320, 170));
    ColourStyle style;
    style.SetColor(Rgb(255, 255, 0));
    const double xs[] = {0, 5, 5};
    const double ys[] = {0, 0, 5};
    const double keys[] = {0, 5, 10};
    w.Draw3DTrajectory(dc, style, xs, ys, keys, 0, 2, true);
    w.SetDepth(10);
    const Point last = w.DepthValueToPoint(5, 5);
    w.SetDepthPixel(0);
    int index = -1;
    ASSERT_TRUE(w.PointToCursor(last, index));
    EXPECT_EQ(index, 2);
    EXPECT_EQ(w.XAxis().PixelShift(), 0);
    ASSERT_NE(w.PointMapper()->DepthValues(), nullptr);
    EXPECT_EQ(w.PointMapper()->DepthValues()[1], 5.0);
}
