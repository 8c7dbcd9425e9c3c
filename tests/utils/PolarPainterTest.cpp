/*
 * Checks the geometry and drawing of a polar plot, together with helpers for angles, label places,
 * shapes and colours. A layout comes first, since it fixes the centre, radius and scale that the
 * point and drawing calls use; DrawPolarFrame makes its own. Drawing is judged by pixels: a white
 * bitmap is painted through a memory device context, then single pixels or counts of non-white
 * ones are compared. Many expected points follow from one small layout and can be worked out by
 * hand.
 */
#include "utils/PolarPainter.hpp"

#include "units/NoValue.hpp"
#include "utils/DrawHelpers.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

using gui::Point;
using gui::Rect;

constexpr gui::COLORREF kWhite = gui::Rgb(255, 255, 255);

gui::Bitmap White(int w, int h)
{
    // The bitmap must start all white, because Ink counts any other colour as drawn.
    gui::Bitmap b = gui::Bitmap::Create(w, h);
    b.Fill(kWhite);
    return b;
}

int Ink(const gui::Bitmap& b)
{
    int n = 0;
    for (int y = 0; y < b.Height(); ++y) {
        for (int x = 0; x < b.Width(); ++x) {
            n += b.Pixel(x, y) != kWhite;
        }
    }
    return n;
}

PolarPainter Laid(bool reduce = false)
{
    // The radius is 50, half the height, and the scale is 2.0, so one unit is 25 pixels. With
    // reduce the data radius is 40 and one unit is 20 pixels.
    PolarPainter p;
    // Inner area 200 x 100 with the centre at (100, 50).
    p.Layout({0, 0, 200, 100}, 2.0, 0, 0, 0, 0, 0, reduce);
    return p;
}

TEST(PolarPainterTest, PointsFollowRadiusAngleDirectionAndRotation)
{
    PolarPainter p = Laid();
    EXPECT_EQ(p.PointAt(10, 0), (Point{110, 50}));
    // Screen y grows downward, so 90 degrees counterclockwise lies above the centre, at 50 - 10 =
    // 40.
    EXPECT_EQ(p.PointAtDegrees(10, 90), (Point{100, 40}));
    p.SetClockwise(true);
    EXPECT_EQ(p.PointAtDegrees(10, 90), (Point{100, 60}));
    p.SetClockwise(false);
    p.SetRotation(90);
    EXPECT_EQ(p.PointAtDegrees(10, 0), (Point{100, 40}));
    p.SetRotation(0);
    // Halves round away from zero.
    EXPECT_EQ(p.PointAt(2.5, 0), (Point{103, 50}));
    // The offset is rounded before the centre is added: -2.5 becomes -3 and gives 97, while
    // rounding 97.5 would give 98.
    EXPECT_EQ(p.PointAt(-2.5, 0), (Point{97, 50}));
    EXPECT_EQ(p.PointOfValue(0, 1), p.PointAtDegrees(p.PixelsPerUnit(), 90));
}

TEST(PolarPainterTest, LayoutReducesTheDataRadiusAndCountsRings)
{
    const PolarPainter reduced = Laid(true);
    EXPECT_EQ(reduced.Radius(), 50);
    EXPECT_EQ(reduced.DataRadius(), 40);
    EXPECT_EQ(reduced.RingCount(), 5);
    EXPECT_DOUBLE_EQ(reduced.PixelsPerUnit(), 20.0);
    EXPECT_EQ(reduced.RingLabelTexts(), (std::vector<std::wstring>{L"0", L"0.5", L"1", L"1.5", L"2"}));
    const PolarPainter full = Laid(false);
    // Rings are 0.5 apart in both layouts. Without the reduction the value 2 falls on the outer
    // circle and gets no label, which leaves 4.
    EXPECT_EQ(full.RingCount(), 4);
    EXPECT_EQ(full.RingLabelTexts(), (std::vector<std::wstring>{L"0", L"0.5", L"1", L"1.5"}));

    PolarPainter margins;
    // The 6 applies to all sides and the next four widen single sides: 6 + 5 = 11 at the left, 6 +
    // 10 = 16 at the top. The inner height is 189 - 16 = 173, and half of it, cut to a whole
    // number, is the radius 86.
    margins.Layout({0, 0, 300, 200}, 1, 6, 5, 5, 10, 5, false);
    EXPECT_EQ(margins.InnerRect(), (Rect{11, 16, 289, 189}));
    EXPECT_EQ(margins.CenterX(), 150);
    EXPECT_EQ(margins.CenterY(), 102);
    EXPECT_EQ(margins.Radius(), 86);

    PolarPainter small;
    // Rings are 0.005 apart here, so labels with one decimal would all read alike; the number of
    // decimals has to follow the scale.
    small.Layout({0, 0, 200, 100}, 0.02, 0, 0, 0, 0, 0, true);
    const std::vector<std::wstring> texts = small.RingLabelTexts();
    ASSERT_EQ(texts.size(), 5u);
    EXPECT_EQ(texts[0], L"0");
    EXPECT_NE(texts[1], texts[2]);
}

TEST(PolarPainterTest, RingLabelsOfAHugeScaleAreItsWholeNumbers)
{
    // A scale beyond any fixed-width label buffer (balancing runs of absurd amplitudes): the
    // labels are the ring values in full, as for any other scale.
    PolarPainter huge;
    huge.Layout({0, 0, 200, 100}, 4e300, 0, 0, 0, 0, 0, false);
    const std::vector<std::wstring> texts = huge.RingLabelTexts();
    ASSERT_EQ(texts.size(), 4u);
    for (std::size_t e = 0; e < texts.size(); ++e) {
        char expected[400];
        std::snprintf(expected, sizeof expected, "%.0f", static_cast<double>(e) * 1e300);
        EXPECT_EQ(texts[e], std::wstring(expected, expected + std::strlen(expected))) << e;
    }
    EXPECT_EQ(texts[1].size(), 301u);
}

TEST(PolarPainterTest, DegreeLabelsFollowThePhaseRange)
{
    // With false, angles above 180 are shown less 360: 210 becomes -150, while 180 itself stays.
    EXPECT_EQ(PolarPainter::DegreeLabel(210, false), L"-150\u00b0");
    EXPECT_EQ(PolarPainter::DegreeLabel(210, true), L"210\u00b0");
    EXPECT_EQ(PolarPainter::DegreeLabel(180, false), L"180\u00b0");
}

TEST(PolarPainterTest, ArcsWithCoincidingEndsDrawNothing)
{
    gui::Bitmap b = White(200, 100);
    gui::MemoryDc dc(b);
    PolarPainter p = Laid();
    p.DrawArc(dc, 30, 40, 40);
    // 10 and 370 are the same direction, which counts as an empty sweep and not as a full circle.
    p.DrawArc(dc, 30, 10, 370);
    EXPECT_EQ(Ink(b), 0);
    p.DrawArc(dc, 30, 0, 90);
    // From 0 to 90 through increasing angles: the upper right quarter only.
    auto inkIn = [&](int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                n += b.Pixel(x, y) != kWhite;
            }
        }
        return n;
    };
    // The boxes stay 2 pixels clear of both axes, so the ends of the arc, which lie on the axes,
    // do not count for a neighbouring quarter.
    EXPECT_GT(inkIn(102, 15, 135, 48), 30);
    EXPECT_EQ(inkIn(65, 52, 98, 85), 0);
    EXPECT_EQ(inkIn(65, 15, 98, 48), 0);
}

TEST(PolarPainterTest, ValueDotsSkipMissingValuesAndShorterVectorsCount)
{
    gui::Bitmap b = White(200, 100);
    gui::MemoryDc dc(b);
    PolarPainter p = Laid();
    p.DrawValueDot(dc, 1.0, k6120::NoValue());
    EXPECT_EQ(Ink(b), 0);
    p.DrawValueDot(dc, 1.0, 0.0);
    EXPECT_EQ(b.Pixel(125, 50), gui::Rgb(255, 0, 0));

    b.Fill(kWhite);
    // There are five amplitudes but three phases, and the shorter vector decides. A dot at 270
    // degrees would lie at (100, 75), which must stay white.
    p.DrawHistoryDots(dc, {1, 1, 1, 1, 1}, {0, 90, 180});
    for (const Point q : {Point{125, 50}, Point{100, 25}, Point{75, 50}}) {
        const gui::COLORREF c = b.Pixel(q.x, q.y);
        EXPECT_LT(platform::GetRValue(c), 160) << q.x << "," << q.y;
        EXPECT_GT(platform::GetGValue(c), 150);
    }
    EXPECT_EQ(b.Pixel(100, 75), kWhite);
}

TEST(PolarPainterTest, PositionWedgesAreHalfAPositionWide)
{
    gui::Bitmap b = White(200, 100);
    gui::MemoryDc dc(b);
    // Without a pen the wedges have no outline that could colour pixels beyond their angles.
    dc.Select(gui::Pen::NullPen());
    dc.Select(gui::Brush::Solid(gui::Rgb(0, 0, 0)));
    PolarPainter p = Laid();
    p.DrawPositions(dc, 40, 0);
    EXPECT_EQ(Ink(b), 0);
    p.DrawPositions(dc, 40, 4);
    EXPECT_DOUBLE_EQ(p.PositionAngle(), 90.0);
    // Four positions are 90 degrees apart and each wedge spans 45, so it reaches 22.5 to either
    // side of its middle: 20 is inside, 30 is outside.
    for (const double a : {0.0, 90.0, 180.0, 270.0, 20.0}) {
        EXPECT_NE(b.Pixel(p.PointAtDegrees(30, a).x, p.PointAtDegrees(30, a).y), kWhite) << a;
    }
    for (const double a : {45.0, 135.0, 30.0}) {
        EXPECT_EQ(b.Pixel(p.PointAtDegrees(30, a).x, p.PointAtDegrees(30, a).y), kWhite) << a;
    }
}

TEST(PolarPainterTest, RadialArrowReportsItsBoundingBox)
{
    gui::Bitmap b = White(200, 100);
    gui::MemoryDc dc(b);
    PolarPainter p = Laid();
    Rect out;
    p.DrawRadialArrow(dc, 20, 20, 0, out);
    // The arrow runs from radius 20 to 40 along angle 0, so x goes from 120 to 140, with 10 pixels
    // to each side of y = 50.
    EXPECT_EQ(out, (Rect{120, 40, 140, 60}));
    EXPECT_GT(Ink(b), 0);
}

TEST(DrawHelpersTest, NormalizeDegrees)
{
    EXPECT_FLOAT_EQ(utils::NormalizeDegrees(-30), 330);
    EXPECT_FLOAT_EQ(utils::NormalizeDegrees(720), 0);
    EXPECT_FLOAT_EQ(utils::NormalizeDegrees(359.5f), 359.5f);
    // Floats of this size lie far more than 360 apart, so taking 360 away would change nothing;
    // the value comes back as it went in.
    EXPECT_EQ(utils::NormalizeDegrees(FLT_MAX), FLT_MAX);
    EXPECT_TRUE(std::isnan(utils::NormalizeDegrees(NAN)));
}

TEST(DrawHelpersTest, LabelsSitOnTheSideFacingTheCentre)
{
    struct Case {
        float degrees;
        Rect expected;
    };
    // A 20 x 10 text at the anchor (100, 100).
    const Case cases[] = {
        {0, {80, 95, 100, 105}},    // left, vertically centred
        {90, {90, 100, 110, 110}},  // below, horizontally centred
        {180, {100, 95, 120, 105}}, // right
        {270, {90, 90, 110, 100}},  // above
        {350, {80, 94, 100, 104}},  // as -10
        {FLT_MAX, {100, 100, 120, 110}},
    };
    // For FLT_MAX the upper left corner of the text is the anchor itself, with no shift by angle.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degrees);
        EXPECT_EQ(utils::LabelRectAtAngle({20, 10}, {100, 100}, c.degrees), c.expected);
    }
}

TEST(DrawHelpersTest, DownChevronAndRoundRect)
{
    gui::Bitmap b = White(21, 21);
    gui::MemoryDc dc(b);
    dc.SetTextColor(gui::Rgb(0, 0, 0));
    utils::DrawDownChevron(dc, {0, 0, 20, 20});
    EXPECT_LT(platform::GetRValue(b.Pixel(10, 15)), 128);
    EXPECT_LT(platform::GetRValue(b.Pixel(5, 10)), 128);
    EXPECT_LT(platform::GetRValue(b.Pixel(15, 10)), 128);
    EXPECT_EQ(b.Pixel(10, 5), kWhite);

    gui::Bitmap r = White(40, 40);
    gui::MemoryDc rdc(r);
    utils::DrawRoundRect(&rdc, {5, 5, 35, 35}, gui::Rgb(0, 0, 0), 8, 1);
    utils::DrawRoundRect(nullptr, {5, 5, 35, 35}, gui::Rgb(0, 0, 0), 8, 1);
    EXPECT_LT(platform::GetRValue(r.Pixel(20, 5)), 128);
    // The corner itself is cut off by the arc.
    EXPECT_EQ(r.Pixel(5, 5), kWhite);
    // Red goes to bits 16 to 23 and blue to the lowest byte, with the alpha on top.
    EXPECT_EQ(utils::ColorToArgb(gui::Rgb(1, 2, 3), 0x80), 0x80010203u);
    EXPECT_EQ(utils::GetPenObjectColor(gui::Pen::Solid(gui::Rgb(9, 8, 7))), gui::Rgb(9, 8, 7));
}

}  // namespace

namespace {

TEST(PolarPainterTest, PolarFrameLaysOutAroundItsLabelsAndDrawsTheCaptionOnlyWithAScale)
{
    auto inkTopRight = [](const gui::Bitmap& b) {
        int n = 0;
        for (int y = 0; y < 20; ++y) {
            for (int x = 230; x < 300; ++x) {
                n += b.Pixel(x, y) != kWhite;
            }
        }
        return n;
    };
    gui::Bitmap b = White(300, 300);
    gui::MemoryDc dc(b);
    PolarPainter p;
    // A scale of 0 suppresses the caption although its text is given; the layout is still made and
    // can be queried.
    p.DrawPolarFrame(dc, {0, 0, 300, 300}, 0, L"2 mm/s", false);
    EXPECT_EQ(inkTopRight(b), 0);
    EXPECT_EQ(p.Radius(), p.DataRadius());
    EXPECT_EQ(p.CenterX(), 150);
    EXPECT_GT(p.InnerRect().left, 0);
    EXPECT_GT(p.LabelClearance(dc), 10);
    // Cleared so that ink in the caption area can come only from the second call.
    b.Fill(kWhite);
    p.DrawPolarFrame(dc, {0, 0, 300, 300}, 2, L"2 mm/s", false);
    EXPECT_GT(inkTopRight(b), 0);
    // The outer circle in the axis colour.
    EXPECT_LT(platform::GetRValue(b.Pixel(150 + p.Radius(), 150 + 3)), 100);
}

}  // namespace
