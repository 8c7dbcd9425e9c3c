/*
 * Synthetic two-sensor blocks are written straight into an orbit buffer, and the graph drawn from
 * them is checked through its fields, axes, readout texts and pixels. A test builds samples, often
 * with TwoSines, hands them to MakeOrbit, and then shows either the fixture's graph or a local one
 * over that buffer. NewBlock replaces samples, angles and DC values without replacing the buffer.
 * After a change of block, setting or cursor the tests refresh or redraw before they look at the
 * result. The instrument globals are shared state, so the fixture saves them and puts them back.
 */
#include "graphs/CGraphOrbit.hpp"

#include "GraphTestKind.hpp"
#include "buffers/BufferKinds.hpp"
#include "graphs/GraphFactory.hpp"
#include "instrument/Instrument.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "settings/SensorSettings.hpp"
#include "units/NoValue.hpp"
#include "units/NumberText.hpp"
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

// The orbit graph over real orbit buffers: DC offsets of X and Y against a numpy reference, the
// ranges of a block, the path of a short orbit, the commands of the orbit and trace views, the
// primary cursor and pictures of the three views.
namespace k6120::graphtest {
namespace {

// One line of the reference file: the angles of both sensors in degrees, their DC values, and the
// offsets in X and Y that must come out of them.
struct OffsetCase {
    std::string name;
    float angleA = 0.0f;
    float angleB = 0.0f;
    float dcA = 0.0f;
    float dcB = 0.0f;
    double x = 0.0;
    double y = 0.0;
};

// Reads fields separated by white space in the order name, angleA, angleB, dcA, dcB, x, y, so a
// name cannot contain blanks. Empty lines and lines starting with # are skipped. A file that
// cannot be opened gives an empty list and no error, so the caller has to check the count.
std::vector<OffsetCase> LoadOffsets()
{
    std::vector<OffsetCase> cases;
    std::ifstream in(std::filesystem::path(KM7_TEST_DATA_DIR) / "orbit_offsets.txt");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::istringstream s(line);
        OffsetCase c;
        s >> c.name >> c.angleA >> c.angleB >> c.dcA >> c.dcB >> c.x >> c.y;
        cases.push_back(c);
    }
    return cases;
}

// Cuts every wide character down to a char, which is enough for the failure messages it serves;
// characters outside the range of char do not survive.
std::string OrbitNarrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// Pixels of the colour inside the rectangle.
int OrbitCountColour(const gui::Bitmap& picture, const gui::Rect& r, gui::COLORREF colour)
{
    // Right and bottom are exclusive: a rectangle from start - 4 to start + 5 covers 9 by 9
    // pixels, and one without width or height counts 0.
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y) {
        for (int x = r.left; x < r.right; ++x) {
            n += picture.Pixel(x, y) == colour ? 1 : 0;
        }
    }
    return n;
}

// The samples of both sensors and the indices of those that carry a pulse mark. NewBlock takes the
// length from a, so b must not be longer, and the marks must lie between 0 and length - 1.
struct Block {
    std::vector<double> a;
    std::vector<double> b;
    std::vector<int> marks;
};

// Two sines a quarter period apart: with the sensors 90° apart a circle of radius r. A pulse mark
// half a turn after the start of every turn.
Block TwoSines(int n, double r, double samplesPerTurn)
{
    // samplesPerTurn must be at least 1, because its whole part is the divisor of the modulo
    // below.
    Block block;
    for (int i = 0; i < n; ++i) {
        const double phase = 2.0 * std::numbers::pi * i / samplesPerTurn;
        block.a.push_back(r * std::sin(phase));
        // sin(phase + 90°) is cos(phase): at i = 0 the pair is (0, r), a quarter turn later it is
        // (r, 0).
        block.b.push_back(r * std::sin(phase + std::numbers::pi / 2.0));
        // With 32 samples per turn, (i + 16) % 32 is 0 at i = 16 and 48, so a block of 64 gets two
        // marks. A fractional samplesPerTurn is cut to a whole number here but not in the phase,
        // so marks and sines would drift apart.
        if ((i + static_cast<int>(samplesPerTurn) / 2) % static_cast<int>(samplesPerTurn) == 0) {
            block.marks.push_back(i);
        }
    }
    return block;
}

// Holds one buffer and one graph for a test. MakeOrbit has to come before Show, which creates the
// graph on the current buffer, and Show before SetView. An ASSERT inside a helper leaves only that
// helper, so the test itself goes on after such a failure.
class OrbitGraphTest : public GraphFixture {
protected:
    void SetUp() override
    {
        GraphFixture::SetUp();
        // Saved before the instrument is set up, so that TearDown puts back whatever is changed
        // from here on.
        savedGlobals = globals;
        GetInstrument().InitCnt(1, 1);
    }
    void TearDown() override
    {
        globals = savedGlobals;
        ResetInstrumentForTest();
    }

    // Replaces the whole buffer with its settings, so view and scale have to be chosen after this
    // call. A graph created on the previous buffer must no longer be in use.
    void MakeOrbit(const Block& block, float angleA, float angleB, float dcA = 0.0f, float dcB = 0.0f)
    {
        buffer = MakeBuffer(DATA_TYPE_ORBIT, 0, 1, 1);
        orbit = dynamic_cast<DataBufferOrbit*>(buffer.get());
        ASSERT_NE(orbit, nullptr);
        NewBlock(block, angleA, angleB, dcA, dcB);
    }

    // Puts another block into the existing buffer; a graph already created on it takes the block
    // in at its next Refresh.
    void NewBlock(const Block& block, float angleA, float angleB, float dcA, float dcB)
    {
        ChannelSetup& channels = buffer->GetLiveChannels();
        channels.sensors.resize(2);
        channels.sensors[0].angle = angleA;
        channels.sensors[1].angle = angleB;
        const int n = static_cast<int>(block.a.size());
        orbit->Resize(n);
        std::copy(block.a.begin(), block.a.end(), orbit->Arrays().arrays[0].begin());
        std::copy(block.b.begin(), block.b.end(), orbit->Arrays().arrays[1].begin());
        // The buffer is reused from case to case, so the marks of the previous block have to go
        // first.
        std::fill(orbit->Arrays().flags.begin(), orbit->Arrays().flags.end(), 0);
        for (int m : block.marks) {
            orbit->Arrays().flags[static_cast<std::size_t>(m)] = 1;
        }
        BlockHeader header;
        header.lineCount = n;
        header.averages = 1;
        header.dcValue1 = dcA;
        header.dcValue2 = dcB;
        ASSERT_TRUE(buffer->SetBlockHeader(header, false, false));
        // Runs once samples, angles and header are in place: arrays 2 and 3, which the tests read
        // as X and Y, are not written by this helper and have to come from those inputs.
        buffer->Recompute();
        buffer->SetChanged(true);
    }

    GraphSettings& Settings() { return buffer->GetMeasSettings().extended; }

    // The fixed area of 640 by 480 also fixes the scale for the pixel counts of the picture
    // checks.
    void Show()
    {
        ASSERT_TRUE(graph.Create(&graphWnd, buffer.get()));
        graph.Init();
        graph.ShowAt({0, 0, 640, 480}, 0);
        graph.SetShown(true, true);
        graph.Refresh();
    }

    void SetView(int view)
    {
        Settings().orbitView = view;
        graph.Refresh();
    }

    InstrumentGlobals savedGlobals;
    std::unique_ptr<DataBuffer> buffer;
    // Not owned: the same object as buffer, seen as its orbit type. It has to be set again
    // whenever buffer is replaced.
    DataBufferOrbit* orbit = nullptr;
    // Declared after buffer and so destroyed before it, which keeps the graph from outliving the
    // data it was created on.
    CGraphOrbit graph;
};

TEST(OrbitFactoryTest, FactoryMakesTheOrbitGraph)
{
    ASSERT_TRUE(GraphFactory::IsAvailable(GraphKind::Orbit));
    std::unique_ptr<CGraph> graph = GraphFactory::Create(DATA_TYPE_ORBIT, 0, false);
    EXPECT_NE(dynamic_cast<CGraphOrbit*>(graph.get()), nullptr);
}

// ---- DC offsets ------------------------------------------------------------------------------------

TEST_F(OrbitGraphTest, DcOffsetsOfXAndYMatchTheNumpyReference)
{
    const std::vector<OffsetCase> cases = LoadOffsets();
    // Stops here if the reference file is missing or incomplete; with an empty list the loop below
    // would pass without checking anything.
    ASSERT_EQ(cases.size(), 4u);
    const Block block = TwoSines(64, 1.0, 32.0);
    MakeOrbit(block, 0.0f, 90.0f);
    Show();
    for (const OffsetCase& c : cases) {
        SCOPED_TRACE(c.name);
        NewBlock(block, c.angleA, c.angleB, c.dcA, c.dcB);
        graph.Refresh();
        EXPECT_DOUBLE_EQ(graph.dcA, c.dcA);
        EXPECT_DOUBLE_EQ(graph.dcB, c.dcB);
        // The allowance is relative: 2.5e-9 for a reference of 2.5, and none at all for a
        // reference of 0.
        EXPECT_NEAR(graph.dcX, c.x, 1e-9 * std::fabs(c.x));
        EXPECT_NEAR(graph.dcY, c.y, 1e-9 * std::fabs(c.y));
    }
}

// Begins with a usable pair that does give offsets, so the dashes afterwards come from the angles
// or DC value of the case and not from a graph that had no offsets to begin with. Using one graph
// throughout also shows that offsets of an earlier block do not linger.
TEST_F(OrbitGraphTest, DcOffsetsReadNoValueForUnusableSensorsOrDc)
{
    struct Case {
        const char* name;
        float angleA, angleB, dcA, dcB;
    };
    const Case cases[] = {
        {"20 degrees apart", 0.0f, 20.0f, 1.0f, 2.0f},
        {"sensor A without angle", SENSOR_NO_ANGLE, 90.0f, 1.0f, 2.0f},
        {"sensor B beyond a turn", 0.0f, 450.0f, 1.0f, 2.0f},
        {"parallel, opposite", 10.0f, 190.0f, 1.0f, 2.0f},
        {"no DC of B", 45.0f, 135.0f, 1.0f, FLT_MAX},
    };
    const Block block = TwoSines(64, 1.0, 32.0);
    MakeOrbit(block, 45.0f, 135.0f, 1.0f, 2.0f);
    Settings().orbitView = OrbitViewXY;
    Show();
    ASSERT_TRUE(HasValue(graph.dcX));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewBlock(block, c.angleA, c.angleB, c.dcA, c.dcB);
        graph.Refresh();
        // In the first four cases dcB is 2, so the pair itself must be unusable. In the last the
        // pair is the usable 45° and 135°, and the FLT_MAX given as DC of B is what takes the
        // offsets away.
        EXPECT_FALSE(graph.sensorAxes.IsUsable() && HasValue(c.dcB));
        EXPECT_EQ(FormatValue(graph.dcX), L"-");
        EXPECT_EQ(FormatValue(graph.dcY), L"-");
        // The X/Y traces then show without an offset.
        EXPECT_EQ(graph.upperRenderer.YAxis().Offset(), 0.0);
        EXPECT_EQ(graph.lowerRenderer.YAxis().Offset(), 0.0);
    }
    // A usable pair given again after a sensor without angle counts again.
    NewBlock(block, 45.0f, 135.0f, 1.0f, 2.0f);
    graph.Refresh();
    EXPECT_TRUE(graph.sensorAxes.IsUsable());
    EXPECT_TRUE(HasValue(graph.dcX));
}

// ---- ranges and the path ---------------------------------------------------------------------------

TEST_F(OrbitGraphTest, TraceRangeIsWidenedAndTheOrbitRangeSquare)
{
    // The half range of the orbit is the larger magnitude of the two limits: 8 for -4 to 8, and 6
    // for -6 to -0.8. Data that is all zero gets 0 to 1 instead of a range without width.
    struct Case {
        const char* name;
        std::vector<double> a, b;
        double low, high, half;
    };
    const Case cases[] = {
        {"all zero", {0, 0, 0, 0}, {0, 0, 0, 0}, 0.0, 1.0, 1.0},
        // -3 and 7 widen to -3.3 and 7.7, rounded out to -4 and 8.
        {"mixed", {-3, 1, 2, 0}, {0, 7, 1, -1}, -4.0, 8.0, 8.0},
        {"all negative", {-5, -2, -3, -1}, {-4, -2, -2, -1}, -6.0, -0.8, 6.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Sensors at 0° and 180° are parallel: X and Y hold no values and leave the range alone.
        MakeOrbit({c.a, c.b, {}}, 0.0f, 180.0f);
        // Set in every pass, because MakeOrbit has just brought a new buffer with its own
        // settings.
        Settings().scaleMode = RangeData;
        // Local to the loop, so it is gone before the next MakeOrbit replaces the buffer it was
        // created on.
        CGraphOrbit g;
        ASSERT_TRUE(g.Create(&graphWnd, buffer.get()));
        g.ShowAt({0, 0, 640, 480}, 0);
        g.Refresh();
        // Both ordinates take one common range: in the mixed case A runs from -3 to 2 and B from
        // -1 to 7, yet both axes show -4 to 8.
        for (const Axe* y : {&g.upperRenderer.YAxis(), &g.lowerRenderer.YAxis()}) {
            EXPECT_DOUBLE_EQ(y->FullLow(), c.low);
            EXPECT_DOUBLE_EQ(y->FullHigh(), c.high);
        }
        EXPECT_DOUBLE_EQ(g.orbitHalfRange, c.half);
        // Centred on both axes; the plot's shorter side spans exactly [-h, h], the longer one
        // more at the same scale.
        const Axe& ox = g.orbitRenderer.XAxis();
        const Axe& oy = g.orbitRenderer.YAxis();
        EXPECT_DOUBLE_EQ(ox.FullLow(), -ox.FullHigh());
        EXPECT_DOUBLE_EQ(oy.FullLow(), -oy.FullHigh());
        EXPECT_DOUBLE_EQ(std::min(ox.FullHigh(), oy.FullHigh()), c.half);
    }
}

// A single sample has no direction of travel, so the start point is drawn and the arrow left out.
// The second case, two turns of 100 samples, shows that the same pixel count does find an arrow
// where there is one.
TEST_F(OrbitGraphTest, OneSampleOrbitDrawsPathAndStartPointButNoArrow)
{
    const auto& metrics = widgets::GetGuiMetrics();
    const gui::COLORREF arrow = metrics.Colour(SchemeColour::OrbitArrow);
    struct Case {
        const char* name;
        Block block;
        bool arrow;
    };
    const Case cases[] = {
        {"one sample", {{2.0}, {1.0}, {}}, false},
        {"a turn", TwoSines(200, 2.0, 100.0), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeOrbit(c.block, 45.0f, 135.0f);
        CGraphOrbit g;
        ASSERT_TRUE(g.Create(&graphWnd, buffer.get()));
        g.ShowAt({0, 0, 640, 480}, 0);
        g.SetShown(true, true);
        g.Refresh();
        const gui::Bitmap& picture = g.Picture();
        // Arrays 2 and 3 hold X and Y, the coordinates in which the orbit is drawn; 0 and 1 hold
        // the samples of the sensors themselves.
        const double* xs = orbit->Arrays().arrays[2].data();
        const double* ys = orbit->Arrays().arrays[3].data();
        const gui::Point start = g.orbitRenderer.ValueToPoint(xs[0], ys[0]);
        // The start marker: arrow-coloured pixels about the first sample.
        EXPECT_GT(OrbitCountColour(picture, {start.x - 4, start.y - 4, start.x + 5, start.y + 5}, arrow), 8);
        // The arrow: arrow-coloured pixels well away from the start marker.
        const gui::Rect plot = g.orbitRenderer.PlotRect();
        int far = 0;
        for (int y = plot.top; y < plot.bottom; ++y) {
            for (int x = plot.left; x < plot.right; ++x) {
                // Leaves out the 13 by 13 pixels around the start point, since the start marker
                // has the arrow's colour too.
                const bool away = std::abs(x - start.x) > 6 || std::abs(y - start.y) > 6;
                far += away && picture.Pixel(x, y) == arrow ? 1 : 0;
            }
        }
        EXPECT_EQ(far > 20, c.arrow) << far;
        EXPECT_EQ(g.arrowDrawn, c.arrow);
        // The path: the one sample is a point of the curve colour under the start marker's ring.
        if (!c.arrow) {
            EXPECT_EQ(picture.Pixel(start.x, start.y) == metrics.signalGeneral.colour ||
                          picture.Pixel(start.x, start.y) == arrow,
                      true);
        }
    }
}

// ---- commands ---------------------------------------------------------------------------------------

TEST_F(OrbitGraphTest, YCommandsActOnTheOrbitAxesOrOnBothTraceOrdinates)
{
    // Four turns of 128 samples. An eighth of a turn is sample 16, where both sines are 3 · sin
    // 45°, about 2.12.
    MakeOrbit(TwoSines(512, 3.0, 128.0), 45.0f, 135.0f);
    Show();
    // At an eighth of a turn A and B are equal: both traces zoom about the same value.
    buffer->GetViewState().cursor = 16;
    struct Case {
        const char* name;
        int view;
        bool orbitMoves;
    };
    const Case cases[] = {
        {"orbit", OrbitViewOrbit, true},
        {"AB", OrbitViewAB, false},
        {"XY", OrbitViewXY, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetView(c.view);
        const Axe& upper = graph.upperRenderer.YAxis();
        const Axe& lower = graph.lowerRenderer.YAxis();
        const Axe& orbitY = graph.orbitRenderer.YAxis();
        // Each command from the full ranges.
        for (Axe* axis : {&graph.upperRenderer.YAxis(), &graph.lowerRenderer.YAxis(), &graph.orbitRenderer.XAxis(),
                          &graph.orbitRenderer.YAxis()}) {
            // The AB and XY views share the two trace axes, so zoom left by one case would carry
            // over into the next.
            axis->ResetZoom();
        }
        const double upperWidth = upper.VisibleHigh() - upper.VisibleLow();
        const double lowerWidth = lower.VisibleHigh() - lower.VisibleLow();
        const double orbitWidth = orbitY.VisibleHigh() - orbitY.VisibleLow();
        ASSERT_TRUE(graph.CanZoomInY());
        graph.ZoomInY();
        // Comparing two booleans checks both directions: the axes of the shown view must get
        // narrower, and those of the other views must not.
        EXPECT_EQ(orbitY.VisibleHigh() - orbitY.VisibleLow() < orbitWidth, c.orbitMoves);
        EXPECT_EQ(upper.VisibleHigh() - upper.VisibleLow() < upperWidth, !c.orbitMoves);
        EXPECT_EQ(lower.VisibleHigh() - lower.VisibleLow() < lowerWidth, !c.orbitMoves);
        ASSERT_TRUE(graph.CanZoomOutY());
        // Taken after the zoom, which shifts the lower limits itself.
        const double orbitLow = orbitY.VisibleLow();
        const double upperLow = upper.VisibleLow();
        const double lowerLow = lower.VisibleLow();
        // The zoom about the cursor's value may leave the window at the top of the range. As the
        // window is narrower than the range, there is then room below, and the other branch checks
        // the opposite move.
        if (graph.CanMoveUpY()) {
            graph.MoveUpY(1);
            EXPECT_EQ(orbitY.VisibleLow() > orbitLow, c.orbitMoves);
            EXPECT_EQ(upper.VisibleLow() > upperLow, !c.orbitMoves);
            EXPECT_EQ(lower.VisibleLow() > lowerLow, !c.orbitMoves);
        } else {
            ASSERT_TRUE(graph.CanMoveDownY());
            graph.MoveDownY(1);
            EXPECT_EQ(orbitY.VisibleLow() < orbitLow, c.orbitMoves);
            EXPECT_EQ(upper.VisibleLow() < upperLow, !c.orbitMoves);
            EXPECT_EQ(lower.VisibleLow() < lowerLow, !c.orbitMoves);
        }
    }
}

// No view is chosen before the X commands, so this relies on new settings starting in the orbit
// view.
TEST_F(OrbitGraphTest, XCommandsOfTheOrbitViewScrollItsXAxis)
{
    MakeOrbit(TwoSines(512, 3.0, 128.0), 45.0f, 135.0f);
    Show();
    const Axe& x = graph.orbitRenderer.XAxis();
    // A copy and not a reference, so the comparison at the end is with the window as it was before
    // the commands.
    const LineWindow window = buffer->GetViewState();
    EXPECT_FALSE(graph.CanZoomOutX());
    ASSERT_TRUE(graph.CanZoomInX());
    graph.ZoomInX();
    EXPECT_LT(x.VisibleHigh() - x.VisibleLow(), x.FullHigh() - x.FullLow());
    EXPECT_TRUE(graph.CanZoomOutX());
    const double low = x.VisibleLow();
    if (graph.CanMoveRightX()) {
        graph.MoveRightX(1);
        EXPECT_GT(x.VisibleLow(), low);
    } else {
        ASSERT_TRUE(graph.CanMoveLeftX());
        graph.MoveLeftX(1);
        EXPECT_LT(x.VisibleLow(), low);
    }
    // The line window is the traces' affair.
    EXPECT_EQ(buffer->GetViewState().first, window.first);
    EXPECT_EQ(buffer->GetViewState().last, window.last);
    EXPECT_FALSE(graph.UsesDelta());
    SetView(OrbitViewAB);
    EXPECT_TRUE(graph.UsesDelta());
}

// In the AB view the primary cursor chooses between arrays 0 and 1, in the orbit and XY views
// between 2 and 3. The renderer is the upper one in all six cases, even where the data belongs to
// the lower trace.
TEST_F(OrbitGraphTest, PrimaryCursorPicksTheTrace)
{
    MakeOrbit(TwoSines(64, 1.0, 32.0), 45.0f, 135.0f);
    Show();
    struct Case {
        int view;
        std::uint8_t primary;
        int array;
    };
    const Case cases[] = {
        {OrbitViewOrbit, 0, 2}, {OrbitViewOrbit, 1, 3}, {OrbitViewAB, 0, 0},
        {OrbitViewAB, 1, 1},    {OrbitViewXY, 0, 2},    {OrbitViewXY, 1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.view) + "/" + std::to_string(c.primary));
        // Written before SetView, whose Refresh then takes in both settings.
        Settings().primaryCursor = c.primary;
        SetView(c.view);
        // Compares addresses, so a copy with equal values would not pass.
        EXPECT_EQ(graph.GetCursorData(), orbit->Arrays().arrays[static_cast<std::size_t>(c.array)].data());
        EXPECT_EQ(graph.GetCursorRenderer(), &graph.upperRenderer);
    }
}

// ---- readouts ---------------------------------------------------------------------------------------

TEST_F(OrbitGraphTest, OrbitReadoutGivesTimeAndBothCoordinates)
{
    MakeOrbit(TwoSines(256, 2.0, 64.0), 45.0f, 135.0f);
    Show();
    // A reference into the buffer, so the cursor set through it is the one the next redraw uses.
    LineWindow& w = buffer->GetViewState();
    w.cursor = 16;
    graph.RedrawUnderLock(true, false);
    const double* xs = orbit->Arrays().arrays[2].data();
    const double* ys = orbit->Arrays().arrays[3].data();
    // The time comes from the graph's own CursorTime, so this checks the make-up of the text and
    // the choice of X and Y, not how the time is calculated.
    const std::wstring expected = L"t=" + FormatFourDecimalsText(graph.CursorTime(graph.upperRenderer, 16)) +
                                  graph.xLabel + L";X=" + FormatStatusNumber(xs[16]) + L";Y=" +
                                  FormatStatusNumber(ys[16]);
    EXPECT_EQ(graph.readoutText, expected) << OrbitNarrow(graph.readoutText);
    EXPECT_FALSE(graph.xLabel.empty());

    // The trace views leave the lower trace's readout.
    SetView(OrbitViewAB);
    graph.RedrawUnderLock(true, false);
    // The blank after the semicolon matters: the orbit view writes ;X= and ;Y= without one, so
    // these searches cannot match a readout left over from it.
    EXPECT_NE(graph.readoutText.find(L"; B="), std::wstring::npos) << OrbitNarrow(graph.readoutText);
    SetView(OrbitViewXY);
    graph.RedrawUnderLock(true, false);
    EXPECT_NE(graph.readoutText.find(L"; Y="), std::wstring::npos) << OrbitNarrow(graph.readoutText);
}

TEST_F(OrbitGraphTest, TraceTotalsAreOnceABlockAndNoValueForAnUnusablePair)
{
    // A constant 2 with a DC of 1 reads 3; X and Y of parallel sensors have no totals.
    MakeOrbit({std::vector<double>(100, 2.0), std::vector<double>(100, -2.0), {}}, 0.0f, 180.0f, 1.0f, 0.0f);
    // Set directly, because SetView would refresh a graph that Show has not created yet.
    Settings().orbitView = OrbitViewAB;
    Show();
    // The totals are expected from the samples alone: a constant 2 has RMS and peak 2, and the DC
    // of 1 does not enter. For B, a constant -2, the RMS is 2 because squaring drops the sign.
    EXPECT_DOUBLE_EQ(graph.rmsA, 2.0);
    EXPECT_DOUBLE_EQ(graph.peakA, 2.0);
    EXPECT_DOUBLE_EQ(graph.rmsB, 2.0);
    SetView(OrbitViewXY);
    EXPECT_TRUE(IsNoValue(graph.rmsX));
    EXPECT_TRUE(IsNoValue(graph.peakY));
    EXPECT_NE(graph.readoutText.find(L"totRMS=-"), std::wstring::npos) << OrbitNarrow(graph.readoutText);
}

// ---- pictures ---------------------------------------------------------------------------------------

TEST_F(OrbitGraphTest, GalleryShowsTheThreeViews)
{
    // Four turns of a circle of radius 40 with a pulse mark every turn, the sensors at 45° and 135°.
    MakeOrbit(TwoSines(1024, 40.0, 256.0), 45.0f, 135.0f, 5.0f, -3.0f);
    Show();
    const auto& metrics = widgets::GetGuiMetrics();
    const std::filesystem::path dir = std::filesystem::path(KM7_BINARY_DIR) / "tests" / "graphs" / "pictures";
    std::filesystem::create_directories(dir);
    const char* names[] = {"orbit_orbit", "orbit_ab", "orbit_xy"};
    // The number serves both as the view setting and as the place in names, so the names must stay
    // in the order of the view values.
    for (int view = 0; view < 3; ++view) {
        SCOPED_TRACE(names[view]);
        SetView(view);
        const gui::Bitmap& picture = graph.Picture();
        ASSERT_TRUE(picture.SavePng((dir / (std::string("gallery_") + names[view] + ".png")).string()));
        if (view == OrbitViewOrbit) {
            const gui::Rect plot = graph.orbitRenderer.PlotRect();
            EXPECT_GT(OrbitCountColour(picture, plot, metrics.signalGeneral.colour), 200);
            // Both sensor labels in their channel colours, on the plot's edge.
            EXPECT_GT(OrbitCountColour(picture, graph.markerA.LabelBox(), graph.curveColours[0]->colour), 5);
            EXPECT_GT(OrbitCountColour(picture, graph.markerB.LabelBox(), graph.curveColours[1]->colour), 5);
            // The arrow points along the travel: its pixels away from the start lie ahead of it.
            const double* xs = orbit->Arrays().arrays[2].data();
            const double* ys = orbit->Arrays().arrays[3].data();
            const gui::Point start = graph.orbitRenderer.ValueToPoint(xs[0], ys[0]);
            // Twelve of 256 samples are about 17° of travel: near enough to the start to give the
            // direction, far enough for the two points to fall on different pixels.
            const gui::Point ahead = graph.orbitRenderer.ValueToPoint(xs[12], ys[12]);
            const gui::COLORREF arrow = metrics.Colour(SchemeColour::OrbitArrow);
            int along = 0;
            int against = 0;
            for (int y = plot.top; y < plot.bottom; ++y) {
                for (int x = plot.left; x < plot.right; ++x) {
                    if (picture.Pixel(x, y) != arrow || (std::abs(x - start.x) <= 6 && std::abs(y - start.y) <= 6)) {
                        continue;
                    }
                    // The sign tells the side: with start (100, 100) and ahead (110, 97), a pixel
                    // at (120, 95) gives 20 · 10 + (-5) · (-3) = 215 and lies ahead. A pixel
                    // exactly at right angles gives 0 and counts as against.
                    const int dot = (x - start.x) * (ahead.x - start.x) + (y - start.y) * (ahead.y - start.y);
                    (dot > 0 ? along : against) += 1;
                }
            }
            EXPECT_GT(along, 20);
            EXPECT_EQ(against, 0);
        } else {
            for (const SignalWindowProporcional* r : {&graph.upperRenderer, &graph.lowerRenderer}) {
                // The comparison serves as the index: false is 0 for the upper trace, true is 1
                // for the lower. In the XY view both traces have the general signal colour.
                const gui::COLORREF colour = view == OrbitViewAB ? graph.curveColours[r == &graph.lowerRenderer]->colour
                                                                 : metrics.signalGeneral.colour;
                EXPECT_GT(OrbitCountColour(picture, r->PlotRect(), colour), 100);
            }
        }
    }
}

}  // namespace
}  // namespace k6120::graphtest
