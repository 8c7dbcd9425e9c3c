/*
 * Draws the graph from the current record or order store and leaves behind the state the commands
 * work on. DrawCurves takes the trend path when a trend is wanted and its record has visible data
 * and enough rows, and otherwise falls back to the value view. The trend path looks up the cursor
 * values first, then sets the axis ranges, then draws the layout; the value view draws a single
 * amplitude, or the bars of A and P with an optional table. readoutText is shared by the plots and
 * overwritten by the next one, so KeepReadout has to follow each readout.
 */
#include "graphs/CGraphStaticOrda.hpp"

#include "buffers/BufferKinds.hpp"
#include "buffers/DataBuffer.hpp"
#include "buffers/ValueTrend.hpp"
#include "graphs/ViewDynamics.hpp"
#include "graphs/ViewTrends.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "units/NoValue.hpp"
#include "units/UserUnits.hpp"
#include "units/ValueTexts.hpp"
#include "widgets/GuiMetrics.hpp"

#include <algorithm>
#include <cmath>

// The order and amplitude-phase graph's drawings: the value view with the order bars and the
// orders table, and the five trend layouts.
namespace k6120 {

namespace {

widgets::GuiMetrics& OrdaDrawMetrics() { return widgets::GetGuiMetrics(); }

// Written as a negated comparison so that NaN counts as beyond as well: a plain greater-than test
// would let it through. A speed of 3000 passes, a marker near 1e308 does not.
bool OrdaBeyondFloat(double v) { return !(std::fabs(v) <= static_cast<double>(FLT_MAX)); }

const double* ValuesOf(const ValueTrend& record, int row, int count)
{
    const std::span<const double> values = record.GetValues(row);
    // A row shorter than the time column gives null and not a pointer that would be read past its
    // end. An empty record gives null too.
    return static_cast<int>(values.size()) >= count && count > 0 ? values.data() : nullptr;
}

}  // namespace

// An empty text is stored when the cursor is hidden, so the position in plotReadouts still matches
// the position of the plot.
void CGraphStaticOrda::KeepReadout() { plotReadouts.push_back(cursorShown ? readoutText : std::wstring()); }

void CGraphStaticOrda::DrawCurves()
{
    CGraphStatic::DrawCurves();
    plotReadouts.clear();
    readoutText.clear();
    if (buffer == nullptr) {
        return;
    }
    // Cleared before each drawing and set again by DrawValueView, so the order cursor commands go
    // off as soon as a trend replaces the bars.
    ordersShown = false;
    LineWindow& w = buffer->GetViewState();
    if (ordersMode) {
        // std::clamp requires the lower limit not to exceed the upper; the inner max keeps that
        // true for a window whose last lies below its first.
        w.cursor = std::clamp(w.cursor, w.first, std::max(w.first, w.last));
        // Cursor index 0 gives "ord=1/2;" and index 3 gives "ord=3;". The prefix tells which order
        // a readout belongs to.
        readoutPrefix = L"ord=" + OrderIndexText(w.cursor) + L";";
    } else {
        readoutPrefix.clear();
    }
    if (!trendView) {
        DrawValueView();
        return;
    }
    const std::shared_ptr<ValueTrend>& record =
        historyMode ? buffer->GetHistoryValueRecord() : buffer->GetLiveValueRecord();
    // A group takes four rows, so order 2 uses rows 8 to 11 and needs at least 12. The record is
    // dereferenced only after UpdateVisibleRange has accepted it.
    if (!UpdateVisibleRange(record.get()) || record->GetValueCount() < 4 * SelectedGroup() + 4) {
        DrawValueView();
        return;
    }
    // Clicks pick stored blocks: only on the history record, whose points the renderers map.
    if (historyMode) {
        // The handler gets the plots of the chosen layout alone, since the renderers of the other
        // layouts cover the same area.
        auto clicks = std::make_unique<ViewTrends>(this, record);
        switch (view) {
        case OrdaViewAps_t:
            clicks->AddRenderer(&timeA);
            clicks->AddRenderer(&timeP);
            break;
        case OrdaViewAp_s:
            clicks->AddRenderer(&speedA);
            clicks->AddRenderer(&speedP);
            break;
        case OrdaViewAd_s:
            clicks->AddRenderer(&speedA);
            clicks->AddRenderer(&speedD);
            break;
        case OrdaViewPolar: clicks->AddRenderer(&polarRenderer); break;
        default: clicks->AddRenderer(&polar3DRenderer); break;
        }
        // The handler is handed over once its renderers are in place, and it takes the place of
        // the one from an earlier drawing.
        CGraph::view = std::move(clicks);
    }
    // Switches the x, y and z command checks from the value view to the trend layout.
    trendDrawn = true;
    // Labels and readouts over the plots: the curves stay visible under them.
    const int oldMode = MemoryDc().SetBkMode(gui::TRANSPARENT);
    DrawTrendLayouts(*record);
    MemoryDc().SetBkMode(oldMode);
}

void CGraphStaticOrda::SetPolarReadout(const SignalWindowDynamic& renderer)
{
    // DrawCurves has already emptied readoutText, so returning here leaves no old readout for
    // KeepReadout.
    if (!cursorShown) {
        return;
    }
    const std::wstring labels[4] = {xLabelText, yLabelText, L"A", L"P"};
    // The polar plots have no amplitude axis. A is converted with the axis of timeA, to which
    // BuildCurves gave the same unit factor as the polar axes.
    const std::wstring values[4] = {FormatValue(AxisValue(renderer.XAxis(), cursorX.exact)),
                                    FormatValue(AxisValue(renderer.YAxis(), cursorY.exact)),
                                    FormatValue(AxisValue(timeA.YAxis(), cursorA.exact)), FormatPhase(cursorP.exact)};
    readoutText = CursorReadoutText4(readoutPrefix, labels, values);
    DrawReadoutText(renderer);
}

void CGraphStaticOrda::DrawTrendLayouts(const ValueTrend& record)
{
    const int k = SelectedGroup();
    const std::span<const double> secondsSpan = record.GetSeconds();
    const int count = static_cast<int>(secondsSpan.size());
    const double* seconds = secondsSpan.data();
    // The rows of a group are A, P, X and Y in this order: for order 3 they are 12, 13, 14 and 15.
    // A row that is too short comes back as null.
    const double* a = ValuesOf(record, 4 * k, count);
    const double* p = ValuesOf(record, 4 * k + 1, count);
    const double* x = ValuesOf(record, 4 * k + 2, count);
    const double* y = ValuesOf(record, 4 * k + 3, count);
    // There is one speed column for the whole record, shared by the order groups, so it is not
    // indexed with k.
    const double* s = static_cast<int>(record.GetSpeeds().size()) >= count ? record.GetSpeeds().data() : nullptr;

    // The cursor values are read before the ranges are set because the centring below scrolls to
    // them. They stay in the fields afterwards as the centres for the zoom commands.
    cursorA = GetValueAtCursor(a, seconds, count);
    cursorP = GetValueAtCursor(p, seconds, count);
    cursorS = GetValueAtCursor(s, seconds, count);
    cursorX = GetValueAtCursor(x, seconds, count);
    cursorY = GetValueAtCursor(y, seconds, count);
    // Outside ad_s the distance has no value; without this reset the one from an earlier ad_s
    // drawing would remain.
    cursorD = {NoValue(), NoValue()};
    if (view == OrdaViewAd_s) {
        // The distances are measured from the point at the cursor, so a cursor move changes the
        // whole curve. They are worked out for ad_s alone, as no other layout draws them.
        ComplexDistances(x, y, count, GetIndexAtCursor(seconds, count), distances, distanceMin, distanceMax);
        distanceCount = count;
        cursorD = GetValueAtCursor(distances.data(), seconds, count);
    }

    // Ranges.
    for (SignalWindowProporcional* r : {&timeA, &timeP, &timeS}) {
        SetTimeAxisRange(*r);
    }
    const double speedMin = record.GetSpeedMinimum();
    const double speedMax = record.GetSpeedMaximum();
    // Without usable speeds the bounds are no real numbers to scale by, and the speed axes keep
    // the range they had.
    if (!OrdaBeyondFloat(speedMin) && !OrdaBeyondFloat(speedMax)) {
        for (SignalWindowProporcional* r : {&speedA, &speedP, &speedD}) {
            SetAbscissaRange(*r, speedMin, speedMax);
        }
        // timeS shows the speed upwards, so the bounds that set the x axes of the speed plots set
        // its y axis.
        timeS.YAxis().SetDataRange(speedMin, speedMax);
    }
    // Depth stands for time in the 3-D plot, so its axis covers the shown time window and follows
    // the z commands.
    polar3DRenderer.DepthAxis().SetRange(windowStartSeconds, windowEndSeconds);
    const double aMin = record.GetMinimum(4 * k);
    const double aMax = record.GetMaximum(4 * k);
    // The amplitude axes of both layout families are kept up to date whichever is shown, so a
    // change of layout finds them ready.
    SetValueAxisRange(timeA, aMin, aMax, false, 0.0);
    SetValueAxisRange(speedA, aMin, aMax, false, 0.0);
    if (view == OrdaViewAd_s) {
        speedD.YAxis().SetDataRange(distanceMin, distanceMax);
    }
    const double xMin = record.GetMinimum(4 * k + 2);
    const double xMax = record.GetMaximum(4 * k + 2);
    const double yMin = record.GetMinimum(4 * k + 3);
    const double yMax = record.GetMaximum(4 * k + 3);
    // Both polar plots get the same extremes, because the x and y commands zoom and scroll them as
    // a pair.
    FitSquareRanges(polarRenderer, xMin, xMax, yMin, yMax);
    FitSquareRanges(polar3DRenderer, xMin, xMax, yMin, yMax);
    // The reset flag: centred once on the shown cursor values, then the user's zoom holds.
    if (kindOption1) {
        kindOption1 = false;
        for (SignalWindowProporcional* r : {&speedA, &speedP, &speedD}) {
            r->XAxis().ScrollTo(cursorS.shown);
        }
        polarRenderer.XAxis().ScrollTo(cursorX.shown);
        polarRenderer.YAxis().ScrollTo(cursorY.shown);
        polar3DRenderer.XAxis().ScrollTo(cursorX.shown);
        polar3DRenderer.YAxis().ScrollTo(cursorY.shown);
    }

    // A graph without curve colours of its own is drawn in the general signal style.
    const ColourStyle& style = curveColours.empty() ? OrdaDrawMetrics().signalGeneral : *curveColours.front();
    const std::wstring degrees = GetDegreesLabel();
    const std::wstring speedUnit = GetSpeedUnitText();
    // Points to the topmost plot of the layout, where the status line goes at the end.
    SignalWindowDynamic* first = &timeA;
    switch (view) {
    case OrdaViewAps_t: {
        // One curve description serves the three plots: time, speed and origin stay the same and
        // only the values are exchanged before each call.
        TrendCurve curve;
        curve.style = &style;
        curve.seconds = seconds;
        curve.speeds = s;
        curve.origin = record.GetOrigin();
        curve.values = a;
        DrawTrendView(timeA, curve, ampUnitText, cursorA.shown, false, 0.0);
        SetCursorReadout(timeA, L"A", cursorA.exact);
        // Has to come before the phase plot is drawn, as its readout overwrites readoutText.
        KeepReadout();
        curve.values = p;
        DrawTrendView(timeP, curve, degrees, cursorP.shown, false, 0.0);
        SetCursorReadoutPhase(timeP, L"P", cursorP.exact);
        KeepReadout();
        curve.values = s;
        DrawTrendView(timeS, curve, speedUnit, cursorS.shown, false, 0.0);
        SetCursorReadout(timeS, L"S", cursorS.exact);
        KeepReadout();
        // The start and end of the window are written once, under the lowest plot, since the three
        // time axes show the same window.
        DrawTimeWindowLabels(timeS, plotBottom, platform::FileTime{windowStart}, platform::FileTime{windowEnd});
        break;
    }
    case OrdaViewAp_s:
    // Both speed layouts have the amplitude on top and differ in the lower plot alone: phase in
    // ap_s, distance in ad_s.
    case OrdaViewAd_s:
        first = &speedA;
        DrawValueOverAxis(speedA, s, a, style, speedUnit, cursorS.shown, ampUnitText, cursorA.shown);
        SetCursorReadoutXY(speedA, L"S", cursorS.exact, L"A", cursorA.exact);
        KeepReadout();
        if (view == OrdaViewAp_s) {
            DrawValueOverAxis(speedP, s, p, style, speedUnit, cursorS.shown, degrees, cursorP.shown);
            SetCursorReadoutXYPhase(speedP, L"S", cursorS.exact, L"P", cursorP.exact);
        } else {
            // The distance is a difference of X and Y values and so carries the unit of the
            // amplitude.
            DrawValueOverAxis(speedD, s, distances.data(), style, speedUnit, cursorS.shown, ampUnitText,
                              cursorD.shown);
            SetCursorReadoutXY(speedD, L"S", cursorS.exact, L"D", cursorD.exact);
        }
        KeepReadout();
        break;
    case OrdaViewPolar: {
        first = &polarRenderer;
        gui::MemoryDc& dc = MemoryDc();
        {
            // The axes are measured and drawn in the small font; the former font is selected again
            // so that later texts are not affected.
            const gui::Font old = dc.Select(*smallFont);
            const gui::Rect plot = polarRenderer.PlotRect();
            polarRenderer.DrawXAxis(dc, plot);
            polarRenderer.DrawYAxis(dc, plot);
            polarRenderer.DrawXGrid(dc, plot, globals.graphGrid);
            polarRenderer.DrawYGrid(dc, plot, globals.graphGrid);
            dc.Select(old);
        }
        DrawPhasorView(polarRenderer, x, y, style, ampUnitText, cursorX.shown, ampUnitText, cursorY.shown);
        SetPolarReadout(polarRenderer);
        KeepReadout();
        break;
    }
    // BuildCurves limits the layout to known numbers, so what arrives here is the 3-D trend.
    default:
        first = &polar3DRenderer;
        Draw3DTrend(record, x, y, seconds);
        SetPolarReadout(polar3DRenderer);
        KeepReadout();
        break;
    }
    DrawStatusLine(*first);
}

void CGraphStaticOrda::Draw3DTrend(const ValueTrend& record, const double* xs, const double* ys,
                                   const double* seconds)
{
    gui::MemoryDc& dc = MemoryDc();
    const ColourStyle& style = curveColours.empty() ? OrdaDrawMetrics().signalGeneral : *curveColours.front();
    {
        const gui::Font old = dc.Select(*smallFont);
        const gui::Rect plot = polar3DRenderer.PlotRect();
        polar3DRenderer.DrawXAxis(dc, plot);
        polar3DRenderer.DrawYAxis(dc, plot);
        polar3DRenderer.DrawCascadeFrame(dc, globals.graphGrid);
        dc.Select(old);
    }
    // From here to ClearClipAndDepth the drawing is cut to the plot. The axes are drawn before it
    // and the unit labels after it, because they may lie outside the plot.
    polar3DRenderer.ClipToPlot(dc);
    // The time marker: at the cursor time in history, else at the newest point.
    double marker = windowEndSeconds;
    // With live data and no visible point the marker stays at the end of the time window.
    if (historyMode) {
        marker = CursorSeconds(record);
    } else if (seconds != nullptr && lastIndex >= 0) {
        marker = seconds[lastIndex];
    }
    polar3DRenderer.DrawPolarGrid3D(dc, marker);
    // The trajectory covers firstIndex to lastIndex, the points in the time window, and not the
    // whole record.
    polar3DRenderer.Draw3DTrajectory(dc, style, xs, ys, seconds, firstIndex, lastIndex, drawPointMarks);
    // The vector needs both coordinates: a marker value in either would send the line far out of
    // the plot.
    if (historyMode && cursorShown && !IsNoValue(cursorX.shown) && !IsNoValue(cursorY.shown)) {
        polar3DRenderer.DrawDepthVector(dc, OrdaDrawMetrics().graphPens.cursor, cursorX.shown, cursorY.shown, marker);
    }
    polar3DRenderer.ClearClipAndDepth(dc);
    const gui::Font old = dc.Select(*smallFont);
    polar3DRenderer.DrawXUnitLabel(dc, ampUnitText);
    polar3DRenderer.DrawYUnitLabel(dc, ampUnitText);
    dc.Select(old);
}

// ---- the value view ---------------------------------------------------------------------------------

void CGraphStaticOrda::DrawValueView()
{
    // When nothing can be drawn ordersShown stays false, so the order cursor cannot be moved over
    // bars that are not there.
    if (!CheckDrawable()) {
        return;
    }
    ordersShown = ordersMode;
    // The split of the area depends on ordersMode, which a new read can change without a new
    // layout, so it is checked at each drawing.
    PlaceValueRenderers();
    if (!ordersMode) {
        // A single amplitude is shown as text filling the area; neither order bars nor a table
        // follow.
        OrderStateText(valueA, ampUnitText);
        valueA.DrawValueDisplay(MemoryDc(), stateText, L"", nullptr, NoValue(), NoValue(), historyMode, false);
        DrawStatusLineTop(valueA);
        return;
    }
    // The handler works on the order window of the buffer, the same one that CursorLeft and
    // CursorRight change.
    auto clicks = std::make_unique<ViewDynamics>(buffer->GetViewState(), valueA);
    clicks->AddRenderer(&valueP);
    CGraph::view = std::move(clicks);
    const int oldMode = MemoryDc().SetBkMode(gui::TRANSPARENT);
    // The amplitude comes first so that plotReadouts starts with the upper plot.
    DrawOrderBars(valueA, false);
    DrawOrderBars(valueP, true);
    MemoryDc().SetBkMode(oldMode);
    // The table covers the plots, so it gives way while there is a status message to read. It is
    // drawn after the bars to lie on top of them.
    if (buffer->GetMeasSettings().extended.ordersTable != 0 && statusMessage.empty()) {
        DrawOrdersTable();
    }
    DrawStatusLine(valueA);
}

void CGraphStaticOrda::PlaceValueRenderers()
{
    // The bars of A and P share the area in two rows; a single amplitude takes all of it.
    const int middle = valueArea.top + (valueArea.bottom - valueArea.top) / 2;
    // An area from 0 to 201 is split at 100: A gets 0 to 100 and P gets 100 to 201.
    const gui::Rect upper = ordersMode ? gui::Rect{valueArea.left, valueArea.top, valueArea.right, middle} : valueArea;
    // The area is set only when it differs, as this runs at every drawing and the renderer usually
    // has the right one already.
    if (!(valueA.AreaRect() == upper)) {
        valueA.SetArea(upper, 1, true);
    }
    const gui::Rect lower{valueArea.left, middle, valueArea.right, valueArea.bottom};
    if (!(valueP.AreaRect() == lower)) {
        valueP.SetArea(lower, 1, true);
    }
}

void CGraphStaticOrda::DrawOrderBars(SignalWindowProporcional& renderer, bool phase)
{
    auto* orders = dynamic_cast<DataBufferOrda*>(buffer);
    if (orders == nullptr) {
        return;
    }
    gui::MemoryDc& dc = MemoryDc();
    const LineWindow& w = buffer->GetViewState();
    Axe& x = renderer.XAxis();
    x.SetRangeMode(RangeFixed);
    // Half an order is left free on either side for the outer bars: orders 1 to 10 give 0.5 to
    // 10.5. With the half order the axis starts at 0, so its bar at 0.5 has the same room on the
    // left.
    x.SetRange(w.first == 0 ? 0.0 : w.first - 0.5, w.last + 0.5);
    if (!phase) {
        // The bars start at 0 and the largest order sets the top. The phase axis is left alone
        // because BuildCurves has set it from the phase range.
        renderer.YAxis().SetDataRange(0.0, LargestOrderAmplitude());
    }
    const gui::Rect plot = renderer.PlotRect();
    {
        const gui::Font old = dc.Select(*smallFont);
        renderer.DrawXAxis(dc, plot);
        renderer.DrawYAxis(dc, plot);
        renderer.DrawXGrid(dc, plot, globals.graphGrid);
        renderer.DrawYGrid(dc, plot, globals.graphGrid);
        dc.Select(old);
    }
    const OrdaStore& store = orders->Arrays();
    // Both arrays are indexed by order index, with the half order at 0, so the window limits can
    // be passed on without an offset.
    const double* values = phase ? store.phases.data() : store.amplitudes.data();
    const ColourStyle& style = curveColours.empty() ? OrdaDrawMetrics().signalGeneral : *curveColours.front();
    renderer.ClipToPlot(dc);
    renderer.DrawBarGraph(dc, style, values, w.first, w.last, nullptr, nullptr);
    if (cursorShown) {
        // The cursor holds an index, not a position: for index 0 the line has to stand at 0.5.
        renderer.DrawVerticalLineWithPen(dc, OrdaDrawMetrics().graphPens.cursor, OrderIndexPlace(w.cursor));
    }
    // The unit labels below may lie outside the plot, so the clip has to be gone before they are
    // drawn.
    renderer.ClearClip(dc);
    {
        const gui::Font old = dc.Select(*smallFont);
        renderer.DrawYUnitLabel(dc, phase ? GetDegreesLabel() : ampUnitText);
        renderer.DrawXUnitLabel(dc, L"ord");
        dc.Select(old);
    }
    // The cursor is checked against the size of the store before it is used as an index; outside
    // it the readout shows no value.
    const double value = w.cursor >= 0 && w.cursor < OrdaStore::ORDERS ? values[w.cursor] : NoValue();
    if (phase) {
        SetCursorReadoutPhase(renderer, L"P", value);
    } else {
        SetCursorReadout(renderer, L"A", value);
    }
    KeepReadout();
}

void CGraphStaticOrda::BuildOrdersTable()
{
    auto* orders = dynamic_cast<DataBufferOrda*>(buffer);
    const LineWindow& w = buffer->GetViewState();
    const int count = std::max(0, w.last - w.first + 1);
    // One row more than the orders is needed for the headings, and at least 12 are created: orders
    // 1 to 10 need 11 rows and get 12, while 20 orders get 21.
    ordersTable.Create(std::max(12, count + 1), 3, smallFont);
    gui::MemoryDc& dc = MemoryDc();
    const gui::Font old = dc.Select(*smallFont);
    // The widths are measured on the longest number expected, in the font the table is drawn with,
    // plus 5 pixels of space.
    ordersTable.SetAllColumnWidths(dc.TextExtent(L"+8888.88e+888").cx + 5);
    ordersTable.SetColumnWidth(0, dc.TextExtent(OrderIndexText(0)).cx + 5);
    dc.Select(old);
    // Limits the table to the rows in use, so the spare ones created above are left out.
    ordersTable.SetRowCount(count + 1);
    ordersTable.SetCellText(L"A [" + ampUnitText + L"]", 0, 1, true);
    ordersTable.SetCellText(L"P [" + GetDegreesLabel() + L"]", 0, 2, true);
    // Without an orders buffer the loop does not run and the headings stand alone.
    for (int i = 0; i < count && orders != nullptr; ++i) {
        // Row and index differ: with the half order on, row 1 holds index 0, otherwise it holds
        // index 1.
        const int index = w.first + i;
        if (index < 0 || index >= OrdaStore::ORDERS) {
            continue;
        }
        const std::size_t n = static_cast<std::size_t>(index);
        ordersTable.SetCellText(OrderIndexText(index), i + 1, 0, true);
        // Converted with the axis of the A plot, so the table agrees with the unit in its heading
        // and with the bars.
        ordersTable.SetCellText(FormatValue(AxisValue(valueA.YAxis(), orders->Arrays().amplitudes[n])), i + 1, 1, true);
        ordersTable.SetCellText(FormatPhase(AxisValue(valueP.YAxis(), orders->Arrays().phases[n])), i + 1, 2, true);
    }
    // The cells now stay as they are until Recompute sets the flag again, so a change that affects
    // them has to be followed by Recompute.
    ordersTableStale = false;
}

void CGraphStaticOrda::DrawOrdersTable()
{
    if (ordersTableStale || ordersTable.rowCount == 0) {
        BuildOrdersTable();
    }
    gui::MemoryDc& dc = MemoryDc();
    const gui::Pen oldPen = dc.Select(OrdaDrawMetrics().graphPens.axes);
    const gui::Brush oldBrush = dc.Select(OrdaDrawMetrics().graphBrushes.background);
    const gui::Rect plot = valueA.PlotRect();
    // Leaves the first text line of the upper plot free, where the readout would otherwise be
    // covered.
    const int top = valueA.TextRect().top + valueA.LineHeight() + 1;
    // The table may reach from the upper plot down to the bottom of the phase plot, as the orders
    // seldom fit into one of the two.
    ordersTable.Draw(dc, {plot.left, std::max<int>(plot.top, top), plot.right, valueP.PlotRect().bottom});
    // The former brush and pen are selected again so that later drawing on this context does not
    // use the table's.
    dc.Select(oldBrush);
    dc.Select(oldPen);
}

}  // namespace k6120
