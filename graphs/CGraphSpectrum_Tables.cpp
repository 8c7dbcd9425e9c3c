/*
 * Draws the peak table, the synch table and the bearing marks of the amplitude view into the
 * graph's memory DC. Table texts are built while the matching filled flag is false and reused by
 * later draws, whereas leader lines and mark positions are worked out anew each time. The peak
 * table has to be drawn before the synch table, which reads its drawn rectangle to place itself
 * underneath. Drawn leader lines and bearing lines are also kept in members, emptied at the start
 * of each draw.
 */
#include "graphs/CGraphSpectrum.hpp"

#include "buffers/DataBuffer.hpp"
#include "instrument/Instrument.hpp"
#include "platform/Format.hpp"
#include "settings/ChannelGroupSettings.hpp"
#include "text/TextCatalogue.hpp"
#include "units/NumberText.hpp"
#include "units/ValueTexts.hpp"
#include "widgets/GuiMetrics.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cwchar>

// The peak table with its leader lines, the synch table and the bearing marks of the amplitude view.
namespace k6120 {

namespace {

// NaN, both infinities and magnitudes from FLT_MAX upward count as no value, whatever their sign.
bool TablesIsNoValue(double v) { return !std::isfinite(v) || std::fabs(v) >= static_cast<double>(FLT_MAX); }

constexpr int PEAK_TABLE_ROWS = SPECTRUM_PEAK_COUNT + 1;
// One header row and the four energy parts.
constexpr int SYNCH_TABLE_ROWS = 5;

// A share in percent with two decimals; "-" where it cannot be told (nothing to share, no speed).
std::wstring TablesPercentText(double percent)
{
    if (TablesIsNoValue(percent)) {
        return std::wstring(InvalidValueText);
    }
    wchar_t text[64];
    // A number that passed the test stays below FLT_MAX, about 3.4e38, so the longest text is a
    // sign, 39 digits, the point and two decimals: 43 characters, which fit the 64.
    std::swprintf(text, 64, L"%.2f", percent);
    return text;
}

}  // namespace

gui::Rect CGraphSpectrum::TableRect(const SignalWindow& renderer) const
{
    gui::Rect r = renderer.PlotRect();
    r.top += renderer.LineHeight();
    r.bottom -= widgets::GetGuiMetrics().margin;
    return r;
}

void CGraphSpectrum::LayoutSynchTable()
{
    synchTable.Create(SYNCH_TABLE_ROWS, 3, smallFont);
}

void CGraphSpectrum::DrawPeakTable(const double* curve, int count)
{
    // Cleared before the early return, so a hidden table leaves no lines of an earlier draw
    // behind.
    leaderLines.clear();
    (void)curve;
    (void)count;
    const std::vector<SpectrumPeak>& peaks = GetPeaks();
    const GraphSettings& graph = buffer->GetMeasSettings().extended;
    if (graph.peakList == 0 || solo) {
        return;
    }
    gui::MemoryDc& dc = MemoryDc();
    const Axe& x = amplitudeRenderer.XAxis();
    const Axe& y = amplitudeRenderer.YAxis();
    // Whatever changes the peaks, labels or axis units has to reset peakTableFilled, or the old
    // texts stay while the leader lines already follow the new peaks.
    if (!peakTableFilled) {
        peakTable.Create(PEAK_TABLE_ROWS, 2, smallFont);
        peakTable.SetCellText(xLabel, 0, 0, true);
        peakTable.SetCellText(amplitudeLabel, 0, 1, true);
        for (std::size_t i = 0; i < peaks.size(); ++i) {
            const int row = static_cast<int>(i) + 1;
            peakTable.SetCellText(FormatValue(AxisValue(x, peaks[i].line)), row, 0, true);
            peakTable.SetCellText(FormatValue(AxisValue(y, peaks[i].value)), row, 1, true);
        }
        peakTableFilled = true;
    }
    const widgets::GuiMetrics& metrics = widgets::GetGuiMetrics();
    const gui::Font oldFont = dc.Select(*smallFont);
    const gui::Pen oldPen = dc.Select(metrics.graphPens.axes);
    const int rows = peakTable.Draw(dc, TableRect(amplitudeRenderer));
    // Leader lines only beside the plain cursor, from each drawn peak row left of the table.
    if (GetCursorKind() == SPECTRUM_CURSOR_SINGLE && rows >= 2) {
        const gui::Rect& table = peakTable.drawnRect;
        // rows includes the header, hence the minus one; fewer rows may be drawn than there are
        // peaks.
        const int peakRows = std::min(rows - 1, static_cast<int>(peaks.size()));
        for (int r = 1; r <= peakRows; ++r) {
            const SpectrumPeak& p = peaks[static_cast<std::size_t>(r - 1)];
            const int px = amplitudeRenderer.XPixel(p.line);
            // A peak level with the table's left edge or right of it gets no line, as the line
            // would run through the table.
            if (px >= table.left) {
                continue;
            }
            // Middle of the row: with top 100, row height 12 and r = 2 this is 100 + 24 + 6 = 130.
            const int rowY = table.top + peakTable.rowHeight * r + peakTable.rowHeight / 2;
            const int peakY = amplitudeRenderer.YPixel(p.value);
            const gui::Point a{table.left, rowY};
            const gui::Point b{px, rowY};
            // Pixels grow downwards. With rowY 130, a peak at 200 gets a vertical leg down to it;
            // a peak at 90 gives c equal to b and just the horizontal leg.
            const gui::Point c{px, std::max(rowY, peakY)};
            dc.MoveTo(a);
            dc.LineTo(b);
            if (c.y > b.y) {
                dc.LineTo(c);
            }
            leaderLines.push_back({a, b, c});
        }
    }
    dc.Select(oldPen);
    dc.Select(oldFont);
}

void CGraphSpectrum::DrawSynchTable(const double* curve, int count)
{
    (void)curve;
    (void)count;
    const SignalAnalysis::SynchEnergySplit& split = GetSynchSplit();
    const Axe& y = amplitudeRenderer.YAxis();
    if (!synchTableFilled) {
        LayoutSynchTable();
        synchTable.SetCellText(L"", 0, 0, true);
        synchTable.SetCellText(amplitudeLabel, 0, 1, true);
        synchTable.SetCellText(L"%", 0, 2, true);
        const std::pair<const std::wstring*, const SignalAnalysis::SynchEnergySplit::Part*> rows[] = {
            {&texts::SynchTable.SubSynch, &split.subSynch},
            {&texts::SynchTable.Synch, &split.synch},
            {&texts::SynchTable.NonSynch, &split.nonSynch},
            {&texts::SynchTable.Elect, &split.electrical},
        };
        int row = 1;
        for (const auto& [label, part] : rows) {
            synchTable.SetCellText(*label, row, 0, true);
            const double root = part->root;
            // The root goes through the amplitude axis like a peak value; the percentage is a
            // plain ratio and does not.
            synchTable.SetCellText(TablesIsNoValue(root) ? std::wstring(InvalidValueText) : FormatValue(AxisValue(y, root)),
                                   row, 1, true);
            synchTable.SetCellText(TablesPercentText(part->percent), row, 2, true);
            ++row;
        }
        synchTableFilled = true;
    }
    gui::MemoryDc& dc = MemoryDc();
    const gui::Font oldFont = dc.Select(*smallFont);
    const gui::Pen oldPen = dc.Select(widgets::GetGuiMetrics().graphPens.axes);
    // The peak table's rectangle alone does not prove it is on screen: DrawPeakTable returns
    // before drawing when the list is off or in solo, so the same settings are tested again here.
    gui::Rect area = TableRect(amplitudeRenderer);
    // Below the peak table when both are shown.
    if (!peakTable.drawnRect.IsEmpty() && buffer->GetMeasSettings().extended.peakList != 0 && !solo) {
        area.top = peakTable.drawnRect.bottom + widgets::GetGuiMetrics().margin;
    }
    synchTable.Draw(dc, area);
    dc.Select(oldPen);
    dc.Select(oldFont);
}

void CGraphSpectrum::DrawBearingMarks()
{
    bearingMarkLines.clear();
    const GraphSettings& graph = buffer->GetMeasSettings().extended;
    // Written as !(lineStep > 0.0) so that NaN is refused too; lineStep is the divisor further
    // down.
    if (IsTwoSided() || solo || graph.bearingFaults == 0 || channels.empty() || !(lineStep > 0.0)) {
        return;
    }
    const BearingSelection* bearing = GetInstrument().GetBearing(channels.front());
    if (bearing == nullptr) {
        return;
    }
    const LineWindow& w = buffer->GetViewState();
    const auto marks = SpectrumBearingMarks(*bearing, GetShownSpeed(), w.cursor * lineStep);
    if (!marks) {
        return;
    }
    gui::MemoryDc& dc = MemoryDc();
    const gui::Font oldFont = dc.Select(*smallFont);
    for (const BearingMark& mark : *marks) {
        const double line = mark.frequency / lineStep;
        // Stored before the finite test, so entry i belongs to mark i; readers must expect entries
        // that are not finite.
        bearingMarkLines.push_back(line);
        if (!std::isfinite(line)) {
            continue;
        }
        // The label one text row below the top, its frequency under it, and the dashed mark line.
        amplitudeRenderer.DrawHarmonicLabel(dc, line, mark.label, mark.valueShown, true);
    }
    dc.Select(oldFont);
}

}  // namespace k6120
