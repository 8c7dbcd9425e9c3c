/*
 * Draws one frame of the frequency-response graph. DrawCurves picks the panes of the current view
 * and gives each its renderer, array, labels and readout slot. The pane methods then work in
 * layers: axes and grid, clipped curves and cursor, then labels and readout outside the clip.
 * Arrays are fetched anew for each pane, and the buffer's line window limits which bins are drawn,
 * while the time view has a window of its own. The panes share readoutText and coherenceScale, so
 * a pane must finish with both before the next one starts.
 */
#include "graphs/CGraphFresp.hpp"

#include "buffers/DataBufferFresp.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "units/MeasWindow.hpp"
#include "units/NumberText.hpp"
#include "units/ValueTexts.hpp"
#include "widgets/GuiMetrics.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>

// The frequency-response graph's panes: frequency panes with the coherence under the curve, the
// Nyquist plane and the two time panes of the time view.
namespace k6120 {

namespace {

widgets::GuiMetrics& FrespDrawMetrics() { return widgets::GetGuiMetrics(); }

// Rejects NaN, infinities and magnitudes from FLT_MAX (about 3.4e38) upwards. A double of 1e39 is
// finite but still counts as having no value to mark.
bool FrespDrawable(double v) { return std::isfinite(v) && std::fabs(v) < FLT_MAX; }

const gui::Pen& CoherencePen() { return FrespDrawMetrics().graphPens.reference; }
const gui::Pen& SecondaryPen() { return FrespDrawMetrics().signalGeneral.contrastPen; }

// The arrays of one frame: borrowed from the buffer, dropped when the frame is drawn.
struct FrameArrays {
    // Both arrays are indexed by FrespArray. Entries that were not fetched stay null with a count
    // of 0, so a caller may read only the slots it filled.
    const double* data[FrespArrayCount] = {};
    int count[FrespArrayCount] = {};
};

}  // namespace

// Runs before the pane is clipped, since the axis texts belong beside the plot. The previous font
// is selected back at the end because the memory DC is shared by all panes of the frame.
void CGraphFresp::DrawAxesAndGrid(SignalWindowDynamic& renderer)
{
    gui::MemoryDc& dc = MemoryDc();
    const gui::Rect plot = renderer.PlotRect();
    const gui::Font old = dc.Select(*smallFont);
    renderer.DrawXAxis(dc, plot);
    renderer.DrawYAxis(dc, plot);
    // Emphasised lines always, the plain ones only with the grid setting.
    renderer.DrawXGrid(dc, plot, globals.graphGrid);
    renderer.DrawYGrid(dc, plot, globals.graphGrid);
    dc.Select(old);
}

void CGraphFresp::DrawLabels(SignalWindowDynamic& renderer, const std::wstring& yLabel)
{
    gui::MemoryDc& dc = MemoryDc();
    const gui::Font old = dc.Select(*smallFont);
    // The two time panes are recognised by the address of their renderer; other renderers get the
    // graph's xLabel.
    renderer.DrawXUnitLabel(dc, &renderer == &inputTimeRenderer || &renderer == &outputTimeRenderer ? timeUnitText
                                                                                                      : xLabel);
    renderer.DrawYUnitLabel(dc, yLabel);
    dc.Select(old);
}

void CGraphFresp::DrawCoherence(SignalWindowProporcional& pane, const double* coherence, int count)
{
    // An empty array must leave here: with a count of 0 the clamps below would get an upper bound
    // of -1 under a lower bound of 0, which std::clamp does not allow.
    if (coherence == nullptr || count <= 0) {
        return;
    }
    // The coherence scale lies over the pane: the same plot, the same lines, 0 to 1 upwards.
    coherenceScale.SetArea(pane.AreaRect(), 1, true);
    const LineWindow& w = buffer->GetViewState();
    // The scale takes the unclamped window, so that its bins lie on the same x positions as the
    // pane's. Only the indices used for reading the array are clamped: with 401 values and a
    // window of 390 to 450, bins 390 to 400 are drawn.
    coherenceScale.SetXRange(w.first, w.last, false);
    const int first = std::clamp(w.first, 0, count - 1);
    const int last = std::clamp(w.last, 0, count - 1);
    coherenceScale.DrawSeries(MemoryDc(), CoherencePen(), coherence, first, last);
}

void CGraphFresp::DrawAmplitudeCurve(SignalWindowProporcional& pane, const double* values, int count,
                                     const gui::Pen& pen)
{
    if (values == nullptr || count <= 0) {
        return;
    }
    const LineWindow& w = buffer->GetViewState();
    const int first = std::clamp(w.first, 0, count - 1);
    const int last = std::clamp(w.last, 0, count - 1);
    // A setting of 1 draws spikes alone, 2 draws spikes and curve, and other values draw the curve
    // alone. The spikes come first so that the curve lies on top of them.
    const int lines = buffer->GetMeasSettings().extended.graphLines;
    if (lines == 1 || lines == 2) {
        pane.DrawSpikes(MemoryDc(), SecondaryPen(), values, first, last);
    }
    if (lines != 1) {
        pane.DrawSeries(MemoryDc(), pen, values, first, last);
    }
}

// Draws nothing when the cursor is hidden, outside the window's min to max, or past the end of the
// array. The last test matters because the window's limits and the array's length are separate
// values.
void CGraphFresp::DrawFrequencyCursor(SignalWindowProporcional& pane, const double* values, int count)
{
    const LineWindow& w = buffer->GetViewState();
    if (!cursorShown || values == nullptr || w.cursor < w.min || w.cursor > w.max || w.cursor >= count) {
        return;
    }
    pane.DrawVerticalLineWithPen(MemoryDc(), FrespDrawMetrics().graphPens.cursor, w.cursor);
    // A bin without a usable value keeps its vertical line and loses only the circle, which would
    // have no height to sit at.
    if (FrespDrawable(values[w.cursor])) {
        pane.DrawCircleMarker(MemoryDc(), w.cursor, values[w.cursor], 3, FrespDrawMetrics().graphPens.cursor,
                              gui::Brush::Hollow());
    }
}

// Draws a whole pane and leaves its readout in paneReadouts at readoutSlot, which must be 0 or 1.
// Input and output amplitude panes need inputColour and outputColour set beforehand, and the
// response's amplitude needs a non-empty curveColours, which DrawCurves ensures.
void CGraphFresp::DrawFrequencyPane(SignalWindowProporcional& pane, FrespArray curve, bool withCoherence,
                                    const std::wstring& name, const std::wstring& yLabel, int readoutSlot)
{
    gui::MemoryDc& dc = MemoryDc();
    FrameArrays a;
    // The coherence is fetched even for panes that do not show it. For the coherence view both
    // entries are the same slot, which is simply filled twice.
    for (FrespArray which : {curve, FrespCoherence}) {
        a.data[which] = Array(which, a.count[which]);
    }
    const double* values = a.data[curve];
    const int count = a.count[curve];
    const double* coherence = a.data[FrespCoherence];
    const int coherenceCount = a.count[FrespCoherence];

    DrawAxesAndGrid(pane);
    pane.ClipToPlot(dc);
    // Drawn before the curve so that it lies underneath. This call also places coherenceScale over
    // this pane, which the tick and the coherence readout further down rely on; in the real and
    // imaginary view the scale moves from the upper to the lower pane.
    if (withCoherence) {
        DrawCoherence(pane, coherence, coherenceCount);
    }
    const bool amplitudeKind = curve == FrespAmplitude || curve == FrespInputAmplitude || curve == FrespOutputAmplitude;
    if (amplitudeKind) {
        const gui::Pen& pen = curve == FrespOutputAmplitude  ? outputColour->pen
                              : curve == FrespInputAmplitude ? inputColour->pen
                                                             : curveColours.front()->pen;
        DrawAmplitudeCurve(pane, values, count, pen);
        if (curve == FrespAmplitude) {
            DrawLimits(pane, values, count);
        }
    } else if (values != nullptr) {
        const LineWindow& w = buffer->GetViewState();
        const int first = std::clamp(w.first, 0, count - 1);
        const int last = std::clamp(w.last, 0, count - 1);
        pane.DrawSeries(dc, curve == FrespCoherence ? CoherencePen() : SecondaryPen(), values, first, last);
    }
    DrawFrequencyCursor(pane, values, count);
    // The clip has to go before the tick, labels and readout, which are not confined to the plot.
    pane.ClearClip(dc);
    if (withCoherence && coherence != nullptr) {
        // The coherence of 1 at the pane's left edge.
        coherenceScale.DrawLevelTick(dc, CoherencePen(), 1.0);
    }
    DrawLabels(pane, yLabel);

    const LineWindow& w = buffer->GetViewState();
    // Cleared first, so that a pane without a value at the cursor stores an empty text and not
    // that of the pane before it. The readout does not depend on cursorShown: hiding the cursor
    // removes the line and circle but keeps the text.
    readoutText.clear();
    if (values != nullptr && w.cursor >= w.min && w.cursor <= w.max && w.cursor < count) {
        const double value = values[w.cursor];
        // The coherence has its own length, so the cursor is checked against it too; beyond its
        // end the readout falls back to the value alone.
        if (withCoherence && coherence != nullptr && w.cursor < coherenceCount) {
            ReadoutCoherence(pane, coherenceScale, value, coherence[w.cursor], name);
        } else if (curve == FrespCoherence) {
            ReadoutFrequencyFixed(pane, value, name);
        } else {
            ReadoutFrequency(pane, value, name);
        }
        DrawReadoutLine(pane);
    }
    paneReadouts[static_cast<std::size_t>(readoutSlot)] = readoutText;
}

// Does nothing without a checker or with an empty limit list. It is called inside the pane's clip
// and after the curve, so the borders lie over it.
void CGraphFresp::DrawLimits(SignalWindowProporcional& pane, const double* values, int count)
{
    if (!limitsChecker || limitsChecker->GetLimits().empty() || values == nullptr) {
        return;
    }
    DrawLimitBorders(pane, values, count);
}

// Plots the imaginary over the real part for the bins of the frequency window. Frequency is not an
// axis here, so the cursor is a circle on the curve without a vertical line.
void CGraphFresp::DrawNyquist()
{
    gui::MemoryDc& dc = MemoryDc();
    FrameArrays a;
    for (FrespArray which : {FrespReal, FrespImag}) {
        a.data[which] = Array(which, a.count[which]);
    }
    const double* re = a.data[FrespReal];
    const double* im = a.data[FrespImag];
    // A point needs both parts, so the shorter array decides: 401 real and 400 imaginary values
    // give 400 points.
    const int count = std::min(a.count[FrespReal], a.count[FrespImag]);
    const LineWindow& w = buffer->GetViewState();

    DrawAxesAndGrid(nyquistRenderer);
    nyquistRenderer.ClipToPlot(dc);
    const bool hasCurve = re != nullptr && im != nullptr && count > 0;
    // Includes hasCurve, so the readout below may index both arrays without testing them again.
    const bool cursorInside = hasCurve && w.cursor >= w.min && w.cursor <= w.max && w.cursor < count;
    if (hasCurve) {
        const int first = std::clamp(w.first, 0, count - 1);
        const int last = std::clamp(w.last, 0, count - 1);
        nyquistRenderer.DrawXY(dc, curveColours.front()->pen, re, im, first, last);
        if (cursorShown && cursorInside && FrespDrawable(re[w.cursor]) && FrespDrawable(im[w.cursor])) {
            nyquistRenderer.DrawCircleMarker(dc, re[w.cursor], im[w.cursor], 3, FrespDrawMetrics().graphPens.cursor,
                                             gui::Brush::Hollow());
        }
    }
    nyquistRenderer.ClearClip(dc);
    {
        const gui::Font old = dc.Select(*smallFont);
        nyquistRenderer.DrawXUnitLabel(dc, L"Re");
        nyquistRenderer.DrawYUnitLabel(dc, L"Im");
        dc.Select(old);
    }
    readoutText.clear();
    if (cursorInside) {
        // The frequency as the frequency panes show it, then both parts.
        readoutText = FrequencyAndOrderText(amplitudeRenderer) + L"; Re=" +
                      FormatValue(AxisValue(nyquistRenderer.XAxis(), re[w.cursor])) + L"; Im=" +
                      FormatValue(AxisValue(nyquistRenderer.YAxis(), im[w.cursor]));
        DrawReadoutLine(nyquistRenderer);
    }
    paneReadouts[0] = readoutText;
}

// Draws one signal over the time window, which is separate from the frequency window used by the
// other panes. Without a window or samples, the axes and labels are still drawn and the stored
// readout is empty.
void CGraphFresp::DrawTimePane(SignalWindowProporcional& pane, FrespArray signal, const widgets::ColorSet& colour,
                               const std::wstring& name, const std::wstring& yLabel, int readoutSlot)
{
    gui::MemoryDc& dc = MemoryDc();
    LineWindow* window = TimeWindow();
    int count = 0;
    const double* samples = Array(signal, count);
    DrawAxesAndGrid(pane);
    readoutText.clear();
    if (window != nullptr && samples != nullptr) {
        pane.ClipToPlot(dc);
        const int first = std::clamp(window->first, 0, count - 1);
        const int last = std::clamp(window->last, 0, count - 1);
        pane.DrawSeries(dc, colour.pen, samples, first, last);
        // The trigger mark at the trigger sample (the block header's offset counts samples here).
        const BlockHeader& header = buffer->GetCurrentHeader();
        const int trigger = header.triggerOffset;
        // An offset of 0 gets no mark, nor does a block whose status has the no-trigger bit. The
        // sample must also be in view: with a window of 100 to 500, a trigger at 50 is skipped and
        // one at 100 is drawn.
        if (trigger > 0 && trigger < count && (header.status & STATUS_NO_TRIGGER) == 0 && trigger >= window->first &&
            trigger <= window->last) {
            pane.DrawTriggerMark(dc, FrespDrawMetrics().graphPens.trigger, trigger);
        }
        if (const MeasWindow* measWindow = buffer->GetCurrentSettings().GetWindowConst()) {
            DrawTimeWindow(pane, *measWindow, last);
        }
        const bool cursorInside = window->cursor >= window->min && window->cursor <= window->max &&
                                  window->cursor < count;
        if (cursorShown && cursorInside) {
            pane.DrawVerticalLineWithPen(dc, FrespDrawMetrics().graphPens.cursor, window->cursor);
        }
        pane.ClearClip(dc);
        if (cursorInside) {
            ReadoutTime(pane, window->cursor, samples[window->cursor], name);
            DrawReadoutLine(pane);
        }
    }
    DrawLabels(pane, yLabel);
    paneReadouts[static_cast<std::size_t>(readoutSlot)] = readoutText;
}

void CGraphFresp::DrawCurves()
{
    // Reset ahead of the early return, so that a frame without a usable buffer leaves no old
    // texts. It also keeps the second slot empty in views with a single pane.
    paneReadouts = {};
    if (buffer == nullptr || FrespBuffer() == nullptr) {
        return;
    }
    // The panes take curveColours.front() without a test, so an empty list gets the general signal
    // colour set here. The entry stays in the member for later frames.
    if (curveColours.empty()) {
        curveColours.push_back(&FrespDrawMetrics().signalGeneral);
    }
    ApplyXWindow();
    // Holds the pane that carries the status line, the upper one where there are two. The default
    // case leaves it at this value.
    SignalWindowDynamic* first = &amplitudeRenderer;
    switch (GetView()) {
    case FrespViewAmplPhase:
        DrawFrequencyPane(amplPhaseAmplitude, FrespAmplitude, true, L"A", amplitudeLabel, 0);
        DrawFrequencyPane(amplPhasePhase, FrespPhase, false, L"P", L"\u00b0", 1);
        first = &amplPhaseAmplitude;
        break;
    case FrespViewRealImag:
        DrawFrequencyPane(realImagReal, FrespReal, true, L"Re", amplitudeLabel, 0);
        DrawFrequencyPane(realImagImag, FrespImag, true, L"Im", amplitudeLabel, 1);
        first = &realImagReal;
        break;
    case FrespViewNyquist:
        DrawNyquist();
        first = &nyquistRenderer;
        break;
    case FrespViewPhase:
        DrawFrequencyPane(phaseRenderer, FrespPhase, false, L"P", L"\u00b0", 0);
        first = &phaseRenderer;
        break;
    case FrespViewCoh:
        DrawFrequencyPane(coherenceRenderer, FrespCoherence, false, L"Coh", L"", 0);
        first = &coherenceRenderer;
        break;
    case FrespViewTime:
        DrawTimePane(inputTimeRenderer, FrespInputTime, *inputColour, L"Tin", inputLabel, 0);
        DrawTimePane(outputTimeRenderer, FrespOutputTime, *outputColour, L"Tout", outputLabel, 1);
        first = &inputTimeRenderer;
        break;
    case FrespViewAmplitudes:
        DrawFrequencyPane(inputAmplitudeRenderer, FrespInputAmplitude, false, L"Ain", inputLabel, 0);
        DrawFrequencyPane(outputAmplitudeRenderer, FrespOutputAmplitude, false, L"Aout", outputLabel, 1);
        first = &inputAmplitudeRenderer;
        break;
    // Takes the amplitude view, which has no case of its own, and with it values outside the known
    // views.
    default:
        DrawFrequencyPane(amplitudeRenderer, FrespAmplitude, true, L"A", amplitudeLabel, 0);
        break;
    }
    // Drawn once per frame, after the panes are complete.
    DrawStatusLine(*first);
}

}  // namespace k6120
