/*
 * Checks the ranges of an axis and how they map to pixels. The full range comes either from fixed
 * ends or from the data, depending on the range mode; the visible range is a part of it that
 * zooming, scrolling and dragging move but keep inside. Gain, offset and unit factor turn values
 * into shown ones, the scale kind bends them to decibels or decades, and the pixel extent places
 * them. AxeFeedback passes a drag or wheel zoom on to the axes joined to it.
 */
#include "graphs/Axe.hpp"
#include "graphs/AxeFeedback.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

using namespace k6120;

// An untouched axis can already be drawn: it has a fixed range of 0 to 0.9 and no zoom.
TEST(AxeTest, DefaultsShowTheFixedRange)
{
    Axe axis;
    EXPECT_EQ(axis.RangeMode(), RangeFixed);
    EXPECT_DOUBLE_EQ(axis.FullLow(), 0.0);
    EXPECT_DOUBLE_EQ(axis.FullHigh(), 0.9);
    EXPECT_DOUBLE_EQ(axis.VisibleHigh(), 0.9);
    EXPECT_TRUE(axis.IsDrawable());
}

TEST(AxeTest, FixedRangeWidensEqualEndsAndIgnoresHugeValues)
{
    struct Case {
        double low, high, wantLow, wantHigh;
    };
    // Equal ends move apart by 1 % each way, 5 becoming 4.95 to 5.05; zero has no percentage, so
    // it takes -1 to 1. An end at or beyond the float range makes the whole call void and leaves
    // the default 0 to 0.9.
    const Case cases[] = {{5, 5, 4.95, 5.05}, {0, 0, -1, 1}, {2, 8, 2, 8}, {1e39, 8, 0, 0.9}, {0, -FLT_MAX, 0, 0.9}};
    for (const Case& c : cases) {
        Axe axis;
        axis.SetRange(c.low, c.high);
        EXPECT_DOUBLE_EQ(axis.FixedLow(), c.wantLow) << c.low << " " << c.high;
        EXPECT_DOUBLE_EQ(axis.FixedHigh(), c.wantHigh) << c.low << " " << c.high;
    }
}

// Indices name cells, so cells 0 to 9 reach from edge 0 to edge 10. Equal indices count as
// reversed: the extra cell goes to the low end, and 5, 5 runs from 6 down to 5.
TEST(AxeTest, IndexRangeCoversWholeCellsAndMayBeReversed)
{
    Axe axis;
    axis.SetIndexRange(0, 9);
    EXPECT_EQ(axis.FixedLow(), 0.0);
    EXPECT_EQ(axis.FixedHigh(), 10.0);
    EXPECT_EQ(axis.PixelShift(), 1);
    axis.SetIndexRange(5, 5);
    EXPECT_EQ(axis.FixedLow(), 6.0);
    EXPECT_EQ(axis.FixedHigh(), 5.0);
}

TEST(AxeTest, AutomaticLinearRangesAreNice)
{
    struct Case {
        const char* name;
        double min, max;
        bool zeroBased;
        double wantLow, wantHigh;
    };
    // With a zero base the larger end grows by a tenth and is rounded up to a nice number: 7 gives
    // 7.7, then 8. Data of both signs take that end on both sides. Without the zero base the low
    // end stays near the data, 2 going down to 1.5.
    const Case cases[] = {
        {"both signs: symmetric, widened, rounded", -3, 7, true, -8, 8},
        {"positive: from zero", 2, 7, true, 0, 8},
        {"negative: up to zero", -7, -2, true, -8, 0},
        {"not zero based", 2, 7, false, 1.5, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Axe axis;
        axis.SetZeroBased(c.zeroBased);
        axis.SetRangeMode(RangeData);
        axis.SetDataRange(c.min, c.max);
        EXPECT_DOUBLE_EQ(axis.FullLow(), c.wantLow);
        EXPECT_DOUBLE_EQ(axis.FullHigh(), c.wantHigh);
    }
}

// In held mode the range can only grow: 70 sets the end to 80, and the later 7 leaves it there.
// Only a reset lets smaller data shrink it.
TEST(AxeTest, HeldRangeKeepsTheEnvelopeUntilReset)
{
    Axe axis;
    axis.SetRangeMode(RangeHeld);
    axis.SetDataRange(0, 70);
    axis.SetDataRange(0, 7);
    EXPECT_DOUBLE_EQ(axis.FullHigh(), 80.0);
    axis.ResetAutoRange();
    axis.SetDataRange(0, 7.5);
    EXPECT_DOUBLE_EQ(axis.FullHigh(), 10.0);  // 8.25 rounds up to 10
    // No-value data changes nothing.
    axis.SetDataRange(0, DBL_MAX);
    EXPECT_DOUBLE_EQ(axis.FullHigh(), 10.0);
}

TEST(AxeTest, UpperCapLimitsAutomaticRanges)
{
    Axe axis;
    axis.upperCap = 100.0;
    axis.SetRangeMode(RangeData);
    axis.SetDataRange(0, 95);
    EXPECT_DOUBLE_EQ(axis.FullHigh(), 100.0);  // 104.5 → 150, capped
}

// The second argument says that the values are decibels already, so the kind stays linear and no
// logarithm is taken. Only the top counts: the low end is the top less the dynamic range, here -10
// - 40 = -50 with the default span.
TEST(AxeTest, TopAnchoredDecibelsSpanTheDynamicRange)
{
    Axe axis;
    axis.SetScaleKind(AxeMetrics::dB, true);
    EXPECT_EQ(axis.ScaleKind(), AxeMetrics::lin);
    EXPECT_TRUE(axis.TopAnchoredDb());
    axis.SetRange(0, -10);  // a top 10 dB below the reference
    EXPECT_DOUBLE_EQ(axis.FullHigh(), -10.0);
    EXPECT_DOUBLE_EQ(axis.FullLow(), -50.0);
    axis.SetRangeMode(RangeData);
    axis.SetDynamicRange(60);
    // The data minimum of -70 plays no part: the low end is 0 - 60.
    axis.SetDataRange(-70, -5);
    EXPECT_DOUBLE_EQ(axis.FullHigh(), 0.0);  // StepCeil(-5, 60): next multiple of 20 above -5
    EXPECT_DOUBLE_EQ(axis.FullLow(), -60.0);
}

// Here the values are amplitudes, and the full range is in decibels. The minimum, 0.001 or -60 dB,
// is ignored: the low end is 20 - 40 = -20.
TEST(AxeTest, DecibelKindScalesFromTheTopDown)
{
    Axe axis;
    axis.SetScaleKind(AxeMetrics::dB);
    axis.SetRangeMode(RangeData);
    axis.SetDynamicRange(40);
    axis.SetDataRange(0.001, 3.0);  // 9.54 dB → top 20 dB
    EXPECT_DOUBLE_EQ(axis.FullHigh(), 20.0);
    EXPECT_DOUBLE_EQ(axis.FullLow(), -20.0);
    EXPECT_NEAR(axis.ScaleTransform()->Forward(10.0), 20.0, 1e-12);
    // Zero has no logarithm, so it gives the no-value mark DBL_MAX instead of minus infinity.
    EXPECT_EQ(axis.ScaleTransform()->Forward(0.0), DBL_MAX);
}

// Three decades share 300 pixels, 100 each. Pixel 150 is half way in the logarithm, 10^1.5 or
// about 31.6, not the middle of the values.
TEST(AxeTest, LogKindMapsDecadesEvenly)
{
    Axe axis;
    axis.SetScaleKind(AxeMetrics::log);
    axis.SetRange(1, 1000);
    axis.SetPixelExtent(0, 300);
    EXPECT_DOUBLE_EQ(axis.FullLow(), 1.0);
    EXPECT_DOUBLE_EQ(axis.FullHigh(), 1000.0);
    EXPECT_EQ(axis.PixelTransform()->ForwardRounded(10.0), 100);
    EXPECT_EQ(axis.ValueToPixelTransform()->ForwardRounded(100.0), 200);
    EXPECT_NEAR(axis.PixelTransform()->Inverse(150.0), std::sqrt(1000.0), 1e-9);
}

// The offset is added before the gain: (0 + 160/9) · 1.8 = 32, and the unit factor 2 makes it 64.
// Applying the gain first would give about 35.6.
TEST(AxeTest, ValueChainAppliesGainOffsetAndUnitFactor)
{
    Axe axis;
    axis.SetGain(1.8);
    axis.SetOffset(160.0 / 9.0);
    axis.SetUnitFactor(2.0);
    EXPECT_NEAR(axis.ValueTransform()->Forward(0.0), 64.0, 1e-12);
    EXPECT_NEAR(axis.ValueTransform()->Inverse(64.0), 0.0, 1e-12);
}

// An axis that starts at zero zooms by pulling in its upper end only, and the pixel mapping
// follows at once: 50 now lies on the last pixel.
TEST(AxeTest, ZoomInAtZeroKeepsZeroAndHalvesTheWidth)
{
    Axe axis;
    axis.SetRange(0, 100);
    axis.SetPixelExtent(0, 500);
    ASSERT_TRUE(axis.ZoomIn());
    EXPECT_DOUBLE_EQ(axis.VisibleLow(), 0.0);
    EXPECT_DOUBLE_EQ(axis.VisibleHigh(), 50.0);
    EXPECT_EQ(axis.PixelTransform()->ForwardRounded(50.0), 500);
    axis.ZoomOut();
    EXPECT_DOUBLE_EQ(axis.VisibleHigh(), 100.0);
}

TEST(AxeTest, ZoomAndScrollStayInsideTheFullRange)
{
    Axe axis;
    axis.SetRange(-50, 50);
    axis.SetPixelExtent(0, 500);
    axis.ZoomOut();  // already full: nothing
    EXPECT_DOUBLE_EQ(axis.VisibleLow(), -50.0);
    axis.ScrollDown();  // at the low bound: nothing
    EXPECT_DOUBLE_EQ(axis.VisibleLow(), -50.0);
    // The width halves to 50, and 15 to 65 is moved down as a whole to end at 50; cutting it off
    // would change the zoom.
    axis.ZoomInAt(40.0);  // 40 ± 25, shifted back inside
    EXPECT_DOUBLE_EQ(axis.VisibleLow(), 0.0);
    EXPECT_DOUBLE_EQ(axis.VisibleHigh(), 50.0);
    // One scroll step is a fifth of the visible width, here 10.
    axis.ScrollDown();
    EXPECT_DOUBLE_EQ(axis.VisibleLow(), -10.0);
    EXPECT_DOUBLE_EQ(axis.VisibleHigh(), 40.0);
    // Centring on -45 asks for -70 to -20, which is moved up to start at the full low end of -50.
    axis.ScrollTo(-45.0);  // outside: re-centred, clamped
    EXPECT_DOUBLE_EQ(axis.VisibleLow(), -50.0);
    EXPECT_DOUBLE_EQ(axis.VisibleHigh(), 0.0);
    // The no-value mark is ignored, so the view stays.
    axis.ScrollTo(DBL_MAX);
    EXPECT_DOUBLE_EQ(axis.VisibleLow(), -50.0);
}

TEST(AxeTest, UpdateKeepsTheZoomInProportion)
{
    Axe axis;
    axis.SetRange(0, 100);
    // The view covers one fifth to two fifths of the full range and must still do so after the
    // range doubles.
    axis.SetVisible(20, 40);
    axis.SetGain(2.0);  // full range 0..200
    EXPECT_DOUBLE_EQ(axis.FullHigh(), 200.0);
    EXPECT_DOUBLE_EQ(axis.VisibleLow(), 40.0);
    EXPECT_DOUBLE_EQ(axis.VisibleHigh(), 80.0);
    axis.SetRangeMode(RangeData);  // a full rebuild loses the zoom
    EXPECT_DOUBLE_EQ(axis.VisibleLow(), axis.FullLow());
    EXPECT_DOUBLE_EQ(axis.VisibleHigh(), axis.FullHigh());
}

TEST(AxeTest, DragOnOneAxisMovesAllAxesOfItsFeedback)
{
    Axe a;
    Axe b;
    a.SetRange(0, 100);
    b.SetRange(0, 30);
    a.SetPixelExtent(0, 100);
    a.SetVisible(20, 40);  // 5 pixels a unit
    b.SetVisible(0, 10);
    AxeFeedback feedback;
    // Null entries are skipped, so one call serves fewer than three axes.
    feedback.SetAxes(&a, &b, nullptr);
    ASSERT_EQ(feedback.Axes().size(), 2u);
    a.SaveVisible();
    a.FeedbackDrag(50, 40);  // dragged 10 pixels left: the range moves 2 units up
    EXPECT_DOUBLE_EQ(a.VisibleLow(), 22.0);
    EXPECT_DOUBLE_EQ(a.VisibleHigh(), 42.0);
    // The sibling takes the same request, shifted back into its own full range with its width.
    EXPECT_DOUBLE_EQ(b.VisibleLow(), 10.0);
    // The view of b was 10 wide: it takes the requested width of 20, and 22 to 42 becomes 10 to
    // 30.
    EXPECT_DOUBLE_EQ(b.VisibleHigh(), 30.0);
    // Without a feedback a drag changes nothing.
    Axe lone;
    lone.SetRange(0, 100);
    lone.SetVisible(20, 40);
    lone.SaveVisible();
    lone.FeedbackDrag(50, 40);
    EXPECT_DOUBLE_EQ(lone.VisibleLow(), 20.0);
}

TEST(AxeTest, WheelZoomKeepsTheValueUnderThePixel)
{
    Axe axis;
    axis.SetRange(0, 100);
    axis.SetPixelExtent(0, 100);
    AxeFeedback feedback;
    feedback.SetAxes(&axis);
    // Pixel 25 shows the value 25, a quarter along the axis. Factor 2 halves the width to 50, and
    // a quarter of that, 12.5, must lie below 25: the view starts at 12.5.
    axis.FeedbackZoom(25, 2.0);
    EXPECT_DOUBLE_EQ(axis.VisibleLow(), 12.5);
    EXPECT_DOUBLE_EQ(axis.VisibleHigh(), 62.5);
}

// A hidden axis refuses to zoom and reports it by returning false.
TEST(AxeTest, HiddenAxisIsNotDrawableAndDoesNotZoom)
{
    Axe axis;
    axis.SetShown(false);
    EXPECT_FALSE(axis.IsDrawable());
    EXPECT_FALSE(axis.ZoomIn());
}
