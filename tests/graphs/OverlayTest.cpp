/*
 * Draws the overlays of a signal plot window, such as lines, sidebands, markers, labels and
 * cursors, into a small bitmap and checks the pixels they leave. The tests build a fresh Canvas
 * with a fixed plot area and axis ranges, call one or two draw methods on its memory context, and
 * then read single pixels or the helpers Columns and Ink. Expected positions follow from the axis
 * mapping: x value v lies at column 10 + v, y value v at row 110 - v, unless a test asks for
 * another x range.
 */
#include "graphs/SignalWindow.hpp"

#include <gtest/gtest.h>

#include <vector>

using namespace k6120;
using namespace gui;

namespace {

constexpr COLORREF BLACK = 0;
constexpr COLORREF WHITE = Rgb(255, 255, 255);

// A plot of 100 × 100 pixels at (10, 10) on black; x and y values 0..100 one to one.
struct Canvas {
    MemoryDc dc{Bitmap::Create(130, 130)};
    SignalWindowProporcional w;
    explicit Canvas(double xHigh = 100)
    {
        w.SetArea({10, 10, 110, 110}, 0, false);
        w.XAxis().SetRange(0, xHigh);
        w.YAxis().SetRangeMode(RangeFixed);
        w.YAxis().SetRange(0, 100);
        dc.FillSolid({0, 0, 130, 130}, BLACK);
        dc.Select(Pen::Solid(WHITE));
    }
    // Counts the pixels in row y that are not black over the full bitmap width, so a stray line
    // outside the plot is counted too.
    int Columns(int y) const
    {
        int n = 0;
        for (int x = 0; x < 130; ++x) {
            n += dc.Target().Pixel(x, y) != BLACK;
        }
        return n;
    }
    Rect Ink() const
    {
        // Starts inside out so that the first pixel found sets all four sides. A blank bitmap
        // returns it unchanged, which the cursor label test relies on.
        Rect box{130, 130, 0, 0};
        for (int y = 0; y < 130; ++y) {
            for (int x = 0; x < 130; ++x) {
                if (dc.Target().Pixel(x, y) != BLACK) {
                    box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1),
                           std::max(box.bottom, y + 1)};
                }
            }
        }
        return box;
    }
};

}  // namespace

TEST(OverlayTest, VerticalLinesOnlyInsideTheAxis)
{
    Canvas c;
    c.w.DrawVerticalLine(c.dc, 100.6);  // just outside: nothing, clip or not
    c.w.DrawVerticalLine(c.dc, -0.6);
    EXPECT_EQ(c.Columns(50), 0);
    // Three pairs around 50 at a distance of 10 give the values 20, 30, 40, 60, 70 and 80, so
    // columns 30 to 90 without 60.
    c.w.DrawSidebands(c.dc, Pen::Solid(WHITE), 50, 10, 3);
    EXPECT_EQ(c.Columns(50), 6);
    EXPECT_EQ(c.dc.Target().Pixel(60, 50), BLACK);  // no centre line
    EXPECT_EQ(c.dc.Target().Pixel(70, 50), WHITE);
    EXPECT_EQ(c.dc.Target().Pixel(30, 50), WHITE);
}

TEST(OverlayTest, HarmonicMarkerSitsUnderTheNearestSample)
{
    Canvas c;
    c.dc.Select(Brush::Solid(WHITE));
    c.w.DrawHarmonicMarker(c.dc, 9.5);
    const Rect ink = c.Ink();
    EXPECT_EQ((ink.left + ink.right - 1) / 2, 20);  // sample 10
    EXPECT_EQ(ink.top, 112);
    EXPECT_LE(ink.bottom, 118);
}

TEST(OverlayTest, CursorLabelsTurnLeftTogetherAndStayInsideThePlot)
{
    struct Case {
        const char* name;
        double x, y;
        bool right;
    };
    const Case cases[] = {{"room on the right", 20, 50, false}, {"near the right edge", 98, 50, true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Canvas c;
        c.w.DrawCursorLabels(c.dc, k.x, k.y, true, true);
        const Rect ink = c.Ink();
        const int px = c.w.XPixel(k.x);
        if (k.right) {
            EXPECT_LE(ink.right, px + 1);
        } else {
            EXPECT_GE(ink.left, px + 1);
        }
    }
    Canvas top;
    top.w.DrawCursorLabels(top.dc, 50, 99, true, true);
    EXPECT_GE(top.Ink().top, 10);
    EXPECT_EQ(top.dc.GetBkMode(), OPAQUE);
    Canvas none;
    none.w.DrawCursorLabels(none.dc, 50, 50, false, false);
    EXPECT_EQ(none.Ink(), (Rect{130, 130, 0, 0}));
}

TEST(OverlayTest, XorLevelLineTwiceLeavesThePlot)
{
    Canvas c;
    c.dc.FillSolid({10, 10, 110, 110}, Rgb(30, 60, 90));
    const Bitmap before = c.dc.Target().Clone();
    c.w.DrawXorLevelLine(c.dc, 40, Rgb(255, 0, 0));
    // Level 40 is row 110 - 40 = 70. Over a background pixel the two background terms cancel and
    // the line shows in its own colour.
    EXPECT_EQ(c.dc.Target().Pixel(50, 70), Rgb(30, 60, 90) ^ Rgb(255, 0, 0) ^ c.w.Theme().background);
    c.w.DrawXorLevelLine(c.dc, 40, Rgb(255, 0, 0));
    for (int y = 0; y < 130; ++y) {
        for (int x = 0; x < 130; ++x) {
            ASSERT_EQ(c.dc.Target().Pixel(x, y), before.Pixel(x, y)) << x << "," << y;
        }
    }
}

TEST(OverlayTest, FlagMarksOncePerPixelColumn)
{
    Canvas c(10000);
    // About 100 samples share a pixel column, so the expected 101 is columns 10 to 110, both ends
    // included.
    std::vector<std::uint8_t> flags(10001, 1);
    flags[5000] = 2;  // only flag 1 counts
    c.w.DrawFlagMarks(c.dc, Pen::Solid(WHITE), flags.data(), 0, 10000);
    EXPECT_EQ(c.Columns(12), 101);
    EXPECT_EQ(c.dc.Target().Pixel(50, 10), BLACK);  // from plot top + 1
}

TEST(OverlayTest, BandCursorBoxesTheBand)
{
    Canvas c(10);  // 10 pixels a band
    c.dc.Select(Brush::Hollow());
    c.w.DrawBandCursor(c.dc, 3, 50, 110);
    // Band 3 runs from 10 + 3 * 10 = 40 up to 50.
    EXPECT_EQ(c.dc.Target().Pixel(40, 80), WHITE);      // left edge of band 3
    EXPECT_EQ(c.dc.Target().Pixel(48, 80), WHITE);      // right edge r - 1 - 1
    EXPECT_EQ(c.dc.Target().Pixel(44, 40), WHITE);      // the middle line up to the top
    EXPECT_EQ(c.dc.Target().Pixel(20, 60), c.w.Theme().framePen.colour);  // the level line
}
