/*
 * Draws the recorder's live panel: a speed area, a row of DC cells and one waveform area for each
 * AC channel. The constructor fixes the channel counts and makes the windows and cells, Layout
 * places them for the client size, and Draw copies the live record under the buffer's lock and
 * passes the copy to the speed, DC and AC steps. Without a buffer or before the first block, the
 * areas show a no-data text instead.
 */
#include "graphs/CGraphRecActual.hpp"

#include "graphs/Axe.hpp"
#include "instrument/Instrument.hpp"
#include "platform/Format.hpp"
#include "text/TextCatalogue.hpp"
#include "text/TextHelpers.hpp"
#include "units/NumberText.hpp"
#include "units/UserUnits.hpp"
#include "units/ValueTexts.hpp"
#include "widgets/GdiResourceSet.hpp"
#include "widgets/GuiMetrics.hpp"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace k6120 {

namespace {

// Digits of the speed readout.
constexpr int SPEED_DIGITS = 1;

const gui::Font& PanelFont() { return widgets::GetGuiMetrics().Font(widgets::GUI_FONT_PANEL); }

// The live place of AC channel i: the record packs its AC channels into the first places.
const RecordLiveAc* FindAc(const RecordLive& live, int channel)
{
    // With only channels 1 and 3 on, channel 3 is found in the second place, so the place number
    // cannot stand for the channel. A place that is off is passed over even if its number matches.
    for (const RecordLiveAc& place : live.ac) {
        if (place.on && static_cast<int>(place.channel) == channel) {
            return &place;
        }
    }
    // DrawAc shows a channel without a place as off.
    return nullptr;
}

}  // namespace

// The last AC area takes the rest of the division. For height 400, h 20 and three channels, the DC
// area ends at 140 and each share is 260 / 3 = 86, so the tops are 140, 226 and 312 and the last
// area ends at 399. No AC channels leave the list empty and avoid a division by 0.
RecActualLayout ComputeRecActualLayout(int width, int height, int h, int acCount)
{
    RecActualLayout layout;
    layout.speed = {1, 0, width - 2, 3 * h};
    layout.dc = {1, 3 * h, width - 2, 7 * h};
    if (acCount > 0) {
        const int each = (height - 7 * h) / acCount;
        for (int i = 0; i < acCount; ++i) {
            const int top = 7 * h + i * each;
            const int bottom = i + 1 == acCount ? height - 1 : top + each;
            layout.ac.push_back({1, top, width - 2, bottom});
        }
    }
    return layout;
}

CGraphRecActual::CGraphRecActual(DataBufferRecord* buffer)
    : CGraphRecActual(buffer, GetInstrument().GetAcTotal(), GetInstrument().GetDcTotal())
{
}

// Negative counts become 0, because the counts size the vectors and a negative one would turn into
// a huge size.
CGraphRecActual::CGraphRecActual(DataBufferRecord* buffer, int acCount, int dcCount)
    : m_buffer(buffer), m_acCount(std::max(0, acCount)), m_dcCount(std::max(0, dcCount)), m_theme(DefaultGraphTheme())
{
    // Header lines are as high as the panel font's characters.
    m_theme.textLineFont = PanelFont();
    // All windows are given the address of the one member theme, which is declared before them and
    // so is destroyed after them.
    m_speedWindow.SetTheme(&m_theme);
    m_dcWindow.SetTheme(&m_theme);
    for (int i = 0; i < m_acCount; ++i) {
        auto window = std::make_unique<SignalWindowProporcional>();
        window->SetTheme(&m_theme);
        // Both ranges are fixed because DrawAc sets them itself for each waveform.
        window->XAxis().SetRangeMode(RangeFixed);
        window->YAxis().SetRangeMode(RangeFixed);
        m_acWindows.push_back(std::move(window));
    }
    m_acLabels.resize(static_cast<std::size_t>(m_acCount));
    for (int i = 0; i < m_dcCount; ++i) {
        widgets::TextStack cell(3);
        cell.SetLine(0, platform::FormatWide(L"%s%d", texts::MenuSensors.Dc, i + 1));
        m_dcCells.push_back(std::move(cell));
    }
}

CGraphRecActual::~CGraphRecActual() = default;

bool CGraphRecActual::Create(gui::Window* parent, const gui::Rect& rect, gui::UINT id)
{
    return CWndDoubleBuffer::Create(parent, rect, id);
}

void CGraphRecActual::Layout(int width, int height)
{
    const int h = widgets::GetFontHeight(PanelFont());
    const RecActualLayout layout = ComputeRecActualLayout(width, height, h, m_acCount);
    m_speedWindow.SetArea(layout.speed, 1, false);
    // The cell takes the window's plot area, so SetArea has to come first.
    m_speedCell.SetRect(m_speedWindow.PlotRect());
    m_speedCell.SetLineHeight(h);
    m_dcWindow.SetArea(layout.dc, 1, false);
    const gui::Rect plot = m_dcWindow.PlotRect();
    // The whole-number division may leave a few pixels free at the right: width 404 with four
    // channels gives columns of 100 and one pixel over. Without DC channels the column is 0, which
    // avoids a division by 0.
    const int column = m_dcCount > 0 ? (width - 3) / m_dcCount : 0;
    for (int i = 0; i < m_dcCount; ++i) {
        widgets::TextStack& cell = m_dcCells[static_cast<std::size_t>(i)];
        cell.SetRect({plot.left + i * column, plot.top, plot.left + (i + 1) * column, plot.bottom});
        cell.SetLineHeight(h);
    }
    for (int i = 0; i < m_acCount; ++i) {
        // The layout was computed with the same count, so it has an area for each window.
        m_acWindows[static_cast<std::size_t>(i)]->SetArea(layout.ac[static_cast<std::size_t>(i)], 1, false);
    }
    Redraw();
}

void CGraphRecActual::DrawFrame(gui::Dc& dc, const SignalWindow& window) const
{
    const gui::Pen oldPen = dc.Select(widgets::GetGuiMetrics().graphPens.cursor);
    // The hollow brush keeps the rectangle from filling over the contents, which are already drawn
    // when the frame is added.
    const gui::Brush oldBrush = dc.Select(gui::Brush::Hollow());
    dc.Rectangle(window.PlotRect());
    dc.Select(oldPen);
    dc.Select(oldBrush);
}

void CGraphRecActual::DrawNote(gui::Dc& dc, const SignalWindow& window, std::wstring_view text) const
{
    // Right- and bottom-aligned at the plot area's top right corner, in the error colour.
    const widgets::GuiMetrics& m = widgets::GetGuiMetrics();
    // Colour, font and alignment are put back at the end, as the same device context serves the
    // rest of the panel.
    const gui::COLORREF oldColour = dc.SetTextColor(m.Colour(SchemeColour::TextError));
    const gui::Font oldFont = dc.Select(m.Font(widgets::GUI_FONT_GRAPH));
    const gui::UINT oldAlign = dc.SetTextAlign(gui::TA_RIGHT | gui::TA_BOTTOM);
    dc.TextOut(window.PlotRect().right, window.PlotRect().top, text);
    dc.SetTextAlign(oldAlign);
    dc.Select(oldFont);
    dc.SetTextColor(oldColour);
}

void CGraphRecActual::DrawNote(gui::Dc& dc, const SignalWindowDynamic& window, std::wstring_view text) const
{
    // The cast selects the overload for the base class; without it this method would call itself
    // without end.
    DrawNote(dc, static_cast<const SignalWindow&>(window), text);
}

void CGraphRecActual::Draw(gui::Dc& dc)
{
    const widgets::GuiMetrics& m = widgets::GetGuiMetrics();
    dc.Select(PanelFont());
    dc.SetBkMode(gui::TRANSPARENT);
    dc.FillRect(ClientRectangle(), m.graphBrushes.background);
    bool hasData = false;
    if (m_buffer != nullptr) {
        // The lock covers only the check and the copy. The drawing then works on m_live, so it
        // neither holds up the recording nor sees a block change halfway.
        std::lock_guard guard(m_buffer->Mutex());
        hasData = m_buffer->Live().blocks > 0;
        if (hasData) {
            m_live = m_buffer->Live();
        }
    }
    // Cleared before the early return, so that DcNote does not give the text of an earlier
    // drawing.
    m_dcNote.clear();
    if (!hasData) {
        DrawNoData(dc);
        return;
    }
    DrawSpeed(dc, m_live);
    DrawDc(dc, m_live);
    DrawAc(dc, m_live);
}

void CGraphRecActual::DrawNoData(gui::Dc& dc)
{
    widgets::GuiMetrics& m = widgets::GetGuiMetrics();
    dc.SetTextColor(m.Colour(SchemeColour::SignalGeneral));
    m_speedWindow.DrawTextLineLeft(dc, texts::Common.Speed, 0);
    m_speedWindow.DrawCenteredText(dc, texts::Error.NoData);
    DrawFrame(dc, m_speedWindow);
    dc.SetTextColor(m.Colour(SchemeColour::TextSelected));
    m_dcWindow.DrawTextLineLeft(dc, texts::MenuSensors.Dc, 0);
    m_dcWindow.DrawCenteredText(dc, texts::Error.NoData);
    DrawFrame(dc, m_dcWindow);
    for (int i = 0; i < m_acCount; ++i) {
        const SignalWindowProporcional& w = *m_acWindows[static_cast<std::size_t>(i)];
        // The colours repeat after BLOCKS channels, so index 4 has the colour of index 0.
        dc.SetTextColor(m.Signal(i % BLOCKS).colour);
        w.DrawCenteredText(dc, texts::Error.NoData);
        DrawFrame(dc, w);
        m_acLabels[static_cast<std::size_t>(i)] = platform::FormatWide(L"%s%d", texts::MenuSensors.Ac, i + 1);
        w.DrawTextLineLeft(dc, m_acLabels[static_cast<std::size_t>(i)], 0);
    }
}

void CGraphRecActual::DrawSpeed(gui::Dc& dc, const RecordLive& live)
{
    const widgets::GuiMetrics& m = widgets::GetGuiMetrics();
    dc.SetTextColor(m.Colour(SchemeColour::SignalGeneral));
    m_speedWindow.DrawTextLineLeft(dc, texts::Common.Speed, 0);
    if (live.speedOn) {
        m_speedCell.SetLine(0, FormatFrequency(live.speed, SPEED_DIGITS, true));
        m_speedCell.SetLine(1, GetSpeedUnitText());
        m_speedCell.Draw(dc);
    } else {
        m_speedWindow.DrawCenteredText(dc, texts::Common.off);
    }
    DrawFrame(dc, m_speedWindow);
    // The note depends on highSpeed alone and so can also appear while the speed shows as off.
    if (live.highSpeed) {
        DrawNote(dc, m_speedWindow, texts::Error.HiSpeed);
    }
}

void CGraphRecActual::DrawDc(gui::Dc& dc, const RecordLive& live)
{
    widgets::GuiMetrics& m = widgets::GetGuiMetrics();
    dc.SetTextColor(m.Colour(SchemeColour::TextSelected));
    m_dcWindow.DrawTextLineLeft(dc, texts::MenuSensors.Dc, 0);
    std::wstring overloaded;
    for (int i = 0; i < m_dcCount; ++i) {
        widgets::TextStack& cell = m_dcCells[static_cast<std::size_t>(i)];
        // DC blocks are indexed directly by channel, unlike the AC places. A channel beyond the
        // carried blocks gets null and shows as off.
        const RecordLiveDc* block = i < BLOCKS ? &live.dc[static_cast<std::size_t>(i)] : nullptr;
        dc.SetTextColor(m.Signal(i % BLOCKS).colour);
        if (block != nullptr && block->on) {
            if (block->overload) {
                // The list collects the overloaded channels counted from 1, so indices 0 and 2 add
                // 1 and 3; one note after the loop names them all.
                utils::AppendNumberToList(overloaded, static_cast<int>(block->channel) + 1);
                cell.SetLine(1, L"-");
            } else if (block->scale == 0.0 || !std::isfinite(block->scale)) {
                // No divisor gives no value, never an infinity.
                cell.SetLine(1, L"-");
            } else {
                // The offset is taken off before the division: value 2500, offset 500 and scale
                // 100 show 20.
                cell.SetLine(1, FormatValue((block->value - block->offset) / block->scale));
            }
            cell.SetLine(2, block->unit.ToText());
        } else {
            // The cell keeps its lines between drawings, so both must be overwritten or the last
            // value and unit would remain.
            cell.SetLine(1, texts::Common.off);
            cell.SetLine(2, L"");
        }
        cell.Draw(dc);
    }
    DrawFrame(dc, m_dcWindow);
    if (!overloaded.empty()) {
        m_dcNote = texts::Error.Overload + L" " + overloaded;
        DrawNote(dc, m_dcWindow, m_dcNote);
    }
}

void CGraphRecActual::DrawAc(gui::Dc& dc, const RecordLive& live)
{
    widgets::GuiMetrics& m = widgets::GetGuiMetrics();
    std::vector<double> values;
    for (int i = 0; i < m_acCount; ++i) {
        SignalWindowProporcional& w = *m_acWindows[static_cast<std::size_t>(i)];
        std::wstring& label = m_acLabels[static_cast<std::size_t>(i)];
        const RecordLiveAc* block = i < BLOCKS ? FindAc(live, i) : nullptr;
        const widgets::ColorEntry& colour = m.Signal(i % BLOCKS);
        dc.SetTextColor(colour.colour);
        // An empty block also counts as off, which ensures that the series below has at least one
        // sample.
        if (block == nullptr || block->samples.empty()) {
            w.DrawCenteredText(dc, texts::Common.off);
            DrawFrame(dc, w);
            dc.SetTextColor(m.Colour(SchemeColour::TextSelected));
            label = platform::FormatWide(L"%s%d", texts::MenuSensors.Ac, i + 1);
            w.DrawTextLineLeft(dc, label, 0);
            continue;
        }
        // The record keeps millivolts; the sensitivity (mV per unit) gives the channel's unit.
        const double perUnit = block->sensitivity > 0.0 && std::isfinite(block->sensitivity) ? block->sensitivity : 1.0;
        values.resize(block->samples.size());
        std::transform(block->samples.begin(), block->samples.end(), values.begin(),
                       [perUnit](double x) { return x / perUnit; });
        const int n = static_cast<int>(values.size());
        w.XAxis().SetRange(0, n);
        // The larger magnitude sets the range: -300 and 200 mV at 100 mV per unit give a = 3, so
        // NiceRange starts from -3 to 3.
        const double a = std::max(std::fabs(block->minimum), std::fabs(block->maximum)) / perUnit;
        double low = -a;
        double high = a;
        NiceRange(low, high);
        // The widened range stays symmetric around 0.
        const double top = std::max(std::fabs(low), std::fabs(high));
        w.YAxis().SetRange(-top, top);
        w.ClipToPlot(dc);
        w.DrawSeries(dc, colour.pen, values.data(), 0, n - 1);
        w.ClearClip(dc);
        DrawFrame(dc, w);
        // The label gives the range in the channel's unit, since the waveform is scaled anew at
        // each drawing.
        label = platform::FormatWide(L"%s%d (%s;%s)%s", texts::MenuSensors.Ac, i + 1, FormatValue(-top), FormatValue(top),
                                     block->unit.ToText());
        w.DrawTextLineLeft(dc, label, 0);
        std::wstring note;
        if (block->icpError) {
            note = texts::Error.Icp;
        }
        if (block->overload) {
            // The space is added only after an ICP text, so each note also stands properly alone.
            note += (note.empty() ? L"" : L" ") + texts::Error.Overload;
        }
        if (!note.empty()) {
            DrawNote(dc, w, note);
        }
    }
}

}  // namespace k6120
