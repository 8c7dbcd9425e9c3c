/*
 * Decides which tools, options, steps and cursor moves a graph allows, carries them out and builds
 * the matching key labels. The free functions act on one graph with the tool, axis and channel
 * passed in; GraphToolState keeps those choices as fields and forwards them. Changes to a graph
 * run through RunGraphTool, which holds the buffer's mutex during the action and the redraw.
 * Applying a tool step does not test it, so the state's methods ask first whether the step is
 * possible. NextTool, NextOption and Check move the selection on when it is no longer available.
 */
#include "graphs/GraphToolState.hpp"

#include "buffers/DataBuffer.hpp"
#include "graphs/CGraph.hpp"
#include "graphs/CGraphWnd.hpp"
#include "text/TextCatalogue.hpp"
#include "utils/Logger.hpp"

#include <algorithm>
#include <exception>

namespace k6120 {

namespace {

// Cycles 0, 1, 2 and back to 0. A value of -1 also leads to 0, as does anything outside the range,
// so the result is a valid option whatever comes in.
int StepOption(int option) { return option >= -1 && option <= 1 ? option + 1 : 0; }

// Test done by the caller.
template <class Action>
void RunOnGraph(CGraph& graph, Action action, bool cursor)
{
    // The action has finished when this returns, so callers can capture their locals and
    // parameters by reference.
    RunGraphTool(graph, action, cursor, L"Graph tool");
}

const std::wstring& AxisText(int tool, int axis)
{
    // The tables hold pointers, so the returned reference is to the catalogue's own text and not
    // to something that dies with this call.
    const std::wstring* zoom[] = {&texts::Graph.ZoomX, &texts::Graph.ZoomY, &texts::Graph.ZoomZ};
    const std::wstring* move[] = {&texts::Graph.MoveX, &texts::Graph.MoveY, &texts::Graph.MoveZ};
    // Keeps the table index in range: axis -1 reads entry 0 and axis 5 reads entry 2.
    const int at = std::clamp(axis, 0, 2);
    return tool == GRAPH_TOOL_ZOOM ? *zoom[at] : *move[at];
}

}  // namespace

// The order matters. The automatic cursor is stopped before the mutex is taken, the action and its
// redraw share one lock so the buffer's other lock holders cannot come between them, and the
// linked graphs are notified only after the inner block has released it. If the action throws, the
// redraw and the notification are skipped and the lock is released on the way to the handler.
void RunGraphTool(CGraph& graph, const std::function<void()>& action, bool cursor, const wchar_t* who)
{
    if (!graph.buffer) {
        return;
    }
    try {
        if (cursor) {
            graph.StopAutoCursor(true);
        }
        {
            std::lock_guard lock(graph.buffer->Mutex());
            action();
            graph.RedrawUnderLock(false, false);
        }
        graph.NotifyLinkedGraphs();
    } catch (const std::exception& e) {
        appLog.WriteFormatted(0, L"%s: %hs", who, e.what());
    }
}

bool GraphOffersChannel(CGraph& graph, bool span, int channel)
{
    return span ? graph.CanResizeRange(channel) : graph.CanShiftRange(channel);
}

bool GraphOffersToolOption(CGraph& graph, int tool, int option)
{
    switch (tool) {
    case GRAPH_TOOL_SELECT:
        // Select has two options, unlike the tools of the default case, which have just option 0.
        return option == 0 || option == 1;
    case GRAPH_TOOL_ZOOM:
        return (option == 0 && graph.CanZoomX()) || (option == 1 && graph.CanZoomY()) ||
               (option == 2 && graph.CanZoomZ());
    case GRAPH_TOOL_MOVE:
        return (option == 0 && graph.CanMoveX()) || (option == 1 && graph.CanMoveY()) ||
               (option == 2 && graph.CanMoveZ());
    case GRAPH_TOOL_RANGE_START:
    case GRAPH_TOOL_RANGE_SPAN: {
        const bool span = tool == GRAPH_TOOL_RANGE_SPAN;
        // Option 2 means both channels together, so each must be offered. If only channel 1 is,
        // option 1 passes while 0 and 2 fail.
        if (option == 2) {
            return GraphOffersChannel(graph, span, 0) && GraphOffersChannel(graph, span, 1);
        }
        return (option == 0 || option == 1) && GraphOffersChannel(graph, span, option);
    }
    default:
        return option == 0;
    }
}

// Forward means zoom out, move right or move down, but up on the z axis. An axis other than 0 or 1
// is taken as z. GraphApplyStep repeats this mapping; change both together, or the test will
// answer for the opposite direction to the step that is made.
bool GraphCanStep(CGraph& graph, int tool, int axis, int channel, bool forward)
{
    switch (tool) {
    case GRAPH_TOOL_ZOOM:
        if (axis == 0) {
            return forward ? graph.CanZoomOutX() : graph.CanZoomInX();
        }
        if (axis == 1) {
            return forward ? graph.CanZoomOutY() : graph.CanZoomInY();
        }
        return forward ? graph.CanZoomOutZ() : graph.CanZoomInZ();
    case GRAPH_TOOL_MOVE:
        if (axis == 0) {
            return forward ? graph.CanMoveRightX() : graph.CanMoveLeftX();
        }
        if (axis == 1) {
            return forward ? graph.CanMoveDownY() : graph.CanMoveUpY();
        }
        return forward ? graph.CanMoveUpZ() : graph.CanMoveDownZ();
    case GRAPH_TOOL_DELTA:
        return forward ? graph.CanIncreaseDelta() : graph.CanDecreaseDelta();
    case GRAPH_TOOL_RANGE_START:
        return forward ? graph.CanShiftRangeUp(channel) : graph.CanShiftRangeDown(channel);
    case GRAPH_TOOL_RANGE_SPAN:
        return forward ? graph.CanGrowRange(channel) : graph.CanShrinkRange(channel);
    default:
        return false;
    }
}

// Does not check that the step is possible; ask GraphCanStep first. True says that the tool is one
// handled here, not that the graph changed, since RunGraphTool does nothing without a buffer and
// logs failures. Zoom steps and z moves take no count, so they go one step whatever the count is.
bool GraphApplyStep(CGraph& graph, int tool, int axis, int channel, int count, bool forward)
{
    CGraph& g = graph;
    switch (tool) {
    case GRAPH_TOOL_ZOOM:
        RunOnGraph(
            g,
            [&] {
                if (axis == 0) {
                    forward ? g.ZoomOutX() : g.ZoomInX();
                } else if (axis == 1) {
                    forward ? g.ZoomOutY() : g.ZoomInY();
                } else {
                    forward ? g.ZoomOutZ() : g.ZoomInZ();
                }
            },
            false);
        return true;
    case GRAPH_TOOL_MOVE:
        RunOnGraph(
            g,
            [&] {
                if (axis == 0) {
                    forward ? g.MoveRightX(count) : g.MoveLeftX(count);
                } else if (axis == 1) {
                    forward ? g.MoveDownY(count) : g.MoveUpY(count);
                } else {
                    forward ? g.MoveUpZ() : g.MoveDownZ();
                }
            },
            false);
        return true;
    case GRAPH_TOOL_DELTA:
        RunOnGraph(g, [&] { forward ? g.IncreaseDelta(count) : g.DecreaseDelta(count); }, false);
        return true;
    case GRAPH_TOOL_RANGE_START:
        RunOnGraph(g, [&] { forward ? g.ShiftRangeUp(count, channel) : g.ShiftRangeDown(count, channel); }, false);
        return true;
    case GRAPH_TOOL_RANGE_SPAN:
        RunOnGraph(g, [&] { forward ? g.GrowRange(count, channel) : g.ShrinkRange(count, channel); }, false);
        return true;
    default:
        return false;
    }
}

// Unlike GraphApplyStep, this makes the test itself and returns false when the cursor cannot go
// that way. The final true makes RunGraphTool stop the automatic cursor before the move.
bool GraphMoveCursor(CGraph& graph, int count, bool right)
{
    if (!(right ? graph.CanCursorRight() : graph.CanCursorLeft())) {
        return false;
    }
    RunOnGraph(graph, [&] { right ? graph.CursorRight(count) : graph.CursorLeft(count); }, true);
    return true;
}

// channelCount is written only for the two range tools; for the others the caller's value stays as
// it was.
std::wstring GraphToolKeyLabel(CGraph& graph, int tool, int& channelCount)
{
    switch (tool) {
    case GRAPH_TOOL_ZOOM:
    case GRAPH_TOOL_MOVE: {
        std::wstring text = AxisText(tool, 0) + L"/\n" + AxisText(tool, 1);
        return graph.HasZAxis() ? text + L"/\n" + AxisText(tool, 2) : text;
    }
    case GRAPH_TOOL_DELTA:
        return texts::Graph.DeltaX;
    case GRAPH_TOOL_RANGE_START:
    case GRAPH_TOOL_RANGE_SPAN: {
        const bool span = tool == GRAPH_TOOL_RANGE_SPAN;
        const std::wstring& text = span ? texts::MeasDlg.WinLength : texts::MeasDlg.WinShift;
        const bool first = GraphOffersChannel(graph, span, 0);
        const bool second = GraphOffersChannel(graph, span, 1);
        // The count is held to 1 or 2: three channels count as 2, and none counts as 1.
        channelCount = graph.channels.size() >= 2 ? 2 : 1;
        if (channelCount == 1) {
            return first ? text : std::wstring();
        }
        // With both channels offered the label has three lines, ending in 1, 2 and 1,2, one for
        // each channel option. With just one offered it is a single line with that channel's
        // number, and with none it is empty.
        if (first && second) {
            return text + L"1/\n" + text + L"2/\n" + text + L"1,2";
        }
        return first ? text + L"1" : second ? text + L"2" : std::wstring();
    }
    default:
        return {};
    }
}

std::wstring GraphArrowLabel(int tool, int axis, int channel, int channelCount)
{
    static const wchar_t* const kChannelSuffix[] = {L"1", L"2", L"1,2"};
    switch (tool) {
    case GRAPH_TOOL_ZOOM:
    case GRAPH_TOOL_MOVE:
        return AxisText(tool, axis);
    case GRAPH_TOOL_DELTA:
        return texts::Graph.DeltaX;
    case GRAPH_TOOL_RANGE_START:
    case GRAPH_TOOL_RANGE_SPAN: {
        const std::wstring& text = tool == GRAPH_TOOL_RANGE_START ? texts::MeasDlg.WinShift : texts::MeasDlg.WinLength;
        // A single channel needs no number. Otherwise the suffix follows the channel option: 0
        // gives "1", 1 gives "2" and 2 gives "1,2"; the clamp keeps other values inside the table.
        return channelCount == 1 ? text : text + kChannelSuffix[std::clamp(channel, 0, 2)];
    }
    default:
        return {};
    }
}

// ---- the detached state -------------------------------------------------------------------------

int& GraphToolState::OptionField()
{
    if (tool == GRAPH_TOOL_ZOOM || tool == GRAPH_TOOL_MOVE) {
        return axisOption;
    }
    if (tool == GRAPH_TOOL_RANGE_START || tool == GRAPH_TOOL_RANGE_SPAN) {
        return channelOption;
    }
    return toolOption;
}

// The cast lets the const reader share OptionField's choice of field; the value is only copied out
// and nothing is modified.
int GraphToolState::OptionValue() const { return const_cast<GraphToolState*>(this)->OptionField(); }

// Without a graph only GRAPH_TOOL_NONE is available. With one, it is available exactly when none
// of the tools from select to range span is, so at least one tool can always be found.
bool GraphToolState::IsToolAvailable(CGraph* graph, int count, int candidate) const
{
    if (count == 0 || !graph) {
        return candidate == GRAPH_TOOL_NONE;  // the layer tool needs a record preview layer
    }
    const bool hasData = graph->buffer && graph->buffer->IsFilled();
    switch (candidate) {
    case GRAPH_TOOL_NONE:
        // The method calls itself for each real tool. GRAPH_TOOL_NONE must stay outside this
        // range, or the recursion would not end.
        for (int t = GRAPH_TOOL_SELECT; t <= GRAPH_TOOL_RANGE_SPAN; ++t) {
            if (IsToolAvailable(graph, count, t)) {
                return false;
            }
        }
        return true;
    case GRAPH_TOOL_SELECT:
        return count > 1;
    case GRAPH_TOOL_ZOOM:
        return hasData && graph->CanZoom();
    case GRAPH_TOOL_MOVE:
        return hasData && graph->CanMove();
    case GRAPH_TOOL_TREND:
        return false;
    case GRAPH_TOOL_DELTA:
        return graph->CanChangeDelta();
    case GRAPH_TOOL_RANGE_START:
    case GRAPH_TOOL_RANGE_SPAN: {
        const bool span = candidate == GRAPH_TOOL_RANGE_SPAN;
        // Clearing channelTools hides both range tools. Otherwise one offered channel is enough,
        // and the option check then rules out the channels that are not.
        return channelTools && (GraphOffersChannel(*graph, span, 0) || GraphOffersChannel(*graph, span, 1));
    }
    case GRAPH_TOOL_LAYER:
        return false;
    default:
        return true;
    }
}

bool GraphToolState::IsOptionAvailable(CGraph* graph, int option) const
{
    if (tool == GRAPH_TOOL_LAYER) {
        return option == 0;
    }
    // Without a graph there is nothing to ask, so the option is accepted as it is.
    return !graph || GraphOffersToolOption(*graph, tool, option);
}

bool GraphToolState::CanStepBack(CGraph* graph, int index, int count) const
{
    if (!graph) {
        return false;
    }
    if (tool == GRAPH_TOOL_SELECT) {
        return count != 0;
    }
    (void)index;
    return GraphCanStep(*graph, tool, axisOption, channelOption, false);
}

bool GraphToolState::CanStepForward(CGraph* graph, int index, int count) const
{
    if (!graph) {
        return false;
    }
    if (tool == GRAPH_TOOL_SELECT) {
        // There must be a graph after this one: with 3 graphs, index 1 passes and index 2 does
        // not.
        return index + 1 < count;
    }
    return GraphCanStep(*graph, tool, axisOption, channelOption, true);
}

bool GraphToolState::CanCursorLeft(CGraph* graph) const { return tool != GRAPH_TOOL_LAYER && graph && graph->CanCursorLeft(); }
bool GraphToolState::CanCursorRight(CGraph* graph) const
{
    return tool != GRAPH_TOOL_LAYER && graph && graph->CanCursorRight();
}

// channelTools is tested here because CanStepForward does not look at it. For select the step test
// can pass, but GraphApplyStep does not handle that tool and returns false, which leaves the
// change of graph to the caller.
bool GraphToolState::ApplyForward(CGraph* graph, int index, int count, int steps)
{
    const bool channelTool = tool == GRAPH_TOOL_RANGE_START || tool == GRAPH_TOOL_RANGE_SPAN;
    if (!CanStepForward(graph, index, count) || (channelTool && !channelTools)) {
        return false;
    }
    return GraphApplyStep(*graph, tool, axisOption, channelOption, steps, true);
}

bool GraphToolState::ApplyBack(CGraph* graph, int index, int count, int steps)
{
    const bool channelTool = tool == GRAPH_TOOL_RANGE_START || tool == GRAPH_TOOL_RANGE_SPAN;
    if (!CanStepBack(graph, index, count) || (channelTool && !channelTools)) {
        return false;
    }
    return GraphApplyStep(*graph, tool, axisOption, channelOption, steps, false);
}

bool GraphToolState::CursorLeft(CGraph* graph, int steps)
{
    return tool != GRAPH_TOOL_LAYER && graph && GraphMoveCursor(*graph, steps, false);
}

bool GraphToolState::CursorRight(CGraph* graph, int steps)
{
    return tool != GRAPH_TOOL_LAYER && graph && GraphMoveCursor(*graph, steps, true);
}

// Tries the tools after the current one in turn, wrapping from GRAPH_TOOL_LAYER to 0, and stops at
// the first available one or back at the start.
void GraphToolState::NextTool(CGraph* graph, int count)
{
    const int start = tool;
    int candidate = start;
    do {
        candidate = candidate >= GRAPH_TOOL_LAYER ? 0 : candidate + 1;
    } while (candidate != start && !IsToolAvailable(graph, count, candidate));
    // Stored before the option is checked, because OptionValue and IsOptionAvailable both go by
    // the current tool.
    tool = candidate;
    if (!IsOptionAvailable(graph, OptionValue())) {
        NextOption(graph);
    }
}

void GraphToolState::NextOption(CGraph* graph)
{
    int& field = OptionField();
    const int start = field;
    int option = start;
    do {
        // With options 0 and 2 offered and the field at 0, option 1 is refused and 2 is taken.
        // With only option 1 offered and the field at 1, the loop tries 2 and 0 and ends at 1
        // again, unchanged.
        option = StepOption(option);
    } while (option != start && !IsOptionAvailable(graph, option));
    field = option;
}

// The tool is settled before the option, since the tool decides which option field counts. A lost
// tool falls back to GRAPH_TOOL_NONE, so the search for a new one starts from there and not from
// the lost tool's place.
void GraphToolState::Check(CGraph* graph, int count)
{
    if (!IsToolAvailable(graph, count, tool)) {
        tool = GRAPH_TOOL_NONE;
        if (graph && !IsToolAvailable(graph, count, GRAPH_TOOL_NONE)) {
            NextTool(graph, count);
        }
    }
    if (!IsOptionAvailable(graph, OptionValue())) {
        NextOption(graph);
    }
}

// Not const because, for the range tools, GraphToolKeyLabel stores the channel count in
// m_channelCount.
std::wstring GraphToolState::ToolLabel(CGraph* graph, int count)
{
    if (!graph || !IsToolAvailable(graph, count, tool)) {
        return {};
    }
    if (tool == GRAPH_TOOL_SELECT) {
        return texts::Graph.Select + L"/\n" + texts::Graph.Position;
    }
    return GraphToolKeyLabel(*graph, tool, m_channelCount);
}

// GRAPH_TOOL_NONE cannot add to a real tool between select and range span, because it counts only
// when none of those does.
bool GraphToolState::HasSeveralTools(CGraph* graph, int count) const
{
    int available = 0;
    for (int t = 0; t < GRAPH_TOOL_COUNT; ++t) {
        available += IsToolAvailable(graph, count, t) ? 1 : 0;
    }
    return available > 1;
}

bool GraphToolState::HasSeveralOptions(CGraph* graph) const
{
    int available = 0;
    for (int option = 0; option <= 2; ++option) {
        available += IsOptionAvailable(graph, option) ? 1 : 0;
    }
    return available > 1;
}

}  // namespace k6120
