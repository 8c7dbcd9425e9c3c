/*
 * Drives a window with a result panel at the bottom and one of two spectra above it. CreateView
 * has to succeed first: until it sets m_created, the layout, refresh and view calls leave the
 * graphs alone. A view change goes through ShowSpectrum, which re-reads the wanted graph, swaps it
 * into the place of the shown one and sets its range from the buffer's results. Two of the three
 * views share the channel spectrum and differ in marker lines and dB range, so the current view is
 * told from those lines. Settings, results and lines are accessed here under the buffer's mutex.
 */
#include "apps/WndMca.hpp"

#include "buffers/BufferKinds.hpp"
#include "widgets/GdiResourceSet.hpp"
#include "widgets/GuiMetrics.hpp"
#include "utils/LayoutGlobals.hpp"

#include <algorithm>
#include <mutex>

namespace {

constexpr int Y_AXIS_DB = 2;
constexpr double SPECTRUM_DB_RANGE = 100.0;

void SetDbAxis(k6120::DataBuffer* buffer, double range)
{
    if (buffer == nullptr) {
        return;
    }
    std::lock_guard lock(buffer->Mutex());
    k6120::GraphSettings& graph = buffer->GetMeasSettings().extended;
    graph.axisY = Y_AXIS_DB;
    graph.rangeDb = range;
}

// A spectrum that shows the curve and its marker lines only: no cursor, no graph number and no
// running-speed marks.
void PlainSpectrum(k6120::CGraphSpectrum& graph)
{
    graph.cursorShown = false;
    graph.titlePrefixShown = false;
    graph.kindOption1 = true;
    if (k6120::DataBuffer* buffer = graph.GetBuffer()) {
        std::lock_guard lock(buffer->Mutex());
        buffer->GetMeasSettings().extended.ClearMarks();
    }
}

// Re-reads a graph whose buffer took a new block since the last look.
void RefreshIfNew(k6120::CGraph& graph)
{
    k6120::DataBuffer* buffer = graph.GetBuffer();
    // A hidden graph leaves its buffer's changed flag as it is, so a block that arrives meanwhile
    // is not marked as seen here.
    if (buffer == nullptr || !graph.shown) {
        return;
    }
    bool changed = false;
    {
        std::lock_guard lock(buffer->Mutex());
        changed = buffer->IsChanged();
    }
    if (changed) {
        graph.Refresh();
        std::lock_guard lock(buffer->Mutex());
        buffer->SetChanged(false);
    }
}

}  // namespace

WndMca::WndMca(k6120::DataBufferMca* buffer) : m_buffer(buffer), m_shownSpectrum(&m_mainSpectrum) {}

WndMca::~WndMca() = default;

bool WndMca::CreateView(gui::Window* parent, const gui::Rect& rect, gui::UINT id)
{
    if (!Create(parent, rect, id)) {
        return false;
    }
    PlainSpectrum(m_mainSpectrum);
    PlainSpectrum(m_channelSpectrum);
    m_resultGraph.titlePrefixShown = false;
    m_resultGraph.framed = false;
    m_resultGraph.headerShown = false;
    k6120::DataBuffer* main = m_buffer ? m_buffer->GetMainBuffer() : nullptr;
    k6120::DataBuffer* channel = m_buffer ? m_buffer->GetChannelBuffer(0) : nullptr;
    SetDbAxis(main, SPECTRUM_DB_RANGE);
    SetDbAxis(channel, SPECTRUM_DB_RANGE);
    // The chain stops at the first graph that fails, and m_created is then false, which turns the
    // later calls into no-ops.
    m_created = m_resultGraph.Create(this, m_buffer) && m_channelSpectrum.Create(this, channel) &&
                m_mainSpectrum.Create(this, main);
    // A second pass, now that Create has been given the buffers: the first may have found none and
    // then could not clear the marks.
    PlainSpectrum(m_mainSpectrum);
    PlainSpectrum(m_channelSpectrum);
    m_mainSpectrum.Init();
    m_channelSpectrum.Init();
    m_channelSpectrum.HideGraph(0);
    m_shownSpectrum = &m_mainSpectrum;
    // Has to follow the assignment of m_created, since Layout places nothing before that.
    Layout(Width(), Height());
    return m_created;
}

int WndMca::ResultHeight() const
{
    // The panel's own need: four rows of the diagnosis text and three (classic: three and a half)
    // heights of its smallest graph class.
    const int textLine = widgets::GetFontHeight(widgets::GetGuiMetrics().Font(widgets::GUI_FONT_DIALOG));
    const int classHeight = m_resultGraph.classHeight;
    // With a text line of 16 and a class height of 21 this gives 64 + 63 = 127 in the new style
    // and 64 + 73 = 137 in the classic one; multiplying by 7 before halving keeps the half height.
    return 4 * textLine + (layoutGlobals.IsNewStyle() ? 3 * classHeight : classHeight * 7 / 2);
}

void WndMca::Layout(int width, int height)
{
    k6120::CWndDoubleBuffer::Layout(width, height);
    if (!m_created || width <= 0 || height <= 0) {
        return;
    }
    // A small window still keeps a third of its height for the spectrum.
    const int r = std::min(ResultHeight(), height * 2 / 3);
    // With 127 wanted, a height of 300 gives the panel 127 and the spectrum 173; at a height of
    // 150 the panel is cut to 100 and the spectrum keeps 50.
    m_resultGraph.ShowAt({0, height - r, width, height}, 1);
    // Only the shown spectrum is placed; the hidden one takes over this rectangle when
    // ShowSpectrum swaps them.
    m_shownSpectrum->ShowAt({0, 0, width, height - r}, 0);
}

void WndMca::Draw(gui::Dc& dc) { dc.FillRect(ClientRectangle(), gui::Brush::Solid(SchemeBackground())); }

void WndMca::Refresh()
{
    if (!m_created) {
        return;
    }
    m_resultGraph.Refresh();
    m_mainSpectrum.Refresh();
    m_channelSpectrum.Refresh();
    Invalidate();
}

void WndMca::OnTimerRefresh()
{
    if (!m_created) {
        return;
    }
    RefreshIfNew(m_resultGraph);
    RefreshIfNew(m_mainSpectrum);
    RefreshIfNew(m_channelSpectrum);
}

bool WndMca::HasEccentricity() const
{
    if (m_buffer == nullptr) {
        return false;
    }
    std::lock_guard lock(m_buffer->Mutex());
    const k6120::DataCellTypeParam& settings = m_buffer->GetCurrentSettings();
    return settings.dataType == k6120::DATA_TYPE_MCSA && settings.block.mcsa.motorCount2 != 0;
}

bool WndMca::IsEccentricityView() const
{
    k6120::DataBuffer* channel = m_buffer ? m_buffer->GetChannelBuffer(0) : nullptr;
    // The channel spectrum serves two views, so being shown is not enough: marker list 1, which
    // SetChannelView switches opposite to list 2, decides.
    if (m_shownSpectrum != &m_channelSpectrum || channel == nullptr) {
        return false;
    }
    std::lock_guard lock(channel->Mutex());
    return channel->MarkerLines(1).IsShown();
}

bool WndMca::IsPowerQualityView() const
{
    k6120::DataBuffer* channel = m_buffer ? m_buffer->GetChannelBuffer(0) : nullptr;
    if (m_shownSpectrum != &m_channelSpectrum || channel == nullptr) {
        return false;
    }
    std::lock_guard lock(channel->Mutex());
    return channel->MarkerLines(2).IsShown();
}

void WndMca::SetChannelView(bool eccentricity)
{
    k6120::DataBuffer* channel = m_buffer ? m_buffer->GetChannelBuffer(0) : nullptr;
    if (channel == nullptr) {
        return;
    }
    std::lock_guard lock(channel->Mutex());
    channel->GetMeasSettings().extended.rangeDb = eccentricity ? ECCENTRICITY_DB_RANGE : POWER_QUALITY_DB_RANGE;
    // The rotor-bar lines belong to the eccentricity view, the line harmonics to the power
    // quality.
    channel->FrequencyMarks(1).SetShown(eccentricity);
    channel->MarkerLines(1).SetShown(eccentricity);
    channel->MarkerLines(2).SetShown(!eccentricity);
}

void WndMca::ShowRotorView()
{
    if (!m_created) {
        return;
    }
    k6120::McaResults results;
    if (m_buffer != nullptr) {
        // The results are taken out here so that the lock is gone before ShowSpectrum works on the
        // graphs.
        std::lock_guard lock(m_buffer->Mutex());
        results = m_buffer->GetResults();
    }
    ShowSpectrum(&m_mainSpectrum, results.mainViewFrom, results.mainViewTo);
}

void WndMca::ShowEccentricityView()
{
    if (!m_created) {
        return;
    }
    // Goes before ShowSpectrum, whose Refresh then reads the buffer with this view's range and
    // lines already set.
    SetChannelView(true);
    k6120::McaResults results;
    if (m_buffer != nullptr) {
        std::lock_guard lock(m_buffer->Mutex());
        results = m_buffer->GetResults();
    }
    ShowSpectrum(&m_channelSpectrum, results.rotorBarViewFrom, results.rotorBarViewTo);
}

void WndMca::ShowPowerQualityView()
{
    if (!m_created) {
        return;
    }
    SetChannelView(false);
    k6120::McaResults results;
    if (m_buffer != nullptr) {
        std::lock_guard lock(m_buffer->Mutex());
        results = m_buffer->GetResults();
    }
    ShowSpectrum(&m_channelSpectrum, 0.0, results.harmonicsViewTo);
}

void WndMca::ShowSpectrum(k6120::CGraphSpectrum* graph, double from, double to)
{
    // The graph reads its buffer and takes a new block (which sets its line window up anew) before
    // the view's range is set.
    graph->Refresh();
    if (graph != m_shownSpectrum) {
        // The rectangle is read before the old graph is hidden and handed to the new one, so a
        // swap needs no new Layout.
        const gui::Rect rect = m_shownSpectrum->NormalRect();
        m_shownSpectrum->HideGraph(0);
        graph->ShowAt(rect, 0);
        m_shownSpectrum = graph;
    }
    // The same view again only takes its settings; the layout stays.
    graph->RedrawUnderLock(true, false);
    graph->SetXWindowFromValues(from, to);
    graph->RedrawUnderLock(true, false);
}
