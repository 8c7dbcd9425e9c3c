/*
 * Answers whether the cursor, zoom and horizontal moves still have room, scales the time axis, and
 * draws a measurement's time window into the plot. The answers come from the buffer's view state,
 * where first and last are the shown lines and min and max the limits, and are false without a
 * filled buffer. For the time window, milliseconds become sample numbers relative to the trigger,
 * and the renderer turns these into pixels.
 */
#include "graphs/CGraphDynamic.hpp"

#include "buffers/DataBuffer.hpp"
#include "graphs/SignalWindow.hpp"
#include "units/MeasWindow.hpp"
#include "units/ValueHelpers.hpp"
#include "widgets/GuiMetrics.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace k6120 {

// Blocks of up to and including 5 s are labelled in milliseconds, so a step of 0.002 s in a 1 s
// block gives a factor of 2. A duration of zero means no time unit, and the step is passed on
// unscaled.
TimeAxisUnits ChooseTimeAxisUnits(double lineStep, double blockDurationSeconds)
{
    if (blockDurationSeconds == 0.0) {
        return {lineStep, L""};
    }
    if (blockDurationSeconds <= 5.0) {
        return {lineStep * 1000.0, L"ms"};
    }
    return {lineStep, L"s"};
}

int TimeWindowSample(int triggerSample, double milliseconds, double samplePeriodSeconds)
{
    // Written as a negated comparison so that a NaN period is caught along with zero and negative
    // ones.
    if (!(samplePeriodSeconds > 0.0) || !std::isfinite(milliseconds)) {
        return triggerSample;
    }
    // Truncation is towards zero on either side of the trigger: with a 1 ms period and trigger
    // 100, 2.5 ms gives 102 and -2.5 ms gives 98.
    const double samples = std::trunc(milliseconds / (1000.0 * samplePeriodSeconds));
    // Clamped while still a double, because casting a value outside the range of int is undefined.
    const double sample = std::clamp(double(triggerSample) + samples, double(std::numeric_limits<int>::min()),
                                     double(std::numeric_limits<int>::max()));
    return static_cast<int>(sample);
}

// ---- tests ----------------------------------------------------------------------------------------

bool CGraphDynamic::CanCursorRight()
{
    return cursorShown && buffer && buffer->IsFilled() && buffer->GetViewState().cursor < buffer->GetViewState().max;
}

bool CGraphDynamic::CanCursorLeft()
{
    return cursorShown && buffer && buffer->IsFilled() && buffer->GetViewState().cursor > buffer->GetViewState().min;
}

bool CGraphDynamic::CanZoomInX()
{
    if (!buffer || !buffer->IsFilled()) {
        return false;
    }
    // A window of the minimum width shows minZoomLines lines (last - first = minZoomLines - 1):
    // it cannot be zoomed in further; one line more can.
    const LineWindow& w = buffer->GetViewState();
    // Widened before subtracting, so that limits far apart cannot overflow.
    return static_cast<std::int64_t>(w.last) - w.first + 1 > minZoomLines;
}

bool CGraphDynamic::CanZoomOutX()
{
    if (!buffer || !buffer->IsFilled()) {
        return false;
    }
    const LineWindow& w = buffer->GetViewState();
    // One hidden line on either side is enough to allow zooming out.
    return w.first > w.min || w.last < w.max;
}

bool CGraphDynamic::CanMoveLeftX()
{
    return buffer && buffer->IsFilled() && buffer->GetViewState().min < buffer->GetViewState().first;
}

bool CGraphDynamic::CanMoveRightX()
{
    return buffer && buffer->IsFilled() && buffer->GetViewState().last < buffer->GetViewState().max;
}

void CGraphDynamic::ReadBuffer()
{
    CGraph::ReadBuffer();
    SyncLineWindow();
}

// ---- time axis helpers ----------------------------------------------------------------------------

void CGraphDynamic::SetTimeUnits(SignalWindowDynamic& renderer)
{
    // Without a buffer the renderer's factor and xLabel stay as they are, whereas SetTimeUnitsAt
    // would then apply the bare step and clear the unit.
    if (!buffer) {
        return;
    }
    SetTimeUnitsAt(renderer, buffer->GetViewState().step, xLabel);
}

void CGraphDynamic::SetTimeUnitsAt(SignalWindowDynamic& renderer, double step, std::wstring& unit)
{
    const double duration = buffer ? buffer->GetBlockDuration() : 0.0;
    TimeAxisUnits units = ChooseTimeAxisUnits(step, duration);
    renderer.XAxis().SetUnitFactor(units.valueFactor);
    unit = std::move(units.unit);
}

void CGraphDynamic::DrawTimeWindow(SignalWindowDynamic& renderer, const MeasWindow& window, int lastLine)
{
    const int kind = window.GetType();
    const float* shift = window.GetShift();
    const float* length = window.GetLength();
    if (!buffer || (kind != 2 && kind != 3) || !shift || !length) {
        return;
    }
    const double period = buffer->GetCurrentSettings().GetSampleInterval();
    const int trigger = buffer->GetCurrentHeader().triggerOffset;
    const int start = TimeWindowSample(trigger, *shift, period);
    // The length counts from the already truncated start, not from the trigger: with a 1 ms
    // period, trigger 100, shift 2.5 and length 10.5 give 102 and 112.
    const int end = TimeWindowSample(start, *length, period);

    const gui::Rect& plot = renderer.PlotRect();
    // Pixel rows grow downwards, so the minimum keeps the base line from falling below the plot
    // when zero lies under the shown range.
    const int zeroY = std::min(renderer.YPixel(0.0), static_cast<int>(plot.bottom));
    // The shape reaches 80 % of the plot height: bottom 400 and height 300 put its top at 160.
    const int topY = plot.bottom - static_cast<int>(std::lround(0.8 * plot.Height()));
    const int x0 = renderer.XPixel(start);
    const int x1 = renderer.XPixel(end);

    gui::MemoryDc& dc = MemoryDc();
    const gui::Pen oldPen = dc.Select(widgets::GetGuiMetrics().graphPens.cursor);
    // The window may start or end outside the shown lines, so drawing is confined to the plot.
    renderer.ClipToPlot(dc);
    if (kind == 2) {
        // The first corner is repeated because Polyline does not close a figure.
        const gui::Point box[] = {{x0, zeroY}, {x0, topY}, {x1, topY}, {x1, zeroY}, {x0, zeroY}};
        dc.Polyline(box);
    } else {
        // Falls by the same factor per pixel, to 5 % at the window's end, and goes on to lastLine.
        const double factor = ExponentialAveragingFactor(x1 - x0);
        // Never left of x0, which keeps the reserved size positive and gives the curve at least
        // one column.
        const int xEnd = std::max(x0, renderer.XPixel(lastLine));
        const double height = double(zeroY - topY);
        std::vector<gui::Point> curve;
        // One point per pixel column, both ends included, plus the foot at the base line: x0 = 50
        // and xEnd = 53 make 5 points.
        curve.reserve(static_cast<std::size_t>(xEnd - x0) + 2);
        curve.push_back({x0, zeroY});
        // The height stays a double and is rounded only for each point, so small decreases add up
        // instead of being lost.
        double h = height;
        for (int x = x0; x <= xEnd; ++x) {
            curve.push_back({x, zeroY - static_cast<int>(std::lround(h))});
            h *= factor;
        }
        dc.Polyline(curve);
    }
    // The memory DC is obtained by reference and outlives this call, so its clip and pen are put
    // back for later drawing.
    renderer.ClearClip(dc);
    dc.Select(oldPen);
}

}  // namespace k6120
