/*
 * A simulated run-up read from a text file is written through one buffer into data files, read
 * back by a second buffer, and shown by the graph in history mode. ShowHistory does all of this in
 * one call, and Redraw takes in later changes of layout or cursor time. Cursor time and visible
 * window start from a history state shared by the program, so the fixture resets it before and
 * after each test. The tests of the order bars and the orders table need no files and fill a live
 * buffer directly.
 */
#include "graphs/CGraphStaticOrda.hpp"

#include "GraphTestKind.hpp"
#include "buffers/BufferFactory.hpp"
#include "buffers/BufferKinds.hpp"
#include "buffers/TrendOrigin.hpp"
#include "buffers/ValueTrend.hpp"
#include "graphs/GraphFactory.hpp"
#include "graphs/GraphHistoryState.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "support/TempDir.hpp"
#include "units/NoValue.hpp"
#include "units/ValueTexts.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>
#include "TestPaths.hpp"

// The order and amplitude-phase graph over stored blocks of a simulated run-up: the Bode, polar
// and distance readouts against a numpy reference, the distance range with an invalid block, the
// order keys, the labels by type, the Z commands and the orders table, and pictures of the value
// view and the five layouts.
namespace k6120::graphtest {
namespace {

// The writer, the reader and the stored block headers all use this one point id.
constexpr std::uint32_t ORDA_POINT = 31;
constexpr std::uint64_t ORDA_T0 = 133500000000000000ULL;
// Ticks in a second of block time, 100 ns each: a block at 1.5 s is stored at ORDA_T0 +
// 15,000,000.
constexpr std::uint64_t ORDA_SECOND = 10000000ULL;

// Serves the failure messages; a character outside the range of char is not kept.
std::string OrdaNarrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// Counts exact matches of the colour; the right and bottom edges do not belong to the rectangle.
int OrdaCountColour(const gui::Bitmap& picture, const gui::Rect& r, gui::COLORREF colour)
{
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y) {
        for (int x = r.left; x < r.right; ++x) {
            n += picture.Pixel(x, y) == colour ? 1 : 0;
        }
    }
    return n;
}

// The run-up of orda_runup.py: its blocks and its reference values.
struct RunUp {
    struct Block {
        double seconds = 0.0;
        double speed = 0.0;
        // DBL_MAX marks a missing value here, so a block can be stored with its time and speed but
        // without amplitude or phase.
        double amplitude = DBL_MAX;
        double phase = DBL_MAX;
    };
    std::vector<Block> blocks;
    // Index of the block that the reference readouts belong to. ShowHistory uses it without a
    // check, so the data must contain a cursor line.
    int cursor = -1;
    double a = 0.0, p = 0.0, s = 0.0, x = 0.0, y = 0.0;
    std::vector<double> distances;
};

// The first word of a line decides how the rest is read; empty lines and lines with another word
// are passed over. Blocks and distances take their places in file order, since the index in the
// line is read but not used. std::stod throws if a number is missing or unreadable.
RunUp LoadRunUp()
{
    RunUp run;
    std::ifstream in(std::filesystem::path(KM7_TEST_DATA_DIR) / "orda_runup.txt");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        std::string kind;
        s >> kind;
        if (kind == "block") {
            int index = 0;
            std::string a, p;
            RunUp::Block b;
            s >> index >> b.seconds >> b.speed >> a >> p;
            // A dash stands for a missing value, which is why both fields are read as text before
            // they are converted.
            b.amplitude = a == "-" ? DBL_MAX : std::stod(a);
            b.phase = p == "-" ? DBL_MAX : std::stod(p);
            run.blocks.push_back(b);
        } else if (kind == "cursor") {
            s >> run.cursor >> run.a >> run.p >> run.s >> run.x >> run.y;
        } else if (kind == "distance") {
            int index = 0;
            std::string d;
            s >> index >> d;
            run.distances.push_back(d == "nan" ? std::numeric_limits<double>::quiet_NaN() : std::stod(d));
        }
    }
    return run;
}

// Allows a relative error of 1e-9, so an expected 40 may be off by 4e-8. The floor of 1e-300 keeps
// the allowance above zero for an expected 0, which in effect still asks for an exact match.
void ExpectRelative(double actual, double expected, const char* what)
{
    EXPECT_NEAR(actual, expected, 1e-9 * std::max(std::fabs(expected), 1e-300)) << what;
}

// A parent that the graphs take for their graph window.
class OrdaFakeGraphWnd : public gui::Window {
public:
    std::wstring ClassName() const override { return L"CGraphWnd"; }
};

class OrdaGraphTest : public GraphFixture {
protected:
    void SetUp() override
    {
        GraphFixture::SetUp();
        savedGlobals = globals;
        // History state and trend origin outlive a single test: without the resets, a mode or time
        // origin left by an earlier test would still hold for this one.
        ResetGraphHistoryState();
        TrendOrigin::Reset();
        // The origin is the same time that the seconds of the run-up are added to.
        TrendOrigin::Set(platform::FileTime{ORDA_T0});
        ASSERT_TRUE(graphWindow.Create(&main, {0, 0, 800, 600}, gui::WS_CHILD | gui::WS_VISIBLE));
        run = LoadRunUp();
        // Blocks and distances belong together by index, so both lists must have the same length;
        // the tests also use fixed indices such as 120 and 199.
        ASSERT_EQ(run.blocks.size(), 200u);
        ASSERT_EQ(run.distances.size(), 200u);
    }
    void TearDown() override
    {
        globals = savedGlobals;
        ResetGraphHistoryState();
        TrendOrigin::Reset();
    }

    static DataCellTypeParam SettingsOf(std::int32_t type, bool halfOrder = false, int maxOrder = 10)
    {
        DataCellTypeParam settings;
        settings.dataType = static_cast<DataType>(type);
        settings.baseDataType = static_cast<DataType>(type);
        // The type goes in before the defaults are loaded and the order settings after them; the
        // other way round the defaults could replace what the caller asked for.
        settings.LoadKindDefaults();
        // For a type without order settings the pointer is null, and halfOrder and maxOrder have
        // no effect.
        if (OrdersParam* orders = settings.GetOrders()) {
            orders->halfOrder = halfOrder;
            orders->maxOrder = static_cast<std::uint8_t>(maxOrder);
        }
        return settings;
    }

    // The run-up stored as blocks of the type (order 1 for the orders), read back.
    std::unique_ptr<DataBuffer> StoredRunUp(std::int32_t type, bool halfOrder = false)
    {
        const DataCellTypeParam settings = SettingsOf(type, halfOrder);
        {
            // Lives in an inner scope, so the writer is destroyed before the reader opens the same
            // folder.
            auto writer = MakeDataBuffer(settings, ORDA_POINT);
            // EXPECT and not ASSERT, because ASSERT returns without a value and so cannot stand in
            // a function that returns one.
            EXPECT_TRUE(writer->OpenDataFile(dir.Wide(), dir.Wide()));
            EXPECT_TRUE(writer->BeginDataFile(dir.Wide()));
            for (const RunUp::Block& b : run.blocks) {
                if (auto* orders = dynamic_cast<DataBufferOrda*>(writer.get())) {
                    for (int k = 0; k < OrdaStore::ORDERS; ++k) {
                        // Gives each order its own values, so a graph that picks the wrong one is
                        // noticed: order 2 would read 0.1 and 20. Order 1 is overwritten with the
                        // run-up right after the loop.
                        orders->Arrays().amplitudes[static_cast<std::size_t>(k)] = 0.05 * k;
                        orders->Arrays().phases[static_cast<std::size_t>(k)] = 10.0 * k;
                    }
                    orders->Arrays().amplitudes[1] = b.amplitude;
                    orders->Arrays().phases[1] = b.phase;
                } else if (auto* aps = dynamic_cast<DataBufferAps*>(writer.get())) {
                    aps->Amplitude() = b.amplitude;
                    aps->Phase() = b.phase;
                }
                BlockHeader header;
                header.Init();
                header.pointId = ORDA_POINT;
                // Rounds to the nearest tick. A plain cast would cut off, and a product just below
                // a whole tick would land one tick early.
                header.timeStamp = ORDA_T0 + static_cast<std::uint64_t>(std::llround(b.seconds * ORDA_SECOND));
                header.lineCount = 1;
                header.averages = 1;
                header.speed = b.speed;
                EXPECT_TRUE(writer->SetBlockHeader(header, true, true));
            }
        }
        auto reader = MakeDataBuffer(settings, ORDA_POINT);
        EXPECT_TRUE(reader->OpenDataFile(dir.Wide(), dir.Wide()));
        // Confirms that the reader finds as many blocks as were written before a test draws
        // conclusions from them.
        EXPECT_EQ(reader->GetHistory().Count(), run.blocks.size());
        return reader;
    }

    // Makes the data range and the visible window the whole run-up. The end comes from the last
    // block, so the list must not be empty and must be in order of time.
    void EnterHistory(double cursorSeconds)
    {
        GraphHistoryState& state = GetGraphHistoryState();
        state.historyMode = true;
        state.dataStart = ORDA_T0;
        state.dataEnd = ORDA_T0 + static_cast<std::uint64_t>(std::llround(run.blocks.back().seconds * ORDA_SECOND));
        state.visibleStart = state.dataStart;
        state.visibleEnd = state.dataEnd;
        MoveCursor(cursorSeconds);
    }
    // Changes only the shared history state; a graph already shown takes the new time in with
    // Redraw.
    static void MoveCursor(double cursorSeconds)
    {
        GetGraphHistoryState().cursorTime = ORDA_T0 + static_cast<std::uint64_t>(std::llround(cursorSeconds * ORDA_SECOND));
    }

    // A graph of the stored run-up in history mode (made after the program entered it), the cursor
    // on the reference's block.
    CGraphStaticOrda& ShowHistory(std::int32_t type, int view)
    {
        // The old graph goes first, because it was created on the buffer that the next line
        // replaces.
        shown.reset();
        buffer = StoredRunUp(type);
        // Has to happen before the graph is constructed: the check of historyMode below comes
        // before Create, so the mode must already be taken over in the constructor.
        EnterHistory(run.blocks[static_cast<std::size_t>(run.cursor)].seconds);
        buffer->GetMeasSettings().extended.polarView = view;
        // Selects order 1, the one that StoredRunUp fills with the run-up.
        buffer->GetViewState().cursor = 1;
        shown = std::make_unique<CGraphStaticOrda>();
        CGraphStaticOrda& graph = *shown;
        EXPECT_TRUE(graph.historyMode);
        EXPECT_TRUE(graph.Create(&graphWindow, buffer.get()));
        graph.Init();
        graph.ShowAt({0, 0, 640, 480}, 0);
        graph.SetShown(true, true);
        graph.RefreshAtHistoryTime(true);
        // The fixture remains the owner. The reference holds until shown is reset or ShowHistory
        // is called again.
        return graph;
    }

    void Redraw(CGraphStaticOrda& graph) { graph.RefreshAtHistoryTime(true); }

    // Members are destroyed from last to first, so the graph goes before its buffer, both go
    // before the parent window, and the folder with the data files goes last.
    km7test::TempDir dir;
    InstrumentGlobals savedGlobals;
    Recorder<OrdaFakeGraphWnd> graphWindow;
    RunUp run;
    std::unique_ptr<DataBuffer> buffer;
    std::unique_ptr<CGraphStaticOrda> shown;
};

// Create returns a pointer to the base class, so the cast tells whether the right graph came back;
// null or another class fails.
TEST(OrdaFactoryTest, FactoryMakesTheOrderGraphForItsThreeTypes)
{
    ASSERT_TRUE(GraphFactory::IsAvailable(GraphKind::StaticOrda));
    for (std::int32_t type : {DATA_TYPE_ORDERS, DATA_TYPE_APS, DATA_TYPE_COMPLEX_SMAX}) {
        SCOPED_TRACE(type);
        std::unique_ptr<CGraph> graph = GraphFactory::Create(type, 0, false);
        EXPECT_NE(dynamic_cast<CGraphStaticOrda*>(graph.get()), nullptr);
    }
}

// Index 0 is the half order and stands at 0.5; from 1 on, the index is the order itself.
TEST(OrdaNumbersTest, OrderIndexTextsAndPlaces)
{
    EXPECT_EQ(OrderIndexText(0), L"1/2");
    EXPECT_EQ(OrderIndexText(1), L"1");
    EXPECT_EQ(OrderIndexText(10), L"10");
    EXPECT_EQ(OrderIndexPlace(0), 0.5);
    EXPECT_EQ(OrderIndexPlace(3), 3.0);
}

// Distances run from the cursor's point to each point: from (0, 0) to (3, 4) is 5. A point lacking
// either coordinate gets no value and stays out of minimum and maximum. If the cursor's own point
// has no value, none of the distances has one; a cursor outside the points gives zeros. In both of
// these cases minimum and maximum are 0.
TEST(OrdaNumbersTest, DistancesSkipPointsWithoutValue)
{
    const double none = DBL_MAX;
    struct Case {
        const char* name;
        std::vector<double> xs, ys;
        int cursor;
        std::vector<double> distances;
        double minimum, maximum;
    };
    const Case cases[] = {
        {"plain", {0, 3, 0}, {0, 4, 1}, 0, {0, 5, 1}, 0.0, 5.0},
        {"a point without X", {0, none, 6}, {0, 1, 8}, 0, {0, none, 10}, 0.0, 10.0},
        {"a point without Y (float marker)", {1, 1, 4}, {1, FLT_MAX, 5}, 2, {5, none, 0}, 0.0, 5.0},
        {"the cursor point without value", {none, 1, 2}, {none, 1, 2}, 0, {none, none, none}, 0.0, 0.0},
        {"cursor outside", {1, 2}, {1, 2}, 5, {0, 0}, 0.0, 0.0},
        {"cursor before the first", {1, 2}, {1, 2}, -1, {0, 0}, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> d;
        // Starts at -1, which no distance can be, so an output that is never written shows up.
        double minimum = -1.0;
        double maximum = -1.0;
        ComplexDistances(c.xs.data(), c.ys.data(), static_cast<int>(c.xs.size()), c.cursor, d, minimum, maximum);
        ASSERT_GE(d.size(), c.distances.size());
        for (std::size_t i = 0; i < c.distances.size(); ++i) {
            EXPECT_EQ(d[i], c.distances[i]) << i;
        }
        EXPECT_EQ(minimum, c.minimum);
        EXPECT_EQ(maximum, c.maximum);
    }
    // The array grows and never shrinks.
    std::vector<double> d(10, 7.0);
    double minimum = 0.0, maximum = 0.0;
    const double xs[] = {1, 2};
    ComplexDistances(xs, xs, 2, 0, d, minimum, maximum);
    // Ten entries remain for two points, so the size of the array does not tell how many distances
    // are current; that has to come from the number of points.
    EXPECT_EQ(d.size(), 10u);
}

// ---- the run-up against the reference --------------------------------------------------------------------

TEST_F(OrdaGraphTest, BodeReadoutsAtTheCursorMatchTheReference)
{
    CGraphStaticOrda& graph = ShowHistory(DATA_TYPE_ORDERS, OrdaViewAp_s);
    ASSERT_TRUE(graph.trendDrawn);
    ASSERT_EQ(graph.view, OrdaViewAp_s);
    // The exact values would show a calculation error of 1e-9, while the readouts below show only
    // what survives formatting.
    ExpectRelative(graph.cursorA.exact, run.a, "A");
    ExpectRelative(graph.cursorP.exact, run.p, "P");
    ExpectRelative(graph.cursorS.exact, run.s, "S");
    ASSERT_EQ(graph.plotReadouts.size(), 2u);
    // Speed and amplitude pass through AxisValue before they are formatted, the phase goes to
    // FormatPhase as it is. Both plots share this speed text.
    const std::wstring s = FormatValue(CGraph::AxisValue(graph.speedA.XAxis(), run.s));
    EXPECT_EQ(graph.plotReadouts[0], L"ord=1;S=" + s + L";A=" + FormatValue(CGraph::AxisValue(graph.speedA.YAxis(), run.a)))
        << OrdaNarrow(graph.plotReadouts[0]);
    EXPECT_EQ(graph.plotReadouts[1], L"ord=1;S=" + s + L";P=" + FormatPhase(run.p)) << OrdaNarrow(graph.plotReadouts[1]);
}

TEST_F(OrdaGraphTest, PolarReadoutGivesBothPartsAmplitudeAndPhase)
{
    for (std::int32_t type : {DATA_TYPE_ORDERS, DATA_TYPE_APS}) {
        SCOPED_TRACE(type);
        CGraphStaticOrda& graph = ShowHistory(type, OrdaViewPolar);
        ASSERT_TRUE(graph.trendDrawn);
        ExpectRelative(graph.cursorX.exact, run.x, "X");
        ExpectRelative(graph.cursorY.exact, run.y, "Y");
        // A single amplitude and phase has no order to name, so its readout starts directly with
        // Re.
        const std::wstring prefix = type == DATA_TYPE_ORDERS ? L"ord=1;" : L"";
        const std::wstring expected = prefix + L"Re=" + FormatValue(CGraph::AxisValue(graph.polarRenderer.XAxis(), run.x)) +
                                      L";Im=" + FormatValue(CGraph::AxisValue(graph.polarRenderer.YAxis(), run.y)) +
                                      L";A=" + FormatValue(CGraph::AxisValue(graph.timeA.YAxis(), run.a)) + L";P=" +
                                      FormatPhase(run.p);
        ASSERT_EQ(graph.plotReadouts.size(), 1u);
        EXPECT_EQ(graph.plotReadouts[0], expected) << OrdaNarrow(graph.plotReadouts[0]);
        // Graph, buffer, files, in this order: the graph was created on the buffer, and the buffer
        // was opened on the files. The next type is stored in the same folder under the same point
        // id, so it has to start from an empty one.
        shown.reset();
        buffer.reset();
        std::filesystem::remove_all(dir.Path());
        std::filesystem::create_directories(dir.Path());
    }
}

TEST_F(OrdaGraphTest, DistancesMatchTheReferenceAndTheirAxisStaysFinite)
{
    CGraphStaticOrda& graph = ShowHistory(DATA_TYPE_ORDERS, OrdaViewAd_s);
    ASSERT_TRUE(graph.trendDrawn);
    ASSERT_EQ(graph.distanceCount, 200);
    for (int i = 0; i < 200; ++i) {
        SCOPED_TRACE(i);
        const double expected = run.distances[static_cast<std::size_t>(i)];
        // NaN in the reference stands for the graph's no-value marker. The two cannot be compared
        // as numbers, since NaN is not even equal to itself.
        if (std::isnan(expected)) {
            EXPECT_TRUE(IsNoValue(graph.distances[static_cast<std::size_t>(i)]));
        } else {
            // The floor of 1e-12 keeps the allowance above zero at the cursor's own block, where
            // the expected distance is 0.
            EXPECT_NEAR(graph.distances[static_cast<std::size_t>(i)], expected, 1e-9 * std::max(expected, 1e-12));
        }
    }
    double largest = 0.0;
    for (double d : run.distances) {
        largest = std::isnan(d) ? largest : std::max(largest, d);
    }
    ExpectRelative(graph.distanceMax, largest, "largest distance");
    // The cursor's block has the distance 0 from itself, so the minimum is exactly 0.
    EXPECT_EQ(graph.distanceMin, 0.0);
    // The invalid block leaves the D axis at the distances' own scale.
    const Axe& d = graph.speedD.YAxis();
    EXPECT_TRUE(std::isfinite(d.FullHigh()));
    // A DBL_MAX taken for a distance would push this limit far beyond ten times the largest real
    // one.
    EXPECT_LT(d.FullHigh(), 10.0 * largest);
    EXPECT_GE(d.FullHigh(), largest);
    ASSERT_EQ(graph.plotReadouts.size(), 2u);
    EXPECT_NE(graph.plotReadouts[1].find(L";D=0"), std::wstring::npos) << OrdaNarrow(graph.plotReadouts[1]);
}

// With blocks at 10 s and 12 s the three cases would put the cursor at 10.8, 11.2 and 11 s. Before
// the middle the earlier block is the origin of the distances, from the middle on the later one.
TEST_F(OrdaGraphTest, CursorBetweenBlocksMeasuresFromTheNearerBlock)
{
    CGraphStaticOrda& graph = ShowHistory(DATA_TYPE_ORDERS, OrdaViewAd_s);
    const double lower = run.blocks[120].seconds;
    const double upper = run.blocks[121].seconds;
    struct Case {
        const char* name;
        double at;
        int from;
    };
    const Case cases[] = {
        {"nearer the earlier", lower + 0.4 * (upper - lower), 120},
        {"nearer the later", lower + 0.6 * (upper - lower), 121},
        {"halfway: the later", (lower + upper) / 2.0, 121},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MoveCursor(c.at);
        Redraw(graph);
        ASSERT_TRUE(graph.trendDrawn);
        EXPECT_EQ(graph.distances[static_cast<std::size_t>(c.from)], 0.0);
        const int other = c.from == 120 ? 121 : 120;
        // The neighbour's distance must be positive, or an array that is zero throughout would
        // pass as well.
        EXPECT_GT(graph.distances[static_cast<std::size_t>(other)], 0.0);
        // No exact value between blocks: the readout shows none.
        EXPECT_TRUE(IsNoValue(graph.cursorD.exact));
    }
}

// ---- tables of commands and labels ----------------------------------------------------------------------

TEST_F(OrdaGraphTest, LabelsArePartsOrXAndYByType)
{
    struct Case {
        std::int32_t type;
        const wchar_t* x;
        const wchar_t* y;
    };
    const Case cases[] = {{DATA_TYPE_ORDERS, L"Re", L"Im"}, {DATA_TYPE_APS, L"Re", L"Im"}, {DATA_TYPE_COMPLEX_SMAX, L"X", L"Y"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // Declared before the graph and so destroyed after it.
        auto b = MakeBuffer(static_cast<DataType>(c.type), 0, 1, 1);
        CGraphStaticOrda graph;
        ASSERT_TRUE(graph.Create(&graphWindow, b.get()));
        graph.ShowAt({0, 0, 640, 480}, 0);
        graph.Refresh();
        EXPECT_EQ(graph.xLabelText, c.x);
        EXPECT_EQ(graph.yLabelText, c.y);
        EXPECT_EQ(graph.ordersMode, c.type == DATA_TYPE_ORDERS);
    }
}

// In history mode the value view of this type becomes the layout over time, with three readouts
// and no order prefix. The first is compared for the amplitude and the last for the speed.
TEST_F(OrdaGraphTest, ValueViewOfASingleAmplitudeIsTheFirstLayout)
{
    CGraphStaticOrda& graph = ShowHistory(DATA_TYPE_APS, OrdaViewValue);
    EXPECT_EQ(graph.view, OrdaViewAps_t);
    EXPECT_TRUE(graph.trendDrawn);
    ASSERT_EQ(graph.plotReadouts.size(), 3u);
    EXPECT_EQ(graph.plotReadouts[0], L"A=" + FormatValue(CGraph::AxisValue(graph.timeA.YAxis(), run.a)));
    EXPECT_EQ(graph.plotReadouts[2], L"S=" + FormatValue(CGraph::AxisValue(graph.timeS.YAxis(), run.s)));
}

TEST_F(OrdaGraphTest, ZCommandsActOnlyInTheThreeDimensionalView)
{
    CGraphStaticOrda& graph = ShowHistory(DATA_TYPE_ORDERS, OrdaViewAps_t);
    // Steps through the layout values by counting, so they have to be consecutive, with OrdaView3D
    // as the last.
    for (int layout = OrdaViewAps_t; layout <= OrdaView3D; ++layout) {
        SCOPED_TRACE(layout);
        buffer->GetMeasSettings().extended.polarView = layout;
        Redraw(graph);
        ASSERT_TRUE(graph.trendDrawn);
        const bool z = layout == OrdaView3D;
        EXPECT_EQ(graph.HasZAxis(), z);
        EXPECT_EQ(graph.CanZoomInZ(), z);
        // Kept so that the window can be put back by hand, without relying on the zoom-out command
        // under test.
        const std::uint64_t start = graph.windowStart;
        const std::uint64_t end = graph.windowEnd;
        graph.ZoomInZ();
        EXPECT_EQ(graph.windowEnd - graph.windowStart < end - start, z);
        graph.windowStart = start;
        graph.windowEnd = end;
        // Called in every layout on purpose: without a Z axis they must leave the window as it is.
        // In the 3D view only the zoom in is checked for its effect.
        graph.MoveUpZ();
        graph.MoveDownZ();
        graph.ZoomOutZ();
        if (!z) {
            EXPECT_EQ(graph.windowStart, start);
            EXPECT_EQ(graph.windowEnd, end);
        }
        graph.windowStart = start;
        graph.windowEnd = end;
    }
}

TEST_F(OrdaGraphTest, PhaseOrdinatesNeverZoomOrMove)
{
    CGraphStaticOrda& graph = ShowHistory(DATA_TYPE_ORDERS, OrdaViewAp_s);
    // A reference that follows the axis, while low and high are copies from before the commands.
    // The amplitude axis has to get narrower in between, or unchanged phase limits would prove
    // nothing.
    const Axe& p = graph.speedP.YAxis();
    const double low = p.VisibleLow();
    const double high = p.VisibleHigh();
    ASSERT_TRUE(graph.CanZoomInY());
    graph.ZoomInY();
    EXPECT_LT(graph.speedA.YAxis().VisibleHigh() - graph.speedA.YAxis().VisibleLow(),
              graph.speedA.YAxis().FullHigh() - graph.speedA.YAxis().FullLow());
    graph.MoveUpY(1);
    graph.MoveDownY(1);
    EXPECT_EQ(p.VisibleLow(), low);
    EXPECT_EQ(p.VisibleHigh(), high);
}

// A live orders buffer with one block: the bar view of the value view.
class OrdaValueViewTest : public OrdaGraphTest {
protected:
    // Expects a graph that has not been created yet and puts a new buffer into the fixture. A
    // graph from an earlier call must be gone by then, which is why the tests make theirs inside
    // the loop.
    void ShowBars(CGraphStaticOrda& graph, bool halfOrder, int maxOrder, bool table)
    {
        buffer = MakeBuffer(DATA_TYPE_ORDERS, 0, 1, 1);
        if (OrdersParam* orders = buffer->GetLiveSettings().GetOrders()) {
            orders->halfOrder = halfOrder;
            orders->maxOrder = static_cast<std::uint8_t>(maxOrder);
        }
        auto* orders = dynamic_cast<DataBufferOrda*>(buffer.get());
        ASSERT_NE(orders, nullptr);
        for (int k = 0; k < OrdaStore::ORDERS; ++k) {
            // Stays between 0.5 and 1.5, so no bar has zero height. The phases rise from -170 by
            // 33 for each order: order 5 gets -5 and order 10 gets 160.
            orders->Arrays().amplitudes[static_cast<std::size_t>(k)] = 1.0 + 0.5 * std::sin(k);
            orders->Arrays().phases[static_cast<std::size_t>(k)] = -170.0 + 33.0 * k;
        }
        BlockHeader header;
        header.lineCount = 1;
        header.averages = 1;
        header.speed = 25.0;
        ASSERT_TRUE(buffer->SetBlockHeader(header, false, false));
        buffer->Recompute();
        buffer->SetChanged(true);
        buffer->GetMeasSettings().extended.polarView = OrdaViewValue;
        buffer->GetMeasSettings().extended.ordersTable = table ? 1 : 0;
        ASSERT_TRUE(graph.Create(&graphWindow, buffer.get()));
        graph.Init();
        graph.ShowAt({0, 0, 640, 480}, 0);
        graph.SetShown(true, true);
        graph.Refresh();
    }
};

// The window starts at index 0 with the half order and at 1 without it, and it ends at maxOrder.
// The left key has to walk through all of it and then stay at the first order.
TEST_F(OrdaValueViewTest, OrderKeysStopAtTheWindowsEnds)
{
    struct Case {
        bool halfOrder;
        int maxOrder;
        int first;
        int last;
    };
    const Case cases[] = {{false, 10, 1, 10}, {true, 10, 0, 10}, {true, 4, 0, 4}, {false, 1, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.halfOrder) + "/" + std::to_string(c.maxOrder));
        CGraphStaticOrda graph;
        ShowBars(graph, c.halfOrder, c.maxOrder, false);
        ASSERT_TRUE(graph.ordersShown);
        LineWindow& w = buffer->GetViewState();
        // Far beyond the last order; Refresh has to bring the cursor back to the end of the
        // window.
        w.cursor = 99;
        graph.Refresh();
        EXPECT_EQ(w.cursor, c.last);
        EXPECT_FALSE(graph.CanCursorRight());
        int steps = 0;
        // The limit of 20 ends the loop even if the key never reports an end; the longest case
        // needs 10 steps, from 10 down to 0.
        while (graph.CanCursorLeft() && steps < 20) {
            graph.CursorLeftBy(1);
            ++steps;
        }
        EXPECT_EQ(w.cursor, c.first);
        EXPECT_EQ(steps, c.last - c.first);
        EXPECT_EQ(graph.readoutPrefix, L"ord=" + OrderIndexText(c.first) + L";");
        // Called without asking CanCursorLeft, so the command itself has to stop at the first
        // order.
        graph.CursorLeftBy(1);
        EXPECT_EQ(w.cursor, c.first);
        // With maxOrder 1 and no half order there is a single order, and no step to the right to
        // check.
        if (c.last > c.first) {
            graph.CursorRightBy(1);
            EXPECT_EQ(w.cursor, c.first + 1);
        }
    }
}

// Row 0 is the heading and row 1 the first order shown. With the half order and maxOrder 5 the
// orders 0 to 5 make six rows, seven with the heading.
TEST_F(OrdaValueViewTest, OrdersTableHoldsAHeadingAndOneRowPerOrder)
{
    struct Case {
        bool halfOrder;
        int maxOrder;
        int rows;
    };
    // With the half order the window holds order count + 1 orders: the table order count + 2 rows.
    const Case cases[] = {{true, 10, 12}, {true, 5, 7}, {false, 10, 11}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.halfOrder) + "/" + std::to_string(c.maxOrder));
        CGraphStaticOrda graph;
        ShowBars(graph, c.halfOrder, c.maxOrder, true);
        EXPECT_EQ(graph.ordersTable.rowCount, c.rows);
        EXPECT_EQ(graph.ordersTable.GetCellText(1, 0), c.halfOrder ? L"1/2" : L"1");
        EXPECT_EQ(graph.ordersTable.GetCellText(0, 1), L"A [" + graph.ampUnitText + L"]");
        auto* orders = dynamic_cast<DataBufferOrda*>(buffer.get());
        // Array index 0 belongs to the half order even when that is not shown, so without it row 1
        // takes its values from index 1.
        const int index = c.halfOrder ? 0 : 1;
        EXPECT_EQ(graph.ordersTable.GetCellText(1, 1),
                  FormatValue(CGraph::AxisValue(graph.valueA.YAxis(), orders->Arrays().amplitudes[static_cast<std::size_t>(index)])));
        EXPECT_EQ(graph.ordersTable.GetCellText(1, 2), FormatPhase(orders->Arrays().phases[static_cast<std::size_t>(index)]));
    }
}

TEST_F(OrdaGraphTest, ValueViewOfAnAmplitudeAndPhaseShowsBoth)
{
    // A live buffer without history mode: here the value view stays a view of single values, where
    // the stored run-up of the same type turns into curves over time.
    buffer = MakeBuffer(DATA_TYPE_APS, 0, 1, 1);
    auto* aps = dynamic_cast<DataBufferAps*>(buffer.get());
    ASSERT_NE(aps, nullptr);
    aps->Amplitude() = 2.5;
    aps->Phase() = 30.0;
    BlockHeader header;
    header.lineCount = 1;
    header.averages = 1;
    ASSERT_TRUE(buffer->SetBlockHeader(header, false, false));
    buffer->SetChanged(true);
    CGraphStaticOrda graph;
    ASSERT_TRUE(graph.Create(&graphWindow, buffer.get()));
    graph.Init();
    graph.ShowAt({0, 0, 640, 480}, 0);
    graph.SetShown(true, true);
    graph.Refresh();
    EXPECT_FALSE(graph.trendView);
    EXPECT_FALSE(graph.ordersShown);
    EXPECT_FALSE(graph.CanCursorRight());
    // The expected text is the amplitude with its unit, a semicolon with two blanks, and the phase
    // with the degrees label, without an order prefix.
    EXPECT_EQ(graph.stateText, FormatValue(CGraph::AxisValue(graph.valueA.YAxis(), 2.5)) + L" " + graph.ampUnitText +
                                   L";  " + FormatPhase(30.0) + graph.GetDegreesLabel())
        << OrdaNarrow(graph.stateText);
    const std::filesystem::path pictures = std::filesystem::path(KM7_BINARY_DIR) / "tests" / "graphs" / "pictures";
    std::filesystem::create_directories(pictures);
    ASSERT_TRUE(graph.Picture().SavePng((pictures / "gallery_orda_value_aps.png").string()));
}

// ---- pictures ---------------------------------------------------------------------------------------------

TEST_F(OrdaValueViewTest, GalleryShowsTheValueViewWithBarsAndTable)
{
    CGraphStaticOrda graph;
    ShowBars(graph, true, 10, true);
    // Set after ShowBars, which brings a new buffer, and followed by Refresh so that the readouts
    // are made for order 3.
    buffer->GetViewState().cursor = 3;
    graph.Refresh();
    const gui::Bitmap& picture = graph.Picture();
    const std::filesystem::path dir = std::filesystem::path(KM7_BINARY_DIR) / "tests" / "graphs" / "pictures";
    std::filesystem::create_directories(dir);
    ASSERT_TRUE(picture.SavePng((dir / "gallery_orda_value.png").string()));
    const gui::COLORREF bars = graph.curveColours.front()->colour;
    EXPECT_GT(OrdaCountColour(picture, graph.valueA.PlotRect(), bars), 200);
    EXPECT_GT(OrdaCountColour(picture, graph.valueP.PlotRect(), bars), 200);
    ASSERT_EQ(graph.plotReadouts.size(), 2u);
    // rfind starting at 0 can match only at the very beginning, so this checks the prefix and
    // leaves the formatted value open.
    EXPECT_EQ(graph.plotReadouts[0].rfind(L"ord=3;A=", 0), 0u) << OrdaNarrow(graph.plotReadouts[0]);
}

TEST_F(OrdaGraphTest, GalleryShowsTheFiveLayouts)
{
    CGraphStaticOrda& graph = ShowHistory(DATA_TYPE_ORDERS, OrdaViewAps_t);
    const std::filesystem::path pictures = std::filesystem::path(KM7_BINARY_DIR) / "tests" / "graphs" / "pictures";
    std::filesystem::create_directories(pictures);
    // Indexed by the layout value. The empty first entry is a filler that puts aps_t at the place
    // of OrdaViewAps_t, where the loop begins.
    const char* names[] = {"", "aps_t", "ap_s", "ad_s", "polar", "trend3d_t"};
    const gui::COLORREF curve = graph.curveColours.front()->colour;
    for (int layout = OrdaViewAps_t; layout <= OrdaView3D; ++layout) {
        SCOPED_TRACE(names[layout]);
        buffer->GetMeasSettings().extended.polarView = layout;
        Redraw(graph);
        ASSERT_TRUE(graph.trendDrawn);
        const gui::Bitmap& picture = graph.Picture();
        ASSERT_TRUE(picture.SavePng((pictures / (std::string("gallery_orda_") + names[layout] + ".png")).string()));
        // Each layout draws into its own renderers, so the pixels are counted in the plots of that
        // layout; the default branch is the 3D view. The threshold of 100 asks for a visible curve
        // and says nothing about its shape.
        switch (layout) {
        case OrdaViewAps_t:
            for (const SignalWindowProporcional* r : {&graph.timeA, &graph.timeP, &graph.timeS}) {
                EXPECT_GT(OrdaCountColour(picture, r->PlotRect(), curve), 100);
            }
            break;
        case OrdaViewAp_s:
            EXPECT_GT(OrdaCountColour(picture, graph.speedA.PlotRect(), curve), 100);
            EXPECT_GT(OrdaCountColour(picture, graph.speedP.PlotRect(), curve), 100);
            break;
        case OrdaViewAd_s:
            EXPECT_GT(OrdaCountColour(picture, graph.speedA.PlotRect(), curve), 100);
            EXPECT_GT(OrdaCountColour(picture, graph.speedD.PlotRect(), curve), 100);
            break;
        case OrdaViewPolar: EXPECT_GT(OrdaCountColour(picture, graph.polarRenderer.PlotRect(), curve), 100); break;
        default: EXPECT_GT(OrdaCountColour(picture, graph.polar3DRenderer.PlotRect(), curve), 100); break;
        }
    }
}

}  // namespace
}  // namespace k6120::graphtest
