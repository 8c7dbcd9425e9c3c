/*
 * Draws the spectra of the history as a cascade in depth or as a flat colour map, and falls back
 * to the plain amplitude or phase view where no stack can be shown. DrawCurves clears what the
 * last frame left and picks the view. Both stack views then refresh the stack, set the axis ranges
 * from the buffer's line window, draw inside the clipped plot and end by storing a click handler
 * in view. The entries of stack, stackZ and stackCursorValues share one index. The current
 * spectrum is optional: without a block the history is drawn alone.
 */
#include "graphs/CGraphSpectrumViews.hpp"

#include "buffers/DataBuffer.hpp"
#include "graphs/GraphHistoryState.hpp"
#include "graphs/GraphViewGlobals.hpp"
#include "graphs/ViewCombined.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "units/NoValue.hpp"
#include "units/UserUnits.hpp"
#include "widgets/GuiMetrics.hpp"

#include <algorithm>
#include <climits>

// The frames of the cascade and the spectrograph.
namespace k6120 {

namespace {

widgets::GuiMetrics& ViewsMetrics() { return widgets::GetGuiMetrics(); }

}  // namespace

void CGraphSpectrumViews::DrawCurves()
{
    // Reset before the early returns, so that a frame that draws nothing does not leave the click
    // handler or the draw order of the frame before it.
    view.reset();
    noDataShown = false;
    cascadeDrawOrder.clear();
    // The two stack views dereference buffer without a test of their own and rely on this one.
    if (buffer == nullptr) {
        return;
    }
    const GraphHistoryState& state = GetGraphHistoryState();
    const int shown = GetView();
    // Without a time range there is no history to stack: the spectrum views only.
    if (state.dataStart == state.dataEnd || !IsStackView()) {
        // Only the plain views ask CheckDrawable. The stack views test for an empty stack instead,
        // because they can draw history while there is no current block.
        if (!CheckDrawable()) {
            return;
        }
        if (shown == SpecViewPhase) {
            DrawPhaseView();
        } else {
            DrawAmplitudeView();
        }
        return;
    }
    if (shown == SpecViewFlat) {
        DrawFlatView();
    } else {
        DrawCascadeView();
    }
}

std::wstring CGraphSpectrumViews::StackReadout()
{
    const double* curve = GetAmplitudeCurve();
    // The text is built from the amplitude renderer's axes, while the stack views draw with other
    // renderers, so its x range has to be brought up to the current window first.
    ApplyXWindow();
    return BuildCursorReadout(amplitudeRenderer, curve, GetLineCountShown(), L"Y", GetOverall(), GetShownSpeed(),
                              false, false);
}

void CGraphSpectrumViews::DrawDepthLabels()
{
    gui::MemoryDc& dc = MemoryDc();
    Axe& depth = cascadeRenderer.DepthAxis();
    const gui::Rect& front = cascadeRenderer.FrontPlane();
    // The objects and modes selected from here on are put back in reverse order at the end, so the
    // caller finds the device context as it was. The font is read back after the selection so that
    // measure works with the font the labels are drawn in.
    const gui::Font old = dc.Select(cascadeRenderer.Theme().graphFont);
    const gui::Font font = dc.GetFont();
    const TextMeasure measure = [font](std::wstring_view text) { return font.Extent(text); };
    // Calendar labels need both a time axis and absolute times; relative times and the other kinds
    // of z get plain numeric ticks.
    const bool dates = zKind == AxisZTime && RelativeTimeFlag() == 0;
    if (dates) {
        depth.BuildDateTicks(measure, platform::FileTime{GetGraphHistoryState().dataStart});
    } else {
        depth.BuildTicks(measure);
    }
    const gui::Pen oldPen = dc.Select(cascadeRenderer.Theme().axisPen);
    const int oldMode = dc.SetBkMode(gui::TRANSPARENT);
    const gui::UINT oldAlign = dc.SetTextAlign(gui::TA_LEFT | gui::TA_TOP);
    const gui::COLORREF oldColour = dc.SetTextColor(ViewsMetrics().Colour(SchemeColour::TextSelected));
    // The depth edge runs from the front plane's bottom right corner to the back plane's.
    const auto at = [&](int d) {
        return gui::Point{front.right + static_cast<int>(d * cascadeRenderer.ShiftX()),
                          front.bottom + static_cast<int>(d * cascadeRenderer.ShiftY())};
    };
    dc.MoveTo(at(depth.LowEndPixel()));
    dc.LineTo(at(depth.HighEndPixel()));
    // Stands for "no label yet": at a y of 0 or more the distance to it exceeds a text height, so
    // the first label that has text is drawn.
    int lastY = INT_MAX;
    for (const Tick& tick : depth.Ticks().Ticks()) {
        const gui::Point p = at(tick.pixel);
        dc.MoveTo(p);
        dc.LineTo({p.x + 4, p.y});
        const int height = measure(tick.text).cy;
        // Labels one above the other: skip one that would overlap its neighbour.
        if (!tick.text.empty() && std::abs(p.y - lastY) >= height) {
            dc.TextOut(p.x + 6, p.y - height / 2, tick.text);
            lastY = p.y;
        }
    }
    std::wstring unit;
    if (zKind == AxisZSpeed) {
        unit = GetSpeedUnitText();
    } else if (zKind == AxisZTime && !dates) {
        unit = L"s";
    }
    if (!unit.empty()) {
        // The larger pixel is the far end of the edge whichever way the axis runs, which matters
        // because the cascade may reverse its range.
        const gui::Point end = at(std::max(depth.LowEndPixel(), depth.HighEndPixel()));
        dc.TextOut(end.x + 6, end.y - measure(unit).cy - 2, unit);
    }
    dc.SetTextColor(oldColour);
    dc.SetTextAlign(oldAlign);
    dc.SetBkMode(oldMode);
    dc.Select(oldPen);
    dc.Select(old);
}

void CGraphSpectrumViews::DrawCascadeView()
{
    gui::MemoryDc& dc = MemoryDc();
    UpdateStack();
    if (stack.empty()) {
        noDataShown = true;
        DrawNoData();
        return;
    }
    // Without a block, curve stays null and n stays 0, and the later steps use this to leave the
    // current spectrum out.
    const bool data = HasBlock();
    const double* curve = data ? GetAmplitudeCurve() : nullptr;
    const int n = data ? GetLineCountShown() : 0;
    LineWindow& w = buffer->GetViewState();
    const GraphSettings& graph = buffer->GetMeasSettings().extended;
    const bool lastInFront = graph.cascadeOrder == OrderZLastInFront;
    const double currentZ = CurrentZ();

    cascadeRenderer.XAxis().SetRange(w.first, w.last);
    Axe& depth = cascadeRenderer.DepthAxis();
    // Set to 1.0 for the other kinds too, or a speed factor from an earlier frame would stay on
    // the axis.
    depth.SetUnitFactor(zKind == AxisZSpeed ? GetSpeedUnitFactor() : 1.0);
    // The reversed range goes with the reversed draw order in the loop below; change both or
    // neither.
    if (lastInFront) {
        depth.SetRange(visibleHigh, visibleLow);
    } else {
        depth.SetRange(visibleLow, visibleHigh);
    }
    // largestAmplitude counts only while there is a block; otherwise the stored traces alone set
    // the scale.
    cascadeRenderer.YAxis().SetDataRange(0.0, data ? std::max(largestAmplitude, stackMaximum) : stackMaximum);
    {
        const gui::Font old = dc.Select(*smallFont);
        const gui::Rect plot = cascadeRenderer.PlotRect();
        cascadeRenderer.DrawXAxis(dc, plot);
        if (plotOption) {
            cascadeRenderer.DrawYAxis(dc, plot);
        }
        dc.Select(old);
    }
    cascadeRenderer.ClipToPlot(dc);
    cascadeRenderer.DrawCascadeFrame(dc, globals.graphGrid);

    // Back to front: the front trace is drawn last.
    const int count = static_cast<int>(stack.size());
    // Becomes the last line that all drawn traces have, so that a click cannot pick a line missing
    // from one of them. With w.last at 400 and traces of 401 and 201 lines it ends at 200.
    int commonLast = w.last;
    for (int k = 0; k < count; ++k) {
        // With three entries the order is 0, 1, 2 when the last one is in front and 2, 1, 0
        // otherwise.
        const std::size_t i = static_cast<std::size_t>(lastInFront ? k : count - 1 - k);
        const StackEntry& entry = stack[i];
        commonLast = std::min(commonLast, entry.lineCount - 1);
        // The window can reach past a shorter trace, so both ends are clamped to its lines. An
        // entry needs at least one line, as clamp requires an upper bound not below 0.
        const int first = std::clamp(w.first, 0, entry.lineCount - 1);
        const int last = std::clamp(w.last, 0, entry.lineCount - 1);
        cascadeRenderer.DrawCascadeTrace(dc, 0, entry.values.data(), first, last, stackZ[i]);
        cascadeDrawOrder.push_back(entry.historyIndex);
        // Stored under the stack index i and not the draw position k, so that the values match
        // stackZ in the depth slice. A trace too short for the cursor gives NoValue.
        stackCursorValues[i] = w.cursor >= 0 && w.cursor < entry.lineCount ? entry.values[w.cursor] : NoValue();
    }
    const bool cursorInside = cursorShown && w.cursor >= w.min && w.cursor <= w.max;
    if (data && n > 0 && curve != nullptr) {
        const int first = std::clamp(w.first, 0, n - 1);
        const int last = std::clamp(w.last, 0, n - 1);
        cascadeRenderer.DrawCascadeTrace(dc, ViewsMetrics().Colour(SchemeColour::CascadeSelected), curve, first, last,
                                         currentZ);
        commonLast = std::min(commonLast, n - 1);
        // The cursor may lie inside the window's limits and still be past the end of the current
        // curve, which must not be read there.
        if (cursorInside && w.cursor < n) {
            cascadeRenderer.DrawDepthSlice(dc, w.cursor, curve[w.cursor], currentZ, stackCursorValues.data(),
                                           stackZ.data(), count);
        }
    } else if (cursorInside) {
        cascadeRenderer.DrawDepthSliceStored(dc, w.cursor, stackCursorValues.data(), stackZ.data(), count);
    }
    cascadeRenderer.ClearClipAndDepth(dc);

    // A click picks a line of a drawn trace; a stored trace also picks its moment.
    cascadeRenderer.SetTraceCursor(StackTraces(), data ? curve : nullptr, currentZ, std::max(w.first, 0),
                                   std::max(std::min(w.last, commonLast), 0));
    // The lambda holds a pointer to this graph, so the handler must not outlive it.
    auto click = std::make_unique<ViewCombined>(this, w, [this](double z) { return SecondsOfZ(z); },
                                                GetGraphHistoryState().dataStart);
    click->AddRenderer(&cascadeRenderer);
    view = std::move(click);

    {
        const gui::Font old = dc.Select(*smallFont);
        cascadeRenderer.DrawXUnitLabel(dc, xLabel);
        if (plotOption) {
            cascadeRenderer.DrawYUnitLabel(dc, amplitudeLabel);
        }
        dc.Select(old);
    }
    DrawDepthLabels();
    if (data) {
        readoutText = StackReadout();
        DrawReadoutLine(cascadeRenderer);
    }
}

void CGraphSpectrumViews::DrawFlatView()
{
    gui::MemoryDc& dc = MemoryDc();
    UpdateStack();
    if (stack.empty()) {
        noDataShown = true;
        DrawNoData();
        return;
    }
    const bool data = HasBlock();
    if (data) {
        GetAmplitudeCurve();
    }
    LineWindow& w = buffer->GetViewState();
    const GraphSettings& graph = buffer->GetMeasSettings().extended;
    const bool numeric = RelativeTimeFlag() != 0 || zKind != AxisZTime;

    // Every stored trace covers the lines drawn.
    int last = w.last;
    for (const StackEntry& entry : stack) {
        last = std::min(last, entry.lineCount - 1);
    }
    const int first = std::clamp(w.first, 0, std::max(last, 0));
    flatRenderer.XAxis().SetRange(w.first, w.last);
    flatRenderer.YAxis().SetUnitFactor(zKind == AxisZSpeed ? GetSpeedUnitFactor() : 1.0);
    // The range runs from low to high whatever cascadeOrder says; only the cascade reverses it.
    flatRenderer.YAxis().SetRange(visibleLow, visibleHigh);
    {
        const gui::Font old = dc.Select(*smallFont);
        const gui::Rect plot = flatRenderer.PlotRect();
        flatRenderer.DrawXAxis(dc, plot);
        if (numeric) {
            flatRenderer.DrawYAxis(dc, plot);
        } else {
            flatRenderer.DrawYAxisDate(dc, plot, platform::FileTime{GetGraphHistoryState().dataStart});
        }
        dc.Select(old);
    }
    const std::vector<TraceRef> traces = StackTraces();
    flatRenderer.ClipToPlot(dc);
    // A stack maximum of 0 has no decibels: the renderer gives every cell the lowest colour.
    flatRenderer.DrawColorMap(dc, traces, stackMaximum, graph.rangeDb, first, std::max(last, first));
    flatRenderer.ClipToPlot(dc);
    if (cursorShown && w.cursor >= w.min && w.cursor <= w.max) {
        flatRenderer.DrawCursorColumn(dc, w.cursor);
    }
    // The current spectrum is marked by a row at its z instead of being drawn as a trace of its
    // own.
    if (data) {
        flatRenderer.DrawCursorRow(dc, CurrentZ());
    }
    flatRenderer.ClearClip(dc);
    {
        const gui::Font old = dc.Select(*smallFont);
        flatRenderer.DrawXUnitLabel(dc, xLabel);
        std::wstring yLabel;
        if (zKind == AxisZSpeed) {
            yLabel = GetSpeedUnitText();
        } else if (zKind == AxisZTime && RelativeTimeFlag() != 0) {
            yLabel = L"s";
        }
        flatRenderer.DrawYUnitLabel(dc, yLabel);
        dc.Select(old);
    }
    if (data) {
        readoutText = StackReadout();
        DrawReadoutLine(flatRenderer);
    }
    // Takes the same traces and limits as the colour map, so that a click resolves to a line that
    // was drawn.
    flatRenderer.SetFlatCursor(traces, first, std::max(last, first));
    auto click = std::make_unique<ViewCombined>(this, w, [this](double z) { return SecondsOfZ(z); },
                                                GetGraphHistoryState().dataStart);
    click->AddRenderer(&flatRenderer);
    view = std::move(click);
}

}  // namespace k6120
