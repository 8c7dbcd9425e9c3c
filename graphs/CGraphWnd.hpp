#pragma once

#include "graphs/CGraph.hpp"
#include "graphs/GraphHistoryState.hpp"
#include "platform/gui/Window.hpp"
#include "widgets/Ftion.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace widgets {
class CMyStatusBar;
class LayerWndRecPreview;
}

// The child window of a measuring screen that holds the graphs of its measurement set: one graph
// per data buffer (made by GraphFactory), stacked as many as fit, one of them active. The arrow
// keys and the soft keys act on the active graph through the selected tool; paging follows the
// active graph. The window owns its graphs; the buffers belong to the data source or the screen.
// User-interface thread only.
namespace k6120 {

class DataBuffer;
class MeasDefinition;

// Messages to the graph window (select graph: lParam = index; toggle maximised; take the pending
// trend time) and from it to the main window (the key bar must refresh itself).
inline constexpr gui::UINT WM_GRAPH_SELECT = gui::WM_APP + 0x1;
inline constexpr gui::UINT WM_GRAPH_TOGGLE_MAXIMISED = gui::WM_APP + 0x3;
inline constexpr gui::UINT WM_GRAPH_KEYS_CHANGED = gui::WM_APP + 0x1E;
inline constexpr gui::UINT WM_GRAPH_TREND_TIME = gui::WM_APP + 0x1F;
// The control id of the graph window.
inline constexpr gui::UINT GRAPH_WND_ID = 1;

// The tools the arrow keys apply to the active graph.
inline constexpr int GRAPH_TOOL_NONE = 0;
inline constexpr int GRAPH_TOOL_SELECT = 1;
inline constexpr int GRAPH_TOOL_ZOOM = 2;
inline constexpr int GRAPH_TOOL_MOVE = 3;
inline constexpr int GRAPH_TOOL_TREND = 4;
inline constexpr int GRAPH_TOOL_DELTA = 5;
inline constexpr int GRAPH_TOOL_RANGE_START = 6;
inline constexpr int GRAPH_TOOL_RANGE_SPAN = 7;
inline constexpr int GRAPH_TOOL_LAYER = 8;
inline constexpr int GRAPH_TOOL_COUNT = 9;
inline constexpr int GRAPH_KEY_CALLBACK_COUNT = 42;

// The measurement set behind a graph window: the analyser's live data object implements it.
// Every call comes from the user-interface thread.
class GraphDataSource {
public:
    virtual ~GraphDataSource() = default;
    // The buffers of the actual set in display order; none when there is no set.
    virtual const std::vector<DataBuffer*>* GetActualSet() = 0;
    // The buffers of the history (trend) view; none when there is no history.
    virtual const std::vector<DataBuffer*>* GetHistorySet() = 0;
    // Adds a measurement after the one with the id; its new buffer, or none.
    virtual DataBuffer* AddMeasurement(const MeasDefinition& definition, std::uint32_t afterId, int option1,
                                       int option2) = 0;
    virtual void DeleteMeasurement(std::uint32_t id) = 0;
    // The buffer that replaces `old`, or none.
    virtual DataBuffer* ReplaceMeasurement(const MeasDefinition& definition, DataBuffer* old, int option) = 0;
    virtual void SwapMeasurements(std::uint32_t a, std::uint32_t b) = 0;
    // Times (100 ns file times) of the first and last stored history entry.
    virtual void GetHistoryRange(std::uint64_t& first, std::uint64_t& last) = 0;
    // The stored history time before / after `time` over all history buffers; false when none.
    virtual bool GetPreviousHistoryTime(std::uint64_t time, std::uint64_t& result) = 0;
    virtual bool GetNextHistoryTime(std::uint64_t time, std::uint64_t& result) = 0;
    // Loads the history of every history buffer up to `time` (for the actual tree node).
    virtual void SetHistoryEnd(std::uint64_t time) { (void)time; }
};

// ---- page layout without a window --------------------------------------------------------------

// Where the graphs of one page go: shown-list indices first..last (none placed when first is -1)
// and the height of each of them; the window stretches the last one to its bottom.
struct GraphPagePlan {
    int first = -1;
    int last = -1;
    std::vector<int> heights;
};

// Plans a page of graphs with the height classes `classes` (0 to 4, one per shown graph) in
// `available` pixels: from min(stored first, active) forward while graphs fit; when the active
// graph is not reached, backwards from it. The height left over is shared out over the classes
// 1 to 3 on the page (else class 0, else class 4), the remainder one pixel each from the top.
GraphPagePlan PlanGraphPage(std::span<const int> classes, const std::array<int, 5>& classHeights, int available,
                            int storedFirst, int active);

// The time a trend step of `count` key repeats starts from: the current time for up to 15, else
// a jump of (last - first) / d ahead (back: behind), d falling from 1600 to 25 as the count grows.
std::uint64_t TrendStepTarget(std::uint64_t current, std::uint64_t first, std::uint64_t last, int count,
                              bool forward);

class CGraphWnd : public gui::Window {
public:
    // Creates the window at once: child, visible, clip-siblings, control id 1. The status bar and
    // the data source may be none; both must outlive the window.
    CGraphWnd(gui::Window* parent, widgets::CMyStatusBar* statusBar, GraphDataSource* data, const gui::Rect& rect);
    ~CGraphWnd() override;

    std::wstring ClassName() const override { return L"CGraphWnd"; }

    // The pixel heights of the graph height classes 0 to 4 (from the screen's fonts and size).
    void SetHeightClasses(const std::array<int, 5>& heights);
    const std::array<int, 5>& HeightClasses() const { return m_classHeights; }

    // ---- the graph list (each ends by laying out the page) ------------------------------------
    // One graph per buffer of the data source's actual set; the graph of `activeId` is active.
    void BuildGraphs(std::uint32_t activeId, bool maximised);
    void RebuildGraphs();
    // One graph per buffer of the history set, in the trend view at the last stored time.
    void BuildTrendGraphs(std::uint32_t activeId, bool maximised);
    void RebuildTrendGraphs();
    // Adds a graph for the buffer as the active one (screens without a data source). None when
    // the buffer's kind has no graph.
    CGraph* AddBuffer(DataBuffer* buffer);
    // Asks the data source to add the measurement after the active one and shows it.
    bool AddMeasurement(const MeasDefinition& definition, int option1, int option2);
    void DeleteActiveMeasurement();
    void ReplaceMeasurement(std::uint32_t oldId, const MeasDefinition& definition, int option);
    void ClearGraphs();
    // Swaps the active graph with the graph at the index (nothing when either is out of range).
    void MoveActiveTo(int index);

    // ---- selection and queries -----------------------------------------------------------------
    bool SelectGraph(int index);
    bool SelectGraphById(gui::UINT id);
    CGraph* GetActiveGraph();
    int GetActiveIndex();
    std::uint32_t GetActiveId();
    DataBuffer* GetActiveBuffer();
    void GetGraphsWithData(std::vector<CGraph*>& graphs) const;
    bool IsGraphActiveWithoutPreview();
    bool ActiveGraphHasLimits();
    bool HasGraphProperties();
    // The measurement set reports history (trend) data.
    bool HasTrendData();
    bool ShowsFocusFrame() const;
    void SetArrowFocus(bool on);
    bool HasArrowFocus() const { return m_focus; }
    void SetToolsUnlocked(bool on) { m_toolsUnlocked = on; }

    const std::vector<CGraph*>& ShownGraphs() const { return m_shown; }
    int GraphCount() const { return static_cast<int>(m_graphs.size()); }
    CGraph* GraphAt(int index) const;
    int FirstShown() const { return m_firstShown; }
    int LastShown() const { return m_lastShown; }
    bool IsMaximised() const { return m_maximised != 0; }
    // The page text as last built (also shown in status item 0 when there is a status bar).
    const std::wstring& PageText() const { return m_pageText; }
    const std::wstring& TrendText() const { return m_trendText; }
    // The text shown while the window holds no graph (a set without measurements): what is empty
    // and how to fill it. Empty: the bare face.
    void SetEmptyText(std::wstring text);
    const std::wstring& EmptyText() const { return m_emptyText; }

    // ---- refresh --------------------------------------------------------------------------------
    void RefreshAll(bool clearNotes);
    // From the screen's timer: redraws the graphs on the page whose buffers hold new data.
    void RefreshVisible();
    void RebuildLayout();
    void Layout();

    // ---- record preview layer -------------------------------------------------------------------
    // While the signal source plays a record (outside the trend view), a preview strip of the
    // record over the full width at the top of the window; the graphs are placed below it. The
    // layer tool hands the arrows to it.
    void CreateLayer();
    void DestroyLayer();
    widgets::LayerWndRecPreview* GetLayer() const { return m_layer.get(); }
    bool IsPreviewShown() const;

    // ---- trend view -----------------------------------------------------------------------------
    void SetTrendTime(std::uint64_t time);
    void TrendBack(int count);
    void TrendForward(int count);
    void UpdateTrendTime(bool force);
    // The live trend length (minutes, from the settings) and a live trend store for every shown
    // graph (10,000 kept of 25,000 values).
    void InitTrendStores(int trendMinutes);
    // After the stored history changed: steps the trend time off a last entry, has the data source
    // reload the history and shows the new range.
    void ReloadHistory();
    // Deletes the newest stored reading of the graphs' buffers (the blocks stored at the last time
    // of the history, with their pictures and records in the project folder), then reloads the
    // history. `progress` gets 0 to 100 after each graph. False when a buffer's data file could
    // not be cut: that buffer keeps its reading.
    bool ClearLastData(const std::wstring& projectFolder, const std::function<void(int percent)>& progress = {});

    // ---- tools ----------------------------------------------------------------------------------
    bool IsToolAvailable(int tool);
    bool IsToolOptionAvailable(int option);
    bool CanStepBack();
    bool CanStepForward();
    bool CanCursorLeft();
    bool CanCursorRight();
    bool ApplyToolBack(int count);
    bool ApplyToolForward(int count);
    bool CursorLeft(int count);
    bool CursorRight(int count);
    void SelectNextTool();
    void SelectNextToolOption();
    void CheckTool();
    void CheckToolOption();
    void SetTool(int tool);
    bool OnArrowModeKey();
    bool NextToolOption();
    bool ToggleMaximised();
    bool EditGraphProperties();
    std::wstring GetToolLabel();
    // The function of the arrows as the fourth shared label shows it.
    std::wstring GetArrowFunctionLabel();
    void UpdateKeys();
    int GetTool() const { return m_tool; }
    int GetToolOption() const { return m_toolOption; }
    int GetAxisOption() const { return m_axisOption; }
    int GetChannelOption() const { return m_channelOption; }
    // With the function-key bar the key bar asks the window itself; CheckTool then only tells the
    // main window.
    void SetFunctionKeyStyle(bool on) { m_functionKeyStyle = on; }

    // The screens' key routing: Up applies the tool backwards, Down forwards, Left and Right move
    // the cursor; true when the key was one of the four (whether or not it did anything).
    bool OnArrowKey(gui::UINT vk, int repeatCount);

    // Key callback n (1 to 42) for the function-key bar; none outside.
    widgets::Ftion* GetKeyCallback(int n);

protected:
    gui::LRESULT WindowProc(const gui::Msg& msg) override;
    void OnPaint(gui::PaintDc& dc) override;
    void OnSize(int cx, int cy) override;

private:
    CGraph* AddGraph(bool active, DataBuffer* buffer, bool views, std::uint32_t insertAfterId);
    void RebuildShownList();
    void SyncWithData(std::uint32_t activeId);
    void DeleteAllGraphs();
    void BuildPageFormats();
    void UpdatePageText();
    void UpdateTrendText();
    void SetStatusItem(int item, const std::wstring& text);
    void MarkGraph(CGraph& graph, bool active);
    bool HasValidActiveGraph() const;
    CGraph* ValidActiveGraph() const;
    void TrendStep(int count, bool forward);
    bool ApplyTool(int count, bool forward);
    int& OptionField();
    bool ChannelOffered(CGraph& graph, bool span, int channel);
    void BindKeyCallbacks();
    void OnRemembered(void (CGraph::*action)(int));

    // Key callback bodies (step = the function-key bar's repeat count).
    void KeyCursorLeft();
    void KeyCursorRight();
    void KeyPreviousGraph();
    void KeyNextGraph();
    void KeyZoomInX();
    void KeyZoomOutX();
    void KeyZoomOutY();
    void KeyZoomInY();
    void KeyMoveBackX();
    void KeyMoveForwardX();
    void KeyMoveBackY();
    void KeyMoveForwardY();
    void KeyNothing() {}
    // acqcore: the audio level down and up by 1 (nothing in vibdesk or without audio output).
    void KeyVolumeDown();
    void KeyVolumeUp();
    void KeyLayerScrollBack();
    void KeyLayerScrollForward();
    void KeyLayerPrevious();
    void KeyLayerNext();
    void SetLayerMode();
    void KeyMoveActiveBack();
    void KeyMoveActiveForward();
    void KeyDeltaBack();
    void KeyDeltaForward();
    void KeyTrendBack();
    void KeyTrendForward();
    void KeyZoomInZ();
    void KeyZoomOutZ();
    void KeyMoveBackZ();
    void KeyMoveForwardZ();
    template <int Channel>
    void KeyRangeStartDown();
    template <int Channel>
    void KeyRangeStartUp();
    template <int Channel>
    void KeyShrinkRangeSpan();
    template <int Channel>
    void KeyGrowRangeSpan();

    GraphDataSource* m_data = nullptr;
    widgets::CMyStatusBar* m_statusBar = nullptr;
    std::vector<CGraph*> m_shown;
    std::vector<std::unique_ptr<CGraph>> m_graphs;
    std::unique_ptr<widgets::LayerWndRecPreview> m_layer;
    bool m_toolsRecheckPending = false;
    int m_width = 0;
    int m_height = 0;
    int m_active = 0;
    int m_firstShown = -1;
    int m_lastShown = -1;
    int m_tool = GRAPH_TOOL_SELECT;
    int m_toolOption = 0;
    int m_axisOption = 0;
    int m_channelOption = 0;
    int m_channelCount = 2;
    int m_maximised = 0;
    bool m_focus = true;
    bool m_toolsUnlocked = false;
    bool m_functionKeyStyle = false;
    CGraph* m_remembered = nullptr;
    std::wstring m_pageFormat;
    std::wstring m_maximisedFormat;
    std::wstring m_pageText;
    std::wstring m_trendText;
    std::wstring m_emptyText;
    std::array<int, 5> m_classHeights{};
    std::vector<std::unique_ptr<widgets::Ftion>> m_keyCallbacks;
};

}  // namespace k6120
