#include "graphs/GraphToolState.hpp"

#include "GraphTestKind.hpp"
#include "graphs/CGraphWnd.hpp"

#include <gtest/gtest.h>

namespace k6120::graphtest {
namespace {

// A graph offering the range tools on the channels it is told, and zoom on X only.
class RangeGraph : public TestGraph {
public:
    bool CanShiftRange(int range) override { return range == 0 ? first : second; }
    bool CanShiftRangeUp(int range) override { return CanShiftRange(range); }
    void ShiftRangeUp(int step, int range) override
    {
        lastStep = step;
        lastRange = range;
    }
    bool CanZoom() override { return true; }
    bool CanZoomX() override { return true; }
    bool CanZoomOutX() override { return true; }
    void ZoomOutX() override { ++zoomOuts; }

    bool first = true;
    bool second = true;
    int lastStep = 0;
    int lastRange = -1;
    int zoomOuts = 0;
};

class GraphToolStateTest : public GraphFixture {
protected:
    void SetUp() override
    {
        GraphFixture::SetUp();
        buffer = MakeBuffer(DATA_TYPE_SPEC, 0, 1, 1);
        ASSERT_TRUE(graph.Create(&graphWnd, buffer.get()));
    }
    std::unique_ptr<DataBuffer> buffer;
    RangeGraph graph;
};

TEST_F(GraphToolStateTest, RangeStartLabelsFollowTheOfferedChannels)
{
    struct Case {
        const char* name;
        int channels;
        bool first;
        bool second;
        std::wstring key;
        std::wstring arrows;  // with channel option 2
    };
    const Case cases[] = {
        {"one channel", 1, true, false, L"Shift", L"Shift"},
        {"two channels, both", 2, true, true, L"Shift1/\nShift2/\nShift1,2", L"Shift1,2"},
        {"two channels, second only", 2, false, true, L"Shift2", L"Shift1,2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        graph.channels.assign(static_cast<std::size_t>(c.channels), 0);
        graph.first = c.first;
        graph.second = c.second;
        int count = 0;
        EXPECT_EQ(GraphToolKeyLabel(graph, GRAPH_TOOL_RANGE_START, count), c.key);
        EXPECT_EQ(count, c.channels);
        EXPECT_EQ(GraphArrowLabel(GRAPH_TOOL_RANGE_START, 0, 2, count), c.arrows);
        // Option 2 (both) only when both channels are offered.
        EXPECT_EQ(GraphOffersToolOption(graph, GRAPH_TOOL_RANGE_START, 2), c.first && c.second);
    }
}

TEST_F(GraphToolStateTest, DetachedStateCyclesOverTheAvailableTools)
{
    GraphToolState state;
    // One graph without data: only the range tools (tool 1 needs two graphs, zoom needs data).
    state.NextTool(&graph, 1);
    EXPECT_EQ(state.tool, GRAPH_TOOL_RANGE_START);
    EXPECT_FALSE(state.HasSeveralTools(&graph, 1));
    // Without the channel tools nothing is left.
    state.channelTools = false;
    state.Check(&graph, 1);
    EXPECT_EQ(state.tool, GRAPH_TOOL_NONE);
    // With data and a second graph: select, zoom, then back to select.
    Fill(*buffer, 0, 0.0, 1);
    state.NextTool(&graph, 2);
    EXPECT_EQ(state.tool, GRAPH_TOOL_SELECT);
    state.NextTool(&graph, 2);
    EXPECT_EQ(state.tool, GRAPH_TOOL_ZOOM);
    EXPECT_EQ(state.ToolLabel(&graph, 2), L"Zoom X/\nZoom Y");
    state.NextOption(&graph);
    EXPECT_EQ(state.axisOption, 0);  // only X zooms
    EXPECT_FALSE(state.HasSeveralOptions(&graph));
    EXPECT_TRUE(state.ApplyForward(&graph, 0, 2, 1));
    EXPECT_EQ(graph.zoomOuts, 1);
    state.NextTool(&graph, 2);
    EXPECT_EQ(state.tool, GRAPH_TOOL_SELECT);
    // Selection is the screen's: the state allows the step but applies nothing.
    EXPECT_TRUE(state.CanStepForward(&graph, 0, 2));
    EXPECT_FALSE(state.CanStepForward(&graph, 1, 2));
    EXPECT_FALSE(state.ApplyForward(&graph, 0, 2, 1));
}

TEST_F(GraphToolStateTest, RangeStepGoesToTheSelectedChannel)
{
    GraphToolState state;
    state.tool = GRAPH_TOOL_RANGE_START;
    state.channelOption = 1;
    EXPECT_TRUE(state.ApplyForward(&graph, 0, 1, 4));
    EXPECT_EQ(graph.lastStep, 4);
    EXPECT_EQ(graph.lastRange, 1);
    state.channelTools = false;
    EXPECT_FALSE(state.ApplyForward(&graph, 0, 1, 4));
    EXPECT_FALSE(state.ApplyForward(nullptr, 0, 1, 4));
}

}  // namespace
}  // namespace k6120::graphtest
