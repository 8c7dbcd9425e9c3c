/*
 * Feeds hand-made sample blocks into a real time buffer and checks what CGraphTime derives from
 * them: totals, scales, commands, readout texts and pixels. MakeTime creates the buffer and passes
 * on to NewBlock, which fills in samples, marks and header; Show then creates the graph on that
 * buffer. Cursor and delta live in the buffer's view state and the options in its settings, so
 * tests change them there and redraw. Numeric results are compared with a text file of reference
 * values, while the helper functions for angles, periods and bearings are tested without a window.
 */
#include "graphs/CGraphTime.hpp"

#include "GraphTestKind.hpp"
#include "buffers/BufferKinds.hpp"
#include "graphs/GraphFactory.hpp"
#include "instrument/Instrument.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "settings/ChannelGroupSettings.hpp"
#include "units/NumberText.hpp"
#include "units/UnitsServices.hpp"
#include "units/UserUnits.hpp"
#include "units/ValueTexts.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>
#include "TestPaths.hpp"

// The time waveform graph over real time buffers: totals and ring angles against a numpy
// reference, the user scale, the commands of the two views, the readouts of the cursor types and
// both views drawn.
namespace k6120::graphtest {
namespace {

// One reference case for the ring angles: n samples taken every step at the given speed, the
// sample indexes that carry a mark, and the angle expected for each sample.
struct AnglesCase {
    std::string name;
    int n = 0;
    double speed = 0.0;
    double step = 0.0;
    std::vector<int> marks;
    std::vector<double> angles;
};

struct TimeReference {
    double dc = 0.0;
    double rms = 0.0;
    double peak = 0.0;
    std::vector<double> samples;
    std::vector<AnglesCase> angleCases;
};

// Reads a text file in which the first word of a line says what follows. A file that cannot be
// opened gives an empty reference; the tests that compare against it therefore check the number of
// samples or cases first.
TimeReference LoadReference()
{
    TimeReference r;
    std::ifstream in(std::filesystem::path(KM7_TEST_DATA_DIR) / "time_waveform.txt");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::istringstream s(line);
        std::string key;
        s >> key;
        if (key == "dc") {
            s >> r.dc;
        } else if (key == "rms") {
            s >> r.rms;
        } else if (key == "peak") {
            s >> r.peak;
        } else if (key == "samples") {
            int n = 0;
            s >> n;
            // The samples follow one per line. They are taken from the same stream as the outer
            // loop's lines, so that loop goes on after the last sample.
            for (int i = 0; i < n && std::getline(in, line); ++i) {
                r.samples.push_back(std::stod(line));
            }
        } else if (key == "angles") {
            AnglesCase c;
            int marks = 0;
            // The line ends with the number of marks followed by their indexes, so the vector gets
            // its size before they are read. The angles stand together on the next line.
            s >> c.name >> c.n >> c.speed >> c.step >> marks;
            c.marks.resize(static_cast<std::size_t>(marks));
            for (int& m : c.marks) {
                s >> m;
            }
            std::getline(in, line);
            std::istringstream values(line);
            double v = 0.0;
            // Reads until the line has no more numbers; whether their count is right shows only in
            // the comparison.
            while (values >> v) {
                c.angles.push_back(v);
            }
            r.angleCases.push_back(c);
        }
    }
    return r;
}

// Relative to the larger of |expected| and 1; the first index that differs is named.
testing::AssertionResult Near(const std::vector<double>& actual, const std::vector<double>& expected, double tol)
{
    if (actual.size() != expected.size()) {
        return testing::AssertionFailure() << "size " << actual.size() << " instead of " << expected.size();
    }
    // Taking at least 1 as the scale keeps the allowed difference from shrinking to nothing at
    // expected values near 0. With a tolerance of 1e-9, an expected 0.001 may be off by 1e-9 and
    // an expected 50 by 5e-8.
    for (std::size_t i = 0; i < actual.size(); ++i) {
        if (std::fabs(actual[i] - expected[i]) > tol * std::max(std::fabs(expected[i]), 1.0)) {
            return testing::AssertionFailure() << "index " << i << ": " << actual[i] << " instead of " << expected[i];
        }
    }
    return testing::AssertionSuccess();
}

class TimeGraphTest : public GraphFixture {
protected:
    void SetUp() override
    {
        GraphFixture::SetUp();
        savedGlobals = globals;
        GetInstrument().InitCnt(1, 1);
    }
    void TearDown() override
    {
        globals = savedGlobals;
        // The instrument is shared by the tests. The reset also removes a bearing that a test has
        // set on it.
        ResetInstrumentForTest();
    }

    void MakeTime(const std::vector<double>& samples, double dc = 0.0, double speed = 0.0,
                  const std::vector<int>& marks = {})
    {
        // Each call replaces the buffer, so a graph created on the previous one must not be used
        // any more.
        buffer = MakeBuffer(DATA_TYPE_TIME, 0, 1, 1);
        time = dynamic_cast<DataBufferTime*>(buffer.get());
        ASSERT_NE(time, nullptr);
        NewBlock(samples, dc, speed, marks);
    }

    // Puts another block into the existing buffer, which lets a test change the data under a graph
    // that is already shown.
    void NewBlock(const std::vector<double>& samples, double dc, double speed, const std::vector<int>& marks)
    {
        const int n = static_cast<int>(samples.size());
        time->Resize(n);
        std::copy(samples.begin(), samples.end(), time->Arrays().arrays[0].begin());
        // The flags are cleared first, since marks of the block before could otherwise remain.
        // Each index in marks must be below the sample count, as the access is not checked.
        std::fill(time->Arrays().flags.begin(), time->Arrays().flags.end(), 0);
        for (int m : marks) {
            time->Arrays().flags[static_cast<std::size_t>(m)] = 1;
        }
        BlockHeader header;
        header.lineCount = n;
        header.speed = speed;
        header.averages = 1;
        header.dcValue1 = static_cast<float>(dc);
        ASSERT_TRUE(buffer->SetBlockHeader(header, false, false));
        // The samples and the header have to be in place before the derived values are computed.
        // The change flag comes last, so that a redraw finds a finished block.
        buffer->Recompute();
        buffer->SetChanged(true);
    }

    GraphSettings& Settings() { return buffer->GetMeasSettings().extended; }

    void Show()
    {
        ASSERT_TRUE(graph.Create(&graphWnd, buffer.get()));
        graph.Init();
        graph.ShowAt({0, 0, 640, 400}, 0);
        graph.SetShown(true, true);
        graph.Refresh();
    }

    InstrumentGlobals savedGlobals;
    std::unique_ptr<DataBuffer> buffer;
    // The same object as buffer under its own type, not owned. It stays null in a test that makes
    // its buffer without MakeTime.
    DataBufferTime* time = nullptr;
    CGraphTime graph;
};

TEST(TimeFactoryTest, FactoryMakesTheTimeGraphForItsTypes)
{
    for (std::int32_t type : {2, 7, 14, 47}) {
        SCOPED_TRACE(type);
        std::unique_ptr<CGraph> graph = GraphFactory::Create(type, 0, false);
        EXPECT_NE(dynamic_cast<CGraphTime*>(graph.get()), nullptr);
    }
}

// ---- per-block values ------------------------------------------------------------------------------

TEST_F(TimeGraphTest, TotalsOfASineWithDcMatchTheNumpyReferenceOncePerBlock)
{
    const TimeReference r = LoadReference();
    ASSERT_EQ(r.samples.size(), 1000u);
    MakeTime(r.samples, r.dc);
    Show();
    const TimeTotals totals = graph.GetTotals();
    // The tolerance is relative to the reference value, one part in 10^9.
    EXPECT_NEAR(totals.rms, r.rms, 1e-9 * r.rms);
    EXPECT_NEAR(totals.peak, r.peak, 1e-9 * r.peak);
    // Further redraws of the same block must use the totals already computed; the counter below
    // would reveal a second pass.
    for (int i = 0; i < 3; ++i) {
        graph.Refresh();
        graph.RedrawUnderLock(true, false);
    }
    EXPECT_EQ(graph.totalsComputed, 1);
    // A new block computes them again.
    std::vector<double> doubled = r.samples;
    for (double& v : doubled) {
        v *= 2.0;
    }
    NewBlock(doubled, r.dc, 0.0, {});
    graph.Refresh();
    EXPECT_EQ(graph.totalsComputed, 2);
    // Only the samples were doubled and the DC value stayed, so the test asks for a larger RMS and
    // not for exactly twice the value.
    EXPECT_GT(graph.totalRms, r.rms);
}

TEST(TimeAnglesTest, RingAnglesMatchTheNumpyReference)
{
    const TimeReference r = LoadReference();
    ASSERT_EQ(r.angleCases.size(), 4u);
    for (const AnglesCase& c : r.angleCases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> marks(static_cast<std::size_t>(c.n), 0);
        for (int m : c.marks) {
            marks[static_cast<std::size_t>(m)] = 1;
        }
        std::vector<double> angles;
        BuildCircularAngles(angles, marks.data(), c.n, c.speed, c.step);
        EXPECT_TRUE(Near(angles, c.angles, 1e-9));
    }
}

TEST(TimeAnglesTest, OneTurnPerBlockOrExactlyOneTurnBetweenMarks)
{
    constexpr double turn = 2.0 * std::numbers::pi;
    std::vector<double> angles;
    // No speed, no marks: n steps make one turn.
    BuildCircularAngles(angles, nullptr, 7, 0.0, 0.01);
    ASSERT_EQ(angles.size(), 7u);
    // Seven samples have only six steps between the first and the last one, so one step of a
    // seventh of a turn is added to complete it. The angles fall with time, which is why the later
    // one is subtracted.
    EXPECT_NEAR(angles[0] - angles[6] + turn / 7, turn, 1e-12);
    // Marks of unequal spacing: one turn from each mark to the next.
    std::vector<std::uint8_t> marks(100, 0);
    // The gaps are 17, 31, 9 and 37 samples. Each must still make one full turn, whatever the
    // speed of 30 alone would give.
    const int at[] = {3, 20, 51, 60, 97};
    for (int m : at) {
        marks[static_cast<std::size_t>(m)] = 1;
    }
    BuildCircularAngles(angles, marks.data(), 100, 30.0, 0.001);
    for (std::size_t k = 0; k + 1 < std::size(at); ++k) {
        SCOPED_TRACE(at[k]);
        EXPECT_NEAR(angles[static_cast<std::size_t>(at[k])] - angles[static_cast<std::size_t>(at[k + 1])], turn, 1e-9);
    }
    // The angle runs on across a mark (no reset to the top).
    EXPECT_LT(angles[51], angles[20]);
    // No samples must also empty a vector that still holds the 100 angles of the call before.
    BuildCircularAngles(angles, marks.data(), 0, 0.0, 0.001);
    EXPECT_TRUE(angles.empty());
}

// ---- scale and commands -----------------------------------------------------------------------------

TEST_F(TimeGraphTest, UserScaleIsFromZeroUnlessASampleIsNegative)
{
    struct Case {
        const char* name;
        std::vector<double> samples;
        double low;
    };
    // A single sample of -0.01 is enough to make the scale symmetric: -4 to 4 instead of 0 to 4.
    const Case cases[] = {
        {"all positive", {0.5, 1.0, 2.0, 1.5, 0.25, 0.0, 1.0, 0.75}, 0.0},
        {"one negative", {0.5, 1.0, 2.0, -0.01, 0.25, 0.0, 1.0, 0.75}, -4.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeTime(c.samples);
        Settings().scaleMode = 2;
        Settings().value7 = 4.0;
        // MakeTime has just replaced the buffer, so each case needs its own graph, created on the
        // new one.
        CGraphTime g;
        ASSERT_TRUE(g.Create(&graphWnd, buffer.get()));
        g.ShowAt({0, 0, 640, 400}, 0);
        g.Refresh();
        const Axe& y = g.linearRenderer.YAxis();
        EXPECT_EQ(y.RangeMode(), RangeFixed);
        EXPECT_DOUBLE_EQ(y.VisibleLow(), c.low);
        EXPECT_DOUBLE_EQ(y.VisibleHigh(), 4.0);
    }
}

TEST_F(TimeGraphTest, OrdinateCommandsAreOffInTheCircularView)
{
    std::vector<double> samples(256);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = std::sin(0.1 * i);
    }
    MakeTime(samples);
    Show();
    EXPECT_TRUE(graph.CanZoomInY());
    graph.ZoomInY();
    EXPECT_TRUE(graph.CanZoomOutY());
    // Zooming in leaves something outside the visible range, but whether above or below depends on
    // where the range ended up.
    EXPECT_TRUE(graph.CanMoveUpY() || graph.CanMoveDownY());

    Settings().timeView = 1;
    graph.Refresh();
    EXPECT_FALSE(graph.CanZoomInY());
    EXPECT_FALSE(graph.CanZoomOutY());
    EXPECT_FALSE(graph.CanMoveUpY());
    EXPECT_FALSE(graph.CanMoveDownY());
    const double low = graph.linearRenderer.YAxis().VisibleLow();
    // The commands are called although they are reported as off. They must then do nothing, not
    // rely on the caller having asked.
    graph.MoveUpY(0);
    graph.ZoomOutY();
    EXPECT_EQ(graph.linearRenderer.YAxis().VisibleLow(), low);
}

TEST_F(TimeGraphTest, DeltaCommandsFollowTheCursorType)
{
    std::vector<double> samples(400, 1.0);
    MakeTime(samples);
    Show();
    LineWindow& w = buffer->GetViewState();
    w.spacing = 1;
    EXPECT_FALSE(graph.CanIncreaseDelta());  // single
    graph.IncreaseDelta(0);
    // The single cursor has no delta, so the command must leave the stored spacing untouched.
    EXPECT_EQ(w.spacing, 1);

    Settings().timeCursor = TIME_CURSOR_PERIODIC;
    EXPECT_FALSE(graph.CanDecreaseDelta());  // a delta of 1 cannot shrink
    EXPECT_TRUE(graph.CanIncreaseDelta());
    w.spacing = w.max - 2;
    // Only 2 lines are left to the limit, so a step of 50 stops at the maximum instead of passing
    // it.
    graph.IncreaseDelta(50);
    EXPECT_EQ(w.spacing, w.max);
    EXPECT_FALSE(graph.CanIncreaseDelta());

    Settings().timeCursor = TIME_CURSOR_DELTA;
    w.cursor = 300;
    w.spacing = 10;
    // The bound of 20 ends the loop even if the limit were never reached.
    for (int i = 0; i < 20 && graph.CanIncreaseDelta(); ++i) {
        graph.IncreaseDelta(50);
    }
    // With the delta cursor the second line must stay within the block, so the limit applies to
    // cursor plus spacing and not to the spacing alone.
    EXPECT_EQ(w.cursor + w.spacing, w.max);
    EXPECT_FALSE(graph.CanIncreaseDelta());
    // Far more than the whole spacing: it ends at 1 and does not reach zero or turn negative.
    graph.DecreaseDelta(500);
    EXPECT_EQ(w.spacing, 1);
}

// ---- readouts ---------------------------------------------------------------------------------------

TEST_F(TimeGraphTest, ReadoutPerCursorType)
{
    // Constant 1 with DC 0.5: the ordinate shows 1.5; the band of the delta cursor reads without DC.
    std::vector<double> samples(1000, 1.0);
    MakeTime(samples, 0.5);
    Show();
    LineWindow& w = buffer->GetViewState();
    const double step = w.step;
    ASSERT_GT(step, 0.0);
    // Converts a line number into the unit that the time axis shows. The expected texts are built
    // with it, so the test does not depend on which unit the axis picks.
    const double factor = graph.linearRenderer.XAxis().UnitFactor();
    w.cursor = 100;
    w.spacing = 50;
    const std::wstring t = FormatFourDecimalsText(100 * factor);
    const std::wstring d = FormatFourDecimalsText(50 * factor);
    // The period is 50 lines of one step each, in seconds, and the frequency is its reciprocal.
    const std::wstring f = FormatSpeed(1.0 / (50 * step), ReadDisplaySettings().precisionStatus, true);
    struct Case {
        int type;
        std::wstring expected;
    };
    // The total RMS and peak include the DC value, so for a constant signal both equal the
    // ordinate of 1.50. The delta cursor gives the same two values for its band only, where they
    // are 1.00.
    const Case cases[] = {
        {TIME_CURSOR_SINGLE, L"t=" + t + L"; Y=1.50; totRMS=1.50; tot0P=1.50"},
        {TIME_CURSOR_PERIODIC, L"t=" + t + L"; d=" + d + L"; f=" + f + GetFrequencyUnitText() + L"; Y=1.50; totRMS=1.50; tot0P=1.50"},
        {TIME_CURSOR_DELTA, L"t=" + t + L"; d=" + d + L"; f=" + f + GetFrequencyUnitText() + L"; Y=1.50; RMS=1.00; 0P=1.00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        Settings().timeCursor = c.type;
        graph.RedrawUnderLock(true, false);
        EXPECT_EQ(graph.readoutText, c.expected);
    }
}

TEST_F(TimeGraphTest, DegreeAxisGivesTheAngleAsTime)
{
    std::vector<double> samples(400, 0.25);
    MakeTime(samples, 0.0, 0.0, {100, 300});
    Settings().timeAxisUnit = 1;
    Show();
    ASSERT_NE(graph.degreeMaker, nullptr);
    buffer->GetViewState().cursor = 200;
    graph.RedrawUnderLock(true, false);
    // Searching backwards from position 0 can match only at the start, so this tests the beginning
    // of the text. The characters are copied one by one for the failure message.
    EXPECT_EQ(graph.readoutText.rfind(L"t=180; Y=", 0), 0u) << std::string(graph.readoutText.begin(), graph.readoutText.end());
    Settings().timeAxisUnit = 0;
    graph.Refresh();
    // The object that makes the degree labels exists only while the axis is in degrees.
    EXPECT_EQ(graph.degreeMaker, nullptr);
}

TEST_F(TimeGraphTest, PeriodicCursorWithoutDefaultDeltaReadsNoFrequency)
{
    // 20 lines without speed: the default delta is 0. No division by it, no marks.
    std::vector<double> samples(20, 0.5);
    MakeTime(samples);
    Settings().timeCursor = TIME_CURSOR_PERIODIC;
    Show();
    // A negative spacing leaves the choice to the default delta. The readout then has to show a
    // dash in place of the frequency.
    buffer->GetViewState().spacing = -1;
    buffer->GetViewState().cursor = 10;
    graph.RedrawUnderLock(true, false);
    EXPECT_NE(graph.readoutText.find(L"; f=-"), std::wstring::npos);
    EXPECT_TRUE(graph.GetPeriodMarkLines().empty());
}

TEST_F(TimeGraphTest, PeriodicMarksStayInsideThePlot)
{
    std::vector<double> samples(1000, 0.5);
    MakeTime(samples);
    Settings().timeCursor = TIME_CURSOR_PERIODIC;
    Show();
    LineWindow& w = buffer->GetViewState();
    w.cursor = 30;
    w.spacing = 20;
    graph.RedrawUnderLock(true, false);
    // Eight marks go to the right, from 30 + 20 = 50 to 30 + 8 * 20 = 190, and then come those to
    // the left. There only 10 fits, as the next would be at -10.
    const std::vector<int> expected = {50, 70, 90, 110, 130, 150, 170, 190, 10};
    EXPECT_EQ(graph.GetPeriodMarkLines(), expected);
}

TEST(TimePeriodTest, PeriodMarkLinesAndFrequency)
{
    // To the right the eighth mark at 95 is also the last one that fits below 100. To the left 5
    // remains, because -5 is outside.
    EXPECT_EQ(PeriodMarkLines(15, 10, 8, 0, 100), (std::vector<int>{25, 35, 45, 55, 65, 75, 85, 95, 5}));
    EXPECT_TRUE(PeriodMarkLines(15, 0, 8, 0, 100).empty());
    EXPECT_FALSE(PeriodFrequency(0, 0.001).has_value());
    EXPECT_FALSE(PeriodFrequency(10, 0.0).has_value());
    ASSERT_TRUE(PeriodFrequency(10, 0.001).has_value());
    // Ten lines of 0.001 s make a period of 0.01 s, hence 100 Hz.
    EXPECT_DOUBLE_EQ(*PeriodFrequency(10, 0.001), 100.0);
}

TEST_F(TimeGraphTest, LongBlockDrawsTheMinMaxEnvelopeInEveryColumn)
{
    // 8192 samples over ~560 pixel columns: a sine of 64 samples per period spans about ±1 in
    // every column.
    std::vector<double> samples(8192);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = std::sin(2.0 * std::numbers::pi * static_cast<double>(i) / 64.0);
    }
    MakeTime(samples);
    // The cursor line would cover curve pixels in its column and spoil the count. It is switched
    // off before the first drawing.
    graph.cursorShown = false;
    Show();
    const gui::Bitmap& picture = graph.Picture();
    const gui::Rect plot = graph.linearRenderer.PlotRect();
    const gui::COLORREF colour = graph.curveColours.front()->colour;
    const int x0 = graph.linearRenderer.XPixel(0);
    const int x1 = graph.linearRenderer.XPixel(8191);
    const int top = graph.linearRenderer.YPixel(1.0);
    const int bottom = graph.linearRenderer.YPixel(-1.0);
    int columns = 0;
    // Both limits start at the opposite edge of the plot, so the first curve pixel replaces them.
    // Rows count downwards: the highest point has the smallest y.
    int highest = plot.bottom;
    int lowest = plot.top;
    for (int x = x0; x <= x1; ++x) {
        bool lit = false;
        for (int y = plot.top; y < plot.bottom; ++y) {
            if (picture.Pixel(x, y) == colour) {
                lit = true;
                highest = std::min(highest, y);
                lowest = std::max(lowest, y);
            }
        }
        columns += lit ? 1 : 0;
    }
    // Both end columns belong to the curve, hence the 1. A gap anywhere between them would lower
    // the count.
    EXPECT_EQ(columns, x1 - x0 + 1);
    // The extremes are taken over the whole curve, with one pixel allowed for rounding to rows.
    EXPECT_NEAR(highest, top, 1);
    EXPECT_NEAR(lowest, bottom, 1);
}

TEST_F(TimeGraphTest, TimeCountsFromTheTriggerLine)
{
    std::vector<double> samples(1000, 0.5);
    MakeTime(samples);
    // The current header is copied and set again, so only the trigger offset differs from the
    // block that MakeTime stored.
    BlockHeader header = buffer->GetCurrentHeader();
    header.triggerOffset = 100;
    ASSERT_TRUE(buffer->SetBlockHeader(header, false, false));
    Show();
    LineWindow& w = buffer->GetViewState();
    w.cursor = 100;
    graph.RedrawUnderLock(true, false);
    EXPECT_EQ(graph.readoutText.rfind(L"t=0; Y=", 0), 0u);
    // The trigger mark at the top of the plot, at the trigger line's column.
    // (the cursor line covers its middle column; the 3-pixel mark shows beside it)
    const int x = graph.linearRenderer.XPixel(100) + 1;
    const int y = graph.linearRenderer.PlotRect().top + 10;
    EXPECT_EQ(graph.Picture().Pixel(x, y), widgets::GetGuiMetrics().Colour(SchemeColour::Trigger));
    w.cursor = 50;
    graph.RedrawUnderLock(true, false);
    EXPECT_EQ(graph.readoutText.rfind(L"t=-", 0), 0u);
}

TEST(TimeBearingTest, FirstSwitchedOnBearingPeriodGivesTheFactor)
{
    BearingSelection bearing;
    bearing.kind = 1;
    bearing.bearing.extra = 1;  // coefficients 5 to 8 are the factors themselves
    bearing.bearing.coefficients = {9.0, 7.94, 39.04, 0.0, 0.4, 2.4, 3.6, 5.4};
    struct Case {
        const char* name;
        std::array<std::uint8_t, 5> marks;
        std::optional<double> factor;
    };
    // The first entry does not belong to a bearing period: switched on alone, it gives no factor.
    // The others are asked in the order FTF, BSF, BPFO, BPFI, and the first one that is on
    // decides. The BSF counts twice.
    const Case cases[] = {
        {"none on", {1, 0, 0, 0, 0}, std::nullopt},
        {"FTF first", {0, 1, 1, 1, 1}, bearing.GetFtf()},
        {"twice BSF", {0, 0, 1, 0, 1}, 2.0 * bearing.GetBsf()},
        {"BPFO", {0, 0, 0, 1, 1}, bearing.GetBpfo()},
        {"BPFI", {0, 0, 0, 0, 1}, bearing.GetBpfi()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BearingPeriodFactor(bearing, c.marks), c.factor);
    }
    // Marks that are switched on give nothing as long as no bearing is selected.
    EXPECT_FALSE(BearingPeriodFactor(BearingSelection{}, {0, 1, 1, 1, 1}).has_value());
}

TEST_F(TimeGraphTest, BearingPeriodMarksLandOnTheComputedColumns)
{
    BearingSelection bearing;
    bearing.kind = 1;
    bearing.bearing.extra = 1;
    bearing.bearing.coefficients = {9.0, 7.94, 39.04, 0.0, 0.4, 2.4, 3.6, 5.4};
    GetInstrument().SetBearing(0, bearing);
    std::vector<double> samples(1000, 0.0);
    MakeTime(samples, 0.0, 40.0);
    Settings().periodMarks = {0, 0, 0, 1, 0};  // BPFO
    Show();
    LineWindow& w = buffer->GetViewState();
    w.cursor = 100;
    graph.RedrawUnderLock(true, false);
    // Distance of two marks in lines. The speed of 40 times the bearing factor is the fault
    // frequency, its reciprocal the period in seconds, and dividing by the line step turns that
    // into lines.
    const double spacing = 1.0 / (40.0 * bearing.GetBpfo() * w.step);
    const gui::COLORREF colour = widgets::GetGuiMetrics().graphPens.faultFreqsDotted.colour;
    const gui::Rect plot = graph.linearRenderer.PlotRect();
    const auto lit = [&](int x) {
        int n = 0;
        for (int y = plot.top + 30; y < plot.bottom; ++y) {
            n += graph.Picture().Pixel(x, y) == colour ? 1 : 0;
        }
        return n;
    };
    for (int k : {1, 2}) {
        SCOPED_TRACE(k);
        EXPECT_GT(lit(graph.linearRenderer.XPixel(100 + k * spacing)), 20);
    }
    // Halfway between the first and the second mark the colour must be missing. This shows that
    // the hits above come from the marks and not from something drawn across the plot.
    EXPECT_EQ(lit(graph.linearRenderer.XPixel(100 + 1.5 * spacing)), 0);
}

TEST_F(TimeGraphTest, GridOnlyWithTheSingleCursor)
{
    std::vector<double> samples(500, 0.0);
    MakeTime(samples);
    // Switched on for all cases, so the cursor type alone decides whether the grid appears.
    // TearDown restores the setting.
    globals.graphGrid = true;
    Show();
    const auto gridPixels = [&] {
        const gui::Rect plot = graph.linearRenderer.PlotRect();
        const gui::COLORREF grid = graph.linearRenderer.Theme().majorGridPen.colour;
        int n = 0;
        for (int y = plot.top + 30; y < plot.bottom - 2; ++y) {
            for (int x = plot.left + 2; x < plot.right - 2; ++x) {
                n += graph.Picture().Pixel(x, y) == grid ? 1 : 0;
            }
        }
        return n;
    };
    struct Case {
        int type;
        bool grid;
    };
    for (const Case c : {Case{TIME_CURSOR_SINGLE, true}, Case{TIME_CURSOR_PERIODIC, false}, Case{TIME_CURSOR_DELTA, false}}) {
        SCOPED_TRACE(c.type);
        Settings().timeCursor = c.type;
        graph.RedrawUnderLock(true, false);
        // The count becomes a yes or no: more than 100 pixels in the grid colour mean that a grid
        // was drawn.
        EXPECT_EQ(gridPixels() > 100, c.grid);
    }
}

TEST_F(TimeGraphTest, EmptyBufferClearsTheTextsAndDrawsNoCurve)
{
    buffer = MakeBuffer(DATA_TYPE_TIME, 0, 1, 1);
    // The texts are filled in before the first drawing. Empty texts afterwards then prove that the
    // graph cleared them, not that they were never set.
    graph.readoutText = L"t=1; Y=2";
    graph.averagingText = L"3/5";
    Show();
    EXPECT_TRUE(graph.readoutText.empty());
    EXPECT_TRUE(graph.averagingText.empty());
    EXPECT_EQ(buffer->GetViewState().count, 0);
    const gui::Rect plot = graph.linearRenderer.PlotRect();
    int n = 0;
    for (int y = plot.top; y < plot.bottom; ++y) {
        for (int x = plot.left; x < plot.right; ++x) {
            n += graph.Picture().Pixel(x, y) == graph.curveColours.front()->colour ? 1 : 0;
        }
    }
    EXPECT_EQ(n, 0);
}

// ---- pictures ---------------------------------------------------------------------------------------

TEST_F(TimeGraphTest, GalleryShowsBothViews)
{
    const TimeReference r = LoadReference();
    std::vector<int> marks;
    for (int m = 10; m < 1000; m += 137) {
        marks.push_back(m);
    }
    MakeTime(r.samples, r.dc, 0.0, marks);
    Show();
    const std::filesystem::path dir = std::filesystem::path(KM7_BINARY_DIR) / "tests" / "graphs" / "pictures";
    std::filesystem::create_directories(dir);
    const char* names[] = {"time_linear", "time_circular"};
    for (int view = 0; view < 2; ++view) {
        SCOPED_TRACE(names[view]);
        Settings().timeView = view;
        graph.Refresh();
        const gui::Bitmap& picture = graph.Picture();
        ASSERT_TRUE(picture.SavePng((dir / (std::string("gallery_") + names[view] + ".png")).string()));
        // The two views are drawn by different renderers, so the plot rectangle has to come from
        // the one in use.
        const gui::Rect plot = view == 0 ? graph.linearRenderer.PlotRect() : graph.circularRenderer.PlotRect();
        ASSERT_FALSE(plot.IsEmpty());
        int n = 0;
        for (int y = plot.top; y < plot.bottom; ++y) {
            for (int x = plot.left; x < plot.right; ++x) {
                n += picture.Pixel(x, y) == graph.curveColours.front()->colour ? 1 : 0;
            }
        }
        // A low bound that only rules out a picture without a curve; the shape itself is left to
        // the saved file.
        EXPECT_GT(n, 50);
    }
}

}  // namespace
}  // namespace k6120::graphtest
