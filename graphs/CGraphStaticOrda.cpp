/*
 * Chooses which layout the graph shows, places and links the axes of its plots, and answers the
 * zoom, scroll and order cursor commands. ReadBuffer sets the orders mode and the order window,
 * BuildCurves relies on both to pick the layout and to set range modes, unit factors and axis
 * feedback, and Recompute renews the texts and marks the orders table stale. The command checks
 * read trendDrawn and ordersShown, which the drawing code sets, and zooming in a trend layout is
 * centred on the cursor values that the last drawing stored. The commands therefore fit the
 * picture last drawn, not just the settings.
 */
#include "graphs/CGraphStaticOrda.hpp"

#include "buffers/BufferKinds.hpp"
#include "buffers/DataBuffer.hpp"
#include "buffers/ValueTrend.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "settings/DataType.hpp"
#include "units/NoValue.hpp"
#include "units/UserUnits.hpp"
#include "units/ValueConversion.hpp"
#include "widgets/GuiMetrics.hpp"

#include <algorithm>
#include <cmath>

// The order and amplitude-phase graph: the order window, the distances, the set-up of its axes
// and the commands of each view. The drawing is in CGraphStaticOrda_Draw.cpp.
namespace k6120 {

namespace {

// The detection the stored amplitudes are in: peak.
constexpr int ORDA_STORED_DETECTION = 3;

// With a full range of 0 to 10 and 2 to 10 visible, the axis counts as zoomed in and can go down
// but not up. When the visible range equals the full one, these three tests are false.
bool OrdaZoomedIn(const Axe& a) { return a.VisibleLow() > a.FullLow() || a.VisibleHigh() < a.FullHigh(); }
bool OrdaCanGoUp(const Axe& a) { return a.FullHigh() > a.VisibleHigh(); }
bool OrdaCanGoDown(const Axe& a) { return a.VisibleLow() > a.FullLow(); }

}  // namespace

std::wstring OrderIndexText(int index) { return index == 0 ? std::wstring(L"1/2") : std::to_wstring(index); }

// The half order is stored at index 0 but drawn at 0.5, so an index has to pass through here
// before it serves as a position on the order axis.
double OrderIndexPlace(int index) { return index == 0 ? 0.5 : static_cast<double>(index); }

void ComplexDistances(const double* xs, const double* ys, int count, int cursor, std::vector<double>& distances,
                      double& minimum, double& maximum)
{
    // Grown on demand, never shrunk: a long history is not allocated again at every frame.
    if (static_cast<int>(distances.size()) < count) {
        // Entries from count onwards may still hold distances of a longer record, so readers must
        // go by count and not by distances.size().
        distances.resize(static_cast<std::size_t>(count));
    }
    // Both bounds start at 0, so the early returns and a run without a single valid point leave 0
    // to 0 and not the caller's old numbers.
    minimum = 0.0;
    maximum = 0.0;
    if (xs == nullptr || ys == nullptr || count <= 0) {
        return;
    }
    // Without a valid cursor index there is no point to measure from; the zeros still give the
    // caller count defined entries.
    if (cursor < 0 || cursor >= count) {
        std::fill_n(distances.begin(), count, 0.0);
        return;
    }
    const double cx = xs[cursor];
    const double cy = ys[cursor];
    // A cursor point that lacks x or y turns the whole result into markers, since no distance can
    // be measured from it.
    const bool cursorValid = HasValue(cx) && HasValue(cy);
    bool any = false;
    for (int i = 0; i < count; ++i) {
        // A point without a value has no distance: the marker, never a number near 1e308.
        if (!cursorValid || !HasValue(xs[i]) || !HasValue(ys[i])) {
            distances[static_cast<std::size_t>(i)] = NoValue();
            continue;
        }
        // From a cursor point at (1, 1), the point (4, 5) lies at hypot(3, 4) = 5. The cursor
        // point itself gets 0.
        const double d = std::hypot(xs[i] - cx, ys[i] - cy);
        distances[static_cast<std::size_t>(i)] = d;
        // The first valid distance replaces the starting 0 and later ones widen the bounds, so the
        // initial value never counts as a measured distance.
        minimum = any ? std::min(minimum, d) : d;
        maximum = any ? std::max(maximum, d) : d;
        any = true;
    }
}

// ---- life -----------------------------------------------------------------------------------------

CGraphStaticOrda::CGraphStaticOrda() = default;

// The click handler holds pointers to the renderers that are members of this class. It is released
// here because those members are destroyed before the base class gets to its own. The qualified
// name is needed: plain view is the layout number in this class.
CGraphStaticOrda::~CGraphStaticOrda() { CGraph::view.reset(); }

// timeA stands for the three time plots, whose x axes BuildCurves ties together through
// timeFeedback.
SignalWindow* CGraphStaticOrda::GetTrendRenderer() { return timeAxisReady ? &timeA : nullptr; }

bool CGraphStaticOrda::HasProperties()
{
    // With neither a trend nor history, the answer depends on the buffer: false for complex Smax
    // or for no buffer, true for the other kinds.
    return trendAvailable || historyMode ||
           (buffer != nullptr && buffer->GetCurrentSettings().GetEffectiveKind() != DATA_TYPE_COMPLEX_SMAX);
}

// trendDrawn is part of the test, so the depth axis is reported when the 3-D layout was really
// drawn, not merely chosen in the settings.
bool CGraphStaticOrda::HasZAxis() { return view == OrdaView3D && trendDrawn && historyMode; }

int CGraphStaticOrda::SelectedGroup() const
{
    // Group 0 is also the right one for a single amplitude, whose four rows are the first of the
    // record.
    if (!ordersMode || buffer == nullptr) {
        return 0;
    }
    // The clamp keeps the row numbers 4 * k to 4 * k + 3 built from this result within the groups
    // of a record, even if the cursor was left outside.
    return std::clamp<int>(buffer->GetViewState().cursor, 0, VALUE_RECORD_ORDER_COUNT - 1);
}

double CGraphStaticOrda::LargestOrderAmplitude() const
{
    // The cast also gives null for a null buffer, so one test covers no buffer and a buffer of
    // another kind.
    auto* orders = dynamic_cast<DataBufferOrda*>(buffer);
    return orders != nullptr ? orders->Arrays().scale : 1.0;
}

// ---- the order cursor -------------------------------------------------------------------------------

bool CGraphStaticOrda::CanCursorRight()
{
    // DrawValueView sets ordersShown when it goes on to draw the bars, so the order cursor does
    // not move while a trend layout is on screen.
    if (!ordersShown || buffer == nullptr) {
        return false;
    }
    const LineWindow& w = buffer->GetViewState();
    // The window limits are inclusive: with orders 1 to 10 the cursor can still step from 9 to 10,
    // but not beyond.
    return w.cursor < w.last;
}

bool CGraphStaticOrda::CanCursorLeft()
{
    if (!ordersShown || buffer == nullptr) {
        return false;
    }
    const LineWindow& w = buffer->GetViewState();
    return w.cursor > w.first;
}

void CGraphStaticOrda::CursorLeft(int repeatCount)
{
    (void)repeatCount;
    // One call moves the cursor by one order whatever the repeat count. The check keeps it from
    // dropping below w.first.
    if (CanCursorLeft()) {
        --buffer->GetViewState().cursor;
    }
}

void CGraphStaticOrda::CursorRight(int repeatCount)
{
    (void)repeatCount;
    if (CanCursorRight()) {
        ++buffer->GetViewState().cursor;
    }
}

// ---- x: the time window, the speed axes or the polar x axes -----------------------------------------

bool CGraphStaticOrda::CanZoomInX()
{
    // Until a trend has been drawn the x axes have no data range to act on, so the four x checks
    // answer false.
    if (!trendDrawn) {
        return false;
    }
    switch (view) {
    case OrdaViewAps_t: return CGraphStatic::CanZoomInX();
    // speedA answers for speedP and speedD as well, because the x commands are applied to the
    // three speed axes together.
    case OrdaViewAp_s:
    case OrdaViewAd_s: return speedA.XAxis().IsDrawable();
    case OrdaViewPolar:
    case OrdaView3D: return polarRenderer.XAxis().IsDrawable();
    default: return false;
    }
}

bool CGraphStaticOrda::CanZoomOutX()
{
    if (!trendDrawn) {
        return false;
    }
    switch (view) {
    case OrdaViewAps_t: return CGraphStatic::CanZoomOutX();
    case OrdaViewAp_s:
    // Zooming out needs something to return to: once the visible range covers the full one, the
    // command is off.
    case OrdaViewAd_s: return speedA.XAxis().IsDrawable() && OrdaZoomedIn(speedA.XAxis());
    case OrdaViewPolar:
    case OrdaView3D: return polarRenderer.XAxis().IsDrawable() && OrdaZoomedIn(polarRenderer.XAxis());
    default: return false;
    }
}

bool CGraphStaticOrda::CanMoveLeftX()
{
    if (!trendDrawn) {
        return false;
    }
    // In aps_t the x axis is the time window, which the base class manages; the other layouts
    // scroll an axis of their own.
    switch (view) {
    case OrdaViewAps_t: return CGraphStatic::CanMoveLeftX();
    case OrdaViewAp_s:
    case OrdaViewAd_s: return OrdaCanGoDown(speedA.XAxis());
    case OrdaViewPolar:
    case OrdaView3D: return OrdaCanGoDown(polarRenderer.XAxis());
    default: return false;
    }
}

bool CGraphStaticOrda::CanMoveRightX()
{
    if (!trendDrawn) {
        return false;
    }
    switch (view) {
    case OrdaViewAps_t: return CGraphStatic::CanMoveRightX();
    case OrdaViewAp_s:
    case OrdaViewAd_s: return OrdaCanGoUp(speedA.XAxis());
    case OrdaViewPolar:
    case OrdaView3D: return OrdaCanGoUp(polarRenderer.XAxis());
    default: return false;
    }
}

void CGraphStaticOrda::ZoomInX()
{
    switch (view) {
    case OrdaViewAps_t: CGraphStatic::ZoomInX(); return;
    case OrdaViewAp_s:
    case OrdaViewAd_s:
        // The three speed axes zoom about the same speed, including the one not on screen. The
        // upper and lower plots stay aligned, and a change between ap_s and ad_s keeps the zoom.
        for (SignalWindowProporcional* r : {&speedA, &speedP, &speedD}) {
            r->XAxis().ZoomInAt(cursorS.shown);
        }
        return;
    case OrdaViewPolar:
    case OrdaView3D:
        // The flat and the 3-D polar plot share their x zoom, so changing from one to the other
        // shows the same part of the plane.
        polarRenderer.XAxis().ZoomInAt(cursorX.shown);
        polar3DRenderer.XAxis().ZoomInAt(cursorX.shown);
        return;
    default: return;
    }
}

void CGraphStaticOrda::ZoomOutX()
{
    switch (view) {
    case OrdaViewAps_t: CGraphStatic::ZoomOutX(); return;
    case OrdaViewAp_s:
    case OrdaViewAd_s:
        for (SignalWindowProporcional* r : {&speedA, &speedP, &speedD}) {
            r->XAxis().ZoomOutAt(cursorS.shown);
        }
        return;
    case OrdaViewPolar:
    case OrdaView3D:
        polarRenderer.XAxis().ZoomOutAt(cursorX.shown);
        polar3DRenderer.XAxis().ZoomOutAt(cursorX.shown);
        return;
    default: return;
    }
}

void CGraphStaticOrda::MoveLeftX(int step)
{
    switch (view) {
    case OrdaViewAps_t: CGraphStatic::MoveLeftX(step); return;
    case OrdaViewAp_s:
    case OrdaViewAd_s:
        // The step count goes to the time window of aps_t alone; the speed and polar axes scroll
        // once per call.
        for (SignalWindowProporcional* r : {&speedA, &speedP, &speedD}) {
            r->XAxis().ScrollDown();
        }
        return;
    case OrdaViewPolar:
    case OrdaView3D:
        polarRenderer.XAxis().ScrollDown();
        polar3DRenderer.XAxis().ScrollDown();
        return;
    default: return;
    }
}

void CGraphStaticOrda::MoveRightX(int step)
{
    switch (view) {
    case OrdaViewAps_t: CGraphStatic::MoveRightX(step); return;
    case OrdaViewAp_s:
    case OrdaViewAd_s:
        for (SignalWindowProporcional* r : {&speedA, &speedP, &speedD}) {
            r->XAxis().ScrollUp();
        }
        return;
    case OrdaViewPolar:
    case OrdaView3D:
        polarRenderer.XAxis().ScrollUp();
        polar3DRenderer.XAxis().ScrollUp();
        return;
    default: return;
    }
}

// ---- y: amplitude, speed, distance and the polar y axes; phases stay --------------------------------

namespace {

// The ordinates the y commands of a view act on, with the value each zooms about.
struct OrdaOrdinate {
    Axe* axis = nullptr;
    double centre = 0.0;
};

// The ordinates of the shown view and the values they zoom about; the second may be none.
void OrdinatesOf(CGraphStaticOrda& g, OrdaOrdinate (&out)[2])
{
    // Both entries are emptied first, so a layout with a single ordinate leaves a null axis in the
    // second, which the commands skip.
    out[0] = {};
    out[1] = {};
    if (!g.trendDrawn) {
        // Without a trend the amplitude axis of the value view takes the commands and zooms about
        // 0, which keeps the foot of the bars in place.
        out[0] = {&g.valueA.YAxis(), 0.0};
        return;
    }
    // Each branch fills out[0], so the checks may dereference it without a test. No phase axis is
    // listed in any branch, which is why the phase plots keep their range.
    switch (g.view) {
    case OrdaViewAps_t:
        out[0] = {&g.timeA.YAxis(), g.cursorA.shown};
        out[1] = {&g.timeS.YAxis(), g.cursorS.shown};
        return;
    case OrdaViewAp_s: out[0] = {&g.speedA.YAxis(), g.cursorA.shown}; return;
    case OrdaViewAd_s:
        out[0] = {&g.speedA.YAxis(), g.cursorA.shown};
        out[1] = {&g.speedD.YAxis(), g.cursorD.shown};
        return;
    default:
        out[0] = {&g.polarRenderer.YAxis(), g.cursorY.shown};
        out[1] = {&g.polar3DRenderer.YAxis(), g.cursorY.shown};
        return;
    }
}

}  // namespace

bool CGraphStaticOrda::CanZoomInY()
{
    OrdaOrdinate ordinates[2];
    OrdinatesOf(*this, ordinates);
    // The first ordinate decides for the pair: in aps_t the amplitude axis answers for the speed
    // axis too.
    return buffer != nullptr && ordinates[0].axis->IsDrawable();
}

bool CGraphStaticOrda::CanZoomOutY()
{
    OrdaOrdinate ordinates[2];
    OrdinatesOf(*this, ordinates);
    const Axe& a = *ordinates[0].axis;
    return buffer != nullptr && a.IsDrawable() && OrdaZoomedIn(a) && (OrdaCanGoUp(a) || OrdaCanGoDown(a));
}

bool CGraphStaticOrda::CanMoveUpY()
{
    OrdaOrdinate ordinates[2];
    OrdinatesOf(*this, ordinates);
    return buffer != nullptr && OrdaCanGoUp(*ordinates[0].axis);
}

bool CGraphStaticOrda::CanMoveDownY()
{
    OrdaOrdinate ordinates[2];
    OrdinatesOf(*this, ordinates);
    return buffer != nullptr && OrdaCanGoDown(*ordinates[0].axis);
}

void CGraphStaticOrda::ZoomInY()
{
    OrdaOrdinate ordinates[2];
    OrdinatesOf(*this, ordinates);
    // Each ordinate zooms about its own cursor value. In ad_s these are the amplitude for the
    // upper plot and the distance for the lower, which can differ widely.
    for (const OrdaOrdinate& o : ordinates) {
        if (o.axis != nullptr) {
            o.axis->ZoomInAt(o.centre);
        }
    }
}

void CGraphStaticOrda::ZoomOutY()
{
    OrdaOrdinate ordinates[2];
    OrdinatesOf(*this, ordinates);
    for (const OrdaOrdinate& o : ordinates) {
        if (o.axis != nullptr) {
            o.axis->ZoomOutAt(o.centre);
        }
    }
}

void CGraphStaticOrda::MoveUpY(int step)
{
    (void)step;
    OrdaOrdinate ordinates[2];
    OrdinatesOf(*this, ordinates);
    for (const OrdaOrdinate& o : ordinates) {
        if (o.axis != nullptr) {
            o.axis->ScrollUp();
        }
    }
}

void CGraphStaticOrda::MoveDownY(int step)
{
    (void)step;
    OrdaOrdinate ordinates[2];
    OrdinatesOf(*this, ordinates);
    for (const OrdaOrdinate& o : ordinates) {
        if (o.axis != nullptr) {
            o.axis->ScrollDown();
        }
    }
}

// ---- z: the time window of the 3-D polar trend ------------------------------------------------------

bool CGraphStaticOrda::CanZoomInZ() { return view == OrdaView3D && trendDrawn && historyMode && CGraphStatic::CanZoomInX(); }
bool CGraphStaticOrda::CanZoomOutZ() { return view == OrdaView3D && CGraphStatic::CanZoomOutX(); }
bool CGraphStaticOrda::CanMoveDownZ() { return view == OrdaView3D && CGraphStatic::CanMoveLeftX(); }
bool CGraphStaticOrda::CanMoveUpZ() { return view == OrdaView3D && CGraphStatic::CanMoveRightX(); }

void CGraphStaticOrda::ZoomInZ()
{
    // The layout is tested again here because in aps_t the same base call is the x command, and a
    // z command must not move that window.
    if (view == OrdaView3D) {
        CGraphStatic::ZoomInX();
    }
}

void CGraphStaticOrda::ZoomOutZ()
{
    if (view == OrdaView3D) {
        CGraphStatic::ZoomOutX();
    }
}

void CGraphStaticOrda::MoveDownZ()
{
    if (view == OrdaView3D) {
        CGraphStatic::MoveLeftX(1);
    }
}

void CGraphStaticOrda::MoveUpZ()
{
    if (view == OrdaView3D) {
        CGraphStatic::MoveRightX(1);
    }
}

// ---- layout, reading and configuration --------------------------------------------------------------

void CGraphStaticOrda::LayoutPlot(int left, int right, int top, int bottom, int lineHeightPixels)
{
    CGraphStatic::LayoutPlot(left, right, top, bottom, lineHeightPixels);
    const gui::Rect trend{left, top, right, plotBottom};
    polarRenderer.SetArea(trend, 1, true);
    polar3DRenderer.SetArea(trend, 1, true);
    // The value view: A and P in two rows (the second plot is always shown), or A alone.
    valueArea = {left, top, right, bottom};
    // Reads valueArea, so it has to follow the assignment above.
    PlaceValueRenderers();
    // speedP and speedD take the same lower half, as ap_s and ad_s are never shown together.
    const int half = top + (plotBottom - top) / 2;
    speedA.SetArea({left, top, right, half}, 1, true);
    speedP.SetArea({left, half, right, plotBottom}, 1, true);
    speedD.SetArea({left, half, right, plotBottom}, 1, true);
    // Integer division may lose up to two pixels, and the last plot takes them: a height of 100
    // gives rows of 33, 33 and 34.
    const int third = (plotBottom - top) / 3;
    timeA.SetArea({left, top, right, top + third}, 1, true);
    timeP.SetArea({left, top + third, right, top + 2 * third}, 1, true);
    timeS.SetArea({left, top + 2 * third, right, plotBottom}, 1, true);
}

// The buffer must not be null; ReadBuffer tests it before the call and sets ordersMode first.
void CGraphStaticOrda::SetUpOrderWindow()
{
    LineWindow& w = buffer->GetViewState();
    if (!ordersMode) {
        w.first = w.last = w.min = w.max = w.count = w.cursor = 0;
        return;
    }
    const OrdersParam* orders = buffer->GetCurrentSettings().GetOrdersConst();
    // Index 0 is the half order, so the window starts there when half orders are on and at 1
    // otherwise. Without order parameters it runs from 1 to 10, or to the last index of the store
    // if that is smaller.
    const int first = orders != nullptr && orders->halfOrder ? 0 : 1;
    const int last = std::clamp<int>(orders != nullptr ? orders->maxOrder : 10, first, OrdaStore::ORDERS - 1);
    w.first = w.min = first;
    w.last = w.max = last;
    // The count runs from index 0, not from first: a window of 1 to 10 has count 11, with or
    // without the half order.
    w.count = last + 1;
    // The user's order survives a new read as long as it is still in the window.
    w.cursor = std::clamp(w.cursor, first, last);
}

void CGraphStaticOrda::ReadBuffer()
{
    CGraphStatic::ReadBuffer();
    if (buffer == nullptr) {
        return;
    }
    const std::int32_t type = buffer->GetCurrentSettings().GetEffectiveKind();
    const bool smax = type == DATA_TYPE_COMPLEX_SMAX;
    xLabelText = smax ? L"X" : L"Re";
    yLabelText = smax ? L"Y" : L"Im";
    // SetUpOrderWindow branches on this flag, so the flag comes first.
    ordersMode = type == DATA_TYPE_ORDERS;
    SetUpOrderWindow();
}

void CGraphStaticOrda::BuildCurves()
{
    CGraphStatic::BuildCurves();
    if (buffer == nullptr) {
        return;
    }
    const GraphSettings& graph = buffer->GetMeasSettings().extended;
    // A layout number outside 0 to 5 falls back to aps_t, so the later switches see known layouts.
    view = graph.polarView >= OrdaViewValue && graph.polarView <= OrdaView3D ? graph.polarView : OrdaViewAps_t;
    if (ordersMode) {
        // For orders the layout setting itself chooses between bars and trend; for a single
        // amplitude trendView stays as it was before this step.
        trendView = trendAvailable && view != OrdaViewValue;
    } else if (view == OrdaViewValue) {
        // The value view of a single amplitude is the first trend layout.
        view = OrdaViewAps_t;
    }
    if (trendView) {
        // The two layouts with a time dimension, aps_t and 3-D, get 3; the two speed layouts and
        // the polar plot get 2.
        viewMode = view >= OrdaViewAp_s && view <= OrdaViewPolar ? 2 : 3;
    } else {
        viewMode = ordersMode ? 2 : 0;
    }

    // The amplitude axes: the user's scale or the data's.
    const bool user = UsesUserScale();
    const double m = UserScaleValue();
    for (SignalWindowProporcional* r : {&valueA, &timeA, &speedA}) {
        r->YAxis().SetRangeMode(user ? RangeFixed : RangeData);
    }
    // A scale of 0 or less would make an empty axis, so no range is set from it.
    if (user && m > 0.0) {
        timeA.YAxis().SetRange(0.0, m);
        speedA.YAxis().SetRange(0.0, m);
    }
    // The user's scale is an amplitude, so speed and distance follow the data even when it is on.
    timeS.YAxis().SetRangeMode(RangeData);
    speedD.YAxis().SetRangeMode(RangeData);

    const std::int32_t type = buffer->GetCurrentSettings().GetEffectiveKind();
    // Smax values are taken as stored; other amplitudes are converted from peak to the detection
    // the user has chosen.
    const double factor = type == DATA_TYPE_COMPLEX_SMAX
                              ? 1.0
                              : AmplitudeTypeFactor(ORDA_STORED_DETECTION, GetUnitsTypeOrDefault(graph, globals.unitsType));
    // X, Y and the distance are in the unit of the amplitude, so the polar axes and speedD take
    // the same factor.
    for (Axe* a : {&valueA.YAxis(), &timeA.YAxis(), &speedA.YAxis(), &speedD.YAxis(), &polarRenderer.XAxis(),
                   &polarRenderer.YAxis(), &polar3DRenderer.XAxis(), &polar3DRenderer.YAxis()}) {
        // A factor of 0, infinity or NaN would spoil the conversion between stored and shown
        // values, so 1 stands in for it.
        a->SetUnitFactor(std::isfinite(factor) && factor != 0.0 ? factor : 1.0);
    }
    ampUnitText = unitText;

    const double speedFactor = GetSpeedUnitFactor();
    for (Axe* a : {&timeS.YAxis(), &speedA.XAxis(), &speedP.XAxis(), &speedD.XAxis()}) {
        a->SetUnitFactor(std::isfinite(speedFactor) && speedFactor != 0.0 ? speedFactor : 1.0);
    }
    for (SignalWindowProporcional* r : {&valueP, &timeP, &speedP}) {
        r->SetPhaseAxis(globals.phaseRange);
    }

    timeFeedback.SetTarget(this);
    timeFeedback.SetAxes(&timeA.XAxis(), &timeP.XAxis(), &timeS.XAxis());
    for (SignalWindowProporcional* r : {&timeA, &timeP, &timeS}) {
        r->XAxis().SetFeedback(&timeFeedback);
    }
    const auto bind = [](AxeFeedbackOrdinate& feedback, std::initializer_list<Axe*> axes) {
        // The feedback objects are members and outlive one run of BuildCurves, so the list is
        // started afresh before the axes are added.
        feedback.SetAxes(nullptr);
        for (Axe* a : axes) {
            feedback.AddAxes(a);
            a->SetFeedback(&feedback);
        }
    };
    bind(amplitudeFeedback, {&valueA.YAxis(), &timeA.YAxis(), &speedA.YAxis()});
    bind(phaseFeedback, {&valueP.YAxis(), &timeP.YAxis(), &speedP.YAxis()});
    bind(speedFeedback, {&speedA.XAxis(), &speedP.XAxis(), &speedD.XAxis()});
    // Speed is the ordinate of timeS but the abscissa of the speed plots; one feedback covers it
    // in both roles.
    speedFeedback.AddAxes(&timeS.YAxis());
    timeS.YAxis().SetFeedback(&speedFeedback);
    bind(distanceFeedback, {&speedD.YAxis()});
    bind(polarXFeedback, {&polarRenderer.XAxis(), &polar3DRenderer.XAxis()});
    bind(polarYFeedback, {&polarRenderer.YAxis(), &polar3DRenderer.YAxis()});
}

void CGraphStaticOrda::Recompute()
{
    if (buffer == nullptr || !buffer->IsFilled()) {
        // An empty buffer must not keep the texts and the automatic amplitude range of earlier
        // data on screen.
        stateText.clear();
        legend.Clear();
        statusMessage.clear();
        valueA.YAxis().ResetAutoRange();
        return;
    }
    BuildSpeedText();
    BuildAveragingText();
    BuildStatusMessage();
    // The table is not built here: the next DrawOrdersTable does it, and only if the table is
    // shown.
    ordersTableStale = true;
}

}  // namespace k6120
