/*
 * Draws a cascade of traces in an oblique projection by shifting the x and y axes in pixels
 * according to each trace's depth. SetArea fixes the front and back planes and the shift per unit
 * of depth. After that, drawing and zooming turn a key into a depth pixel, set the shift, and map
 * values through the shifted axes. The shift is state shared by these methods: drawing a trace or
 * a slice leaves it set, so reset it with ClearClipAndDepth or SetDepthPixel(0) before mapping
 * anything on the front plane. Traces and slices also share one polygon buffer, which holds only
 * the latest outline.
 */
#include "graphs/SignalWindow.hpp"

#include <algorithm>
#include <cmath>

namespace k6120 {

using namespace gui;

SignalWindow3D::SignalWindow3D() { m_depthAxis.SetRangeMode(RangeFixed); }

void SignalWindow3D::SetArea(const Rect& rect, int lines, bool axes)
{
    SignalWindow::SetArea(rect, lines, axes);
    m_front = m_plot;
    m_back = m_plot;
    // A third of the plot in each direction goes to depth. A plot 360 wide and 270 high gives h =
    // 120, l = 90 and m = 150, so the shift factors are 0.8 and -0.6.
    const int h = m_plot.Width() / 3;
    const int l = m_plot.Height() / 3;
    m_front.right -= h;
    m_front.top += l;
    m_back.left += h;
    m_back.bottom -= l;
    const int m = static_cast<int>(std::hypot(h, l));
    m_xAxis.SetPixelExtent(m_plot.left, m_front.right);
    // The low end is the bottom pixel, because pixel rows grow downwards while values grow
    // upwards.
    m_yAxis.SetPixelExtent(m_front.bottom, m_front.top);
    m_depthAxis.SetPixelExtent(0, m);
    // A depth of m moves a point h right and l up, from the front plane to the back plane.
    m_fx = m > 0 ? static_cast<double>(h) / m : 0.0;
    // Negative because going deeper moves up the screen. The test on m avoids dividing by zero
    // when the plot is too small to have any depth.
    m_fy = m > 0 ? -static_cast<double>(l) / m : 0.0;
}

// The depth is not checked against the visible range here; DrawCascadeTrace and DepthSlice compare
// it with the axis ends themselves.
bool SignalWindow3D::DepthPixel(double key, int& depth) const
{
    return PixelMapping::ToPixel(m_depthAxis.ValueToPixelTransform(), key, depth);
}

void SignalWindow3D::SetDepthPixel(int depth)
{
    // Truncated towards zero, as the projection always was.
    m_xAxis.SetPixelShift(static_cast<int>(depth * m_fx));
    // With factors 0.8 and -0.6, depth 76 gives 60.8 and -45.6, which become shifts of 60 and -45.
    m_yAxis.SetPixelShift(static_cast<int>(depth * m_fy));
}

void SignalWindow3D::SetDepth(double key)
{
    int depth = 0;
    // A missing key leaves the previous shift in place.
    if (DepthPixel(key, depth)) {
        SetDepthPixel(depth);
    }
}

void SignalWindow3D::ClearClipAndDepth(Dc& dc)
{
    ClearClip(dc);
    SetDepthPixel(0);
}

// Uses the ticks already held by the x and y axes, so they must be built first. Tick pixels belong
// to the front plane; adding the offset between the two planes carries them to the back.
void SignalWindow3D::DrawCascadeFrame(Dc& dc, bool minor) const
{
    const GraphTheme& theme = Theme();
    const Rect& f = m_front;
    const Rect& k = m_back;
    const Pen old = dc.Select(theme.axisPen);
    const int oldMode = dc.SetBkMode(TRANSPARENT);
    dc.MoveTo({k.right, k.bottom + 1});
    dc.LineTo({k.left - 1, k.bottom + 1});
    dc.LineTo({k.left - 1, k.top});
    dc.MoveTo({k.left - 1, k.bottom + 1});
    dc.LineTo({f.left - 1, f.bottom + 1});
    for (const Tick& tick : m_xAxis.Ticks().Ticks()) {
        // A tick on the plot edge is skipped because the axis line runs right beside it.
        if (tick.pixel == f.left || (!tick.major && !minor)) {
            continue;
        }
        dc.Select(tick.major ? theme.majorGridPen : theme.minorGridPen);
        // An x grid line runs along the floor to the back plane, then up the back wall.
        dc.MoveTo({tick.pixel, f.bottom});
        dc.LineTo({tick.pixel + k.left - f.left, k.bottom});
        dc.LineTo({tick.pixel + k.left - f.left, k.top});
    }
    for (const Tick& tick : m_yAxis.Ticks().Ticks()) {
        if (tick.pixel == f.bottom || (!tick.major && !minor)) {
            continue;
        }
        dc.Select(tick.major ? theme.majorGridPen : theme.minorGridPen);
        // A y grid line runs along the left wall, then across the back wall.
        dc.MoveTo({f.left - 1, tick.pixel});
        dc.LineTo({k.left - 1, tick.pixel + k.bottom - f.bottom});
        dc.LineTo({k.right, tick.pixel + k.bottom - f.bottom});
    }
    dc.SetBkMode(oldMode);
    dc.Select(old);
}

void SignalWindow3D::DrawCascadeTrace(Dc& dc, COLORREF colour, const double* values, int first, int last, double key)
{
    int depth = 0;
    const int d0 = m_depthAxis.LowEndPixel() + m_depthAxis.PixelShift();
    const int d1 = m_depthAxis.HighEndPixel() + m_depthAxis.PixelShift();
    // The ends are ordered with min and max, so the test holds whichever way the depth axis runs.
    if (!values || last < first || !DepthPixel(key, depth) || depth < std::min(d0, d1) || depth > std::max(d0, d1)) {
        return;
    }
    SetDepthPixel(depth);
    const int xShift = m_xAxis.PixelShift(), yShift = m_yAxis.PixelShift();
    const int left = std::max(m_plot.left, m_xAxis.LowEndPixel() + xShift);
    // Right and bottom are one past the last pixel, as rectangles and the copy below expect.
    const int right = std::min(m_xAxis.HighEndPixel() + xShift, m_plot.right) + 1;
    const int top = std::max(m_plot.top, m_yAxis.HighEndPixel() + yShift);
    const int bottom = std::min(m_plot.bottom + 1, m_yAxis.LowEndPixel() + yShift + 1);
    if (right <= left || bottom <= top) {
        return;
    }

    // The outline: bottom left, the largest value of each pixel column, bottom right.
    m_polygon.clear();
    // Room for one point per sample plus the two bottom corners.
    m_polygon.reserve(static_cast<std::size_t>(last - first) + 10);
    m_polygon.push_back({left, bottom});
    const PixelMapping map = Mapping();
    const auto addColumn = [&](int column, double peak) {
        int y = 0;
        if (PixelMapping::ToPixel(map.y, peak, y)) {
            // The clamp keeps the outline within the height of the gradient picture; the return
            // above guarantees top < bottom, which std::clamp needs.
            m_polygon.push_back({column, std::clamp(y, top, bottom)});
        }
    };
    // A single sample gives equal transforms and so also takes the loop below.
    if (map.x && map.x->Forward(last) > map.x->Forward(first)) {
        ForEachColumnPeak(*map.x, values, first, last, addColumn);
    } else {
        // A falling x axis: sample by sample.
        int column = 0;
        double peak = -DBL_MAX;
        // A column is added only once a sample falls in another one, so the last is added after
        // the loop. Samples at pixels 90, 90, 89 with values 2, 5, 1 give peak 5 at 90, then 1 at
        // 89.
        bool open = false;
        for (int i = first; i <= last; ++i) {
            int x = 0;
            if (!PixelMapping::ToPixel(map.x, i, x)) {
                continue;
            }
            if (!open || x != column) {
                if (open) {
                    addColumn(column, peak);
                }
                open = true;
                column = x;
                peak = -DBL_MAX;
            }
            if (IsDrawable(values[i])) {
                peak = std::max(peak, values[i]);
            }
        }
        if (open) {
            addColumn(column, peak);
        }
    }
    m_polygon.push_back({right, bottom});

    std::array<COLORREF, 7> colours = Theme().cascadeColours;
    // Since 0 is also the value of black, a plain black fill cannot be requested.
    if (colour != 0) {
        colours.fill(colour);
    }
    // Six bands over the whole shifted height: a level has the same colour in every trace. The
    // bands are drawn once into a picture of that height and copied through each outline.
    const int width = right - left, height = bottom - top;
    // A wider picture can be reused, but the height must match exactly because the bands are
    // scaled to it. Creating it at plot width + 1, the widest an outline can be, saves rebuilding
    // it for a wider trace.
    if (m_gradient.IsNull() || m_gradient.Width() < width || m_gradient.Height() != height ||
        m_gradientColours != colours) {
        m_gradient = Bitmap::Create(std::max(width, m_plot.Width() + 1), height);
        m_gradientColours = colours;
        MemoryDc bands(m_gradient);
        const int band = height / 6;
        for (int i = 0; i < 6; ++i) {
            const int bandTop = i * band;
            // The last band takes the remainder: height 181 gives five bands of 30 and one of 31.
            // Below height 6 the band is 0, so the first five are skipped and the last covers
            // everything.
            const int bandBottom = i == 5 ? height : bandTop + band;
            if (bandBottom > bandTop) {
                bands.GradientFillV({0, bandTop, m_gradient.Width(), bandBottom}, colours[static_cast<std::size_t>(i)],
                                    colours[static_cast<std::size_t>(i) + 1]);
            }
        }
    }
    const Region outline = Region::FromPolygon(m_polygon);
    dc.SetClipRegion(&outline);
    dc.BitBlt({left, top, right, bottom}, m_gradient, {0, 0});
    // Replaces the outline clip, which would otherwise cut off whatever is drawn next.
    ClipToPlot(dc);
}

// Sets the shift before mapping, since the same x and y land elsewhere at each depth. Points
// beyond m_allowed are dropped.
void SignalWindow3D::AddSlicePoint(double x, double y, int depth)
{
    SetDepthPixel(depth);
    Point p = DepthValueToPoint(x, y);
    const int a = m_yAxis.LowEndPixel() + m_yAxis.PixelShift(), b = m_yAxis.HighEndPixel() + m_yAxis.PixelShift();
    p.y = std::clamp(p.y, std::min(a, b), std::max(a, b));
    if (m_polygon.size() < m_allowed) {
        m_polygon.push_back(p);
    }
}

void SignalWindow3D::DepthSlice(Dc& dc, double x, const double* current, double currentKey, const double* values,
                                const double* keys, int n)
{
    const double sx = m_xAxis.ScaleTransform() ? m_xAxis.ScaleTransform()->Forward(x) : x;
    const double v0 = std::min(m_xAxis.VisibleLow(), m_xAxis.VisibleHigh());
    const double v1 = std::max(m_xAxis.VisibleLow(), m_xAxis.VisibleHigh());
    // Compared in scale units, as the visible limits are. The negated form also rejects NaN.
    if (!(sx >= v0 && sx <= v1)) {
        return;
    }
    m_polygon.clear();
    // The three extra points are the two base points and the current trace. A negative n counts as
    // 0 rather than turning into a huge unsigned size.
    m_allowed = static_cast<std::size_t>(std::max(n, 0)) + 3;
    m_polygon.reserve(m_allowed);
    int nearEnd = m_depthAxis.LowEndPixel() + m_depthAxis.PixelShift();
    int farEnd = m_depthAxis.HighEndPixel() + m_depthAxis.PixelShift();
    // The outline must start at the end with the smallest key because keys ascend; on a reversed
    // axis it would otherwise cross itself.
    if (m_depthAxis.VisibleLow() > m_depthAxis.VisibleHigh()) {
        std::swap(nearEnd, farEnd);
    }
    const int dLow = std::min(nearEnd, farEnd), dHigh = std::max(nearEnd, farEnd);
    const auto inside = [&](int d) { return d >= dLow && d <= dHigh; };
    AddSlicePoint(x, 0, nearEnd);
    bool currentInside = false;
    int currentDepth = 0;
    if (current) {
        const double c = m_depthAxis.ScaleTransform() ? m_depthAxis.ScaleTransform()->Forward(currentKey) : currentKey;
        const double k0 = std::min(m_depthAxis.VisibleLow(), m_depthAxis.VisibleHigh());
        const double k1 = std::max(m_depthAxis.VisibleLow(), m_depthAxis.VisibleHigh());
        currentInside = c >= k0 && c <= k1 && DepthPixel(currentKey, currentDepth);
    }
    int i = 0;
    if (current) {
        // Merges the current trace into the ascending keys. With keys 1, 2, 3 and current key 2,
        // the points are stored 1, current 2, stored 3. If the current key is not visible, nothing
        // is skipped and the last loop tests the remaining keys.
        for (; i < n && keys[i] < currentKey; ++i) {
            int d = 0;
            if (DepthPixel(keys[i], d) && inside(d)) {
                AddSlicePoint(x, values[i], d);
            }
        }
        if (currentInside) {
            AddSlicePoint(x, *current, currentDepth);
            if (i < n && keys[i] == currentKey) {
                ++i;  // the stored copy of the current trace is not drawn twice
            }
        }
    }
    for (; i < n; ++i) {
        int d = 0;
        if (DepthPixel(keys[i], d) && inside(d)) {
            AddSlicePoint(x, values[i], d);
        }
    }
    AddSlicePoint(x, 0, farEnd);
    // Only the two base points means no trace lies in the visible depth.
    if (m_polygon.size() < 3) {
        return;
    }
    // Drawing the same slice again removes it, provided the values and axes have not changed in
    // between.
    const int oldRop = dc.SetROP2(R2_XORPEN);
    const Pen oldPen = dc.Select(Theme().xorPen);
    const Brush oldBrush = dc.Select(Theme().xorBrush);
    dc.Polygon(m_polygon);
    dc.Select(oldPen);
    dc.Select(oldBrush);
    dc.SetROP2(oldRop);
}

void SignalWindow3D::DrawDepthSlice(Dc& dc, double x, double currentValue, double currentKey, const double* values,
                                    const double* keys, int n)
{
    DepthSlice(dc, x, &currentValue, currentKey, values, keys, n);
}

void SignalWindow3D::DrawDepthSliceStored(Dc& dc, double x, const double* values, const double* keys, int n)
{
    // Without a current value the key 0.0 is never read.
    DepthSlice(dc, x, nullptr, 0.0, values, keys, n);
}

// Zooms only when a cursor mapper finds a trace under the point; the point mapper takes precedence
// and must supply depth values.
void SignalWindow3D::ZoomAt(int x, int y, double factor, bool zoomX, bool zoomY)
{
    double depthKey = 0.0;
    int index = 0;
    if (m_pointMapper) {
        const double* depths = m_pointMapper->DepthValues();
        if (!depths || !m_pointMapper->Map({x, y}, index)) {
            return;
        }
        depthKey = depths[index];
    } else if (m_traceMapper) {
        if (!m_traceMapper->Map({x, y}, index, depthKey)) {
            return;
        }
    } else {
        return;
    }
    // The axes must carry that trace's shift while zooming, so that the pixel refers to its
    // values: with a shift of 60, pixel 200 corresponds to 140 on the front plane.
    SetDepth(depthKey);
    if (zoomX) {
        m_xAxis.FeedbackZoom(x, factor);
    }
    if (zoomY) {
        m_yAxis.FeedbackZoom(y, factor);
    }
    SetDepthPixel(0);
}

void SignalWindow3D::SetTraceCursor(std::vector<TraceRef> traces, const double* current, double currentKey, int first,
                                    int last)
{
    // Replaces any earlier trace mapper. ZoomAt consults it only while no point mapper is set.
    SetTraceMapper(std::make_unique<Pt2Cursor2Cascade>(*this, std::move(traces), current, currentKey, first, last));
}

}  // namespace k6120
