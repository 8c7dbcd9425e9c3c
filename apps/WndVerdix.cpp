/*
 * Stacks the result graph, an optional order strip, the spectrum and a text panel, and keeps them
 * in step with the setup's buffers. CreateChildren has to succeed first; until m_children is set,
 * layout and refreshes leave the parts alone. Both refresh paths take the diagnosis into m_result
 * through UpdateSpectrumRange and then fill the text panel from it. Refresh re-reads everything,
 * while OnTimerRefresh recomputes a graph only when its buffer has changed.
 */
#include "apps/WndVerdix.hpp"

#include "buffers/BufferKinds.hpp"
#include "buffers/DataBuffer.hpp"
#include "instrument/ColourScheme.hpp"
#include "widgets/GdiResourceSet.hpp"
#include "widgets/GuiMetrics.hpp"

#include <mutex>

namespace {

constexpr gui::UINT TEXT_ID = 100;
constexpr int TEXT_LINES = 4;

gui::COLORREF Background() { return widgets::GetGuiMetrics().Colour(SchemeColour::Background); }

}  // namespace

void RefreshGraphIfNew(k6120::CGraph& graph)
{
    k6120::DataBuffer* buffer = graph.GetBuffer();
    if (buffer == nullptr) {
        return;
    }
    std::lock_guard lock(buffer->Mutex());
    if (buffer->IsChanged()) {
        graph.ResetViewState();
        // A graph without a window leaves the flag set, so the new data is still pending when it
        // gets one.
        if (graph.IsLive()) {
            graph.Recompute();
            graph.Redraw();
            buffer->SetChanged(false);
        }
        return;
    }
    // A long measurement between its blocks: only the countdown in the header moves. The graph
    // keeps the value even without a window, so it is not drawn again for the same value later.
    if (buffer->IsLongMeasurement() && graph.UpdateProgress(buffer->GetProgressValue()) && graph.IsLive()) {
        graph.RedrawHeader();
    }
}

WndVerdix::WndVerdix(VerdixSetup* setup) : m_setup(setup) {}

WndVerdix::~WndVerdix() = default;

bool WndVerdix::CreateChildren()
{
    if (m_setup == nullptr || !m_setup->GetVerdix()) {
        return false;
    }
    // The spectrum: speed harmonics, no cursor, no graph number, no "1" averaging count.
    m_spectrumGraph.titlePrefixShown = false;
    m_spectrumGraph.cursorShown = false;
    m_spectrumGraph.solo = true;
    m_orderGraph.titlePrefixShown = false;
    m_verdixGraph.framed = false;
    m_verdixGraph.headerShown = false;
    m_verdixGraph.titlePrefixShown = false;
    m_textPanel.SetFramed(true);
    m_textPanel.SetTextColour(widgets::GetGuiMetrics().Colour(SchemeColour::TextSelected));
    m_textPanel.SetFont(widgets::GetGuiMetrics().Font(widgets::GUI_FONT_DIALOG));
    // The sentences are long: they wrap inside the panel.
    m_textPanel.SetFormat(gui::DT_VCENTER | gui::DT_WORDBREAK);

    m_children = m_verdixGraph.Create(this, m_setup->buffer.get()) &&
                 m_spectrumGraph.Create(this, m_setup->GetSub(2)) && m_orderGraph.Create(this, m_setup->GetSub(3)) &&
                 m_textPanel.Create(this, gui::Rect{}, TEXT_ID);
    if (!m_children) {
        return false;
    }
    m_verdixGraph.Init();
    m_spectrumGraph.Init();
    m_orderGraph.Init();
    Enable(false);
    Layout(Width(), Height());
    return true;
}

void WndVerdix::Layout(int width, int height)
{
    k6120::CWndDoubleBuffer::Layout(width, height);
    if (!m_children || width <= 0 || height <= 0) {
        return;
    }
    const int h = widgets::GetFontHeight(widgets::GetGuiMetrics().Font(widgets::GUI_FONT_GRAPH));
    const int textHeight = m_textPanel.HeightForLines(TEXT_LINES);
    // The result graph: its icons and the share pie need room, at least three text lines.
    const int verdixBottom = std::max(3 * h + 1, (height - textHeight) * 2 / 5);
    // With h = 14, a text panel of 60 and a height of 400, the result graph ends at 340 * 2 / 5 =
    // 136, the order strip spans 138 to 166 and the spectrum 168 to 338; without a tacho the
    // spectrum starts at 138. At a height of 150 the share would be 36, so the minimum of 43
    // applies.
    m_verdixGraph.ShowAt(gui::Rect{1, 1, width - 1, verdixBottom}, 0);
    int bottom = verdixBottom;
    if (m_setup != nullptr && m_setup->useTacho) {
        m_orderGraph.ShowAt(gui::Rect{1, verdixBottom + 2, width - 1, verdixBottom + 2 + 2 * h}, 1);
        bottom = verdixBottom + 2 + 2 * h;
    } else {
        m_orderGraph.HideGraph(1);
    }
    m_spectrumGraph.ShowAt(gui::Rect{1, bottom + 2, width - 1, height - textHeight - 2}, 2);
    m_textPanel.Move(gui::Rect{1, height - textHeight, width - 1, height});
}

void WndVerdix::Draw(gui::Dc& dc) { dc.FillSolid(ClientRectangle(), Background()); }

void WndVerdix::TakeResult()
{
    k6120::DataBufferVerdix* verdix = m_setup != nullptr ? m_setup->GetVerdix() : nullptr;
    if (verdix == nullptr) {
        m_result = {};
        return;
    }
    std::lock_guard lock(verdix->Mutex());
    m_result.Take(verdix);
}

void WndVerdix::UpdateSpectrumRange()
{
    // Comes before the early returns because both refresh paths rely on it to renew m_result, even
    // when the speed gives no range and the spectrum keeps its old one.
    TakeResult();
    const double top = VerdixSpectrumTop(m_result.GetSpeed());
    if (top <= 0.0 || !m_children) {
        return;
    }
    k6120::DataBuffer* spectrum = m_spectrumGraph.GetBuffer();
    if (spectrum == nullptr) {
        return;
    }
    std::lock_guard lock(spectrum->Mutex());
    m_spectrumGraph.SetXWindowFromValues(0.0, top);
}

void WndVerdix::Refresh()
{
    if (!m_children) {
        return;
    }
    m_verdixGraph.Refresh();
    // Runs before SetText, which needs the new m_result, and before the spectrum's Refresh, which
    // then works with the new range.
    UpdateSpectrumRange();
    m_textPanel.SetText(m_result.GetText());
    m_spectrumGraph.Refresh();
    m_orderGraph.Refresh();
    Invalidate(true);
}

void WndVerdix::OnTimerRefresh()
{
    if (!m_children) {
        return;
    }
    bool fresh = false;
    // m_setup needs no check: m_children becomes true only after CreateChildren has found it set.
    if (k6120::DataBuffer* buffer = m_setup->buffer.get()) {
        std::lock_guard lock(buffer->Mutex());
        // Read now because RefreshGraphIfNew below can clear this flag, and the text panel would
        // then miss the new result.
        fresh = buffer->IsChanged();
    }
    RefreshGraphIfNew(m_verdixGraph);
    UpdateSpectrumRange();
    if (fresh) {
        m_textPanel.SetTextIfChanged(m_result.GetText());
    }
    RefreshGraphIfNew(m_spectrumGraph);
    RefreshGraphIfNew(m_orderGraph);
}
