#pragma once

#include <functional>
#include <string>

// The tool logic that acts on one graph: which options a graph offers, whether a tool may step
// back or forward on it, applying a tool step, and the tool key's label. The graph window uses it
// for its active graph; GraphToolState is a detached copy of the window's tool state for a screen
// that shows a single graph without a graph window. User-interface thread only.
namespace k6120 {

class CGraph;

// The graph offers the option of the tool (zoom and move: axis 0 to 2; range start and span:
// channel 0, 1 or 2 = both; every other tool: option 0 only).
bool GraphOffersToolOption(CGraph& graph, int tool, int option);
// The graph offers the range start (span) for the channel (0 or 1).
bool GraphOffersChannel(CGraph& graph, bool span, int channel);
// Tools 2, 3, 5, 6 and 7 on the graph: the step test, back (Up) or forward (Down).
bool GraphCanStep(CGraph& graph, int tool, int axis, int channel, bool forward);
// Tools 2, 3, 5, 6 and 7: the step applied with the redraw of a placed graph; false for others.
bool GraphApplyStep(CGraph& graph, int tool, int axis, int channel, int count, bool forward);
// The cursor moved by the count when the graph allows it.
bool GraphMoveCursor(CGraph& graph, int count, bool right);
// Runs a tool's action on the graph: the automatic cursor stopped first when asked, the action and
// the redraw of a placed graph under the buffer's lock, then the linked graphs. Nothing without a
// buffer. A failure is logged under `who` and goes no further.
void RunGraphTool(CGraph& graph, const std::function<void()>& action, bool cursor, const wchar_t* who);
// The tool key's label of the tools 2, 3, 5, 6 and 7 (empty for others); for 6 and 7 the
// graph's channel count (1 or 2) is stored in `channelCount`.
std::wstring GraphToolKeyLabel(CGraph& graph, int tool, int& channelCount);
// The arrows' function label of tools 2, 3, 5, 6, 7 by the option fields.
std::wstring GraphArrowLabel(int tool, int axis, int channel, int channelCount);

class GraphToolState {
public:
    // Tools 6 and 7 may be offered.
    bool channelTools = true;
    int tool = 0;
    int toolOption = 0;
    int axisOption = 0;
    int channelOption = 0;

    // `graph` may be none; `index` is the graph's index among `count` graphs of the screen.
    bool IsToolAvailable(CGraph* graph, int count, int candidate) const;
    bool IsOptionAvailable(CGraph* graph, int option) const;
    bool CanStepBack(CGraph* graph, int index, int count) const;
    bool CanStepForward(CGraph* graph, int index, int count) const;
    bool CanCursorLeft(CGraph* graph) const;
    bool CanCursorRight(CGraph* graph) const;
    // Only tools 2, 3, 5, 6 and 7: the screen selects graphs and steps the trend itself.
    bool ApplyForward(CGraph* graph, int index, int count, int steps);
    bool ApplyBack(CGraph* graph, int index, int count, int steps);
    bool CursorLeft(CGraph* graph, int steps);
    bool CursorRight(CGraph* graph, int steps);
    void NextTool(CGraph* graph, int count);
    void NextOption(CGraph* graph);
    // Re-validates the tool and its option (a tool no longer available moves on).
    void Check(CGraph* graph, int count);
    std::wstring ToolLabel(CGraph* graph, int count);
    bool HasSeveralTools(CGraph* graph, int count) const;
    bool HasSeveralOptions(CGraph* graph) const;

private:
    int& OptionField();
    int OptionValue() const;
    int m_channelCount = 2;
};

}  // namespace k6120
