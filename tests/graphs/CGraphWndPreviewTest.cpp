/*
 * Checks how a graph window makes room for a record preview strip above its graphs and hands
 * tools, arrow keys and key callbacks to it. The fixture supplies three overall-value buffers, a
 * data source that shares their list, and a fake reader standing in for the played record. A test
 * that wants a preview calls PlayRecord before MakeWindow, then BuildGraphs, which lays out strip
 * and graphs. Results are read from the window and its layer, from the reader's row and position,
 * and once from drawn pixels.
 */
#include "graphs/CGraphWnd.hpp"

#include "GraphTestKind.hpp"
#include "graphs/GraphFactory.hpp"
#include "support/FakeRecPreviewReader.hpp"
#include "text/TextCatalogue.hpp"
#include "widgets/GuiMetrics.hpp"
#include "widgets/LayerWnd.hpp"
#include "widgets/RecPreviewReader.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>
#include "TestPaths.hpp"

namespace k6120::graphtest {
namespace {

using gui::Rect;

// With each height class set to 100 in MakeWindow, such a graph asks for 100 pixels; being class
// 1, it also takes a share of left-over height.
class ClassOneGraph : public TestGraph {
public:
    ClassOneGraph() { heightClass = 1; }
};

// A graph window over three overall-value buffers while a record plays (or not).
class GraphWndPreviewTest : public GraphFixture {
protected:
    // The base fixture comes first, then the shared history state is reset so that an earlier test
    // cannot decide the view. The creator has to be registered before BuildGraphs, which gets its
    // graphs through the factory.
    void SetUp() override
    {
        GraphFixture::SetUp();
        ResetGraphHistoryState();
        creator = GraphFactory::Register(GraphKind::StaticWideband, [] { return std::make_unique<ClassOneGraph>(); });
        for (int i = 0; i < 3; ++i) {
            buffers.push_back(MakeBuffer(DATA_TYPE_WIDEBAND, 0, 1, 1));
            buffers.back()->GetDefinition().id = static_cast<std::uint32_t>(i + 1);
            set.push_back(buffers.back().get());
        }
    }
    // The history state outlives the fixture, so a test that entered the trend view must not leave
    // it switched on for the next.
    void TearDown() override { ResetGraphHistoryState(); }

    // The hook stays registered while the handle in played lives; assigning an empty handle ends
    // it. Called before MakeWindow, it lets the still empty window find a record at once, so the
    // layer tool is selected from the start.
    void PlayRecord() { played = widgets::FindPlayedRecordHook().Register([this] { return &reader; }); }

    std::unique_ptr<CGraphWnd> MakeWindow()
    {
        auto wnd = std::make_unique<CGraphWnd>(&graphWnd, nullptr, &source, Rect{0, 0, 400, 500});
        wnd->SetHeightClasses({100, 100, 100, 100, 100});
        return wnd;
    }

    // Selects tools until the layer tool is on (at most one round).
    static bool SelectLayerTool(CGraphWnd& wnd)
    {
        // The bound ends the search when the layer tool is not on offer; the return value then
        // reports the failure.
        for (int i = 0; i < GRAPH_TOOL_COUNT && wnd.GetTool() != GRAPH_TOOL_LAYER; ++i) {
            wnd.SelectNextTool();
        }
        return wnd.GetTool() == GRAPH_TOOL_LAYER;
    }

    class Source : public GraphDataSource {
    public:
        explicit Source(std::vector<DataBuffer*>& s) : set(s) {}
        const std::vector<DataBuffer*>* GetActualSet() override { return &set; }
        const std::vector<DataBuffer*>* GetHistorySet() override { return &set; }
        DataBuffer* AddMeasurement(const MeasDefinition&, std::uint32_t, int, int) override { return nullptr; }
        void DeleteMeasurement(std::uint32_t) override {}
        DataBuffer* ReplaceMeasurement(const MeasDefinition&, DataBuffer*, int) override { return nullptr; }
        void SwapMeasurements(std::uint32_t, std::uint32_t) override {}
        void GetHistoryRange(std::uint64_t& f, std::uint64_t& l) override
        {
            f = 100;
            l = 200;
        }
        bool GetPreviousHistoryTime(std::uint64_t, std::uint64_t&) override { return false; }
        bool GetNextHistoryTime(std::uint64_t, std::uint64_t&) override { return false; }
        // A reference, so clearing the fixture's set changes what the window reads.
        std::vector<DataBuffer*>& set;
    };

    GraphFactory::Registration creator;
    std::vector<std::unique_ptr<DataBuffer>> buffers;
    std::vector<DataBuffer*> set;
    Source source{set};
    previewtest::FakeReader reader{3, 400, 1024, 25600.0};
    // Declared after reader and so destroyed before it, because the hook hands out the reader's
    // address.
    utils::HookRegistration played;
};

TEST_F(GraphWndPreviewTest, WithoutAPlayedRecordThereIsNoLayer)
{
    auto wnd = MakeWindow();
    wnd->BuildGraphs(1, false);
    EXPECT_EQ(wnd->GetLayer(), nullptr);
    EXPECT_FALSE(wnd->IsToolAvailable(GRAPH_TOOL_LAYER));
    EXPECT_EQ(wnd->ShownGraphs()[0]->NormalRect().top, 0);
    EXPECT_TRUE(wnd->IsGraphActiveWithoutPreview());
}

TEST_F(GraphWndPreviewTest, ThePreviewTakesTheTopAndTheGraphsFollowBelow)
{
    PlayRecord();
    auto wnd = MakeWindow();
    wnd->BuildGraphs(1, false);
    widgets::LayerWndRecPreview* layer = wnd->GetLayer();
    ASSERT_NE(layer, nullptr);
    const int strip = widgets::GetUiScaledValue();
    ASSERT_GT(strip, 0);
    EXPECT_EQ(layer->NormalRect(), (Rect{0, 0, 400, strip}));
    EXPECT_EQ(layer->GetReader(), &reader);
    // Three class-1 graphs of 100 pixels share the rest; the last reaches the bottom.
    const auto& shown = wnd->ShownGraphs();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0]->NormalRect().top, strip);
    EXPECT_EQ(shown[1]->NormalRect().top, shown[0]->NormalRect().bottom);
    EXPECT_EQ(shown[2]->NormalRect().bottom, 500);
    // The window was made empty while the record played: only the layer tool was there, and it
    // stays selected; the next tool gives the arrows to the graphs.
    EXPECT_EQ(wnd->GetTool(), GRAPH_TOOL_LAYER);
    EXPECT_TRUE(layer->IsShown());
    wnd->SelectNextTool();
    EXPECT_EQ(wnd->GetTool(), GRAPH_TOOL_SELECT);
    EXPECT_FALSE(layer->IsShown());
    EXPECT_TRUE(wnd->IsToolAvailable(GRAPH_TOOL_LAYER));
    EXPECT_TRUE(wnd->IsGraphActiveWithoutPreview());

    // The strip is drawn above the graphs: the inactive frame along its edge.
    wnd->Invalidate();
    // Invalidate only marks the window for painting, so the queued work must run before the
    // snapshot.
    driver.RunUntilIdle();
    const gui::Bitmap shot = driver.Snapshot({0, 0, 400, 500});
    const widgets::PreviewLook& look = widgets::GetPreviewLook();
    // One pixel inside the left and right edges of the 400 wide strip, at half its height, so only
    // the frame's vertical sides are met.
    EXPECT_EQ(shot.Pixel(1, strip / 2), look.inactiveFrame);
    EXPECT_EQ(shot.Pixel(398, strip / 2), look.inactiveFrame);
    // Fifty pixels below the strip lies inside the first graph, which is at least 100 high, so the
    // frame colour must not appear there.
    EXPECT_NE(shot.Pixel(200, strip + 50), look.inactiveFrame);
    const std::filesystem::path dir = std::filesystem::path(KM7_BINARY_DIR) / "tests" / "graphs" / "pictures";
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(shot.SavePng((dir / "graph_window_preview.png").string()));
}

TEST_F(GraphWndPreviewTest, TheLayerToolHandsTheArrowsToThePreview)
{
    PlayRecord();
    auto wnd = MakeWindow();
    wnd->BuildGraphs(1, false);
    ASSERT_TRUE(SelectLayerTool(*wnd));
    widgets::LayerWndRecPreview* layer = wnd->GetLayer();
    ASSERT_NE(layer, nullptr);
    EXPECT_TRUE(layer->IsShown());
    EXPECT_TRUE(layer->AreKeysOn());
    EXPECT_TRUE(wnd->IsPreviewShown());
    EXPECT_FALSE(wnd->IsGraphActiveWithoutPreview());
    EXPECT_FALSE(wnd->ShowsFocusFrame());
    EXPECT_FALSE(wnd->GetActiveGraph()->highlighted);
    EXPECT_EQ(wnd->PageText(), texts::SignalSource.Record);

    // Up and down switch the shown signal, left and right move the playing position.
    struct Step {
        const char* name;
        gui::UINT vk;
        int row;
        // The value -1 asks only for a position above 0, so the table does not depend on the size
        // of a step.
        std::int64_t position;
    };
    const Step steps[] = {
        {"up at the first row does nothing", gui::VK_UP, 0, 0},
        {"down: next row", gui::VK_DOWN, 1, 0},
        {"right: forward", gui::VK_RIGHT, 1, -1},
        {"left: back to the start", gui::VK_LEFT, 1, 0},
        {"up: previous row", gui::VK_UP, 0, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        EXPECT_TRUE(wnd->OnArrowKey(s.vk, 1));
        EXPECT_EQ(reader.GetCurrentRow(), s.row);
        if (s.position >= 0) {
            EXPECT_EQ(reader.GetPosition(), s.position);
        } else {
            EXPECT_GT(reader.GetPosition(), 0);
        }
    }
    EXPECT_FALSE(wnd->CanStepBack());
    EXPECT_TRUE(wnd->CanStepForward());
    // Maximising and graph properties are off while the preview has the keys.
    EXPECT_FALSE(wnd->ToggleMaximised());
    EXPECT_FALSE(wnd->IsMaximised());

    // Losing the arrow focus dims the frame; the next tool gives the keys back to the graph.
    wnd->SetArrowFocus(false);
    EXPECT_TRUE(layer->IsShown());
    EXPECT_FALSE(layer->AreKeysOn());
    wnd->SetArrowFocus(true);
    wnd->SelectNextTool();
    EXPECT_NE(wnd->GetTool(), GRAPH_TOOL_LAYER);
    EXPECT_FALSE(layer->IsShown());
    EXPECT_TRUE(wnd->IsGraphActiveWithoutPreview());
    EXPECT_TRUE(wnd->GetActiveGraph()->highlighted);
}

TEST_F(GraphWndPreviewTest, KeyCallbacksThirteenToSixteenActOnTheLayer)
{
    PlayRecord();
    auto wnd = MakeWindow();
    wnd->BuildGraphs(1, false);
    ASSERT_NE(wnd->GetLayer(), nullptr);
    wnd->GetKeyCallback(16)->Invoke();  // next signal
    EXPECT_EQ(reader.GetCurrentRow(), 1);
    wnd->GetKeyCallback(15)->Invoke();
    EXPECT_EQ(reader.GetCurrentRow(), 0);
    wnd->GetKeyCallback(14)->Invoke();  // scroll forward
    const std::int64_t moved = reader.GetPosition();
    EXPECT_GT(moved, 0);
    wnd->GetKeyCallback(13)->Invoke();
    EXPECT_LT(reader.GetPosition(), moved);

    // Without a layer the same callbacks do nothing.
    played = {};
    // The layout is run again after the hook is released; this pass must find no record and drop
    // the layer.
    wnd->RebuildLayout();
    EXPECT_EQ(wnd->GetLayer(), nullptr);
    wnd->GetKeyCallback(16)->Invoke();
    // Callback 16 moved the row from 0 to 1 above. The reader still exists, so an unchanged 0
    // shows that the call did not get through to it.
    EXPECT_EQ(reader.GetCurrentRow(), 0);
}

TEST_F(GraphWndPreviewTest, TheTrendViewHasNoPreview)
{
    PlayRecord();
    auto wnd = MakeWindow();
    wnd->BuildGraphs(1, false);
    ASSERT_TRUE(SelectLayerTool(*wnd));
    wnd->BuildTrendGraphs(1, false);
    EXPECT_EQ(wnd->GetLayer(), nullptr);
    // The layer tool was selected before the switch; with no layer it would have nothing to act
    // on, so another tool must have taken over.
    EXPECT_NE(wnd->GetTool(), GRAPH_TOOL_LAYER);
    EXPECT_EQ(wnd->ShownGraphs()[0]->NormalRect().top, 0);
    wnd->BuildGraphs(1, false);  // back to the normal view: the preview returns
    EXPECT_NE(wnd->GetLayer(), nullptr);
}

TEST_F(GraphWndPreviewTest, WithoutGraphsOnlyTheLayerToolRemains)
{
    PlayRecord();
    // Emptied before the window exists: the source refers to this list, so the window finds no
    // measurements while the record still plays.
    set.clear();
    auto wnd = MakeWindow();
    wnd->BuildGraphs(0, false);
    ASSERT_NE(wnd->GetLayer(), nullptr);
    EXPECT_TRUE(wnd->IsToolAvailable(GRAPH_TOOL_LAYER));
    EXPECT_FALSE(wnd->IsToolAvailable(GRAPH_TOOL_NONE));
    EXPECT_EQ(wnd->GetTool(), GRAPH_TOOL_LAYER);
    EXPECT_TRUE(wnd->GetLayer()->IsShown());
    // No graph is there to take the step, so the moved reader position shows that it went to the
    // preview.
    EXPECT_TRUE(wnd->CursorRight(1));
    EXPECT_GT(reader.GetPosition(), 0);
}

}  // namespace
}  // namespace k6120::graphtest
