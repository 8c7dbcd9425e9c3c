/*
 * Turns key presses in the graph window into steps of the current tool and decides which keys are
 * live. An arrow step goes through ApplyTool, which first asks CanStepBack or CanStepForward and
 * then acts on the layer, the choice or order of graphs, the trend time or, through
 * GraphApplyStep, the active graph. CheckTool replaces a tool that is no longer available,
 * CheckToolOption does the same for its option, and UpdateKeys then shows the result on the keys.
 * Many of the callbacks bound by BindKeyCallbacks work on m_remembered instead and do not ask
 * m_tool.
 */
#include "graphs/CGraphWnd.hpp"

#include "buffers/DataBuffer.hpp"
#include "instrument/Instrument.hpp"
#include "graphs/GraphToolState.hpp"
#include "platform/Format.hpp"
#include "text/TextCatalogue.hpp"
#include "utils/Logger.hpp"
#include "widgets/BtnKeyboard.hpp"
#include "widgets/CMyStatusBar.hpp"
#include "widgets/FnKeyBar.hpp"
#include "widgets/LayerWnd.hpp"
#include "widgets/RecPreviewReader.hpp"

#include <algorithm>
#include <exception>

// The tools of the graph window: which tool the arrows apply, its option, the tests that enable
// the keys, and the 42 key callbacks of the function-key bar.
namespace k6120 {

namespace {

// 0 → 1 → 2 → 0; anything else starts again at 0.
int NextOption(int option) { return option >= -1 && option <= 1 ? option + 1 : 0; }

// Test, then the action and the redraw of a placed graph under the buffer's lock, then the
// linked graphs; a failure is logged and goes no further.
template <class Test, class Action>
bool RunOnGraph(CGraph& graph, Test test, Action action, bool cursor)
{
    // The buffer is checked first, so a test can rely on it. The test itself runs here, before
    // RunGraphTool is entered.
    if (!graph.buffer || !test()) {
        return false;
    }
    RunGraphTool(graph, action, cursor, L"CGraphWnd tool");
    return true;
}

}  // namespace

// Returns a reference because SelectNextToolOption writes through it. Zoom and move share one
// field, as do the two range tools, so the axis or channel chosen for one is still set when the
// user changes to its partner. The answer depends on m_tool: fetch it again after the tool has
// changed.
int& CGraphWnd::OptionField()
{
    switch (m_tool) {
    case GRAPH_TOOL_ZOOM:
    case GRAPH_TOOL_MOVE:
        return m_axisOption;
    case GRAPH_TOOL_RANGE_START:
    case GRAPH_TOOL_RANGE_SPAN:
        return m_channelOption;
    default:
        return m_toolOption;
    }
}

bool CGraphWnd::ChannelOffered(CGraph& graph, bool span, int channel)
{
    return GraphOffersChannel(graph, span, channel);
}

// The order of the tests matters. Unlocked tools pass before anything is looked at; without shown
// graphs just one value is available, the layer tool if there is a layer and otherwise none; the
// tests on the graph come last because they need a valid active one.
bool CGraphWnd::IsToolAvailable(int tool)
{
    if (m_toolsUnlocked) {
        return true;
    }
    if (m_shown.empty()) {
        return m_layer ? tool == GRAPH_TOOL_LAYER : tool == GRAPH_TOOL_NONE;
    }
    CGraph* graph = ValidActiveGraph();
    if (!graph) {
        return tool == GRAPH_TOOL_NONE;
    }
    const bool hasData = graph->buffer && graph->buffer->IsFilled();
    switch (tool) {
    case GRAPH_TOOL_NONE:
        // No tool counts as available just when none of the tools from select to range span is.
        // The calls made here do not come back to this case, because the loop starts at the select
        // tool.
        for (int t = GRAPH_TOOL_SELECT; t <= GRAPH_TOOL_RANGE_SPAN; ++t) {
            if (IsToolAvailable(t)) {
                return false;
            }
        }
        return true;
    case GRAPH_TOOL_SELECT:
        return m_shown.size() >= 2;
    case GRAPH_TOOL_ZOOM:
        return hasData && graph->CanZoom();
    case GRAPH_TOOL_MOVE:
        return hasData && graph->CanMove();
    case GRAPH_TOOL_TREND: {
        const GraphHistoryState& trend = GetGraphHistoryState();
        // The trend can move if the cursor lies off at least one end of the data. With data from
        // 100 to 500 and the cursor at 500 the first comparison holds; with a single reading
        // start, end and cursor are equal and both fail.
        return trend.historyMode && (trend.cursorTime > trend.dataStart || trend.cursorTime < trend.dataEnd);
    }
    case GRAPH_TOOL_DELTA:
        return graph->CanChangeDelta();
    case GRAPH_TOOL_RANGE_START:
        return ChannelOffered(*graph, false, 0) || ChannelOffered(*graph, false, 1);
    case GRAPH_TOOL_RANGE_SPAN:
        return ChannelOffered(*graph, true, 0) || ChannelOffered(*graph, true, 1);
    case GRAPH_TOOL_LAYER:
        return m_layer != nullptr;
    default:
        return true;
    }
}

// Without a valid active graph any option passes, so CheckToolOption leaves the stored one alone
// until there is a graph to test it against.
bool CGraphWnd::IsToolOptionAvailable(int option)
{
    if (m_tool == GRAPH_TOOL_LAYER) {
        return option == 0;
    }
    CGraph* graph = ValidActiveGraph();
    return !graph || GraphOffersToolOption(*graph, m_tool, option);
}

// Back means the graph with the lower index for the select tool and an earlier time for the trend
// tool. ApplyTool and UpdateKeys both rely on this answer, so a key is live exactly when its step
// would be tried.
bool CGraphWnd::CanStepBack()
{
    if (m_tool == GRAPH_TOOL_LAYER) {
        return m_layer && m_layer->HasPreviousChannel();
    }
    CGraph* graph = ValidActiveGraph();
    if (!graph) {
        return false;
    }
    const GraphHistoryState& trend = GetGraphHistoryState();
    switch (m_tool) {
    case GRAPH_TOOL_SELECT:
        return m_active > 0;
    case GRAPH_TOOL_TREND:
        return trend.historyMode && trend.cursorTime > trend.dataStart;
    default:
        return GraphCanStep(*graph, m_tool, m_axisOption, m_channelOption, false);
    }
}

bool CGraphWnd::CanStepForward()
{
    if (m_tool == GRAPH_TOOL_LAYER) {
        return m_layer && m_layer->HasNextChannel();
    }
    CGraph* graph = ValidActiveGraph();
    if (!graph) {
        return false;
    }
    const GraphHistoryState& trend = GetGraphHistoryState();
    switch (m_tool) {
    case GRAPH_TOOL_SELECT:
        // The size is cast before 1 is taken off: an empty list then gives -1 and the test fails,
        // where the unsigned size would wrap round to a huge number.
        return m_active < static_cast<int>(m_shown.size()) - 1;
    case GRAPH_TOOL_TREND:
        return trend.historyMode && trend.cursorTime < trend.dataEnd;
    default:
        return GraphCanStep(*graph, m_tool, m_axisOption, m_channelOption, true);
    }
}

// The layer tool takes the cursor keys from the graph, even while there is an active graph whose
// cursor could move.
bool CGraphWnd::CanCursorLeft()
{
    if (m_tool == GRAPH_TOOL_LAYER) {
        return m_layer && m_layer->CanLeft();
    }
    CGraph* graph = ValidActiveGraph();
    return graph && graph->CanCursorLeft();
}

bool CGraphWnd::CanCursorRight()
{
    if (m_tool == GRAPH_TOOL_LAYER) {
        return m_layer && m_layer->CanRight();
    }
    CGraph* graph = ValidActiveGraph();
    return graph && graph->CanCursorRight();
}

// Returns true if a step was made. The count reaches only the trend and the tools handled by
// GraphApplyStep; layer and select steps go by one whatever the count.
bool CGraphWnd::ApplyTool(int count, bool forward)
{
    if (!(forward ? CanStepForward() : CanStepBack())) {
        return false;
    }
    if (m_tool == GRAPH_TOOL_LAYER) {
        // No null check is needed, since CanStepBack and CanStepForward return false for the layer
        // tool without a layer.
        forward ? m_layer->NextChannel() : m_layer->PreviousChannel();
        return true;
    }
    CGraph* graph = ValidActiveGraph();
    if (!graph) {
        return false;
    }
    switch (m_tool) {
    case GRAPH_TOOL_SELECT:
        // Option 1 moves the active graph itself to the neighbouring place; any other option makes
        // the neighbour active. The index stays within m_shown because the step test above has
        // compared it with the ends.
        if (m_toolOption == 1) {
            MoveActiveTo(m_active + (forward ? 1 : -1));
        } else {
            SelectGraph(m_active + (forward ? 1 : -1));
        }
        return true;
    case GRAPH_TOOL_TREND:
        forward ? TrendForward(count) : TrendBack(count);
        return true;
    default:
        return GraphApplyStep(*graph, m_tool, m_axisOption, m_channelOption, count, forward);
    }
}

bool CGraphWnd::ApplyToolBack(int count) { return ApplyTool(count, false); }
bool CGraphWnd::ApplyToolForward(int count) { return ApplyTool(count, true); }

bool CGraphWnd::CursorLeft(int count)
{
    if (!CanCursorLeft()) {
        return false;
    }
    if (m_tool == GRAPH_TOOL_LAYER) {
        m_layer->ScrollBack(count);
        return true;
    }
    // CanCursorLeft has just returned true for a tool other than the layer, which proves that
    // there is a valid active graph to dereference.
    return GraphMoveCursor(*ValidActiveGraph(), count, false);
}

bool CGraphWnd::CursorRight(int count)
{
    if (!CanCursorRight()) {
        return false;
    }
    if (m_tool == GRAPH_TOOL_LAYER) {
        m_layer->ScrollForward(count);
        return true;
    }
    return GraphMoveCursor(*ValidActiveGraph(), count, true);
}

// Goes through the tools in order, wraps from the layer tool to 0 and stops at the first one
// available. If it comes round to the start, nothing is changed or redrawn. The start must lie
// between 0 and GRAPH_TOOL_LAYER for the loop to meet it again.
void CGraphWnd::SelectNextTool()
{
    const int start = m_tool;
    int tool = start;
    do {
        tool = tool >= GRAPH_TOOL_LAYER ? 0 : tool + 1;
    } while (tool != start && !IsToolAvailable(tool));
    if (tool == m_tool) {
        return;
    }
    m_tool = tool;
    // The layer tool takes the arrows: the layer shows its keys, the graph loses its focus frame.
    SetLayerMode();
    if (CGraph* graph = GetActiveGraph()) {
        MarkGraph(*graph, true);
        graph->Invalidate(false);
    }
    UpdatePageText();
    // Has to follow the change of m_tool, because OptionField may now name another field whose
    // value was chosen for a different tool or graph.
    CheckToolOption();
}

// Steps on at least once, then skips options that are not offered. Under the layer tool, which has
// just option 0, a stored 1 goes to 2, fails, and ends at 0. If no other option is offered, the
// search returns to its start and writes the same value back.
void CGraphWnd::SelectNextToolOption()
{
    int& field = OptionField();
    const int start = field;
    int option = start;
    do {
        option = NextOption(option);
    } while (option != start && !IsToolOptionAvailable(option));
    field = option;
}

// Keeps a valid option as it is, so switching tools does not lose the user's choice without need.
void CGraphWnd::CheckToolOption()
{
    if (!IsToolOptionAvailable(OptionField())) {
        SelectNextToolOption();
    }
}

// To be called when graphs, data or the layer have changed, since the current tool may have lost
// its ground.
void CGraphWnd::CheckTool()
{
    if (m_functionKeyStyle) {
        // In this style the keys are not drawn here: the message goes to the outermost window,
        // found by climbing the parents, and the tool and its option are left untouched.
        if (gui::Window* top = Parent()) {
            while (top->Parent()) {
                top = top->Parent();
            }
            top->Post(WM_GRAPH_KEYS_CHANGED);
        }
        return;
    }
    if (!IsToolAvailable(m_tool)) {
        m_tool = GRAPH_TOOL_NONE;
        bool any = false;
        // SelectNextTool is called only if there is something to find. The second condition below
        // covers a window with a layer and no shown graphs: there the search runs from none past
        // the graph tools and stops at the layer tool.
        for (int t = GRAPH_TOOL_SELECT; t <= GRAPH_TOOL_RANGE_SPAN && !any; ++t) {
            any = IsToolAvailable(t);
        }
        if ((HasValidActiveGraph() && any) || (m_shown.empty() && m_layer)) {
            SelectNextTool();
        }
    }
    CheckToolOption();
    UpdateKeys();
}

// A number out of range becomes no tool. Whether the tool is available is not asked here, which is
// the work of CheckTool, and the keys are not redrawn.
void CGraphWnd::SetTool(int tool)
{
    m_tool = tool >= 0 && tool < GRAPH_TOOL_COUNT ? tool : GRAPH_TOOL_NONE;
    CheckToolOption();
}

bool CGraphWnd::OnArrowModeKey()
{
    SelectNextTool();
    UpdateKeys();
    return true;
}

bool CGraphWnd::NextToolOption()
{
    SelectNextToolOption();
    UpdateKeys();
    return true;
}

// Changes between one graph and several. The result is false on all paths, so it does not tell a
// caller whether anything happened.
bool CGraphWnd::ToggleMaximised()
{
    if (m_tool == GRAPH_TOOL_LAYER || m_shown.size() < 2) {
        return false;
    }
    if (m_maximised != 0) {
        m_maximised = 0;
    } else {
        m_maximised = 1;
        // With one graph filling the window, choosing between graphs is of little use, so the
        // select tool gives way to zoom if the active graph can zoom. Going back to several graphs
        // leaves the zoom tool in place.
        if (m_tool == GRAPH_TOOL_SELECT) {
            CGraph* graph = ValidActiveGraph();
            const bool zoomable = graph && graph->buffer && graph->buffer->IsFilled() && graph->CanZoom();
            if (m_toolsUnlocked || zoomable) {
                m_tool = GRAPH_TOOL_ZOOM;
                CheckToolOption();
            }
        }
    }
    Layout();
    UpdateKeys();
    return false;
}

// Tells whether there are history buffers at all; it does not look into them for stored readings.
bool CGraphWnd::HasTrendData()
{
    const std::vector<DataBuffer*>* history = m_data != nullptr ? m_data->GetHistorySet() : nullptr;
    return history != nullptr && !history->empty();
}

// Does nothing under the layer tool, even if a graph with properties is active. Like
// ToggleMaximised it returns false whether or not anything changed.
bool CGraphWnd::EditGraphProperties()
{
    CGraph* graph = ValidActiveGraph();
    if (m_tool == GRAPH_TOOL_LAYER || !graph || !graph->HasProperties()) {
        return false;
    }
    widgets::CMyStatusBar::SetTitle(texts::Buttons.GraphProperties);
    // A changed view may change the graph's height class: the page is laid out again.
    if (graph->ShowProperties()) {
        Layout();
    }
    UpdateKeys();
    widgets::CMyStatusBar::HideSubBar();
    return false;
}


// The label is empty if the tool is no longer available, so a stale tool is not named on the key
// before CheckTool has replaced it.
std::wstring CGraphWnd::GetToolLabel()
{
    CGraph* graph = ValidActiveGraph();
    if (!graph || !IsToolAvailable(m_tool)) {
        return {};
    }
    switch (m_tool) {
    case GRAPH_TOOL_SELECT:
        return texts::Graph.Select + L"/\n" + texts::Graph.Position;
    case GRAPH_TOOL_TREND:
        return texts::Graph.Trend;
    default:
        return GraphToolKeyLabel(*graph, m_tool, m_channelCount);
    }
}

// One possible direction is enough for a label; it disappears when both arrow keys are dead.
std::wstring CGraphWnd::GetArrowFunctionLabel()
{
    if (!CanStepBack() && !CanStepForward()) {
        return {};
    }
    switch (m_tool) {
    case GRAPH_TOOL_SELECT:
        return m_toolOption == 1 ? texts::Graph.Position : texts::Graph.Select;
    case GRAPH_TOOL_TREND:
        // The trend is named for option 0 only; under the other options the arrows still step but
        // the display stays empty.
        return m_toolOption == 0 ? texts::Graph.Trend : std::wstring();
    default:
        return GraphArrowLabel(m_tool, m_axisOption, m_channelOption, m_channelCount);
    }
}

// Computes the keys afresh from the current state, so call it after the tool, option, graph or
// cursor has changed.
void CGraphWnd::UpdateKeys()
{
    if (m_functionKeyStyle) {
        return;
    }
    widgets::BtnKeyboard& bar = widgets::BtnKeyboard::Main();
    widgets::ShowSharedDisplaysText(true);
    bar.SetKeyLabel(0, nullptr, GetToolLabel(), true, 0);
    int available = 0;
    // The arrow switch key needs a choice of at least two. Zoom and move together count 2 and
    // enable it; zoom alone counts 1 and does not. Without a valid active graph the loop does not
    // run, and the key is off.
    for (int t = 0; t < GRAPH_TOOL_COUNT && HasValidActiveGraph(); ++t) {
        available += IsToolAvailable(t) ? 1 : 0;
    }
    bar.SetKeyLabelRef(1, &texts::Buttons.ArrowSwitch, 0);
    bar.SetKeyState(1, available > 1, 0);
    bar.SetKeyLabelRef(3, &texts::Buttons.MinMaxGraph, 0);
    bar.SetKeyState(3, m_tool != GRAPH_TOOL_LAYER && m_shown.size() >= 2, 0);
    bar.SetKeyLabelRef(4, &texts::Buttons.GraphProperties, 0);
    bar.SetKeyState(4, HasGraphProperties(), 0);
    if (m_tool == GRAPH_TOOL_LAYER && m_layer) {
        m_layer->UpdateKeys();  // the layer sets the arrow keys and labels itself
        // Leaving here keeps the graph code below from overwriting the arrow keys that the layer
        // has just set.
        return;
    }
    const bool back = CanStepBack();
    const bool forward = CanStepForward();
    const bool left = CanCursorLeft();
    const bool right = CanCursorRight();
    // The arrow keys carry no text of their own: what up and down do is written on static display
    // 4, and the word for the cursor on display 1 if it can move at least one way.
    bar.SetKeyText(widgets::BtnKeyboard::UP_KEY, L"", 0);
    bar.SetKeyText(widgets::BtnKeyboard::DOWN_KEY, L"", 0);
    bar.SetKeyText(widgets::BtnKeyboard::LEFT_KEY, L"", 0);
    bar.SetKeyText(widgets::BtnKeyboard::RIGHT_KEY, L"", 0);
    bar.SetKeyState(widgets::BtnKeyboard::UP_KEY, back, 0);
    bar.SetKeyState(widgets::BtnKeyboard::DOWN_KEY, forward, 0);
    bar.SetKeyState(widgets::BtnKeyboard::LEFT_KEY, left, 0);
    bar.SetKeyState(widgets::BtnKeyboard::RIGHT_KEY, right, 0);
    widgets::ShowStaticDisplay4Text(GetArrowFunctionLabel());
    widgets::ShowStaticDisplay1Text(left || right ? texts::Graph.Cursor : std::wstring());
}

// ---- key callbacks ------------------------------------------------------------------------------

void CGraphWnd::OnRemembered(void (CGraph::*action)(int))
{
    if (CGraph* graph = m_remembered) {
        RunOnGraph(
            *graph, [] { return true; }, [&] { (graph->*action)(std::max(1, widgets::KeyRepeatCount())); }, false);
    }
}

// Unlike the callbacks for the remembered graph, the two cursor keys follow m_tool and scroll the
// layer under the layer tool.
void CGraphWnd::KeyCursorLeft() { CursorLeft(std::max(1, widgets::KeyRepeatCount())); }
void CGraphWnd::KeyCursorRight() { CursorRight(std::max(1, widgets::KeyRepeatCount())); }
// No range test is made here: with the first graph active, SelectGraph is given -1.
void CGraphWnd::KeyPreviousGraph() { SelectGraph(m_active - 1); }
void CGraphWnd::KeyNextGraph() { SelectGraph(m_active + 1); }
// The pointer is copied to g so that test and action work on the same graph. Zooming takes no
// repeat count: one call is one step.
void CGraphWnd::KeyZoomInX()
{
    if (CGraph* g = m_remembered) {
        RunOnGraph(*g, [g] { return g->CanZoomInX(); }, [g] { g->ZoomInX(); }, false);
    }
}
void CGraphWnd::KeyZoomOutX()
{
    if (CGraph* g = m_remembered) {
        RunOnGraph(*g, [g] { return g->CanZoomOutX(); }, [g] { g->ZoomOutX(); }, false);
    }
}
void CGraphWnd::KeyZoomOutY()
{
    if (CGraph* g = m_remembered) {
        RunOnGraph(*g, [g] { return g->CanZoomOutY(); }, [g] { g->ZoomOutY(); }, false);
    }
}
void CGraphWnd::KeyZoomInY()
{
    if (CGraph* g = m_remembered) {
        RunOnGraph(*g, [g] { return g->CanZoomInY(); }, [g] { g->ZoomInY(); }, false);
    }
}
// For the move keys back means left on the X axis and up on the Y axis, while KeyMoveBackZ goes
// down.
void CGraphWnd::KeyMoveBackX()
{
    if (m_remembered && m_remembered->CanMoveLeftX()) {
        OnRemembered(&CGraph::MoveLeftX);
    }
}
void CGraphWnd::KeyMoveForwardX()
{
    if (m_remembered && m_remembered->CanMoveRightX()) {
        OnRemembered(&CGraph::MoveRightX);
    }
}
void CGraphWnd::KeyMoveBackY()
{
    if (m_remembered && m_remembered->CanMoveUpY()) {
        OnRemembered(&CGraph::MoveUpY);
    }
}
void CGraphWnd::KeyMoveForwardY()
{
    if (m_remembered && m_remembered->CanMoveDownY()) {
        OnRemembered(&CGraph::MoveDownY);
    }
}
// The layer callbacks need only a layer and work under any tool. Scrolling uses the repeat count;
// changing the channel goes one at a time.
void CGraphWnd::KeyLayerScrollBack()
{
    if (m_layer) {
        m_layer->ScrollBack(std::max(1, widgets::KeyRepeatCount()));
    }
}
void CGraphWnd::KeyLayerScrollForward()
{
    if (m_layer) {
        m_layer->ScrollForward(std::max(1, widgets::KeyRepeatCount()));
    }
}
void CGraphWnd::KeyLayerPrevious()
{
    if (m_layer) {
        m_layer->PreviousChannel();
    }
}
void CGraphWnd::KeyLayerNext()
{
    if (m_layer) {
        m_layer->NextChannel();
    }
}
void CGraphWnd::KeyMoveActiveBack() { MoveActiveTo(m_active - 1); }
void CGraphWnd::KeyMoveActiveForward() { MoveActiveTo(m_active + 1); }
void CGraphWnd::KeyDeltaBack()
{
    if (m_remembered && m_remembered->CanDecreaseDelta()) {
        OnRemembered(&CGraph::DecreaseDelta);
    }
}
void CGraphWnd::KeyDeltaForward()
{
    if (m_remembered && m_remembered->CanIncreaseDelta()) {
        OnRemembered(&CGraph::IncreaseDelta);
    }
}
// The trend keys make no test of their own. At the end of the data TrendStep finds the time it
// already has and leaves the graphs alone.
void CGraphWnd::KeyTrendBack() { TrendBack(std::max(1, widgets::KeyRepeatCount())); }
void CGraphWnd::KeyTrendForward() { TrendForward(std::max(1, widgets::KeyRepeatCount())); }
void CGraphWnd::KeyZoomInZ()
{
    if (CGraph* g = m_remembered) {
        RunOnGraph(*g, [g] { return g->CanZoomInZ(); }, [g] { g->ZoomInZ(); }, false);
    }
}
void CGraphWnd::KeyZoomOutZ()
{
    if (CGraph* g = m_remembered) {
        RunOnGraph(*g, [g] { return g->CanZoomOutZ(); }, [g] { g->ZoomOutZ(); }, false);
    }
}
void CGraphWnd::KeyMoveBackZ()
{
    if (CGraph* g = m_remembered) {
        RunOnGraph(*g, [g] { return g->CanMoveDownZ(); }, [g] { g->MoveDownZ(); }, false);
    }
}
void CGraphWnd::KeyMoveForwardZ()
{
    if (CGraph* g = m_remembered) {
        RunOnGraph(*g, [g] { return g->CanMoveUpZ(); }, [g] { g->MoveUpZ(); }, false);
    }
}
// Channel 0 or 1 means one band range and 2 means both, as CGraph::TestRange and ChangeRange treat
// it. The repeat count is read once before the graph is entered, and the action uses that value.
template <int Channel>
void CGraphWnd::KeyRangeStartDown()
{
    if (CGraph* g = m_remembered) {
        const int step = std::max(1, widgets::KeyRepeatCount());
        RunOnGraph(*g, [g] { return g->CanShiftRangeDown(Channel); }, [g, step] { g->ShiftRangeDown(step, Channel); },
                   false);
    }
}
template <int Channel>
void CGraphWnd::KeyRangeStartUp()
{
    if (CGraph* g = m_remembered) {
        const int step = std::max(1, widgets::KeyRepeatCount());
        RunOnGraph(*g, [g] { return g->CanShiftRangeUp(Channel); }, [g, step] { g->ShiftRangeUp(step, Channel); },
                   false);
    }
}
// Shrinking stops at one line and growing at the band's greatest length; CGraph::ChangeRange sets
// these bounds, so a large repeat count needs no limit here.
template <int Channel>
void CGraphWnd::KeyShrinkRangeSpan()
{
    if (CGraph* g = m_remembered) {
        const int step = std::max(1, widgets::KeyRepeatCount());
        RunOnGraph(*g, [g] { return g->CanShrinkRange(Channel); }, [g, step] { g->ShrinkRange(step, Channel); },
                   false);
    }
}
template <int Channel>
void CGraphWnd::KeyGrowRangeSpan()
{
    if (CGraph* g = m_remembered) {
        const int step = std::max(1, widgets::KeyRepeatCount());
        RunOnGraph(*g, [g] { return g->CanGrowRange(Channel); }, [g, step] { g->GrowRange(step, Channel); }, false);
    }
}

namespace {

// The audio level moved by a step in acqcore; nothing without an audio output.
void StepAudioLevel(int step)
{
    if (!GetInstrument().IsAcqcoreBuild()) {
        return;
    }
    int level = 0;
    const auto get = widgets::PreviewAudioLevelHook().Get();
    // The hook may be empty or may fail to read the level, and then nothing is set, as the level
    // of 0 above would be a made-up starting point. A level read as 5 becomes 4 or 6.
    if (get && get(level)) {
        widgets::PreviewAudioSetLevelHook().Call(level + step);
    }
}

}  // namespace

void CGraphWnd::KeyVolumeDown() { StepAudioLevel(-1); }

void CGraphWnd::KeyVolumeUp() { StepAudioLevel(1); }

// Fills the list that GetKeyCallback indexes. Entries are appended, so one call per window gives
// the 42 callbacks.
void CGraphWnd::BindKeyCallbacks()
{
    using Void = widgets::FtionVoid<CGraphWnd>;
    using Bool = widgets::FtionBool<CGraphWnd>;
    // The order is the key numbering, counted from 1: KeyCursorLeft is 1, KeyVolumeDown 17,
    // KeyRangeStartDown<0> 29 and KeyGrowRangeSpan<2> 40. An entry inserted in the middle would
    // shift the number of those after it.
    const Void::Method voids[] = {
        &CGraphWnd::KeyCursorLeft,        &CGraphWnd::KeyCursorRight,       &CGraphWnd::KeyPreviousGraph,
        &CGraphWnd::KeyNextGraph,         &CGraphWnd::KeyZoomInX,           &CGraphWnd::KeyZoomOutX,
        &CGraphWnd::KeyZoomOutY,          &CGraphWnd::KeyZoomInY,           &CGraphWnd::KeyMoveBackX,
        &CGraphWnd::KeyMoveForwardX,      &CGraphWnd::KeyMoveBackY,         &CGraphWnd::KeyMoveForwardY,
        &CGraphWnd::KeyLayerScrollBack,   &CGraphWnd::KeyLayerScrollForward, &CGraphWnd::KeyLayerPrevious,
        &CGraphWnd::KeyLayerNext,         &CGraphWnd::KeyVolumeDown,        &CGraphWnd::KeyVolumeUp,
        &CGraphWnd::KeyMoveActiveBack,    &CGraphWnd::KeyMoveActiveForward, &CGraphWnd::KeyDeltaBack,
        &CGraphWnd::KeyDeltaForward,      &CGraphWnd::KeyTrendBack,         &CGraphWnd::KeyTrendForward,
        &CGraphWnd::KeyZoomInZ,           &CGraphWnd::KeyZoomOutZ,          &CGraphWnd::KeyMoveBackZ,
        &CGraphWnd::KeyMoveForwardZ,      &CGraphWnd::KeyRangeStartDown<0>, &CGraphWnd::KeyRangeStartUp<0>,
        &CGraphWnd::KeyShrinkRangeSpan<0>, &CGraphWnd::KeyGrowRangeSpan<0>, &CGraphWnd::KeyRangeStartDown<1>,
        &CGraphWnd::KeyRangeStartUp<1>,   &CGraphWnd::KeyShrinkRangeSpan<1>, &CGraphWnd::KeyGrowRangeSpan<1>,
        &CGraphWnd::KeyRangeStartDown<2>, &CGraphWnd::KeyRangeStartUp<2>,   &CGraphWnd::KeyShrinkRangeSpan<2>,
        &CGraphWnd::KeyGrowRangeSpan<2>,
    };
    // Stops the build if an entry is added or lost, which would also move the two callbacks below
    // from numbers 41 and 42.
    static_assert(std::size(voids) == 40);
    for (Void::Method method : voids) {
        m_keyCallbacks.push_back(std::make_unique<Void>(this, method, true));
    }
    m_keyCallbacks.push_back(std::make_unique<Bool>(this, &CGraphWnd::EditGraphProperties));
    m_keyCallbacks.push_back(std::make_unique<Bool>(this, &CGraphWnd::ToggleMaximised));
}

// Number 1 is the first entry. Numbers such as 0 or 43 give null, so the caller has to check. The
// window keeps ownership, and the pointer must not be used after the window has gone.
widgets::Ftion* CGraphWnd::GetKeyCallback(int n)
{
    return n >= 1 && n <= static_cast<int>(m_keyCallbacks.size()) ? m_keyCallbacks[static_cast<std::size_t>(n - 1)].get()
                                                                  : nullptr;
}

}  // namespace k6120
