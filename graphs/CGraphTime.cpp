/*
 * Shows a block of samples as a curve over time or wound into a ring, and caches the figures that
 * belong to the block. BuildCurves matches the range mode, mouse view and tick maker to the
 * settings; Recompute feeds ranges, line window and DC offset to the axes and marks old totals as
 * stale; DrawCurves calculates what is stale and draws one of the views. Samples and Marks are the
 * gates to the data and bound what may be indexed. The linear renderer stays in use behind the
 * ring, because cursor times and readout values come from its axes.
 */
#include "graphs/CGraphTime.hpp"

#include "analysis/BlockStatistics.hpp"
#include "buffers/BufferKinds.hpp"
#include "buffers/DataBuffer.hpp"
#include "graphs/AxeValuesCreatorDegrees.hpp"
#include "graphs/ViewDynamics.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "units/NumberText.hpp"
#include "units/ValueTexts.hpp"
#include "widgets/GuiMetrics.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numbers>

// The time waveform graph: reading the time buffer, the per-block totals and ring angles, the
// ordinate commands of the linear view and the two views.
namespace k6120 {

namespace {

widgets::GuiMetrics& TimeMetrics() { return widgets::GetGuiMetrics(); }

// A mouse view that changes nothing: the ring has no line window to drag.
class RingView : public View {};

// Rejects NaN, infinities and magnitudes from FLT_MAX up. That also rules out DBL_MAX, which lets
// the envelope use it as the mark for "no sample yet".
bool IsDrawable(double v) { return std::isfinite(v) && std::fabs(v) < static_cast<double>(FLT_MAX); }

// lround of the clamped value without the library call (it runs twice a sample): truncation and
// the fraction left are exact, so halves go away from zero as there.
int ToPixel(double p)
{
    // NaN would pass through the clamp, and converting it to int is undefined, so it is caught
    // first. The clamp likewise keeps the conversion in range for far-off values.
    if (std::isnan(p)) {
        return 0;
    }
    const double c = std::clamp(p, -10000.0, 10000.0);
    const int whole = static_cast<int>(c);
    const double fraction = c - whole;
    // 2.4 becomes 2, 2.5 becomes 3 and -2.5 becomes -3.
    return whole + (fraction >= 0.5 ? 1 : fraction <= -0.5 ? -1 : 0);
}

// The min/max envelope of samples first … last when there are many more samples than pixels: in
// every pixel column the span from the column's lowest to its highest sample, joined to the last
// sample of the column before. Each run of drawable samples is filled as one outline (top edge
// left to right, bottom edge back), so a 64 k block costs one fill, not a line per sample. The x
// mapping is affine (a linear line axis), so the column of a sample costs a multiply.
void DrawColumnEnvelope(gui::Dc& dc, const SignalWindowProporcional& r, const gui::Brush& brush, const double* values,
                        int first, int last)
{
    const Transform* xt = r.XAxis().ValueToPixelTransform();
    const Transform* yt = r.YAxis().ValueToPixelTransform();
    if (xt == nullptr || yt == nullptr) {
        return;
    }
    // Two probes of the transform give the whole mapping: b is the pixel of sample 0 and a the
    // pixels per sample. With b = 50 and a = 0.1, samples 5 to 14 land on 50.5 to 51.4 and share
    // column 51.
    const double b = xt->Forward(0.0);
    const double a = xt->Forward(1.0) - b;
    if (!std::isfinite(a) || !std::isfinite(b)) {
        return;
    }
    struct Span {
        int x, top, bottom;
    };
    std::vector<Span> run;
    std::vector<gui::Rect> columns;
    // Ends the current run and fills it. It is called at a gap, at a column that does not advance,
    // and once after the loop for the remaining run; an empty run draws nothing.
    const auto flush = [&] {
        if (run.empty()) {
            return;
        }
        // Side by side columns make a staircase: their rectangles fill the same pixels as the
        // outline, and a rectilinear fill is far cheaper than scanning a polygon.
        bool adjacent = true;
        for (std::size_t k = 1; k < run.size() && adjacent; ++k) {
            adjacent = run[k].x == run[k - 1].x + 1;
        }
        if (adjacent) {
            columns.clear();
            columns.reserve(run.size());
            for (const Span& c : run) {
                // Right and bottom edges are exclusive, hence the + 1: a column whose samples
                // share one pixel row still shows as one pixel.
                columns.push_back({c.x, c.top, c.x + 1, c.bottom + 1});
            }
            dc.FillRects(columns, brush);
            run.clear();
            return;
        }
        std::vector<gui::Point> outline;
        outline.reserve(run.size() * 4);
        for (const Span& c : run) {
            outline.push_back({c.x, c.top});
            outline.push_back({c.x + 1, c.top});
        }
        // Going back from the last column to the first closes the outline without crossing it.
        for (auto it = run.rbegin(); it != run.rend(); ++it) {
            outline.push_back({it->x + 1, it->bottom + 1});
            outline.push_back({it->x, it->bottom + 1});
        }
        dc.FillRegion(gui::Region::FromPolygon(std::move(outline)), brush);
        run.clear();
    };
    int previousY = 0;
    int i = first;
    while (i <= last) {
        const int column = ToPixel(b + a * i);
        double low = DBL_MAX;
        double high = -DBL_MAX;
        double lastValue = DBL_MAX;
        // The first sample meets the column condition by construction, so i advances on each round
        // of the outer loop. Undrawable samples inside a column are skipped and do not split it.
        for (; i <= last && ToPixel(b + a * i) == column; ++i) {
            const double v = values[i];
            if (!IsDrawable(v)) {
                continue;
            }
            low = std::min(low, v);
            high = std::max(high, v);
            lastValue = v;
        }
        if (lastValue == DBL_MAX) {
            flush();  // a column of no values breaks the trace
            continue;
        }
        // The largest value is normally the uppermost pixel; the swap covers an axis that runs the
        // other way.
        int top = ToPixel(yt->Forward(high));
        int bottom = ToPixel(yt->Forward(low));
        if (top > bottom) {
            std::swap(top, bottom);
        }
        if (!run.empty()) {
            // Stretching the column to where the previous one ended closes the vertical gap
            // between them. If the last sample before lay at y = 80 and this column spans 40 to
            // 60, it is filled from 40 to 80.
            top = std::min(top, previousY);
            bottom = std::max(bottom, previousY);
        }
        // Columns go left to right; a reversed axis would fold the outline, so it starts anew.
        if (!run.empty() && column <= run.back().x) {
            flush();
        }
        run.push_back({column, top, bottom});
        // Remembers the column's last sample and not its extremes, as that is the point the trace
        // leaves from.
        previousY = ToPixel(yt->Forward(lastValue));
    }
    flush();
}

}  // namespace

TimeTotals ComputeTimeTotals(const double* samples, int count, int first, int last, double dc)
{
    if (samples == nullptr || count <= 0) {
        return {};
    }
    // The range is pulled into the block, so a window left over from a longer block cannot reach
    // past the samples: with 100 samples, 0 to 199 becomes 0 to 99.
    first = std::clamp(first, 0, count - 1);
    last = std::clamp(last, 0, count - 1);
    if (last < first) {
        return {};
    }
    // The offset is taken off again because the ordinate adds it for display. With an offset of 2,
    // a peak of 5 is stored as 3 and reads 5 once more.
    return {RmsOfRange(samples, first, last, count, dc) - dc, PeakOfRange(samples, first, last, count, dc) - dc};
}

void BuildCircularAngles(std::vector<double>& angles, const std::uint8_t* marks, int n, double speed, double step)
{
    angles.assign(static_cast<std::size_t>(std::max(n, 0)), 0.0);
    if (n <= 0) {
        return;
    }
    constexpr double turn = 2.0 * std::numbers::pi;
    // Without a usable speed or two marks, the block is spread over exactly one turn.
    double d = turn / n;
    if (speed > 0.0 && std::isfinite(speed * step) && speed * step > 0.0) {
        // Speed times step is the part of a turn per sample. At speed 25 and step 0.001 that is
        // 0.025, so 40 samples go round once.
        d = turn * speed * step;
    }
    std::vector<int> markAt;
    if (marks != nullptr) {
        for (int i = 0; i < n; ++i) {
            if (marks[i] == 1) {
                markAt.push_back(i);
            }
        }
    }
    // The stretch i - 1 → i belongs to the stretch between the marks around it; before the second
    // mark the first stretch's step holds, after the last mark the last one's.
    std::size_t next = 1;
    if (markAt.size() >= 2) {
        // From two marks on, the marks overrule the speed. Their indices rise strictly, so the
        // divisor is at least 1; marks at 100 and 300 give a turn of 200 samples.
        d = turn / (markAt[1] - markAt[0]);
    }
    // The ring begins at a quarter turn, the top in the usual mathematical sense, and the angle
    // falls from sample to sample, which runs clockwise there.
    angles[0] = std::numbers::pi / 2.0;
    for (int i = 1; i < n; ++i) {
        // The sample on a mark still closes the stretch before it. With marks at 0, 100 and 150,
        // samples 1 to 100 advance by 1/100 turn and those from 101 on by 1/50.
        while (next + 1 < markAt.size() && i > markAt[next]) {
            ++next;
            d = turn / (markAt[next] - markAt[next - 1]);
        }
        angles[static_cast<std::size_t>(i)] = angles[static_cast<std::size_t>(i - 1)] - d;
    }
}

// A block that goes below 0 gets a symmetric range, another one starts at 0. With m = 10, a
// minimum of -3 gives -10 to 10 and a minimum of 0.2 gives 0 to 10.
void TimeUserRange(double blockMinimum, double m, double& low, double& high)
{
    low = blockMinimum < 0.0 ? -m : 0.0;
    high = m;
}

// ---- life -----------------------------------------------------------------------------------------

CGraphTime::CGraphTime() = default;
CGraphTime::~CGraphTime() = default;

bool CGraphTime::UsesDelta() { return true; }

bool CGraphTime::IsCircularView() const
{
    return buffer != nullptr && buffer->GetMeasSettings().extended.timeView == 1;
}

// Null both without a buffer and for a buffer of another kind, so callers test this one result.
DataBufferTime* CGraphTime::TimeBuffer() const { return dynamic_cast<DataBufferTime*>(buffer); }

const double* CGraphTime::Samples(int& count) const
{
    count = 0;
    DataBufferTime* time = TimeBuffer();
    if (time == nullptr) {
        return nullptr;
    }
    const std::vector<double>& samples = time->Arrays().arrays[0];
    // The header's line count is limited to the array's real size, so a count that is too large
    // cannot lead past the end. A null result goes with a count of 0.
    count = std::clamp<int>(time->GetCurrentHeader().lineCount, 0, static_cast<int>(samples.size()));
    return count > 0 ? samples.data() : nullptr;
}

const std::uint8_t* CGraphTime::Marks() const
{
    DataBufferTime* time = TimeBuffer();
    int count = 0;
    Samples(count);
    // Marks are handed out when there is one for each sample. Callers may therefore use the same
    // index for samples and marks, and have to accept null.
    if (time == nullptr || count <= 0 || time->Arrays().flags.size() < static_cast<std::size_t>(count)) {
        return nullptr;
    }
    return time->Arrays().flags.data();
}

bool CGraphTime::SpeedControlled() const
{
    const bool* flag = buffer != nullptr ? buffer->GetCurrentSettings().GetTrigControlConst() : nullptr;
    return flag != nullptr && *flag;
}

// The linear renderer is returned for the ring view too.
SignalWindow* CGraphTime::GetCursorRenderer() { return &linearRenderer; }

double* CGraphTime::GetCursorData()
{
    int count = 0;
    // Constness is dropped to fit the return type. The pointer leads into the buffer's own array
    // and is null without samples.
    return const_cast<double*>(Samples(count));
}

// ---- commands -------------------------------------------------------------------------------------

bool CGraphTime::CanZoomInX() { return CGraphDynamic::CanZoomInX(); }
bool CGraphTime::CanZoomOutX() { return CGraphDynamic::CanZoomOutX(); }
bool CGraphTime::CanMoveLeftX() { return CGraphDynamic::CanMoveLeftX(); }
bool CGraphTime::CanMoveRightX() { return CGraphDynamic::CanMoveRightX(); }

// The ordinate commands belong to the linear view, so this query and the next three answer no
// while the ring is shown.
bool CGraphTime::CanZoomInY() { return HasData() && !IsCircularView() && linearRenderer.YAxis().IsDrawable(); }

bool CGraphTime::CanZoomOutY()
{
    const Axe& y = linearRenderer.YAxis();
    return HasData() && !IsCircularView() && y.IsDrawable() &&
           (y.VisibleLow() > y.FullLow() || y.VisibleHigh() < y.FullHigh());
}

bool CGraphTime::CanMoveUpY()
{
    const Axe& y = linearRenderer.YAxis();
    return HasData() && !IsCircularView() && y.FullHigh() > y.VisibleHigh();
}

bool CGraphTime::CanMoveDownY()
{
    const Axe& y = linearRenderer.YAxis();
    return HasData() && !IsCircularView() && y.FullLow() < y.VisibleLow();
}

namespace {

double ValueAtCursor(const double* samples, int count, const LineWindow& w)
{
    // Outside the samples the result is DBL_MAX, which the zoom commands pass on as it is.
    return samples != nullptr && w.cursor >= 0 && w.cursor < count ? samples[w.cursor] : DBL_MAX;
}

}  // namespace

void CGraphTime::ZoomInY()
{
    if (buffer == nullptr || IsCircularView()) {
        return;
    }
    int count = 0;
    const double* samples = Samples(count);
    linearRenderer.YAxis().ZoomInAt(ValueAtCursor(samples, count, buffer->GetViewState()));
}

void CGraphTime::ZoomOutY()
{
    if (buffer == nullptr || IsCircularView()) {
        return;
    }
    int count = 0;
    const double* samples = Samples(count);
    linearRenderer.YAxis().ZoomOutAt(ValueAtCursor(samples, count, buffer->GetViewState()));
}

void CGraphTime::MoveUpY(int step)
{
    (void)step;
    if (!IsCircularView()) {
        linearRenderer.YAxis().ScrollUp();
    }
}

void CGraphTime::MoveDownY(int step)
{
    (void)step;
    if (!IsCircularView()) {
        linearRenderer.YAxis().ScrollDown();
    }
}

void CGraphTime::ResetOrdinateScale() { linearRenderer.YAxis().ResetAutoRange(); }

void CGraphTime::ApplyXWindow()
{
    if (buffer == nullptr) {
        return;
    }
    const LineWindow& w = buffer->GetViewState();
    const bool all = w.first == w.min && w.last == w.max;
    // An end margin of one line: lines first … last span up to last + 1 (a whole block reads its
    // full duration).
    linearRenderer.SetXRange(w.first, w.last + 1, SpeedControlled() && all);
}

void CGraphTime::LayoutPlot(int left, int right, int top, int bottom, int lineHeightPixels)
{
    (void)lineHeightPixels;
    const gui::Rect area{left, top, right, bottom};
    // Both renderers get the area, so a change of view needs no new layout.
    linearRenderer.SetArea(area, 1, plotOption);
    circularRenderer.SetArea(area, 1, true);
}

// ---- reading and configuration --------------------------------------------------------------------

void CGraphTime::ReadBuffer()
{
    linearRenderer.XAxis().SetFixedTopRoundUp(SpeedControlled());
    CGraphDynamic::ReadBuffer();
    if (buffer != nullptr) {
        SetTimeUnits(linearRenderer);
    }
}

void CGraphTime::BuildCurves()
{
    CGraphDynamicTimeOrbit::BuildCurves();
    anglesStale = true;
    if (buffer == nullptr) {
        return;
    }
    const GraphSettings& graph = buffer->GetMeasSettings().extended;
    // A stored mode outside the known ones falls back to scaling by the data, which keeps the cast
    // within the enumeration.
    const AxeRangeMode mode =
        graph.scaleMode >= RangeHeld && graph.scaleMode <= RangeFixed ? static_cast<AxeRangeMode>(graph.scaleMode) : RangeData;
    linearRenderer.YAxis().SetRangeMode(mode);
    circularRenderer.YAxis().SetRangeMode(mode);

    // The mouse view follows the view kind; kept while the kind stays, so that a refresh during
    // a drag does not lose the press.
    const bool circular = IsCircularView();
    const bool isRing = dynamic_cast<RingView*>(view.get()) != nullptr;
    const bool isLinear = dynamic_cast<ViewDynamics*>(view.get()) != nullptr;
    if (circular && !isRing) {
        auto ring = std::make_unique<RingView>();
        ring->AddRenderer(&circularRenderer);
        view = std::move(ring);
    } else if (!circular && (!isLinear || viewBuffer != buffer)) {
        // The view holds the line window of one buffer.
        view = std::make_unique<ViewDynamics>(buffer->GetViewState(), linearRenderer);
        viewBuffer = buffer;
    }

    AxeTicks& ticks = linearRenderer.XAxis().Ticks();
    if (graph.timeAxisUnit == 1) {
        // The maker reads the marks of one buffer: another buffer gets a new one.
        if (degreeMaker == nullptr || degreeMakerBuffer != buffer) {
            DataBufferTime* time = TimeBuffer();
            // The callback captures this buffer and not the graph, so the maker keeps asking the
            // buffer whose marks it was given, even if the graph has moved on to another.
            DataBuffer* owner = buffer;
            auto maker = std::make_unique<AxeValuesCreatorDegrees>(
                time != nullptr ? &time->Arrays().flags : nullptr, &buffer->GetViewState(),
                [owner] { return owner->GetCurrentHeader().HasFlag103(); });
            // The ticks take ownership in the call below; what stays here is a plain pointer for
            // Recompute. It has to be cleared whenever the ticks drop the maker, as the other
            // branch does.
            degreeMaker = maker.get();
            degreeMakerBuffer = buffer;
            ticks.SetValuesCreator(std::move(maker));
        }
    } else if (degreeMaker != nullptr) {
        ticks.SetValuesCreator(nullptr);
        degreeMaker = nullptr;
        degreeMakerBuffer = nullptr;
    }

    // The feedback objects are pointed at the line window again on each build, because the buffer
    // may have changed.
    abscissaFeedback.SetTarget(&buffer->GetViewState(), SpeedControlled());
    abscissaFeedback.SetAxes(&linearRenderer.XAxis());
    ordinateFeedback.SetAxes(&linearRenderer.YAxis());
}

void CGraphTime::Recompute()
{
    CGraphDynamicTimeOrbit::Recompute();
    if (buffer == nullptr) {
        return;
    }
    // Totals and angles belong to a block; the refresh timer recomputes without new data too.
    if (buffer->IsChanged() || totalRms == -DBL_MAX) {
        // -DBL_MAX marks totals not yet calculated, and GetTotals looks for it. RMS and peak are
        // reset together so that the pair comes from one block.
        anglesStale = true;
        totalRms = -DBL_MAX;
        totalPeak = -DBL_MAX;
    }
    if (!HasData()) {
        // Without data the line count, the texts and the automatic scale are cleared, so nothing
        // of the previous block stays on screen.
        buffer->GetViewState().count = 0;
        averagingText.clear();
        targetCountText.clear();
        readoutText.clear();
        linearRenderer.YAxis().ResetAutoRange();
        return;
    }
    if (degreeMaker != nullptr) {
        degreeMaker->Invalidate();
    }
    // The line window is brought up to date before FitXToLineWindow and ApplyXWindow use it
    // further down.
    SyncLineWindow();
    BuildSpeedText();
    BuildAveragingText();
    BuildStatusMessage();
    int count = 0;
    Samples(count);
    DataBufferTime* time = TimeBuffer();
    if (count <= 0 || time == nullptr) {
        return;
    }
    const double low = time->Arrays().minimum;
    const double high = time->Arrays().maximum;
    // Both ordinates receive the data range and the user range, so the range mode and the view can
    // change without another source of limits.
    linearRenderer.YAxis().SetDataRange(low, high);
    circularRenderer.YAxis().SetDataRange(low, high);
    double userLow = 0.0;
    double userHigh = 0.0;
    const double m = buffer->GetMeasSettings().extended.value7;
    TimeUserRange(low, m, userLow, userHigh);
    linearRenderer.YAxis().SetRange(userLow, userHigh);
    circularRenderer.YAxis().SetRange(userLow, userHigh);
    FitXToLineWindow(linearRenderer);
    ApplyXWindow();
    // Labels and readouts show sample + DC.
    const float dc = buffer->GetCurrentHeader().dcValue1;
    // A NaN, infinite or FLT_MAX offset counts as 0; otherwise it would spoil each label and
    // readout it is added to.
    dcOffset = std::isfinite(dc) && std::fabs(dc) < FLT_MAX ? dc : 0.0;
    linearRenderer.YAxis().SetOffset(dcOffset);
}

// ---- per-block values -----------------------------------------------------------------------------

TimeTotals CGraphTime::GetTotals()
{
    // Calculated on demand and once per block, over the full lines min to max and not the zoomed
    // window. It uses dcOffset, so Recompute has to have run for the block first.
    if (totalRms == -DBL_MAX && buffer != nullptr) {
        int count = 0;
        const double* samples = Samples(count);
        const LineWindow& w = buffer->GetViewState();
        const TimeTotals totals = ComputeTimeTotals(samples, count, w.min, w.max, dcOffset);
        totalRms = totals.rms;
        totalPeak = totals.peak;
        ++totalsComputed;
    }
    return {totalRms, totalPeak};
}

const std::vector<double>& CGraphTime::GetAngles()
{
    // The list is rebuilt after it was marked stale. The returned reference is to the member
    // itself, so its contents change with the next rebuild.
    if (anglesStale && buffer != nullptr) {
        int count = 0;
        Samples(count);
        BuildCircularAngles(angles, Marks(), count, buffer->GetCurrentHeader().speed, buffer->GetViewState().step);
        anglesStale = false;
    }
    return angles;
}

// ---- drawing --------------------------------------------------------------------------------------

void CGraphTime::DrawCurves()
{
    if (buffer == nullptr) {
        return;
    }
    // Called for its effect: it fills totalRms and totalPeak, which both views read directly for
    // their readouts.
    GetTotals();
    if (IsCircularView()) {
        DrawCircularView();
    } else {
        DrawLinearView();
    }
    DrawStatusLine(linearRenderer);
}

void CGraphTime::DrawLinearView()
{
    gui::MemoryDc& dc = MemoryDc();
    int count = 0;
    const double* samples = Samples(count);
    const LineWindow& w = buffer->GetViewState();
    // Repeated here because the line window can move between two recomputes, for instance while it
    // is dragged.
    ApplyXWindow();
    const bool grid = globals.graphGrid && GetTimeCursorType() == TIME_CURSOR_SINGLE;
    {
        const gui::Font old = dc.Select(*smallFont);
        const gui::Rect plot = linearRenderer.PlotRect();
        linearRenderer.DrawXAxis(dc, plot);
        if (plotOption) {
            linearRenderer.DrawYAxis(dc, plot);
            if (grid) {
                // Linear ticks are all minor: the grid setting draws them.
                linearRenderer.DrawXGrid(dc, plot, true);
                linearRenderer.DrawYGrid(dc, plot, true);
            }
        }
        dc.Select(old);
    }
    linearRenderer.ClipToPlot(dc);
    if (count > 0) {
        // The window is limited to the samples present; the count is known to be above 0 at this
        // point, so the upper bound is valid.
        const int first = std::clamp(w.first, 0, count - 1);
        const int last = std::clamp(w.last, 0, count - 1);
        const widgets::ColorSet& colours = curveColours.empty() ? TimeMetrics().signalGeneral : *curveColours.front();
        // Above four samples per pixel the envelope replaces the polyline. For a plot 500 pixels
        // wide that starts when last - first exceeds 2000.
        if (last - first > 4 * linearRenderer.PlotRect().Width()) {
            DrawColumnEnvelope(dc, linearRenderer, colours.brush, samples, first, last);
        } else {
            linearRenderer.DrawSeries(dc, colours.pen, samples, first, last);
        }
        DrawTriggerMark(linearRenderer);
        linearRenderer.DrawFlagMarks(dc, TimeMetrics().graphPens.tacho, Marks(), first, last);
        if (cursorShown) {
            const GraphSettings& graph = buffer->GetMeasSettings().extended;
            DrawSpeedPeriodMarks(linearRenderer, graph.periodMarks[0] != 0);
            DrawBearingPeriodMarks(linearRenderer);
            DrawTimeReadout(linearRenderer, samples, count, totalRms, totalPeak, L"Y");
        }
    }
    // The unit labels and the readout line are drawn after the clip is lifted, as they are not
    // confined to the plot.
    linearRenderer.ClearClip(dc);
    const gui::Font old = dc.Select(*smallFont);
    linearRenderer.DrawXUnitLabel(dc, degreeMaker != nullptr ? GetDegreesLabel() : xLabel);
    if (plotOption) {
        linearRenderer.DrawYUnitLabel(dc, unitText);
    }
    dc.Select(old);
    DrawReadoutLine(linearRenderer);
}

void CGraphTime::DrawCircularView()
{
    gui::MemoryDc& dc = MemoryDc();
    int count = 0;
    const double* samples = Samples(count);
    const LineWindow& w = buffer->GetViewState();
    const std::vector<double>& ring = GetAngles();
    circularRenderer.ClipToPlot(dc);
    circularRenderer.DrawCircularGrid(dc);
    // Samples and angles are indexed together, so the ring is drawn when both have the same
    // length.
    if (count > 0 && static_cast<int>(ring.size()) == count) {
        const int first = std::clamp(w.first, 0, count - 1);
        const int last = std::clamp(w.last, 0, count - 1);
        const gui::Pen& pen = curveColours.empty() ? TimeMetrics().signalGeneral.pen : curveColours.front()->pen;
        circularRenderer.DrawCircularSeries(dc, pen, samples, ring.data(), first, last);
        circularRenderer.DrawRingMarks(dc, TimeMetrics().graphPens.tacho, Marks(), ring.data(), first, last);
        if (cursorShown && w.cursor >= 0 && w.cursor < count) {
            const gui::Point p = circularRenderer.ValueToPoint(samples[w.cursor], ring[static_cast<std::size_t>(w.cursor)]);
            const gui::Pen oldPen = dc.Select(TimeMetrics().graphPens.cursor);
            const gui::Brush oldBrush = dc.Select(gui::Brush::Hollow());
            // The marker spans 3 pixels to either side of the point, with the far edges exclusive.
            // The hollow brush leaves the curve inside it visible.
            dc.Ellipse({p.x - 3, p.y - 3, p.x + 4, p.y + 4});
            dc.Select(oldBrush);
            dc.Select(oldPen);
        }
    }
    circularRenderer.ClearClip(dc);
    // Whatever the cursor type: the single readout, with the linear axes' time and DC offset.
    if (w.cursor >= w.min && w.cursor <= w.max) {
        const Axe& y = linearRenderer.YAxis();
        const double value = ValueAtCursor(samples, count, w);
        readoutText = L"t=" + FormatFourDecimalsText(CursorTime(linearRenderer, w.cursor)) + L"; Y=" +
                      FormatValue(AxisValue(y, value)) + L"; totRMS=" + FormatValue(AxisValue(y, totalRms)) +
                      L"; tot0P=" + FormatValue(AxisValue(y, totalPeak));
    }
    DrawReadoutLine(circularRenderer);
}

}  // namespace k6120
