/*
 * Turns the amplitudes and phases of the orders of two probes into an x/y orbit over several
 * revolutions and draws either that orbit or four bar strips, one amplitude and one phase strip
 * per channel. ReadBuffer sets the order window and the probe angles and marks the orbit stale,
 * BuildCurves sets up the axes, and DrawCurves rebuilds a stale orbit before it draws the chosen
 * view. Two cursors live in the buffer: the order cursor in its view state and the orbit point
 * cursor in its second view state. Drawing stores the cursor point's coordinates, which the zoom
 * methods then use as their centre.
 */
#include "graphs/CGraphStaticFOrbit.hpp"

#include "buffers/BufferKinds.hpp"
#include "buffers/DataBuffer.hpp"
#include "graphs/ViewDynamics.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "settings/SensorSettings.hpp"
#include "text/TextCatalogue.hpp"
#include "units/NoValue.hpp"
#include "units/NumberText.hpp"
#include "units/UnitLabelTexts.hpp"
#include "units/ValueConversion.hpp"
#include "units/ValueTexts.hpp"
#include "widgets/GuiMetrics.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

// The filtered-orbit graph: the orbit rebuilt from the order components, its point cursor and
// axes, and the order bars of both channels.
namespace k6120 {

namespace {

widgets::GuiMetrics& FOrbitMetrics() { return widgets::GetGuiMetrics(); }

// The detection the stored amplitudes are in: peak.
constexpr int STORED_DETECTION = 3;
constexpr double SQRT2 = 1.4142135623730951;

// True when either end of the visible range lies inside the full range: full -10..10 with visible
// -10..5 counts as zoomed, visible -10..10 does not.
bool ZoomedIn(const Axe& a) { return a.VisibleLow() > a.FullLow() || a.VisibleHigh() < a.FullHigh(); }
bool CanGoUp(const Axe& a) { return a.FullHigh() > a.VisibleHigh(); }
bool CanGoDown(const Axe& a) { return a.VisibleLow() > a.FullLow(); }
// Rejects the no-value marker as well as NaN and infinities, so that one bad number can't spread
// through the sums or the extents.
bool Valid(double v) { return HasValue(v) && std::isfinite(v); }

}  // namespace

// Sums the cosine of each order per probe, then solves for x and y from the two probe signals.
// False means no usable frequency and leaves the output empty with step 0. True doesn't promise a
// drawable orbit: with unusable probe angles the points are all no-value and only the revolution
// marks are set.
bool BuildFilteredOrbit(const FilteredOrbitInput& input, const ProbeAngles& probes, FilteredOrbit& out)
{
    out.xs.clear();
    out.ys.clear();
    out.marks.clear();
    out.step = 0.0;
    const double f = input.frequency;
    // Without a running frequency the time step 1 / (512 f) is infinite: no orbit at all.
    if (!Valid(f) || !(f > 0.0)) {
        return false;
    }
    double a[FORBIT_ORDERS] = {};
    double pa[FORBIT_ORDERS] = {};
    double b[FORBIT_ORDERS] = {};
    double pb[FORBIT_ORDERS] = {};
    for (int k = 0; k < FORBIT_ORDERS; ++k) {
        const std::size_t i = static_cast<std::size_t>(k);
        // The arrays come in the order amplitude A, phase A, amplitude B, phase B. An order counts
        // only if it is switched on and all four numbers are valid; otherwise its amplitudes stay
        // 0 for both channels, so that x and y are always built from the same set of orders.
        const double values[4] = {input.arrays[0][i], input.arrays[1][i], input.arrays[2][i], input.arrays[3][i]};
        const bool usable = input.enabled[i] && std::all_of(std::begin(values), std::end(values), Valid);
        if (!usable) {
            continue;
        }
        a[k] = values[0] * SQRT2;
        // Phases arrive in degrees and the cosine needs radians: 90 becomes about 1.571.
        pa[k] = values[1] * std::numbers::pi / 180.0;
        b[k] = values[2] * SQRT2;
        pb[k] = values[3] * std::numbers::pi / 180.0;
    }
    // Clamping to the array size keeps the loop over k inside a and b. When first is not below
    // last the sum is empty, and with usable probes every point lies at the origin.
    const int first = std::clamp(input.first, 0, FORBIT_ORDERS);
    const int last = std::clamp(input.last, 0, FORBIT_ORDERS);
    const double sign = input.reverse ? -1.0 : 1.0;
    const bool usableProbes = probes.IsUsable();
    const int count = FORBIT_POINTS_PER_REVOLUTION * FORBIT_REVOLUTIONS;
    // The time between two points, so that one turn always takes the same number of points. At a
    // frequency of 50 and 512 points the step is 1 / 25600, about 0.000039.
    out.step = 1.0 / (FORBIT_POINTS_PER_REVOLUTION * f);
    // Prefilled with the no-value marker because the loop skips the computation, but not the
    // marks, when the probes are unusable.
    out.xs.resize(static_cast<std::size_t>(count), NoValue());
    out.ys.resize(static_cast<std::size_t>(count), NoValue());
    out.marks.resize(static_cast<std::size_t>(count), 0);
    for (int i = 0; i < count; ++i) {
        const std::size_t n = static_cast<std::size_t>(i);
        out.marks[n] = i % FORBIT_POINTS_PER_REVOLUTION == 0 ? 1 : 0;
        if (!usableProbes) {
            continue;
        }
        const double t = i * out.step;
        double sa = 0.0;
        double sb = 0.0;
        // The window's last order stays out of the sum.
        for (int k = first; k < last; ++k) {
            // Slot 0 holds the half order, so it turns at 0.5 times the running frequency and
            // needs two revolutions for one cycle; slot 3 turns at 3 times.
            const double r = k == 0 ? 0.5 : static_cast<double>(k);
            // The frequency cancels against the step: with 512 points, point 256 of order 1 gives
            // w = pi whatever the speed. The frequency thus sets the time scale but not the shape.
            const double w = 2.0 * std::numbers::pi * f * r * t;
            // Reverse rotation flips only the sign of the phase, not the direction of time.
            sa += a[k] * std::cos(w + sign * pa[k]);
            sb += b[k] * std::cos(w + sign * pb[k]);
        }
        const double s = probes.sinAB;
        // Solves the two probe equations for x and y. With cosA = 1, sinA = 0, cosB = 0 and sinB =
        // 1, x becomes sb / s and y becomes sa / s. Probes in nearly the same direction make s
        // approach 0, which is why IsUsable is asked first.
        out.xs[n] = (sb * probes.cosA - sa * probes.cosB) / s;
        out.ys[n] = (sa * probes.sinB - sb * probes.sinA) / s;
    }
    return true;
}

// ---- life -----------------------------------------------------------------------------------------

CGraphStaticFOrbit::CGraphStaticFOrbit() = default;

// The view is made over this graph's own renderers, and members of this class are destroyed before
// those of the base. Dropping the view here keeps it from outliving the renderers.
CGraphStaticFOrbit::~CGraphStaticFOrbit() { CGraph::view.reset(); }

bool CGraphStaticFOrbit::HasProperties() { return true; }

int CGraphStaticFOrbit::GetView() const
{
    // Without a buffer the orbit view is reported, so callers need no null check of their own.
    return buffer != nullptr ? buffer->GetMeasSettings().extended.orbitOrdersView : FOrbitViewOrbit;
}

// DrawOrbitView compares this with the number of points: a single point without value keeps the
// whole curve from being drawn.
int CGraphStaticFOrbit::ValidPointCount() const
{
    int n = 0;
    for (std::size_t i = 0; i < orbitX.size() && i < orbitY.size(); ++i) {
        n += Valid(orbitX[i]) && Valid(orbitY[i]) ? 1 : 0;
    }
    return n;
}

// ---- cursor: the orbit point or the order -----------------------------------------------------------

bool CGraphStaticFOrbit::CanCursorRight()
{
    if (buffer == nullptr || !buffer->IsFilled()) {
        return false;
    }
    switch (GetView()) {
    case FOrbitViewOrbit: {
        auto* orbit = dynamic_cast<DataBufferFOrbit*>(buffer);
        // The cast fails for a buffer of another kind, which then offers no cursor movement. With
        // no orbit built the limit is -1, so a cursor at 0 can't move right either.
        return orbit != nullptr && orbit->SecondViewState().cursor < static_cast<int>(orbitX.size()) - 1;
    }
    case FOrbitViewBars: {
        const LineWindow& w = buffer->GetViewState();
        // The last order is included in the window: with 1..10 the cursor can still move from 9 to
        // 10, but not further.
        return w.cursor < w.last;
    }
    default: return false;
    }
}

bool CGraphStaticFOrbit::CanCursorLeft()
{
    if (buffer == nullptr || !buffer->IsFilled()) {
        return false;
    }
    switch (GetView()) {
    case FOrbitViewOrbit: {
        auto* orbit = dynamic_cast<DataBufferFOrbit*>(buffer);
        return orbit != nullptr && orbit->SecondViewState().cursor > 0;
    }
    case FOrbitViewBars: {
        const LineWindow& w = buffer->GetViewState();
        return w.cursor > w.first;
    }
    default: return false;
    }
}

void CGraphStaticFOrbit::CursorLeft(int step)
{
    if (!CanCursorLeft()) {
        return;
    }
    if (GetView() == FOrbitViewBars) {
        // One order at a time whatever the step is. CanCursorLeft has just confirmed that the
        // cursor is above the first order, so it can't leave the window.
        --buffer->GetViewState().cursor;
        return;
    }
    // The unchecked cast relies on CanCursorLeft, which in the orbit view returns true only after
    // a successful dynamic_cast.
    LineWindow& w = static_cast<DataBufferFOrbit*>(buffer)->SecondViewState();
    const int points = static_cast<int>(orbitX.size());
    // Larger steps move faster: 0 to 4 move one point, 5 moves two, 12 moves three, and a negative
    // step counts as 0. The clamp catches overshoot, so point 2 with step 12 ends at 0 instead of
    // -1.
    w.cursor = std::clamp(w.cursor - (std::max(step, 0) / 5 + 1), 0, std::max(points - 1, 0));
}

void CGraphStaticFOrbit::CursorRight(int step)
{
    if (!CanCursorRight()) {
        return;
    }
    if (GetView() == FOrbitViewBars) {
        ++buffer->GetViewState().cursor;
        return;
    }
    LineWindow& w = static_cast<DataBufferFOrbit*>(buffer)->SecondViewState();
    const int points = static_cast<int>(orbitX.size());
    // The same step rule as in CursorLeft, here stopped at the last point. The inner max keeps the
    // upper limit at 0 or more, as std::clamp needs limits in order.
    w.cursor = std::clamp(w.cursor + (std::max(step, 0) / 5 + 1), 0, std::max(points - 1, 0));
}

// ---- x: the orbit's x axis --------------------------------------------------------------------------

bool CGraphStaticFOrbit::CanZoomInX() { return OrbitShown() && orbitRenderer.XAxis().IsDrawable(); }

bool CGraphStaticFOrbit::CanZoomOutX()
{
    const Axe& x = orbitRenderer.XAxis();
    return OrbitShown() && x.IsDrawable() && ZoomedIn(x) && (CanGoUp(x) || CanGoDown(x));
}

bool CGraphStaticFOrbit::CanMoveLeftX() { return OrbitShown() && CanGoDown(orbitRenderer.XAxis()); }
bool CGraphStaticFOrbit::CanMoveRightX() { return OrbitShown() && CanGoUp(orbitRenderer.XAxis()); }

void CGraphStaticFOrbit::ZoomOutX()
{
    if (GetView() == FOrbitViewOrbit) {
        // Centred on the x of the cursor point as DrawOrbitView last stored it; that is 0 when the
        // cursor has no valid point.
        orbitRenderer.XAxis().ZoomOutAt(cursorX);
    }
}

void CGraphStaticFOrbit::ZoomInX()
{
    if (GetView() == FOrbitViewOrbit) {
        orbitRenderer.XAxis().ZoomInAt(cursorX);
    }
}

void CGraphStaticFOrbit::MoveLeftX(int step)
{
    (void)step;
    if (GetView() == FOrbitViewOrbit) {
        orbitRenderer.XAxis().ScrollDown();
    }
}

void CGraphStaticFOrbit::MoveRightX(int step)
{
    (void)step;
    if (GetView() == FOrbitViewOrbit) {
        orbitRenderer.XAxis().ScrollUp();
    }
}

// ---- y: the orbit's y axis, in the bar view first both amplitude axes --------------------------------

bool CGraphStaticFOrbit::CanZoomInY()
{
    if (OrbitShown()) {
        return orbitRenderer.YAxis().IsDrawable();
    }
    // One drawable amplitude axis is enough, since ZoomInY acts on both together. The phase axes
    // have no part in zooming or scrolling.
    return BarsShown() && (ampA.YAxis().IsDrawable() || ampB.YAxis().IsDrawable());
}

bool CGraphStaticFOrbit::CanZoomOutY()
{
    const auto test = [](const Axe& a) { return a.IsDrawable() && ZoomedIn(a) && (CanGoUp(a) || CanGoDown(a)); };
    if (OrbitShown()) {
        return test(orbitRenderer.YAxis());
    }
    return BarsShown() && (test(ampA.YAxis()) || test(ampB.YAxis()));
}

bool CGraphStaticFOrbit::CanMoveUpY()
{
    if (OrbitShown()) {
        return CanGoUp(orbitRenderer.YAxis());
    }
    return BarsShown() && (CanGoUp(ampA.YAxis()) || CanGoUp(ampB.YAxis()));
}

bool CGraphStaticFOrbit::CanMoveDownY()
{
    if (OrbitShown()) {
        return CanGoDown(orbitRenderer.YAxis());
    }
    return BarsShown() && (CanGoDown(ampA.YAxis()) || CanGoDown(ampB.YAxis()));
}

void CGraphStaticFOrbit::ZoomInY()
{
    const int v = GetView();
    if (v == FOrbitViewBars) {
        // Both channels zoom about 0, the foot of the bars, and by the same call, so that their
        // amplitudes stay comparable.
        ampA.YAxis().ZoomInAt(0.0);
        ampB.YAxis().ZoomInAt(0.0);
    }
    // The orbit's y axis follows in the bar view too, so a zoom made there is also seen after
    // switching to the orbit.
    if (v == FOrbitViewOrbit || v == FOrbitViewBars) {
        orbitRenderer.YAxis().ZoomInAt(cursorY);
    }
}

void CGraphStaticFOrbit::ZoomOutY()
{
    const int v = GetView();
    if (v == FOrbitViewBars) {
        ampA.YAxis().ZoomOutAt(0.0);
        ampB.YAxis().ZoomOutAt(0.0);
    }
    if (v == FOrbitViewOrbit || v == FOrbitViewBars) {
        orbitRenderer.YAxis().ZoomOutAt(cursorY);
    }
}

void CGraphStaticFOrbit::MoveUpY(int step)
{
    (void)step;
    const int v = GetView();
    if (v == FOrbitViewBars) {
        ampA.YAxis().ScrollUp();
        ampB.YAxis().ScrollUp();
    }
    if (v == FOrbitViewOrbit || v == FOrbitViewBars) {
        orbitRenderer.YAxis().ScrollUp();
    }
}

void CGraphStaticFOrbit::MoveDownY(int step)
{
    (void)step;
    const int v = GetView();
    if (v == FOrbitViewBars) {
        ampA.YAxis().ScrollDown();
        ampB.YAxis().ScrollDown();
    }
    if (v == FOrbitViewOrbit || v == FOrbitViewBars) {
        orbitRenderer.YAxis().ScrollDown();
    }
}

// ---- layout, reading and configuration --------------------------------------------------------------

void CGraphStaticFOrbit::LayoutPlot(int left, int right, int top, int bottom, int lineHeightPixels)
{
    CGraphStatic::LayoutPlot(left, right, top, bottom, lineHeightPixels);
    // Four strips of equal height from top to bottom: amplitude A, amplitude B, phase A, phase B.
    // The last one runs to `bottom` and takes the remainder of the division: 403 pixels give 100,
    // 100, 100 and 103.
    const int row = (bottom - top) / 4;
    ampA.SetArea({left, top, right, top + row}, 1, true);
    ampB.SetArea({left, top + row, right, top + 2 * row}, 1, true);
    phaseA.SetArea({left, top + 2 * row, right, top + 3 * row}, 1, true);
    phaseB.SetArea({left, top + 3 * row, right, bottom}, 1, true);
    // The orbit gets the whole area and overlaps the strips, which is possible because only one
    // view is drawn at a time.
    orbitRenderer.SetArea({left, top, right, bottom}, 1, true);
    const gui::Rect& plot = orbitRenderer.PlotRect();
    // Half the smaller side, so that the probe markers' circle fits the plot: 600 by 400 pixels
    // give a radius of 200.
    const int radius = std::min(plot.Width(), plot.Height()) / 2;
    const int cx = plot.left + plot.Width() / 2;
    const int cy = plot.top + plot.Height() / 2;
    probeMarkerA.Place(radius, cx, cy);
    probeMarkerB.Place(radius, cx, cy);
}

void CGraphStaticFOrbit::Recompute()
{
    // Without filled data the texts of the previous block must go, or they would stay on screen
    // beside an empty graph.
    if (buffer == nullptr || !buffer->IsFilled()) {
        stateText.clear();
        legend.Clear();
        statusMessage.clear();
        return;
    }
    BuildSpeedText();
    BuildAveragingText();
    BuildStatusMessage();
}

// Gives the drawn markers and the projection the same pair of angles, so that the arrows always
// match the orbit. Needs a buffer; RebuildOrbit calls it after its own check.
void CGraphStaticFOrbit::SetProbesFromSensors()
{
    const float a = buffer->GetSensor(0).GetAngle();
    const float b = buffer->GetSensor(1).GetAngle();
    probeMarkerA.SetAngle(a);
    probeMarkerB.SetAngle(b);
    probes.Set(a, b);
}

void CGraphStaticFOrbit::ReadBuffer()
{
    CGraphStatic::ReadBuffer();
    if (buffer == nullptr) {
        return;
    }
    LineWindow& w = buffer->GetViewState();
    const OrdersParam* orders = buffer->GetCurrentSettings().GetOrdersConst();
    // Slot 0 is the half order and belongs to the window only when the settings ask for it.
    // Without order settings the window is 1..10, cut to the array size.
    const int first = orders != nullptr && orders->halfOrder ? 0 : 1;
    const int last = std::clamp<int>(orders != nullptr ? orders->maxOrder : 10, first, FORBIT_ORDERS - 1);
    w.first = w.min = first;
    w.last = w.max = last;
    // Slots count from 0, so the count is one more than the last index: with the half order and a
    // maximum of 5 the window is 0..5 and the count 6.
    w.count = last + 1;
    // A cursor kept from a block with more orders is pulled back into the new window.
    w.cursor = std::clamp(w.cursor, first, last);

    const auto number = [this](std::size_t i) {
        // Channel numbers are stored from 0 and shown from 1, so channel 0 gives "A1". A missing
        // channel gives the bare letter.
        return i < channels.size() ? std::to_wstring(static_cast<int>(channels[i]) + 1) : std::wstring();
    };
    // Front and back rather than index 0 and 1: with a single colour set both probes share it, and
    // with none they use the general signal style.
    const widgets::ColorSet& first0 = curveColours.empty() ? FOrbitMetrics().signalGeneral : *curveColours.front();
    const widgets::ColorSet& last0 = curveColours.empty() ? FOrbitMetrics().signalGeneral : *curveColours.back();
    const float a = buffer->GetSensor(0).GetAngle();
    const float b = buffer->GetSensor(1).GetAngle();
    probeMarkerA.Set(a, L"A" + number(0), first0.colour, &first0.pen);
    // With only one channel, B shows the same number as A.
    probeMarkerB.Set(b, L"B" + number(channels.size() > 1 ? 1 : 0), last0.colour, &last0.pen);
    probes.Set(a, b);
    orbitStale = true;
}

void CGraphStaticFOrbit::BuildCurves()
{
    CGraphStatic::BuildCurves();
    // Set after the base call so that this graph stays with orbit or bars whatever the base has
    // chosen.
    trendView = false;
    if (buffer == nullptr) {
        return;
    }
    const GraphSettings& graph = buffer->GetMeasSettings().extended;
    // The clamp keeps a stored setting outside 0..2 from becoming an undefined scale kind.
    const auto scale = static_cast<AxeMetrics>(std::clamp(graph.axisY, 0, 2));
    const bool user = UsesUserScale();
    const double m = UserScaleValue();
    const std::int32_t unitsType = GetUnitsTypeOrDefault(graph, globals.unitsType);
    // Converts from the detection the amplitudes are stored in to the one to be shown. A factor of
    // 0 or a non-finite one would make the axes useless, so 1 takes its place below.
    const double factor = AmplitudeTypeFactor(STORED_DETECTION, unitsType);
    for (SignalWindowProporcional* r : {&ampA, &ampB}) {
        Axe& y = r->YAxis();
        y.SetScaleKind(scale);
        y.SetUnitFactor(std::isfinite(factor) && factor != 0.0 ? factor : 1.0);
        y.SetRangeMode(user ? RangeFixed : RangeData);
        if (user && m > 0.0) {
            // Amplitudes start at 0, so a user scale of 50 gives 0..50 here, whereas the orbit
            // axes further down get -50..50. A scale of 0 or less sets no range.
            y.SetRange(0.0, m);
        }
    }
    for (SignalWindowProporcional* r : {&phaseA, &phaseB}) {
        r->SetPhaseAxis(globals.phaseRange);
    }
    int type = unitsType;
    ampUnitText = unitText.empty() ? unitText : unitText + L" " + GetDetectTypeText(&type);
    for (Axe* a : {&orbitRenderer.XAxis(), &orbitRenderer.YAxis()}) {
        a->SetScaleKind(scale);
        a->SetUnitFactor(std::isfinite(factor) && factor != 0.0 ? factor : 1.0);
        // RebuildOrbit already rounds the extents with NiceRange before it hands them to these
        // axes.
        a->SetAutoNice(false);
        a->SetRangeMode(user ? RangeFixed : RangeData);
        if (user && m > 0.0) {
            a->SetRange(-m, m);
        }
    }
    // The orbit is rebuilt before the next drawing, not here: `orbitStale` stays as ReadBuffer
    // left it so that every new block's orbit is drawn.
    if (auto* orbit = dynamic_cast<DataBufferFOrbit*>(buffer)) {
        pointFeedback.SetTarget(&orbit->SecondViewState(), false);
        pointFeedback.SetAxes(&orbitRenderer.XAxis());
    }
    // Links both ways: the feedback learns which axis it serves and the axis learns whom to
    // inform.
    const auto bind = [](AxeFeedbackOrdinate& feedback, Axe& axis) {
        feedback.SetAxes(&axis);
        axis.SetFeedback(&feedback);
    };
    bind(ampAFeedback, ampA.YAxis());
    bind(ampBFeedback, ampB.YAxis());
    bind(phaseAFeedback, phaseA.YAxis());
    bind(phaseBFeedback, phaseB.YAxis());
    bind(orbitXFeedback, orbitRenderer.XAxis());
    bind(orbitYFeedback, orbitRenderer.YAxis());
}

// Computes the orbit from the buffer's current block and settings, then sets the axis ranges and
// the point window from it. The old points are cleared first, so an early return leaves no orbit
// of an earlier block behind.
void CGraphStaticFOrbit::RebuildOrbit()
{
    orbitX.clear();
    orbitY.clear();
    revolutionMarks.clear();
    noFrequency = false;
    auto* orbit = dynamic_cast<DataBufferFOrbit*>(buffer);
    if (orbit == nullptr) {
        return;
    }
    SetProbesFromSensors();
    FilteredOrbitInput input;
    input.arrays = orbit->Arrays().arrays;
    input.enabled = buffer->GetMeasSettings().extended.shownOrders;
    const LineWindow& w = buffer->GetViewState();
    input.first = w.first;
    input.last = w.last;
    input.frequency = buffer->GetCurrentHeader().speed;
    input.reverse = buffer->GetCurrentHeader().HasFlag103();
    FilteredOrbit built;
    if (!BuildFilteredOrbit(input, probes, built)) {
        // The points stay empty here, so DrawCurves tries again at each drawing although the orbit
        // no longer counts as stale. The flag also makes it show the missing-speed message.
        noFrequency = true;
        extentMin = 0.0;
        extentMax = 1.0;
        orbitStale = false;
        return;
    }
    orbitX = std::move(built.xs);
    orbitY = std::move(built.ys);
    revolutionMarks = std::move(built.marks);
    double low = DBL_MAX;
    double high = -DBL_MAX;
    for (std::size_t i = 0; i < orbitX.size(); ++i) {
        if (Valid(orbitX[i]) && Valid(orbitY[i])) {
            // x and y share one pair of extremes, as both axes get the same range.
            low = std::min({low, orbitX[i], orbitY[i]});
            high = std::max({high, orbitX[i], orbitY[i]});
        }
    }
    // Still crossed when no point was valid; the range then collapses to 0 before NiceRange sees
    // it.
    if (low > high) {
        low = high = 0.0;
    }
    NiceRange(low, high);
    extentMin = low;
    // The larger distance from 0 makes the range symmetric, with the origin in the middle: if
    // NiceRange returns -3..4, both axes run from -4 to 4.
    extentMax = std::max(std::fabs(low), std::fabs(high));
    orbitRenderer.XAxis().SetDataRange(-extentMax, extentMax);
    orbitRenderer.YAxis().SetDataRange(-extentMax, extentMax);
    orbit->SecondViewState().Setup(static_cast<std::int32_t>(orbitX.size()), built.step, 0.0);
    orbitStale = false;
}

// ---- drawing ----------------------------------------------------------------------------------------

void CGraphStaticFOrbit::DrawCurves()
{
    CGraphStatic::DrawCurves();
    plotReadouts.clear();
    readoutText.clear();
    if (buffer == nullptr) {
        return;
    }
    trendDrawn = true;
    LineWindow& w = buffer->GetViewState();
    // The inner max keeps the limits in order even for a window whose last order lies below its
    // first, since std::clamp requires that.
    w.cursor = std::clamp(w.cursor, w.first, std::max(w.first, w.last));
    // Slot 0 reads "ord=1/2;", slot 3 reads "ord=3;". Both views draw after this, and DrawBars
    // puts it in front of its values.
    readoutPrefix = L"ord=" + (w.cursor == 0 ? std::wstring(L"1/2") : std::to_wstring(w.cursor)) + L";";
    if (!CheckDrawable()) {
        return;
    }
    // The rebuild waits until here, so blocks that arrive between two drawings cost no orbit
    // computation.
    if (orbitStale || orbitX.empty()) {
        RebuildOrbit();
    }
    // A message that is already set takes precedence over the missing speed.
    if (noFrequency && statusMessage.empty()) {
        statusMessage = texts::Error.NoSpeed;
        statusColour = FOrbitMetrics().Colour(SchemeColour::TextError);
    }
    // The early returns all lie above this line, so the old mode is restored on every path that
    // changes it.
    const int oldMode = MemoryDc().SetBkMode(gui::TRANSPARENT);
    switch (GetView()) {
    case FOrbitViewOrbit: DrawOrbitView(); break;
    case FOrbitViewBars: DrawBarView(); break;
    default: DrawStatusLine(orbitRenderer); break;
    }
    MemoryDc().SetBkMode(oldMode);
}

void CGraphStaticFOrbit::DrawOrbitView()
{
    auto* orbit = static_cast<DataBufferFOrbit*>(buffer);
    LineWindow& points = orbit->SecondViewState();
    // Made anew at each drawing, because a switch between orbit and bars needs a view over other
    // renderers and another cursor window.
    CGraph::view = std::make_unique<ViewDynamics>(points, orbitRenderer);
    const int count = static_cast<int>(std::min(orbitX.size(), orbitY.size()));
    const bool inside = points.cursor >= 0 && points.cursor < count;
    // Falls back to 0 for a cursor outside the points or on a point without value; zooming then
    // centres on the origin.
    cursorX = inside && Valid(orbitX[static_cast<std::size_t>(points.cursor)]) ? orbitX[static_cast<std::size_t>(points.cursor)] : 0.0;
    cursorY = inside && Valid(orbitY[static_cast<std::size_t>(points.cursor)]) ? orbitY[static_cast<std::size_t>(points.cursor)] : 0.0;

    gui::MemoryDc& dc = MemoryDc();
    const widgets::GuiMetrics& metrics = FOrbitMetrics();
    {
        const gui::Font old = dc.Select(*smallFont);
        const gui::Rect plot = orbitRenderer.PlotRect();
        orbitRenderer.DrawXAxis(dc, plot);
        orbitRenderer.DrawYAxis(dc, plot);
        orbitRenderer.DrawXGrid(dc, plot, globals.graphGrid);
        orbitRenderer.DrawYGrid(dc, plot, globals.graphGrid);
        dc.Select(old);
    }
    // Curve, marks, probe labels and arrows are cut off at the plot's edge, which matters once the
    // axes are zoomed in. The unit labels are drawn after the clip is lifted.
    orbitRenderer.ClipToPlot(dc);
    // Probes too close together give points without value: nothing to draw but the axes.
    const bool drawable = count > 0 && ValidPointCount() == count;
    if (drawable) {
        orbitRenderer.DrawXY(dc, metrics.signalGeneral.pen, orbitX.data(), orbitY.data(), 0, count - 1);
        orbitRenderer.DrawPhaseMarks(dc, metrics.graphPens.tacho, orbitX.data(), orbitY.data(),
                                     revolutionMarks.data(), 0, count - 1);
        if (cursorShown) {
            orbitRenderer.DrawVector(dc, metrics.graphPens.cursor, cursorX, cursorY);
        }
    }
    // Depends on the angles alone, so the probes are also shown when there is no speed and thus no
    // curve.
    if (IsValidAngle(probeMarkerA.Angle()) && IsValidAngle(probeMarkerB.Angle())) {
        probeMarkerA.DrawLabel(dc);
        probeMarkerB.DrawLabel(dc);
        probeMarkerA.DrawArrows(dc, probeMarkerB, metrics.Colour(SchemeColour::TextSelected));
    }
    if (drawable) {
        // Point 0 is time 0, the start of the first revolution.
        orbitRenderer.DrawCircleMarker(dc, orbitX[0], orbitY[0], 3, metrics.graphPens.orbitArrow,
                                       metrics.graphBrushes.orbitArrow);
        orbitRenderer.DrawOrbitArrow(dc, orbitX.data(), orbitY.data(), count, -extentMax, extentMax, 30,
                                     metrics.graphPens.orbitArrow);
    }
    orbitRenderer.ClearClip(dc);
    {
        const gui::Font old = dc.Select(*smallFont);
        orbitRenderer.DrawXUnitLabel(dc, unitText);
        orbitRenderer.DrawYUnitLabel(dc, unitText);
        dc.Select(old);
    }
    if (count > 0) {
        readoutText = L"X=" + FormatStatusNumber(AxisValue(orbitRenderer.XAxis(), cursorX)) + L";Y=" +
                      FormatStatusNumber(AxisValue(orbitRenderer.YAxis(), cursorY));
        DrawReadoutLine(orbitRenderer);
    }
    // One entry per drawing, left empty while the cursor is off.
    plotReadouts.push_back(cursorShown ? readoutText : std::wstring());
    DrawStatusLine(orbitRenderer);
}

void CGraphStaticFOrbit::DrawBarView()
{
    // All four strips share one view over the order window, so they also share one order cursor.
    auto clicks = std::make_unique<ViewDynamics>(buffer->GetViewState(), ampA);
    for (SignalWindowDynamic* r : {static_cast<SignalWindowDynamic*>(&ampB), static_cast<SignalWindowDynamic*>(&phaseA),
                                   static_cast<SignalWindowDynamic*>(&phaseB)}) {
        clicks->AddRenderer(r);
    }
    CGraph::view = std::move(clicks);
    // The numbers pick the array: 0 and 2 are the amplitudes of A and B, 1 and 3 their phases, as
    // BuildFilteredOrbit reads them. The calls also fix the order of the entries in
    // `plotReadouts`.
    DrawBars(ampA, 0, false, L"A: ");
    DrawBars(ampB, 2, false, L"B: ");
    DrawBars(phaseA, 1, true, L"A: ");
    DrawBars(phaseB, 3, true, L"B: ");
    DrawStatusLine(ampA);
}

void CGraphStaticFOrbit::DrawBars(SignalWindowProporcional& renderer, int array, bool phase,
                                  const std::wstring& channel)
{
    auto* orbit = static_cast<DataBufferFOrbit*>(buffer);
    gui::MemoryDc& dc = MemoryDc();
    const LineWindow& w = buffer->GetViewState();
    Axe& x = renderer.XAxis();
    x.SetRangeMode(RangeFixed);
    // Half an order of room on each side of the bars: 1..10 gives 0.5..10.5. With the half order
    // the axis starts at 0, as that order stands at 0.5 and not at its slot number.
    x.SetRange(w.first == 0 ? 0.0 : w.first - 0.5, w.last + 0.5);
    if (!phase) {
        // One scale for both channels, so that bars of equal height mean equal amplitudes in A and
        // B. Without a positive value the axis runs to 1 and never gets an empty range. The phase
        // axes have their range from BuildCurves.
        const double largest = orbit->Arrays().scale;
        renderer.YAxis().SetDataRange(0.0, Valid(largest) && largest > 0.0 ? largest : 1.0);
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
    const std::array<double, FORBIT_ORDERS>& values = orbit->Arrays().arrays[static_cast<std::size_t>(array)];
    const bool channelB = array >= 2;
    const widgets::ColorSet* style = &FOrbitMetrics().signalGeneral;
    if (!curveColours.empty()) {
        style = channelB ? curveColours.back() : curveColours.front();
    }
    renderer.ClipToPlot(dc);
    renderer.DrawBarGraph(dc, *style, values.data(), w.first, w.last, nullptr, nullptr);
    if (cursorShown) {
        // The cursor line for slot 0 stands at 0.5, matching the axis range above.
        renderer.DrawVerticalLineWithPen(dc, FOrbitMetrics().graphPens.cursor, w.cursor == 0 ? 0.5 : w.cursor);
    }
    renderer.ClearClip(dc);
    {
        const gui::Font old = dc.Select(*smallFont);
        renderer.DrawYUnitLabel(dc, phase ? GetDegreesLabel() : ampUnitText);
        renderer.DrawXUnitLabel(dc, L"ord");
        dc.Select(old);
    }
    const double value = w.cursor >= 0 && w.cursor < FORBIT_ORDERS ? values[static_cast<std::size_t>(w.cursor)] : NoValue();
    if (!cursorShown) {
        // The empty entry keeps the count at one per strip, so positions in the list stay tied to
        // their strips.
        plotReadouts.emplace_back();
        return;
    }
    if (phase) {
        // Overwritten by each strip in turn, so `readoutText` ends up with the phase of B, while
        // `plotReadouts` keeps all four.
        readoutText = CursorReadoutText(readoutPrefix, L"P", FormatPhase(AxisValue(renderer.YAxis(), value)), channel);
    } else {
        readoutText = CursorReadoutText(readoutPrefix, L"A", FormatValue(AxisValue(renderer.YAxis(), value)), channel);
    }
    DrawReadoutText(renderer);
    plotReadouts.push_back(readoutText);
}

}  // namespace k6120
