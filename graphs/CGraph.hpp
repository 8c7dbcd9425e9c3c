#pragma once

#include "widgets/CWndDoubleBuffer.hpp"
#include "graphs/SignalWindow.hpp"
#include "graphs/TextGrid.hpp"
#include "graphs/View.hpp"
#include "instrument/GraphSettings.hpp"
#include "utils/Hook.hpp"
#include "utils/Table.hpp"
#include "widgets/Ftion.hpp"
#include "widgets/GdiResourceSet.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

// The base of every measurement graph window: one DataBuffer shown in a double-buffered child of
// the graph window. It reads the buffer under the buffer's lock, draws the header line, the frame
// of the active graph, the status message of a faulty block or "No Data", handles the mouse and
// holds the 26 key commands. Kinds override the virtual operations and draw their own curves.
// The buffer and the linked graphs are not owned. User-interface thread only.
namespace k6120 {

class DataBuffer;
class SignalSet;
class Unit;
struct LineWindow;
class ViewDynamics;
class CGraph;

// Private messages of the graphs: to the graph window (make active, double click; lParam =
// graph index) and to the main window (a view changed; wParam 2).
inline constexpr gui::UINT WM_GRAPH_ACTIVATE = gui::WM_APP + 0x1;
inline constexpr gui::UINT WM_GRAPH_DOUBLE_CLICK = gui::WM_APP + 0x3;
inline constexpr gui::UINT WM_GRAPH_VIEW_CHANGED = gui::WM_APP + 0x20;
// The header notice's timer and how long a notice stays (ms).
inline constexpr gui::UINT GRAPH_NOTICE_TIMER = 10;
inline constexpr gui::UINT GRAPH_NOTICE_MS = 2000;
inline constexpr int GRAPH_COMMAND_COUNT = 26;
// Width of the frame drawn around a framed graph, pixels.
inline constexpr int GRAPH_FRAME_WIDTH = 3;

// A number and its text, formatted again only when the number changes: the countdown a graph
// shows in its header while a long measurement runs.
class CachedNumberText {
public:
    explicit CachedNumberText(std::wstring format = L"%d") : m_format(std::move(format)) {}
    // True when `value` differs from the cached one (or none is cached yet): the value is kept
    // and the text formatted from it.
    bool Update(int value);
    bool HasValue() const { return m_cached; }
    int GetValue() const { return m_value; }
    const std::wstring& GetText() const { return m_text; }

private:
    std::wstring m_format;
    bool m_cached = false;
    int m_value = 0;
    std::wstring m_text;
};

// The text of the buffer's signal source that follows a graph's title.
class ChannelNameSource {
public:
    void SetBuffer(const DataBuffer* buffer) { m_buffer = buffer; }
    // Takes the source's current name (the caller holds the buffer's lock).
    void Refresh();
    // " " and the name, or nothing without a name.
    std::wstring GetText() const;

private:
    const DataBuffer* m_buffer = nullptr;
    std::wstring m_name;
};

// ---- actions on a line window ---------------------------------------------------------------------
// Pure steps on a LineWindow (first..last shown, min..max valid lines, `spacing` the delta). The
// cursor bounds are the graph's GetCursorMin/GetCursorMax. Integer arithmetic as the keys expect:
// a zoom keeps the cursor in the middle, never shows more than `count` lines nor fewer than the
// minimum zoom width.

// Keeps the window inside the valid lines and the cursor inside [cursorMin, cursorMax]; answers
// false when both already were (nothing changed).
bool NormaliseLines(LineWindow& w, int cursorMin, int cursorMax);
// Twice the width plus 2 lines, at most `count`, about the cursor (centred first when outside).
void ZoomOutLines(LineWindow& w, int cursorMin, int cursorMax);
// Half the width (rounded up), at least `minZoomLines`, about the cursor.
void ZoomInLines(LineWindow& w, int minZoomLines, int cursorMin, int cursorMax);
// Both ends by `lines` (negative: left), then normalised.
void MoveLines(LineWindow& w, int lines, int cursorMin, int cursorMax);
// A cursor outside the window moves the window (same width) so that it is centred; then the cursor
// is kept inside [cursorMin, cursorMax] and the window.
void ClampCursorLines(LineWindow& w, int cursorMin, int cursorMax);
// `target` follows `source`: the same axis takes the window, cursor and delta as they are;
// another axis is re-based by abscissa value (the window only when both ends agree within a step).
void AlignLines(LineWindow& target, const LineWindow& source);
// The window follows a block of `lineCount` lines with the axis (step, origin); answers true when
// the window was set up anew. A count of 0 or less leaves the window with count 0.
bool SyncLines(LineWindow& w, int lineCount, double step, double origin);

// ---- trend time windows -----------------------------------------------------------------------------
// The stored range and the shown block's time the trend windows are kept against (file times).
struct TrendTimeBounds {
    std::uint64_t historyStart = 0;
    std::uint64_t historyEnd = 0;
    std::uint64_t current = 0;
};
// The shortest window a zoom in gives: 1 s.
inline constexpr std::int64_t TREND_MIN_ZOOM_TICKS = 10000000;

void ClampTimeWindowLength(const TrendTimeBounds& b, std::uint64_t& start, std::uint64_t& end, std::int64_t length);
void ClampTimeWindow(const TrendTimeBounds& b, std::uint64_t& start, std::uint64_t& end);
void ScrollTimeWindowEarlier(const TrendTimeBounds& b, std::uint64_t& start, std::uint64_t& end);
void ScrollTimeWindowLater(const TrendTimeBounds& b, std::uint64_t& start, std::uint64_t& end);
void ZoomInTimeWindow(const TrendTimeBounds& b, std::uint64_t& start, std::uint64_t& end);
void ZoomOutTimeWindow(const TrendTimeBounds& b, std::uint64_t& start, std::uint64_t& end);
bool FollowCursorTime(const TrendTimeBounds& b, std::uint64_t& start, std::uint64_t& end);

// Of the stored blocks at these plot pixels (in time order), the one nearest in time strictly left
// (or right) of pixel x: the last block left of it, or the first block right of it; -1 when none.
int NearestStoredBlock(std::span<const int> pixels, int x, bool left);

// ---- graph links ------------------------------------------------------------------------------------
// 1 for the time kinds, 2 for the spectrum kinds, 0 for a type of no family.
int GraphLinkFamily(std::int32_t type);
// A status message in the context's font fitted to a text line `width` pixels wide: whole when it
// fits; else its older " & " parts give way and the last part is cut with "...".
std::wstring FitStatusText(gui::Dc& dc, const std::wstring& text, int width);

// ---- properties dialog ------------------------------------------------------------------------------
// What the properties dialog of a graph is opened with. A value the graph does not have is 0, null
// or off (`hasCursor`, `hasBandCursor`).
struct GraphPropertiesInput {
    DataBuffer* buffer = nullptr;
    bool hasExtraProperty = false;
    bool hasCursor = false;
    std::int32_t cursorLine = 0;
    int lineMin = 0;
    int lineMax = 0;
    std::int32_t delta = 0;
    int lineSpan = 0;
    std::wstring xLabel;
    const Axe* cursorAxis = nullptr;
    double* extraValue = nullptr;
    int* extraIndex = nullptr;
    bool hasBandCursor = false;
    std::int32_t bandCursorLine = 0;
    int bandMax = 0;
    int bandMin = 0;
    std::wstring bandLabel;
    const Axe* bandAxis = nullptr;
    bool historyMode = false;
    bool mayChangeView = false;
    bool layerShown = false;
    bool autoCursor = false;
    // The graph lies in a graph window whose measurement set has history (trend) data.
    bool trendAvailable = false;
    // Octave graphs: the sorted band centre frequencies and the band names; else empty.
    std::vector<double> bandFrequencies;
    std::vector<std::wstring> bandNames;
    // The measurement's view settings as they are.
    GraphSettings settings;
};
// What the dialog gives back on OK.
struct GraphPropertiesResult {
    bool cursorChanged = false;
    std::int32_t cursorLine = 0;
    std::int32_t delta = 0;
    std::int32_t bandCursorLine = 0;
    GraphSettings settings;
};
// Runs the properties dialog modally; answers true when the user confirmed with OK. Registered by
// the settings dialogs; unset, no dialog opens and nothing changes.
using EditGraphPropertiesFn = bool(const GraphPropertiesInput& input, GraphPropertiesResult& result);
utils::Hook<EditGraphPropertiesFn>& EditGraphProperties();

// A legend cell: one text in a colour, measured when made.
class GraphLegendCell : public Tools::TableCell {
public:
    GraphLegendCell(std::wstring text, gui::COLORREF colour, const gui::Font& font, bool rightAligned = false);
    const std::wstring& Text() const { return m_text; }
    gui::COLORREF Colour() const { return m_colour; }
    bool RightAligned() const { return m_rightAligned; }
    utils::Size GetSize() const override { return m_size; }
    void Draw(gui::Dc& dc, const utils::Rect& rect) const;

private:
    std::wstring m_text;
    gui::COLORREF m_colour;
    gui::Font m_font;
    utils::Size m_size;
    bool m_rightAligned = false;
};

class CGraph : public CWndDoubleBuffer {
public:
    using Command = widgets::FtionVoid<CGraph>;
    using CursorListener = std::function<void(CGraph&)>;

    // Builds the graph without window or buffer; fonts and colours from the GUI resource set.
    CGraph();
    ~CGraph() override;

    // ---- virtual operations after Layout and Draw, in slot order -----------------------------
    virtual void Init();
    virtual void StopAutoCursor(bool alsoLinked);
    virtual bool IsAutoCursor();
    virtual void RunExtraCommand();
    virtual bool IsCompatibleWith(CGraph* other);
    virtual bool HasProperties();
    virtual bool CanChangeDelta();
    virtual bool CanDecreaseDelta();
    virtual bool CanIncreaseDelta();
    virtual bool CanShiftRange(int range);
    virtual bool CanShiftRangeUp(int range);
    virtual bool CanShiftRangeDown(int range);
    virtual bool CanResizeRange(int range);
    virtual bool CanGrowRange(int range);
    virtual bool CanShrinkRange(int range);
    virtual bool CanMoveCursor();
    virtual bool CanZoom();
    virtual bool CanMove();
    virtual bool CanZoomX();
    virtual bool CanZoomY();
    virtual bool HasZAxis();
    virtual bool CanZoomZ();
    virtual bool CanMoveX();
    virtual bool CanMoveY();
    virtual bool CanMoveZ();
    virtual bool CanCursorRight();
    virtual bool CanCursorLeft();
    virtual bool CanZoomInX();
    virtual bool CanZoomOutX();
    virtual bool CanZoomInY();
    virtual bool CanZoomOutY();
    virtual bool CanMoveLeftX();
    virtual bool CanMoveRightX();
    virtual bool CanMoveUpY();
    virtual bool CanMoveDownY();
    virtual bool CanZoomInZ();
    virtual bool CanZoomOutZ();
    virtual bool CanMoveDownZ();
    virtual bool CanMoveUpZ();
    virtual bool SpareQuery();
    virtual bool SupportsLimits();
    virtual void SpareNotify();
    virtual double* GetCursorData();
    virtual int GetCursorMax();
    virtual int GetCursorMin();
    virtual SignalWindow* GetCursorRenderer();
    virtual double* GetExtraValuePtr();
    virtual int* GetExtraIndexPtr();
    virtual bool HasExtraProperty();
    virtual std::int32_t* GetCursorPtr();
    virtual int GetLineMin();
    virtual int GetLineMax();
    virtual std::wstring GetXLabel();
    virtual SignalWindow* GetPropertiesRenderer();
    virtual void ClampCursor();
    virtual std::int32_t* GetBandCursorPtr();
    virtual int GetBandMax();
    virtual int GetBandMin();
    virtual std::wstring GetBandLabel();
    virtual SignalWindow* GetBandRenderer();
    virtual void FollowBandCursor();
    virtual LineWindow* GetBandWindow();
    virtual void GetBandWindowInfo(int& first, int& last, int& pixels);
    // The commands pass the key repeat count; the step follows from it (NextStepLines).
    virtual void CursorLeft(int repeatCount);
    virtual void CursorRight(int repeatCount);
    virtual void DecreaseDelta(int step);
    virtual void IncreaseDelta(int step);
    virtual void ZoomOutX();
    virtual void ZoomInX();
    virtual void MoveLeftX(int step);
    virtual void MoveRightX(int step);
    virtual void ZoomInY();
    virtual void ZoomOutY();
    virtual void MoveUpY(int step);
    virtual void MoveDownY(int step);
    virtual void ZoomInZ();
    virtual void ZoomOutZ();
    virtual void MoveDownZ();
    virtual void MoveUpZ();
    virtual void ApplyXWindow();
    virtual void ShiftRangeDown(int step, int range);
    virtual void ShiftRangeUp(int step, int range);
    virtual void ShrinkRange(int step, int range);
    virtual void GrowRange(int step, int range);
    virtual bool HasBand();
    virtual void LayoutPlot(int left, int right, int top, int bottom, int lineHeight) = 0;
    virtual void Recompute();
    virtual void ReadBuffer();
    virtual void BuildCurves();
    virtual void DrawCurves() = 0;
    virtual bool HasData();
    virtual bool DrawsOverMessage();
    virtual void OnDrawNoData();
    virtual void SetTimeRange(double from, double to);
    virtual void ResetViewState();
    virtual SignalWindow* GetTrendRenderer();
    virtual int SpareValueA();
    virtual int SpareValueB();

    // ---- life and placement -------------------------------------------------------------------
    // Attaches the buffer, makes the child window (control id = the measurement's id), reads the
    // buffer once without its lock (no measurement runs yet) and shows the limits file's state.
    bool Create(gui::Window* parent, DataBuffer* buffer);
    // Re-reads the buffer and redraws under its lock.
    // Shows or hides the header line (the record information above the plot) and lays the
    // graph out again when that changes.
    void ShowHeader(bool shown);
    void Refresh();
    // Redraws the memory picture from what was read; the caller holds the buffer's lock.
    void Redraw();
    // While shown: (lock), Recompute on new data, Redraw, clear the new-data flag, (unlock),
    // then the linked graphs follow when asked.
    void RedrawUnderLock(bool lock, bool notifyLinked);
    void ShowAt(const gui::Rect& rect, int index);
    void HideGraph(int index);
    void SetShown(bool isActive, bool isHighlighted);
    void SetTitleText(const std::wstring& text);
    void SetLayer(std::uint8_t value) { layer = value; }
    void AddCursorListener(CursorListener listener) { cursorListeners.push_back(std::move(listener)); }
    void ClearCursorListeners() { cursorListeners.clear(); }
    // Appends `other` when the two measurement types may share a view (same family, or the same
    // type and IsCompatibleWith).
    void LinkGraph(CGraph* other);
    // Empties the links; a kind with link-dependent state clears it too.
    virtual void ClearLinks();
    // With "align graphs" on, every linked graph takes this graph's view (window, cursor, delta and
    // the cursor fields of its settings) under this buffer's lock, then its own; answers the
    // number of linked graphs.
    int NotifyLinkedGraphs();
    // With "align graphs" on, each linked graph leaves automatic cursor mode under its lock.
    void StopAutoCursorOfLinked();
    // Opens the properties dialog (EditGraphProperties) and applies its result; true on OK.
    bool ShowProperties();
    // The parent when it is a graph window, else none.
    gui::Window* GetParentGraphWnd() const;
    // The shown block's speed (Hz), or the buffer's speed override when set.
    double GetShownSpeed() const;
    DataBuffer* GetBuffer() const { return buffer; }
    // The command objects in key-map order (0-based: command 1 is [0]).
    Command& GetCommand(int index) { return commands[static_cast<std::size_t>(index)]; }

    // ---- steps of the redraw --------------------------------------------------------------------
    bool CheckDrawable();
    void DrawMessage();
    void DrawNoData();
    void DrawHeader();
    void DrawFrame();
    void BuildStatusMessage();
    void BuildAveragingText();
    void BuildSpeedText();
    // The header's left text (prefix, title, channel name) and its right text (averaging and
    // speed joined by ";"), as DrawHeader writes them.
    std::wstring GetHeaderTitleText() const;
    std::wstring GetHeaderRightText() const;
    // The countdown of a long measurement: takes the buffer's progress value (true when it
    // changed; the caller holds the buffer's lock). The header shows its text while the buffer
    // carries the long-measurement mark; empty otherwise.
    bool UpdateProgress(int value) { return progressText.Update(value); }
    std::wstring GetProgressText() const;
    // Between two blocks of a long measurement: only the header is drawn again (over the
    // background) and the whole window invalidated.
    void RedrawHeader();
    void CheckLimitsFile();
    // Places the cursor at the line a point of the plot stands for; the key bar is then asked to
    // refresh.
    void PlaceCursorAt(gui::Point point);

    // ---- navigation ---------------------------------------------------------------------------------
    // The command operations with an explicit step (the graph window's own); each does nothing
    // when its test answers false.
    void CursorLeftBy(int step);
    void CursorRightBy(int step);
    void DecreaseDeltaBy(int step);
    void IncreaseDeltaBy(int step);
    void MoveLeftXBy(int step);
    void MoveRightXBy(int step);
    void MoveUpYBy(int step);
    void MoveDownYBy(int step);
    // The Z-axis actions as the screens and the toolbar run them: test, action and redraw under
    // the lock.
    void RunZoomInZ();
    void RunZoomOutZ();
    void RunMoveDownZ();
    void RunMoveUpZ();
    // The cursor to a line (clamped), then the linked graphs and the cursor listeners.
    void SetCursorLine(int line);
    // The window inside the valid lines and the cursor inside its bounds, then ApplyXWindow.
    void NormaliseLineWindow();
    // The window from abscissa values; the linked graphs follow when it changed.
    void SetXWindowFromValues(double from, double to);
    // The line window follows the shown block's line count and axis.
    void SyncLineWindow();
    // History mode: shows the stored block at the current history time; answers whether
    // `emptyAtHistoryTime` changed.
    bool RefreshAtHistoryTime(bool force);
    // The time of the nearest stored block left or right of the plot's x pixel; false without a
    // trend renderer, without history or without such a block.
    bool FindStoredBlockLeft(std::uint64_t& timeOut, int x);
    bool FindStoredBlockRight(std::uint64_t& timeOut, int x);
    // Line count 0: the next read sets the window up anew.
    void ClearLineCount();
    // A delta below 1 becomes the buffer's default line count.
    void EnsureDelta();
    void CreateValueRecord(std::uint32_t keep, std::uint32_t capacity);
    // The live trend window's length in minutes; the rest of that window is cleared.
    static void SetTrendSpan(int minutes);
    // The trend kinds' time-window steps against the global history bounds.
    static TrendTimeBounds GetTrendTimeBounds();
    static void ScrollTimeWindowEarlier(std::uint64_t& start, std::uint64_t& end);
    static void ScrollTimeWindowLater(std::uint64_t& start, std::uint64_t& end);
    static void ZoomInTimeWindow(std::uint64_t& start, std::uint64_t& end);
    static void ZoomOutTimeWindow(std::uint64_t& start, std::uint64_t& end);
    static void ClampTimeWindowLength(std::uint64_t& start, std::uint64_t& end, std::int64_t length);
    static void ClampTimeWindow(std::uint64_t& start, std::uint64_t& end);
    static bool FollowCursorTime(std::uint64_t& start, std::uint64_t& end);

    // ---- text lines, readouts and marks the kinds draw with (CGraph_Readouts.cpp) ---------------
    // A value as the axis shows it: through its transform chain (line to Hz, gain, unit factor).
    // The no-value markers (at or above the largest float, or not finite) pass unchanged so that
    // the formatters write the invalid text.
    static double AxisValue(const Axe& axis, double value);
    // `readoutText` right-aligned on text line 0 while the cursor is shown.
    void DrawReadoutLine(const SignalWindow& renderer);
    // `statusMessage` in `statusColour` right-aligned on text line 0 or 1.
    void DrawStatusLineTop(const SignalWindow& renderer);
    void DrawStatusLine(const SignalWindow& renderer);
    void DrawStatusAt(int x, int y);
    // The start as date and time left at the plot's left, the end right at its right, at height y.
    void DrawTimeWindowLabels(const SignalWindow& renderer, int y, platform::FileTime start, platform::FileTime end);
    // The unit of an angle abscissa by the shown block's direction bit.
    std::wstring GetDegreesLabel() const;

    // The readout texts; each sets `readoutText`. The cursor and step are the buffer's line window's.
    void ReadoutXY(const SignalWindowDynamic& renderer, double x, double y, const std::wstring& xName,
                   const std::wstring& yName);
    void ReadoutFrequency(const SignalWindowDynamic& renderer, double y, const std::wstring& name);
    void ReadoutFrequencyFixed(const SignalWindowDynamic& renderer, double y, const std::wstring& name);
    void ReadoutCoherence(const SignalWindowDynamic& renderer, const SignalWindowDynamic& coherenceRenderer, double y,
                          double coherence, const std::wstring& name);
    void ReadoutTime(const SignalWindowDynamic& renderer, double t, double y, const std::wstring& name);
    void DrawSingleReadout(const SignalWindowDynamic& renderer, double t, double y, double rms, double peak,
                           const std::wstring& name);
    // With an order abscissa "ord=…" (the cursor line through the abscissa), else as
    // ReadoutFrequency.
    void ReadoutFrequencyOrOrder(const SignalWindowDynamic& renderer, double y, const std::wstring& name);
    // "f=…" and, with a speed, "; ord=…" for the cursor line; the caller appends the value.
    std::wstring FrequencyAndOrderText(const SignalWindowDynamic& renderer) const;

    // Marks at start ± i × spacing lines (i = 1 to count) in the pen. A spacing that is not finite
    // or not above 0 (a bearing record without geometry, a step of 0) draws nothing.
    static void DrawPeriodMarks(gui::Dc& dc, const SignalWindowDynamic& renderer, const gui::Pen& pen, double start,
                                double spacing, int count);

    // Marks one rotation apart (1 / (speed × step) lines) on both sides of the cursor while the
    // graph settings ask for speed marks and the speed is above 0.
    void DrawSpeedPeriodMarks(const SignalWindowDynamic& renderer);
    // As the speed marks, one period of the first bearing fault frequency the graph settings
    // switch on apart, from the first curve's channel bearing.
    void DrawBearingPeriodMarks(const SignalWindowDynamic& renderer);

    // Every marker of the buffer's shown labelled marker lists at its line ((value - origin) / step),
    // labelled with its kind's name or its own text; nothing with a step of 0.
    void DrawLabelledMarkers(const SignalWindowDynamic& renderer);

    // The shown block's trigger line (its trigger offset in samples); false when the block has no
    // trigger: an offset that is not inside the block, or a trigger that did not come.
    bool ShownTriggerLine(int& line) const;
    // The trigger mark at the plot top when the trigger line lies within the line window.
    void DrawTriggerMark(const SignalWindowDynamic& renderer);
    // The abscissa counts from the trigger line (0 without trigger); a new trigger line moves the
    // view's cursor onto it, clamped to [low, high].
    void FitXToLineWindow(SignalWindowDynamic& renderer, ViewDynamics& view, int low, int high);

    // A horizontal line at the value across the plot, XOR-drawn so that drawing it again removes
    // it: condition colour good, warning or alarm for kinds 0 to 2, the cursor colour otherwise.
    static void DrawLevelMarker(gui::Dc& dc, const SignalWindowDynamic& renderer, double value, int kind);
    // Every level marker of the buffer's shown marker groups (its frequency mark lists: a value
    // and a colour kind each) as DrawLevelMarker draws it.
    void DrawLevelMarkers(const SignalWindowDynamic& renderer);

    // One data set of a marked-values table: its values by line and its unit text.
    struct MarkedValuesColumn {
        const double* values = nullptr;
        int count = 0;
        std::wstring unit;
    };
    // The table of the abscissa and each data set's value at the marked lines, right-aligned in the
    // plot under the first text line; answers the rows drawn (0 without marked lines).
    int DrawMarkedValues(const SignalWindowDynamic& renderer, const std::vector<int>& markedLines,
                         const std::vector<MarkedValuesColumn>& columns);
    // The same table at the buffer's marked lines for one or two data sets: each set's signal 0
    // with the text of its signal unit.
    int DrawMarkedValues(const SignalWindowDynamic& renderer, const SignalSet& dataA, const SignalSet& dataB);
    int DrawMarkedValues(const SignalWindowDynamic& renderer, const SignalSet& data);

    // Checks data against the alarm limits and fills the borders to draw (pixel polylines, one per
    // data component); answers true when the data crosses a border. Set by the limits layer.
    using LimitsCheck = std::function<bool(const SignalWindowDynamic& renderer, const double* data, int count,
                                           std::vector<std::vector<gui::Point>>& borders)>;
    // Once per recompute the limits check the data; a crossing adds "Borders crossed" to the status
    // message. The borders are drawn anti-aliased, only between the line window's first and last.
    void DrawLimitBorders(const SignalWindowDynamic& renderer, const double* data, int count);

    // "A: …; B: …; X: …; Y: …" from the gap buffer's four values, each with `unitText`; a missing
    // value reads "- " and the unit. Sets `stateText` (empty for another kind of buffer).
    void GapStateText();

    // "1" or "0" by the binary buffer's state (empty for another kind); the memory DC's text colour
    // becomes the general signal colour.
    void BinaryStateText();

    // "amplitude unit;  phase°" of the amplitude-and-phase buffers: the amplitude through the
    // renderer's ordinate, the phase in the user's phase range with the rotation label; for the
    // order buffer the selected order's (the line window's cursor). A reading the block status
    // marks invalid reads "- unit;  -°". The memory DC's text colour becomes the first curve
    // colour. Sets `stateText` (empty for another kind of buffer).
    void OrderStateText(const SignalWindowDynamic& renderer, const std::wstring& unit);

    // "ΦB-ΦA: phase°; B/A: ratio; coh: coherence" of the phase-shift buffer, the phase signed in
    // the user's phase range with the rotation label, the coherence to two decimals. Sets
    // `stateText` (empty for another kind of buffer).
    void PhaseShiftStateText();

    // One legend row: "name: ", the value right-aligned, " unit" and, for a kind other than 0, the
    // block status text in the error colour; then a new row.
    void AddLegendRow(const std::wstring& name, const std::wstring& value, const std::wstring& unit, int kind);

    // ---- steps of the navigation commands -----------------------------------------------------
    int NextStepLines(int repeatCount);
    static int StepLines(int repeatCount, const SignalWindow* renderer, int lines);

    // ---- fields ---------------------------------------------------------------------------------
    std::vector<CursorListener> cursorListeners;
    DataBuffer* buffer = nullptr;
    int viewMode = 1;
    int graphIndex = 0;
    bool emptyAtHistoryTime = false;
    bool shown = false;
    bool active = false;
    bool highlighted = false;
    std::uint8_t layer = 0;
    bool historyRefreshed = false;
    bool backgroundOnlyWithoutData = false;
    bool cursorShown = true;
    bool titlePrefixShown = true;
    bool solo = false;
    bool channelNameShown = true;
    bool kindOption1 = true;
    bool framed = true;
    bool frameInChannelColour = false;
    bool headerShown = true;
    bool kindOption2 = true;
    bool plotOption = true;
    bool averagingShown = true;
    bool speedShown = true;
    bool noUnit = false;
    int rightMargin = 0;
    int topMargin = 0;
    int plotLeft = 0;
    int plotRight = 0;
    int plotTop = 0;
    int plotBottom = 0;
    int lineHeight = 0;
    std::vector<CGraph*> linkedGraphs;
    int minZoomLines = 8;
    std::vector<std::uint8_t> channels;
    std::vector<widgets::ColorSet*> curveColours;
    gui::Rect headerRect;
    SignalWindowStatic textArea;
    std::wstring title;
    std::wstring noDataDetail;
    std::wstring averagingText;
    std::wstring targetCountText;
    std::wstring targetTimeText;
    std::wstring titlePrefix;
    std::wstring customTitle;
    bool customTitleSet = false;
    std::wstring unitText;
    std::wstring xLabel;
    ChannelNameSource channelText;
    std::wstring readoutText;
    Tools::Table legend;
    std::wstring stateText;
    std::wstring speedText;
    CachedNumberText progressText;
    std::wstring statusMessage;
    gui::COLORREF statusColour = 0;
    std::wstring noticeText;
    const Unit* unitRecord = nullptr;
    const gui::Font* headerFont = nullptr;
    const gui::Font* smallFont = nullptr;
    const gui::Font* legendFont = nullptr;
    gui::COLORREF headerTextColour = 0;
    std::unique_ptr<View> view;
    gui::Point pressPoint;
    std::vector<std::vector<gui::Point>> limitBorders;
    // The marked-values table last drawn (its texts and rectangle).
    TextGrid lastMarkedValues;
    LimitsCheck limitsCheck;
    bool limitsChecked = false;
    bool limitsUsable = false;
    std::vector<Command> commands;
    // Read by the graph window: the share of the page height the graph asks for (0 to 4; any other
    // value counts as 0) and the recorder's elapsed-time caption.
    int heightClass = 0;
    std::wstring elapsedTimeCaption;

    // The height class within 0 to 4 (a damaged project may hold anything).
    int GetHeightClass() const { return heightClass >= 0 && heightClass <= 4 ? heightClass : 0; }

protected:
    void Layout(int width, int height) override;
    gui::LRESULT WindowProc(const gui::Msg& msg) override;
    void OnLButtonDown(gui::Point p) override;
    void OnLButtonUp(gui::Point p) override;
    void OnLButtonDblClk(gui::Point p) override;
    bool OnMouseWheel(int delta, gui::Point screen) override;
    void OnTimer(gui::UINT id) override;

    // The legend or, without one, the "U:" unit line, into the text area.
    void DrawLegendOrUnit();
    // A drag (buttonDown) at the point, from the mouse-move handler.
    void OnDragTo(gui::Point p);

private:
    // Runs a mouse change of the view under the lock; when it changed the view: redraw, clear the
    // new-data flag, unlock, then tell the linked graphs and the main window. A failure is logged.
    void ApplyViewChange(const wchar_t* where, const std::function<bool()>& change);

    // The command bodies bound in `commands`.
    void CmdZoomOutX();
    void CmdZoomInX();
    void CmdZoomInY();
    void CmdZoomOutY();
    void CmdCursorLeft();
    void CmdCursorRight();
    void CmdMoveLeftX();
    void CmdMoveRightX();
    void CmdMoveUpY();
    void CmdMoveDownY();
    void CmdDecreaseDelta();
    void CmdIncreaseDelta();
    template <int Range>
    void CmdShiftRangeDown();
    template <int Range>
    void CmdShiftRangeUp();
    template <int Range>
    void CmdShrinkRange();
    template <int Range>
    void CmdGrowRange();
    void CmdRunExtraCommand();
    void CmdReloadLimits();
    // Test, then under the lock the action and the redraw of a shown graph, then the linked
    // graphs; a cursor command leaves automatic cursor mode first.
    // The four command forms: cursor (leaves automatic cursor mode first), abscissa and delta
    // (linked graphs follow), ordinate and Z axis (no linked graphs), band range (the action
    // locks by itself, the redraw locks again).
    enum class CommandForm { cursor, abscissa, ordinate, band };
    template <class Test, class Action>
    void RunCommand(CommandForm form, Test test, Action action);
    // The redraw after a command, the lock held: Recompute on new data, Redraw, clear the flag.
    void RedrawShown();
    void NotifyCursorListeners();
    // One band range (0 or 1) by `lines` (shift) or resized (grow/shrink); see the range actions.
    enum class RangeAction { shiftDown, shiftUp, shrink, grow };
    void ChangeRange(RangeAction action, int repeatCount, int range);
    bool TestRange(RangeAction action, int range);
    bool FindStoredBlock(std::uint64_t& timeOut, int x, bool left);
};

}  // namespace k6120
