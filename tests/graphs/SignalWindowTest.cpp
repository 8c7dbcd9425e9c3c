/*
 * Checks the plot window that the graphs draw into: its layout, cursor steps, peak search, zooming
 * and panning, the way back from a pointer position to a sample, octave labels and the broken
 * note. Most tests start from Plot, whose area and axis ranges make pixels easy to work out by
 * hand. Drawing matters even where no picture is examined, because DrawSeries and DrawOctaveBars
 * decide how PointToCursor maps points afterwards. Zoom and pan are observed through
 * RecordingFeedback, which receives the ranges the axes request.
 */
#include "graphs/SignalWindow.hpp"

#include "graphs/AxeFeedback.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <utility>
#include <vector>

using namespace k6120;
using namespace gui;

namespace {

// Records the ranges the axes ask for.
class RecordingFeedback : public AxeFeedbackI {
public:
    // Requests are stored in order of arrival and not applied here, so a test can compare a
    // requested range with the one the axis still shows.
    void OnRange(Axe* axis, double low, double high) override { requests.push_back({axis, {low, high}}); }
    std::vector<std::pair<Axe*, std::pair<double, double>>> requests;
};

// A plot of 100 × 100 pixels at (0, 0) without axes; x values 0..100 and y values 0..100 map one
// to one onto pixels (y upwards).
struct Plot {
    SignalWindowProporcional w;
    // A higher xHigh packs samples: 400 puts 4 on a pixel. A lower one spreads them: 10 gives 10
    // pixels to a band.
    Plot(double xHigh = 100)
    {
        w.SetArea({0, 0, 100, 100}, 0, false);
        w.XAxis().SetRange(0, xHigh);
        // The y range is fixed because the mapper tests draw data reaching only 50 and still count
        // on pixel y = 100 - value.
        w.YAxis().SetRangeMode(RangeFixed);
        w.YAxis().SetRange(0, 100);
    }
};

}  // namespace

TEST(SignalWindowTest, AreaWithAxesLeavesRoomForLabels)
{
    SignalWindowProporcional w;
    const GraphTheme& theme = w.Theme();
    w.SetValueFontStep(2);
    w.SetArea({10, 20, 410, 320}, 3, true);
    EXPECT_EQ(w.PlotRect(), (Rect{10 + theme.labelMargin, 20, 405, 320 - theme.bottomMargin}));
    // The region's box ends one pixel right of and below PlotRect (406 against 405), so the last
    // column and row of the plot belong to it.
    EXPECT_EQ(w.PlotRegion().Box(), (Rect{10 + theme.labelMargin, 20, 406, 321 - theme.bottomMargin}));
    EXPECT_EQ(w.TextRect(), (Rect{10, 20, 410, 320}));
    EXPECT_EQ(w.ValueFontStep(), 7);
    EXPECT_EQ(w.XAxis().LowEndPixel(), w.PlotRect().left);
    EXPECT_EQ(w.YAxis().LowEndPixel(), w.PlotRect().bottom);
    // The margin has to exceed 5, or the layout without label margin (left 10 + 5 = 15) could not
    // be told from the one above.
    EXPECT_GT(theme.labelMargin, 5);
    w.SetLabelMargin(false);
    w.SetArea({10, 20, 410, 320}, 3, true);
    EXPECT_EQ(w.PlotRect().left, 15);
}

TEST(SignalWindowTest, AreaWithoutAxesMovesOnlyTheTop)
{
    SignalWindowStatic w;
    w.SetArea({0, 0, 200, 100}, 2, false);
    const int h = w.Theme().textLineFont.Metrics().tmHeight;
    EXPECT_EQ(w.LineHeight(), h);
    EXPECT_EQ(w.PlotRect(), (Rect{0, 2 * h, 200, 100}));
}

TEST(SignalWindowTest, CursorStepGrowsWithRepeats)
{
    Plot p;
    EXPECT_EQ(p.w.CursorStep(400, 9, true), 1);
    // 400 samples on 100 pixels are 4 a pixel, and 20 repeats triple that to 12. With 9 repeats
    // the cursor still goes sample by sample, and 50 samples on 100 pixels do not bring the step
    // below 1.
    EXPECT_EQ(p.w.CursorStep(400, 20, true), 4 * 3);
    EXPECT_EQ(p.w.CursorStep(50, 0, false), 1);
}

TEST(SignalWindowTest, FindPeakLandsOnTheColumnsLargestSample)
{
    // 400 samples on 100 pixels: 4 a column. Samples 9 and 10 share pixel 2 with equal values.
    Plot p(400);
    std::vector<double> v(400, 1.0);
    v[9] = v[10] = 5.0;
    struct Case {
        const char* name;
        bool right;
        int cursor, high, want;
    };
    // With high at 10 the walk from 8 ends on that limit and gives 10, not the equal sample 9. A
    // cursor already beyond high gives 0, and so does a leftward search from sample 1, which has
    // no column to its left.
    const Case cases[] = {
        {"right: the lower of two equal", true, 5, 399, 9},
        {"left: the higher of two equal", false, 14, 399, 10},
        {"cursor beyond high", true, 500, 399, 0},
        {"walk reaches high", true, 8, 10, 10},
        {"left from the first column", false, 1, 399, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int got = c.right ? p.w.FindPeakRight(v.data(), 0, c.high, c.cursor, 0, 399, 0, false, false)
                                : p.w.FindPeakLeft(v.data(), 0, c.high, c.cursor, 0, 399, 0, false, false);
        EXPECT_EQ(got, c.want);
    }
    // Step mode on a linear axis: a step of samples, not of pixels.
    EXPECT_EQ(p.w.FindPeakRight(v.data(), 0, 399, 100, 0, 399, 20, true, true), 100 + 3 * 3);
}

TEST(SignalWindowTest, StepByPixelsWalksTrendTimes)
{
    Plot p;
    const double xs[] = {0, 1, 2, 10, 11, 30};
    int index = -1;
    // From x 0 a step of 5 pixels skips x 1 and 2 and lands on x 10, index 3. Leftwards from x 30
    // it lands on x 11, index 4. A step longer than the remaining way stops at index 0, while
    // starting at the last or first time returns false.
    ASSERT_TRUE(p.w.StepRightByPixels(xs, 0, 0, 6, 5, index));
    EXPECT_EQ(index, 3);
    ASSERT_TRUE(p.w.StepRightByPixels(xs, -1, -1, 6, 5, index));
    EXPECT_EQ(index, 0);
    EXPECT_FALSE(p.w.StepRightByPixels(xs, 5, 0, 6, 5, index));
    ASSERT_TRUE(p.w.StepLeftByPixels(xs, 5, 0, 6, 5, index));
    EXPECT_EQ(index, 4);
    ASSERT_TRUE(p.w.StepLeftByPixels(xs, 3, 0, 6, 50, index));
    EXPECT_EQ(index, 0);
    EXPECT_FALSE(p.w.StepLeftByPixels(xs, 0, 0, 6, 5, index));
}

TEST(SignalWindowTest, ZoomChoosesAxesByWhereThePointerIs)
{
    Plot p;
    p.w.SetArea({0, 0, 200, 200}, 0, true);
    RecordingFeedback feedback;
    feedback.SetAxes(&p.w.XAxis(), &p.w.YAxis());
    p.w.XAxis().SetFeedback(&feedback);
    p.w.YAxis().SetFeedback(&feedback);
    const int left = p.w.PlotRect().left;
    // Left of the plot the pointer addresses the y axis alone; with y disallowed nothing is
    // requested, and x does not take its place.
    p.w.ZoomAt(left - 1, 50, 2.0, true, false);  // on the y labels, y not allowed
    EXPECT_TRUE(feedback.requests.empty());
    p.w.ZoomAt(left - 1, 50, 2.0, true, true);
    ASSERT_EQ(feedback.requests.size(), 1u);
    EXPECT_EQ(feedback.requests[0].first, &p.w.YAxis());
    feedback.requests.clear();
    p.w.ZoomAt(left + 10, 195, 2.0, true, true);  // the lowest tenth: x only
    ASSERT_EQ(feedback.requests.size(), 1u);
    EXPECT_EQ(feedback.requests[0].first, &p.w.XAxis());
    feedback.requests.clear();
    p.w.ZoomAt(left + 10, 50, 2.0, true, true);
    EXPECT_EQ(feedback.requests.size(), 2u);
    feedback.requests.clear();
    // BeginPan comes before PanBy. The pointer then moves 10 pixels right, so the picture follows
    // it and lower x values come into view: the first request, that of the x axis, starts below
    // the visible low.
    p.w.BeginPan();
    p.w.PanBy(left + 10, 50, left + 20, 50);
    ASSERT_EQ(feedback.requests.size(), 2u);
    EXPECT_LT(feedback.requests[0].second.first, p.w.XAxis().VisibleLow());
}

TEST(SignalWindowTest, SeriesMapperFindsNearestSampleOrColumnBelowThePlot)
{
    Plot p;
    std::vector<double> v = {10, 50, 50, DBL_MAX, 20};
    MemoryDc dc(Bitmap::Create(100, 100));
    p.w.DrawSeries(dc, Pen::Solid(Rgb(255, 255, 255)), v.data(), 0, 4);
    int index = -1;
    // Points 1 (1, 50) and 2 (2, 50) are equally far from (1.5 → x 1 or 2): the lower index wins.
    ASSERT_TRUE(p.w.PointToCursor({1, 48}, index));
    EXPECT_EQ(index, 1);
    ASSERT_TRUE(p.w.PointToCursor({4, 81}, index));
    EXPECT_EQ(index, 4);
    // Below the plot: by x alone, no distances.
    ASSERT_TRUE(p.w.PointToCursor({3, 150}, index));
    // Sample 3 is missing but still found here, since the lookup below the plot does not consult
    // the values.
    EXPECT_EQ(index, 3);
    std::vector<double> none(5, DBL_MAX);
    p.w.DrawSeries(dc, Pen::Solid(0), none.data(), 0, 4);
    index = 77;
    // With no valid sample the call fails and leaves index as it was, which the 77 shows.
    EXPECT_FALSE(p.w.PointToCursor({3, 50}, index));
    EXPECT_EQ(index, 77);
}

TEST(SignalWindowTest, OctaveBarMapperGivesTheBandUnderThePoint)
{
    Plot p(10);  // 10 pixels a band
    std::vector<double> v(10, 50.0);
    MemoryDc dc(Bitmap::Create(100, 100));
    p.w.DrawOctaveBars(dc, v.data(), 0, 9);
    EXPECT_TRUE(p.w.BarMode());
    // A band covers the pixels from its own value up to the next: 39 is still band 3, where
    // rounding to the nearest would give 4.
    for (const int x : {30, 35, 39}) {
        int index = -1;
        ASSERT_TRUE(p.w.PointToCursor({x, 50}, index));
        EXPECT_EQ(index, 3) << x;
    }
    p.w.DrawSeries(dc, Pen::Solid(0), v.data(), 0, 9);
    EXPECT_FALSE(p.w.BarMode());
}

TEST(SignalWindowTest, FlatMapperWithoutTracesGivesNoKey)
{
    Plot p;
    Pt2Cursor2Flat flat(p.w, {}, 0, 10);
    int index = 5;
    double key = 3.0;
    EXPECT_FALSE(flat.Map({1, 1}, index, key));
    EXPECT_EQ(key, -1.0);
    EXPECT_EQ(index, 5);
    const std::vector<TraceRef> traces = {{20.0, nullptr}, {60.0, nullptr}};
    Pt2Cursor2Flat two(p.w, traces, 0, 10);
    // Pixel y 45 is value 55, which is 5 from the trace at 60 and 35 from the one at 20; the index
    // comes from x alone.
    ASSERT_TRUE(two.Map({4, 45}, index, key));
    EXPECT_EQ(index, 4);
    EXPECT_EQ(key, 60.0);
}

TEST(SignalWindowTest, OctaveLabelsStartWithTheDoubledStepAroundOneKilohertz)
{
    // 31 third-octave bands, 20 Hz .. 20 kHz, with room for 8 labels.
    std::vector<double> centres;
    for (int i = 0; i < 31; ++i) {
        // Ten bands make a decade, with index 17 exactly at 1000 Hz; index 0 is about 19.95 Hz and
        // index 30 about 19953 Hz.
        centres.push_back(1000.0 * std::pow(10.0, (i - 17) / 10.0));
    }
    SignalWindowProporcional w;
    MemoryDc dc(Bitmap::Create(10, 10));
    dc.Select(w.Theme().graphFont);
    const int width = 8 * dc.TextExtent(L"888").cx;
    w.SetArea({0, 0, width + 100, 100}, 0, false);
    w.XAxis().SetIndexRange(0, 30);
    w.XAxis().SetPixelShift(0);
    w.XAxis().SetPixelExtent(0, width);
    std::vector<OctaveLabel> labels;
    // A step of 3 would need about ten labels where 8 fit, so it doubles to 6. Counting from band
    // 17 gives bands 5, 11, 17, 23 and 29. The texts are the nominal frequencies: band 11 lies at
    // 251.2 Hz and reads 250.
    w.BuildOctaveLabels(labels, dc, centres.data(), 31, 0, 30, 3);
    ASSERT_FALSE(labels.empty());
    // The labels sit 6 bands apart, one of them on the 1 kHz band (17).
    ASSERT_EQ(labels.size(), 5u);
    const wchar_t* want[] = {L"63", L"250", L"1000", L"4000", L"16000"};
    for (std::size_t i = 0; i < labels.size(); ++i) {
        EXPECT_EQ(labels[i].text, want[i]);
    }
    EXPECT_EQ(labels[1].x - labels[0].x, w.XPixel(11) - w.XPixel(5));
}

// A note wider than a narrow graph is broken into centred lines inside the graph, not cut at both
// sides ("No Data & Borders crossed" on a graph a quarter of the screen wide).
TEST(SignalWindowTest, ANoteWiderThanTheGraphIsBrokenIntoLines)
{
    SignalWindowStatic w;
    Bitmap picture = Bitmap::Create(400, 200);
    MemoryDc dc(picture);
    dc.FillSolid({0, 0, 400, 200}, Rgb(0, 0, 0));
    dc.SetTextColor(Rgb(255, 255, 255));
    dc.SetBkMode(TRANSPARENT);
    const std::wstring note = L"No Data & Borders crossed";
    // The width is measured in the note font, since the area below is derived from it and has to
    // be too narrow for that text.
    dc.Select(w.Theme().noteFont);
    const int textWidth = dc.TextExtent(note).cx;
    const int lineHeight = w.Theme().noteFont.Metrics().tmHeight;
    // The area: two thirds of the text's width, centred in the picture.
    const int width = textWidth * 2 / 3;
    const Rect area{200 - width / 2, 20, 200 + width / 2, 180};
    w.SetArea(area, 0, false);
    w.DrawNote(dc, note, {});
    int outside = 0, above = 0, below = 0;
    const int middle = (area.top + area.bottom) / 2;
    for (int y = 0; y < picture.Height(); ++y) {
        for (int x = 0; x < picture.Width(); ++x) {
            if (picture.Pixel(x, y) == Rgb(0, 0, 0)) {
                continue;
            }
            outside += area.Contains({x, y}) ? 0 : 1;
            // Ink counts as above or below only beyond half a line height from the middle. A
            // single centred line would leave both counts at 0, so ink on both sides shows that
            // the text was broken.
            above += y < middle - lineHeight / 2 ? 1 : 0;
            below += y > middle + lineHeight / 2 ? 1 : 0;
        }
    }
    EXPECT_EQ(outside, 0);
    // Two lines about the middle, each with its words.
    EXPECT_GT(above, 20);
    EXPECT_GT(below, 20);
}
