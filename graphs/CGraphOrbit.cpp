/*
 * Shows one orbit block either as two stacked traces (A over B, or X over Y) or as X against Y in
 * one plane. The choice is read from the buffer's settings at each call, and the zoom and move
 * commands branch on it. ReadBuffer takes colours, units and sensor angles, BuildCurves sets scale
 * modes, mouse view and tick makers, and Recompute derives ranges and DC offsets from the block.
 * All three renderers are placed and given data ranges whichever form is shown. The sample arrays
 * stay in the buffer and are reached through Array.
 */
#include "graphs/CGraphOrbit.hpp"

#include "buffers/BufferKinds.hpp"
#include "buffers/DataBuffer.hpp"
#include "graphs/AxeValuesCreatorDegrees.hpp"
#include "graphs/CGraphTime.hpp"
#include "graphs/PolarPlaneView.hpp"
#include "graphs/ViewDynamics.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "units/NoValue.hpp"
#include "units/NumberText.hpp"
#include "widgets/GuiMetrics.hpp"

#include <algorithm>
#include <cmath>
#include <memory>

// The orbit graph: reading the orbit buffer, the ranges and DC offsets of a block, the commands
// of the orbit and trace views and the mouse views.
namespace k6120 {

// Solves the two sensor equations a = x sinA + y cosA and b = x sinB + y cosB for x and y. With
// sinA 0, cosA 1, sinB 1, cosB 0 and sinAB 1, x is b and y is a. Both results stay without a value
// when an input is missing or not finite, or when the axes are unusable, which keeps the division
// by sinAB away from such a pair.
void OrbitDcOffsets(const SensorAxes& axes, double a, double b, double& x, double& y)
{
    x = NoValue();
    y = NoValue();
    if (!HasValue(a) || !HasValue(b) || !std::isfinite(a) || !std::isfinite(b) || !axes.IsUsable()) {
        return;
    }
    x = (b * axes.cosA - a * axes.cosB) / axes.sinAB;
    y = (a * axes.sinB - b * axes.sinA) / axes.sinAB;
}

// Works on copies because NiceRange widens its arguments in place; the block's own extremes stay
// as stored.
void OrbitTraceRange(double minimum, double maximum, double& low, double& high)
{
    low = minimum;
    high = maximum;
    NiceRange(low, high);
}

// The larger reach from zero, used for both orbit axes: low -3 and high 2 give 3.
double OrbitHalfRange(double low, double high) { return std::max(high, -low); }

// ---- life -----------------------------------------------------------------------------------------

CGraphOrbit::CGraphOrbit()
{
    xLabel = L"s";
    // Two curves: A and B (or X and Y).
    curveColours.resize(2, &widgets::GetGuiMetrics().signalGeneral);
    // Recompute gives these axes ranges already widened to nice numbers.
    for (Axe* axis : {&upperRenderer.YAxis(), &lowerRenderer.YAxis(), &orbitRenderer.XAxis(), &orbitRenderer.YAxis()}) {
        axis->SetAutoNice(false);
    }
}

CGraphOrbit::~CGraphOrbit() = default;

// Without a buffer, or with a stored code other than AB or XY, the answer is the orbit view, so
// callers can treat it as the default case.
int CGraphOrbit::GetView() const
{
    if (buffer == nullptr) {
        return OrbitViewOrbit;
    }
    const std::int32_t v = buffer->GetMeasSettings().extended.orbitView;
    return v == OrbitViewAB || v == OrbitViewXY ? v : OrbitViewOrbit;
}

bool CGraphOrbit::UsesDelta() { return !IsOrbitView(); }

// Null both without a buffer and when the buffer is of another kind, so one test of the result
// covers the two cases.
DataBufferOrbit* CGraphOrbit::OrbitBuffer() const { return dynamic_cast<DataBufferOrbit*>(buffer); }

// Index 0 is A, 1 is B, 2 is X and 3 is Y. The count is the header's line count limited to what
// the vector holds: 1024 lines announced over 800 values give 800. A null result comes with count
// 0. The pointer leads into the buffer's own vector, so it must not be kept across a change of the
// block.
const double* CGraphOrbit::Array(int index, int& count) const
{
    count = 0;
    DataBufferOrbit* orbit = OrbitBuffer();
    if (orbit == nullptr || index < 0 || index > 3) {
        return nullptr;
    }
    const std::vector<double>& values = orbit->Arrays().arrays[static_cast<std::size_t>(index)];
    count = std::clamp<int>(orbit->GetCurrentHeader().lineCount, 0, static_cast<int>(values.size()));
    return count > 0 ? values.data() : nullptr;
}

// Gives the marks only if there is at least one for each line of array 0, so a reader may index
// them with the same line numbers.
const std::uint8_t* CGraphOrbit::Marks() const
{
    DataBufferOrbit* orbit = OrbitBuffer();
    int count = 0;
    Array(0, count);
    if (orbit == nullptr || count <= 0 || orbit->Arrays().flags.size() < static_cast<std::size_t>(count)) {
        return nullptr;
    }
    return orbit->Arrays().flags.data();
}

bool CGraphOrbit::SpeedControlled() const
{
    // The setting is reached through a pointer that may be null; a buffer without it counts as not
    // speed controlled.
    const bool* flag = buffer != nullptr ? buffer->GetCurrentSettings().GetTrigControlConst() : nullptr;
    return flag != nullptr && *flag;
}

// The orbit view falls in with XY here, so its cursor reads X and Y, the same arrays the plane is
// drawn from.
int CGraphOrbit::UpperArray() const { return GetView() == OrbitViewAB ? 0 : 2; }
int CGraphOrbit::LowerArray() const { return GetView() == OrbitViewAB ? 1 : 3; }

SignalWindow* CGraphOrbit::GetCursorRenderer() { return &upperRenderer; }

// Follows the primary cursor setting: 1 selects the lower trace, any other value the upper. The
// const_cast only fits the inherited signature; the values still belong to the buffer.
double* CGraphOrbit::GetCursorData()
{
    const bool second = buffer != nullptr && buffer->GetMeasSettings().extended.primaryCursor == 1;
    int count = 0;
    return const_cast<double*>(Array(second ? LowerArray() : UpperArray(), count));
}

// ---- commands -------------------------------------------------------------------------------------

namespace {

// True as soon as either visible end lies inside the full range, which is what leaves something to
// zoom out to.
bool OrbitZoomedIn(const Axe& a) { return a.VisibleLow() > a.FullLow() || a.VisibleHigh() < a.FullHigh(); }

// A cursor outside the array, or an array that is absent, gives DBL_MAX instead of reading out of
// bounds.
double ValueAt(const double* values, int count, int line)
{
    return values != nullptr && line >= 0 && line < count ? values[line] : DBL_MAX;
}

}  // namespace

bool CGraphOrbit::CanZoomInX()
{
    if (IsOrbitView()) {
        return HasData() && orbitRenderer.XAxis().IsDrawable();
    }
    return CGraphDynamic::CanZoomInX();
}

bool CGraphOrbit::CanZoomOutX()
{
    if (IsOrbitView()) {
        const Axe& x = orbitRenderer.XAxis();
        return HasData() && x.IsDrawable() && OrbitZoomedIn(x);
    }
    return CGraphDynamic::CanZoomOutX();
}

bool CGraphOrbit::CanMoveLeftX()
{
    if (IsOrbitView()) {
        const Axe& x = orbitRenderer.XAxis();
        return HasData() && x.FullLow() < x.VisibleLow();
    }
    return CGraphDynamic::CanMoveLeftX();
}

bool CGraphOrbit::CanMoveRightX()
{
    if (IsOrbitView()) {
        const Axe& x = orbitRenderer.XAxis();
        return HasData() && x.FullHigh() > x.VisibleHigh();
    }
    return CGraphDynamic::CanMoveRightX();
}

bool CGraphOrbit::CanZoomInY()
{
    // In the trace views the upper axis answers for both traces, here and in the three tests
    // below; Recompute gives both axes the same data range.
    const Axe& y = IsOrbitView() ? orbitRenderer.YAxis() : upperRenderer.YAxis();
    return HasData() && y.IsDrawable();
}

bool CGraphOrbit::CanZoomOutY()
{
    const Axe& y = IsOrbitView() ? orbitRenderer.YAxis() : upperRenderer.YAxis();
    return HasData() && y.IsDrawable() && OrbitZoomedIn(y);
}

bool CGraphOrbit::CanMoveUpY()
{
    const Axe& y = IsOrbitView() ? orbitRenderer.YAxis() : upperRenderer.YAxis();
    return HasData() && y.FullHigh() > y.VisibleHigh();
}

bool CGraphOrbit::CanMoveDownY()
{
    const Axe& y = IsOrbitView() ? orbitRenderer.YAxis() : upperRenderer.YAxis();
    return HasData() && y.FullLow() < y.VisibleLow();
}

// The trace views leave the X zoom to the base class. The orbit view zooms its X axis around the X
// value at the cursor line, so the cursor, which is a line number, has to be turned into a value
// first.
void CGraphOrbit::ZoomOutX()
{
    if (!IsOrbitView()) {
        CGraph::ZoomOutX();
        return;
    }
    if (buffer != nullptr) {
        int count = 0;
        const double* xs = Array(2, count);
        orbitRenderer.XAxis().ZoomOutAt(ValueAt(xs, count, buffer->GetViewState().cursor));
    }
}

void CGraphOrbit::ZoomInX()
{
    if (!IsOrbitView()) {
        CGraph::ZoomInX();
        return;
    }
    if (buffer != nullptr) {
        int count = 0;
        const double* xs = Array(2, count);
        orbitRenderer.XAxis().ZoomInAt(ValueAt(xs, count, buffer->GetViewState().cursor));
    }
}

void CGraphOrbit::MoveLeftX(int step)
{
    if (!IsOrbitView()) {
        CGraph::MoveLeftX(step);
        return;
    }
    // The plane scrolls by the axis's own amount; the step counts only in the trace views.
    orbitRenderer.XAxis().ScrollDown();
}

void CGraphOrbit::MoveRightX(int step)
{
    if (!IsOrbitView()) {
        CGraph::MoveRightX(step);
        return;
    }
    orbitRenderer.XAxis().ScrollUp();
}

void CGraphOrbit::ZoomInY()
{
    if (buffer == nullptr) {
        return;
    }
    const int cursor = buffer->GetViewState().cursor;
    int count = 0;
    if (IsOrbitView()) {
        const double* ys = Array(3, count);
        orbitRenderer.YAxis().ZoomInAt(ValueAt(ys, count, cursor));
        return;
    }
    // Each trace zooms around its own value at the cursor line, so the two axes may show different
    // sections afterwards.
    const double* upper = Array(UpperArray(), count);
    upperRenderer.YAxis().ZoomInAt(ValueAt(upper, count, cursor));
    const double* lower = Array(LowerArray(), count);
    lowerRenderer.YAxis().ZoomInAt(ValueAt(lower, count, cursor));
}

void CGraphOrbit::ZoomOutY()
{
    if (buffer == nullptr) {
        return;
    }
    const int cursor = buffer->GetViewState().cursor;
    int count = 0;
    if (IsOrbitView()) {
        const double* ys = Array(3, count);
        orbitRenderer.YAxis().ZoomOutAt(ValueAt(ys, count, cursor));
        return;
    }
    const double* upper = Array(UpperArray(), count);
    upperRenderer.YAxis().ZoomOutAt(ValueAt(upper, count, cursor));
    const double* lower = Array(LowerArray(), count);
    lowerRenderer.YAxis().ZoomOutAt(ValueAt(lower, count, cursor));
}

void CGraphOrbit::MoveUpY(int step)
{
    (void)step;
    if (IsOrbitView()) {
        orbitRenderer.YAxis().ScrollUp();
        return;
    }
    upperRenderer.YAxis().ScrollUp();
    lowerRenderer.YAxis().ScrollUp();
}

void CGraphOrbit::MoveDownY(int step)
{
    (void)step;
    if (IsOrbitView()) {
        orbitRenderer.YAxis().ScrollDown();
        return;
    }
    upperRenderer.YAxis().ScrollDown();
    lowerRenderer.YAxis().ScrollDown();
}

void CGraphOrbit::ApplyXWindow()
{
    if (buffer == nullptr) {
        return;
    }
    const LineWindow& w = buffer->GetViewState();
    const bool all = w.first == w.min && w.last == w.max;
    // An end margin of one line: lines first … last span up to last + 1.
    upperRenderer.SetXRange(w.first, w.last + 1, SpeedControlled() && all);
    lowerRenderer.SetXRange(w.first, w.last + 1, SpeedControlled() && all);
}

void CGraphOrbit::LayoutPlot(int left, int right, int top, int bottom, int lineHeightPixels)
{
    (void)lineHeightPixels;
    orbitRenderer.SetArea({left, top, right, bottom}, 1, true);
    // An odd pixel of height goes to the lower trace: top 0 and bottom 301 put the middle at 150.
    const int middle = top + (bottom - top) / 2;
    upperRenderer.SetArea({left, top, right, middle}, 1, plotOption);
    lowerRenderer.SetArea({left, middle, right, bottom}, 1, plotOption);
    // The plot rectangle is read only after SetArea has placed the orbit renderer. Both sensor
    // markers share its centre, with half the shorter side as radius: a plot of 400 by 300 gives
    // 150.
    const gui::Rect& plot = orbitRenderer.PlotRect();
    const int radius = std::min(plot.Width(), plot.Height()) / 2;
    const int cx = plot.left + plot.Width() / 2;
    const int cy = plot.top + plot.Height() / 2;
    markerA.Place(radius, cx, cy);
    markerB.Place(radius, cx, cy);
}

// ---- reading and configuration --------------------------------------------------------------------

void CGraphOrbit::ReadBuffer()
{
    // Set before the base class reads the buffer, and also without a buffer, in which case the
    // flag is false.
    const bool speed = SpeedControlled();
    upperRenderer.XAxis().SetFixedTopRoundUp(speed);
    lowerRenderer.XAxis().SetFixedTopRoundUp(speed);
    CGraphDynamic::ReadBuffer();
    if (buffer == nullptr) {
        return;
    }
    SetTimeUnits(upperRenderer);
    SetTimeUnits(lowerRenderer);
    // Two curve colours always: a settings record of one channel gives both the same.
    while (curveColours.size() < 2) {
        curveColours.push_back(curveColours.empty() ? &widgets::GetGuiMetrics().signalGeneral : curveColours.front());
    }
    // Channels are stored from 0 and shown from 1, so channel 0 labels the marker "A1"; a channel
    // that is not listed leaves the bare letter.
    const auto number = [this](std::size_t i) {
        return i < channels.size() ? std::to_wstring(static_cast<int>(channels[i]) + 1) : std::wstring();
    };
    const float a = buffer->GetSensor(0).angle;
    const float b = buffer->GetSensor(1).angle;
    markerA.Set(a, L"A" + number(0), curveColours[0]->colour, &curveColours[0]->pen);
    markerB.Set(b, L"B" + number(1), curveColours[1]->colour, &curveColours[1]->pen);
    sensorAxes.Set(a, b);
}

void CGraphOrbit::BuildCurves()
{
    CGraphDynamicTimeOrbit::BuildCurves();
    if (buffer == nullptr) {
        return;
    }
    const GraphSettings& graph = buffer->GetMeasSettings().extended;
    // A stored mode outside RangeHeld to RangeFixed falls back to RangeData, so the cast never
    // produces an unlisted mode from a bad setting.
    const AxeRangeMode mode =
        graph.scaleMode >= RangeHeld && graph.scaleMode <= RangeFixed ? static_cast<AxeRangeMode>(graph.scaleMode) : RangeData;
    // The sign of the stored limit does not matter: -5 and 5 both give the range -5 to 5.
    const double m = std::fabs(graph.value7);
    for (Axe* axis : {&upperRenderer.YAxis(), &lowerRenderer.YAxis(), &orbitRenderer.XAxis(), &orbitRenderer.YAxis()}) {
        axis->SetRangeMode(mode);
        axis->SetRange(-m, m);
    }

    // The mouse view follows the view; kept while the view and the buffer stay, so that a
    // refresh during a drag does not lose the press.
    const int kind = IsOrbitView() ? 0 : 1;
    if (view == nullptr || kind != viewKind || viewBuffer != buffer) {
        if (kind == 0) {
            view = std::make_unique<PolarPlaneView>(orbitRenderer);
        } else {
            // The trace view works on this buffer's line window, which is why a change of buffer
            // also forces a new view.
            auto traces = std::make_unique<ViewDynamics>(buffer->GetViewState(), upperRenderer);
            traces->AddRenderer(&lowerRenderer);
            view = std::move(traces);
        }
        viewKind = kind;
        viewBuffer = buffer;
    }

    if (graph.timeAxisUnit == 1) {
        // A maker reads the marks of one buffer: another buffer gets new ones.
        if (upperDegrees == nullptr || degreeBuffer != buffer) {
            DataBufferOrbit* orbit = OrbitBuffer();
            DataBuffer* owner = buffer;
            const std::vector<std::uint8_t>* marks = orbit != nullptr ? &orbit->Arrays().flags : nullptr;
            // The flag is looked up at each call, not captured, so a later block of the same
            // buffer brings its own.
            const auto against = [owner] { return owner->GetCurrentHeader().HasFlag103(); };
            auto upper = std::make_unique<AxeValuesCreatorDegrees>(marks, &buffer->GetViewState(), against);
            auto lower = std::make_unique<AxeValuesCreatorDegrees>(marks, &buffer->GetViewState(), against);
            // The plain pointers are taken before ownership moves to the ticks. They serve only to
            // reach the makers from Recompute.
            upperDegrees = upper.get();
            lowerDegrees = lower.get();
            upperRenderer.XAxis().Ticks().SetValuesCreator(std::move(upper));
            lowerRenderer.XAxis().Ticks().SetValuesCreator(std::move(lower));
            degreeBuffer = buffer;
        }
    } else if (upperDegrees != nullptr) {
        // Removing the makers ends their life, so the plain pointers are cleared with them;
        // Recompute would otherwise call Invalidate through dangling ones.
        upperRenderer.XAxis().Ticks().SetValuesCreator(nullptr);
        lowerRenderer.XAxis().Ticks().SetValuesCreator(nullptr);
        upperDegrees = nullptr;
        lowerDegrees = nullptr;
        degreeBuffer = nullptr;
    }

    abscissaFeedback.SetTarget(&buffer->GetViewState(), SpeedControlled());
    abscissaFeedback.SetAxes(&upperRenderer.XAxis(), &lowerRenderer.XAxis());
    // Pairs the axes that carry the same quantity in the XY view: upper trace with orbit X, lower
    // trace with orbit Y.
    ordinateFeedback1.SetAxes(&upperRenderer.YAxis(), &orbitRenderer.XAxis());
    ordinateFeedback2.SetAxes(&lowerRenderer.YAxis(), &orbitRenderer.YAxis());
}

void CGraphOrbit::Recompute()
{
    CGraphDynamicTimeOrbit::Recompute();
    // Reset ahead of the early returns, so figures of an earlier block cannot outlast it.
    rmsA = rmsB = rmsX = rmsY = -DBL_MAX;
    peakA = peakB = peakX = peakY = -DBL_MAX;
    if (buffer == nullptr) {
        return;
    }
    if (!HasData()) {
        buffer->GetViewState().count = 0;
        averagingText.clear();
        targetCountText.clear();
        readoutText.clear();
        for (Axe* axis : {&upperRenderer.YAxis(), &lowerRenderer.YAxis(), &orbitRenderer.XAxis(), &orbitRenderer.YAxis()}) {
            axis->ResetAutoRange();
        }
        return;
    }
    // The marks may have changed with the block even though the makers stay the same.
    for (AxeValuesCreatorDegrees* maker : {upperDegrees, lowerDegrees}) {
        if (maker != nullptr) {
            maker->Invalidate();
        }
    }
    SyncLineWindow();
    BuildAveragingText();
    BuildSpeedText();
    BuildStatusMessage();
    int count = 0;
    Array(0, count);
    DataBufferOrbit* orbit = OrbitBuffer();
    if (count <= 0 || orbit == nullptr) {
        return;
    }

    // The extremes stored with the block are preferred; the scan over all four arrays runs only if
    // one of them is missing or not finite.
    double minimum = orbit->Arrays().minimum;
    double maximum = orbit->Arrays().maximum;
    if (!HasValue(minimum) || !HasValue(maximum) || !std::isfinite(minimum) || !std::isfinite(maximum)) {
        // X and Y of an unusable sensor pair hold no values: the range comes from what has one.
        minimum = DBL_MAX;
        maximum = -DBL_MAX;
        for (int k = 0; k < 4; ++k) {
            int n = 0;
            const double* values = Array(k, n);
            for (int i = 0; values != nullptr && i < n; ++i) {
                if (HasValue(values[i]) && std::isfinite(values[i])) {
                    minimum = std::min(minimum, values[i]);
                    maximum = std::max(maximum, values[i]);
                }
            }
        }
        // Still crossed means that no usable value was found; the range then starts from 0 to 0
        // and is left to NiceRange.
        if (minimum > maximum) {
            minimum = maximum = 0.0;
        }
    }
    double low = 0.0;
    double high = 0.0;
    OrbitTraceRange(minimum, maximum, low, high);
    // Both traces share one range, so their amplitudes can be compared by eye.
    upperRenderer.YAxis().SetDataRange(low, high);
    lowerRenderer.YAxis().SetDataRange(low, high);
    FitXToLineWindow(upperRenderer);
    FitXToLineWindow(lowerRenderer);
    ApplyXWindow();
    orbitHalfRange = OrbitHalfRange(low, high);
    // Symmetric and equal on both axes, which keeps zero in the middle: a trace range of -3 to 2
    // becomes -3 to 3.
    orbitRenderer.XAxis().SetDataRange(-orbitHalfRange, orbitHalfRange);
    orbitRenderer.YAxis().SetDataRange(-orbitHalfRange, orbitHalfRange);

    // Read again here, not only in ReadBuffer, so that the axes match the current angles before
    // OrbitDcOffsets divides by their sine.
    const float a = buffer->GetSensor(0).angle;
    const float b = buffer->GetSensor(1).angle;
    markerA.SetAngle(a);
    markerB.SetAngle(b);
    sensorAxes.Set(a, b);

    const BlockHeader& header = buffer->GetCurrentHeader();
    dcA = header.dcValue1;
    dcB = header.dcValue2;
    OrbitDcOffsets(sensorAxes, dcA, dcB, dcX, dcY);
    // A DC part that is missing or not finite becomes an offset of 0, so the curve keeps its place
    // instead of the axis taking a marker value.
    const auto offset = [](double v) { return HasValue(v) && std::isfinite(v) ? v : 0.0; };
    // Only the axes of the shown view receive their offset. The trace axes serve both AB and XY,
    // so a change of view needs another Recompute to replace the offsets.
    switch (GetView()) {
    case OrbitViewAB:
        upperRenderer.YAxis().SetOffset(offset(dcA));
        lowerRenderer.YAxis().SetOffset(offset(dcB));
        break;
    case OrbitViewXY:
        upperRenderer.YAxis().SetOffset(offset(dcX));
        lowerRenderer.YAxis().SetOffset(offset(dcY));
        break;
    default:
        orbitRenderer.XAxis().SetOffset(offset(dcX));
        orbitRenderer.YAxis().SetOffset(offset(dcY));
        break;
    }
}

}  // namespace k6120
