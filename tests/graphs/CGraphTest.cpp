/*
 * Takes a graph window through its life with a data buffer: creation, reading, showing, painting,
 * mouse input and commands. A test makes a buffer, usually fills a block with status, speed and
 * averages, and passes it to Create together with the parent window. Refresh then reads the block,
 * but nothing is painted until ShowAt has given the graph a place. TestGraph counts recomputes and
 * curve drawings, and an installed view records the mouse calls it gets. Input comes through the
 * driver, and the messages sent in answer are counted at graphWnd for activation and at main for
 * view changes.
 */
#include "graphs/CGraph.hpp"

#include "GraphTestKind.hpp"
#include "buffers/DataBuffer.hpp"
#include "expr/BufferAlarmLimits.hpp"
#include "text/TextCatalogue.hpp"
#include "units/UserUnits.hpp"
#include "utils/ReportError.hpp"
#include "widgets/GuiMetrics.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace k6120::graphtest {
namespace {

using gui::Point;
using gui::Rect;

class CGraphTest : public GraphFixture {};

// ---- status message ---------------------------------------------------------------------------------

TEST_F(CGraphTest, StatusMessageTakesTheFirstMatchingRow)
{
    struct Case {
        const char* name;
        DataType type;
        std::uint8_t channel2;
        // Several flags may be set at once; the order of the message rows, not the order of the
        // bits, decides which text is shown.
        std::uint32_t status;
        // Flag 0x80 has two texts: "No speed" when the speed is 0 and "Low speed" when the shaft
        // does turn, as at 12.5.
        double speed;
        std::wstring expected;
    };
    // Texts number channels from 1, while buffers count from 0. An orbit with channels 0 and 3
    // thus reports bit 0x1 as "overload 1" and bit 0x2 as "overload 4", and both bits share one
    // message. A flag for a third position is dropped when the buffer has only two channels. Rows
    // that combine flags fix the precedence, such as stream error before ICP error before
    // overload.
    const Case cases[] = {
        {"no flags", DATA_TYPE_SPEC, 1, 0, 0.0, L""},
        {"no speed", DATA_TYPE_SPEC, 1, 0x80, 0.0, L"No speed"},
        {"low speed", DATA_TYPE_SPEC, 1, 0x80, 12.5, L"Low speed"},
        {"overload on the second position", DATA_TYPE_ORBIT, 3, 0x2, 25.0, L"overload 4"},
        {"overload on both positions", DATA_TYPE_ORBIT, 3, 0x1 | 0x2, 25.0, L"overload 1, 4"},
        {"ICP before overload", DATA_TYPE_ORBIT, 3, 0x8 | 0x1, 25.0, L"ICP error 4"},
        {"stream before everything", DATA_TYPE_ORBIT, 3, 0x8000 | 0x4 | 0x80, 0.0, L"Stream error"},
        {"end of record before ICP", DATA_TYPE_ORBIT, 3, 0x10000 | 0x4, 0.0, L"End of Record"},
        {"overload before low speed", DATA_TYPE_SPEC, 1, 0x1 | 0x80, 0.0, L"overload 1"},
        {"third position without a third channel", DATA_TYPE_ORBIT, 3, 0x20 | 0x10, 0.0, L""},
        {"high speed", DATA_TYPE_SPEC, 1, 0x100, 0.0, L"High speed"},
        {"machine before condition", DATA_TYPE_SPEC, 1, 0x20000 | 0x40000, 0.0, L"Machine not running"},
        {"speed condition before trigger", DATA_TYPE_SPEC, 1, 0x200000 | 0x80000, 0.0, L"Speed condition not met"},
        {"control cell", DATA_TYPE_SPEC, 1, 0x400000, 0.0, L"Control cell error"},
        {"waiting for the button has no row", DATA_TYPE_SPEC, 1, 0x100000, 0.0, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto buffer = MakeBuffer(c.type, 0, c.channel2, 1);
        // The averages stay 0 because averaging progress suppresses the message, as the next test
        // shows.
        Fill(*buffer, c.status, c.speed, 0);
        TestGraph graph;
        ASSERT_TRUE(graph.Create(&graphWnd, buffer.get()));
        graph.Refresh();
        graph.BuildStatusMessage();
        EXPECT_EQ(graph.statusMessage, c.expected);
        // The colour matters only together with a text, so it is not checked for the rows without
        // a message.
        if (!c.expected.empty()) {
            EXPECT_EQ(graph.statusColour, widgets::GetGuiMetrics().Colour(SchemeColour::TextError));
        }
    }
}

TEST_F(CGraphTest, AveragingProgressDrawsCurvesDespiteAStatusFlag)
{
    struct Case {
        const char* name;
        std::int32_t averages;
        std::int32_t seconds;
        int curves;
        std::wstring message;
    };
    // A status flag replaces the curves by its message only while no progress is reported. Two
    // averages done, or three seconds of averaging with none done yet, are each enough to draw the
    // curve and leave the message empty.
    const Case cases[] = {
        {"no progress: the message", 0, 0, 0, L"overload 1"},
        {"averages done", 2, 0, 1, L""},
        {"averaging seconds", 0, 3, 1, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto buffer = MakeBuffer(DATA_TYPE_SPEC, 0, 1, 4);
        Fill(*buffer, 0x1, 0.0, c.averages, c.seconds);
        TestGraph graph;
        ASSERT_TRUE(graph.Create(&graphWnd, buffer.get()));
        // A graph without a place draws no curves, so it has to be shown before drawings can be
        // counted.
        graph.ShowAt({0, 0, 300, 200}, 0);
        // Showing may already have drawn, so the counter restarts here and covers the refresh
        // alone.
        graph.curvesDrawn = 0;
        graph.Refresh();
        EXPECT_EQ(graph.curvesDrawn, c.curves);
        EXPECT_EQ(graph.statusMessage, c.message);
    }
}

// ---- header -----------------------------------------------------------------------------------------

TEST_F(CGraphTest, HeaderShowsAveragingAndSpeed)
{
    struct Case {
        const char* name;
        std::uint32_t numAvg;
        // A solo graph hides the averaging text when only one average is configured, since "1/1"
        // would tell nothing.
        bool solo;
        std::int32_t averages;
        double speed;
        bool speedShown;
        std::wstring averaging;
    };
    // The text is averages done over averages configured, and a configured count of 0 is read as
    // 1, giving "1/1" and not "1/0".
    const Case cases[] = {
        {"2 of 5 with a speed", 5, false, 2, 25.0, true, L"2/5"},
        {"one average, not solo", 1, false, 1, 25.0, true, L"1/1"},
        {"one average, solo", 1, true, 1, 25.0, true, L""},
        {"count 0 counts as 1", 0, false, 1, 25.0, true, L"1/1"},
        {"speed off", 5, false, 3, 25.0, false, L"3/5"},
        {"speed 0", 5, false, 2, 0.0, true, L"2/5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto buffer = MakeBuffer(DATA_TYPE_SPEC, 0, 1, c.numAvg);
        Fill(*buffer, 0, c.speed, c.averages);
        TestGraph graph;
        graph.solo = c.solo;
        graph.speedShown = c.speedShown;
        ASSERT_TRUE(graph.Create(&graphWnd, buffer.get()));
        graph.Refresh();
        EXPECT_EQ(graph.averagingText, c.averaging);
        const std::wstring right = graph.GetHeaderRightText();
        if (!c.speedShown) {
            EXPECT_EQ(right, c.averaging);
        } else if (c.speed == 0.0) {
            // A speed of 0 is shown as a dash in front of the unit, here without comparing the
            // averaging part again.
            EXPECT_EQ(graph.speedText, L"-" + GetSpeedUnitText());
        } else {
            // The averaging, a semicolon without blank, then the speed in the user's unit.
            ASSERT_FALSE(c.averaging.empty() && right.empty());
            const std::wstring expectedStart = c.averaging.empty() ? L"25" : c.averaging + L";25";
            // With the start position 0, rfind can match only at the beginning, so this is a
            // prefix test. It leaves open which decimals follow the 25.
            EXPECT_EQ(right.rfind(expectedStart, 0), 0U) << std::string(right.begin(), right.end());
            EXPECT_TRUE(right.ends_with(GetSpeedUnitText()));
        }
    }
}

TEST_F(CGraphTest, SpeedOverrideReplacesTheBlockSpeed)
{
    auto buffer = MakeBuffer(DATA_TYPE_SPEC, 0, 1, 1);
    Fill(*buffer, 0, 10.0, 1);
    // The override takes effect at once, with no refresh in between, because GetShownSpeed looks
    // at the buffer when it is called.
    buffer->SetSpeedOverride(true, 30.0);
    TestGraph graph;
    ASSERT_TRUE(graph.Create(&graphWnd, buffer.get()));
    EXPECT_DOUBLE_EQ(graph.GetShownSpeed(), 30.0);
    // The flag decides, not the number: the value is still 30, yet the block's own speed of 10
    // comes back.
    buffer->SetSpeedOverride(false, 30.0);
    EXPECT_DOUBLE_EQ(graph.GetShownSpeed(), 10.0);
}

TEST_F(CGraphTest, SpeedKindsShowNoSpeed)
{
    auto buffer = MakeBuffer(DATA_TYPE_SPEED, 0, 1, 1);
    // The block does carry a speed of 25, so the empty text below comes from the data type and not
    // from a missing value.
    Fill(*buffer, 0, 25.0, 1);
    TestGraph graph;
    ASSERT_TRUE(graph.Create(&graphWnd, buffer.get()));
    graph.Refresh();
    EXPECT_TRUE(graph.speedText.empty());
}

TEST_F(CGraphTest, TitlePrefixComesFromThePlaceOrTheCustomTitle)
{
    auto buffer = MakeBuffer(DATA_TYPE_SPEC, 0, 1, 1);
    TestGraph graph;
    ASSERT_TRUE(graph.Create(&graphWnd, buffer.get()));
    ASSERT_FALSE(graph.title.empty());
    graph.ShowAt({0, 0, 200, 100}, 0);
    // The place is counted from 0 but shown from 1, so index 0 becomes "1 ".
    EXPECT_EQ(graph.titlePrefix, L"1 ");
    EXPECT_EQ(graph.GetHeaderTitleText(), L"1 " + graph.title);
    // Hiding the prefix works on the next call for the header text and needs no new ShowAt.
    graph.titlePrefixShown = false;
    EXPECT_EQ(graph.GetHeaderTitleText(), graph.title);

    graph.SetTitleText(L"Pump A: ");
    graph.ShowAt({0, 0, 200, 100}, 3);
    EXPECT_EQ(graph.graphIndex, 3);
    // A custom title takes the place of the number, which would have been "4 " for index 3.
    EXPECT_EQ(graph.titlePrefix, L"Pump A: ");
}

TEST_F(CGraphTest, ReadBufferTakesChannelsColoursAndUnit)
{
    auto buffer = MakeBuffer(DATA_TYPE_ORBIT, 5, 2, 1);
    TestGraph graph;
    ASSERT_TRUE(graph.Create(&graphWnd, buffer.get()));
    // The sizes are settled by assertions before single entries are read by index.
    ASSERT_EQ(graph.channels, (std::vector<std::uint8_t>{5, 2}));
    ASSERT_EQ(graph.curveColours.size(), 2U);
    // Colours follow the position of the curve and not its channel: channels 5 and 2 get signals 1
    // and 2.
    EXPECT_EQ(graph.curveColours[0], &widgets::GetGuiMetrics().Signal(1));
    EXPECT_EQ(graph.curveColours[1], &widgets::GetGuiMetrics().Signal(2));
    EXPECT_FALSE(graph.noUnit);
    EXPECT_FALSE(graph.unitText.empty());
    // The read resets the line window's count so that the kind sets it up anew.
    EXPECT_EQ(buffer->GetViewState().count, 0);
}

TEST_F(CGraphTest, RefreshOfAGraphNeverShownReadsButDrawsNothing)
{
    auto buffer = MakeBuffer(DATA_TYPE_SPEC, 0, 1, 1);
    Fill(*buffer, 0, 0.0, 1);
    TestGraph graph;
    ASSERT_TRUE(graph.Create(&graphWnd, buffer.get()));
    // Emptying the title first proves that the refresh reads the buffer again, because only a new
    // read can fill it.
    graph.title.clear();
    graph.Refresh();
    EXPECT_FALSE(graph.title.empty());
    // One recompute after both calls means that Create alone reads the buffer but does not
    // recompute.
    EXPECT_EQ(graph.recomputes, 1);
    EXPECT_EQ(graph.curvesDrawn, 0);
    // The new-data flag is cleared all the same.
    EXPECT_FALSE(buffer->IsChanged());
}

// ---- frame ------------------------------------------------------------------------------------------

TEST_F(CGraphTest, FrameColourFollowsActiveAndChannel)
{
    // The two channels differ, so the case with the channel colour can show that the first one
    // decides.
    auto buffer = MakeBuffer(DATA_TYPE_ORBIT, 6, 3, 1);
    TestGraph graph;
    ASSERT_TRUE(graph.Create(&graphWnd, buffer.get()));
    graph.ShowAt({0, 0, 200, 120}, 0);
    const auto& m = widgets::GetGuiMetrics();
    // The content sits inside the frame; the header line on top of the plot.
    EXPECT_EQ(graph.headerRect, (Rect{3, 3, 197, 3 + graph.lineHeight}));
    EXPECT_EQ(graph.plotLeft, 3);
    EXPECT_EQ(graph.plotRight, 197);
    EXPECT_EQ(graph.plotTop, 3 + graph.lineHeight);
    // The frame takes 3 pixels on each side: 120 - 3 = 117 below and 200 - 3 = 197 on the right.
    EXPECT_EQ(graph.plotBottom, 117);

    struct Case {
        const char* name;
        bool active;
        bool highlighted;
        bool channelColour;
        gui::COLORREF expected;
    };
    const Case cases[] = {
        {"active and highlighted", true, true, false, m.Colour(SchemeColour::GraphSelected)},
        {"active, not highlighted", true, false, false, m.Colour(SchemeColour::GraphNotSelected)},
        {"inactive", false, false, false, m.Colour(SchemeColour::GraphNotSelected)},
        {"first channel's colour", true, true, true, widgets::GetGdiResourceSet().colorSets[2].colour},
    };
    // If both scheme colours were equal, the cases for active and inactive could not be told
    // apart, so the test would prove nothing.
    ASSERT_NE(m.Colour(SchemeColour::GraphSelected), m.Colour(SchemeColour::GraphNotSelected));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The flag is set ahead of the two SetShown calls so that the repaint they cause already
        // uses it.
        graph.frameInChannelColour = c.channelColour;
        graph.SetShown(!c.active, c.highlighted);  // force a change
        graph.SetShown(c.active, c.highlighted);
        const gui::Bitmap& picture = graph.Picture();
        // The points cover the outer corners and the innermost pixels of the frame: column 2 on
        // the left and row 117 at the bottom. A frame thinner than 3 pixels would miss one of
        // them.
        for (const Point p : {Point{0, 0}, Point{2, 60}, Point{199, 119}, Point{100, 117}}) {
            EXPECT_EQ(picture.Pixel(p.x, p.y), c.expected) << p.x << "," << p.y;
        }
        // Inside the 3-pixel frame the background shows.
        EXPECT_EQ(picture.Pixel(3, 116), m.Colour(SchemeColour::Background));
    }
}

TEST_F(CGraphTest, UnframedGraphUsesTheWholeWindow)
{
    auto buffer = MakeBuffer(DATA_TYPE_SPEC, 0, 1, 1);
    TestGraph graph;
    // The frame and margin settings are made before Create and ShowAt, so the first layout already
    // follows them.
    graph.framed = false;
    graph.topMargin = 4;
    ASSERT_TRUE(graph.Create(&graphWnd, buffer.get()));
    graph.ShowAt({0, 0, 200, 120}, 0);
    EXPECT_EQ(graph.plotLeft, 0);
    EXPECT_EQ(graph.plotRight, 200);
    // The margin of 4 moves the header and the plot below it down, while the sides and the lower
    // edge stay at the window's border.
    EXPECT_EQ(graph.headerRect.top, 4);
    EXPECT_EQ(graph.plotTop, 4 + graph.lineHeight);
    EXPECT_EQ(graph.plotBottom, 120);
    EXPECT_EQ(graph.Picture().Pixel(0, 119), widgets::GetGuiMetrics().Colour(SchemeColour::Background));
}

// ---- mouse ------------------------------------------------------------------------------------------

TEST_F(CGraphTest, ClickOfAnInactiveGraphAsksToBeActive)
{
    auto buffer = MakeBuffer(DATA_TYPE_SPEC, 0, 1, 1);
    Fill(*buffer, 0, 0.0, 1);
    TestGraph graph;
    auto* view = graph.InstallView();
    ASSERT_TRUE(graph.Create(&graphWnd, buffer.get()));
    // The window starts at (10, 20) in the parent, so a click at (60, 70) reaches the view as (50,
    // 50).
    graph.ShowAt({10, 20, 410, 320}, 2);
    driver.RunUntilIdle();

    driver.Click({60, 70});
    ASSERT_EQ(graphWnd.Count(WM_GRAPH_ACTIVATE), 1);
    // The message carries the place index given to ShowAt, which lets the parent find the graph to
    // activate.
    EXPECT_EQ(graphWnd.Last(WM_GRAPH_ACTIVATE).lParam, 2);
    ASSERT_EQ(view->downs.size(), 1U);
    EXPECT_EQ(view->downs[0], (Point{50, 50}));
    // A click that only asks for activation must leave the cursor where it is, so the view is not
    // asked for a line.
    EXPECT_EQ(view->cursorQueries, 0);
    // The mouse capture has to be free again after the click, or later input would still go to
    // this graph.
    EXPECT_EQ(gui::Window::GetCapture(), nullptr);

    // The pause separates the two gestures; without it the next press could pair up with the click
    // above.
    driver.Advance(1000);  // no double click
    driver.DoubleClick({60, 70});
    EXPECT_EQ(graphWnd.Count(WM_GRAPH_DOUBLE_CLICK), 1);
    EXPECT_EQ(graphWnd.Last(WM_GRAPH_DOUBLE_CLICK).lParam, 2);
}

TEST_F(CGraphTest, ClickOfTheActiveGraphPlacesTheCursor)
{
    auto buffer = MakeBuffer(DATA_TYPE_SPEC, 0, 1, 1);
    buffer->GetViewState().Reset(100, 1.0, 0.0);
    TestGraph graph;
    auto* view = graph.InstallView();
    // The view answers each cursor query with this line, so 42 in the view state shows that the
    // answer was stored.
    view->cursorLine = 42;
    ASSERT_TRUE(graph.Create(&graphWnd, buffer.get()));
    // Create reads the buffer and sets the count of the line window to 0, so the 100 lines have to
    // be set up a second time.
    buffer->GetViewState().Reset(100, 1.0, 0.0);
    graph.ShowAt({10, 20, 410, 320}, 0);
    // Only an active graph places its cursor on a click; this call replaces the activation the
    // parent would perform.
    graph.SetShown(true, true);
    int told = 0;
    graph.AddCursorListener([&](CGraph&) { ++told; });
    driver.RunUntilIdle();

    driver.Click({60, 70});
    EXPECT_EQ(graphWnd.Count(WM_GRAPH_ACTIVATE), 0);
    EXPECT_EQ(buffer->GetViewState().cursor, 42);
    // The listener hears of the click once, not separately for press and release.
    EXPECT_EQ(told, 1);
    // Without data the view is handed (-1, -1).
    ASSERT_EQ(view->downs.size(), 1U);
    // No block was filled in here, so the same click that gave (50, 50) in the test above gives no
    // usable point.
    EXPECT_EQ(view->downs[0], (Point{-1, -1}));
}

TEST_F(CGraphTest, DragChangingTheViewTellsTheMainWindow)
{
    auto buffer = MakeBuffer(DATA_TYPE_SPEC, 0, 1, 1);
    Fill(*buffer, 0, 0.0, 1);
    TestGraph graph;
    graph.canMove = true;
    auto* view = graph.InstallView();
    ASSERT_TRUE(graph.Create(&graphWnd, buffer.get()));
    graph.ShowAt({10, 20, 410, 320}, 0);
    driver.RunUntilIdle();

    // The view reports whether the drag changed anything. On false the drag still reaches it, but
    // the main window hears nothing.
    view->changes = false;
    driver.Drag({60, 70}, {90, 75});
    ASSERT_EQ(view->drags.size(), 1U);
    EXPECT_EQ(view->drags[0].first, (Point{50, 50}));
    // Both points are in window coordinates: (90 - 10, 75 - 20) = (80, 55).
    EXPECT_EQ(view->drags[0].second, (Point{80, 55}));
    EXPECT_EQ(main.Count(WM_GRAPH_VIEW_CHANGED), 0);

    view->changes = true;
    const int redraws = graph.curvesDrawn;
    driver.Drag({60, 70}, {30, 70});
    ASSERT_EQ(view->drags.size(), 2U);
    ASSERT_EQ(main.Count(WM_GRAPH_VIEW_CHANGED), 1);
    EXPECT_EQ(main.Last(WM_GRAPH_VIEW_CHANGED).wParam, 2U);
    // One reported change costs exactly one redraw and one message.
    EXPECT_EQ(graph.curvesDrawn, redraws + 1);
}

TEST_F(CGraphTest, FailingDragIsLoggedAndReleasesTheLock)
{
    auto buffer = MakeBuffer(DATA_TYPE_SPEC, 0, 1, 1);
    Fill(*buffer, 0, 0.0, 1);
    TestGraph graph;
    graph.canMove = true;
    auto* view = graph.InstallView();
    view->throws = true;
    // With changes set, a drag that succeeded would send the message. Its absence can then only
    // come from the exception.
    view->changes = true;
    ASSERT_TRUE(graph.Create(&graphWnd, buffer.get()));
    graph.ShowAt({10, 20, 410, 320}, 0);
    driver.RunUntilIdle();

    driver.Drag({60, 70}, {90, 75});
    ASSERT_EQ(view->drags.size(), 1U);
    EXPECT_EQ(main.Count(WM_GRAPH_VIEW_CHANGED), 0);
    // A measuring thread can take the buffer's lock again.
    bool locked = false;
    // The lock is tried from a second thread because the thread that owns a mutex may not test it
    // with try_lock, or may simply get it again if it is recursive.
    std::thread other([&] {
        locked = buffer->Mutex().try_lock();
        if (locked) {
            buffer->Mutex().unlock();
        }
    });
    // Joining first makes the result visible here and keeps the two threads from touching the flag
    // at the same time.
    other.join();
    EXPECT_TRUE(locked);
}

TEST_F(CGraphTest, MouseMovesAreCoalesced)
{
    auto buffer = MakeBuffer(DATA_TYPE_SPEC, 0, 1, 1);
    Fill(*buffer, 0, 0.0, 1);
    TestGraph graph;
    graph.canMove = true;
    auto* view = graph.InstallView();
    ASSERT_TRUE(graph.Create(&graphWnd, buffer.get()));
    graph.ShowAt({10, 20, 410, 320}, 0);
    driver.RunUntilIdle();

    // Two moves queued: only the newer reaches the view.
    Inject(gui::InputEvent::Kind::MouseDown, {60, 70});
    // Both moves are queued before any event is handled, which is what lets the newer one replace
    // the older.
    Inject(gui::InputEvent::Kind::MouseMove, {70, 70});
    Inject(gui::InputEvent::Kind::MouseMove, {80, 70});
    driver.RunUntilIdle();
    ASSERT_EQ(view->drags.size(), 1U);
    // The end point belongs to the second move: (80 - 10, 70 - 20) = (70, 50).
    EXPECT_EQ(view->drags[0].second, (Point{70, 50}));

    // A move while the window waits for paint is dropped.
    graph.Invalidate(false);
    Inject(gui::InputEvent::Kind::MouseMove, {90, 70});
    // Exactly one event is handled, so the move arrives while the paint is still pending. Running
    // until idle would paint as well and hide the order under test.
    ASSERT_TRUE(driver.ui().PumpOne(false));
    EXPECT_EQ(view->drags.size(), 1U);

    // Without the button held nothing is dragged.
    Inject(gui::InputEvent::Kind::MouseUp, {90, 70});
    // The release must be handled before the next move is queued, so that the move finds the
    // button up.
    driver.RunUntilIdle();
    Inject(gui::InputEvent::Kind::MouseMove, {95, 70});
    driver.RunUntilIdle();
    EXPECT_EQ(view->drags.size(), 1U);
}

TEST_F(CGraphTest, WheelZoomsAboutThePoint)
{
    auto buffer = MakeBuffer(DATA_TYPE_SPEC, 0, 1, 1);
    Fill(*buffer, 0, 0.0, 1);
    TestGraph graph;
    graph.canZoom = true;
    auto* view = graph.InstallView();
    view->changes = true;
    ASSERT_TRUE(graph.Create(&graphWnd, buffer.get()));
    graph.ShowAt({10, 20, 410, 320}, 0);
    graph.SetFocus();
    driver.RunUntilIdle();

    driver.Wheel({110, 120}, 1);
    driver.Wheel({110, 120}, -1);
    ASSERT_EQ(view->zooms.size(), 2U);
    EXPECT_EQ(view->zooms[0].point, (Point{100, 100}));
    // One notch forward zooms by 1.2 and one back by 5/6. As 1.2 * 5/6 = 1, the two cancel out and
    // the scale does not drift.
    EXPECT_DOUBLE_EQ(view->zooms[0].fx, 1.2);
    EXPECT_DOUBLE_EQ(view->zooms[0].fy, 1.2);
    EXPECT_DOUBLE_EQ(view->zooms[1].fx, 5.0 / 6.0);
    EXPECT_DOUBLE_EQ(view->zooms[1].fy, 5.0 / 6.0);
    EXPECT_EQ(main.Count(WM_GRAPH_VIEW_CHANGED), 2);

    // A graph that cannot zoom leaves the view alone.
    graph.canZoom = false;
    // The count stays at 2, so the permission is asked on each turn of the wheel and not just once
    // at creation.
    driver.Wheel({110, 120}, 1);
    EXPECT_EQ(view->zooms.size(), 2U);
}

// ---- limits notice ----------------------------------------------------------------------------------

TEST_F(CGraphTest, LimitsFileNameShowsForTwoSeconds)
{
    auto buffer = MakeBuffer(DATA_TYPE_SPEC, 0, 1, 1);
    // The second argument is the error code of the limits file; 0 means that it was read without
    // error and only the notice appears.
    buffer->SetAlarmLimitsDefinition(std::make_shared<BufferAlarmLimits>(L"/data/limits/pump.lim", 0));
    TestGraph graph;
    ASSERT_TRUE(graph.Create(&graphWnd, buffer.get()));
    graph.ShowAt({0, 0, 300, 200}, 0);
    // The directories are cut off, leaving just the file name.
    EXPECT_EQ(graph.noticeText, L"pump.lim");
    const int refreshes = graph.recomputes;

    // One millisecond before the two seconds are over the notice has to be there still; the next
    // step of 1 ends it.
    driver.Advance(1999);
    EXPECT_EQ(graph.noticeText, L"pump.lim");
    driver.Advance(1);
    EXPECT_TRUE(graph.noticeText.empty());
    // The end of the notice triggers a single recompute, so the graph is refreshed without its
    // text.
    EXPECT_EQ(graph.recomputes, refreshes + 1);

    // Command 26 shows it again.
    graph.GetCommand(25).Invoke();
    EXPECT_EQ(graph.noticeText, L"pump.lim");
}

TEST_F(CGraphTest, LimitsFileErrorShowsAMessageBox)
{
    std::wstring heading;
    std::wstring message;
    // The handler writes into heading and message by reference. Both are declared before the
    // registration and therefore outlive it.
    auto registration = utils::ErrorMessageBox().Register([&](const std::wstring& h, const std::wstring& t, int) {
        heading = h;
        message = t;
    });
    auto buffer = MakeBuffer(DATA_TYPE_SPEC, 0, 1, 1);
    // An error code other than 0 makes the loading count as failed, and the 12 is the line
    // reported at the end of the message.
    buffer->SetAlarmLimitsDefinition(std::make_shared<BufferAlarmLimits>(L"/data/pump.lim", 27, 12));
    TestGraph graph;
    ASSERT_TRUE(graph.Create(&graphWnd, buffer.get()));
    // The box already appears during Create, before the graph is shown, and its heading names the
    // full path, unlike the notice.
    EXPECT_EQ(heading, texts::Messages.ErrReadFile + L" (/data/pump.lim)");
    EXPECT_TRUE(message.ends_with(L" (line 12)")) << std::string(message.begin(), message.end());
    // The line number is only a suffix, so a longer text means that a description of the error
    // stands before it.
    EXPECT_GT(message.size(), std::wstring(L" (line 12)").size());
    // A failed file gives no notice, since its limits are not in use.
    EXPECT_TRUE(graph.noticeText.empty());
}

// ---- commands and steps -----------------------------------------------------------------------------

TEST_F(CGraphTest, HeightClassOutsideItsListCountsAsZero)
{
    TestGraph graph;
    // Valid classes run from 0 to 4. The values next to that range, 5 and -1, are read as 0 while
    // the stored number is left alone.
    for (const auto& [stored, read] : {std::pair{0, 0}, std::pair{4, 4}, std::pair{5, 0}, std::pair{-1, 0}}) {
        graph.heightClass = stored;
        EXPECT_EQ(graph.GetHeightClass(), read) << stored;
    }
}

TEST_F(CGraphTest, CommandsRepeatExceptTheLastTwo)
{
    TestGraph graph;
    ASSERT_EQ(graph.commands.size(), static_cast<std::size_t>(GRAPH_COMMAND_COUNT));
    for (int i = 0; i < GRAPH_COMMAND_COUNT; ++i) {
        // GetCommand counts from 0, so the commands at index 24 and above, numbered 25 onwards, do
        // not repeat while a key is held.
        EXPECT_EQ(graph.GetCommand(i).repeat, i < 24) << "command " << i + 1;
    }
}

TEST_F(CGraphTest, CursorCommandMovesByOneStepAndRedraws)
{
    auto buffer = MakeBuffer(DATA_TYPE_SPEC, 0, 1, 1);
    Fill(*buffer, 0, 0.0, 1);
    TestGraph graph;
    graph.canCursor = true;
    ASSERT_TRUE(graph.Create(&graphWnd, buffer.get()));
    // The line window is set up after Create, whose read clears the count; a cursor set earlier
    // would have no lines to move over.
    buffer->GetViewState().Reset(100, 1.0, 0.0);
    buffer->GetViewState().cursor = 10;
    graph.ShowAt({0, 0, 300, 200}, 0);
    const int drawn = graph.curvesDrawn;
    // Index 5 moves forward and index 4 back, so the cursor goes 10, 11, 10, 9.
    graph.GetCommand(5).Invoke();
    EXPECT_EQ(buffer->GetViewState().cursor, 11);
    graph.GetCommand(4).Invoke();
    graph.GetCommand(4).Invoke();
    EXPECT_EQ(buffer->GetViewState().cursor, 9);
    // Three invocations give three drawings, so moves are not gathered into one.
    EXPECT_EQ(graph.curvesDrawn, drawn + 3);

    // A command whose test answers false does nothing.
    graph.canCursor = false;
    graph.GetCommand(5).Invoke();
    EXPECT_EQ(buffer->GetViewState().cursor, 9);
}

TEST(CGraphStepTest, HeldKeysAccelerateByLinesPerPixel)
{
    struct Case {
        const char* name;
        int repeat;
        int width;
        int lines;
        int expected;
    };
    // The step is the lines per pixel, at least 1, multiplied by 1 plus one for each five repeats.
    // With 1000 lines on 100 pixels the base is 10: repeat 4 keeps 10, repeat 5 gives 20, and
    // repeat 12 gives 10 * 3 = 30. With 50 lines the base of 0 is raised to 1, so repeat 7 gives
    // 2. A width of 0 also uses 1 and is never divided by.
    const Case cases[] = {
        {"fresh press", 0, 100, 1000, 10},
        {"fourth repeat", 4, 100, 1000, 10},
        {"fifth repeat", 5, 100, 1000, 20},
        {"twelfth repeat", 12, 100, 1000, 30},
        {"fewer lines than pixels", 0, 100, 50, 1},
        {"fewer lines, held", 7, 100, 50, 2},
        {"no plot width", 5, 0, 1000, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SignalWindowStatic renderer;
        renderer.SetArea({0, 0, c.width, 100}, 0, false);
        EXPECT_EQ(CGraph::StepLines(c.repeat, &renderer, c.lines), c.expected);
    }
    // Without a renderer the step is 1 whatever the repeat count; 20 repeats would otherwise
    // multiply it by 5.
    EXPECT_EQ(CGraph::StepLines(20, nullptr, 1000), 1);
}

}  // namespace
}  // namespace k6120::graphtest
