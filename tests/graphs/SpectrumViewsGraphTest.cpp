/*
 * Writes spectra to a data file with one buffer, reads them back through a second one and lets a
 * CGraphSpectrumViews build its stack from them. The checks then look at the stack's block
 * indexes, its z ranges, its read counters and the pixels of its picture. Store has to run before
 * Settings or Show, because both use the buffer that it makes. It also puts the time span of the
 * blocks into the shared history state, from which the graph takes its window. After Show, tests
 * change a setting or the shared state and redraw, so they also cover the way from one state to
 * the next.
 */
#include "graphs/CGraphSpectrumViews.hpp"

#include "GraphTestKind.hpp"
#include "buffers/BufferFactory.hpp"
#include "buffers/BufferKinds.hpp"
#include "graphs/CGraphWnd.hpp"
#include "graphs/GraphFactory.hpp"
#include "graphs/GraphHistoryState.hpp"
#include "graphs/GraphPalette.hpp"
#include "graphs/GraphViewGlobals.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>
#include "TestPaths.hpp"

// The cascade and spectrograph views over spectra stored in a real data file: which blocks the
// stack takes, when the file is read, the z kinds and their ranges, the drawing order, the
// no-data and fallback frames, the faults of odd settings and unreadable blocks, a click that
// picks a stored moment, and pictures of a run-up.
namespace k6120::graphtest {
namespace {

// The data file carries this number in its name, so the test that shortens Data_00031.bin depends
// on it.
constexpr std::uint32_t POINT = 31;
constexpr std::uint64_t T0 = 133600000000000000ULL;
// Ticks per second of the block time stamps: At(0.25) is T0 + 2500000.
constexpr std::uint64_t SECOND = 10000000ULL;

// A parent that the graphs take for their graph window.
class FakeGraphWnd : public Recorder<gui::Window> {
public:
    std::wstring ClassName() const override { return L"CGraphWnd"; }
};

// The writer, the reader and the line count of Ramp all start from these settings, so stored
// blocks and the buffer that reads them agree on the measurement.
DataCellTypeParam SpectrumSettings()
{
    DataCellTypeParam settings;
    settings.dataType = DATA_TYPE_SPEC;
    settings.baseDataType = DATA_TYPE_SPEC;
    settings.LoadKindDefaults();
    return settings;
}

// One stored spectrum: its time (seconds after T0), speed (Hz) and values by line.
struct StoredSpectrum {
    double seconds = 0.0;
    double speed = 0.0;
    std::vector<double> values;
};

// Blocks k = 0 … n-1 at k seconds, speed 10 + k Hz, `lines` lines (the measurement's count for
// 0) of k + 1 + line / 100.
std::vector<StoredSpectrum> Ramp(int n, int lines = 0)
{
    // Zero or less asks for the measurement's own line count, which makes a stored block as long
    // as the spectrum that the settings describe.
    if (lines <= 0) {
        lines = SettingsLineCount(SpectrumSettings());
    }
    std::vector<StoredSpectrum> blocks;
    for (int k = 0; k < n; ++k) {
        StoredSpectrum s{static_cast<double>(k), 10.0 + k, {}};
        for (int i = 0; i < lines; ++i) {
            s.values.push_back(k + 1.0 + i / 100.0);
        }
        blocks.push_back(std::move(s));
    }
    return blocks;
}

class SpectrumViewsTest : public GraphFixture {
protected:
    void SetUp() override
    {
        GraphFixture::SetUp();
        // The whole structure is copied, so a test may change fields such as cascadeSpectra and
        // TearDown undoes it. The copy is taken after the base set-up and therefore includes what
        // that has set.
        savedGlobals = globals;
        // The history state and the relative time flag live outside the fixture. They are reset
        // here and again in TearDown, so that no test depends on which one ran before it.
        ResetGraphHistoryState();
        RelativeTimeFlag() = 0;
        ASSERT_TRUE(graphWindow.Create(&main, {0, 0, 800, 600}, gui::WS_CHILD | gui::WS_VISIBLE));
    }
    void TearDown() override
    {
        globals = savedGlobals;
        ResetGraphHistoryState();
        RelativeTimeFlag() = 0;
    }

    // The blocks written to a data file and read back into a new buffer; the history's range
    // becomes the graph window's time range.
    void Store(const std::vector<StoredSpectrum>& blocks)
    {
        const DataCellTypeParam settings = SpectrumSettings();
        {
            // The writer exists only within this inner block. It is destroyed before the second
            // buffer opens the same folder, so what the tests see comes from the file and not from
            // the writer's memory.
            auto writer = MakeDataBuffer(settings, POINT);
            ASSERT_TRUE(writer->OpenDataFile(dir.Wide(), dir.Wide()));
            ASSERT_TRUE(writer->BeginDataFile(dir.Wide()));
            // A cast to a reference throws std::bad_cast when the factory gives another kind of
            // buffer, so the loop never runs on a wrong one.
            auto& spec = dynamic_cast<DataBufferSpec&>(*writer);
            for (const StoredSpectrum& s : blocks) {
                const auto n = static_cast<std::int32_t>(s.values.size());
                // The value array needs its n entries before the copy, as std::copy does not make
                // room itself.
                spec.ResizeWith(n, 0);
                std::copy(s.values.begin(), s.values.end(), spec.Arrays().values.begin());
                BlockHeader header;
                header.Init();
                header.pointId = POINT;
                header.timeStamp = At(s.seconds);
                header.lineCount = n;
                header.averages = 1;
                header.speed = s.speed;
                header.speedUnit = 13;
                // Values and header fields must be complete before this call, which ends the work
                // on one block. The history count checked below has to match the number of these
                // calls.
                ASSERT_TRUE(writer->SetBlockHeader(header, true, true));
            }
        }
        buffer = MakeDataBuffer(settings, POINT);
        ASSERT_TRUE(buffer->OpenDataFile(dir.Wide(), dir.Wide()));
        // One history entry per stored block: the tests use a block's position in the vector as
        // its history index.
        ASSERT_EQ(buffer->GetHistory().Count(), blocks.size());
        GraphHistoryState& state = GetGraphHistoryState();
        state.historyMode = true;
        // The blocks must not be empty and must be in ascending time, since the first and the last
        // one give the range. With a single block the start would equal the end, which the graph
        // treats as having no time range.
        state.dataStart = At(blocks.front().seconds);
        state.dataEnd = At(blocks.back().seconds);
        state.visibleStart = state.dataStart;
        state.visibleEnd = state.dataEnd;
        state.cursorTime = state.dataEnd;
    }

    // Rounding to a whole tick lets tests compare stamps for equality: At(2.5) is T0 + 25000000.
    static std::uint64_t At(double seconds) { return T0 + static_cast<std::uint64_t>(std::llround(seconds * SECOND)); }

    // The graph reads these settings from the buffer, so a change takes effect at the next redraw
    // without creating the graph again. The reference is good only as long as this buffer exists.
    GraphSettings& Settings() { return buffer->GetMeasSettings().extended; }

    void Show(int view, gui::Window* parent = nullptr)
    {
        // The view is chosen before the window exists, so that the first drawing already uses it.
        // Without a parent argument the fixture's plain graphWnd is used, which is enough for
        // tests that count no messages.
        Settings().spectrumView = view;
        ASSERT_TRUE(graph.Create(parent != nullptr ? parent : &graphWnd, buffer.get()));
        graph.Init();
        graph.ShowAt({0, 0, 800, 500}, 0);
        graph.SetShown(true, true);
        graph.Refresh();
    }

    // Reduces the stack to history indexes in stack order, so a test can compare which blocks were
    // taken without looking at their values.
    std::vector<std::int32_t> StackIndices() const
    {
        std::vector<std::int32_t> indices;
        for (const auto& e : graph.stack) {
            indices.push_back(e.historyIndex);
        }
        return indices;
    }

    InstrumentGlobals savedGlobals;
    km7test::TempDir dir;
    // Passed as parent only by the click test, which asks it how many WM_GRAPH_TREND_TIME messages
    // have arrived.
    FakeGraphWnd graphWindow;
    // Null until Store has run. The graph receives a plain pointer to it, so it must not be
    // replaced while the graph is in use.
    std::unique_ptr<DataBuffer> buffer;
    // Being declared last, the graph is destroyed first, while its buffer, its parent windows and
    // the folder with the data file still exist.
    CGraphSpectrumViews graph;
};

TEST(SpectrumViewsFactoryTest, FactoryMakesTheViewsGraphForTheSpectrumTypesWithViews)
{
    for (std::int32_t type : {4, 13, 29, 48, 49, 54}) {
        SCOPED_TRACE(type);
        // The factory's result is a temporary that dies at the end of the statement. That is
        // enough here, because the cast pointer is only compared with null and not kept.
        EXPECT_NE(dynamic_cast<CGraphSpectrumViews*>(GraphFactory::Create(type, 0, true).get()), nullptr);
        EXPECT_EQ(dynamic_cast<CGraphSpectrumViews*>(GraphFactory::Create(type, 0, false).get()), nullptr);
    }
}

// ---- which blocks, and when the file is read -----------------------------------------------------

TEST(SpectrumViewsSamplingTest, AboutCascadeSpectraBlocksEndingOnTheNewest)
{
    // Both first and last belong to the range. A last below first, like the pair -1 and -1 of an
    // empty history, gives an empty list.
    struct Case {
        const char* name;
        std::int32_t first, last, wanted;
        std::vector<std::int32_t> blocks;
    };
    // The expected lists follow a step of count / wanted, rounded to whole blocks, with the last
    // place always given to the newest block. For 101 blocks and 10 wanted the step is 10.1: 5 *
    // 10.1 = 50.5 gives 51, 8 * 10.1 = 80.8 gives 81, and the tenth is 100 instead of 91. For
    // blocks 7 to 16 and 4 wanted the step is 2.5, which gives 7, 10 and 12, then 16.
    const Case cases[] = {
        {"3 blocks, 10 wanted", 0, 2, 10, {0, 1, 2}},
        {"101 blocks, 10 wanted", 0, 100, 10, {0, 10, 20, 30, 40, 51, 61, 71, 81, 100}},
        {"a window inside the history", 7, 16, 4, {7, 10, 12, 16}},
        {"one block", 5, 5, 10, {5}},
        {"exactly as many as wanted", 0, 3, 4, {0, 1, 2, 3}},
        {"one wanted", 0, 50, 1, {50}},
        {"none wanted counts as one", 0, 50, 0, {50}},
        {"no block", -1, -1, 10, {}},
        {"reversed", 5, 4, 10, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CascadeSampleBlocks(c.first, c.last, c.wanted), c.blocks);
    }
}

TEST_F(SpectrumViewsTest, StackTakesTheBlocksOfTheWindowWithItsEnds)
{
    Store(Ramp(101));
    struct Case {
        const char* name;
        int cascadeSpectra;
        double from, to;
        std::vector<std::int32_t> blocks;
    };
    const Case cases[] = {
        {"whole history", 10, 0, 100, {0, 10, 20, 30, 40, 51, 61, 71, 81, 100}},
        {"window ending on blocks", 10, 2, 4, {2, 3, 4}},
        {"window between blocks", 10, 2.5, 4.5, {3, 4}},
        {"cascade spectra 0 takes one", 0, 0, 100, {100}},
    };
    Show(SpecViewWaterfall);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        globals.cascadeSpectra = c.cascadeSpectra;
        // The window is set directly in the graph, and the redraw has to notice the change. Blocks
        // exactly on an end belong to it, so 2 to 4 s takes three blocks, while 2.5 to 4.5 s
        // starts with block 3 and ends with block 4.
        graph.timeFrom = At(c.from);
        graph.timeTo = At(c.to);
        graph.RedrawUnderLock(true, false);
        EXPECT_EQ(StackIndices(), c.blocks);
    }
}

TEST_F(SpectrumViewsTest, FileIsReadOnlyWhenTheKeyChanges)
{
    // More than the 20 stored blocks, so that sampling leaves none out and the number of reads
    // equals the number of blocks.
    globals.cascadeSpectra = 32;
    Store(Ramp(20));
    buffer->SelectTime(At(19));
    Show(SpecViewWaterfall);
    ASSERT_EQ(graph.stack.size(), 20u);
    EXPECT_EQ(graph.stackBlockReads, 20);
    // New live blocks and redraws: no reading.
    for (int i = 0; i < 3; ++i) {
        // A new live block changes the buffer's current data but not the stored blocks of the
        // window, so the stack can be kept.
        buffer->MarkNewBlock();
        buffer->SetChanged(true);
        graph.RedrawUnderLock(true, false);
        graph.Refresh();
    }
    EXPECT_EQ(graph.stackBlockReads, 20);
    // Another z kind sorts again without reading.
    Settings().axisZ = AxisZSpeed;
    graph.Refresh();
    EXPECT_EQ(graph.zKind, AxisZSpeed);
    EXPECT_EQ(graph.stackBlockReads, 20);
    // Block k was stored with 10 + k Hz, so the 20 blocks run from 10 to 29. The speeds must come
    // from what was kept at the first read.
    EXPECT_DOUBLE_EQ(graph.stackZ.front(), 10.0);
    EXPECT_DOUBLE_EQ(graph.stackZ.back(), 29.0);
    // Another time window reads again.
    Settings().axisZ = AxisZTime;
    graph.SetTimeRange(5.0, 9.0);
    // The window from 5 to 9 s holds blocks 5, 6, 7, 8 and 9. The counter is never set back, so 20
    // + 5 = 25.
    EXPECT_EQ(graph.stackBlockReads, 25);
    EXPECT_EQ(graph.stack.size(), 5u);
}

// ---- z kinds ----------------------------------------------------------------------------------------

TEST(SpectrumViewsRangeTest, SpeedRangeIsWidenedWhereItIsTooNarrow)
{
    struct Case {
        const char* name;
        double low, high, wantLow, wantHigh;
    };
    // Equal speeds are spread by 5 % to both sides: 25 * 0.95 = 23.75 and 25 * 1.05 = 26.25. The
    // reversed, resting and negative cases all end at 0 to 1, so the axis gets a range that is not
    // empty. A range that is wide enough stays as it is.
    const Case cases[] = {
        {"equal speeds", 25.0, 25.0, 23.75, 26.25},
        {"wide enough", 10.0, 50.0, 10.0, 50.0},
        {"reversed", 5.0, 4.0, 0.0, 1.0},
        {"all at rest", 0.0, 0.0, 0.0, 1.0},
        {"negative low end", -1.0, 0.0, 0.0, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The function changes its arguments in place, so it gets copies and the case table stays
        // constant.
        double low = c.low, high = c.high;
        WidenSpeedRange(low, high);
        EXPECT_NEAR(low, c.wantLow, 1e-12);
        EXPECT_NEAR(high, c.wantHigh, 1e-12);
    }
}

TEST_F(SpectrumViewsTest, ZKindsGiveTheirPositionsAndRanges)
{
    std::vector<StoredSpectrum> blocks = Ramp(5);
    for (StoredSpectrum& b : blocks) {
        // One speed for all blocks calls for the widened speed range. The doubled spacing gives
        // times 0, 2, 4, 6 and 8, which cannot be mistaken for the regular positions 0 to 4.
        b.speed = 25.0;
        b.seconds *= 2.0;
    }
    Store(blocks);
    Settings().axisZ = AxisZSpeed;
    Show(SpecViewWaterfall);
    EXPECT_DOUBLE_EQ(graph.fullLow, 23.75);
    EXPECT_DOUBLE_EQ(graph.fullHigh, 26.25);
    EXPECT_DOUBLE_EQ(graph.visibleLow, 23.75);

    Settings().axisZ = AxisZRegular;
    graph.Refresh();
    EXPECT_EQ(graph.stackZ, (std::vector<double>{0, 1, 2, 3, 4}));
    EXPECT_DOUBLE_EQ(graph.fullHigh, 4.0);

    Settings().axisZ = AxisZTime;
    graph.Refresh();
    EXPECT_EQ(graph.stackZ, (std::vector<double>{0, 2, 4, 6, 8}));
    EXPECT_DOUBLE_EQ(graph.fullHigh, 8.0);
    // The visible range follows the full range of the new kind; nothing of the previous kind's
    // range may remain.
    EXPECT_DOUBLE_EQ(graph.visibleHigh, 8.0);
}

TEST_F(SpectrumViewsTest, HistoryCommandsOfTheRegularKindStayInTheFullRange)
{
    Store(Ramp(41));
    Settings().axisZ = AxisZRegular;
    // Makes block 10 the current one. Zooming is centred on CurrentZ, so the ranges expected below
    // depend on this choice.
    buffer->SelectTime(At(10));
    Show(SpecViewWaterfall);
    ASSERT_TRUE(graph.HasZAxis());
    EXPECT_DOUBLE_EQ(graph.CurrentZ(), 10.0);
    ASSERT_TRUE(graph.CanZoomInZ());
    EXPECT_FALSE(graph.CanZoomOutZ());
    graph.ZoomInZ();  // [0, 40] → 20 wide about 10
    EXPECT_DOUBLE_EQ(graph.visibleLow, 0.0);
    EXPECT_DOUBLE_EQ(graph.visibleHigh, 20.0);
    EXPECT_TRUE(graph.CanMoveUpZ());
    EXPECT_FALSE(graph.CanMoveDownZ());
    graph.MoveUpZ();  // by a fifth of the width
    EXPECT_DOUBLE_EQ(graph.visibleLow, 4.0);
    EXPECT_DOUBLE_EQ(graph.visibleHigh, 24.0);
    graph.ZoomOutZ();  // [10 - 20, 10 + 20] clamped with its width
    EXPECT_DOUBLE_EQ(graph.visibleLow, 0.0);
    EXPECT_DOUBLE_EQ(graph.visibleHigh, 40.0);
    // A range given by the history axis, reversed, is swapped and clamped.
    graph.SetTimeRange(50.0, 35.0);
    // Swapped, the range is 35 to 50. It is then shifted down by 10 to end at 40, which keeps its
    // width of 15 instead of cutting it to 5.
    EXPECT_DOUBLE_EQ(graph.visibleLow, 25.0);
    EXPECT_DOUBLE_EQ(graph.visibleHigh, 40.0);
    // The current block out of view: the range moves towards it.
    buffer->SelectTime(At(3));
    graph.Refresh();
    EXPECT_LE(graph.visibleLow, 3.0);
    EXPECT_GE(graph.visibleHigh, 3.0);
    // Only the position may change: the width is still the 15 of the range set above.
    EXPECT_DOUBLE_EQ(graph.visibleHigh - graph.visibleLow, 15.0);
}

TEST_F(SpectrumViewsTest, RelativeTimeFlagMakesTheSpectrographAxisNumeric)
{
    Store(Ramp(5));
    // A colon in a tick label tells clock times from plain numbers, without fixing the exact label
    // texts.
    const auto hasClockLabel = [this] {
        for (const Tick& tick : graph.flatRenderer.YAxis().Ticks().Ticks()) {
            if (tick.text.find(L':') != std::wstring::npos) {
                return true;
            }
        }
        return false;
    };
    Show(SpecViewFlat);
    EXPECT_TRUE(hasClockLabel());
    // The flag the analyser sets in run-up mode.
    RelativeTimeFlag() = 1;
    graph.Refresh();
    EXPECT_FALSE(hasClockLabel());
    // Without this check the missing colon could simply mean that the axis has no labels at all.
    EXPECT_FALSE(graph.flatRenderer.YAxis().Ticks().Ticks().empty());
    // The speed kind is numeric either way.
    RelativeTimeFlag() = 0;
    Settings().axisZ = AxisZSpeed;
    graph.Refresh();
    EXPECT_FALSE(hasClockLabel());
}

TEST_F(SpectrumViewsTest, YCommandsOfTheSpectrographWorkOnTheHistoryAxis)
{
    Store(Ramp(9));
    Settings().axisZ = AxisZRegular;
    Show(SpecViewFlat);
    ASSERT_TRUE(graph.historyAvailable);
    EXPECT_FALSE(graph.HasZAxis());  // the z commands belong to the cascade
    EXPECT_TRUE(graph.CanZoomInY());
    // The full range is visible at first, so there is nothing to zoom out to and nowhere to move.
    EXPECT_FALSE(graph.CanZoomOutY());
    EXPECT_FALSE(graph.CanMoveUpY());
    graph.ZoomInY();  // about the middle without a shown block: [2, 6]
    // Nine blocks at regular positions span 0 to 8. Half that width about the middle at 4 gives 2
    // to 6.
    EXPECT_DOUBLE_EQ(graph.visibleLow, 2.0);
    EXPECT_DOUBLE_EQ(graph.visibleHigh, 6.0);
    EXPECT_TRUE(graph.CanZoomOutY());
    EXPECT_TRUE(graph.CanMoveUpY());
    EXPECT_TRUE(graph.CanMoveDownY());
    graph.MoveDownY(1);
    EXPECT_LT(graph.visibleLow, 2.0);
    // The phase view has no history axis and no amplitude axis to move.
    Settings().spectrumView = SpecViewPhase;
    // No redraw lies between the change and the query, so the answer has to follow the setting
    // itself.
    EXPECT_FALSE(graph.CanZoomInY());
    // Without history nothing moves.
    Settings().spectrumView = SpecViewFlat;
    graph.ResetViewState();
    EXPECT_FALSE(graph.CanZoomInY());
    EXPECT_FALSE(graph.stackValid);
}

// ---- frames -----------------------------------------------------------------------------------------

TEST_F(SpectrumViewsTest, FirstInFrontDrawsTheOldestLast)
{
    Store(Ramp(6));
    struct Case {
        const char* name;
        int order;
        std::vector<std::int32_t> drawn;
    };
    // What is drawn later covers what is already there, so the block that should be in front has
    // to be the last of the list.
    const Case cases[] = {
        {"first in front", OrderZFirstInFront, {5, 4, 3, 2, 1, 0}},
        {"last in front", OrderZLastInFront, {0, 1, 2, 3, 4, 5}},
    };
    Show(SpecViewWaterfall);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings().cascadeOrder = c.order;
        graph.Refresh();
        EXPECT_EQ(graph.cascadeDrawOrder, c.drawn);
    }
}

TEST_F(SpectrumViewsTest, WindowWithoutStoredBlocksShowsNoDataAndNoTimeRangeFallsBack)
{
    Store(Ramp(3));
    for (const int view : {SpecViewWaterfall, SpecViewFlat}) {
        SCOPED_TRACE(view);
        // A new graph for each view, so that the time window set further down does not carry over
        // into the next pass.
        CGraphSpectrumViews g;
        Settings().spectrumView = view;
        ASSERT_TRUE(g.Create(&graphWnd, buffer.get()));
        g.ShowAt({0, 0, 800, 500}, 0);
        g.Refresh();
        ASSERT_FALSE(g.stack.empty());
        EXPECT_FALSE(g.noDataShown);
        // Between the stored blocks at 0, 1 and 2 s.
        g.timeFrom = At(0.25);
        g.timeTo = At(0.75);
        g.RedrawUnderLock(true, false);
        EXPECT_TRUE(g.stack.empty());
        EXPECT_TRUE(g.noDataShown);
        // "No Data" in the header colour in the middle of the plot.
        int text = 0;
        const gui::Rect middle{200, 200, 600, 300};
        for (int y = middle.top; y < middle.bottom; ++y) {
            for (int x = middle.left; x < middle.right; ++x) {
                // Counts only exact matches of the header colour. The low threshold below keeps
                // the check independent of the precise shape of the letters.
                text += g.Picture().Pixel(x, y) == g.headerTextColour ? 1 : 0;
            }
        }
        EXPECT_GT(text, 20);
    }
    // Without a time range of the graph window: the amplitude view, no stack.
    GetGraphHistoryState().dataEnd = GetGraphHistoryState().dataStart;
    buffer->SelectTime(At(1));
    CGraphSpectrumViews g;
    Settings().spectrumView = SpecViewWaterfall;
    ASSERT_TRUE(g.Create(&graphWnd, buffer.get()));
    g.ShowAt({0, 0, 800, 500}, 0);
    g.Refresh();
    // This is where the fallback differs from an empty window: the file is not read, and no text
    // reports missing data, because another view takes the place of the stack.
    EXPECT_EQ(g.stackBlockReads, 0);
    EXPECT_TRUE(g.cascadeDrawOrder.empty());
    EXPECT_FALSE(g.noDataShown);
}

TEST_F(SpectrumViewsTest, AllZeroStackTakesTheLowestColour)
{
    std::vector<StoredSpectrum> blocks = Ramp(4);
    for (StoredSpectrum& b : blocks) {
        std::fill(b.values.begin(), b.values.end(), 0.0);
    }
    Store(blocks);
    Show(SpecViewFlat);
    // With a maximum of 0 there is nothing to scale the values against; the cells must still get
    // the first palette colour.
    EXPECT_EQ(graph.stackMaximum, 0.0);
    const gui::Rect plot = graph.flatRenderer.PlotRect();
    const gui::COLORREF lowest = BuildGraphPalette().colours[0];
    // The map fills the plot; the cursor line crosses it.
    int cells = 0;
    int others = 0;
    // Every third pixel in both directions is enough for a filled area, and the margin of 2 keeps
    // the frame out of the count. Less than one twentieth may differ, which leaves room for the
    // cursor line.
    for (int y = plot.top + 2; y < plot.bottom - 2; y += 3) {
        for (int x = plot.left + 2; x < plot.right - 2; x += 3) {
            (graph.Picture().Pixel(x, y) == lowest ? cells : others) += 1;
        }
    }
    EXPECT_GT(cells, 100);
    EXPECT_LT(others, cells / 20);
}

TEST_F(SpectrumViewsTest, BlockThatFailsToReadIsLeftOut)
{
    Store(Ramp(5));
    // The file loses the end of its last block after the history was scanned.
    const std::filesystem::path file = dir / "Data_00031.bin";
    ASSERT_TRUE(std::filesystem::exists(file));
    // The history was scanned in Store and still lists block 4, but 100 bytes of it are now gone.
    // The failure therefore shows only when the graph reads the block, and the four before it must
    // stay in the stack.
    std::filesystem::resize_file(file, std::filesystem::file_size(file) - 100);
    Show(SpecViewWaterfall);
    EXPECT_EQ(StackIndices(), (std::vector<std::int32_t>{0, 1, 2, 3}));
    EXPECT_EQ(graph.stackReadFailures, 1);
    EXPECT_FALSE(graph.noDataShown);
}

// ---- a click -----------------------------------------------------------------------------------------

TEST_F(SpectrumViewsTest, ClickPicksALineAndTheStoredMoment)
{
    Store(Ramp(5));
    Show(SpecViewFlat, &graphWindow);
    ASSERT_EQ(graph.stack.size(), 5u);
    ASSERT_NE(graph.view, nullptr);
    // The row of block 3 (3 s) at line 20 (a pixel column holds a few lines).
    const gui::Point p = graph.flatRenderer.ValueToPoint(20, graph.stackZ[3]);
    int line = -1;
    ASSERT_TRUE(graph.view->PointToCursor(p, line));
    // Several lines can share one pixel column, so the line found need not be 20. It only has to
    // lie in the column that was clicked.
    EXPECT_EQ(graph.flatRenderer.XPixel(line), p.x);
    graph.view->ButtonDown(p);
    EXPECT_EQ(buffer->GetViewState().cursor, line);
    EXPECT_EQ(GetGraphHistoryState().pendingTime, At(3));
    // The message reaches the parent through the queue, which has to be worked off before the
    // count is read.
    driver.RunUntilIdle();
    EXPECT_EQ(graphWindow.Count(WM_GRAPH_TREND_TIME), 1);

    // The live block in the cascade (stored block 2, three times as high) has no stored moment:
    // a line, no message. (Line 800 is clear of the stored traces' points in this projection.)
    buffer->SelectTime(At(2));
    // Changes only the values in memory; stored block 2 keeps its original height in the file.
    // This sets the live trace apart from the stored trace of the same moment.
    for (double& v : dynamic_cast<DataBufferSpec&>(*buffer).Arrays().values) {
        v *= 3.0;
    }
    buffer->MarkNewBlock();
    buffer->SetChanged(true);
    Settings().spectrumView = SpecViewWaterfall;
    Settings().cascadeOrder = OrderZLastInFront;
    graph.Refresh();
    // Clears the time left by the first click, so that a value found later can only come from the
    // second one.
    GetGraphHistoryState().pendingTime = 0;
    const double* curve = graph.GetAmplitudeCurve();
    ASSERT_NE(curve, nullptr);
    // The projection of a point depends on the depth set in the renderer. The live trace stands at
    // the current z, so that depth is set for this one conversion and the shift is taken back to 0
    // before the hit test.
    graph.cascadeRenderer.SetDepth(graph.CurrentZ());
    const gui::Point live = graph.cascadeRenderer.DepthValueToPoint(800, curve[800]);
    graph.cascadeRenderer.SetDepthPixel(0);
    ASSERT_TRUE(graph.view->PointToCursor(live, line));
    graph.view->ButtonDown(live);
    EXPECT_EQ(buffer->GetViewState().cursor, line);
    EXPECT_NEAR(line, 800, 4);
    EXPECT_EQ(GetGraphHistoryState().pendingTime, 0u);
    driver.RunUntilIdle();
    // Still the one message of the first click.
    EXPECT_EQ(graphWindow.Count(WM_GRAPH_TREND_TIME), 1);
}

// ---- pictures ---------------------------------------------------------------------------------------

// A run-up from 10 to 59.5 Hz in 100 steps of 2 s: the first three orders of the speed, raised
// where they cross a resonance whose centre moves from 120 to 220 Hz, over a small noise floor.
std::vector<StoredSpectrum> RunUp(double lineStep, int lines)
{
    std::vector<StoredSpectrum> blocks;
    for (int k = 0; k < 100; ++k) {
        StoredSpectrum s{2.0 * k, 10.0 + 0.5 * k, {}};
        const double centre = 120.0 + k;
        for (int i = 0; i < lines; ++i) {
            const double f = i * lineStep;
            // The noise is computed from line and block rather than drawn at random, so the
            // pictures come out alike on each run. It stays between 0.002 and 0.003.
            double v = 0.002 + 0.001 * std::fabs(std::sin(0.7 * i + k));
            const double r = f / centre;
            // The gain is close to 1 far below the centre and 1 / sqrt(0.04) = 5 at the centre. In
            // the last block the third order lies at 178.5 Hz and the centre at 219 Hz, so r is
            // about 0.815 and the gain about 2.7.
            const double resonance = 1.0 / std::sqrt((1 - r * r) * (1 - r * r) + 0.04 * r * r);
            for (int order = 1; order <= 3; ++order) {
                // Distance from the order's frequency in units of 2.5 Hz: the peak has fallen to
                // about 37 % at 2.5 Hz from its middle.
                const double d = (f - order * s.speed) / 2.5;
                v += std::exp(-d * d) * (0.3 / order) * resonance;
            }
            // A low hump at the centre itself, there at any speed. It moves by 1 Hz per block,
            // while the orders move by 0.5, 1 and 1.5 Hz.
            v += 0.05 * std::exp(-((f - centre) / 8.0) * ((f - centre) / 8.0));
            s.values.push_back(v);
        }
        blocks.push_back(std::move(s));
    }
    return blocks;
}

TEST_F(SpectrumViewsTest, GalleryShowsARunUpAsCascadeAndSpectrograph)
{
    // This buffer is made only to ask for the line step, so that the run-up fits the measurement's
    // frequency lines. It is gone after the statement.
    const double step = MakeDataBuffer(SpectrumSettings(), POINT)->GetLineStep();
    ASSERT_GT(step, 0.0);
    // Enough lines to reach about 400 Hz, well above the highest order at 178.5 Hz and the last
    // centre at 219 Hz.
    const int lines = static_cast<int>(400.0 / step);
    Store(RunUp(step, lines));
    buffer->SelectTime(At(120));
    struct Picture {
        const char* name;
        int view;
        int zKind;
        int cascadeSpectra;
    };
    // The history has 100 blocks, so 32 makes the cascade sample them and 100 lets the
    // spectrograph take them all. In both cases the stack size must equal the number asked for.
    const Picture pictures[] = {
        {"spectrum_cascade", SpecViewWaterfall, AxisZTime, 32},
        {"spectrum_spectrograph", SpecViewFlat, AxisZTime, 100},
        {"spectrum_spectrograph_speed", SpecViewFlat, AxisZSpeed, 100},
    };
    const std::filesystem::path out = std::filesystem::path(KM7_BINARY_DIR) / "tests" / "graphs" / "pictures";
    std::filesystem::create_directories(out);
    Show(SpecViewWaterfall);
    for (const Picture& p : pictures) {
        SCOPED_TRACE(p.name);
        Settings().spectrumView = p.view;
        Settings().axisZ = p.zKind;
        globals.cascadeSpectra = p.cascadeSpectra;
        graph.Refresh();
        EXPECT_EQ(graph.stack.size(), static_cast<std::size_t>(p.cascadeSpectra));
        EXPECT_FALSE(graph.noDataShown);
        ASSERT_TRUE(graph.Picture().SavePng((out / (std::string("gallery_") + p.name + ".png")).string()));
        // Many colours in the plot: traces or cells, not an empty frame.
        const gui::Rect plot = p.view == SpecViewFlat ? graph.flatRenderer.PlotRect() : graph.cascadeRenderer.PlotRect();
        const gui::COLORREF background = widgets::GetGuiMetrics().Colour(SchemeColour::Background);
        int drawn = 0;
        for (int y = plot.top; y < plot.bottom; y += 2) {
            for (int x = plot.left; x < plot.right; x += 2) {
                drawn += graph.Picture().Pixel(x, y) != background ? 1 : 0;
            }
        }
        // Stepping by 2 in both directions tests a quarter of the pixels, so a sixteenth of the
        // area means that a quarter of the tested pixels differ from the background.
        EXPECT_GT(drawn, plot.Width() * plot.Height() / 16);
    }
}

}  // namespace
}  // namespace k6120::graphtest
