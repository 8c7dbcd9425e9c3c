/*
 * Draws the shown block either as the orbit in the plane or as two stacked traces. DrawCurves
 * chooses by the view setting: the trace path first fills the cached RMS and peak values and then
 * draws each trace from its array, while the orbit path pairs the X and Y arrays sample by sample
 * and needs no totals. Both paths draw axes first, then curves and marks clipped to the plot, then
 * unit labels and the readout, with the status line last.
 */
#include "graphs/CGraphOrbit.hpp"

#include "buffers/BufferKinds.hpp"
#include "buffers/DataBuffer.hpp"
#include "graphs/CGraphTime.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "settings/SensorSettings.hpp"
#include "units/NoValue.hpp"
#include "units/NumberText.hpp"
#include "widgets/GuiMetrics.hpp"

#include <algorithm>
#include <cmath>

// The orbit graph's two drawings: the orbit in the plane and the two stacked traces.
namespace k6120 {

namespace {

widgets::GuiMetrics& OrbitDrawMetrics() { return widgets::GetGuiMetrics(); }

bool OrbitDrawable(double v) { return HasValue(v) && std::isfinite(v); }

// The totals of values first … last as the ordinate shows them (each value plus dc, less dc);
// no value when a value has none (X and Y of an unusable sensor pair).
void TotalsOf(const double* values, int count, int first, int last, double dc, double& rms, double& peak)
{
    // The window is cut to the array, so -5 to 2000 over 1000 values checks 0 to 999. A single
    // undrawable value makes both totals no value instead of a figure from the remaining samples.
    for (int i = std::max(first, 0); values != nullptr && i <= std::min(last, count - 1); ++i) {
        if (!OrbitDrawable(values[i])) {
            rms = peak = NoValue();
            return;
        }
    }
    // A DC offset without a value counts as 0, so the totals still come from the samples.
    const TimeTotals totals = ComputeTimeTotals(values, count, first, last, OrbitDrawable(dc) ? dc : 0.0);
    rms = totals.rms;
    peak = totals.peak;
}

}  // namespace

// Fills the totals of the two shown arrays only; the other pair waits until its view is drawn. A
// stored result is kept, so a new block or window shows new totals only after the RMS members are
// set back to -DBL_MAX.
void CGraphOrbit::ComputeTotals()
{
    const LineWindow& w = buffer->GetViewState();
    const auto one = [&](int array, double dc, double& rms, double& peak) {
        if (rms != -DBL_MAX) {
            return;
        }
        int count = 0;
        const double* values = Array(array, count);
        // The totals run from min to max of the window, whereas the curves are drawn from first to
        // last.
        TotalsOf(values, count, w.min, w.max, dc, rms, peak);
    };
    if (GetView() == OrbitViewAB) {
        one(0, dcA, rmsA, peakA);
        one(1, dcB, rmsB, peakB);
    } else {
        one(2, dcX, rmsX, peakX);
        one(3, dcY, rmsY, peakY);
    }
}

void CGraphOrbit::DrawCurves()
{
    if (buffer == nullptr) {
        return;
    }
    // Only the orbit path sets this flag, so without the reset a switch to the traces would leave
    // it true.
    arrowDrawn = false;
    if (IsOrbitView()) {
        DrawOrbitView();
        DrawStatusLine(orbitRenderer);
    } else {
        DrawTraceView();
        DrawStatusLine(upperRenderer);
    }
}

void CGraphOrbit::DrawTraceView()
{
    // DrawTrace takes the totals by value, so they must be computed before the calls below.
    ComputeTotals();
    if (GetView() == OrbitViewAB) {
        DrawTrace(upperRenderer, 0, curveColours[0]->pen, rmsA, peakA, L"A");
        DrawTrace(lowerRenderer, 1, curveColours[1]->pen, rmsB, peakB, L"B");
    } else {
        const gui::Pen& pen = OrbitDrawMetrics().signalGeneral.pen;
        DrawTrace(upperRenderer, 2, pen, rmsX, peakX, L"X");
        DrawTrace(lowerRenderer, 3, pen, rmsY, peakY, L"Y");
    }
}

void CGraphOrbit::DrawTrace(SignalWindowProporcional& renderer, int array, const gui::Pen& pen, double rms,
                            double peak, const std::wstring& name)
{
    gui::MemoryDc& dc = MemoryDc();
    int count = 0;
    const double* values = Array(array, count);
    const LineWindow& w = buffer->GetViewState();
    // The grid needs both the setting and the single cursor; other cursor types hide it.
    const bool grid = globals.graphGrid && GetTimeCursorType() == TIME_CURSOR_SINGLE;
    {
        const gui::Font old = dc.Select(*smallFont);
        const gui::Rect plot = renderer.PlotRect();
        renderer.DrawXAxis(dc, plot);
        if (plotOption) {
            renderer.DrawYAxis(dc, plot);
            if (grid) {
                renderer.DrawXGrid(dc, plot, true);
                renderer.DrawYGrid(dc, plot, true);
            }
        }
        dc.Select(old);
    }
    renderer.ClipToPlot(dc);
    if (count > 0) {
        // The clamp needs a positive count, since its upper bound would otherwise lie below 0.
        // With 100 values, a window of 50 to 400 draws 50 to 99.
        const int first = std::clamp(w.first, 0, count - 1);
        const int last = std::clamp(w.last, 0, count - 1);
        renderer.DrawSeries(dc, pen, values, first, last);
        DrawTriggerMark(renderer);
        renderer.DrawFlagMarks(dc, OrbitDrawMetrics().graphPens.tacho, Marks(), first, last);
        if (cursorShown) {
            DrawSpeedPeriodMarks(renderer, buffer->GetMeasSettings().extended.periodMarks[0] != 0);
            DrawTimeReadout(renderer, values, count, rms, peak, name);
        }
    }
    renderer.ClearClip(dc);
    const gui::Font old = dc.Select(*smallFont);
    // The address of the renderer tells which trace is drawn, and that trace's degree maker
    // decides between the degree label and the ordinary one.
    const bool degrees = &renderer == &upperRenderer ? upperDegrees != nullptr : lowerDegrees != nullptr;
    renderer.DrawXUnitLabel(dc, degrees ? GetDegreesLabel() : xLabel);
    if (plotOption) {
        renderer.DrawYUnitLabel(dc, unitText);
    }
    dc.Select(old);
    DrawReadoutLine(renderer);
}

void CGraphOrbit::DrawOrbitView()
{
    gui::MemoryDc& dc = MemoryDc();
    const widgets::GuiMetrics& metrics = OrbitDrawMetrics();
    int count = 0;
    const double* xs = Array(2, count);
    int yCount = 0;
    const double* ys = Array(3, yCount);
    // One index serves both arrays, so the shorter count is the limit: 100 X and 98 Y values give
    // 98 points.
    count = std::min(count, yCount);
    const LineWindow& w = buffer->GetViewState();
    {
        const gui::Font old = dc.Select(*smallFont);
        const gui::Rect plot = orbitRenderer.PlotRect();
        orbitRenderer.DrawXAxis(dc, plot);
        orbitRenderer.DrawYAxis(dc, plot);
        if (globals.graphGrid) {
            orbitRenderer.DrawXGrid(dc, plot, true);
            orbitRenderer.DrawYGrid(dc, plot, true);
        }
        dc.Select(old);
    }
    orbitRenderer.ClipToPlot(dc);
    if (count > 0 && xs != nullptr && ys != nullptr) {
        const int first = std::clamp(w.first, 0, count - 1);
        const int last = std::clamp(w.last, 0, count - 1);
        const gui::Pen& pen = metrics.signalGeneral.pen;
        orbitRenderer.DrawXY(dc, pen, xs, ys, first, last);
        if (first == last && OrbitDrawable(xs[first]) && OrbitDrawable(ys[first])) {
            // A path of one sample is its point.
            dc.SetPixel(orbitRenderer.ValueToPoint(xs[first], ys[first]), metrics.signalGeneral.colour);
        }
        orbitRenderer.DrawPhaseMarks(dc, metrics.graphPens.tacho, xs, ys, Marks(), first, last);
        // The cursor is checked against the count before it is used as an index; a negative one
        // draws no marker.
        if (cursorShown && w.cursor >= 0 && w.cursor < count && OrbitDrawable(xs[w.cursor]) && OrbitDrawable(ys[w.cursor])) {
            orbitRenderer.DrawCircleMarker(dc, xs[w.cursor], ys[w.cursor], 3, metrics.graphPens.cursor,
                                           gui::Brush::Hollow());
        }
    }
    // The sensor directions and the angle between them; a sensor without angle has no direction.
    const bool hasA = IsValidAngle(markerA.Angle());
    const bool hasB = IsValidAngle(markerB.Angle());
    if (hasA) {
        markerA.DrawLabel(dc);
    }
    if (hasB) {
        markerB.DrawLabel(dc);
    }
    // The arrows run between the two sensor directions, so one valid angle alone gives a label but
    // no arrows.
    if (hasA && hasB) {
        markerA.DrawArrows(dc, markerB, metrics.Colour(SchemeColour::TextSelected));
    }
    // The start marker belongs to sample 0 of the block, not to the first sample of the window, so
    // scrolling does not change which sample it marks.
    if (count > 0 && xs != nullptr && ys != nullptr && OrbitDrawable(xs[0]) && OrbitDrawable(ys[0])) {
        orbitRenderer.DrawCircleMarker(dc, xs[0], ys[0], ORBIT_START_MARKER_SIZE, metrics.graphPens.orbitArrow,
                                       metrics.graphBrushes.orbitArrow);
        // A direction of travel needs at least two samples.
        if (count >= 2) {
            orbitRenderer.DrawOrbitArrow(dc, xs, ys, count, -orbitHalfRange, orbitHalfRange, ORBIT_ARROW_LENGTH,
                                         metrics.graphPens.orbitArrow);
            arrowDrawn = true;
        }
    }
    orbitRenderer.ClearClip(dc);
    {
        const gui::Font old = dc.Select(*smallFont);
        orbitRenderer.DrawXUnitLabel(dc, unitText);
        orbitRenderer.DrawYUnitLabel(dc, unitText);
        dc.Select(old);
    }
    // "t=…;X=…;Y=…": the cursor time with its unit, X and Y as the orbit axes show them.
    if (count > 0 && w.cursor >= w.min && w.cursor <= w.max && w.cursor < count) {
        // The orbit's axes show X and Y, so the cursor time and its unit are taken from the upper
        // trace.
        const std::wstring unit = upperDegrees != nullptr ? GetDegreesLabel() : xLabel;
        const double x = AxisValue(orbitRenderer.XAxis(), xs[w.cursor]);
        const double y = AxisValue(orbitRenderer.YAxis(), ys[w.cursor]);
        readoutText = L"t=" + FormatFourDecimalsText(CursorTime(upperRenderer, w.cursor)) + unit + L";X=" +
                      FormatStatusNumber(x) + L";Y=" + FormatStatusNumber(y);
    }
    DrawReadoutLine(orbitRenderer);
}

}  // namespace k6120
