/*
 * Checks the graph window from its page arithmetic up to drawn pixels. Two table tests call the
 * free functions for page layout and trend steps directly; the others build a real window over a
 * fake measurement source and graphs that count what is done to them. A test fills the source with
 * MakeSet, makes the window and calls BuildGraphs or BuildTrendGraphs, and only then selects,
 * moves, deletes or adds graphs. Results are read from the window, from the calls the source
 * recorded and from the shared history state, which is reset around each test.
 */
#include "graphs/CGraphWnd.hpp"

#include "GraphTestKind.hpp"
#include "graphs/GraphFactory.hpp"
#include "text/TextCatalogue.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <utility>
#include <memory>
#include <string>
#include <vector>
#include "TestPaths.hpp"

namespace k6120::graphtest {
namespace {

using gui::Rect;

// A graph of height class 1 that counts the tool operations the window applies to it.
class PageGraph : public TestGraph {
public:
    // Class 1 graphs share left-over height, so pages in these tests fill the window to its bottom
    // edge.
    PageGraph() { heightClass = 1; }
    // Adds up the requested steps and not the calls: one call with a count of 3 gives 3.
    void CursorLeft(int count) override { cursorLeftSteps += count; }
    void ZoomInX() override { ++zoomInX; }
    // One flag answers for zooming in general and for both directions on the X axis. Nothing is
    // overridden for Y, which lets a test see that the axis option cannot move on to it.
    bool CanZoom() override { return canZoom; }
    bool CanZoomX() override { return canZoom; }
    bool CanZoomOutX() override { return canZoom; }

    int cursorLeftSteps = 0;
    int zoomInX = 0;
};

// The measurement set of a screen: buffers in display order.
class FakeSource : public GraphDataSource {
public:
    // Live and history view get the same list, so a change of view does not change which
    // measurements the window has.
    const std::vector<DataBuffer*>* GetActualSet() override { return &set; }
    const std::vector<DataBuffer*>* GetHistorySet() override { return &set; }
    // Inserts the prepared buffer after the measurement with the id.
    DataBuffer* AddMeasurement(const MeasDefinition&, std::uint32_t afterId, int, int) override
    {
        if (!toAdd) {
            return nullptr;
        }
        // An unknown id gives end(), and the buffer is then appended. With ids 1, 2, 3 and afterId
        // 2 the result is 1, 2, 10, 3 for a new buffer with id 10.
        auto at = std::find_if(set.begin(), set.end(), [afterId](DataBuffer* b) { return b->GetPointId() == afterId; });
        set.insert(at == set.end() ? at : at + 1, toAdd);
        // Hands the buffer over once and clears toAdd, so a second call returns null and plays the
        // refused measurement.
        return std::exchange(toAdd, nullptr);
    }
    // Only notes the id. The set keeps its buffer, so a test has to erase it there itself.
    void DeleteMeasurement(std::uint32_t id) override { deleted.push_back(id); }
    DataBuffer* ReplaceMeasurement(const MeasDefinition&, DataBuffer*, int) override { return nullptr; }
    // Only notes the pair; the order in the set stays as it was, so a later rebuild would show the
    // old order.
    void SwapMeasurements(std::uint32_t a, std::uint32_t b) override { swaps.emplace_back(a, b); }
    void GetHistoryRange(std::uint64_t& f, std::uint64_t& l) override
    {
        f = first;
        l = last;
    }
    bool GetPreviousHistoryTime(std::uint64_t, std::uint64_t& result) override
    {
        // Zero stands for having no earlier entry, and result is then left untouched.
        if (previous == 0) {
            return false;
        }
        result = previous;
        return true;
    }
    void SetHistoryEnd(std::uint64_t time) override { historyEnds.push_back(time); }
    bool GetNextHistoryTime(std::uint64_t, std::uint64_t&) override { return false; }

    std::vector<DataBuffer*> set;
    std::vector<std::uint32_t> deleted;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> swaps;
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    // Not owned: the test keeps the buffer alive while the set and the window's graphs refer to
    // it.
    DataBuffer* toAdd = nullptr;
    std::uint64_t previous = 0;
    std::vector<std::uint64_t> historyEnds;
};

class CGraphWndTest : public GraphFixture {
protected:
    // The creator replaces the graph class for overall values and must be in place before a window
    // builds its graphs, since Graph() casts them to PageGraph.
    void SetUp() override
    {
        GraphFixture::SetUp();
        ResetGraphHistoryState();
        creator = GraphFactory::Register(GraphKind::StaticWideband, [] { return std::make_unique<PageGraph>(); });
    }
    void TearDown() override { ResetGraphHistoryState(); }

    // `count` overall-value buffers with ids 1..count (and one time-waveform buffer in front when
    // asked, whose graph class the test may withdraw).
    void MakeSet(int count, bool withWaveform = false)
    {
        if (withWaveform) {
            buffers.push_back(MakeBuffer(DATA_TYPE_TIME, 0, 1, 1));
            // An id outside 1..count, so it cannot be mistaken for one of the overall-value
            // buffers.
            buffers.back()->GetDefinition().id = 99;
        }
        for (int i = 0; i < count; ++i) {
            buffers.push_back(MakeBuffer(DATA_TYPE_WIDEBAND, 0, 1, 1));
            buffers.back()->GetDefinition().id = static_cast<std::uint32_t>(i + 1);
        }
        // Appends the whole of buffers to the source, so a second call in one test would list the
        // earlier ones twice.
        for (auto& b : buffers) {
            source.set.push_back(b.get());
        }
    }

    // With 100 pixels for each class, the height decides the page: 350 places three graphs and
    // leaves 50 pixels to share out. Without a source the window gets a null pointer and has
    // nothing to list.
    std::unique_ptr<CGraphWnd> MakeWindow(int height, bool withSource = true)
    {
        auto wnd = std::make_unique<CGraphWnd>(&graphWnd, nullptr, withSource ? &source : nullptr,
                                               Rect{0, 0, 400, height});
        wnd->SetHeightClasses({100, 100, 100, 100, 100});
        return wnd;
    }

    PageGraph& Graph(CGraphWnd& wnd, int shownIndex)
    {
        // ShownGraphs also holds graphs that are off the page, so the index counts through the
        // whole list. The reference cast throws when a graph of another class sits there, which
        // ends the test instead of reading wrong counters.
        return dynamic_cast<PageGraph&>(*wnd.ShownGraphs()[static_cast<std::size_t>(shownIndex)]);
    }

    GraphFactory::Registration creator;
    std::vector<std::unique_ptr<DataBuffer>> buffers;
    FakeSource source;
};

// ---- page plan ----------------------------------------------------------------------------------

TEST(GraphPagePlanTest, PlacesTheGraphsThatFitAroundTheActiveOne)
{
    // A storedFirst of -1 means that no page start is remembered. The expected heights cover first
    // to last only, and a first and last of -1 with no heights means that nothing fits.
    struct Case {
        const char* name;
        std::vector<int> classes;
        int available;
        int storedFirst;
        int active;
        int first;
        int last;
        std::vector<int> heights;
    };
    const std::array<int, 5> classHeights = {60, 100, 120, 140, 200};
    // The left-over is what remains after the class heights. 207 - 2 x 100 leaves 7, split 4 and 3
    // with the odd pixel going to the upper graph. 390 - 60 - 120 - 200 leaves 10, all for the
    // class 2 graph. 330 - 60 - 200 - 60 leaves 10, and with no class 1 to 3 present the two class
    // 0 graphs take 5 each.
    const Case cases[] = {
        {"five fit three from the top", {1, 1, 1, 1, 1}, 300, -1, 0, 0, 2, {100, 100, 100}},
        {"active at the end pages backwards", {1, 1, 1, 1, 1}, 300, 0, 4, 2, 4, {100, 100, 100}},
        {"stored first is kept while the active is on it", {1, 1, 1, 1, 1}, 300, 1, 2, 1, 3, {100, 100, 100}},
        {"active before the stored first starts there", {1, 1, 1, 1, 1}, 300, 3, 1, 1, 3, {100, 100, 100}},
        {"left-over 7 over two class-1 graphs", {1, 1}, 207, -1, 0, 0, 1, {104, 103}},
        {"left-over goes to classes 1 to 3 only", {0, 2, 4}, 390, -1, 0, 0, 2, {60, 130, 200}},
        {"without classes 1 to 3 to class 0", {0, 4, 0}, 330, -1, 0, 0, 2, {65, 200, 65}},
        {"only class 4", {4}, 205, -1, 0, 0, 0, {205}},
        {"window lower than the active graph", {1, 1}, 99, -1, 1, -1, -1, {}},
        {"a bad class counts as class 0", {9, 1}, 160, -1, 0, 0, 1, {60, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GraphPagePlan plan = PlanGraphPage(c.classes, classHeights, c.available, c.storedFirst, c.active);
        EXPECT_EQ(plan.first, c.first);
        EXPECT_EQ(plan.last, c.last);
        EXPECT_EQ(plan.heights, c.heights);
    }
}

TEST(GraphPagePlanTest, TrendStepTargetJumpsByAShareOfTheRange)
{
    struct Case {
        int count;
        bool forward;
        std::uint64_t expected;
    };
    // first 0, last 16000, current 8000
    const Case cases[] = {
        {1, true, 8000},    {15, true, 8000},   {16, true, 8010},  {24, true, 8010},  {25, true, 8020},
        {30, true, 8020},   {35, true, 8040},   {40, true, 8080},  {45, true, 8160},  {50, true, 8320},
        {55, true, 8640},   {200, true, 8640},  {30, false, 7980}, {15, false, 8000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "count " << c.count << " forward " << c.forward);
        EXPECT_EQ(TrendStepTarget(8000, 0, 16000, c.count, c.forward), c.expected);
    }
    // A jump of 640 back from 5 would pass below zero and wrap in an unsigned value; the result
    // has to stop at the first time.
    EXPECT_EQ(TrendStepTarget(5, 0, 16000, 60, false), 0u);
}

// ---- the window ---------------------------------------------------------------------------------

TEST_F(CGraphWndTest, PagesFiveGraphsAndFollowsTheActiveOne)
{
    MakeSet(5);
    auto wnd = MakeWindow(350);
    wnd->BuildGraphs(1, false);
    ASSERT_EQ(wnd->ShownGraphs().size(), 5u);
    EXPECT_EQ(wnd->FirstShown(), 0);
    EXPECT_EQ(wnd->LastShown(), 2);
    EXPECT_EQ(wnd->PageText(), L"Graph 1 / 5");
    EXPECT_TRUE(Graph(*wnd, 0).active);
    EXPECT_FALSE(Graph(*wnd, 3).shown);

    // SelectGraph takes a position counted from 0, while the page text counts from 1. Only three
    // graphs fit, so making 4 active moves the page to 2..4.
    ASSERT_TRUE(wnd->SelectGraph(4));
    EXPECT_EQ(wnd->FirstShown(), 2);
    EXPECT_EQ(wnd->LastShown(), 4);
    EXPECT_EQ(wnd->PageText(), L"Graph 5 / 5");
    EXPECT_FALSE(Graph(*wnd, 0).active);
    EXPECT_FALSE(Graph(*wnd, 1).shown);
    EXPECT_TRUE(Graph(*wnd, 4).active);
    EXPECT_EQ(Graph(*wnd, 4).NormalRect().bottom, 350);
    // 50 pixels left over: 17, 17, 16 more.
    EXPECT_EQ(Graph(*wnd, 2).NormalRect(), (Rect{0, 0, 400, 117}));
    // Each top is the bottom of the graph above. The third starts at 234 and is 116 high, which
    // gives the 350 checked earlier.
    EXPECT_EQ(Graph(*wnd, 3).NormalRect(), (Rect{0, 117, 400, 234}));
    EXPECT_EQ(wnd->GetActiveId(), 5u);

    // Back to a graph on the page: the page stays.
    ASSERT_TRUE(wnd->SelectGraphById(4));
    EXPECT_EQ(wnd->FirstShown(), 2);
    EXPECT_EQ(wnd->GetActiveIndex(), 3);
    EXPECT_FALSE(wnd->SelectGraphById(42));
}

TEST_F(CGraphWndTest, AClickOnAnotherGraphMakesItActive)
{
    MakeSet(3);
    auto wnd = MakeWindow(300);
    wnd->BuildGraphs(1, false);
    driver.RunUntilIdle();
    // Taken after the queued work has run, so the layout is settled. An offset of 50 lands well
    // inside a graph that is 100 high.
    const Rect third = Graph(*wnd, 2).WindowRect();
    driver.Click({third.left + 50, third.top + 50});
    driver.RunUntilIdle();
    EXPECT_EQ(wnd->GetActiveIndex(), 2);
    EXPECT_TRUE(Graph(*wnd, 2).highlighted);
    EXPECT_FALSE(Graph(*wnd, 0).active);
    // Without the arrow focus the active graph loses its focus frame, keeping its mark.
    wnd->SetArrowFocus(false);
    EXPECT_TRUE(Graph(*wnd, 2).active);
    EXPECT_FALSE(Graph(*wnd, 2).highlighted);
}

TEST_F(CGraphWndTest, ABufferWithoutAGraphIsLeftOut)
{
    // A null creator means that no graph can be made for time waveforms. The handle must stay in
    // scope until BuildGraphs has run.
    auto withdrawn = GraphFactory::Register(GraphKind::Time, nullptr);
    MakeSet(2, true);
    auto wnd = MakeWindow(350);
    wnd->BuildGraphs(2, false);
    EXPECT_EQ(wnd->GraphCount(), 2);
    // The waveform comes first in the set but gets no graph, so id 2 is graph 2 of 2 and not the
    // third.
    EXPECT_EQ(wnd->GetActiveId(), 2u);
    EXPECT_EQ(wnd->PageText(), L"Graph 2 / 2");
}

TEST_F(CGraphWndTest, NoGraphReadsNoMeasurementsAndPaintsThePanel)
{
    auto wnd = MakeWindow(300, false);
    wnd->BuildGraphs(0, false);
    EXPECT_EQ(wnd->PageText(), L"No Measurements");
    EXPECT_EQ(wnd->GetActiveGraph(), nullptr);
    EXPECT_EQ(wnd->GetActiveIndex(), -1);
    EXPECT_FALSE(wnd->ApplyToolForward(1));
    EXPECT_FALSE(wnd->CursorLeft(1));
    EXPECT_EQ(wnd->GetTool(), GRAPH_TOOL_NONE);
    wnd->Invalidate();
    driver.RunUntilIdle();
    const gui::Bitmap shot = driver.Snapshot({0, 0, 400, 300});
    // The middle of the empty window, where a graph would otherwise cover the panel colour.
    EXPECT_EQ(shot.Pixel(200, 150), widgets::GetGuiMetrics().colours.face);
}

TEST_F(CGraphWndTest, OneGraphFillsTheWindowAlone)
{
    MakeSet(1);
    auto wnd = MakeWindow(250);
    wnd->BuildGraphs(1, false);
    EXPECT_TRUE(Graph(*wnd, 0).solo);
    // The height class asks for 100 pixels, but the remaining 150 go to the only graph.
    EXPECT_EQ(Graph(*wnd, 0).NormalRect(), (Rect{0, 0, 400, 250}));
    // Maximised makes no difference; tool 1 needs two graphs.
    EXPECT_FALSE(wnd->ToggleMaximised());
    EXPECT_FALSE(wnd->IsMaximised());
    EXPECT_FALSE(wnd->IsToolAvailable(GRAPH_TOOL_SELECT));
}

TEST_F(CGraphWndTest, MaximisedPlacesOnlyTheActiveGraph)
{
    MakeSet(4);
    auto wnd = MakeWindow(600);
    wnd->BuildGraphs(1, true);
    EXPECT_EQ(wnd->PageText(), L"Graph 1 / 4 maximalized");
    EXPECT_TRUE(Graph(*wnd, 0).shown);
    EXPECT_EQ(Graph(*wnd, 0).NormalRect(), (Rect{0, 0, 400, 600}));
    for (int i = 1; i < 4; ++i) {
        EXPECT_FALSE(Graph(*wnd, i).shown) << i;
    }
    // The toggle message brings the page back.
    wnd->Send(WM_GRAPH_TOGGLE_MAXIMISED);
    EXPECT_FALSE(wnd->IsMaximised());
    EXPECT_TRUE(Graph(*wnd, 3).shown);
    EXPECT_EQ(wnd->PageText(), L"Graph 1 / 4");
}

TEST_F(CGraphWndTest, ATranslatedWordWithAPercentSignStaysText)
{
    // The catalogue text is shared by the whole program, so it is put back at the end. The check
    // in between is an EXPECT, which lets the restore run after a mismatch as well.
    const std::wstring saved = texts::Analyzer.Graph;
    texts::Analyzer.Graph = L"Graf %s %d";
    MakeSet(2);
    auto wnd = MakeWindow(300);
    wnd->BuildGraphs(1, false);
    // The word is data and not a format: its %s and %d must come through unchanged, with the
    // numbers added behind them.
    EXPECT_EQ(wnd->PageText(), L"Graf %s %d 1 / 2");
    texts::Analyzer.Graph = saved;
}

TEST_F(CGraphWndTest, ArrowKeysApplyTheToolToTheActiveGraph)
{
    MakeSet(3);
    auto wnd = MakeWindow(600);
    wnd->BuildGraphs(1, false);
    ASSERT_EQ(wnd->GetTool(), GRAPH_TOOL_SELECT);
    EXPECT_FALSE(wnd->CanStepBack());
    EXPECT_TRUE(wnd->OnArrowKey(gui::VK_DOWN, 1));
    EXPECT_EQ(wnd->GetActiveIndex(), 1);
    EXPECT_TRUE(wnd->OnArrowKey(gui::VK_UP, 1));
    EXPECT_EQ(wnd->GetActiveIndex(), 0);
    // False tells the caller that the key is not an arrow and was not used.
    EXPECT_FALSE(wnd->OnArrowKey(gui::VK_RETURN, 1));

    // Left moves the cursor only when the graph allows it.
    PageGraph& first = Graph(*wnd, 0);
    // The key counts as handled although the graph allows no cursor and the step count stays 0.
    EXPECT_TRUE(wnd->OnArrowKey(gui::VK_LEFT, 3));
    EXPECT_EQ(first.cursorLeftSteps, 0);
    first.canCursor = true;
    wnd->OnArrowKey(gui::VK_LEFT, 3);
    EXPECT_EQ(first.cursorLeftSteps, 3);

    // Position swaps the active graph with its neighbour and tells the data source.
    wnd->NextToolOption();
    EXPECT_EQ(wnd->GetToolOption(), 1);
    EXPECT_TRUE(wnd->ApplyToolForward(1));
    EXPECT_EQ(wnd->GetActiveIndex(), 1);
    // The active graph keeps its id and takes the new place: id 1 now sits at index 1, and the
    // source was told the moved id first, then the neighbour's.
    EXPECT_EQ(wnd->GetActiveId(), 1u);
    ASSERT_EQ(source.swaps.size(), 1u);
    EXPECT_EQ(source.swaps[0], (std::pair<std::uint32_t, std::uint32_t>{1, 2}));
    // Out of range: nothing.
    wnd->MoveActiveTo(7);
    wnd->MoveActiveTo(-1);
    EXPECT_EQ(source.swaps.size(), 1u);
}

TEST_F(CGraphWndTest, ToolsFollowWhatTheActiveGraphOffers)
{
    MakeSet(2);
    auto wnd = MakeWindow(600);
    wnd->BuildGraphs(1, false);
    PageGraph& graph = Graph(*wnd, 0);
    // Without zoom the Arrow Mode key has nothing else to go to.
    wnd->OnArrowModeKey();
    EXPECT_EQ(wnd->GetTool(), GRAPH_TOOL_SELECT);
    EXPECT_EQ(wnd->GetToolLabel(), L"Select/\nPosition");

    // Zoom needs data in the buffer as well.
    graph.canZoom = true;
    EXPECT_FALSE(wnd->IsToolAvailable(GRAPH_TOOL_ZOOM));
    // Filling the buffer is the second condition. The graph's own consent alone left the zoom tool
    // unavailable just above.
    Fill(*buffers[0], 0, 0.0, 1);
    ASSERT_TRUE(buffers[0]->IsFilled());
    EXPECT_TRUE(wnd->IsToolAvailable(GRAPH_TOOL_ZOOM));
    wnd->OnArrowModeKey();
    EXPECT_EQ(wnd->GetTool(), GRAPH_TOOL_ZOOM);
    EXPECT_EQ(wnd->GetToolLabel(), L"Zoom X/\nZoom Y");
    // Only the X axis zooms: the option stays 0.
    wnd->NextToolOption();
    EXPECT_EQ(wnd->GetAxisOption(), 0);
    // With the zoom tool, back means zooming in, and a count of 1 gives one call on the graph.
    EXPECT_TRUE(wnd->ApplyToolBack(1));
    EXPECT_EQ(graph.zoomInX, 1);
}

TEST_F(CGraphWndTest, MaximisingWithTheSelectToolSwitchesToZoom)
{
    MakeSet(2);
    auto wnd = MakeWindow(600);
    wnd->BuildGraphs(1, false);
    // The buffers are empty here, which makes zoom unavailable in
    // ToolsFollowWhatTheActiveGraphOffers. With the tools unlocked, maximising still has to switch
    // to it.
    wnd->SetToolsUnlocked(true);
    ASSERT_EQ(wnd->GetTool(), GRAPH_TOOL_SELECT);
    wnd->ToggleMaximised();
    EXPECT_TRUE(wnd->IsMaximised());
    EXPECT_EQ(wnd->GetTool(), GRAPH_TOOL_ZOOM);
}

TEST_F(CGraphWndTest, RefreshVisibleRedrawsOnlyTheGraphsOnThePage)
{
    MakeSet(5);
    auto wnd = MakeWindow(300);
    wnd->BuildGraphs(1, false);
    ASSERT_EQ(wnd->LastShown(), 2);
    // Marks each buffer as changed, so that a flag still set afterwards shows which graphs the
    // refresh passed over.
    for (auto& b : buffers) {
        b->SetChanged(true);
    }
    const int before0 = Graph(*wnd, 0).curvesDrawn;
    const int before4 = Graph(*wnd, 4).curvesDrawn;
    wnd->RefreshVisible();
    EXPECT_FALSE(buffers[0]->IsChanged());
    EXPECT_FALSE(buffers[2]->IsChanged());
    EXPECT_TRUE(buffers[3]->IsChanged());
    EXPECT_TRUE(buffers[4]->IsChanged());
    EXPECT_EQ(Graph(*wnd, 4).curvesDrawn, before4);
    // This also accepts an unchanged count, so the cleared flags are the firm evidence that the
    // placed graphs were refreshed.
    EXPECT_GE(Graph(*wnd, 0).curvesDrawn, before0);
}

TEST_F(CGraphWndTest, DeletingTheActiveMeasurementActivatesTheNextOne)
{
    MakeSet(3);
    auto wnd = MakeWindow(600);
    wnd->BuildGraphs(2, false);
    // The data source still lists the deleted buffer, so the window builds its list again from it;
    // take it out of the set as the analyser does.
    source.set.erase(source.set.begin() + 1);
    // The set has already lost id 2, so the id passed to the source must come from the graph the
    // window still holds.
    wnd->DeleteActiveMeasurement();
    ASSERT_EQ(source.deleted, std::vector<std::uint32_t>{2});
    EXPECT_EQ(wnd->GraphCount(), 2);
    EXPECT_EQ(wnd->GetActiveId(), 3u);
}

TEST_F(CGraphWndTest, AnAddedMeasurementFollowsTheActiveOneAndBecomesActive)
{
    MakeSet(3);
    auto wnd = MakeWindow(600);
    wnd->BuildGraphs(2, false);
    auto added = MakeBuffer(DATA_TYPE_WIDEBAND, 0, 1, 1);
    added->GetDefinition().id = 10;
    source.toAdd = added.get();
    ASSERT_TRUE(wnd->AddMeasurement(added->GetDefinition(), 0, 0));
    ASSERT_EQ(wnd->GraphCount(), 4);
    EXPECT_EQ(wnd->GraphAt(2)->Id(), 10u);
    EXPECT_EQ(wnd->GetActiveId(), 10u);
    EXPECT_EQ(wnd->PageText(), L"Graph 3 / 4");
    // Nothing comes back: the list and the active graph stay.
    EXPECT_FALSE(wnd->AddMeasurement(added->GetDefinition(), 0, 0));
    EXPECT_EQ(wnd->GraphCount(), 4);
    EXPECT_EQ(wnd->GetActiveId(), 10u);
}

TEST_F(CGraphWndTest, DrawsAPageOfGraphsWithTheActiveOneFramed)
{
    MakeSet(4);
    for (auto& b : buffers) {
        Fill(*b, 0, 25.0, 1);
    }
    auto wnd = MakeWindow(400);
    // The graphs are class 1 and ask for 120: three take 360 of the 400 pixels and share the other
    // 40, while a fourth would need 480.
    wnd->SetHeightClasses({100, 120, 100, 100, 100});
    wnd->BuildGraphs(2, false);
    driver.RunUntilIdle();
    const gui::Bitmap shot = driver.Snapshot({0, 0, 400, 400});
    const std::filesystem::path dir = std::filesystem::path(KM7_BINARY_DIR) / "tests" / "graphs" / "pictures";
    std::filesystem::create_directories(dir);
    ASSERT_TRUE(shot.SavePng((dir / "graph_window_page.png").string()));
    ASSERT_EQ(wnd->FirstShown(), 0);
    ASSERT_EQ(wnd->LastShown(), 2);
    // Each placed graph shows its plot; the fourth is not on the page.
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        PageGraph& graph = Graph(*wnd, i);
        ASSERT_FALSE(graph.plot.IsEmpty());
        // The plot rectangle is relative to its graph, so the graph's own corner is added to find
        // the centre in the snapshot.
        const Rect at = graph.NormalRect();
        const gui::Point centre{at.left + (graph.plot.left + graph.plot.right) / 2,
                                at.top + (graph.plot.top + graph.plot.bottom) / 2};
        EXPECT_EQ(shot.Pixel(centre.x, centre.y), graph.curveColours.front()->colour);
    }
    EXPECT_FALSE(Graph(*wnd, 3).IsVisible());
    // The active graph's frame differs from the others'.
    ASSERT_EQ(wnd->GetActiveIndex(), 1);
    const Rect active = Graph(*wnd, 1).NormalRect();
    const Rect other = Graph(*wnd, 0).NormalRect();
    // Both samples lie one pixel in from the left edge at half height, so they differ only in
    // whose frame they hit.
    EXPECT_NE(shot.Pixel(active.left + 1, active.top + active.Height() / 2),
              shot.Pixel(other.left + 1, other.top + other.Height() / 2));
}

TEST_F(CGraphWndTest, TrendBackAtTheFirstTimeChangesNothing)
{
    MakeSet(2);
    source.first = 1000;
    source.last = 5000;
    auto wnd = MakeWindow(600);
    wnd->BuildTrendGraphs(1, false);
    GraphHistoryState& trend = GetGraphHistoryState();
    EXPECT_TRUE(trend.historyMode);
    // The trend view opens with the cursor at the newest time the source reports.
    EXPECT_EQ(trend.cursorTime, 5000u);
    trend.cursorTime = 1000;
    wnd->TrendBack(1);
    EXPECT_EQ(trend.cursorTime, 1000u);

    // The pending time message: equal does nothing, another time is taken.
    trend.pendingTime = 1000;
    // The message carries no time of its own; the window reads it from pendingTime, which must be
    // set before sending.
    wnd->Send(WM_GRAPH_TREND_TIME);
    EXPECT_EQ(trend.cursorTime, 1000u);
    trend.pendingTime = 3000;
    wnd->Send(WM_GRAPH_TREND_TIME);
    EXPECT_EQ(trend.cursorTime, 3000u);

    // Back to the normal view.
    wnd->BuildGraphs(1, false);
    EXPECT_FALSE(trend.historyMode);
}

TEST_F(CGraphWndTest, ReloadingTheHistoryStepsOffTheLastEntry)
{
    MakeSet(1);
    source.first = 1000;
    source.last = 5000;
    auto wnd = MakeWindow(300);
    wnd->BuildTrendGraphs(1, false);
    GraphHistoryState& trend = GetGraphHistoryState();
    ASSERT_EQ(trend.cursorTime, 5000u);
    source.previous = 4000;
    source.last = 6000;
    // The cursor stands on the last entry, 5000, so it moves to the earlier one, 4000. The source
    // is given the old end, 5000, and the range is then read afresh, which brings in 6000.
    wnd->ReloadHistory();
    EXPECT_EQ(trend.cursorTime, 4000u);
    EXPECT_EQ(source.historyEnds, std::vector<std::uint64_t>{5000});
    EXPECT_EQ(trend.dataEnd, 6000u);
    EXPECT_EQ(trend.visibleEnd, 6000u);
    // At the only entry the range empties before the reload.
    trend.cursorTime = trend.dataStart = trend.dataEnd = 1000;
    source.first = source.last = 0;
    // The source still offers 4000 as an earlier time, yet the cursor ends at 0: with start and
    // end equal there is no entry to step to.
    wnd->ReloadHistory();
    EXPECT_EQ(trend.cursorTime, 0u);
    EXPECT_EQ(source.historyEnds.back(), 0u);
}

TEST_F(CGraphWndTest, TrendStoresAreMadeForTheShownGraphs)
{
    MakeSet(2);
    auto wnd = MakeWindow(300);
    wnd->BuildGraphs(1, false);
    wnd->InitTrendStores(5);
    // The argument is in minutes, while the window length is kept in FILETIME ticks.
    EXPECT_EQ(GetGraphHistoryState().liveWindow.length, 5 * FILETIME_TICKS_PER_MINUTE);
    for (auto& b : buffers) {
        // Both graphs fit in 300 pixels, so each buffer must have received a record.
        EXPECT_NE(b->GetLiveValueRecord(), nullptr);
    }
}

TEST_F(CGraphWndTest, KeyCallbacksAreBoundInOrder)
{
    MakeSet(3);
    auto wnd = MakeWindow(600);
    wnd->BuildGraphs(1, false);
    ASSERT_NE(wnd->GetKeyCallback(1), nullptr);
    ASSERT_NE(wnd->GetKeyCallback(42), nullptr);
    // Valid numbers run from 1 to 42; outside them the window returns null, so a caller has to
    // check before invoking.
    EXPECT_EQ(wnd->GetKeyCallback(0), nullptr);
    EXPECT_EQ(wnd->GetKeyCallback(43), nullptr);
    wnd->GetKeyCallback(4)->Invoke();  // next graph
    EXPECT_EQ(wnd->GetActiveIndex(), 1);
    wnd->GetKeyCallback(3)->Invoke();  // previous graph
    EXPECT_EQ(wnd->GetActiveIndex(), 0);
    // The report is false although the graph is maximised, so it must not be read as a failure.
    EXPECT_FALSE(wnd->GetKeyCallback(42)->InvokeReport());  // maximise reports false
    EXPECT_TRUE(wnd->IsMaximised());
}

}  // namespace
}  // namespace k6120::graphtest
