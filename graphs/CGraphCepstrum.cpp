/*
 * Plots one cepstrum and reads it out at a cursor. The commands, the mouse view and the drawing
 * share the buffer's line window, which holds the cursor, the shown range and the mark spacing.
 * BuildCurves sets up the ordinate and the mouse view from the settings, Recompute syncs the line
 * window to new data and feeds the extremes to the ordinate, and DrawCurves paints axes, curve,
 * marks, cursor and texts in that order. Values is the common access to the samples and covers a
 * missing or foreign buffer by a count of 0.
 */
#include "graphs/CGraphCepstrum.hpp"

#include "buffers/BufferKinds.hpp"
#include "buffers/DataBuffer.hpp"
#include "graphs/CGraphDynamicTimeOrbit.hpp"
#include "graphs/ViewDynamics.hpp"
#include "instrument/Instrument.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "settings/ChannelGroupSettings.hpp"
#include "units/NumberText.hpp"
#include "units/UnitsServices.hpp"
#include "units/UserUnits.hpp"
#include "units/ValueTexts.hpp"
#include "widgets/GuiMetrics.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>

// The cepstrum graph: reading the cepstrum buffer, the ordinate commands, the cursor types and
// their readouts.
namespace k6120 {

namespace {

widgets::GuiMetrics& CepstrumMetrics() { return widgets::GetGuiMetrics(); }

// The limit is FLT_MAX, so the DBL_MAX that DrawCursor uses for a line without a sample counts as
// no value too.
bool CepstrumIsNoValue(double v) { return !std::isfinite(v) || std::fabs(v) >= static_cast<double>(FLT_MAX); }

}  // namespace

CGraphCepstrum::CGraphCepstrum() = default;
CGraphCepstrum::~CGraphCepstrum() = default;

DataBufferCeps* CGraphCepstrum::CepsBuffer() const { return dynamic_cast<DataBufferCeps*>(buffer); }

// A null pointer and a count of 0 go together: no buffer, a buffer of another kind and an empty
// block look the same to the callers.
const double* CGraphCepstrum::Values(int& count) const
{
    count = 0;
    DataBufferCeps* ceps = CepsBuffer();
    if (ceps == nullptr) {
        return nullptr;
    }
    const std::vector<double>& values = ceps->Arrays().arrays[0];
    // The header may claim more lines than are stored: 800 lines in the header with 512 values
    // give 512, so an index below count stays inside the vector.
    count = std::clamp<int>(ceps->GetCurrentHeader().lineCount, 0, static_cast<int>(values.size()));
    return count > 0 ? values.data() : nullptr;
}

int CGraphCepstrum::GetCursorType() const
{
    if (buffer == nullptr) {
        return TIME_CURSOR_SINGLE;
    }
    const std::int32_t type = buffer->GetMeasSettings().extended.timeCursor;
    return type == TIME_CURSOR_PERIODIC || type == TIME_CURSOR_DELTA ? type : TIME_CURSOR_SINGLE;
}

SignalWindow* CGraphCepstrum::GetCursorRenderer() { return &renderer; }

// The count is dropped here, so the caller gets the bare pointer, or null without lines.
double* CGraphCepstrum::GetCursorData()
{
    int count = 0;
    return const_cast<double*>(Values(count));
}

// ---- commands -------------------------------------------------------------------------------------

bool CGraphCepstrum::CanDecreaseDelta()
{
    // False at a spacing of 1, the floor that DecreaseDelta keeps.
    return HasData() && GetCursorType() != TIME_CURSOR_SINGLE && buffer->GetViewState().spacing > 1;
}

bool CGraphCepstrum::CanIncreaseDelta()
{
    return HasData() && GetCursorType() != TIME_CURSOR_SINGLE &&
           buffer->GetViewState().spacing < buffer->GetViewState().max;
}

void CGraphCepstrum::DecreaseDelta(int step)
{
    if (buffer == nullptr || GetCursorType() == TIME_CURSOR_SINGLE) {
        return;
    }
    LineWindow& w = buffer->GetViewState();
    // Computed in 64 bits so that a large step cannot wrap. A spacing of 3 less 5 lines would be
    // -2 and becomes 1.
    w.spacing = static_cast<std::int32_t>(std::max<long long>(static_cast<long long>(w.spacing) - NextStepLines(step), 1));
}

void CGraphCepstrum::IncreaseDelta(int step)
{
    if (buffer == nullptr || GetCursorType() == TIME_CURSOR_SINGLE) {
        return;
    }
    LineWindow& w = buffer->GetViewState();
    // A negative spacing counts as 0 before the step is added.
    const long long wanted = static_cast<long long>(std::max(w.spacing, 0)) + NextStepLines(step);
    // The upper limit is applied first and the floor last, so the floor wins: 98 plus 5 with a
    // maximum of 100 gives 100, while a maximum of 0 still gives 1.
    w.spacing = static_cast<std::int32_t>(std::max<long long>(std::min<long long>(wanted, w.max), 1));
}

bool CGraphCepstrum::CanZoomInY() { return HasData() && renderer.YAxis().IsDrawable(); }

bool CGraphCepstrum::CanZoomOutY()
{
    const Axe& y = renderer.YAxis();
    // Zooming out is possible as soon as one end of the visible range lies inside the full range.
    return HasData() && y.IsDrawable() && (y.VisibleLow() > y.FullLow() || y.VisibleHigh() < y.FullHigh());
}

bool CGraphCepstrum::CanMoveUpY() { return HasData() && renderer.YAxis().FullHigh() > renderer.YAxis().VisibleHigh(); }

bool CGraphCepstrum::CanMoveDownY() { return HasData() && renderer.YAxis().FullLow() < renderer.YAxis().VisibleLow(); }

void CGraphCepstrum::ZoomInY() { renderer.YAxis().ZoomInAt(0.0); }
void CGraphCepstrum::ZoomOutY() { renderer.YAxis().ZoomOutAt(0.0); }

// The step is ignored: a call scrolls once, by whatever amount the axis itself chooses.
void CGraphCepstrum::MoveUpY(int step)
{
    (void)step;
    renderer.YAxis().ScrollUp();
}

void CGraphCepstrum::MoveDownY(int step)
{
    (void)step;
    renderer.YAxis().ScrollDown();
}

// Carries the line window over to the abscissa. DrawCurves calls it again before painting, so a
// window changed by a command or the mouse since the last Recompute shows at the next draw.
void CGraphCepstrum::ApplyXWindow()
{
    if (buffer != nullptr) {
        const LineWindow& w = buffer->GetViewState();
        // An end margin of one line, as the time traces.
        renderer.SetXRange(w.first, w.last + 1, false);
    }
}

void CGraphCepstrum::LayoutPlot(int left, int right, int top, int bottom, int lineHeightPixels)
{
    (void)lineHeightPixels;
    renderer.SetArea({left, top, right, bottom}, 1, plotOption);
}

// ---- reading and configuration --------------------------------------------------------------------

void CGraphCepstrum::ReadBuffer()
{
    CGraphDynamic::ReadBuffer();
    if (buffer != nullptr) {
        SetTimeUnits(renderer);
    }
}

void CGraphCepstrum::BuildCurves()
{
    CGraphDynamic::BuildCurves();
    if (buffer == nullptr) {
        return;
    }
    const GraphSettings& graph = buffer->GetMeasSettings().extended;
    // A stored mode outside RangeHeld … RangeFixed falls back to following the data, so the cast
    // cannot yield a value outside that span.
    const AxeRangeMode mode =
        graph.scaleMode >= RangeHeld && graph.scaleMode <= RangeFixed ? static_cast<AxeRangeMode>(graph.scaleMode) : RangeData;
    renderer.YAxis().SetRangeMode(mode);
    renderer.YAxis().SetRange(0.0, graph.value7);
    // One mouse view per buffer (it holds the buffer's line window): a refresh during a drag keeps
    // the press.
    if (dynamic_cast<ViewDynamics*>(view.get()) == nullptr || viewBuffer != buffer) {
        view = std::make_unique<ViewDynamics>(buffer->GetViewState(), renderer);
        // Must change together with view: the comparison above decides by this address whether the
        // view still belongs to the current buffer.
        viewBuffer = buffer;
    }
    abscissaFeedback.SetTarget(&buffer->GetViewState(), false);
    abscissaFeedback.SetAxes(&renderer.XAxis());
    ordinateFeedback.SetAxes(&renderer.YAxis());
}

void CGraphCepstrum::Recompute()
{
    CGraphDynamic::Recompute();
    if (buffer == nullptr) {
        return;
    }
    if (!HasData()) {
        // Without data the texts go too, so nothing of the previous block stays on the screen, and
        // the function ends before the window is synced.
        buffer->GetViewState().count = 0;
        averagingText.clear();
        targetCountText.clear();
        readoutText.clear();
        renderer.YAxis().ResetAutoRange();
        return;
    }
    // Comes before ApplyXWindow below, which takes first and last from this window.
    SyncLineWindow();
    BuildSpeedText();
    BuildAveragingText();
    BuildStatusMessage();
    int count = 0;
    Values(count);
    if (count > 0) {
        const LineArraysStore& store = CepsBuffer()->Arrays();
        // CepsBuffer cannot be null here, because Values gives a positive count just for a
        // cepstrum buffer. The extremes come ready from the store, without a pass over the
        // samples.
        renderer.YAxis().SetDataRange(store.minimum, store.maximum);
    }
    ApplyXWindow();
}

// ---- drawing --------------------------------------------------------------------------------------

void CGraphCepstrum::DrawCurves()
{
    // Cleared before the early return, so that a draw without buffer or cursor leaves no lines of
    // an earlier one.
    markLines.clear();
    if (buffer == nullptr) {
        return;
    }
    gui::MemoryDc& dc = MemoryDc();
    int count = 0;
    const double* values = Values(count);
    const LineWindow& w = buffer->GetViewState();
    ApplyXWindow();
    {
        const gui::Font old = dc.Select(*smallFont);
        const gui::Rect plot = renderer.PlotRect();
        renderer.DrawXAxis(dc, plot);
        if (plotOption) {
            renderer.DrawYAxis(dc, plot);
            // The grid gives way to a periodic or delta cursor, which puts vertical marks of its
            // own into the plot.
            if (globals.graphGrid && GetCursorType() == TIME_CURSOR_SINGLE) {
                // Linear ticks are all minor: the grid setting draws them.
                renderer.DrawXGrid(dc, plot, true);
                renderer.DrawYGrid(dc, plot, true);
            }
        }
        dc.Select(old);
    }
    // Curve, marks and cursor are confined to the plot until ClearClip; the unit labels and text
    // lines after it lie outside this clip.
    renderer.ClipToPlot(dc);
    if (count > 0) {
        // The window may reach past the samples read: with 512 values a last line of 600 is drawn
        // up to 511.
        const int first = std::clamp(w.first, 0, count - 1);
        const int last = std::clamp(w.last, 0, count - 1);
        const gui::Pen& pen = curveColours.empty() ? CepstrumMetrics().signalGeneral.pen : curveColours.front()->pen;
        renderer.DrawSeries(dc, pen, values, first, last);
        if (cursorShown && buffer->GetMeasSettings().extended.periodMarks[0] != 0) {
            DrawSpeedPeriodMarksAt(dc, renderer, w.cursor, GetShownSpeed(), w.step);
        }
        // The bearing is looked up for the first channel alone. Without a channel, a bearing or a
        // factor for the chosen marks, none are drawn.
        const BearingSelection* bearing = channels.empty() ? nullptr : GetInstrument().GetBearing(channels.front());
        if (const std::optional<double> factor =
                bearing != nullptr ? BearingPeriodFactor(*bearing, buffer->GetMeasSettings().extended.periodMarks)
                                   : std::nullopt;
            cursorShown && factor) {
            // The same marks as for the shaft speed, at the speed times the bearing factor: 25
            // with a factor of 3.5 is drawn as 87.5.
            DrawSpeedPeriodMarksAt(dc, renderer, w.cursor, GetShownSpeed() * *factor, w.step);
        }
        DrawCursor(values, count);
    }
    renderer.ClearClip(dc);
    const gui::Font old = dc.Select(*smallFont);
    renderer.DrawXUnitLabel(dc, xLabel);
    if (plotOption) {
        renderer.DrawYUnitLabel(dc, unitText);
    }
    dc.Select(old);
    DrawReadoutLine(renderer);
    DrawStatusLine(renderer);
}

// The unit follows the invalid text as well. Reads the buffer unchecked, so it relies on the check
// DrawCurves makes before DrawCursor.
std::wstring CGraphCepstrum::FrequencyText(double lines) const
{
    const std::optional<double> f = PeriodFrequency(lines, buffer->GetViewState().step);
    return (f ? FormatSpeed(*f, ReadDisplaySettings().precisionStatus, true) : std::wstring(InvalidValueText)) +
           GetFrequencyUnitText();
}

void CGraphCepstrum::DrawCursor(const double* values, int count)
{
    LineWindow& w = buffer->GetViewState();
    if (!cursorShown || w.cursor < w.min || w.cursor > w.max) {
        return;
    }
    gui::MemoryDc& dc = MemoryDc();
    const widgets::GuiMetrics& metrics = CepstrumMetrics();
    // The cursor may lie within the window's limits and yet past the samples. DBL_MAX then
    // suppresses the horizontal line and the labels below.
    const double value = w.cursor >= 0 && w.cursor < count ? values[w.cursor] : DBL_MAX;
    const Axe& x = renderer.XAxis();
    const std::wstring q = FormatFourDecimalsText(AxisValue(x, w.cursor));
    const std::wstring a = FormatValue(AxisValue(renderer.YAxis(), value));
    const int type = GetCursorType();
    if (type != TIME_CURSOR_SINGLE) {
        // Runs before the marks and the readout, which both use the spacing.
        EnsureDelta();
    }
    if (type == TIME_CURSOR_PERIODIC) {
        // A delta of 0 (the default of a short block without speed) draws no marks.
        markLines = PeriodMarkLines(w.cursor, w.spacing, TIME_PERIOD_MARKS, w.first, w.last);
    } else if (type == TIME_CURSOR_DELTA && w.spacing >= 1 && static_cast<long long>(w.cursor) + w.spacing <= w.last) {
        // The second line appears just when it lies in the shown window: cursor 90 and spacing 20
        // with a last line of 100 would be 110, so nothing is added. The sum is checked in 64 bits
        // before this int addition.
        markLines.push_back(w.cursor + w.spacing);
    }
    const std::vector<double> marks(markLines.begin(), markLines.end());
    // The dotted marks are painted first, so the cursor line lies on top of them.
    renderer.DrawVerticalLines(dc, metrics.graphPens.cursorDotted, marks);
    renderer.DrawVerticalLineWithPen(dc, metrics.graphPens.cursor, w.cursor);
    if (!CepstrumIsNoValue(value)) {
        renderer.DrawHorizontalLineWithPen(dc, metrics.graphPens.cursor, value);
        if (globals.showCursorValues) {
            renderer.DrawCursorLabels(dc, w.cursor, value, true, true);
        }
    }
    // A distance, not a position, so gain and unit factor suffice: 40 lines at a gain of 0.001 and
    // a factor of 1000 read 40.
    const std::wstring d = FormatFourDecimalsText(w.spacing * x.Gain() * x.UnitFactor());
    // With a periodic or delta cursor the frequency belongs to the spacing; with a single cursor
    // it belongs to the cursor's own line.
    switch (type) {
    case TIME_CURSOR_PERIODIC:
        readoutText = L"q=" + q + L";d=" + d + L";f=" + FrequencyText(w.spacing) + L";A=" + a;
        break;
    case TIME_CURSOR_DELTA:
        readoutText = L"q=" + q + L";A=" + a + L";d=" + d + L";f=" + FrequencyText(w.spacing);
        break;
    default:
        // Line 0 has no frequency: "-".
        readoutText = L"q=" + q + L" (f=" + FrequencyText(w.cursor) + L");A=" + a;
        break;
    }
}

}  // namespace k6120
