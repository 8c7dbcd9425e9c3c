/*
 * Provides the common part of all graphs: it turns the settings of an attached buffer into titles,
 * colours and units, lays out header and plot, draws them into the memory bitmap and converts
 * mouse input into view changes. Create reads the buffer once, Refresh reads everything again, and
 * RedrawUnderLock recomputes only when the buffer is marked as changed. Each of these paths ends
 * in Redraw, which chooses between curves, a status message and the no-data note and takes no lock
 * itself. Derived graphs override the virtual operations, whose base versions mostly refuse or do
 * nothing. A graph may have no buffer, so the methods test for it.
 */
#include "graphs/CGraph.hpp"

#include "buffers/DataBuffer.hpp"
#include "expr/BufferAlarmLimits.hpp"
#include "platform/Format.hpp"
#include "text/TextCatalogue.hpp"
#include "units/DateText.hpp"
#include "units/KindTexts.hpp"
#include "units/TextEncodings.hpp"
#include "units/UnitLabelTexts.hpp"
#include "units/UnitsServices.hpp"
#include "units/UserUnits.hpp"
#include "units/ValueTexts.hpp"
#include "utils/DurationMs.hpp"
#include "utils/Logger.hpp"
#include "utils/PathHelpers.hpp"
#include "utils/ReportError.hpp"
#include "utils/UtilsError.hpp"
#include "widgets/FnKeyBar.hpp"
#include "widgets/GuiMetrics.hpp"

#include <algorithm>
#include <mutex>

namespace k6120 {

using namespace gui;

namespace {

widgets::GuiMetrics& Metrics() { return widgets::GetGuiMetrics(); }

// Types whose title is the stored name when their value is entered by hand.
bool IsOverallType(std::int32_t type)
{
    switch (type) {
    case 1: case 6: case 12: case 15: case 17: case 20: case 21: case 26: case 50: case 51: case 53: return true;
    default: return false;
    }
}

// Both conditions are needed. Such a block takes its title from the stored definition and shows
// neither a target average count nor a speed.
bool IsStoredNameKind(const DataCellTypeParam& settings)
{
    return IsOverallType(settings.dataType) && settings.subtype == SUBTYPE_MANUAL_ENTRY;
}

// Status bits of the first three channel positions of a block.
constexpr std::array<std::uint32_t, 3> ICP_BITS{0x4, 0x8, 0x20};
// The third position does not continue the sequence of the first two, so the bits come from a
// table and not from a shift.
constexpr std::array<std::uint32_t, 3> OVERLOAD_BITS{0x1, 0x2, 0x10};

// The text is a pointer to a member, so the wording is read from texts::Error when a message is
// built and not when these tables are.
struct StatusRow {
    std::uint32_t flag;
    const std::wstring texts::ErrorSection::*text;
};

// The single-flag rows after the ICP, overload and speed rows, in the order they are tested.
const StatusRow HEAD_ROWS[] = {
    {0x8000, &texts::ErrorSection::Stream},
    {0x2000, &texts::ErrorSection::NotAvailable},
    {0x10000, &texts::ErrorSection::EndOfRec},
};
// The order is the priority, not the numeric order of the flags: with 0x200 and 0x80000 both set,
// the unstable amplitude is reported because its row comes first.
const StatusRow TAIL_ROWS[] = {
    {0x100, &texts::ErrorSection::HiSpeed},
    {0x4000, &texts::ErrorSection::UnstableLineFreq},
    {0x200, &texts::ErrorSection::UnstableAmplitude},
    {0x400, &texts::ErrorSection::UnstablePhase},
    {0x800, &texts::ErrorSection::UnstableSpeed},
    {0x1000, &texts::ErrorSection::LineFreqError},
    {0x20000, &texts::ErrorSection::MachineNotRunning},
    {0x40000, &texts::ErrorSection::ConditionNotMet},
    {0x200000, &texts::ErrorSection::SpeedConditionNotMet},
    {0x80000, &texts::ErrorSection::NoTrig},
    {0x400000, &texts::ErrorSection::ControllCellError},
};

// The numbers (channel + 1) of the positions whose bit is set, joined by ", "; empty when none.
std::wstring ChannelList(std::uint32_t status, const std::array<std::uint32_t, 3>& bits,
                         const std::vector<std::uint8_t>& channels)
{
    std::wstring list;
    // The bit belongs to the position in the list, not to the channel number. ICP bits 0x4 and 0x8
    // with channels {0, 2} give "1, 3". A set bit without a channel at its position adds nothing.
    const std::size_t n = std::min<std::size_t>(3, channels.size());
    for (std::size_t i = 0; i < n; ++i) {
        if ((status & bits[i]) != 0) {
            if (!list.empty()) {
                list += L", ";
            }
            list += std::to_wstring(channels[i] + 1);
        }
    }
    return list;
}

}  // namespace

// ---- channel-name source and legend cells ---------------------------------------------------------

bool CachedNumberText::Update(int value)
{
    // The flag makes the first call format its text even if the value happens to equal the initial
    // one. The result tells whether the text was made anew.
    if (m_cached && value == m_value) {
        return false;
    }
    m_cached = true;
    m_value = value;
    m_text = platform::FormatWide(m_format.c_str(), value);
    return true;
}

// The name is copied here, and GetText works from the copy without asking the buffer.
// CGraph::Refresh calls this while it holds the buffer's mutex.
void ChannelNameSource::Refresh() { m_name = m_buffer ? m_buffer->GetSourceName() : std::wstring(); }

// The leading space separates the name from the title it is appended to; an empty name adds no
// stray space.
std::wstring ChannelNameSource::GetText() const { return m_name.empty() ? std::wstring() : L" " + m_name; }

GraphLegendCell::GraphLegendCell(std::wstring text, COLORREF colour, const Font& font, bool rightAligned)
    : m_text(std::move(text)), m_colour(colour), m_font(font), m_rightAligned(rightAligned)
{
    // Measured once at construction, with 4 pixels of spare width, so the legend can be laid out
    // before a device context is at hand.
    m_size = widgets::DrawTextMeasureWithFont(m_font, m_text);
    m_size.cx += 4;
}

void GraphLegendCell::Draw(Dc& dc, const utils::Rect& rect) const
{
    // Font and colour are put back at the end, because the cells share the context with the rest
    // of the graph's drawing.
    const Font oldFont = dc.Select(m_font);
    const COLORREF oldColour = dc.SetTextColor(m_colour);
    Rect r = rect;
    dc.DrawText(m_text, r, (m_rightAligned ? DT_RIGHT : DT_LEFT) | DT_SINGLELINE | DT_NOPREFIX);
    dc.SetTextColor(oldColour);
    dc.Select(oldFont);
}

// ---- construction ---------------------------------------------------------------------------------

CGraph::CGraph()
{
    // The fonts are pointers into the shared metrics, not copies, so the metrics must outlive the
    // graph.
    headerFont = &Metrics().Font(widgets::GUI_FONT_PANEL);
    smallFont = &Metrics().Font(widgets::GUI_FONT_GRAPH);
    legendFont = smallFont;
    headerTextColour = Metrics().Colour(SchemeColour::TextSelected);
    statusColour = Metrics().Colour(SchemeColour::TextError);
    // The key bar knows handlers by their address. Reserving first keeps the commands from moving
    // while the list is filled, and the list must not grow once an address has been handed out.
    commands.reserve(GRAPH_COMMAND_COUNT);
    commands.emplace_back(this, &CGraph::CmdZoomOutX, true);
    commands.emplace_back(this, &CGraph::CmdZoomInX, true);
    commands.emplace_back(this, &CGraph::CmdZoomInY, true);
    commands.emplace_back(this, &CGraph::CmdZoomOutY, true);
    commands.emplace_back(this, &CGraph::CmdCursorLeft, true);
    commands.emplace_back(this, &CGraph::CmdCursorRight, true);
    commands.emplace_back(this, &CGraph::CmdMoveLeftX, true);
    commands.emplace_back(this, &CGraph::CmdMoveRightX, true);
    commands.emplace_back(this, &CGraph::CmdMoveUpY, true);
    commands.emplace_back(this, &CGraph::CmdMoveDownY, true);
    commands.emplace_back(this, &CGraph::CmdDecreaseDelta, true);
    commands.emplace_back(this, &CGraph::CmdIncreaseDelta, true);
    // The next twelve entries are four operations for each of the ranges 0, 1 and 2; the template
    // argument is the range number.
    commands.emplace_back(this, &CGraph::CmdShiftRangeDown<0>, true);
    commands.emplace_back(this, &CGraph::CmdShiftRangeUp<0>, true);
    commands.emplace_back(this, &CGraph::CmdShrinkRange<0>, true);
    commands.emplace_back(this, &CGraph::CmdGrowRange<0>, true);
    commands.emplace_back(this, &CGraph::CmdShiftRangeDown<1>, true);
    commands.emplace_back(this, &CGraph::CmdShiftRangeUp<1>, true);
    commands.emplace_back(this, &CGraph::CmdShrinkRange<1>, true);
    commands.emplace_back(this, &CGraph::CmdGrowRange<1>, true);
    commands.emplace_back(this, &CGraph::CmdShiftRangeDown<2>, true);
    commands.emplace_back(this, &CGraph::CmdShiftRangeUp<2>, true);
    commands.emplace_back(this, &CGraph::CmdShrinkRange<2>, true);
    commands.emplace_back(this, &CGraph::CmdGrowRange<2>, true);
    commands.emplace_back(this, &CGraph::CmdRunExtraCommand, false);
    commands.emplace_back(this, &CGraph::CmdReloadLimits, false);
}

CGraph::~CGraph()
{
    // Graphs are rebuilt while a key map may hold their commands.
    for (const Command& command : commands) {
        // This has to run while the commands still exist, since the address is what the key bar
        // compares. Otherwise a key could call into a destroyed graph.
        widgets::FnKeyBar::ForgetHandler(&command);
    }
    // The window ends before the members it draws with.
    DestroyWindow();
}

// ---- virtual operations: base answers ------------------------------------------------------------

void CGraph::Init() {}
void CGraph::StopAutoCursor(bool alsoLinked) { (void)alsoLinked; }
bool CGraph::IsAutoCursor() { return false; }
void CGraph::RunExtraCommand() {}
bool CGraph::IsCompatibleWith(CGraph* other)
{
    (void)other;
    return true;
}
bool CGraph::HasProperties() { return true; }
// The general questions here and below combine the single directions. A derived graph overrides
// just the directions it supports, and the combined answer follows; the base directions all say
// no.
bool CGraph::CanChangeDelta() { return CanIncreaseDelta() || CanDecreaseDelta(); }
bool CGraph::CanDecreaseDelta() { return false; }
bool CGraph::CanIncreaseDelta() { return false; }
bool CGraph::CanShiftRange(int range) { return CanShiftRangeUp(range) || CanShiftRangeDown(range); }
bool CGraph::CanResizeRange(int range) { return CanGrowRange(range) || CanShrinkRange(range); }
bool CGraph::CanMoveCursor() { return CanCursorRight() || CanCursorLeft(); }
bool CGraph::CanZoom() { return CanZoomX() || CanZoomY() || CanZoomZ(); }
bool CGraph::CanMove() { return CanMoveX() || CanMoveY() || CanMoveZ(); }
bool CGraph::CanZoomX() { return CanZoomInX() || CanZoomOutX(); }
bool CGraph::CanZoomY() { return CanZoomInY() || CanZoomOutY(); }
// There is no separate flag for the axis: a graph that can zoom in Z in either direction counts as
// having one.
bool CGraph::HasZAxis() { return CanZoomZ(); }
bool CGraph::CanZoomZ() { return CanZoomInZ() || CanZoomOutZ(); }
bool CGraph::CanMoveX() { return CanMoveLeftX() || CanMoveRightX(); }
bool CGraph::CanMoveY() { return CanMoveUpY() || CanMoveDownY(); }
bool CGraph::CanMoveZ() { return CanMoveDownZ() || CanMoveUpZ(); }
bool CGraph::CanCursorRight() { return false; }
bool CGraph::CanCursorLeft() { return false; }
bool CGraph::CanZoomInX() { return false; }
bool CGraph::CanZoomOutX() { return false; }
bool CGraph::CanZoomInY() { return false; }
bool CGraph::CanZoomOutY() { return false; }
bool CGraph::CanMoveLeftX() { return false; }
bool CGraph::CanMoveRightX() { return false; }
bool CGraph::CanMoveUpY() { return false; }
bool CGraph::CanMoveDownY() { return false; }
bool CGraph::CanZoomInZ() { return false; }
bool CGraph::CanZoomOutZ() { return false; }
bool CGraph::CanMoveDownZ() { return false; }
bool CGraph::CanMoveUpZ() { return false; }
bool CGraph::SpareQuery() { return false; }
bool CGraph::SupportsLimits() { return false; }
void CGraph::SpareNotify() {}
double* CGraph::GetCursorData() { return buffer ? buffer->GetMainArray() : nullptr; }
int CGraph::GetCursorMax() { return buffer ? buffer->GetViewState().max : 0; }
int CGraph::GetCursorMin() { return buffer ? buffer->GetViewState().min : 0; }
SignalWindow* CGraph::GetCursorRenderer() { return nullptr; }
double* CGraph::GetExtraValuePtr() { return nullptr; }
int* CGraph::GetExtraIndexPtr() { return nullptr; }
bool CGraph::HasExtraProperty() { return false; }
// Points into the buffer's own view state, so writing through it moves the cursor for everything
// that reads that state. Null without a buffer.
std::int32_t* CGraph::GetCursorPtr() { return buffer ? &buffer->GetViewState().cursor : nullptr; }
int CGraph::GetLineMin() { return buffer ? buffer->GetViewState().min : 0; }
int CGraph::GetLineMax() { return buffer ? buffer->GetViewState().max : 0; }
std::wstring CGraph::GetXLabel() { return xLabel; }
SignalWindow* CGraph::GetPropertiesRenderer() { return GetCursorRenderer(); }
std::int32_t* CGraph::GetBandCursorPtr() { return nullptr; }
int CGraph::GetBandMax() { return 0; }
int CGraph::GetBandMin() { return 0; }
std::wstring CGraph::GetBandLabel() { return {}; }
SignalWindow* CGraph::GetBandRenderer() { return nullptr; }
void CGraph::FollowBandCursor() {}
LineWindow* CGraph::GetBandWindow() { return nullptr; }
// Three zeros stand for no band window, matching the null from GetBandWindow.
void CGraph::GetBandWindowInfo(int& first, int& last, int& pixels) { first = last = pixels = 0; }
void CGraph::DecreaseDelta(int step) { (void)step; }
void CGraph::IncreaseDelta(int step) { (void)step; }
void CGraph::ZoomInY() {}
void CGraph::ZoomOutY() {}
void CGraph::MoveUpY(int step) { (void)step; }
void CGraph::MoveDownY(int step) { (void)step; }
void CGraph::ZoomInZ() {}
void CGraph::ZoomOutZ() {}
void CGraph::MoveDownZ() {}
void CGraph::MoveUpZ() {}
void CGraph::ApplyXWindow() {}
bool CGraph::HasBand() { return false; }
void CGraph::Recompute() {}
void CGraph::BuildCurves() {}
bool CGraph::HasData() { return buffer && buffer->IsFilled(); }
// A block that already has an average or some elapsed time is drawn even if status bits are set.
// The message replaces the curves just for a block that has neither.
bool CGraph::DrawsOverMessage()
{
    if (!buffer) {
        return false;
    }
    const BlockHeader& h = buffer->GetCurrentHeader();
    return h.averages > 0 || h.elapsedSeconds > 0;
}
void CGraph::OnDrawNoData() {}
void CGraph::SetTimeRange(double from, double to) { (void)from, (void)to; }
void CGraph::ResetViewState() {}
SignalWindow* CGraph::GetTrendRenderer() { return nullptr; }
int CGraph::SpareValueA() { return 0; }
int CGraph::SpareValueB() { return 0; }

// ---- reading the buffer ---------------------------------------------------------------------------

void CGraph::ReadBuffer()
{
    // Fills the texts, channels, colours and unit that the drawing steps use later. Each of them
    // is cleared or assigned anew, so nothing remains from earlier settings. Refresh calls this
    // under the buffer's mutex.
    if (!buffer) {
        return;
    }
    channelText.SetBuffer(buffer);
    const DataCellTypeParam& settings = buffer->GetCurrentSettings();
    const bool storedName = IsStoredNameKind(settings);

    targetCountText.clear();
    if (const std::uint32_t* count = settings.GetNumAvgConst(); count && !storedName) {
        bool counts = true;
        // For time and orbit blocks a set flag suppresses the count. A flag that is missing from
        // the settings is treated as not set.
        if (settings.dataType == DATA_TYPE_TIME || settings.dataType == DATA_TYPE_ORBIT) {
            const bool* waveformAveraging = settings.GetTrigControlConst();
            counts = waveformAveraging == nullptr || !*waveformAveraging;
        }
        // A stored count of 0 is treated as 1. A single average is shown as "1" when the graph is
        // one of several, and left out when it is solo.
        const std::uint32_t n = std::max<std::uint32_t>(*count, 1);
        if (counts && (n > 1 || !solo)) {
            targetCountText = std::to_wstring(n);
        }
    }

    targetTimeText.clear();
    if (settings.dataType == DATA_TYPE_DENSITY || settings.dataType == DATA_TYPE_MIN_MAX) {
        const std::uint32_t seconds = settings.GetDurationSecondsValue();
        if (seconds > 0) {
            targetTimeText = utils::FormatDuration(seconds * 1000U);
        }
    }

    if (storedName) {
        const MeasDefinition& definition = buffer->GetDefinition();
        // The stored name is bytes in the code page recorded with the definition, so it has to be
        // converted with that page.
        title = MultiByteToCString(std::string(definition.Name()).c_str(), static_cast<int>(definition.codePage));
    } else {
        title = FormatMeasurementDescription(settings, true, false);
    }

    channels.clear();
    curveColours.clear();
    const int channelCount = settings.GetChannelCount();
    const std::uint8_t* channelFields[3] = {settings.GetChannelConst(), settings.GetChannel2Const(),
                                            settings.GetChannel3Const()};
    // Absent channel fields are skipped and later channels move up, so positions in the list have
    // no gaps. Colours repeat after four channels: channel 5 gets the colour of channel 1.
    for (int i = 0; i < channelCount && i < 3; ++i) {
        if (channelFields[i] != nullptr) {
            channels.push_back(*channelFields[i]);
            curveColours.push_back(&Metrics().Signal(*channelFields[i] % 4));
        }
    }

    const std::int32_t type = settings.GetEffectiveKind();
    if (type == DATA_TYPE_SPEED || type == DATA_TYPE_FRESP || type == DATA_TYPE_SMAX || type == DATA_TYPE_PHASE_SHIFT ||
        type == DATA_TYPE_COMPLEX_SMAX) {
        // These kinds use the general colour instead of a channel's. The channel list stays,
        // because the status message still needs it.
        curveColours.clear();
    }
    // Guarantees at least one colour after reading, also for blocks without a channel.
    if (curveColours.empty()) {
        curveColours.push_back(&Metrics().signalGeneral);
    }

    // A density has two units: its own goes to the values, and the unit of the measured quantity
    // labels the x axis. The density unit may be missing, which counts as no unit.
    unitRecord = settings.dataType == DATA_TYPE_DENSITY ? settings.GetDensityUnit() : &settings.GetUnitOrNone();
    noUnit = unitRecord == nullptr || unitRecord->IsNone();
    unitText = noUnit ? std::wstring() : UnitToText(unitRecord);
    if (settings.dataType == DATA_TYPE_DENSITY) {
        xLabel = UnitToText(&settings.GetUnitOrNone());
    }
}

// ---- life and placement ---------------------------------------------------------------------------

bool CGraph::Create(Window* parent, DataBuffer* attached)
{
    // A graph without a buffer still gets its window, with id 0, and skips the reading steps.
    buffer = attached;
    if (!CWndDoubleBuffer::Create(parent, {}, buffer ? buffer->GetPointId() : 0)) {
        return false;
    }
    if (buffer) {
        buffer->GetViewState().count = 0;
        ReadBuffer();
        BuildCurves();
        CheckLimitsFile();
    }
    return true;
}

void CGraph::ShowHeader(bool shown)
{
    if (headerShown == shown) {
        return;
    }
    headerShown = shown;
    if (IsLive()) {
        const gui::Rect client = ClientRect();
        // The header takes one line of height from the plot, so switching it needs a new layout
        // and not just a repaint. Without a live window only the flag is kept.
        Layout(client.Width(), client.Height());
        Invalidate();
    }
}

void CGraph::Refresh()
{
    MemoryDc().SetBkColor(Metrics().Colour(SchemeColour::Background));
    headerTextColour = Metrics().Colour(SchemeColour::TextSelected);
    if (!buffer) {
        return;
    }
    // Held until the end, so that reading, recomputing and drawing all work on the same block. The
    // buffer test comes earlier because the mutex belongs to the buffer.
    std::lock_guard lock(buffer->Mutex());
    channelText.Refresh();
    ReadBuffer();
    BuildCurves();
    limitsChecked = false;
    Recompute();
    if (shown) {
        if (!backgroundOnlyWithoutData || buffer->IsFilled()) {
            Redraw();
        } else {
            // With this setting an unfilled buffer shows background and frame only, without the
            // note that Redraw would write.
            MemoryDc().FillRect(ClientRectangle(), Metrics().graphBrushes.background);
            DrawFrame();
            Invalidate(false);
        }
    }
    // Cleared after the recomputation and still under the lock, so a change made under the same
    // lock later sets the mark again and is not lost.
    buffer->SetChanged(false);
}

void CGraph::Redraw()
{
    gui::MemoryDc& dc = MemoryDc();
    dc.FillRect(ClientRectangle(), Metrics().graphBrushes.background);
    // Alignment, font and colour are set anew for every picture, since earlier drawing steps may
    // have left others in the memory context.
    dc.SetTextAlign(TA_LEFT | TA_TOP);
    dc.Select(*headerFont);
    dc.SetTextColor(headerTextColour);
    if (HasData()) {
        bool draw = DrawsOverMessage();
        if (!draw) {
            // A message that is already present is reused. If building one yields nothing, the
            // curves are drawn even though the block has no averages and no elapsed time.
            if (statusMessage.empty()) {
                BuildStatusMessage();
            }
            draw = statusMessage.empty();
        }
        if (draw) {
            DrawCurves();
        } else {
            DrawMessage();
        }
    } else {
        DrawNoData();
    }
    // Header and frame come after the contents, so they lie on top of whatever the curves or notes
    // painted there.
    DrawHeader();
    DrawFrame();
    if (IsLive()) {
        Invalidate(true);
    }
}

void CGraph::RedrawUnderLock(bool lock, bool notifyLinked)
{
    // A hidden graph, or one without a buffer, returns before the linked graphs are told. Pass
    // false for lock when the caller already holds the buffer's mutex.
    if (!shown || !buffer) {
        return;
    }
    {
        // Deferred, so the guard unlocks only what it has locked itself and leaves a caller's lock
        // alone.
        std::unique_lock guard(buffer->Mutex(), std::defer_lock);
        if (lock) {
            guard.lock();
        }
        if (buffer->IsChanged()) {
            limitsChecked = false;
            Recompute();
        }
        Redraw();
        buffer->SetChanged(false);
    }
    // Outside the block above on purpose: the mutex taken there is released before the linked
    // graphs react.
    if (notifyLinked) {
        NotifyLinkedGraphs();
    }
}

void CGraph::ShowAt(const Rect& rect, int index)
{
    graphIndex = index;
    // Set before the move, because Layout draws only a graph that is marked as shown. HideGraph
    // clears the mark before its move for the same reason.
    shown = true;
    // The index starts at 0, so graph 0 gets the prefix "1 ". A title set through SetTitleText
    // replaces the number.
    titlePrefix = customTitleSet ? customTitle : std::to_wstring(index + 1) + L" ";
    Move(rect);
    Show(true);
}

void CGraph::HideGraph(int index)
{
    graphIndex = index;
    shown = false;
    Move({});
    Show(false);
}

void CGraph::SetShown(bool isActive, bool isHighlighted)
{
    // Sets the active and highlighted marks, not the shown one. Equal marks return early and save
    // a complete redraw.
    if (active == isActive && highlighted == isHighlighted) {
        return;
    }
    active = isActive;
    highlighted = isHighlighted;
    headerTextColour = Metrics().Colour(SchemeColour::TextSelected);
    RedrawUnderLock(true, false);
}

void CGraph::SetTitleText(const std::wstring& text)
{
    // Kept apart from the prefix, so that a later ShowAt uses it again instead of the number.
    // Nothing is redrawn here.
    customTitle = text;
    titlePrefix = text;
    customTitleSet = true;
}

Window* CGraph::GetParentGraphWnd() const
{
    Window* parent = Parent();
    // The parent is recognised by its class name; any other parent gives null.
    return parent && parent->ClassName() == L"CGraphWnd" ? parent : nullptr;
}

double CGraph::GetShownSpeed() const
{
    if (!buffer) {
        return 0.0;
    }
    // An override on the buffer wins over the speed stored with the block. Zero is the answer
    // without a buffer, and BuildSpeedText shows it as a dash.
    return buffer->HasSpeedOverride() ? buffer->GetSpeedOverride() : buffer->GetCurrentHeader().speed;
}

// ---- layout ---------------------------------------------------------------------------------------

void CGraph::Layout(int width, int height)
{
    gui::MemoryDc& dc = MemoryDc();
    const Font old = dc.Select(*headerFont);
    // Measured with the header font, hence the temporary selection. DrawHeader also uses this
    // height for a notice when the header is hidden.
    lineHeight = widgets::GetTextHeight(dc) + 4;
    dc.Select(old);
    int left = 0;
    int top = topMargin;
    int right = width - rightMargin;
    int bottom = height;
    if (framed) {
        left = GRAPH_FRAME_WIDTH;
        // Margin and frame overlap and are not added: a margin of 10 with a frame of 3 keeps 10
        // pixels free, a margin of 0 keeps 3.
        top = std::max(topMargin, GRAPH_FRAME_WIDTH);
        right = width - std::max(rightMargin, GRAPH_FRAME_WIDTH);
        bottom = height - GRAPH_FRAME_WIDTH;
    }
    // Starts with no height and grows by a line only if the header is shown. DrawHeader recognises
    // a hidden header by this empty height.
    headerRect = {left, top, right, top};
    int plotTopEdge = top;
    if (headerShown) {
        headerRect.bottom += lineHeight;
        plotTopEdge += lineHeight;
    }
    textArea.SetArea({left, plotTopEdge, right, bottom}, 0, false);
    plotLeft = left;
    plotRight = right;
    plotTop = plotTopEdge;
    plotBottom = bottom;
    // Called after the text area and the plot edges are set, so a derived layout can rely on them.
    LayoutPlot(left, right, plotTopEdge, bottom, lineHeight);
    if (buffer && shown) {
        RedrawUnderLock(true, false);
    }
}

// ---- redraw steps ---------------------------------------------------------------------------------

bool CGraph::CheckDrawable()
{
    // Returns true when the caller may draw curves. On false the replacement, note or message, has
    // already been drawn here.
    if (!buffer || !buffer->IsFilled()) {
        DrawNoData();
        return false;
    }
    const BlockHeader& h = buffer->GetCurrentHeader();
    if (h.averages == 0 && h.elapsedSeconds == 0) {
        if (!statusMessage.empty()) {
            DrawMessage();
            return false;
        }
        BuildStatusMessage();
        if (!statusMessage.empty()) {
            DrawMessage();
            return false;
        }
    }
    return true;
}

void CGraph::DrawLegendOrUnit()
{
    gui::MemoryDc& dc = MemoryDc();
    // The legend has priority; the unit line appears only when the legend is empty.
    if (!legend.IsEmpty()) {
        legend.Layout();
        const Rect plot = textArea.PlotRect();
        const std::vector<utils::Rect> rects = legend.CellRects(plot.left, plot.top);
        const auto& placements = legend.Placements();
        // Cells and rectangles are paired by index, and both lengths are tested. Cells of another
        // type are passed over by the cast below.
        for (std::size_t i = 0; i < placements.size() && i < rects.size(); ++i) {
            if (const auto* cell = dynamic_cast<const GraphLegendCell*>(placements[i].cell.get())) {
                cell->Draw(dc, rects[i]);
            }
        }
    } else if (!unitText.empty()) {
        const Font old = dc.Select(*smallFont);
        textArea.DrawTextLineLeft(dc, L"U:" + unitText, 0);
        dc.Select(old);
    }
}

void CGraph::DrawMessage()
{
    gui::MemoryDc& dc = MemoryDc();
    const COLORREF old = dc.SetTextColor(statusColour);
    const int oldMode = dc.SetBkMode(TRANSPARENT);
    textArea.DrawNote(dc, statusMessage, {});
    dc.SetBkMode(oldMode);
    dc.SetTextColor(old);
    // Comes after the colour is put back, so that the unit is not written in the status colour.
    DrawLegendOrUnit();
}

void CGraph::DrawNoData()
{
    // Runs before the detail text is read, so a derived graph can still set it in this hook.
    OnDrawNoData();
    gui::MemoryDc& dc = MemoryDc();
    std::wstring text = texts::Error.NoData;
    if (!noDataDetail.empty()) {
        text += L" - " + noDataDetail;
    }
    const int oldMode = dc.SetBkMode(TRANSPARENT);
    textArea.DrawNote(dc, text, {});
    dc.SetBkMode(oldMode);
    DrawLegendOrUnit();
}

void CGraph::BuildStatusMessage()
{
    statusMessage.clear();
    if (!buffer) {
        return;
    }
    const std::uint32_t status = buffer->GetCurrentHeader().status;
    if (status == 0) {
        return;
    }
    std::wstring message;
    // The first matching row wins and ends the search: a status of 0x8001 reports the stream text
    // and leaves out the overload of the first channel.
    for (const StatusRow& row : HEAD_ROWS) {
        if ((status & row.flag) != 0) {
            message = texts::Error.*row.text;
            break;
        }
    }
    if (message.empty()) {
        // A list can be empty although a bit is set, namely when no channel has that position; the
        // search then goes on to the next cause. Bits that match nothing leave the message empty.
        if (std::wstring icp = ChannelList(status, ICP_BITS, channels); !icp.empty()) {
            message = texts::Error.Icp + L" " + icp;
        } else if (std::wstring overload = ChannelList(status, OVERLOAD_BITS, channels); !overload.empty()) {
            message = texts::Error.Overload + L" " + overload;
        } else if ((status & 0x80) != 0) {
            // One bit covers two cases, told apart by the measured speed: above zero it is too
            // low, otherwise there is none.
            message = buffer->GetCurrentHeader().speed > 0.0 ? texts::Error.LoSpeed : texts::Error.NoSpeed;
        } else {
            for (const StatusRow& row : TAIL_ROWS) {
                if ((status & row.flag) != 0) {
                    message = texts::Error.*row.text;
                    break;
                }
            }
        }
    }
    statusMessage = message;
    if (!statusMessage.empty()) {
        statusColour = Metrics().Colour(SchemeColour::TextError);
    }
}

void CGraph::BuildAveragingText()
{
    averagingText.clear();
    if (!headerShown || !averagingShown || !buffer) {
        return;
    }
    const BlockHeader& h = buffer->GetCurrentHeader();
    if (!targetTimeText.empty()) {
        // A negative elapsed time is raised to 0 before the conversion, as it would otherwise
        // become a huge unsigned number.
        const auto ms = static_cast<std::uint32_t>(std::max(0, h.elapsedSeconds)) * 1000U;
        // A target time has priority over a target count. The count form reads "3/10" after three
        // of ten averages.
        averagingText = platform::FormatWide(L"%s / %s", utils::FormatDuration(ms), targetTimeText);
    } else if (!targetCountText.empty()) {
        averagingText = platform::FormatWide(L"%d/%s", h.averages, targetCountText);
    }
}

void CGraph::BuildSpeedText()
{
    // With a hidden header the previous text is left as it is; the clearing below happens only for
    // a visible one.
    if (!headerShown) {
        return;
    }
    speedText.clear();
    if (!speedShown || !buffer) {
        return;
    }
    const DataCellTypeParam& settings = buffer->GetCurrentSettings();
    if (settings.IsSpeedKind() || settings.IsBinaryInputKind() || IsStoredNameKind(settings)) {
        return;
    }
    const double s = GetShownSpeed();
    if (s != 0.0) {
        speedText = FormatSpeed(s, ReadDisplaySettings().precisionGraph, true) + GetSpeedUnitText();
    } else {
        speedText = L"-" + GetSpeedUnitText();
    }
}

std::wstring CGraph::GetHeaderTitleText() const
{
    // The automatic prefix ends with a space and the channel name begins with one, so the parts
    // are joined without adding any.
    std::wstring text = (titlePrefixShown ? titlePrefix : std::wstring()) + title;
    if (channelNameShown) {
        text += channelText.GetText();
    }
    return text;
}

std::wstring CGraph::GetHeaderRightText() const
{
    // The semicolon appears only between two texts; if one is empty the other stands alone.
    if (!averagingText.empty() && !speedText.empty()) {
        return averagingText + L";" + speedText;
    }
    return averagingText.empty() ? speedText : averagingText;
}

std::wstring CGraph::GetProgressText() const
{
    return buffer && buffer->IsLongMeasurement() && progressText.HasValue() ? progressText.GetText() : std::wstring();
}

void CGraph::RedrawHeader()
{
    // The header rectangle lies inside the frame, so this strip can be repainted without drawing
    // frame or curves again.
    MemoryDc().FillRect(headerRect, Metrics().graphBrushes.background);
    DrawHeader();
    if (IsLive()) {
        Invalidate(false);
    }
}

void CGraph::DrawHeader()
{
    gui::MemoryDc& dc = MemoryDc();
    dc.SetTextAlign(TA_LEFT | TA_TOP);
    const Font oldFont = dc.Select(*headerFont);
    const COLORREF oldColour = dc.SetTextColor(headerTextColour);
    const int oldMode = dc.SetBkMode(TRANSPARENT);
    if (headerShown) {
        Rect r = headerRect;
        dc.DrawText(GetHeaderTitleText(), r, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        // Averages and speed are shown for a filled buffer only, whereas the progress text is
        // added independently of that.
        std::wstring right = buffer && buffer->IsFilled() ? GetHeaderRightText() : std::wstring();
        // A long measurement's countdown leads, also before its first block.
        if (const std::wstring progress = GetProgressText(); !progress.empty()) {
            right = right.empty() ? progress : progress + L";" + right;
        }
        if (!right.empty()) {
            Rect rr = headerRect;
            dc.DrawText(right, rr, DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        }
    }
    // The notice is painted opaque over the right part of the header, so that it stays readable
    // above the texts drawn there.
    if (!noticeText.empty()) {
        dc.Select(Metrics().Font(widgets::GUI_FONT_LARGE_VALUE));
        dc.SetBkMode(OPAQUE);
        dc.SetTextColor(Metrics().Colour(SchemeColour::TextError));
        const COLORREF oldBk = dc.SetBkColor(Metrics().Colour(SchemeColour::Background));
        Rect r = headerRect;
        // A hidden header has a rectangle without height, so the notice borrows one line from the
        // top of the plot.
        if (r.bottom <= r.top) {
            r.bottom = r.top + lineHeight;
        }
        dc.DrawText(noticeText, r, DT_RIGHT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP);
        dc.SetBkColor(oldBk);
    }
    dc.SetBkMode(oldMode);
    dc.SetTextColor(oldColour);
    dc.Select(oldFont);
}

void CGraph::DrawFrame()
{
    gui::MemoryDc& dc = MemoryDc();
    if (framed) {
        const Brush* brush = &Metrics().graphBrushes.graphNotSelected;
        // The channel colour goes before the selection colour, so with this setting the frame does
        // not show whether the graph is active. The list is empty until a buffer has been read,
        // hence the test.
        if (frameInChannelColour && !curveColours.empty() && curveColours.front()) {
            brush = &curveColours.front()->brush;
        } else if (active && highlighted) {
            brush = &Metrics().graphBrushes.graphSelected;
        }
        dc.FrameRegion(FrameRegion(), *brush, GRAPH_FRAME_WIDTH, GRAPH_FRAME_WIDTH);
    }
    // Leaves neutral objects selected, so the next drawing step has to choose its own brush and
    // pen.
    dc.Select(Brush::Hollow());
    dc.Select(Pen::NullPen());
}

// ---- limits file ----------------------------------------------------------------------------------

void CGraph::CheckLimitsFile()
{
    if (!buffer || !buffer->GetAlarmLimits()) {
        return;
    }
    const BufferAlarmLimits& limits = *buffer->GetAlarmLimits();
    const int code = limits.GetResult();
    // Code 0 means the limits were read: the file name appears as a notice until the timer removes
    // it. Every other code goes on to the error box.
    if (code == 0) {
        noticeText = utils::GetFileName(limits.GetFileName());
        if (IsLive()) {
            SetTimer(GRAPH_NOTICE_TIMER, GRAPH_NOTICE_MS);
        }
        return;
    }
    std::wstring message;
    // Not every code has an error object; the heading with the file name is shown in any case.
    if (const auto error = utils::MakeError(code)) {
        message = error->GetText(L"\n");
    }
    if (code == BufferAlarmLimits::RESULT_LINE_FAULT) {
        message += platform::FormatWide(L" (line %d)", limits.GetErrorLine());
    }
    const std::wstring heading = platform::FormatWide(L"%s (%s)", texts::Messages.ErrReadFile, limits.GetFileName());
    // The log is the fallback when the error box could not be shown.
    if (!utils::ErrorMessageBox().Call(heading, message, 0)) {
        appLog.WriteFormatted(0, L"CGraph::CheckLimitsFile: %s: %s", heading, message);
    }
}

void CGraph::OnTimer(UINT id)
{
    if (id != GRAPH_NOTICE_TIMER) {
        CWndDoubleBuffer::OnTimer(id);
        return;
    }
    // The timer is stopped first, so the notice is removed once and not again at each interval.
    // Refresh then repaints the header without it. An exception is logged here and does not leave
    // the message handler.
    KillTimer(GRAPH_NOTICE_TIMER);
    noticeText.clear();
    try {
        Refresh();
    } catch (const std::exception& e) {
        appLog.WriteFormatted(0, L"CGraph::OnTimer: %s", Utf8ToCString(e.what()));
    }
}

// ---- mouse ----------------------------------------------------------------------------------------

void CGraph::OnLButtonDown(Point p)
{
    // With the capture the moves of a drag arrive even when the pointer leaves the window;
    // OnLButtonUp gives it back.
    SetCapture();
    pressPoint = p;
    if (view) {
        // Without data the view gets the point (-1, -1) instead of the real position.
        view->ButtonDown(buffer && buffer->IsFilled() ? p : Point{-1, -1});
    }
    // In a group the first click only activates the graph, by a message to the parent carrying the
    // graph's index; the cursor moves with the next click.
    if (active || solo) {
        try {
            PlaceCursorAt(p);
        } catch (const std::exception& e) {
            appLog.WriteFormatted(0, L"CGraph::OnLButtonDown: %s", Utf8ToCString(e.what()));
        }
    } else if (Parent()) {
        Parent()->Post(WM_GRAPH_ACTIVATE, 0, graphIndex);
    }
}

void CGraph::OnLButtonUp(Point p)
{
    (void)p;
    if (GetCapture() == this) {
        ReleaseCapture();
    }
}

void CGraph::OnLButtonDblClk(Point p)
{
    (void)p;
    SetCapture();
    if (Parent()) {
        Parent()->Post(WM_GRAPH_DOUBLE_CLICK, 0, graphIndex);
    }
}

LRESULT CGraph::WindowProc(const Msg& msg)
{
    if (msg.id != WM_MOUSEMOVE) {
        return CWndDoubleBuffer::WindowProc(msg);
    }
    // Coalesced: a move is dropped while the window waits for paint or a newer move is queued.
    Ui* ui = Ui::Get();
    // Bit 1 of wParam is the left button, so moves without it are ignored. The view is tested here
    // because OnDragTo uses it without a test.
    if (IsUpdatePending() || (ui && ui->IsMessageWaiting(handle(), WM_MOUSEMOVE)) || (msg.wParam & 1) == 0 || !view) {
        return 0;
    }
    // The coordinates are signed 16-bit values: during a captured drag a point left of the window
    // arrives as 0xffff and must become -1, not 65535.
    OnDragTo(Point{static_cast<std::int16_t>(msg.lParam & 0xffff), static_cast<std::int16_t>((msg.lParam >> 16) & 0xffff)});
    return 0;
}

void CGraph::OnDragTo(Point p)
{
    // Moving the visible window goes before moving the cursor, so a graph that is zoomed in is
    // dragged along and its cursor stays.
    if (CanMove()) {
        ApplyViewChange(L"CGraph::OnMouseMove", [&] { return view->Drag(pressPoint, p); });
    } else if (CanMoveCursor()) {
        try {
            PlaceCursorAt(p);
        } catch (const std::exception& e) {
            appLog.WriteFormatted(0, L"CGraph::OnMouseMove: %s", Utf8ToCString(e.what()));
        }
    }
}

bool CGraph::OnMouseWheel(int delta, Point screen)
{
    Ui* ui = Ui::Get();
    // A dropped step also returns true and so counts as handled. Like the moves, steps are skipped
    // while a repaint or a newer wheel message is waiting.
    if (IsUpdatePending() || (ui && ui->IsMessageWaiting(handle(), WM_MOUSEWHEEL)) || !CanZoom() || !view) {
        return true;
    }
    const Point p = ScreenToClient(screen);
    // A step away from the user (positive delta) shows more detail.
    const double factor = delta <= 0 ? 5.0 / 6.0 : 1.2;
    ApplyViewChange(L"CGraph::OnMouseWheel", [&] { return view->Zoom(p, factor, factor); });
    return true;
}

void CGraph::ApplyViewChange(const wchar_t* where, const std::function<bool()>& change)
{
    if (!buffer) {
        return;
    }
    bool changed = false;
    try {
        std::lock_guard lock(buffer->Mutex());
        // The change runs under the buffer's mutex and reports whether it had an effect. If not,
        // nothing is drawn and nobody is told, which keeps a drag at the edge cheap.
        changed = change();
        if (changed) {
            if (shown) {
                // New data may have arrived since the last picture; it is recomputed first so that
                // the new view does not show old results.
                if (buffer->IsChanged()) {
                    limitsChecked = false;
                    Recompute();
                }
                Redraw();
            }
            buffer->SetChanged(false);
        }
    } catch (const std::exception& e) {
        appLog.WriteFormatted(0, L"%s: %s", where, Utf8ToCString(e.what()));
        return;
    }
    // The lock ended with the try block, so linked graphs and the top window are told without it.
    // After an exception the early return keeps them from being told at all.
    if (changed) {
        NotifyLinkedGraphs();
        if (Ui* ui = Ui::Get(); ui && ui->Top()) {
            ui->Top()->Post(WM_GRAPH_VIEW_CHANGED, 2, 0);
        }
    }
}

}  // namespace k6120
