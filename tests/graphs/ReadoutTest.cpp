#include "graphs/CGraph.hpp"

#include "GraphTestKind.hpp"
#include "buffers/BufferKinds.hpp"
#include "buffers/DataBuffer.hpp"
#include "graphs/ViewDynamics.hpp"
#include "instrument/Instrument.hpp"
#include "settings/ChannelGroupSettings.hpp"
#include "widgets/GuiMetrics.hpp"
#include "units/ChannelTexts.hpp"
#include "units/DateText.hpp"
#include "units/SignalSet.hpp"
#include "units/UnitLabelTexts.hpp"
#include "units/ValueTexts.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <string>

namespace k6120::graphtest {
namespace {

using gui::Point;
using gui::Rect;

class ReadoutTest : public GraphFixture {
protected:
    void SetUp() override
    {
        GraphFixture::SetUp();
        buffer = MakeBuffer(DATA_TYPE_SPEC, 0, 1, 1);
        Fill(*buffer, 0, 0.0, 1);
        ASSERT_TRUE(graph.Create(&graphWnd, buffer.get()));
        graph.ShowAt({0, 0, 300, 200}, 0);
        // Lines 0..400 at 0.5 Hz: the abscissa shows line × 0.5.
        renderer.SetArea({20, 40, 220, 140}, 0, false);
        renderer.XAxis().SetGain(0.5);
        renderer.XAxis().SetRange(0, 400);
        renderer.YAxis().SetRangeMode(RangeFixed);
        renderer.YAxis().SetRange(0, 10);
        LineWindow& window = buffer->GetViewState();
        window.step = 0.5;
        window.cursor = 100;
    }
    void SetSpeed(double hz) { Fill(*buffer, 0, hz, 1); }

    std::unique_ptr<DataBuffer> buffer;
    TestGraph graph;
    SignalWindowProporcional renderer;
};

// ---- readout texts ------------------------------------------------------------------------------------

TEST_F(ReadoutTest, FrequencyReadoutsAddTheOrderOnlyWithASpeed)
{
    const std::wstring y = FormatValue(2.5);
    struct Case {
        const char* name;
        double speed;
        double cursor;
        std::wstring expected;
    };
    const Case cases[] = {
        {"line 100 at 0.5 Hz and 25 Hz is order 2", 25.0, 100, L"f=50; ord=2; A=" + y},
        {"no order at speed 0", 0.0, 100, L"f=50; A=" + y},
        {"three decimals, zeros cut", 30.0, 101, L"f=50.5; ord=1.683; A=" + y},
        {"four decimals for the frequency", 7.0, 3, L"f=1.5; ord=0.214; A=" + y},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetSpeed(c.speed);
        buffer->GetViewState().cursor = static_cast<std::int32_t>(c.cursor);
        graph.ReadoutFrequency(renderer, 2.5, L"A");
        EXPECT_EQ(graph.readoutText, c.expected);
    }
}

TEST_F(ReadoutTest, EveryReadoutFormat)
{
    SetSpeed(25.0);
    // The ordinate doubles its values: readouts show what the axis shows.
    renderer.YAxis().SetGain(2.0);
    const std::wstring y = FormatValue(5.0);

    graph.ReadoutXY(renderer, 10, 2.5, L"x", L"v");
    EXPECT_EQ(graph.readoutText, L"x=" + FormatValue(5.0) + L"; v=" + y);

    graph.ReadoutFrequencyFixed(renderer, 1.2345, L"dB");
    EXPECT_EQ(graph.readoutText, L"f=50; ord=2; dB=2.47");

    SignalWindowDynamic coherence;
    coherence.YAxis().SetRange(0, 1);
    graph.ReadoutCoherence(renderer, coherence, 2.5, 0.876, L"H");
    EXPECT_EQ(graph.readoutText, L"f=50; ord=2; H=" + y + L"; Coh=0.88");

    graph.ReadoutTime(renderer, 0.25, 2.5, L"a");
    EXPECT_EQ(graph.readoutText, L"t=0.125; a=" + y);

    graph.DrawSingleReadout(renderer, 2, 2.5, 1.0, 3.0, L"a");
    EXPECT_EQ(graph.readoutText,
              L"t=1; a=" + y + L"; totRMS=" + FormatValue(2.0) + L"; tot0P=" + FormatValue(6.0));
}

TEST_F(ReadoutTest, NoValueMarkersReadAsTheInvalidText)
{
    SetSpeed(0.0);
    renderer.YAxis().SetGain(2.0);
    for (const double v : {static_cast<double>(FLT_MAX), DBL_MAX}) {
        SCOPED_TRACE(v);
        graph.ReadoutFrequencyFixed(renderer, v, L"A");
        EXPECT_EQ(graph.readoutText, L"f=50; A=-");
        graph.ReadoutFrequency(renderer, v, L"A");
        EXPECT_EQ(graph.readoutText, L"f=50; A=" + FormatValue(v));
        EXPECT_EQ(FormatValue(v), L"-");
    }
}

TEST_F(ReadoutTest, DegreesLabelFollowsTheDirectionBit)
{
    BlockHeader header = buffer->GetCurrentHeader();
    header.SetFlag103(false);
    ASSERT_TRUE(buffer->SetBlockHeader(header, false, false));
    EXPECT_EQ(graph.GetDegreesLabel(), L"\u00B0\u1D42\u1D3F");
    header.SetFlag103(true);
    ASSERT_TRUE(buffer->SetBlockHeader(header, false, false));
    EXPECT_EQ(graph.GetDegreesLabel(), L"\u00B0\u1D2C\u1D3F");
}

TEST_F(ReadoutTest, GapStateTextHasFourGapsWithTheUnitAndMissingValuesAsADash)
{
    DataBufferGaps gaps;
    graph.buffer = &gaps;
    graph.unitText = L"um";
    gaps.Values() = {1.5, DBL_MAX, 3.0, static_cast<double>(FLT_MAX)};
    graph.GapStateText();
    EXPECT_EQ(graph.stateText, L"A: " + FormatValue(1.5) + L" um; B: - um;  X: " + FormatValue(3.0) + L" um; Y: - um");

    graph.buffer = buffer.get();
    graph.GapStateText();
    EXPECT_TRUE(graph.stateText.empty()) << "a spectrum has no gaps";
}

TEST_F(ReadoutTest, BinaryStateTextReadsTheState)
{
    DataBufferBinary binary;
    graph.buffer = &binary;
    graph.MemoryDc().SetTextColor(0x010203);
    for (const std::uint8_t state : {0, 1, 5}) {
        binary.State() = state;
        graph.BinaryStateText();
        EXPECT_EQ(graph.stateText, state != 0 ? L"1" : L"0");
    }
    EXPECT_EQ(graph.MemoryDc().GetTextColor(), widgets::GetGuiMetrics().Colour(SchemeColour::SignalGeneral));
    graph.buffer = buffer.get();
    graph.BinaryStateText();
    EXPECT_TRUE(graph.stateText.empty());
}

// ---- text lines ---------------------------------------------------------------------------------------

// Pixels in the rectangle that differ from the background.
int Ink(const gui::Bitmap& picture, const Rect& r, gui::COLORREF background)
{
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y) {
        for (int x = r.left; x < r.right; ++x) {
            n += picture.Pixel(x, y) != background ? 1 : 0;
        }
    }
    return n;
}

TEST_F(ReadoutTest, ReadoutLineOnlyWhileTheCursorIsShown)
{
    const gui::COLORREF background = 0x123456;
    renderer.SetArea({0, 150, 300, 200}, 2, false);
    const Rect line{0, 150, 300, 150 + renderer.LineHeight()};
    graph.readoutText = L"f=50; A=1";

    graph.MemoryDc().FillSolid({0, 0, 300, 200}, background);
    graph.cursorShown = false;
    graph.DrawReadoutLine(renderer);
    EXPECT_EQ(Ink(graph.Picture(), {0, 0, 300, 200}, background), 0);

    graph.cursorShown = true;
    graph.DrawReadoutLine(renderer);
    // Right-aligned: the ink is in the right half of the first text line.
    EXPECT_GT(Ink(graph.Picture(), {150, line.top, 300, line.bottom}, background), 0);
    EXPECT_EQ(Ink(graph.Picture(), {0, line.top, 100, line.bottom}, background), 0);
}

TEST_F(ReadoutTest, StatusLinesDrawInTheStatusColourAndGiveTheColourBack)
{
    const gui::COLORREF background = 0xFFFFFF;
    const gui::COLORREF red = 0x0000FF;
    renderer.SetArea({0, 100, 300, 200}, 3, false);
    const int h = renderer.LineHeight();
    ASSERT_GT(h, 0);
    gui::Dc& dc = graph.MemoryDc();
    dc.SetBkMode(gui::TRANSPARENT);
    const gui::COLORREF before = dc.SetTextColor(0x00FF00);

    graph.statusColour = red;
    graph.statusMessage.clear();
    dc.FillSolid({0, 0, 300, 200}, background);
    graph.DrawStatusLine(renderer);
    graph.DrawStatusLineTop(renderer);
    EXPECT_EQ(Ink(graph.Picture(), {0, 0, 300, 200}, background), 0) << "an empty message draws nothing";

    graph.statusMessage = L"Borders crossed";
    graph.DrawStatusLine(renderer);
    EXPECT_EQ(Ink(graph.Picture(), {0, 100, 300, 100 + h}, background), 0) << "line 1, not line 0";
    EXPECT_GT(Ink(graph.Picture(), {150, 100 + h, 300, 100 + 2 * h}, background), 0);
    EXPECT_EQ(dc.GetTextColor(), 0x00FF00u);

    dc.FillSolid({0, 0, 300, 200}, background);
    graph.DrawStatusLineTop(renderer);
    EXPECT_GT(Ink(graph.Picture(), {150, 100, 300, 100 + h}, background), 0);
    EXPECT_EQ(Ink(graph.Picture(), {0, 100 + h, 300, 200}, background), 0);
    dc.SetTextColor(before);
}

TEST_F(ReadoutTest, TimeWindowLabelsSitAtThePlotEdges)
{
    const gui::COLORREF background = 0xFFFFFF;
    gui::Dc& dc = graph.MemoryDc();
    dc.FillSolid({0, 0, 300, 200}, background);
    dc.SetBkMode(gui::TRANSPARENT);
    dc.SetTextColor(0x000000);
    const gui::UINT align = dc.SetTextAlign(gui::TA_CENTER | gui::TA_BOTTOM);
    // 2020-01-01 00:00 and one hour later, in 100-ns ticks since 1601.
    const platform::FileTime start{132223104000000000ULL};
    const platform::FileTime end{start.ticks + 36000000000ULL};
    ASSERT_FALSE(FormatFileTime(start).empty());
    graph.DrawTimeWindowLabels(renderer, 150, start, end);
    const gui::Size width = graph.smallFont->Extent(FormatFileTime(start));
    // The start begins at the plot's left (20), the end finishes at its right (220).
    EXPECT_EQ(Ink(graph.Picture(), {0, 140, 19, 200}, background), 0);
    EXPECT_GT(Ink(graph.Picture(), {20, 150, 20 + width.cx, 150 + width.cy}, background), 0);
    EXPECT_GT(Ink(graph.Picture(), {220 - width.cx, 150, 220, 150 + width.cy}, background), 0);
    EXPECT_EQ(Ink(graph.Picture(), {221, 140, 300, 200}, background), 0);
    EXPECT_EQ(dc.GetTextAlign(), gui::TA_CENTER | gui::TA_BOTTOM);
    dc.SetTextAlign(align);
}

// ---- marks --------------------------------------------------------------------------------------------

TEST_F(ReadoutTest, PeriodMarksLandOnTheComputedColumnsAndBadSpacingsDrawNothing)
{
    const gui::COLORREF background = 0x000000;
    gui::Dc& dc = graph.MemoryDc();
    const gui::Pen pen = gui::Pen::Solid(0xFFFFFF);
    // Speed 25 Hz at 0.5 Hz per line is one order every 50 lines; lines 0..400 on the 200 pixels
    // from x = 20 put the cursor line 100 at x = 70 and the marks 25 pixels apart.
    dc.FillSolid({0, 0, 300, 200}, background);
    ASSERT_EQ(renderer.XPixel(100), 70);
    CGraph::DrawPeriodMarks(dc, renderer, pen, 100, 50, 2);
    std::vector<int> columns;
    for (int x = 0; x < 300; ++x) {
        if (graph.Picture().Pixel(x, 90) != background) {
            columns.push_back(x);
        }
    }
    EXPECT_EQ(columns, (std::vector<int>{20, 45, 95, 120}));

    for (const double spacing : {0.0, -5.0, std::nan(""), 0.0 / 0.0, std::numeric_limits<double>::infinity()}) {
        dc.FillSolid({0, 0, 300, 200}, background);
        CGraph::DrawPeriodMarks(dc, renderer, pen, 100, spacing, 3);
        EXPECT_EQ(Ink(graph.Picture(), {0, 0, 300, 200}, background), 0) << spacing;
    }
}

// The shown block with a trigger offset (the trigger line) and status flags.
void SetTrigger(DataBuffer& buffer, std::int32_t triggerOffset, std::uint32_t status = 0)
{
    BlockHeader header = buffer.GetCurrentHeader();
    header.triggerOffset = triggerOffset;
    header.lineCount = 401;
    header.status = status;
    ASSERT_TRUE(buffer.SetBlockHeader(header, false, false));
}

// The columns holding ink on one pixel row.
std::vector<int> InkColumns(const gui::Bitmap& picture, int y, int width, gui::COLORREF background)
{
    std::vector<int> columns;
    for (int x = 0; x < width; ++x) {
        if (picture.Pixel(x, y) != background) {
            columns.push_back(x);
        }
    }
    return columns;
}

TEST_F(ReadoutTest, FrequencyOrOrderReadoutReadsOrdersOnAnOrderAbscissa)
{
    DataBufferOrda orders;
    const std::wstring y = FormatValue(2.5);
    struct Case {
        const char* name;
        bool orderAbscissa;
        double speed;
        std::int32_t cursor;
        std::wstring expected;
    };
    // On the order abscissa the cursor line through the axis (line × 0.5) is the order itself:
    // no frequency, and the speed plays no part.
    const Case cases[] = {
        {"frequency abscissa with a speed", false, 25.0, 100, L"f=50; ord=2; A=" + y},
        {"frequency abscissa without speed", false, 0.0, 100, L"f=50; A=" + y},
        {"order abscissa", true, 0.0, 100, L"ord=50; A=" + y},
        {"order abscissa, four decimals cut", true, 25.0, 3, L"ord=1.5; A=" + y},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DataBuffer& target = c.orderAbscissa ? static_cast<DataBuffer&>(orders) : *buffer;
        Fill(target, 0, c.speed, 1);
        target.GetViewState().step = 0.5;
        target.GetViewState().cursor = c.cursor;
        graph.buffer = &target;
        graph.ReadoutFrequencyOrOrder(renderer, 2.5, L"A");
        EXPECT_EQ(graph.readoutText, c.expected);
    }
    graph.buffer = buffer.get();
}

TEST_F(ReadoutTest, TriggerMarkSitsAtTheTriggerLineOnlyInsideTheLineWindow)
{
    const gui::COLORREF background = 0x000000;
    ASSERT_NE(widgets::GetGuiMetrics().Colour(SchemeColour::Trigger), background);
    struct Case {
        const char* name;
        std::int32_t trigger;
        std::uint32_t status;
        std::int32_t first;
        std::int32_t last;
        bool drawn;
    };
    const Case cases[] = {
        {"trigger inside the window", 100, 0, 0, 400, true},
        {"trigger on the window's last line", 100, 0, 0, 100, true},
        {"trigger left of the window", 100, 0, 101, 400, false},
        {"no trigger offset", 0, 0, 0, 400, false},
        {"trigger did not come", 100, STATUS_NO_TRIGGER, 0, 400, false},
        {"trigger before the block", -20, 0, 0, 400, false},
        {"trigger offset beyond the block", 401, 0, 0, 500, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetTrigger(*buffer, c.trigger, c.status);
        LineWindow& window = buffer->GetViewState();
        window.first = c.first;
        window.last = c.last;
        graph.MemoryDc().FillSolid({0, 0, 300, 200}, background);
        graph.DrawTriggerMark(renderer);
        const gui::Bitmap& picture = graph.Picture();
        if (!c.drawn) {
            EXPECT_EQ(Ink(picture, {0, 0, 300, 200}, background), 0);
            continue;
        }
        // Line 100 is column 70; the 3-pixel pen spans 69..71, from the plot top (40) down 24 pixels.
        EXPECT_EQ(InkColumns(picture, 50, 300, background), (std::vector<int>{69, 70, 71}));
        EXPECT_EQ(Ink(picture, {0, 70, 300, 200}, background), 0) << "a short mark, not a full line";
    }
}

TEST_F(ReadoutTest, FitXToLineWindowCountsFromTheTriggerAndFollowsANewTriggerOnce)
{
    LineWindow& window = buffer->GetViewState();
    window.first = 0;
    window.last = 400;
    ViewDynamics view(window, renderer);
    struct Step {
        const char* name;
        std::int32_t trigger;
        std::int32_t cursorBefore;
        int low;
        int high;
        std::int32_t cursorAfter;
        double shownAtLine120;  // the abscissa's value for line 120
    };
    // The abscissa shows (line - trigger) × 0.5; the cursor moves only when the trigger changes.
    const Step steps[] = {
        {"first trigger moves the cursor onto it", 100, 5, 0, 400, 100, 10.0},
        {"the same trigger again leaves the cursor", 100, 7, 0, 400, 7, 10.0},
        {"a new trigger beyond the range is clamped", 380, 7, 0, 300, 300, -130.0},
        {"no trigger counts from line 0", 0, 7, 0, 400, 0, 60.0},
        {"a reversed range keeps its lower end", 30, 7, 10, 5, 10, 45.0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        SetTrigger(*buffer, s.trigger);
        window.cursor = s.cursorBefore;
        graph.FitXToLineWindow(renderer, view, s.low, s.high);
        EXPECT_EQ(window.cursor, s.cursorAfter);
        EXPECT_DOUBLE_EQ(CGraph::AxisValue(renderer.XAxis(), 120), s.shownAtLine120);
    }

    // The offset changes the numbers shown, not where lines are drawn: the mark stays on column 70.
    SetTrigger(*buffer, 100);
    graph.FitXToLineWindow(renderer, view, 0, 400);
    graph.MemoryDc().FillSolid({0, 0, 300, 200}, 0x000000);
    graph.DrawTriggerMark(renderer);
    EXPECT_EQ(InkColumns(graph.Picture(), 50, 300, 0x000000), (std::vector<int>{69, 70, 71}));
}

// The columns holding ink anywhere between the rows (dotted pens leave gaps on single rows).
std::vector<int> InkColumnsIn(const gui::Bitmap& picture, const Rect& r, gui::COLORREF background)
{
    std::vector<int> columns;
    for (int x = r.left; x < r.right; ++x) {
        if (Ink(picture, {x, r.top, x + 1, r.bottom}, background) > 0) {
            columns.push_back(x);
        }
    }
    return columns;
}

TEST_F(ReadoutTest, SpeedAndBearingPeriodMarksLandOnTheRotationPeriods)
{
    const gui::COLORREF background = 0x000000;
    ASSERT_NE(widgets::GetGuiMetrics().Colour(SchemeColour::FaultFreqs), background);
    BearingSelection bearing;
    bearing.kind = 1;
    bearing.bearing.extra = 1;
    bearing.bearing.coefficients = {9.0, 7.94, 39.04, 0.0, 0.4, 2.4, 3.6, 5.4};
    BearingSelection noGeometry;
    noGeometry.kind = 1;
    noGeometry.bearing.coefficients = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    // One module whose channel 0 carries the bearing; the instrument is put back afterwards.
    GetInstrument().InitCnt(1, 1);
    graph.channels = {0};
    // The user's count of marks on each side (8) reaches past the plot on both sides.
    // A waveform sampled every millisecond: at 25 Hz one rotation is 40 lines (20 pixels), and
    // the FTF (0.4 × speed) period is 100 lines (50 pixels). The cursor line 100 is column 70.
    struct Case {
        const char* name;
        bool bearingMarks;
        std::array<std::uint8_t, 5> switches;
        double speed;
        const BearingSelection* channelBearing;
        std::vector<int> columns;
    };
    const Case cases[] = {
        {"speed marks", false, {1, 0, 0, 0, 0}, 25.0, &bearing, {30, 50, 90, 110, 130, 150, 170, 190, 210}},
        {"speed marks switched off", false, {0, 1, 0, 0, 0}, 25.0, &bearing, {}},
        {"speed marks without speed", false, {1, 0, 0, 0, 0}, 0.0, &bearing, {}},
        {"FTF marks", true, {0, 1, 0, 0, 0}, 25.0, &bearing, {20, 120, 170, 220}},
        {"no fault switched on", true, {1, 0, 0, 0, 0}, 25.0, &bearing, {}},
        {"bearing marks without speed", true, {0, 1, 0, 0, 0}, 0.0, &bearing, {}},
        {"bearing without geometry", true, {0, 1, 1, 1, 1}, 25.0, &noGeometry, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GetInstrument().SetBearing(0, *c.channelBearing);
        Fill(*buffer, 0, c.speed, 1);
        buffer->GetMeasSettings().extended.periodMarks = c.switches;
        LineWindow& window = buffer->GetViewState();
        window.step = 0.001;
        window.cursor = 100;
        graph.MemoryDc().FillSolid({0, 0, 300, 200}, background);
        if (c.bearingMarks) {
            graph.DrawBearingPeriodMarks(renderer);
        } else {
            graph.DrawSpeedPeriodMarks(renderer);
        }
        EXPECT_EQ(InkColumnsIn(graph.Picture(), {0, 40, 300, 140}, background), c.columns);
        EXPECT_EQ(Ink(graph.Picture(), {0, 0, 300, 40}, background), 0) << "marks stay inside the plot";
    }
    ResetInstrumentForTest();
}

TEST_F(ReadoutTest, LabelledMarkersSitAtTheirLinesOfShownListsOnly)
{
    const gui::COLORREF background = 0x000000;
    LineWindow& window = buffer->GetViewState();
    window.origin = 0.0;
    // 50 Hz and 100 Hz are lines 100 and 200 (columns 70 and 120); the hidden page's 150 Hz
    // (column 170) stays away.
    buffer->MarkerLines(0).Add(MarkerLine(50.0, 50.0, 1, L"", 0));
    buffer->MarkerLines(0).Add(MarkerLine(100.0, 100.0, 0, L"own", 1));
    buffer->MarkerLines(2).Add(MarkerLine(150.0, 150.0, 0, L"hidden", 0));
    buffer->MarkerLines(2).SetShown(false);
    const Rect lower{0, 100, 300, 140};  // under the labels: only the dashed lines

    for (const double step : {0.5, 0.0}) {
        SCOPED_TRACE(step);
        window.step = step;
        graph.MemoryDc().FillSolid({0, 0, 300, 200}, background);
        graph.DrawLabelledMarkers(renderer);
        const gui::Bitmap& picture = graph.Picture();
        if (step == 0.0) {
            EXPECT_EQ(Ink(picture, {0, 0, 300, 200}, background), 0) << "no lines without a step";
            continue;
        }
        EXPECT_GT(Ink(picture, {69, lower.top, 72, lower.bottom}, background), 0);
        EXPECT_GT(Ink(picture, {119, lower.top, 122, lower.bottom}, background), 0);
        EXPECT_EQ(Ink(picture, {150, 0, 300, 200}, background), 0) << "the hidden list draws nothing";
        EXPECT_EQ(Ink(picture, {0, lower.top, 60, lower.bottom}, background), 0);
    }
}

TEST_F(ReadoutTest, LevelMarkersAreXorLinesInTheColourOfTheirKind)
{
    const GraphTheme& theme = renderer.Theme();
    gui::Dc& dc = graph.MemoryDc();
    dc.FillSolid({0, 0, 300, 200}, theme.background);
    // A curve under the marker must come back unchanged.
    dc.FillSolid({60, 40, 80, 140}, 0x3366CC);
    const gui::Bitmap before = graph.Picture();
    const int y = renderer.YPixel(5.0);
    ASSERT_GT(y, 40);
    const auto& m = widgets::GetGuiMetrics();
    struct Case {
        int kind;
        gui::COLORREF colour;
    };
    const auto& condition = m.colours.condition;
    for (const Case c : {Case{0, condition[0]}, Case{1, condition[1]}, Case{2, condition[2]},
                         Case{7, m.Colour(SchemeColour::Cursor)}}) {
        SCOPED_TRACE(c.kind);
        CGraph::DrawLevelMarker(dc, renderer, 5.0, c.kind);
        EXPECT_EQ(graph.Picture().Pixel(30, y), c.colour) << "over the background the marker shows its colour";
        EXPECT_EQ(graph.Picture().Pixel(70, y), (0x3366CCu ^ c.colour ^ theme.background) & 0xFFFFFFu);
        CGraph::DrawLevelMarker(dc, renderer, 5.0, c.kind);
        for (int x = 0; x < 300; ++x) {
            ASSERT_EQ(graph.Picture().Pixel(x, y), before.Pixel(x, y)) << x;
        }
    }
    CGraph::DrawLevelMarker(dc, renderer, DBL_MAX, 0);
    EXPECT_EQ(Ink(graph.Picture(), {0, 0, 300, 200}, theme.background), 20 * 100) << "no line for a missing value";
}

TEST_F(ReadoutTest, MarkedValuesTableHasAHeadingAndOneRowPerLine)
{
    const double a[] = {1.0, 2.0, 3.0, 4.0};
    const double b[] = {10.0, 20.0};
    renderer.YAxis().SetGain(2.0);
    graph.xLabel = L"Hz";
    renderer.SetArea({0, 0, 300, 200}, 1, false);
    graph.MemoryDc().FillSolid({0, 0, 300, 200}, 0xFFFFFF);

    EXPECT_EQ(graph.DrawMarkedValues(renderer, {}, {{a, 4, L"mm/s"}}), 0);
    EXPECT_EQ(Ink(graph.Picture(), {0, 0, 300, 200}, 0xFFFFFF), 0) << "no marked lines, no table";

    ASSERT_EQ(graph.DrawMarkedValues(renderer, {3}, {{a, 4, L"mm/s"}}), 2);
    const TextGrid& one = graph.lastMarkedValues;
    EXPECT_EQ(one.rowCount, 2);
    EXPECT_EQ(one.columnCount, 2);
    EXPECT_EQ(one.GetCellText(0, 0), L"Hz");
    EXPECT_EQ(one.GetCellText(0, 1), L"mm/s");
    EXPECT_EQ(one.GetCellText(1, 0), FormatValue(1.5));
    EXPECT_EQ(one.GetCellText(1, 1), FormatValue(8.0));
    const int minimum = graph.smallFont->Extent(L"+8888.88e+888").cx + 5;
    EXPECT_EQ(one.GetColumnWidth(0), minimum);
    // Right-aligned under the first text line.
    EXPECT_EQ(one.drawnRect.right, renderer.PlotRect().right);
    EXPECT_EQ(one.drawnRect.top, renderer.TextRect().top + renderer.LineHeight() + 1);
    EXPECT_GT(Ink(graph.Picture(), one.drawnRect, 0xFFFFFF), 0);

    ASSERT_EQ(graph.DrawMarkedValues(renderer, {1, 3}, {{a, 4, L"a"}, {b, 2, L"b"}}), 3);
    const TextGrid& two = graph.lastMarkedValues;
    EXPECT_EQ(two.columnCount, 3);
    EXPECT_EQ(two.GetCellText(1, 2), FormatValue(40.0));
    EXPECT_EQ(two.GetCellText(2, 2), L"-") << "line 3 lies outside the second data set";
}

// The buffer's level marker groups (value and colour kind each): every shown group is drawn, a
// hidden one is not, and drawing them again takes them away.
TEST_F(ReadoutTest, LevelMarkersOfTheBufferDrawEveryShownGroup)
{
    const GraphTheme& theme = renderer.Theme();
    gui::Dc& dc = graph.MemoryDc();
    dc.FillSolid({0, 0, 300, 200}, theme.background);
    const gui::Bitmap before = graph.Picture();
    buffer->FrequencyMarks(0).Marks() = {FrequencyMark{2.0, 0}, FrequencyMark{5.0, 2}};
    buffer->FrequencyMarks(1).Marks() = {FrequencyMark{8.0, 1}};
    buffer->FrequencyMarks(1).SetShown(false);
    buffer->FrequencyMarks(4).Marks() = {FrequencyMark{7.0, 9}};
    buffer->FrequencyMarks(6);  // a group without markers
    const auto& m = widgets::GetGuiMetrics();

    graph.DrawLevelMarkers(renderer);
    const gui::Bitmap& picture = graph.Picture();
    EXPECT_EQ(picture.Pixel(100, renderer.YPixel(2.0)), m.colours.condition[0]);
    EXPECT_EQ(picture.Pixel(100, renderer.YPixel(5.0)), m.colours.condition[2]);
    EXPECT_EQ(picture.Pixel(100, renderer.YPixel(7.0)), m.Colour(SchemeColour::Cursor));
    EXPECT_EQ(picture.Pixel(100, renderer.YPixel(8.0)), theme.background) << "the hidden group";
    EXPECT_EQ(Ink(picture, {0, 0, 300, 200}, theme.background), 3 * 200);

    graph.DrawLevelMarkers(renderer);
    EXPECT_EQ(Ink(graph.Picture(), {0, 0, 300, 200}, theme.background), 0);
    for (int y = 0; y < 200; ++y) {
        ASSERT_EQ(graph.Picture().Pixel(100, y), before.Pixel(100, y)) << y;
    }
}

// The table at the buffer's marked lines of one or two data sets, headed by each set's unit.
TEST_F(ReadoutTest, MarkedValuesOfDataSetsAtTheBuffersMarkedLines)
{
    SignalSet first(L"A", std::make_shared<SignalCharacteristicsCommon>());
    SignalSet second(L"B", std::make_shared<SignalCharacteristicsCommon>());
    const Unit hz(UNIT_ID_HZ, PREFIX_NONE);
    const Unit seconds(UNIT_ID_SECOND, PREFIX_MILLI);
    first.SetUnit(MakeSignalUnitCommon(hz));
    second.SetUnit(MakeSignalUnitCommon(seconds));
    first.SetSignal(4, 0) = {1.0, 2.0, 3.0, 4.0};
    second.SetSignal(2, 0) = {10.0, 20.0};
    renderer.YAxis().SetGain(2.0);
    graph.xLabel = L"Hz";
    renderer.SetArea({0, 0, 300, 200}, 1, false);

    EXPECT_EQ(graph.DrawMarkedValues(renderer, first, second), 0) << "no marked lines";

    buffer->MarkedLines() = {1, 3};
    ASSERT_EQ(graph.DrawMarkedValues(renderer, first, second), 3);
    const TextGrid& two = graph.lastMarkedValues;
    EXPECT_EQ(two.columnCount, 3);
    EXPECT_EQ(two.GetCellText(0, 1), SignalUnitToText(SignalUnitCommon(hz)));
    EXPECT_EQ(two.GetCellText(0, 2), SignalUnitToText(SignalUnitCommon(seconds)));
    EXPECT_EQ(two.GetCellText(1, 1), FormatValue(4.0));
    EXPECT_EQ(two.GetCellText(1, 2), FormatValue(40.0));
    EXPECT_EQ(two.GetCellText(2, 1), FormatValue(8.0));
    EXPECT_EQ(two.GetCellText(2, 2), L"-") << "line 3 lies outside the second set";

    buffer->MarkedLines() = {0};
    ASSERT_EQ(graph.DrawMarkedValues(renderer, first), 2);
    EXPECT_EQ(graph.lastMarkedValues.columnCount, 2);
    EXPECT_EQ(graph.lastMarkedValues.GetCellText(1, 1), FormatValue(2.0));
}

TEST_F(ReadoutTest, OrderStateTextReadsAmplitudeAndPhaseOrTheInvalidText)
{
    const std::wstring degrees = L"\u00B0\u1D42\u1D3F";
    renderer.YAxis().SetGain(2.0);
    graph.unitText = L"um";
    DataBufferAps aps;
    DataBufferOrda orders;
    orders.Arrays().amplitudes[2] = 0.75;
    orders.Arrays().phases[2] = 200.0;
    struct Case {
        const char* name;
        DataBuffer* buffer;
        std::uint32_t status;
        double amplitude;
        int order;
        std::wstring text;
    };
    const Case cases[] = {
        {"amplitude and phase", &aps, 0, 2.5, 0, FormatValue(5.0) + L" mm/s;  +30.0" + degrees},
        {"invalid reading", &aps, 0x10, 2.5, 0, L"- um;  -\u00B0"},
        {"no amplitude", &aps, 0, DBL_MAX, 0, L"- um;  -\u00B0"},
        {"selected order", &orders, 0, 0.0, 2, FormatValue(1.5) + L" mm/s;  -160.0" + degrees},
        {"order outside the orders", &orders, 0, 0.0, 11, L"- um;  -\u00B0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fill(*c.buffer, c.status, 0.0, 1);
        aps.Amplitude() = c.amplitude;
        aps.Phase() = 30.0;
        c.buffer->GetViewState().cursor = c.order;
        graph.buffer = c.buffer;
        graph.MemoryDc().SetTextColor(0x010203);
        graph.OrderStateText(renderer, L"mm/s");
        EXPECT_EQ(graph.stateText, c.text);
        EXPECT_EQ(graph.MemoryDc().GetTextColor(), graph.curveColours.front()->colour);
    }
    graph.buffer = buffer.get();
    graph.OrderStateText(renderer, L"mm/s");
    EXPECT_TRUE(graph.stateText.empty()) << "a spectrum has no amplitude and phase";
}

TEST_F(ReadoutTest, PhaseShiftStateTextReadsPhaseRatioAndCoherence)
{
    const std::wstring degrees = L"\u00B0\u1D42\u1D3F";
    DataBufferPhaseShift shift;
    graph.buffer = &shift;
    shift.Values() = {0.5, 200.0, 0.987, 0.0};
    graph.PhaseShiftStateText();
    EXPECT_EQ(graph.stateText, L"\u03A6B-\u03A6A: -160.0" + degrees + L"; B/A: " + FormatValue(0.5) + L"; coh: 0.99");
    shift.Values() = {DBL_MAX, DBL_MAX, static_cast<double>(FLT_MAX), 0.0};
    graph.PhaseShiftStateText();
    EXPECT_EQ(graph.stateText, L"\u03A6B-\u03A6A: -" + degrees + L"; B/A: -; coh: -");
    graph.buffer = buffer.get();
    graph.PhaseShiftStateText();
    EXPECT_TRUE(graph.stateText.empty());
}

TEST_F(ReadoutTest, LimitBordersCheckOncePerRecomputeAndDrawInsideTheLineWindow)
{
    const auto& m = widgets::GetGuiMetrics();
    const gui::COLORREF background = 0x000000;
    // A level of 6 as a border: the curve crosses it when a value lies above.
    int checks = 0;
    graph.limitsCheck = [&checks](const SignalWindowDynamic& r, const double* data, int count,
                                  std::vector<std::vector<Point>>& borders) {
        ++checks;
        const int y = r.YPixel(6.0);
        const int left = r.PlotRect().left;
        const int right = r.PlotRect().right;
        borders = {{{left, y}, {right, y}}, {{left, y + 20}, {right, y + 20}}};
        return std::any_of(data, data + count, [](double v) { return v > 6.0; });
    };
    LineWindow& window = buffer->GetViewState();
    window.first = 100;
    window.last = 300;
    const double curve[] = {1.0, 7.0, 2.0};
    graph.statusMessage = L"Low speed";
    gui::Dc& dc = graph.MemoryDc();
    dc.FillSolid({0, 0, 300, 200}, background);
    graph.limitsChecked = false;
    graph.DrawLimitBorders(renderer, curve, 3);
    graph.DrawLimitBorders(renderer, curve, 3);
    EXPECT_EQ(checks, 1);
    EXPECT_EQ(graph.statusMessage, L"Low speed & Borders crossed");
    EXPECT_EQ(graph.statusColour, m.Colour(SchemeColour::TextError));
    EXPECT_TRUE(graph.limitsUsable);

    const int y = renderer.YPixel(6.0);
    // Lines 100..300 are pixels 70..170: the border shows there only.
    EXPECT_EQ(graph.Picture().Pixel(120, y), m.Colour(SchemeColour::TextError));
    EXPECT_NE(graph.Picture().Pixel(120, y + 20), background) << "the second component's border";
    EXPECT_EQ(Ink(graph.Picture(), {0, 0, 69, 200}, background), 0);
    EXPECT_EQ(Ink(graph.Picture(), {172, 0, 300, 200}, background), 0);

    // A new read recomputes: the limits are checked again.
    graph.Refresh();
    EXPECT_FALSE(graph.limitsChecked);
    graph.statusMessage.clear();
    const double calm[] = {1.0, 2.0};
    graph.limitsUsable = false;
    graph.DrawLimitBorders(renderer, calm, 2);
    EXPECT_EQ(checks, 2);
    EXPECT_TRUE(graph.statusMessage.empty()) << "a curve inside the borders reports nothing";
}

// ---- legend -------------------------------------------------------------------------------------------

TEST_F(ReadoutTest, LegendRowsHaveThreeCellsOrFourWithAStatus)
{
    graph.legend.Clear();
    graph.AddLegendRow(L"RMS", L"1.5", L"mm/s", 0);
    graph.AddLegendRow(L"Peak", L"4", L"g", 1);
    graph.legend.Layout();
    EXPECT_EQ(graph.legend.GetRowCount(), 2);
    const auto& cells = graph.legend.Placements();
    ASSERT_EQ(cells.size(), 7U);
    const auto text = [&](std::size_t i) { return dynamic_cast<const GraphLegendCell&>(*cells[i].cell).Text(); };
    EXPECT_EQ(text(0), L"RMS: ");
    EXPECT_EQ(text(1), L"1.5");
    EXPECT_TRUE(dynamic_cast<const GraphLegendCell&>(*cells[1].cell).RightAligned());
    EXPECT_EQ(text(2), L" mm/s");
    EXPECT_EQ(cells[3].firstRow, 1);
    EXPECT_EQ(text(6), L" " + GetBlockStatusText(&buffer->GetCurrentHeader()));
    EXPECT_EQ(dynamic_cast<const GraphLegendCell&>(*cells[6].cell).Colour(),
              widgets::GetGuiMetrics().Colour(SchemeColour::TextError));
}

}  // namespace
}  // namespace k6120::graphtest
