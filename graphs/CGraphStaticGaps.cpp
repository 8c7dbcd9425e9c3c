/*
 * Draws the gap readings either as one text of current values or as curves over the visible time
 * window. DrawCurves clears the per-drawing flags and hands over to DrawTrend or DrawValueView,
 * and DrawTrend falls back to the value view when the record cannot supply a trend. DrawTrend also
 * leaves behind the state the commands work on: centerLineShown decides whether the x commands act
 * on the polar X axis or on the base class's time axis, and the cursor values are the centres for
 * zooming. LayoutPlot places the renderers, and BuildCurves sets the scaling mode and links axes
 * that carry the same quantity.
 */
#include "graphs/CGraphStaticGaps.hpp"

#include "buffers/BufferKinds.hpp"
#include "buffers/DataBuffer.hpp"
#include "buffers/ValueTrend.hpp"
#include "graphs/GraphLegendTable.hpp"
#include "graphs/ViewTrends.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "settings/SensorSettings.hpp"
#include "units/NoValue.hpp"
#include "units/ValueTexts.hpp"
#include "widgets/GuiMetrics.hpp"

#include <algorithm>
#include <cmath>

// The gap graph: value texts, the three trend views and their commands.
namespace k6120 {

namespace {

widgets::GuiMetrics& GapsMetrics() { return widgets::GetGuiMetrics(); }

// Zoomed in means the visible range is narrower than the full range on at least one side. With a
// full range of 0 to 100, a visible 0 to 40 counts as zoomed in and can go up but not down.
bool GapsZoomedIn(const Axe& a) { return a.VisibleLow() > a.FullLow() || a.VisibleHigh() < a.FullHigh(); }
bool GapsCanGoUp(const Axe& a) { return a.FullHigh() > a.VisibleHigh(); }
bool GapsCanGoDown(const Axe& a) { return a.VisibleLow() > a.FullLow(); }

// Gives the row's values only if there is at least one for each of the count timestamps, otherwise
// null. The drawing code walks a row and the timestamps with one index, so a shorter row must not
// get through.
const double* RowOf(const ValueTrend& record, int row, int count)
{
    const std::span<const double> values = record.GetValues(row);
    return static_cast<int>(values.size()) >= count && count > 0 ? values.data() : nullptr;
}

}  // namespace

// X and Y are each resolved from both probes, so one invalid probe blanks both of them while the
// other probe's own reading stays. With only B invalid, A keeps its number and B, X and Y show the
// dash with the unit.
std::wstring GapValueText(const double (&values)[4], const std::wstring& unit, bool invalidA, bool invalidB)
{
    const auto part = [&unit](double v) { return FormatValue(v) + L" " + unit; };
    const std::wstring invalid = L"- " + unit + L";  ";
    const std::wstring a = invalidA ? invalid : part(values[0]);
    const std::wstring b = invalidB ? L"- " + unit : part(values[1]);
    const bool either = invalidA || invalidB;
    const std::wstring x = either ? invalid : part(values[2]);
    const std::wstring y = either ? invalid : part(values[3]);
    return L"A: " + a + L"; B: " + b + L"; X: " + x + L"; Y: " + y;
}

CGraphStaticGaps::CGraphStaticGaps() = default;

// The click view made in DrawTrend was given this graph and pointers to its member renderers, so
// it is released here, before those members are destroyed.
CGraphStaticGaps::~CGraphStaticGaps() { CGraph::view.reset(); }

bool CGraphStaticGaps::HasProperties() { return trendAvailable || historyMode; }

int CGraphStaticGaps::GetView() const
{
    // Without a buffer, or with a setting outside 0 to 2, the centre line is used. The switches on
    // this value can therefore treat their default branch as the centre line.
    const int v = buffer != nullptr ? buffer->GetMeasSettings().extended.orbitView : GapsViewCenterLine;
    return v >= GapsViewCenterLine && v <= GapsViewXY ? v : GapsViewCenterLine;
}

// Renderer A stands for the time axis in every view, because DrawTrend gives all four time
// renderers their time range, including those not on screen.
SignalWindow* CGraphStaticGaps::GetTrendRenderer() { return timeAxisReady ? &rendererA : nullptr; }

// ---- x: the time window, or the polar x axis ---------------------------------------------------------

bool CGraphStaticGaps::CanZoomInX()
{
    // On the centre line the horizontal axis is the shaft position X, not time, so the base
    // class's time window must not answer here. The other x queries make the same distinction.
    if (trendDrawn && centerLineShown) {
        return polarRenderer.XAxis().IsDrawable();
    }
    return CGraphStatic::CanZoomInX();
}

bool CGraphStaticGaps::CanZoomOutX()
{
    if (trendDrawn && centerLineShown) {
        const Axe& x = polarRenderer.XAxis();
        return x.IsDrawable() && GapsZoomedIn(x) && (GapsCanGoUp(x) || GapsCanGoDown(x));
    }
    return CGraphStatic::CanZoomOutX();
}

bool CGraphStaticGaps::CanMoveLeftX()
{
    if (trendDrawn && centerLineShown) {
        return GapsCanGoDown(polarRenderer.XAxis());
    }
    return CGraphStatic::CanMoveLeftX();
}

bool CGraphStaticGaps::CanMoveRightX()
{
    if (trendDrawn && centerLineShown) {
        return GapsCanGoUp(polarRenderer.XAxis());
    }
    return CGraphStatic::CanMoveRightX();
}

void CGraphStaticGaps::ZoomOutX()
{
    // centerLineShown is set only in DrawTrend, which goes on to set cursorX, so the zoom centre
    // is the X position at the cursor of the last drawing.
    if (centerLineShown) {
        polarRenderer.XAxis().ZoomOutAt(cursorX.exact);
    } else {
        CGraphStatic::ZoomOutX();
    }
}

void CGraphStaticGaps::ZoomInX()
{
    if (centerLineShown) {
        polarRenderer.XAxis().ZoomInAt(cursorX.exact);
    } else {
        CGraphStatic::ZoomInX();
    }
}

void CGraphStaticGaps::MoveLeftX(int step)
{
    // The polar axis scrolls by its own amount, so step matters only for the time window of the
    // base class.
    if (centerLineShown) {
        polarRenderer.XAxis().ScrollDown();
    } else {
        CGraphStatic::MoveLeftX(step);
    }
}

void CGraphStaticGaps::MoveRightX(int step)
{
    if (centerLineShown) {
        polarRenderer.XAxis().ScrollUp();
    } else {
        CGraphStatic::MoveRightX(step);
    }
}

// ---- y: the ordinates of the view ------------------------------------------------------------------

namespace {

// One value axis of the current view, with the cursor value that zooming is centred on. A null
// axis marks an unused slot.
struct Ordinate {
    Axe* axis = nullptr;
    double centre = 0.0;
};

// Collects the vertical axes a y command must act on. Slot 0 is filled for every view, which lets
// the queries below dereference it unchecked. Slot 1 is filled only for the two stacked views, so
// the commands test each slot for null.
void OrdinatesOf(CGraphStaticGaps& g, Ordinate (&out)[2])
{
    out[0] = {};
    out[1] = {};
    switch (g.GetView()) {
    case GapsViewAB:
        out[0] = {&g.rendererA.YAxis(), g.cursorA.exact};
        out[1] = {&g.rendererB.YAxis(), g.cursorB.exact};
        return;
    case GapsViewXY:
        out[0] = {&g.rendererX.YAxis(), g.cursorX.exact};
        out[1] = {&g.rendererY.YAxis(), g.cursorY.exact};
        return;
    default: out[0] = {&g.polarRenderer.YAxis(), g.cursorY.exact}; return;
    }
}

}  // namespace

bool CGraphStaticGaps::CanZoomInY()
{
    Ordinate o[2];
    OrdinatesOf(*this, o);
    // The first axis answers for both plots of a stacked view, here and in the other y queries,
    // while the commands themselves act on both axes.
    return trendDrawn && o[0].axis->IsDrawable();
}

bool CGraphStaticGaps::CanZoomOutY()
{
    Ordinate o[2];
    OrdinatesOf(*this, o);
    const Axe& a = *o[0].axis;
    return trendDrawn && a.IsDrawable() && GapsZoomedIn(a) && (GapsCanGoUp(a) || GapsCanGoDown(a));
}

bool CGraphStaticGaps::CanMoveUpY()
{
    Ordinate o[2];
    OrdinatesOf(*this, o);
    return trendDrawn && GapsCanGoUp(*o[0].axis);
}

bool CGraphStaticGaps::CanMoveDownY()
{
    Ordinate o[2];
    OrdinatesOf(*this, o);
    return trendDrawn && GapsCanGoDown(*o[0].axis);
}

void CGraphStaticGaps::ZoomInY()
{
    Ordinate o[2];
    OrdinatesOf(*this, o);
    // Each axis zooms around its own cursor value, so in the A and B view the upper plot is
    // centred on A's value and the lower one on B's.
    for (const Ordinate& a : o) {
        if (a.axis != nullptr) {
            a.axis->ZoomInAt(a.centre);
        }
    }
}

void CGraphStaticGaps::ZoomOutY()
{
    Ordinate o[2];
    OrdinatesOf(*this, o);
    for (const Ordinate& a : o) {
        if (a.axis != nullptr) {
            a.axis->ZoomOutAt(a.centre);
        }
    }
}

void CGraphStaticGaps::MoveUpY(int step)
{
    (void)step;
    Ordinate o[2];
    OrdinatesOf(*this, o);
    for (const Ordinate& a : o) {
        if (a.axis != nullptr) {
            a.axis->ScrollUp();
        }
    }
}

void CGraphStaticGaps::MoveDownY(int step)
{
    (void)step;
    Ordinate o[2];
    OrdinatesOf(*this, o);
    for (const Ordinate& a : o) {
        if (a.axis != nullptr) {
            a.axis->ScrollDown();
        }
    }
}

// ---- layout and configuration -------------------------------------------------------------------------

void CGraphStaticGaps::LayoutPlot(int left, int right, int top, int bottom, int lineHeightPixels)
{
    CGraphStatic::LayoutPlot(left, right, top, bottom, lineHeightPixels);
    polarRenderer.SetArea({left, top, right, bottom}, 1, true);
    // The stacked plots share the height down to plotBottom, while the polar plot gets the area
    // down to bottom. With top 20 and plotBottom 420 the split is at 220: A and X lie above it, B
    // and Y below. Each pair can share an area because only one pair is drawn at a time.
    const int middle = top + (plotBottom - top) / 2;
    rendererA.SetArea({left, top, right, middle}, 1, true);
    rendererX.SetArea({left, top, right, middle}, 1, true);
    rendererB.SetArea({left, middle, right, plotBottom}, 1, true);
    rendererY.SetArea({left, middle, right, plotBottom}, 1, true);
    // The plot rectangle is read after SetArea so that the markers follow the new layout. The
    // circle is the largest that fits: a 400 by 300 plot gives radius 150, centred 200 from the
    // left and 150 from the top.
    const gui::Rect& plot = polarRenderer.PlotRect();
    const int radius = std::min(plot.Width(), plot.Height()) / 2;
    probeMarkerA.Place(radius, plot.left + plot.Width() / 2, plot.top + plot.Height() / 2);
    probeMarkerB.Place(radius, plot.left + plot.Width() / 2, plot.top + plot.Height() / 2);
}

void CGraphStaticGaps::Recompute()
{
    if (buffer != nullptr && buffer->IsFilled()) {
        BuildSpeedText();
        BuildAveragingText();
        BuildStatusMessage();
    } else {
        // With no filled buffer the texts and the legend are emptied, so that readings of an
        // earlier block do not stay on screen.
        valueText.clear();
        stateText.clear();
        legend.Clear();
        statusMessage.clear();
    }
}

void CGraphStaticGaps::BuildCurves()
{
    CGraphStatic::BuildCurves();
    if (buffer == nullptr) {
        return;
    }
    viewMode = trendView ? 2 : 0;
    // A user scale of 50 fixes all value axes, polar ones included, to -50 to 50. A user scale
    // that is not above 0 still selects the fixed mode but leaves the range as it was. Without a
    // user scale the axes follow the data.
    const bool user = UsesUserScale();
    const double m = UserScaleValue();
    for (Axe* a : {&rendererA.YAxis(), &rendererB.YAxis(), &rendererX.YAxis(), &rendererY.YAxis(),
                   &polarRenderer.XAxis(), &polarRenderer.YAxis()}) {
        a->SetRangeMode(user ? RangeFixed : RangeData);
        if (user && m > 0.0) {
            a->SetRange(-m, m);
        }
    }
    // The four time axes share one feedback object, since they all show the same window.
    timeFeedback.SetTarget(this);
    timeFeedback.SetAxes(&rendererA.XAxis(), &rendererB.XAxis(), &rendererX.XAxis(), &rendererY.XAxis());
    for (SignalWindowProporcional* r : {&rendererA, &rendererB, &rendererX, &rendererY}) {
        r->XAxis().SetFeedback(&timeFeedback);
    }
    feedbackA.SetAxes(&rendererA.YAxis());
    rendererA.YAxis().SetFeedback(&feedbackA);
    feedbackB.SetAxes(&rendererB.YAxis());
    rendererB.YAxis().SetFeedback(&feedbackB);
    // The X position appears twice, as the ordinate of the X plot and as the abscissa of the polar
    // plot, so both axes are registered with one feedback object. Y is paired in the same way
    // below.
    feedbackX.SetAxes(&rendererX.YAxis(), &polarRenderer.XAxis());
    rendererX.YAxis().SetFeedback(&feedbackX);
    polarRenderer.XAxis().SetFeedback(&feedbackX);
    feedbackY.SetAxes(&rendererY.YAxis(), &polarRenderer.YAxis());
    rendererY.YAxis().SetFeedback(&feedbackY);
    polarRenderer.YAxis().SetFeedback(&feedbackY);
}

void CGraphStaticGaps::UpdateValueTexts()
{
    // The cast yields null for a missing buffer as well as for one of another kind, so this one
    // test covers both, and buffer can be used below.
    auto* gaps = dynamic_cast<DataBufferGaps*>(buffer);
    if (gaps == nullptr) {
        valueText.clear();
        return;
    }
    const std::array<double, 4>& v = gaps->Values();
    const double values[4] = {v[0], v[1], v[2], v[3]};
    const std::uint32_t status = buffer->GetCurrentHeader().status;
    valueText = GapValueText(values, unitText, (status & GAP_INVALID_A) != 0, (status & GAP_INVALID_B) != 0);
}

// ---- drawing ----------------------------------------------------------------------------------------

void CGraphStaticGaps::DrawCurves()
{
    CGraphStatic::DrawCurves();
    // Reset before every drawing, so that after a value view, or a trend that fell back to it, the
    // x commands no longer address the polar axis.
    centerLineShown = false;
    timeLabelsDrawn = false;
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

void CGraphStaticGaps::DrawValueView()
{
    if (!CheckDrawable()) {
        return;
    }
    // The text is rebuilt at each drawing, because Recompute does not build it.
    UpdateValueTexts();
    const widgets::ColorSet& colours = curveColours.empty() ? GapsMetrics().signalGeneral : *curveColours.front();
    MemoryDc().SetTextColor(colours.colour);
    GraphLegendTable table(legend);
    polarRenderer.DrawValueDisplay(MemoryDc(), valueText, L"", &table, NoValue(), NoValue(), historyMode, false);
    DrawStatusLineTop(polarRenderer);
}

void CGraphStaticGaps::DrawTrend()
{
    const std::shared_ptr<ValueTrend>& record =
        historyMode ? buffer->GetHistoryValueRecord() : buffer->GetLiveValueRecord();
    // The range check comes first because record is dereferenced only once it has succeeded. Four
    // rows are required, read below in the order A, B, X, Y.
    if (!UpdateVisibleRange(record.get()) || record->GetValueCount() < 4) {
        DrawValueView();
        return;
    }
    const int view = GetView();
    centerLineShown = view == GapsViewCenterLine;
    trendDrawn = true;
    // Only in history mode is a click view installed, and it receives just the renderers that the
    // current view draws.
    if (historyMode) {
        auto clicks = std::make_unique<ViewTrends>(this, record);
        switch (view) {
        case GapsViewAB:
            clicks->AddRenderer(&rendererA);
            clicks->AddRenderer(&rendererB);
            break;
        case GapsViewXY:
            clicks->AddRenderer(&rendererX);
            clicks->AddRenderer(&rendererY);
            break;
        default: clicks->AddRenderer(&polarRenderer); break;
        }
        CGraph::view = std::move(clicks);
    }
    const std::span<const double> secondsSpan = record->GetSeconds();
    // The number of timestamps sets the length for everything below. A row with fewer values
    // becomes null through RowOf.
    const int count = static_cast<int>(secondsSpan.size());
    const double* seconds = secondsSpan.data();
    const double* a = RowOf(*record, 0, count);
    const double* b = RowOf(*record, 1, count);
    const double* x = RowOf(*record, 2, count);
    const double* y = RowOf(*record, 3, count);
    cursorA = GetValueAtCursor(a, seconds, count);
    cursorB = GetValueAtCursor(b, seconds, count);
    cursorX = GetValueAtCursor(x, seconds, count);
    cursorY = GetValueAtCursor(y, seconds, count);
    for (SignalWindowProporcional* r : {&rendererA, &rendererB, &rendererX, &rendererY}) {
        SetTimeAxisRange(*r);
    }
    // A one-time request: the flag is cleared as it is served, so later drawings keep the user's
    // scroll position. It has to follow the cursor lookup, whose values are the scroll targets.
    if (kindOption1) {
        kindOption1 = false;
        polarRenderer.XAxis().ScrollTo(cursorX.shown);
        polarRenderer.YAxis().ScrollTo(cursorY.shown);
    }
    gui::MemoryDc& dc = MemoryDc();
    const int oldMode = dc.SetBkMode(gui::TRANSPARENT);
    const widgets::ColorSet& general = GapsMetrics().signalGeneral;
    // Probe A takes the first curve colour and probe B the second. With a single colour B shares
    // A's, and with none both use the general signal colour.
    const widgets::ColorSet& first = curveColours.empty() ? general : *curveColours.front();
    const widgets::ColorSet& second = curveColours.size() > 1 ? *curveColours[1] : first;
    TrendCurve curve;
    curve.seconds = seconds;
    curve.origin = record->GetOrigin();
    // Speeds are passed on only if there is one for each timestamp; otherwise the curve carries
    // none.
    curve.speeds = record->GetSpeeds().size() >= static_cast<std::size_t>(count) && count > 0 ? record->GetSpeeds().data() : nullptr;
    if (view == GapsViewCenterLine) {
        // The ranges are fitted before the axes and grid are drawn, since those depend on the
        // scale. Rows 2 and 3 are X and Y.
        FitSquareRangesAroundStart(polarRenderer, x, y, record->GetMinimum(2), record->GetMaximum(2),
                                   record->GetMinimum(3), record->GetMaximum(3));
        {
            const gui::Font old = dc.Select(*smallFont);
            const gui::Rect plot = polarRenderer.PlotRect();
            polarRenderer.DrawXAxis(dc, plot);
            polarRenderer.DrawYAxis(dc, plot);
            polarRenderer.DrawXGrid(dc, plot, globals.graphGrid);
            polarRenderer.DrawYGrid(dc, plot, globals.graphGrid);
            dc.Select(old);
        }
        DrawPhasorView(polarRenderer, x, y, general, unitText, cursorX.shown, unitText, cursorY.shown);
        // Channels are stored from 0 and labelled from 1, so channel 2 on probe A reads "A3".
        // Without a channel entry only the letter remains.
        const auto number = [this](std::size_t i) {
            return i < channels.size() ? std::to_wstring(static_cast<int>(channels[i]) + 1) : std::wstring();
        };
        // The gap probes are DC channels: their angles are the ones X and Y were resolved with.
        const float angleA = buffer->GetChannel(0).angle;
        const float angleB = buffer->GetChannel(1).angle;
        probeMarkerA.Set(angleA, L"A" + number(0), first.colour, &first.pen);
        probeMarkerB.Set(angleB, L"B" + number(1), second.colour, &second.pen);
        // The arrows relate the two probes to each other, so nothing is drawn unless both angles
        // are valid.
        if (IsValidAngle(angleA) && IsValidAngle(angleB)) {
            probeMarkerA.DrawLabel(dc);
            probeMarkerB.DrawLabel(dc);
            probeMarkerA.DrawArrows(dc, probeMarkerB, GapsMetrics().Colour(SchemeColour::TextSelected));
        }
        SetCursorReadoutXY(polarRenderer, L"X", cursorX.exact, L"Y", cursorY.exact);
        DrawStatusLine(polarRenderer);
        // This branch returns early and must restore the background mode itself, as the end of the
        // method does for the stacked views.
        dc.SetBkMode(oldMode);
        return;
    }
    SignalWindowProporcional& upper = view == GapsViewAB ? rendererA : rendererX;
    SignalWindowProporcional& lower = view == GapsViewAB ? rendererB : rendererY;
    // The lower plot uses the row after this one: rows 0 and 1 for A and B, rows 2 and 3 for X and
    // Y.
    const int row = view == GapsViewAB ? 0 : 2;
    const double* upperValues = view == GapsViewAB ? a : x;
    const double* lowerValues = view == GapsViewAB ? b : y;
    const CursorValue& upperCursor = view == GapsViewAB ? cursorA : cursorX;
    const CursorValue& lowerCursor = view == GapsViewAB ? cursorB : cursorY;
    SetValueAxisRangeAroundStart(upper, upperValues, record->GetMinimum(row), record->GetMaximum(row), false, 0.0);
    SetValueAxisRangeAroundStart(lower, lowerValues, record->GetMinimum(row + 1), record->GetMaximum(row + 1), false,
                                 0.0);
    // A and B keep the colours of their probe markers, while X and Y, which belong to no single
    // probe, use the general one. The curve object is reused for the lower plot, where only style
    // and values change.
    curve.style = view == GapsViewAB ? &first : &general;
    curve.values = upperValues;
    DrawTrendView(upper, curve, unitText, upperCursor.shown, false, 0.0);
    SetCursorReadout(upper, view == GapsViewAB ? L"A" : L"X", upperCursor.exact);
    curve.style = view == GapsViewAB ? &second : &general;
    curve.values = lowerValues;
    DrawTrendView(lower, curve, unitText, lowerCursor.shown, false, 0.0);
    SetCursorReadout(lower, view == GapsViewAB ? L"B" : L"Y", lowerCursor.exact);
    DrawStatusLine(upper);
    // The window's start and end are written once, under the lower plot, because both plots cover
    // the same time.
    DrawTimeWindowLabels(lower, plotBottom, platform::FileTime{windowStart}, platform::FileTime{windowEnd});
    timeLabelsDrawn = true;
    dc.SetBkMode(oldMode);
}

}  // namespace k6120
