/*
 * Checks the orbit graph from block to pixels: a test fills four arrays with amplitudes and phases
 * of two probes, commits them under a block header, and lets a graph on a hidden 640 by 480 area
 * rebuild its points. Results are then read from the graph's members and from counts of exactly
 * coloured pixels in its picture. The buffer holds the block and both cursor windows, so a test
 * may change it directly, but the graph takes a change over only at its next Refresh. NewBlock
 * must therefore come before Show, and later changes need a Refresh before anything is compared.
 */
#include "graphs/CGraphStaticFOrbit.hpp"

#include "GraphTestKind.hpp"
#include "buffers/BufferKinds.hpp"
#include "graphs/GraphFactory.hpp"
#include "instrument/Instrument.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "settings/SensorSettings.hpp"
#include "text/TextCatalogue.hpp"
#include "units/NoValue.hpp"
#include "units/ValueTexts.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "TestPaths.hpp"

// The filtered-orbit graph over a two-probe fixture: the rebuilt orbit against a numpy reference
// (forbit_orbit.py), probes that give no orbit, a new block's orbit, a block without running
// frequency, the point and order cursors, and pictures of both views.
namespace k6120::graphtest {
namespace {

// Cuts each wide character down to one byte, which keeps plain ASCII readable. That is enough here
// because the result goes only into failure messages, never into a comparison.
std::string FOrbitNarrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// The right and bottom edges are excluded, and only an exact colour match counts, so blended edge
// pixels are not in the sum.
int FOrbitCountColour(const gui::Bitmap& picture, const gui::Rect& r, gui::COLORREF colour)
{
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y) {
        for (int x = r.left; x < r.right; ++x) {
            n += picture.Pixel(x, y) == colour ? 1 : 0;
        }
    }
    return n;
}

std::string PicturePath(const std::string& name)
{
    const std::filesystem::path dir = std::filesystem::path(KM7_BINARY_DIR) / "tests" / "graphs" / "pictures";
    std::filesystem::create_directories(dir);
    return (dir / ("gallery_" + name + ".png")).string();
}

// The fixture of forbit_orbit.py.
constexpr double F = 24.75;
// One row per order slot, and in each row amplitude A, phase A, amplitude B, phase B. Slot 0 is
// the half order and slots 1 to 4 are orders 1 to 4, so order 2 has amplitude 12 at -140 degrees
// on probe A and 9.5 at 60 degrees on probe B.
constexpr double ORDERS[5][4] = {
    {3.5, 20.0, 2.0, -75.0}, {40.0, 30.0, 35.0, 110.0}, {12.0, -140.0, 9.5, 60.0}, {4.25, 75.0, 6.0, -10.0},
    {8.0, 5.0, 8.0, 5.0},
};

struct FOrbitReference {
    std::vector<double> xs;
    std::vector<double> ys;
};

// Takes the lines that start with "point" and drops their index, so the points must stand in the
// file in order. A missing file gives empty vectors without an error here; the caller's check for
// 1024 points catches it.
FOrbitReference FOrbitLoadReference()
{
    FOrbitReference r;
    std::ifstream in(std::filesystem::path(KM7_TEST_DATA_DIR) / "forbit_orbit.txt");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        std::string kind;
        s >> kind;
        if (kind == "point") {
            int index = 0;
            double x = 0.0, y = 0.0;
            s >> index >> x >> y;
            r.xs.push_back(x);
            r.ys.push_back(y);
        }
    }
    return r;
}

class FOrbitGraphTest : public GraphFixture {
protected:
    // The globals are copied before the instrument is set up, and TearDown puts that copy back. A
    // failed ASSERT here keeps the test body from running, so tests may use orbit without a null
    // check.
    void SetUp() override
    {
        GraphFixture::SetUp();
        savedGlobals = globals;
        GetInstrument().InitCnt(1, 1);
        buffer = MakeBuffer(DATA_TYPE_FILTERED_ORBIT, 0, 1, 1);
        orbit = dynamic_cast<DataBufferFOrbit*>(buffer.get());
        ASSERT_NE(orbit, nullptr);
        if (OrdersParam* orders = buffer->GetLiveSettings().GetOrders()) {
            orders->halfOrder = true;
            orders->maxOrder = 4;
        }
    }
    void TearDown() override
    {
        globals = savedGlobals;
        ResetInstrumentForTest();
    }

    // A block of the fixture with every amplitude times `scale`.
    void NewBlock(float angleA, float angleB, double speed, double scale = 1.0, bool reverse = true)
    {
        // Commits in a fixed order: angles and arrays first, then the header, then Recompute and
        // the changed flag for the next Refresh. Only the even columns, the amplitudes, are
        // scaled: with 0.25 order 1 of probe A goes from 40 to 10 while its phase stays 30. An
        // ASSERT that fails here leaves this helper, not the test.
        ChannelSetup& channels = buffer->GetLiveChannels();
        channels.sensors.resize(2);
        channels.sensors[0].angle = angleA;
        channels.sensors[1].angle = angleB;
        // Clears whatever the loop below does not reach, so nothing of an earlier block stays
        // behind.
        for (auto& row : orbit->Arrays().arrays) {
            row.fill(0.0);
        }
        for (int k = 0; k < 5; ++k) {
            for (int j = 0; j < 4; ++j) {
                orbit->Arrays().arrays[static_cast<std::size_t>(j)][static_cast<std::size_t>(k)] =
                    ORDERS[k][j] * (j % 2 == 0 ? scale : 1.0);
            }
        }
        orbit->Arrays().scale = 40.0 * scale;
        BlockHeader header;
        header.lineCount = 1;
        header.averages = 1;
        header.speed = speed;
        header.SetFlag103(reverse);
        ASSERT_TRUE(buffer->SetBlockHeader(header, false, false));
        buffer->Recompute();
        buffer->SetChanged(true);
    }

    // The closing Refresh is what fills the orbit points, readouts and picture that the tests read
    // next. The view is stored in the buffer's settings before the graph is created on it.
    void Show(int view)
    {
        buffer->GetMeasSettings().extended.orbitOrdersView = view;
        ASSERT_TRUE(graph.Create(&graphWnd, buffer.get()));
        graph.Init();
        graph.ShowAt({0, 0, 640, 480}, 0);
        graph.SetShown(true, true);
        graph.Refresh();
    }

    // Pixels of the orbit's pen inside the orbit plot.
    int OrbitPixels()
    {
        return FOrbitCountColour(graph.Picture(), graph.orbitRenderer.PlotRect(), widgets::GetGuiMetrics().signalGeneral.colour);
    }

    InstrumentGlobals savedGlobals;
    std::unique_ptr<DataBuffer> buffer;
    // Points into the object owned by buffer, so it is valid only as long as that buffer is kept.
    DataBufferFOrbit* orbit = nullptr;
    // Declared after buffer and thus destroyed before it, as the graph was given the buffer's raw
    // address.
    CGraphStaticFOrbit graph;
};

TEST(FOrbitFactoryTest, FactoryMakesTheFilteredOrbitGraph)
{
    ASSERT_TRUE(GraphFactory::IsAvailable(GraphKind::StaticFOrbit));
    std::unique_ptr<CGraph> graph = GraphFactory::Create(DATA_TYPE_FILTERED_ORBIT, 0, false);
    EXPECT_NE(dynamic_cast<CGraphStaticFOrbit*>(graph.get()), nullptr);
}

TEST_F(FOrbitGraphTest, OrbitOfTwoProbesMatchesTheReference)
{
    const FOrbitReference reference = FOrbitLoadReference();
    ASSERT_EQ(reference.xs.size(), 1024u);
    NewBlock(45.0f, 135.0f, F);
    Show(FOrbitViewOrbit);
    ASSERT_EQ(graph.orbitX.size(), 1024u);
    ASSERT_EQ(graph.orbitY.size(), 1024u);
    for (std::size_t i = 0; i < 1024; ++i) {
        SCOPED_TRACE(i);
        // The tolerance is relative for values above 1 and absolute below: 40 may differ by 4e-8,
        // 0.01 by 1e-9. Without the floor, points near a zero crossing would be held to an
        // impossible precision.
        EXPECT_NEAR(graph.orbitX[i], reference.xs[i], 1e-9 * std::max(std::fabs(reference.xs[i]), 1.0));
        EXPECT_NEAR(graph.orbitY[i], reference.ys[i], 1e-9 * std::max(std::fabs(reference.ys[i]), 1.0));
    }
    // A mark at the first point of each revolution, the point window over both revolutions.
    EXPECT_EQ(graph.revolutionMarks[0], 1);
    EXPECT_EQ(graph.revolutionMarks[512], 1);
    EXPECT_EQ(std::count(graph.revolutionMarks.begin(), graph.revolutionMarks.end(), 1), 2);
    EXPECT_EQ(orbit->SecondViewState().count, 1024);
    // Two revolutions of 512 points make the 1024, so the step is one revolution's time divided by
    // 512: 1 / (512 * 24.75) = 1 / 12672 s, about 79 microseconds.
    EXPECT_DOUBLE_EQ(orbit->SecondViewState().step, 1.0 / (512.0 * F));
    // The extent is the widened largest magnitude, and the orbit is drawn.
    double largest = 0.0;
    for (std::size_t i = 0; i < 1024; ++i) {
        largest = std::max({largest, std::fabs(reference.xs[i]), std::fabs(reference.ys[i])});
    }
    EXPECT_GE(graph.extentMax, largest);
    EXPECT_LE(graph.extentMax, 2.0 * largest);
    EXPECT_GT(OrbitPixels(), 300);
    EXPECT_FALSE(graph.orbitStale);
    ASSERT_TRUE(graph.Picture().SavePng(PicturePath("forbit_orbit")));
}

TEST_F(FOrbitGraphTest, LastOrderOfTheWindowStaysOutOfTheOrbit)
{
    // Order 4 (the window's last) changed alone: the orbit stays, its bar changes.
    NewBlock(45.0f, 135.0f, F);
    Show(FOrbitViewOrbit);
    // A copy, since Refresh rewrites the graph's own vector. Exact equality is right below: the
    // same inputs run through the same arithmetic.
    const std::vector<double> before = graph.orbitX;
    orbit->Arrays().arrays[0][4] = 80.0;
    buffer->SetChanged(true);
    graph.Refresh();
    EXPECT_EQ(graph.orbitX, before);
    // An order switched off in the measurement contributes nothing.
    buffer->GetMeasSettings().extended.shownOrders[1] = false;
    buffer->SetChanged(true);
    graph.Refresh();
    EXPECT_NE(graph.orbitX, before);
}

TEST_F(FOrbitGraphTest, ProbesWithoutAUsablePairGiveNoPoints)
{
    struct Case {
        const char* name;
        float a;
        float b;
    };
    // The other tests use 45 and 135 degrees, which are 90 degrees apart. Here the pair is either
    // too close, at 70 - 45 = 25 degrees, or lacks one angle.
    const Case cases[] = {
        {"25 degrees apart", 45.0f, 70.0f},
        {"probe B without angle", 45.0f, SENSOR_NO_ANGLE},
        {"probe A without angle", SENSOR_NO_ANGLE, 135.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh graph for each case, so no points of the case before can be left in it.
        CGraphStaticFOrbit g;
        NewBlock(c.a, c.b, F);
        buffer->GetMeasSettings().extended.orbitOrdersView = FOrbitViewOrbit;
        ASSERT_TRUE(g.Create(&graphWnd, buffer.get()));
        g.Init();
        g.ShowAt({0, 0, 640, 480}, 0);
        g.SetShown(true, true);
        g.Refresh();
        // The points keep their 1024 places but none is valid, unlike a block without running
        // frequency, whose point vector is empty.
        EXPECT_EQ(g.orbitX.size(), 1024u);
        EXPECT_EQ(g.ValidPointCount(), 0);
        EXPECT_FALSE(g.probes.IsUsable());
        // Nothing but axes: no orbit pen in the plot.
        EXPECT_EQ(FOrbitCountColour(g.Picture(), g.orbitRenderer.PlotRect(), widgets::GetGuiMetrics().signalGeneral.colour), 0);
    }
}

TEST_F(FOrbitGraphTest, SecondBlockRedrawsTheOrbit)
{
    NewBlock(45.0f, 135.0f, F);
    Show(FOrbitViewOrbit);
    const std::vector<double> first = graph.orbitX;
    const double firstExtent = graph.extentMax;
    const gui::Rect plot = graph.orbitRenderer.PlotRect();
    const gui::COLORREF pen = widgets::GetGuiMetrics().signalGeneral.colour;
    // Holds one flag per plot pixel, row by row. The second scan must run in the same order,
    // because it finds the old flag by a running index alone.
    std::vector<bool> before;
    for (int y = plot.top; y < plot.bottom; ++y) {
        for (int x = plot.left; x < plot.right; ++x) {
            before.push_back(graph.Picture().Pixel(x, y) == pen);
        }
    }
    // A block of another shape (a larger third order on probe A).
    NewBlock(45.0f, 135.0f, F);
    // Raises 4.25 to 30 after NewBlock, which would overwrite it, and before Refresh, which reads
    // it.
    orbit->Arrays().arrays[0][3] = 30.0;
    graph.Refresh();
    // The drawn path moved: many orbit pixels are not where they were.
    int moved = 0;
    std::size_t i = 0;
    for (int y = plot.top; y < plot.bottom; ++y) {
        for (int x = plot.left; x < plot.right; ++x, ++i) {
            moved += (graph.Picture().Pixel(x, y) == pen) != before[i] ? 1 : 0;
        }
    }
    EXPECT_GT(moved, 200);
    NewBlock(45.0f, 135.0f, F, 0.25);
    graph.Refresh();
    ASSERT_EQ(graph.orbitX.size(), 1024u);
    // The amplitudes of the new block: a quarter of the orbit.
    for (std::size_t i = 0; i < 1024; i += 97) {
        EXPECT_NEAR(graph.orbitX[i], 0.25 * first[i], 1e-9 * std::max(std::fabs(first[i]), 1.0)) << i;
    }
    EXPECT_LT(graph.extentMax, firstExtent);
    EXPECT_GT(OrbitPixels(), 200);
}

TEST_F(FOrbitGraphTest, NoRunningFrequencyShowsTheMessageAndNoPoint)
{
    // Zero, a missing value and a negative speed must all end alike, as none of them gives a
    // revolution time.
    for (double speed : {0.0, NoValue(), -3.0}) {
        SCOPED_TRACE(speed);
        CGraphStaticFOrbit g;
        NewBlock(45.0f, 135.0f, speed);
        buffer->GetMeasSettings().extended.orbitOrdersView = FOrbitViewOrbit;
        ASSERT_TRUE(g.Create(&graphWnd, buffer.get()));
        g.Init();
        g.ShowAt({0, 0, 640, 480}, 0);
        g.SetShown(true, true);
        g.Refresh();
        EXPECT_TRUE(g.noFrequency);
        EXPECT_TRUE(g.orbitX.empty());
        EXPECT_EQ(g.statusMessage, texts::Error.NoSpeed);
        // The step is normally 1 / (512 * speed), which would be infinite at speed 0 and would
        // spread into the time axis.
        EXPECT_TRUE(std::isfinite(orbit->SecondViewState().step));
        EXPECT_TRUE(std::isfinite(g.orbitRenderer.XAxis().FullHigh()));
        EXPECT_FALSE(g.CanCursorRight());
        EXPECT_EQ(FOrbitCountColour(g.Picture(), g.orbitRenderer.PlotRect(), widgets::GetGuiMetrics().signalGeneral.colour), 0);
        // The message is drawn in the error colour.
        EXPECT_GT(FOrbitCountColour(g.Picture(), {0, 0, 640, 480}, g.statusColour), 10);
    }
    FilteredOrbit out;
    FilteredOrbitInput input;
    // NaN makes every ordered comparison false, so a plain "frequency <= 0" test would let it
    // through; the builder has to refuse it explicitly.
    input.frequency = std::numeric_limits<double>::quiet_NaN();
    ProbeAngles probes;
    probes.Set(45.0f, 135.0f);
    EXPECT_FALSE(BuildFilteredOrbit(input, probes, out));
    EXPECT_TRUE(out.xs.empty());
}

TEST_F(FOrbitGraphTest, PointCursorStepsAndStopsAtTheEnds)
{
    NewBlock(45.0f, 135.0f, F);
    orbit->SecondViewState().cursor = 0;
    Show(FOrbitViewOrbit);
    // A reference, so it follows the cursor as the commands move it.
    LineWindow& w = orbit->SecondViewState();
    EXPECT_EQ(w.cursor, 0);
    EXPECT_FALSE(graph.CanCursorLeft());
    EXPECT_TRUE(graph.CanCursorRight());
    graph.CursorRight(0);
    EXPECT_EQ(w.cursor, 1);
    // A larger argument means a longer stride: 12 gives 3 steps, from point 1 to point 4, while 0
    // above gives 1.
    graph.CursorRight(12);  // 12 / 5 + 1
    EXPECT_EQ(w.cursor, 4);
    graph.Refresh();
    EXPECT_EQ(graph.cursorX, graph.orbitX[4]);
    EXPECT_EQ(graph.cursorY, graph.orbitY[4]);
    ASSERT_EQ(graph.plotReadouts.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(graph.plotReadouts[0].rfind(L"X=", 0), 0u) << FOrbitNarrow(graph.plotReadouts[0]);
    graph.CursorLeft(100);
    EXPECT_EQ(w.cursor, 0);
    w.cursor = 1020;
    // 100 / 5 + 1 = 21 steps would lead from 1020 to 1041; the cursor stops at the last point,
    // 1023.
    graph.CursorRight(100);
    EXPECT_EQ(w.cursor, 1023);
    EXPECT_FALSE(graph.CanCursorRight());
    // The orbit's axes zoom in about the cursor point.
    graph.Refresh();
    ASSERT_TRUE(graph.CanZoomInX());
    graph.ZoomInX();
    const Axe& x = graph.orbitRenderer.XAxis();
    EXPECT_LT(x.VisibleHigh() - x.VisibleLow(), x.FullHigh() - x.FullLow());
}

TEST_F(FOrbitGraphTest, BarViewShowsBothChannelsAndWalksTheOrders)
{
    NewBlock(45.0f, 135.0f, F);
    buffer->GetViewState().cursor = 2;
    Show(FOrbitViewBars);
    const gui::Bitmap& picture = graph.Picture();
    ASSERT_TRUE(picture.SavePng(PicturePath("forbit_bars")));
    const gui::COLORREF a = graph.curveColours.front()->colour;
    const gui::COLORREF b = graph.curveColours.back()->colour;
    EXPECT_GT(FOrbitCountColour(picture, graph.ampA.PlotRect(), a), 100);
    EXPECT_GT(FOrbitCountColour(picture, graph.ampB.PlotRect(), b), 100);
    EXPECT_GT(FOrbitCountColour(picture, graph.phaseA.PlotRect(), a), 20);
    EXPECT_GT(FOrbitCountColour(picture, graph.phaseB.PlotRect(), b), 20);
    ASSERT_EQ(graph.plotReadouts.size(), 4u);
    // Order 2 has amplitude 12 on probe A. The expected text passes through the axis's own
    // conversion and the shared formatter, so the check does not depend on the display unit.
    EXPECT_EQ(graph.plotReadouts[0], L"A: ord=2;A=" + FormatValue(CGraph::AxisValue(graph.ampA.YAxis(), 12.0)))
        << FOrbitNarrow(graph.plotReadouts[0]);
    EXPECT_EQ(graph.plotReadouts[3], L"B: ord=2;P=" + FormatPhase(60.0)) << FOrbitNarrow(graph.plotReadouts[3]);
    // The window runs from the half order to the order count; the last order is shown.
    const LineWindow& w = buffer->GetViewState();
    EXPECT_EQ(w.first, 0);
    EXPECT_EQ(w.last, 4);
    int steps = 0;
    // The limit of 20 ends the loop should the right end never be reported. From slot 2 to slot 4
    // it takes 2 steps.
    while (graph.CanCursorRight() && steps < 20) {
        graph.CursorRight(1);
        ++steps;
    }
    EXPECT_EQ(steps, 2);
    graph.Refresh();
    EXPECT_EQ(graph.readoutPrefix, L"ord=4;");
    EXPECT_EQ(graph.plotReadouts[0], L"A: ord=4;A=" + FormatValue(CGraph::AxisValue(graph.ampA.YAxis(), 8.0)));
    while (graph.CanCursorLeft()) {
        graph.CursorLeft(1);
    }
    graph.Refresh();
    EXPECT_EQ(graph.readoutPrefix, L"ord=1/2;");
    // X commands do nothing in the bar view.
    EXPECT_FALSE(graph.CanZoomInX());
    EXPECT_FALSE(graph.CanMoveLeftX());
}

TEST_F(FOrbitGraphTest, AnotherViewShowsOnlyTheStatus)
{
    NewBlock(45.0f, 135.0f, F);
    // A view number that is neither the orbit nor the bars.
    Show(7);
    EXPECT_TRUE(graph.plotReadouts.empty());
    EXPECT_EQ(FOrbitCountColour(graph.Picture(), graph.orbitRenderer.PlotRect(), widgets::GetGuiMetrics().signalGeneral.colour), 0);
    EXPECT_FALSE(graph.CanCursorRight());
}

}  // namespace
}  // namespace k6120::graphtest
