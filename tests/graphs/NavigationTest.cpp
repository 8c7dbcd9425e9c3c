/*
 * Checks how graphs zoom, scroll, move their cursor and band ranges, and pass a view on to linked
 * graphs. Plain functions on LineWindow and time windows are tested from tables of worked cases;
 * the rest runs through NavGraph, a small concrete graph created over a DataBuffer. A graph reads
 * and writes the view state held in its buffer, so the tests act on the graph and then look at the
 * buffer. The history state, the align flag and the key bar are global, and NavigationTest puts
 * them into a known state before and after a test. Buffers are declared ahead of the graphs that
 * use them, so they outlive them.
 */
#include "graphs/CGraphDynamic.hpp"

#include "GraphTestKind.hpp"
#include "buffers/DataBuffer.hpp"
#include "graphs/AxeFeedback.hpp"
#include "graphs/GraphHistoryState.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "units/MeasWindow.hpp"
#include "widgets/FnKeyBar.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace k6120::graphtest {
namespace {

// A live kind over the navigation base: counts its redraws and can show a cursor renderer and a
// band (its own line window and renderer).
class NavGraph : public CGraphDynamic {
public:
    int recomputes = 0;
    int curvesDrawn = 0;
    int autoCursorStops = 0;
    bool withRenderer = false;
    bool withBand = false;
    SignalWindowDynamic renderer;
    SignalWindowStatic bandRenderer;
    LineWindow bandWindow;

    // The drawing hooks do no real work; the counters tell a test whether the base class asked for
    // a recompute or a redraw, and how often.
    void LayoutPlot(int, int, int, int, int) override {}
    void Recompute() override { ++recomputes; }
    void DrawCurves() override { ++curvesDrawn; }
    // Counts the call, then hands it on to the linked graphs when asked. Whether they are really
    // reached is decided in StopAutoCursorOfLinked, which the align flag controls.
    void StopAutoCursor(bool alsoLinked) override
    {
        ++autoCursorStops;
        if (alsoLinked) {
            StopAutoCursorOfLinked();
        }
    }
    // Null unless a test sets withRenderer. Without a renderer there is no pixel width to derive a
    // step from, and cursor moves then go by a single line.
    SignalWindow* GetCursorRenderer() override { return withRenderer ? &renderer : nullptr; }
    // The three band answers hang on one flag, so the graph never claims a band while returning
    // null for its renderer or window.
    bool HasBand() override { return withBand; }
    SignalWindow* GetBandRenderer() override { return withBand ? &bandRenderer : nullptr; }
    LineWindow* GetBandWindow() override { return withBand ? &bandWindow : nullptr; }
};

class NavigationTest : public GraphFixture {
protected:
    void SetUp() override
    {
        GraphFixture::SetUp();
        // The key bar's repeat count is global: every test starts without a held key.
        widgets::FnKeyBar::Destroy();
        // History mode and the live window are global too; a test that leaves historyMode set
        // would make the band range tests of the next one answer false.
        ResetGraphHistoryState();
        savedAlign = globals.alignGraphs;
        // Linked graphs follow only while this flag is on. Tests that need the other case switch
        // it off themselves, and TearDown restores the value found here.
        globals.alignGraphs = true;
    }
    void TearDown() override
    {
        globals.alignGraphs = savedAlign;
        ResetGraphHistoryState();
        widgets::FnKeyBar::Destroy();
    }

    // A filled buffer whose shown block has `lines` lines.
    static std::unique_ptr<DataBuffer> MakeFilled(DataType type, std::int32_t lines)
    {
        auto buffer = MakeBuffer(type, 0, 1, 1);
        // ASSERT macros need a function returning void, so a missing buffer is reported by an
        // exception, which gtest turns into a failure of the running test.
        if (!buffer) {
            throw std::runtime_error("no buffer of the type");
        }
        BlockHeader header;
        header.lineCount = lines;
        EXPECT_TRUE(buffer->SetBlockHeader(header, false, false));
        return buffer;
    }

    // A created graph over the buffer whose line window is [first, last] of `count` lines.
    void Attach(NavGraph& graph, DataBuffer& buffer, int first, int last, int cursor)
    {
        // Create comes first because it sizes the buffer's line window from the block; the fields
        // written below would otherwise not sit on a window of the right count. The values are
        // stored without clamping, so the caller must pass lines that exist. A failed ASSERT
        // leaves this helper but not the calling test.
        ASSERT_TRUE(graph.Create(&graphWnd, &buffer));
        LineWindow& w = buffer.GetViewState();
        w.first = first;
        w.last = last;
        w.cursor = cursor;
    }

    bool savedAlign = false;
};

// Builds a window with step 1.0 starting at abscissa 0.0, so line numbers and abscissae are equal.
// The valid lines are 0 to count - 1, but first, last and cursor are written after Reset without a
// check, which lets a case start from an invalid window such as -5 to 120.
LineWindow Window(int count, int first, int last, int cursor)
{
    LineWindow w;
    w.Reset(count, 1.0, 0.0);
    w.first = first;
    w.last = last;
    w.cursor = cursor;
    return w;
}

// ---- line window actions ------------------------------------------------------------------------

TEST(LineWindowActionsTest, ZoomAndMoveKeepTheWindowInsideTheValidLines)
{
    enum Action { zoomIn, zoomOut, moveBy };
    struct Case {
        const char* name;
        Action action;
        int count, first, last, cursor;
        int lines;  // moveBy only
        int expectedFirst, expectedLast, expectedCursor;
    };
    // Zooming in takes half the lines, rounded up, and starts half that width before the cursor:
    // 40 to 59 with cursor 50 gives 10 lines from 50 - 5 = 45 to 54. Zooming out of 20 lines gives
    // 40: at cursor 95 that is 75 to 114, shifted by 15 to 60 to 99. Moves shift the window and
    // leave the cursor alone, even when it ends up outside.
    const Case cases[] = {
        {"10 lines zoom in to the minimum of 8", zoomIn, 100, 40, 49, 45, 0, 41, 48, 45},
        {"20 lines zoom in to 10", zoomIn, 100, 40, 59, 50, 0, 45, 54, 50},
        {"21 lines zoom in to 11", zoomIn, 100, 40, 60, 50, 0, 45, 55, 50},
        {"a cursor outside is centred first", zoomIn, 100, 40, 59, 5, 0, 44, 53, 49},
        {"zoom in at the first line starts there", zoomIn, 100, 0, 19, 0, 0, 0, 9, 0},
        {"zoom out doubles plus 2 lines", zoomOut, 1000, 100, 119, 110, 0, 90, 129, 110},
        {"zoom out never shows more than the count", zoomOut, 30, 5, 24, 15, 0, 0, 29, 15},
        {"zoom out at the end shifts back", zoomOut, 100, 80, 99, 95, 0, 60, 99, 95},
        {"move left stops at the first line", moveBy, 100, 5, 24, 10, -10, 0, 19, 10},
        {"move right stops at the last line", moveBy, 100, 70, 89, 80, 25, 80, 99, 80},
        {"move inside keeps the width", moveBy, 100, 10, 29, 20, 7, 17, 36, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LineWindow w = Window(c.count, c.first, c.last, c.cursor);
        switch (c.action) {
        // The 8 is the fewest lines a zoom may leave: 10 lines would halve to 5, so the window
        // becomes 41 to 48 around cursor 45.
        case zoomIn: ZoomInLines(w, 8, w.min, w.max); break;
        case zoomOut: ZoomOutLines(w, w.min, w.max); break;
        case moveBy: MoveLines(w, c.lines, w.min, w.max); break;
        }
        EXPECT_EQ(w.first, c.expectedFirst);
        EXPECT_EQ(w.last, c.expectedLast);
        EXPECT_EQ(w.cursor, c.expectedCursor);
    }
}

TEST(LineWindowActionsTest, NormaliseAndClampCursor)
{
    struct Case {
        const char* name;
        int first, last, cursor, cursorMin, cursorMax;
        bool clampCursor;
        int expectedFirst, expectedLast, expectedCursor;
        bool changed;
    };
    const Case cases[] = {
        {"inside: nothing changes", 10, 29, 20, 0, 99, false, 10, 29, 20, false},
        {"past the end shifts down", 90, 109, 95, 0, 99, false, 80, 99, 95, true},
        {"before the start shifts up", -5, 14, 3, 0, 99, false, 0, 19, 3, true},
        {"wider than the lines becomes all lines", -5, 120, 50, 0, 99, false, 0, 99, 50, true},
        {"cursor below its bounds", 10, 29, 1, 5, 90, false, 10, 29, 5, true},
        {"cursor left of the window centres the window", 40, 59, 10, 0, 99, true, 1, 20, 10, true},
        {"cursor right of the window centres the window", 10, 29, 80, 0, 99, true, 71, 90, 80, true},
        {"cursor near the end: window shifted, cursor kept", 10, 29, 98, 0, 99, true, 80, 99, 98, true},
        {"cursor bounds inside the window win", 10, 29, 28, 0, 25, true, 10, 29, 25, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LineWindow w = Window(100, c.first, c.last, c.cursor);
        if (c.clampCursor) {
            // The expected change flag is not compared on this path; it counts only for the rows
            // that go through NormaliseLines.
            ClampCursorLines(w, c.cursorMin, c.cursorMax);
        } else {
            EXPECT_EQ(NormaliseLines(w, c.cursorMin, c.cursorMax), c.changed);
        }
        EXPECT_EQ(w.first, c.expectedFirst);
        EXPECT_EQ(w.last, c.expectedLast);
        EXPECT_EQ(w.cursor, c.expectedCursor);
    }
}

TEST(LineWindowActionsTest, SyncFollowsTheBlockLineCount)
{
    LineWindow w = Window(100, 10, 29, 20);
    // Same count, step and start as the window already has, so the answer is false and the zoom is
    // untouched.
    EXPECT_FALSE(SyncLines(w, 100, 1.0, 0.0));
    EXPECT_EQ(w.first, 10);

    // A new count on the same axis keeps a zoomed window; the valid lines follow.
    EXPECT_TRUE(SyncLines(w, 400, 1.0, 0.0));
    EXPECT_EQ(w.count, 400);
    EXPECT_EQ(w.max, 399);
    EXPECT_EQ(w.first, 10);
    EXPECT_EQ(w.last, 29);

    // Half the step: the same abscissae take twice the lines.
    EXPECT_TRUE(SyncLines(w, 800, 0.5, 0.0));
    EXPECT_EQ(w.first, 20);
    EXPECT_EQ(w.cursor, 40);

    // A block of no lines leaves the count at 0.
    EXPECT_FALSE(SyncLines(w, 0, 0.5, 0.0));
    EXPECT_EQ(w.count, 0);
    // A negative count is treated like an empty block and must not end up in the count.
    EXPECT_FALSE(SyncLines(w, -3, 0.5, 0.0));
    EXPECT_EQ(w.count, 0);
}

TEST(LineWindowActionsTest, AlignCopiesASharedAxisAndRebasesAnother)
{
    const LineWindow source = Window(100, 10, 29, 20);
    LineWindow withSpacing = source;
    // The spacing is the delta cursor's distance in lines, so it has to be converted along with
    // the window whenever the step differs.
    withSpacing.spacing = 6;

    // Same axis: taken as it is.
    LineWindow same = Window(100, 50, 69, 60);
    AlignLines(same, withSpacing);
    EXPECT_EQ(same.first, 10);
    EXPECT_EQ(same.last, 29);
    EXPECT_EQ(same.cursor, 20);
    EXPECT_EQ(same.spacing, 6);

    // Half the step over the same abscissae (0 to 99): window, cursor and delta re-based.
    LineWindow fine;
    fine.Reset(199, 0.5, 0.0);
    AlignLines(fine, withSpacing);
    EXPECT_EQ(fine.first, 20);
    EXPECT_EQ(fine.last, 58);
    EXPECT_EQ(fine.cursor, 40);
    EXPECT_EQ(fine.spacing, 12);

    // Ends that differ by more than a step: the window stays, cursor and delta follow by value.
    LineWindow longer;
    longer.Reset(400, 0.5, 0.0);
    longer.first = 100;
    longer.last = 150;
    AlignLines(longer, withSpacing);
    EXPECT_EQ(longer.first, 100);
    EXPECT_EQ(longer.last, 150);
    EXPECT_EQ(longer.cursor, 40);
    EXPECT_EQ(longer.spacing, 12);
}

// ---- trend time windows ---------------------------------------------------------------------------

TEST(TimeWindowTest, OperationsKeepTheWindowInsideTheHistory)
{
    // Times are unsigned counts of 100 ns, so subtractions in the tested functions must not go
    // below zero.
    constexpr std::uint64_t S = 10000000;  // one second
    enum Op { zoomIn, zoomOut, earlier, later, follow };
    struct Case {
        const char* name;
        Op op;
        std::uint64_t start, end, current;
        std::uint64_t expectedStart, expectedEnd;
    };
    // History from 1000 s to 2000 s.
    const Case cases[] = {
        {"1.5 s zooms in to 1 s, not 0.75 s", zoomIn, 1100 * S, 1100 * S + 15 * S / 10, 0, 1100 * S + S / 4,
         1100 * S + 5 * S / 4},
        {"zoom in about the current time", zoomIn, 1100 * S, 1200 * S, 1110 * S, 1085 * S, 1135 * S},
        {"zoom out about the current time", zoomOut, 1100 * S, 1200 * S, 1150 * S, 1050 * S, 1250 * S},
        {"zoom out with the current time outside extends left", zoomOut, 1500 * S, 1600 * S, 1900 * S, 1400 * S,
         1600 * S},
        {"zoom out at the history start keeps the length", zoomOut, 1000 * S, 1100 * S, 1700 * S, 1000 * S,
         1200 * S},
        {"earlier by a fifth", earlier, 1500 * S, 1600 * S, 0, 1480 * S, 1580 * S},
        {"later at the history end keeps the length", later, 1950 * S, 2000 * S, 0, 1950 * S, 2000 * S},
        {"later near the end stops at it", later, 1900 * S, 1990 * S, 0, 1910 * S, 2000 * S},
        {"follow: a time after the end sits a third from the new end", follow, 1100 * S, 1190 * S, 1300 * S, 1240 * S,
         1330 * S},
        {"follow: a time before the start sits a third from the new start", follow, 1500 * S, 1590 * S, 1400 * S,
         1370 * S, 1460 * S},
        {"follow: a time inside leaves the window", follow, 1500 * S, 1590 * S, 1550 * S, 1500 * S, 1590 * S},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The members are the history's start, its end and the current time. A current time of 0
        // lies before the history and so stands for a time outside the window.
        const TrendTimeBounds bounds{1000 * S, 2000 * S, c.current};
        std::uint64_t start = c.start;
        std::uint64_t end = c.end;
        switch (c.op) {
        case zoomIn: ZoomInTimeWindow(bounds, start, end); break;
        case zoomOut: ZoomOutTimeWindow(bounds, start, end); break;
        case earlier: ScrollTimeWindowEarlier(bounds, start, end); break;
        case later: ScrollTimeWindowLater(bounds, start, end); break;
        // The return value tells whether the window moved, which in these rows is the same as a
        // changed start because the length is kept.
        case follow: EXPECT_EQ(FollowCursorTime(bounds, start, end), c.start != c.expectedStart); break;
        }
        EXPECT_EQ(start, c.expectedStart);
        EXPECT_EQ(end, c.expectedEnd);
    }
}

TEST(TimeWindowTest, ALongerWindowThanTheHistoryIsClippedAtBothEnds)
{
    const TrendTimeBounds bounds{1000, 2000, 1500};
    std::uint64_t start = 500;
    std::uint64_t end = 3000;
    // The window is 2500 long and the history 1000, so shifting cannot make it fit; both ends are
    // cut instead and the length is lost.
    ClampTimeWindow(bounds, start, end);
    EXPECT_EQ(start, 1000u);
    EXPECT_EQ(end, 2000u);

    // Near the start of time nothing wraps.
    std::uint64_t s = 0;
    std::uint64_t e = 100;
    // A fifth of the window is 20, and 0 - 20 in an unsigned type would become a huge time. The
    // scroll has to stop at the history start and leave 0 to 100.
    ScrollTimeWindowEarlier({0, 2000, 0}, s, e);
    EXPECT_EQ(s, 0u);
    EXPECT_EQ(e, 100u);
}

TEST(TimeWindowTest, TrendSpanSetsTheLiveWindowLength)
{
    // This test has no fixture, so it resets the global history state itself before and after.
    ResetGraphHistoryState();
    GetGraphHistoryState().liveWindow.start = 77;
    CGraph::SetTrendSpan(15);
    // The span is given in minutes: one minute is 60 * 10000000 = 600000000 units of 100 ns, so 15
    // gives 9000000000. The start is cleared as well, so the 77 set above must be gone.
    EXPECT_EQ(GetGraphHistoryState().liveWindow.length, 15LL * 600000000LL);
    EXPECT_EQ(GetGraphHistoryState().liveWindow.start, 0u);
    ResetGraphHistoryState();
}

TEST(StoredBlockSearchTest, NearestBlockBesideThePixel)
{
    // Pixel positions in ascending order; the result is an index into this list, not a pixel.
    // Blocks exactly on x are skipped in both directions, so a step from a block always reaches a
    // different pixel: from 35 going left the answer is index 2, the later of the two blocks at
    // 20.
    const std::vector<int> pixels{10, 20, 20, 35, 50};
    struct Case {
        const char* name;
        int x;
        bool left;
        int expected;
    };
    const Case cases[] = {
        {"left of a gap", 30, true, 2},
        {"right of a gap", 30, false, 3},
        {"on a block: the one before", 35, true, 2},
        {"on a block: the one after", 35, false, 4},
        {"two on one pixel, going right: the earlier", 15, false, 1},
        {"nothing left of the first", 10, true, -1},
        {"nothing right of the last", 50, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NearestStoredBlock(pixels, c.x, c.left), c.expected);
    }
    // With no blocks at all the answer is -1, the same as for no block on the wanted side.
    EXPECT_EQ(NearestStoredBlock({}, 5, true), -1);
}

// ---- live graph tests -----------------------------------------------------------------------------

TEST_F(NavigationTest, LiveGraphTestsFollowTheLineWindow)
{
    struct Case {
        const char* name;
        bool filled;
        int first, last, cursor;
        bool cursorLeft, cursorRight, zoomIn, zoomOut, moveLeft, moveRight;
    };
    const Case cases[] = {
        {"empty buffer disables everything", false, 10, 29, 20, false, false, false, false, false, false},
        {"zoomed in the middle", true, 10, 29, 20, true, true, true, true, true, true},
        {"exactly 8 lines cannot zoom in", true, 10, 17, 12, true, true, false, true, true, true},
        {"9 lines can", true, 10, 18, 12, true, true, true, true, true, true},
        {"all lines: no zoom out, no scroll", true, 0, 99, 50, true, true, true, false, false, false},
        {"cursor at the first line", true, 0, 49, 0, false, true, true, true, false, true},
        {"cursor at the last line", true, 50, 99, 99, true, false, true, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto buffer = c.filled ? MakeFilled(DATA_TYPE_SPEC, 100) : MakeBuffer(DATA_TYPE_SPEC, 0, 1, 1);
        NavGraph graph;
        ASSERT_TRUE(graph.Create(&graphWnd, buffer.get()));
        LineWindow& w = buffer->GetViewState();
        // The window gets 100 lines even over the unfilled buffer, so the refusals in the first
        // row come from the missing data and not from an empty window.
        w.Reset(100, 1.0, 0.0);
        w.first = c.first;
        w.last = c.last;
        w.cursor = c.cursor;
        EXPECT_EQ(graph.CanCursorLeft(), c.cursorLeft);
        EXPECT_EQ(graph.CanCursorRight(), c.cursorRight);
        EXPECT_EQ(graph.CanZoomInX(), c.zoomIn);
        EXPECT_EQ(graph.CanZoomOutX(), c.zoomOut);
        EXPECT_EQ(graph.CanMoveLeftX(), c.moveLeft);
        EXPECT_EQ(graph.CanMoveRightX(), c.moveRight);
    }
}

TEST_F(NavigationTest, ReadingABlockOfAnotherLineCountRebasesTheWindow)
{
    auto buffer = MakeFilled(DATA_TYPE_SPEC, 100);
    NavGraph graph;
    ASSERT_TRUE(graph.Create(&graphWnd, buffer.get()));
    EXPECT_EQ(buffer->GetViewState().count, 100);
    EXPECT_EQ(buffer->GetViewState().max, 99);

    BlockHeader header;
    header.lineCount = 400;
    ASSERT_TRUE(buffer->SetBlockHeader(header, false, false));
    graph.Refresh();
    EXPECT_EQ(buffer->GetViewState().count, 400);
    EXPECT_EQ(buffer->GetViewState().max, 399);

    // An empty block has to reach the window too; a count left at 400 would let later actions
    // address lines that are gone.
    header.lineCount = 0;
    ASSERT_TRUE(buffer->SetBlockHeader(header, false, false));
    graph.Refresh();
    EXPECT_EQ(buffer->GetViewState().count, 0);
}

TEST(TimeAxisUnitsTest, MillisecondsUpToFiveSeconds)
{
    struct Case {
        const char* name;
        double duration;
        double factor;
        std::wstring unit;
    };
    // The interval passed below is 0.001 s. Shown in milliseconds one sample is 1.0, shown in
    // seconds it stays 0.001. The limit of 5 s still belongs to milliseconds, and a duration of
    // zero keeps the factor in seconds.
    const Case cases[] = {
        {"no duration", 0.0, 0.001, L""},
        {"1 s", 1.0, 1.0, L"ms"},
        {"5 s exactly", 5.0, 1.0, L"ms"},
        {"5.001 s", 5.001, 0.001, L"s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TimeAxisUnits units = ChooseTimeAxisUnits(0.001, c.duration);
        EXPECT_DOUBLE_EQ(units.valueFactor, c.factor);
        EXPECT_EQ(units.unit, c.unit);
    }
    // 12.5 ms at 1 ms per sample is 12.5 samples, and the half is lost towards sample 100 on both
    // sides, giving 112 and 88. An interval of zero cannot be divided by and returns the start
    // sample.
    EXPECT_EQ(TimeWindowSample(100, 12.5, 0.001), 112);
    EXPECT_EQ(TimeWindowSample(100, -12.5, 0.001), 88);
    EXPECT_EQ(TimeWindowSample(100, 12.5, 0.0), 100);
}

TEST_F(NavigationTest, TimeWindowsDrawABoxOrADecayInTheCursorPen)
{
    auto buffer = MakeFilled(DATA_TYPE_SPEC, 100);
    NavGraph graph;
    ASSERT_TRUE(graph.Create(&graphWnd, buffer.get()));
    graph.ShowAt({0, 0, 300, 200}, 0);
    // Samples 0..400 on the 200 pixels from x = 20; the zero line in the middle of the plot.
    SignalWindowProporcional renderer;
    renderer.SetArea({20, 40, 220, 140}, 0, false);
    renderer.XAxis().SetRange(0, 400);
    renderer.YAxis().SetRangeMode(RangeFixed);
    renderer.YAxis().SetRange(-10, 10);
    const double periodMs = buffer->GetCurrentSettings().GetSampleIntervalMs();
    MeasWindow window;
    // Type 2 draws a box, type 3 a decay and type 0 nothing. Shift and length are stored as float
    // milliseconds; the extra half sample keeps a value that rounds slightly low from being cut to
    // 99, so the edges lie at samples 100 and 200.
    window.SetType(2);
    *window.GetShift() = float(100.5 * periodMs);
    *window.GetLength() = float(100.5 * periodMs);

    const gui::COLORREF background = 0x000000;
    const gui::COLORREF cursorColour = widgets::GetGuiMetrics().graphPens.cursor.colour;
    gui::Dc& dc = graph.MemoryDc();
    const gui::Rect plot = renderer.PlotRect();
    const int x0 = renderer.XPixel(100);
    const int x1 = renderer.XPixel(200);
    const int zeroY = renderer.YPixel(0.0);
    // The top edge sits at 80 % of the plot height, measured from the bottom: in a plot 100 pixels
    // high it is 80 pixels above the lower border and about 30 above the zero line.
    const int topY = plot.bottom - static_cast<int>(std::lround(0.8 * plot.Height()));
    // Counts the pixels of one column that have the cursor pen's colour. This works only because
    // the picture is filled with another colour before each drawing.
    auto columnInk = [&](int x) {
        int n = 0;
        for (int y = plot.top; y < plot.bottom; ++y) {
            n += graph.Picture().Pixel(x, y) == cursorColour ? 1 : 0;
        }
        return n;
    };

    dc.FillSolid({0, 0, 300, 200}, background);
    graph.DrawTimeWindow(renderer, window, 300);
    // A side edge runs from the top to the zero line with both end pixels included, hence the + 1.
    EXPECT_EQ(columnInk(x0), zeroY - topY + 1);
    EXPECT_EQ(columnInk(x1), zeroY - topY + 1);
    EXPECT_EQ(columnInk((x0 + x1) / 2), 2);  // top and bottom edge
    EXPECT_EQ(columnInk(x1 + 5), 0);

    dc.FillSolid({0, 0, 300, 200}, background);
    window.SetType(3);
    graph.DrawTimeWindow(renderer, window, 300);
    EXPECT_GE(columnInk(x0), zeroY - topY);
    // The decay does not stop at the window's end, sample 200, but runs on to the last sample,
    // 300, which is the third argument of the call.
    EXPECT_GT(columnInk(renderer.XPixel(300) - 1), 0);
    EXPECT_EQ(columnInk(renderer.XPixel(300) + 3), 0);
    // About 5 % of the height is left at the window's end.
    int yAtEnd = 0;
    // Searches from the top for the highest ink in the column at the window's end. If there is
    // none, yAtEnd stays 0 and the distance to the zero line becomes far too large, so the check
    // below fails as it should.
    for (int y = plot.top; y < plot.bottom; ++y) {
        if (graph.Picture().Pixel(x1, y) == cursorColour) {
            yAtEnd = y;
            break;
        }
    }
    EXPECT_NEAR(zeroY - yAtEnd, 0.05 * (zeroY - topY), 1.5);

    dc.FillSolid({0, 0, 300, 200}, background);
    window.SetType(0);
    graph.DrawTimeWindow(renderer, window, 300);
    for (int x = plot.left; x < plot.right; ++x) {
        ASSERT_EQ(columnInk(x), 0) << x;
    }
}

// ---- commands -------------------------------------------------------------------------------------

TEST_F(NavigationTest, HeldScrollKeyStepsByLinesPerPixelAndGrowsEveryFifthRepeat)
{
    // 10000 lines leave ample room: the steps add up to 5 * 3 + 2 * 6 = 27 lines, so no step is
    // shortened by the end of the block.
    auto buffer = MakeFilled(DATA_TYPE_SPEC, 10000);
    NavGraph graph;
    graph.withRenderer = true;
    graph.renderer.SetArea({0, 0, 100, 100}, 0, false);
    const int pixels = graph.renderer.PlotRect().Width();
    ASSERT_GT(pixels, 0);
    // The window's ends lie 3 * pixels lines apart, which makes one pixel worth 3 lines and sets
    // the size of a single step.
    Attach(graph, *buffer, 0, 3 * pixels, 0);
    const int perPixel = 3;

    // Command 8 on a key: the press runs it, then every fourth auto-repeat with the next count.
    constexpr int code = 0x31;
    widgets::FnKeyBar::Reset();
    // GetCommand counts from 0, so command 8 is index 7.
    widgets::Ftion* command = &graph.GetCommand(7);
    widgets::FnKeyBar::SetHandler(code, true, command);
    std::vector<int> steps;
    int before = buffer->GetViewState().first;
    ASSERT_TRUE(widgets::FnKeyBar::DispatchKey(code, 0));
    steps.push_back(buffer->GetViewState().first - before);
    // The press and 24 auto-repeats give 1 + 24 / 4 = 7 runs with repeat counts 0 to 6. The step
    // is multiplied by 1 + count / 5 in whole numbers, so counts 0 to 4 move 3 lines and counts 5
    // and 6 move 6.
    for (int i = 0; i < 4 * 6; ++i) {
        before = buffer->GetViewState().first;
        ASSERT_TRUE(widgets::FnKeyBar::DispatchKey(code, 0x40000000));
        // Repeats that do not run the command leave the window where it was and are not recorded,
        // so steps holds one entry per run.
        if (buffer->GetViewState().first != before) {
            steps.push_back(buffer->GetViewState().first - before);
        }
    }
    // The command is a member of the local graph while the key bar is global, so the pointer must
    // be withdrawn before the graph is destroyed, which happens ahead of TearDown.
    widgets::FnKeyBar::ForgetHandler(command);
    const std::vector<int> expected{perPixel, perPixel, perPixel, perPixel, perPixel, 2 * perPixel, 2 * perPixel};
    EXPECT_EQ(steps, expected);
    EXPECT_EQ(buffer->GetViewState().last - buffer->GetViewState().first, 3 * pixels);
}

TEST_F(NavigationTest, CommandsRunOnlyWhenTheirTestPassesAndRedrawWhenShown)
{
    auto buffer = MakeFilled(DATA_TYPE_SPEC, 100);
    NavGraph graph;
    Attach(graph, *buffer, 0, 99, 50);
    graph.ShowAt({0, 0, 300, 200}, 0);
    // Taken after ShowAt, so that only redraws caused by the commands are counted.
    const int drawn = graph.curvesDrawn;

    graph.GetCommand(1).Invoke();  // zoom in
    EXPECT_EQ(buffer->GetViewState().last - buffer->GetViewState().first + 1, 50);
    graph.GetCommand(0).Invoke();  // zoom out
    EXPECT_EQ(buffer->GetViewState().first, 0);
    EXPECT_EQ(buffer->GetViewState().last, 99);
    EXPECT_EQ(graph.curvesDrawn, drawn + 2);

    // All lines shown: zoom out and scrolling do nothing, not even a redraw.
    graph.GetCommand(0).Invoke();
    graph.GetCommand(6).Invoke();
    graph.GetCommand(7).Invoke();
    EXPECT_EQ(graph.curvesDrawn, drawn + 2);

    // The cursor form leaves automatic cursor mode first; without a renderer it moves one line.
    const int stops = graph.autoCursorStops;
    graph.CursorRightBy(5);
    EXPECT_EQ(buffer->GetViewState().cursor, 51);
    EXPECT_EQ(graph.autoCursorStops, stops + 1);

    // Command 25 does nothing in the base.
    graph.GetCommand(24).Invoke();
    // The third redraw belongs to the cursor move above; the command that does nothing adds none.
    EXPECT_EQ(graph.curvesDrawn, drawn + 3);
}

TEST_F(NavigationTest, SetCursorLineClampsAndTellsListenersAndLinkedGraphs)
{
    auto buffer = MakeFilled(DATA_TYPE_SPEC, 100);
    auto other = MakeFilled(DATA_TYPE_SPEC, 100);
    NavGraph graph;
    NavGraph linked;
    Attach(graph, *buffer, 0, 99, 10);
    Attach(linked, *other, 0, 99, 10);
    graph.LinkGraph(&linked);
    int heard = 0;
    graph.AddCursorListener([&](CGraph&) { ++heard; });

    // The line is clamped before it is passed on, so the linked graph gets 99 and not 250, and the
    // listener hears of the move once.
    graph.SetCursorLine(250);
    EXPECT_EQ(buffer->GetViewState().cursor, 99);
    EXPECT_EQ(other->GetViewState().cursor, 99);
    EXPECT_EQ(heard, 1);
    graph.SetCursorLine(-4);
    EXPECT_EQ(buffer->GetViewState().cursor, 0);
    EXPECT_EQ(other->GetViewState().cursor, 0);
}

TEST_F(NavigationTest, HistoryTimeWithoutAStoredBlockLeavesTheGraphEmpty)
{
    GetGraphHistoryState().historyMode = true;
    GetGraphHistoryState().cursorTime = 123456789;
    auto buffer = MakeFilled(DATA_TYPE_SPEC, 100);
    NavGraph graph;
    ASSERT_TRUE(graph.Create(&graphWnd, buffer.get()));
    graph.ShowAt({0, 0, 300, 100}, 0);

    // No stored block at the time: the buffer is empty, so is the graph.
    EXPECT_TRUE(graph.RefreshAtHistoryTime(false));
    EXPECT_TRUE(graph.emptyAtHistoryTime);
    EXPECT_FALSE(graph.shown);
    // The graph is already empty for this time, so there is nothing left to change and the answer
    // is false.
    EXPECT_FALSE(graph.RefreshAtHistoryTime(false));

    // Forced: read and recomputed even without a block.
    const int recomputes = graph.recomputes;
    EXPECT_TRUE(graph.RefreshAtHistoryTime(true));
    EXPECT_FALSE(graph.emptyAtHistoryTime);
    EXPECT_TRUE(graph.historyRefreshed);
    EXPECT_EQ(graph.recomputes, recomputes + 1);

    // A record measurement never shows a stored block.
    auto record = MakeFilled(DATA_TYPE_RECORD, 100);
    NavGraph recordGraph;
    ASSERT_TRUE(recordGraph.Create(&graphWnd, record.get()));
    // Even the forced call, which filled the spectrum graph above, leaves a record graph empty.
    EXPECT_TRUE(recordGraph.RefreshAtHistoryTime(true));
    EXPECT_TRUE(recordGraph.emptyAtHistoryTime);

    // Without a trend renderer or a stored history there is no block to step to.
    std::uint64_t time = 7;
    EXPECT_FALSE(graph.FindStoredBlockLeft(time, 10));
    EXPECT_FALSE(graph.FindStoredBlockRight(time, 10));
    // The time is an in and out parameter; a search that finds nothing must leave it as it was.
    EXPECT_EQ(time, 7u);
}

TEST_F(NavigationTest, WindowFromValuesAndDelta)
{
    auto buffer = MakeFilled(DATA_TYPE_SPEC, 100);
    auto other = MakeFilled(DATA_TYPE_SPEC, 100);
    NavGraph graph;
    NavGraph linked;
    Attach(graph, *buffer, 0, 99, 50);
    Attach(linked, *other, 0, 99, 50);
    buffer->GetViewState().Reset(100, 0.5, 0.0);
    other->GetViewState().Reset(100, 0.5, 0.0);
    graph.LinkGraph(&linked);

    graph.SetXWindowFromValues(10.2, 20.9);
    EXPECT_EQ(buffer->GetViewState().first, 20);
    EXPECT_EQ(buffer->GetViewState().last, 41);
    EXPECT_EQ(other->GetViewState().first, 20);
    EXPECT_EQ(other->GetViewState().last, 41);

    // Past the valid lines: normalised.
    graph.SetXWindowFromValues(40.0, 60.0);
    EXPECT_EQ(buffer->GetViewState().first, 59);
    EXPECT_EQ(buffer->GetViewState().last, 99);

    // A spacing of 0 counts as not set and is replaced by the buffer's default, while a spacing
    // that is already set must survive the second call.
    buffer->GetViewState().spacing = 0;
    graph.EnsureDelta();
    EXPECT_EQ(buffer->GetViewState().spacing, buffer->DefaultLineCount());
    EXPECT_GE(buffer->GetViewState().spacing, 1);
    buffer->GetViewState().spacing = 6;
    graph.EnsureDelta();
    EXPECT_EQ(buffer->GetViewState().spacing, 6);

    graph.ClearLineCount();
    EXPECT_EQ(buffer->GetViewState().count, 0);
}

// ---- band ranges ----------------------------------------------------------------------------------

class BandRangeTest : public NavigationTest {
protected:
    void SetUp() override
    {
        NavigationTest::SetUp();
        // MakeFilled is not used here, because the line count has to come from the settings and
        // those are changed first.
        buffer = MakeBuffer(DATA_TYPE_SPEC, 0, 1, 1);
        DataCellTypeParam& settings = buffer->GetLiveSettings();
        // Two full spectra: the second window is range 2.
        settings.block.spectrum.fullSpectrum = true;
        // A block as long as the settings ask for, so that a new band keeps it.
        BlockHeader header;
        header.lineCount = SettingsLineCount(settings);
        ASSERT_TRUE(buffer->SetBlockHeader(header, false, false));
        periodMs = settings.GetSampleIntervalMs();
        for (WindowParam* w : {settings.GetWindow(), settings.GetWindow2()}) {
            ASSERT_NE(w, nullptr);
            // Type 2 is a window kind that has both a shift and a length. The pointers that
            // SetRange and the Lines helpers dereference depend on it.
            w->SetType(2);
        }
        graph.withBand = true;
        graph.bandRenderer.SetArea({0, 0, 100, 100}, 0, false);
        // Band lines run from 0 to 99, so 99 is the highest line and the longest length a range
        // can grow to.
        graph.bandWindow.Reset(100, 1.0, 0.0);
        ASSERT_TRUE(graph.Create(&graphWnd, buffer.get()));
    }
    // Lines of a value in ms, by the half line so that float rounding cannot cut a line.
    void SetRange(int range, double shiftLines, double lengthLines)
    {
        // Range 0 is the first window and any other value the second. The graph's own methods also
        // take 2 for both ranges, which these helpers do not support.
        DataCellTypeParam& s = buffer->GetLiveSettings();
        *(range == 0 ? s.GetWindowShift() : s.GetWindow2Shift()) = float(shiftLines * periodMs);
        *(range == 0 ? s.GetWindowLength() : s.GetWindow2Length()) = float(lengthLines * periodMs);
    }
    double LengthLines(int range) const
    {
        const DataCellTypeParam& s = buffer->GetLiveSettings();
        // Converted back to lines without rounding, so a range that was not touched still shows
        // its half line, such as 5.5, and one that was moved shows a whole number.
        return *(range == 0 ? s.GetWindowLength() : s.GetWindow2Length()) / periodMs;
    }
    double ShiftLines(int range) const
    {
        const DataCellTypeParam& s = buffer->GetLiveSettings();
        return *(range == 0 ? s.GetWindowShift() : s.GetWindow2Shift()) / periodMs;
    }

    // Must stay declared before the graph: members are destroyed in reverse order, and the graph
    // is created over this buffer.
    std::unique_ptr<DataBuffer> buffer;
    NavGraph graph;
    double periodMs = 0.0;
};

TEST_F(BandRangeTest, ShrinkStopsAtOneLineAndGrowAtTheHighestBandLine)
{
    SetRange(0, 10.5, 5.5);
    // The step is 1 + count / 5, so a repeat count of 50 gives 11. Five lines less 11 would be
    // negative and stops at 1; in the next case 95 + 11 = 106 stops at 99.
    graph.ShrinkRange(50, 0);  // a step of 11 lines
    EXPECT_NEAR(LengthLines(0), 1.0, 1e-3);

    SetRange(0, 10.5, 95.5);
    graph.GrowRange(50, 0);
    EXPECT_NEAR(LengthLines(0), 99.0, 1e-3);

    SetRange(0, 10.5, 20.5);
    // The fraction is dropped before the step is added: 20.5 counts as 20 lines and becomes 21.
    // The shift goes from 10.5 to 11 in the same way, and from 11 down to 9 with the step of 2.
    graph.GrowRange(0, 0);
    EXPECT_NEAR(LengthLines(0), 21.0, 1e-3);
    graph.ShiftRangeUp(0, 0);
    EXPECT_NEAR(ShiftLines(0), 11.0, 1e-3);
    graph.ShiftRangeDown(5, 0);  // two lines
    EXPECT_NEAR(ShiftLines(0), 9.0, 1e-3);
}

TEST_F(BandRangeTest, BothRangesMoveTogether)
{
    SetRange(0, 10.5, 5.5);
    SetRange(1, 30.5, 8.5);
    graph.GetCommand(21).Invoke();  // command 22: shift both ranges up
    EXPECT_NEAR(ShiftLines(0), 11.0, 1e-3);
    EXPECT_NEAR(ShiftLines(1), 31.0, 1e-3);
    graph.GetCommand(18).Invoke();  // command 19: shrink range 2
    // The first range still has its half line, which shows that the command did not rewrite it;
    // the second went from 8.5 through 8 to 7.
    EXPECT_NEAR(LengthLines(0), 5.5, 1e-3);
    EXPECT_NEAR(LengthLines(1), 7.0, 1e-3);
}

TEST_F(BandRangeTest, TestsFollowTheBandWindowAndAnswerFalseInHistoryMode)
{
    SetRange(0, 10.5, 5.5);
    SetRange(1, 30.5, 0.9);
    EXPECT_TRUE(graph.CanShiftRangeUp(0));
    EXPECT_TRUE(graph.CanShiftRangeDown(0));
    EXPECT_TRUE(graph.CanGrowRange(0));
    EXPECT_TRUE(graph.CanShrinkRange(0));
    EXPECT_FALSE(graph.CanShrinkRange(1));  // one line long
    EXPECT_TRUE(graph.CanShrinkRange(2));   // either range passes

    // A length of 99 lines already equals the highest band line. The shift may leave the band on
    // either side: it is refused upwards at 198, twice that line, and downwards at -99.
    SetRange(0, 10.5, 99.5);
    EXPECT_FALSE(graph.CanGrowRange(0));
    SetRange(0, 198.5, 5.5);
    EXPECT_FALSE(graph.CanShiftRangeUp(0));
    SetRange(0, -99.5, 5.5);
    EXPECT_FALSE(graph.CanShiftRangeDown(0));

    GetGraphHistoryState().historyMode = true;
    SetRange(0, 10.5, 5.5);
    for (int range = 0; range < 3; ++range) {
        EXPECT_FALSE(graph.CanShiftRangeUp(range));
        EXPECT_FALSE(graph.CanShiftRangeDown(range));
        EXPECT_FALSE(graph.CanGrowRange(range));
        EXPECT_FALSE(graph.CanShrinkRange(range));
    }
    // The command asks its test first, so in history mode the shift keeps even its fraction
    // instead of becoming a whole line.
    graph.GetCommand(12).Invoke();
    EXPECT_NEAR(ShiftLines(0), 10.5, 1e-3);

    // A range whose window kind has no shift and length answers false.
    GetGraphHistoryState().historyMode = false;
    // Asking for both ranges needs both windows to have a shift and a length. Range 2 therefore
    // fails here although range 0 alone passes, unlike above, where one shrinkable range was
    // enough.
    buffer->GetLiveSettings().GetWindow2()->SetType(0);
    EXPECT_FALSE(graph.CanShrinkRange(1));
    EXPECT_FALSE(graph.CanShrinkRange(2));
    EXPECT_TRUE(graph.CanShrinkRange(0));
}

// ---- linked graphs --------------------------------------------------------------------------------

TEST(GraphLinkFamilyTest, TimeAndSpectrumFamilies)
{
    for (int type : {2, 3, 7, 8, 14, 47}) {
        EXPECT_EQ(GraphLinkFamily(type), 1) << type;
    }
    for (int type : {4, 5, 11, 13, 48, 49, 54}) {
        EXPECT_EQ(GraphLinkFamily(type), 2) << type;
    }
    // 0 means no family; graphs of two different types from this group do not link.
    for (int type : {0, 1, 6, 9, 22, 34, 99}) {
        EXPECT_EQ(GraphLinkFamily(type), 0) << type;
    }
}

// Refuses any partner, which shows that a matching type alone does not link two graphs: the
// graph's own IsCompatibleWith has a say as well.
class PickyGraph : public NavGraph {
public:
    bool IsCompatibleWith(CGraph*) override { return false; }
};

TEST_F(NavigationTest, LinkingByMeasurementType)
{
    struct Case {
        const char* name;
        DataType a;
        DataType b;
        bool picky;
        bool linked;
    };
    const Case cases[] = {
        {"spectrum and envelope spectrum", DATA_TYPE_SPEC, DATA_TYPE_DEMOD_SPEC, false, true},
        {"spectrum and time waveform", DATA_TYPE_SPEC, DATA_TYPE_TIME, false, false},
        {"time waveform and orbit", DATA_TYPE_TIME, DATA_TYPE_ORBIT, false, true},
        {"two spectra", DATA_TYPE_SPEC, DATA_TYPE_SPEC, false, true},
        {"two spectra of a kind that refuses", DATA_TYPE_SPEC, DATA_TYPE_SPEC, true, false},
        {"different types outside the families", DATA_TYPE_CEPSTRUM, DATA_TYPE_DENSITY, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto first = MakeFilled(c.a, 100);
        auto second = MakeFilled(c.b, 100);
        std::unique_ptr<NavGraph> graph = c.picky ? std::make_unique<PickyGraph>() : std::make_unique<NavGraph>();
        NavGraph other;
        ASSERT_TRUE(graph->Create(&graphWnd, first.get()));
        ASSERT_TRUE(other.Create(&graphWnd, second.get()));
        graph->LinkGraph(&other);
        // A repeated link and a link to itself must not add an entry; the list still holds one
        // graph, or none where the pair does not match.
        graph->LinkGraph(&other);
        graph->LinkGraph(graph.get());
        EXPECT_EQ(graph->linkedGraphs.size(), c.linked ? 1u : 0u);
        graph->ClearLinks();
        EXPECT_TRUE(graph->linkedGraphs.empty());
    }
}

TEST_F(NavigationTest, LinkedGraphsFollowTheViewAndTheCursorFieldsOfTheSettings)
{
    auto buffer = MakeFilled(DATA_TYPE_SPEC, 100);
    auto other = MakeFilled(DATA_TYPE_SPEC, 100);
    NavGraph graph;
    NavGraph linked;
    Attach(graph, *buffer, 0, 99, 50);
    Attach(linked, *other, 0, 99, 50);
    graph.LinkGraph(&linked);
    graph.ShowAt({0, 0, 300, 100}, 0);
    GraphSettings& mine = buffer->GetMeasSettings().extended;
    // These values differ from those of the other buffer, so each field found there later must
    // have come through the link. The peak list is the exception and stays with its own graph.
    mine.axisX = 1;
    mine.primaryCursor = 2;
    mine.spectrumCursor = 3;
    mine.timeCursor = 1;
    mine.peakList = 1;
    const int linkedDrawn = linked.curvesDrawn;
    const int linkedRecomputes = linked.recomputes;

    graph.GetCommand(1).Invoke();  // zoom in
    const LineWindow& w = buffer->GetViewState();
    const LineWindow& l = other->GetViewState();
    EXPECT_EQ(l.first, w.first);
    EXPECT_EQ(l.last, w.last);
    EXPECT_EQ(l.cursor, w.cursor);
    const GraphSettings& theirs = other->GetMeasSettings().extended;
    EXPECT_EQ(theirs.axisX, 1);
    EXPECT_EQ(theirs.primaryCursor, 2);
    EXPECT_EQ(theirs.spectrumCursor, 3);
    EXPECT_EQ(theirs.timeCursor, 1);
    EXPECT_EQ(theirs.peakList, 0);
    // Not shown: aligned and recomputed, not redrawn.
    EXPECT_GT(linked.recomputes, linkedRecomputes);
    EXPECT_EQ(linked.curvesDrawn, linkedDrawn);

    // With "align graphs" off the other graph stays where it is.
    globals.alignGraphs = false;
    // This graph goes from 50 to 25 lines while the other stays at 50, so the widths differ.
    // NotifyLinkedGraphs still answers 1 for the one linked graph with alignment off.
    graph.GetCommand(1).Invoke();
    EXPECT_NE(l.last - l.first, w.last - w.first);
    EXPECT_EQ(graph.NotifyLinkedGraphs(), 1);
}

TEST_F(NavigationTest, WindowsOfDifferentExtentKeepTheirOwnWindowButFollowTheCursor)
{
    auto buffer = MakeFilled(DATA_TYPE_SPEC, 100);
    auto other = MakeFilled(DATA_TYPE_SPEC, 400);
    NavGraph graph;
    NavGraph linked;
    Attach(graph, *buffer, 0, 99, 10);
    Attach(linked, *other, 0, 399, 10);
    // Reset replaces what Attach stored and gives the two axes different steps and ends, 99
    // against 199.5, so the linked graph has to keep its window.
    buffer->GetViewState().Reset(100, 1.0, 0.0);
    other->GetViewState().Reset(400, 0.5, 0.0);
    other->GetViewState().first = 100;
    other->GetViewState().last = 150;
    buffer->GetViewState().spacing = 4;
    graph.LinkGraph(&linked);

    graph.SetCursorLine(30);
    EXPECT_EQ(other->GetViewState().first, 100);
    EXPECT_EQ(other->GetViewState().last, 150);
    EXPECT_EQ(other->GetViewState().cursor, 60);
    EXPECT_EQ(other->GetViewState().spacing, 8);
}

TEST_F(NavigationTest, StopAutoCursorReachesLinkedGraphsOnlyWhenAligned)
{
    auto buffer = MakeFilled(DATA_TYPE_SPEC, 100);
    auto other = MakeFilled(DATA_TYPE_DEMOD_SPEC, 100);
    NavGraph graph;
    NavGraph linked;
    ASSERT_TRUE(graph.Create(&graphWnd, buffer.get()));
    ASSERT_TRUE(linked.Create(&graphWnd, other.get()));
    graph.LinkGraph(&linked);
    graph.StopAutoCursor(true);
    // The two types differ but belong to the same family, so the link exists and the call reaches
    // the other graph once.
    EXPECT_EQ(linked.autoCursorStops, 1);
    globals.alignGraphs = false;
    graph.StopAutoCursor(true);
    EXPECT_EQ(linked.autoCursorStops, 1);
}

TEST_F(NavigationTest, AligningWhileAThreadWritesBlocks)
{
    // Two graphs of one buffer and a third of another, linked both ways; the writer takes the
    // buffers' locks as a measuring thread does.
    auto shared = MakeFilled(DATA_TYPE_SPEC, 100);
    auto other = MakeFilled(DATA_TYPE_DEMOD_SPEC, 100);
    NavGraph a;
    NavGraph b;
    NavGraph c;
    Attach(a, *shared, 0, 99, 50);
    Attach(b, *shared, 0, 99, 50);
    Attach(c, *other, 0, 99, 50);
    // Offers each graph to all three, itself included; its own entry is refused, which leaves two
    // links per graph and cycles between them that a notification must not follow endlessly.
    for (NavGraph* g : {&a, &b, &c}) {
        for (NavGraph* h : {&a, &b, &c}) {
            g->LinkGraph(h);
        }
    }
    ASSERT_EQ(a.linkedGraphs.size(), 2u);

    std::atomic<int> written{0};
    std::thread writer([&] {
        BlockHeader header;
        header.lineCount = 100;
        for (int i = 0; i < 300; ++i) {
            for (DataBuffer* buffer : {shared.get(), other.get()}) {
                // The lock covers the header and the cursor together and is released before the
                // next buffer is taken, so the writer never holds both locks at once.
                std::lock_guard lock(buffer->Mutex());
                header.averages = i;
                buffer->SetBlockHeader(header, false, false);
                buffer->GetViewState().cursor = i % 100;
            }
            ++written;
        }
    });
    // The calls below are made without taking a lock here, so the graph methods have to do their
    // own locking. The three graphs take turns, which brings in both the shared buffer and the
    // separate one.
    for (int i = 0; i < 300; ++i) {
        NavGraph& g = i % 3 == 0 ? a : (i % 3 == 1 ? b : c);
        g.SetCursorLine(i % 100);
        g.MoveLeftXBy(0);
        g.NotifyLinkedGraphs();
    }
    writer.join();
    EXPECT_EQ(written.load(), 300);
    std::lock_guard lock(shared->Mutex());
    const LineWindow& w = shared->GetViewState();
    // Which thread wrote the cursor last is not fixed, so only the rule that holds for any
    // interleaving is checked: the window lies within the valid lines.
    EXPECT_LE(w.min, w.first);
    EXPECT_LE(w.last, w.max);
}

// ---- properties -----------------------------------------------------------------------------------

TEST_F(NavigationTest, PropertiesDialogCancelChangesNothingAndOkApplies)
{
    auto buffer = MakeFilled(DATA_TYPE_SPEC, 100);
    auto other = MakeFilled(DATA_TYPE_SPEC, 100);
    NavGraph graph;
    NavGraph linked;
    Attach(graph, *buffer, 0, 99, 20);
    Attach(linked, *other, 0, 99, 20);
    buffer->GetViewState().spacing = 3;
    graph.LinkGraph(&linked);

    // No dialog registered: nothing opens.
    EXPECT_FALSE(graph.ShowProperties());

    GraphPropertiesInput seen;
    // Captured by reference, so one registered handler plays Cancel first and OK later.
    bool confirm = false;
    auto registration = EditGraphProperties().Register([&](const GraphPropertiesInput& in, GraphPropertiesResult& out) {
        seen = in;
        // The result is filled in on Cancel too; this proves that the graph ignores it unless the
        // handler returns true.
        out.cursorChanged = true;
        out.cursorLine = 70;
        out.delta = 9;
        out.settings = in.settings;
        out.settings.axisX = 1;
        return confirm;
    });

    // A copy, not a reference, since it is compared with the same record after the dialog has been
    // cancelled.
    const GraphSettings before = buffer->GetMeasSettings().extended;
    const int stops = graph.autoCursorStops;
    EXPECT_FALSE(graph.ShowProperties());
    EXPECT_EQ(seen.buffer, buffer.get());
    EXPECT_TRUE(seen.hasCursor);
    EXPECT_EQ(seen.cursorLine, 20);
    EXPECT_EQ(seen.delta, 3);
    // The span is last - first, one less than the 100 lines shown.
    EXPECT_EQ(seen.lineSpan, 99);
    EXPECT_TRUE(seen.mayChangeView);
    EXPECT_FALSE(seen.hasBandCursor);
    EXPECT_EQ(buffer->GetViewState().cursor, 20);
    EXPECT_EQ(buffer->GetViewState().spacing, 3);
    EXPECT_TRUE(SettingsRecordsEqual(buffer->GetMeasSettings().extended, before));
    EXPECT_EQ(other->GetViewState().cursor, 20);
    EXPECT_EQ(graph.autoCursorStops, stops);

    confirm = true;
    EXPECT_TRUE(graph.ShowProperties());
    EXPECT_EQ(buffer->GetViewState().cursor, 70);
    EXPECT_EQ(buffer->GetViewState().spacing, 9);
    EXPECT_EQ(buffer->GetMeasSettings().extended.axisX, 1);
    // Taking over the result stops the automatic cursor once, since it would otherwise move the
    // cursor away from the line just entered.
    EXPECT_EQ(graph.autoCursorStops, stops + 1);
    EXPECT_EQ(other->GetViewState().cursor, 70);
    EXPECT_EQ(other->GetMeasSettings().extended.axisX, 1);
}

// ---- axis feedback --------------------------------------------------------------------------------

TEST(AxeFeedbackAbscissaTest, MouseZoomPastTheLastValidLineEndsThere)
{
    LineWindow w;
    w.Reset(100, 1.0, 0.0);
    Axe axis;
    axis.SetRange(0, 99);
    axis.SetPixelExtent(0, 500);
    Axe stacked;
    stacked.SetRange(0, 99);
    AxeFeedbackAbscissa feedback;
    // The second axis is stacked with the first and has to follow the lines that result, not the
    // raw mouse range.
    feedback.SetAxes(&axis, &stacked);
    feedback.SetTarget(&w, false);

    feedback.OnRange(&axis, 70.2, 129.6);
    EXPECT_EQ(w.last, 99);
    EXPECT_EQ(w.first, 39);
    EXPECT_DOUBLE_EQ(stacked.FixedLow(), 39.0);
    EXPECT_DOUBLE_EQ(stacked.FixedHigh(), 99.0);
    EXPECT_DOUBLE_EQ(axis.FixedHigh(), 99.0);

    feedback.OnRange(&axis, 10.4, 30.6);
    EXPECT_EQ(w.first, 10);
    EXPECT_EQ(w.last, 31);
    EXPECT_DOUBLE_EQ(stacked.FixedLow(), 10.0);
    EXPECT_DOUBLE_EQ(stacked.FixedHigh(), 31.0);

    // A speed-controlled measurement showing all its lines rounds the axis end; zoomed, it does not.
    stacked.SetRangeMode(RangeFixed);
    // The second argument marks the speed-controlled case. With all lines shown the axis end goes
    // from 99 up to 100, while the line window itself still ends at 99.
    feedback.SetTarget(&w, true);
    feedback.OnRange(&axis, -5.0, 120.0);
    EXPECT_EQ(w.first, 0);
    EXPECT_EQ(w.last, 99);
    EXPECT_DOUBLE_EQ(stacked.FullHigh(), 100.0);
    feedback.OnRange(&axis, 10.0, 31.0);
    EXPECT_DOUBLE_EQ(stacked.FullHigh(), 31.0);
}

}  // namespace
}  // namespace k6120::graphtest
