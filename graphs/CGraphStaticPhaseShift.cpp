/*
 * Presents the comparison of two channels as a text reading, as three stacked plots over time or
 * as a path in the complex plane, and sends zoom and scroll commands to the matching axes.
 * BuildCurves sets axis modes and feedback, LayoutPlot assigns the areas, and DrawCurves then
 * chooses the view; the trend path falls back to the text reading when it has no usable record.
 * Drawing leaves behind the cursor values, trendDrawn and polarShown, and the commands read these.
 * The x commands go by polarShown, the state of the last drawing, while the y commands go by the
 * current view setting.
 */
#include "graphs/CGraphStaticPhaseShift.hpp"

#include "buffers/BufferKinds.hpp"
#include "buffers/DataBuffer.hpp"
#include "buffers/ValueTrend.hpp"
#include "graphs/GraphLegendTable.hpp"
#include "graphs/ViewTrends.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "units/NoValue.hpp"
#include "units/ValueTexts.hpp"
#include "widgets/GuiMetrics.hpp"

#include <algorithm>
#include <cmath>

// The phase-shift graph: the value view, the linear and polar trend views and their commands.
namespace k6120 {

namespace {

widgets::GuiMetrics& PhaseMetrics() { return widgets::GetGuiMetrics(); }

// One end inside the full range is enough: with a full range of 0 to 10, a visible range of 2 to
// 10 counts as zoomed in.
bool PhaseZoomedIn(const Axe& a) { return a.VisibleLow() > a.FullLow() || a.VisibleHigh() < a.FullHigh(); }
bool PhaseCanGoUp(const Axe& a) { return a.FullHigh() > a.VisibleHigh(); }
bool PhaseCanGoDown(const Axe& a) { return a.VisibleLow() > a.FullLow(); }

// Gives null unless the row holds at least count values, so a non-null result can be indexed in
// step with the seconds. A row of 7 values against a count of 8 gives null, and so does a count of
// 0.
const double* PhaseRowOf(const ValueTrend& record, int row, int count)
{
    const std::span<const double> values = record.GetValues(row);
    return static_cast<int>(values.size()) >= count && count > 0 ? values.data() : nullptr;
}

}  // namespace

CGraphStaticPhaseShift::CGraphStaticPhaseShift() = default;

// The view is released in the body, while the renderers still exist. In history mode it is a
// ViewTrends built with this graph and the addresses of its renderers, and members are destroyed
// only after the body has run.
CGraphStaticPhaseShift::~CGraphStaticPhaseShift() { CGraph::view.reset(); }

bool CGraphStaticPhaseShift::HasProperties() { return trendAvailable || historyMode; }

// A null buffer also yields the linear view, so the y commands can call this without a check of
// their own.
int CGraphStaticPhaseShift::GetView() const
{
    return buffer != nullptr && buffer->GetMeasSettings().extended.phaseShiftView == PhaseShiftViewPolar
               ? PhaseShiftViewPolar
               : PhaseShiftViewLinear;
}

// The phase plot stands for the three time plots. It is returned in the polar view as well,
// because readiness of the time axis is the sole condition.
SignalWindow* CGraphStaticPhaseShift::GetTrendRenderer() { return timeAxisReady ? &phaseRenderer : nullptr; }

// ---- x ----------------------------------------------------------------------------------------------

bool CGraphStaticPhaseShift::CanZoomInX()
{
    // The condition groups as (trendDrawn && polarShown), so the base class answers as soon as
    // either flag is false. In the polar view x is the real part; otherwise it is time, which the
    // base class handles.
    return trendDrawn && polarShown ? polarRenderer.XAxis().IsDrawable() : CGraphStatic::CanZoomInX();
}

bool CGraphStaticPhaseShift::CanZoomOutX()
{
    if (trendDrawn && polarShown) {
        const Axe& x = polarRenderer.XAxis();
        return x.IsDrawable() && PhaseZoomedIn(x) && (PhaseCanGoUp(x) || PhaseCanGoDown(x));
    }
    return CGraphStatic::CanZoomOutX();
}

bool CGraphStaticPhaseShift::CanMoveLeftX()
{
    return trendDrawn && polarShown ? PhaseCanGoDown(polarRenderer.XAxis()) : CGraphStatic::CanMoveLeftX();
}

bool CGraphStaticPhaseShift::CanMoveRightX()
{
    return trendDrawn && polarShown ? PhaseCanGoUp(polarRenderer.XAxis()) : CGraphStatic::CanMoveRightX();
}

void CGraphStaticPhaseShift::ZoomOutX()
{
    // Testing polarShown alone is enough: each DrawCurves clears it, and DrawTrend sets it
    // together with trendDrawn.
    if (polarShown) {
        polarRenderer.XAxis().ZoomOutAt(cursorReal.shown);
    } else {
        CGraphStatic::ZoomOutX();
    }
}

void CGraphStaticPhaseShift::ZoomInX()
{
    if (polarShown) {
        polarRenderer.XAxis().ZoomInAt(cursorReal.shown);
    } else {
        CGraphStatic::ZoomInX();
    }
}

void CGraphStaticPhaseShift::MoveLeftX(int step)
{
    if (polarShown) {
        // The step counts only for the base class; the polar axis scrolls once whatever its value.
        polarRenderer.XAxis().ScrollDown();
    } else {
        CGraphStatic::MoveLeftX(step);
    }
}

void CGraphStaticPhaseShift::MoveRightX(int step)
{
    if (polarShown) {
        polarRenderer.XAxis().ScrollUp();
    } else {
        CGraphStatic::MoveRightX(step);
    }
}

// ---- y: the ratio, or the polar y axis ---------------------------------------------------------------

bool CGraphStaticPhaseShift::CanZoomInY()
{
    // In the linear view the ratio plot alone answers the y commands; the phase and coherence
    // plots keep the ranges they were given in BuildCurves.
    const Axe& a = GetView() == PhaseShiftViewPolar ? polarRenderer.YAxis() : ratioRenderer.YAxis();
    return trendDrawn && a.IsDrawable();
}

bool CGraphStaticPhaseShift::CanZoomOutY()
{
    const Axe& a = GetView() == PhaseShiftViewPolar ? polarRenderer.YAxis() : ratioRenderer.YAxis();
    return trendDrawn && a.IsDrawable() && PhaseZoomedIn(a) && (PhaseCanGoUp(a) || PhaseCanGoDown(a));
}

bool CGraphStaticPhaseShift::CanMoveUpY()
{
    const Axe& a = GetView() == PhaseShiftViewPolar ? polarRenderer.YAxis() : ratioRenderer.YAxis();
    return trendDrawn && PhaseCanGoUp(a);
}

bool CGraphStaticPhaseShift::CanMoveDownY()
{
    const Axe& a = GetView() == PhaseShiftViewPolar ? polarRenderer.YAxis() : ratioRenderer.YAxis();
    return trendDrawn && PhaseCanGoDown(a);
}

void CGraphStaticPhaseShift::ZoomInY()
{
    // The zoom is anchored at the cursor value found by the last DrawTrend; the field holds
    // DBL_MAX until then.
    if (GetView() == PhaseShiftViewPolar) {
        polarRenderer.YAxis().ZoomInAt(cursorImaginary.shown);
    } else {
        ratioRenderer.YAxis().ZoomInAt(cursorRatio.shown);
    }
}

void CGraphStaticPhaseShift::ZoomOutY()
{
    if (GetView() == PhaseShiftViewPolar) {
        polarRenderer.YAxis().ZoomOutAt(cursorImaginary.shown);
    } else {
        ratioRenderer.YAxis().ZoomOutAt(cursorRatio.shown);
    }
}

void CGraphStaticPhaseShift::MoveUpY(int step)
{
    (void)step;
    (GetView() == PhaseShiftViewPolar ? polarRenderer.YAxis() : ratioRenderer.YAxis()).ScrollUp();
}

void CGraphStaticPhaseShift::MoveDownY(int step)
{
    (void)step;
    (GetView() == PhaseShiftViewPolar ? polarRenderer.YAxis() : ratioRenderer.YAxis()).ScrollDown();
}

// ---- layout and configuration -------------------------------------------------------------------------

void CGraphStaticPhaseShift::LayoutPlot(int left, int right, int top, int bottom, int lineHeightPixels)
{
    // The base class goes first because plotBottom, which the divisions below depend on, comes
    // from its layout.
    CGraphStatic::LayoutPlot(left, right, top, bottom, lineHeightPixels);
    // The polar area reaches down to bottom rather than plotBottom, since no time labels are drawn
    // under it.
    polarRenderer.SetArea({left, top, right, bottom}, 1, true);
    // Integer division drops the remainder, and the coherence plot takes it by ending at
    // plotBottom. With top 10 and plotBottom 311 a third is 100: phase covers 10 to 110, ratio 110
    // to 210 and coherence 210 to 311.
    const int third = (plotBottom - top) / 3;
    phaseRenderer.SetArea({left, top, right, top + third}, 1, true);
    ratioRenderer.SetArea({left, top + third, right, top + 2 * third}, 1, true);
    coherenceRenderer.SetArea({left, top + 2 * third, right, plotBottom}, 1, true);
}

void CGraphStaticPhaseShift::Recompute()
{
    if (buffer != nullptr && buffer->IsFilled()) {
        BuildSpeedText();
        BuildAveragingText();
        BuildStatusMessage();
    } else {
        // An absent or unfilled buffer empties the texts, so those of an earlier reading do not
        // stay on screen.
        stateText.clear();
        legend.Clear();
        statusMessage.clear();
    }
}

void CGraphStaticPhaseShift::BuildCurves()
{
    CGraphStatic::BuildCurves();
    if (buffer == nullptr) {
        return;
    }
    // 0 is the value view, 2 the polar trend and 3 the linear trend.
    viewMode = !trendView ? 0 : GetView() == PhaseShiftViewPolar ? 2 : 3;
    const bool user = UsesUserScale();
    const double m = UserScaleValue();
    for (Axe* a : {&ratioRenderer.YAxis(), &polarRenderer.XAxis(), &polarRenderer.YAxis()}) {
        // A user scale of 5 gives these axes -5 to 5. With a user scale of zero or less the mode
        // still becomes fixed, but SetRange is skipped so that no empty or reversed range is set.
        a->SetRangeMode(user ? RangeFixed : RangeData);
        if (user && m > 0.0) {
            a->SetRange(-m, m);
        }
    }
    phaseRenderer.SetPhaseAxis(globals.phaseRange);
    // The coherence lies within 0 … 1: its plot keeps one range whatever the data.
    Axe& c = coherenceRenderer.YAxis();
    // Automatic rounding is switched off so that the limits stay exactly 0 and 1.2. A coherence of
    // 1 then lies at five sixths of the height, clear of the upper edge.
    c.SetAutoNice(false);
    c.SetRangeMode(RangeFixed);
    c.SetDataRange(0.0, COHERENCE_TOP);
    c.SetRange(0.0, COHERENCE_TOP);

    // The three time axes share one feedback object that knows this graph and each of them, as
    // they show the same time window. The value axes below each get their own.
    timeFeedback.SetTarget(this);
    timeFeedback.SetAxes(&ratioRenderer.XAxis(), &phaseRenderer.XAxis(), &coherenceRenderer.XAxis());
    for (SignalWindowProporcional* r : {&ratioRenderer, &phaseRenderer, &coherenceRenderer}) {
        r->XAxis().SetFeedback(&timeFeedback);
    }
    // Links both directions. Feedback and axis refer to each other by address, which holds because
    // both are members of this graph.
    const auto bind = [](AxeFeedbackOrdinate& feedback, Axe& axis) {
        feedback.SetAxes(&axis);
        axis.SetFeedback(&feedback);
    };
    bind(ratioFeedback, ratioRenderer.YAxis());
    bind(phaseFeedback, phaseRenderer.YAxis());
    bind(coherenceFeedback, coherenceRenderer.YAxis());
    bind(polarXFeedback, polarRenderer.XAxis());
    bind(polarYFeedback, polarRenderer.YAxis());
}

// ---- drawing ----------------------------------------------------------------------------------------

void CGraphStaticPhaseShift::DrawCurves()
{
    CGraphStatic::DrawCurves();
    // Reset before the buffer check, so that a drawing without a buffer leaves no readouts and no
    // polar flag from the previous one.
    polarShown = false;
    timeLabelsDrawn = false;
    plotReadouts.clear();
    readoutText.clear();
    if (buffer == nullptr) {
        return;
    }
    if (trendView) {
        DrawTrend();
    } else {
        DrawValueView();
    }
}

void CGraphStaticPhaseShift::DrawValueView()
{
    if (!CheckDrawable()) {
        return;
    }
    PhaseShiftStateText();
    // The general signal colours stand in when there are no curve colours; front() on an empty
    // container would be undefined.
    const widgets::ColorSet& colours = curveColours.empty() ? PhaseMetrics().signalGeneral : *curveColours.front();
    MemoryDc().SetTextColor(colours.colour);
    GraphLegendTable table(legend);
    // The polar renderer serves as the canvas even when the linear view is set, because its area
    // covers the full height.
    polarRenderer.DrawValueDisplay(MemoryDc(), stateText, L"", &table, NoValue(), NoValue(), historyMode, false);
    DrawStatusLineTop(polarRenderer);
}

void CGraphStaticPhaseShift::DrawTrend()
{
    const std::shared_ptr<ValueTrend>& record =
        historyMode ? buffer->GetHistoryValueRecord() : buffer->GetLiveValueRecord();
    // Rows 0 to 4 are read below, so a record with a value count under 5 is shown as text. The
    // flags are set after this test, which keeps the polar x commands off during the fallback.
    if (!UpdateVisibleRange(record.get()) || record->GetValueCount() < 5) {
        DrawValueView();
        return;
    }
    const bool polar = GetView() == PhaseShiftViewPolar;
    polarShown = polar;
    trendDrawn = true;
    // Only the history gets a view for clicks. It receives just the plots on display, and the
    // record is handed over as a shared pointer.
    if (historyMode) {
        auto clicks = std::make_unique<ViewTrends>(this, record);
        if (polar) {
            clicks->AddRenderer(&polarRenderer);
        } else {
            clicks->AddRenderer(&phaseRenderer);
            clicks->AddRenderer(&ratioRenderer);
            clicks->AddRenderer(&coherenceRenderer);
        }
        CGraph::view = std::move(clicks);
    }
    const std::span<const double> secondsSpan = record->GetSeconds();
    const int count = static_cast<int>(secondsSpan.size());
    const double* seconds = secondsSpan.data();
    // Row order in the record: ratio, phase, coherence, real part, imaginary part. The minimum and
    // maximum calls below use the same indices.
    const double* ratio = PhaseRowOf(*record, 0, count);
    const double* phase = PhaseRowOf(*record, 1, count);
    const double* coherence = PhaseRowOf(*record, 2, count);
    const double* re = PhaseRowOf(*record, 3, count);
    const double* im = PhaseRowOf(*record, 4, count);
    // All five are looked up in either view, because the polar readout also quotes phase, ratio
    // and coherence.
    cursorRatio = GetValueAtCursor(ratio, seconds, count);
    cursorPhase = GetValueAtCursor(phase, seconds, count);
    cursorCoherence = GetValueAtCursor(coherence, seconds, count);
    cursorReal = GetValueAtCursor(re, seconds, count);
    cursorImaginary = GetValueAtCursor(im, seconds, count);
    for (SignalWindowProporcional* r : {&ratioRenderer, &phaseRenderer, &coherenceRenderer}) {
        SetTimeAxisRange(*r);
    }
    // A one-time request: the flag is cleared as it is served, so later drawings do not pull the
    // polar axes back to the cursor.
    if (kindOption1) {
        kindOption1 = false;
        polarRenderer.XAxis().ScrollTo(cursorReal.shown);
        polarRenderer.YAxis().ScrollTo(cursorImaginary.shown);
    }
    gui::MemoryDc& dc = MemoryDc();
    // The previous background mode must be restored on both ways out, the early polar return and
    // the end of the linear branch.
    const int oldMode = dc.SetBkMode(gui::TRANSPARENT);
    const widgets::ColorSet& general = PhaseMetrics().signalGeneral;
    if (polar) {
        // The ranges have to be settled before the axes, the grid and the path are drawn from
        // them.
        FitSquareRanges(polarRenderer, record->GetMinimum(3), record->GetMaximum(3), record->GetMinimum(4),
                        record->GetMaximum(4));
        {
            // The small font applies to the axes and grid only; the old one is back before the
            // path is drawn.
            const gui::Font old = dc.Select(*smallFont);
            const gui::Rect plot = polarRenderer.PlotRect();
            polarRenderer.DrawXAxis(dc, plot);
            polarRenderer.DrawYAxis(dc, plot);
            polarRenderer.DrawXGrid(dc, plot, globals.graphGrid);
            polarRenderer.DrawYGrid(dc, plot, globals.graphGrid);
            dc.Select(old);
        }
        DrawPhasorView(polarRenderer, re, im, general, L"Re", cursorReal.shown, L"Im", cursorImaginary.shown);
        if (cursorShown) {
            readoutText = L"Re=" + FormatValue(AxisValue(polarRenderer.XAxis(), cursorReal.exact)) + L";Im=" +
                          FormatValue(AxisValue(polarRenderer.YAxis(), cursorImaginary.exact)) +
                          L";\u03A6B-\u03A6A=" + FormatPhase(cursorPhase.exact) + L";B/A=" +
                          FormatValue(AxisValue(ratioRenderer.YAxis(), cursorRatio.exact)) + L";Coh=" +
                          FormatTwoDecimals(cursorCoherence.exact);
            DrawReadoutLine(polarRenderer);
            // The polar view stores at most one readout, which combines the five values.
            plotReadouts.push_back(readoutText);
        }
        DrawStatusLine(polarRenderer);
        dc.SetBkMode(oldMode);
        return;
    }
    SetValueAxisRange(ratioRenderer, record->GetMinimum(0), record->GetMaximum(0), false, 0.0);
    // Set again here so that a phase range changed since BuildCurves takes effect in this drawing.
    phaseRenderer.SetPhaseAxis(globals.phaseRange);
    TrendCurve curve;
    curve.style = &general;
    curve.seconds = seconds;
    curve.origin = record->GetOrigin();
    // Speeds are optional: unless there is one for each sample, the curve gets null instead of an
    // array that ends too early.
    curve.speeds = record->GetSpeeds().size() >= static_cast<std::size_t>(count) && count > 0 ? record->GetSpeeds().data() : nullptr;
    curve.values = phase;
    DrawTrendView(phaseRenderer, curve, GetDegreesLabel(), cursorPhase.shown, false, 0.0);
    SetCursorReadoutPhase(phaseRenderer, L"\u03A6B-\u03A6A", cursorPhase.exact);
    // Each readout is saved before the next call replaces the text. An empty string is stored when
    // no cursor is shown, so index 0 stays phase, 1 ratio and 2 coherence.
    plotReadouts.push_back(cursorShown ? readoutText : std::wstring());
    curve.values = ratio;
    DrawTrendView(ratioRenderer, curve, L"", cursorRatio.shown, false, 0.0);
    SetCursorReadout(ratioRenderer, L"B/A", cursorRatio.exact);
    plotReadouts.push_back(cursorShown ? readoutText : std::wstring());
    curve.values = coherence;
    DrawTrendView(coherenceRenderer, curve, L"", cursorCoherence.shown, false, 0.0);
    SetCursorReadout(coherenceRenderer, L"Coh", cursorCoherence.exact);
    plotReadouts.push_back(cursorShown ? readoutText : std::wstring());
    DrawStatusLine(phaseRenderer);
    // The labels go under the lowest plot and serve the three plots above them.
    DrawTimeWindowLabels(coherenceRenderer, plotBottom, platform::FileTime{windowStart}, platform::FileTime{windowEnd});
    timeLabelsDrawn = true;
    dc.SetBkMode(oldMode);
}

}  // namespace k6120
