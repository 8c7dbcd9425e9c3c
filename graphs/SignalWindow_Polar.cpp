#include "graphs/SignalWindow.hpp"

#include <algorithm>
#include <cmath>

namespace k6120 {

using namespace gui;

namespace {

// Truncated towards zero, as the arrows and needles always were.
int Trunc(double v) { return static_cast<int>(v); }

// Margin factors that give both axes the same pixels per value unit.
void SetEqualScaleMargins(Axe& x, Axe& y, int c, int d)
{
    if (c <= 0 || d <= 0) {
        return;
    }
    x.SetMargin(c < d ? 1.0 : static_cast<double>(c) / d);
    y.SetMargin(c < d ? static_cast<double>(d) / c : 1.0);
}

}  // namespace

// ---- orbit overlays ----

void SignalWindow2D::DrawOrbitArrow(Dc& dc, const double* xs, const double* ys, int n, double low, double high,
                                    int length, const Pen& pen) const
{
    if (!xs || !ys || n < 2) {
        return;
    }
    const double threshold = std::fabs(high - low) / 10.0;
    int i = 1;
    while (i < n && !(std::hypot(xs[i] - xs[0], ys[i] - ys[0]) > threshold)) {
        ++i;
    }
    if (i >= n) {
        i = n - 1;
    }
    const double dx = xs[i] - xs[0], dy = ys[i] - ys[0];
    if (dx == 0 && dy == 0) {
        return;
    }
    const double theta = std::atan2(dy, dx);
    const Point p = ValueToPoint(xs[0], ys[0]);
    const Point tip{p.x + Trunc(std::cos(theta) * length), p.y + Trunc(-std::sin(theta) * length)};
    const int l2 = length - length / 5;
    const Point barb1{p.x + Trunc(std::cos(theta - 0.2) * l2), p.y + Trunc(-std::sin(theta - 0.2) * l2)};
    const Point barb2{p.x + Trunc(std::cos(theta + 0.2) * l2), p.y + Trunc(-std::sin(theta + 0.2) * l2)};
    const Pen old = dc.Select(pen);
    dc.MoveTo(p);
    dc.LineTo(tip);
    dc.LineTo(barb1);
    dc.MoveTo(tip);
    dc.LineTo(barb2);
    dc.Select(old);
}

void SignalWindow2D::DrawPhaseMarks(Dc& dc, const Pen& pen, const double* xs, const double* ys,
                                    const std::uint8_t* flags, int first, int last) const
{
    if (!xs || !ys || !flags) {
        return;
    }
    const int length = Theme().graphFont.Metrics().tmHeight;
    const Pen old = dc.Select(pen);
    for (int i = first; i <= last; ++i) {
        if ((flags[i] & 1) == 0 || !IsDrawable(xs[i]) || !IsDrawable(ys[i])) {
            continue;
        }
        const double angle = std::atan2(ys[i], xs[i]);
        const Point p = ValueToPoint(xs[i], ys[i]);
        Point end{p.x + Trunc(std::cos(angle) * length), p.y - Trunc(std::sin(angle) * length)};
        if (!m_plot.Contains(end)) {
            end = {p.x - Trunc(std::cos(angle) * length), p.y + Trunc(std::sin(angle) * length)};
        }
        dc.MoveTo(p);
        dc.LineTo(end);
    }
    dc.Select(old);
}

// ---- SignalWindowPolar ----

void SignalWindowPolar::SetArea(const Rect& rect, int lines, bool axes)
{
    m_equalScale = 1;
    SignalWindow::SetArea(rect, lines, axes);
    m_xAxis.SetPixelExtent(m_plot.left, m_plot.right);
    m_yAxis.SetPixelExtent(m_plot.bottom, m_plot.top);
    SetEqualScaleMargins(m_xAxis, m_yAxis, std::abs(m_plot.right - m_plot.left), std::abs(m_plot.top - m_plot.bottom));
}

// ---- SignalWindowCircular ----

SignalWindowCircular::SignalWindowCircular()
{
    m_equalScale = 1;
    m_yAxis.Ticks().strictEnds = false;
    m_yAxis.Ticks().showEnds = true;
}

void SignalWindowCircular::SetArea(const Rect& rect, int lines, bool axes)
{
    SignalWindow::SetArea(rect, lines, axes);
    const int textHeight = Theme().graphTextHeight;
    m_plot.top += textHeight;
    m_plot.right -= textHeight;
    m_centreX = (m_plot.left + m_plot.right) / 2;
    m_centreY = (m_plot.top + m_plot.bottom) / 2;
    const int f = std::min(m_plot.Height(), m_plot.Width()) / 6;
    m_inner = f;
    m_outer = 3 * f;
    m_middle = 2 * f;
    m_yAxis.SetPixelExtent(f, 3 * f);
}

Point SignalWindowCircular::ValueToPoint(double value, double angle) const
{
    const Transform* t = m_yAxis.ValueToPixelTransform();
    const double r = t ? t->Forward(value) : value;
    if (!IsDrawable(r) || !IsDrawable(angle)) {
        return {m_centreX, m_centreY};
    }
    return {m_centreX + static_cast<int>(std::lround(std::cos(angle) * r)),
            m_centreY - static_cast<int>(std::lround(std::sin(angle) * r))};
}

void SignalWindowCircular::DrawCircularGrid(Dc& dc) const
{
    const Pen oldPen = dc.Select(Theme().majorGridPen);
    const Brush oldBrush = dc.Select(Brush::Hollow());
    dc.MoveTo({m_centreX, m_plot.top});
    dc.LineTo({m_centreX, m_plot.bottom});
    dc.MoveTo({m_plot.left, m_centreY});
    dc.LineTo({m_plot.right, m_centreY});
    const auto circle = [&](int r) { dc.Ellipse({m_centreX - r, m_centreY - r, m_centreX + r + 1, m_centreY + r + 1}); };
    circle(m_inner);
    circle(m_outer);
    dc.Select(Theme().minorGridPen);
    const int oldMode = dc.SetBkMode(TRANSPARENT);
    circle(m_middle);
    dc.SetBkMode(oldMode);
    dc.Select(oldPen);
    dc.Select(oldBrush);
}

void SignalWindowCircular::DrawCircularSeries(Dc& dc, const Pen& pen, const double* values, const double* angles,
                                              int first, int last)
{
    SetPointMapper(std::make_unique<Pt2Cursor2D>(*this, values, angles, first, last));
    if (!values || !angles || last < first) {
        return;
    }
    const Pen old = dc.Select(pen);
    m_path.clear();
    for (int i = first; i <= last; ++i) {
        const Point p = ValueToPoint(values[i], angles[i]);
        if (m_path.empty() || !(m_path.back() == p)) {
            m_path.push_back(p);
        }
    }
    dc.Polyline(m_path);
    dc.Select(old);
}

void SignalWindowCircular::DrawRadialLine(Dc& dc, const Pen& pen, double value, double angle) const
{
    const Pen old = dc.Select(pen);
    dc.MoveTo({m_centreX, m_centreY});
    dc.LineTo(ValueToPoint(value, angle));
    dc.Select(old);
}

void SignalWindowCircular::DrawRingMarks(Dc& dc, const Pen& pen, const std::uint8_t* flags, const double* angles,
                                         int first, int last) const
{
    if (!flags || !angles) {
        return;
    }
    const int length = Theme().graphTextHeight;
    const Pen old = dc.Select(pen);
    for (int i = first; i <= last; ++i) {
        if ((flags[i] & 1) == 0 || !IsDrawable(angles[i])) {
            continue;
        }
        const double c = std::cos(angles[i]), s = std::sin(angles[i]);
        const auto at = [&](int r) {
            return Point{m_centreX + static_cast<int>(std::lround(c * r)), m_centreY - static_cast<int>(std::lround(s * r))};
        };
        dc.MoveTo(at(m_outer));
        dc.LineTo(at(m_outer - length));
    }
    dc.Select(old);
}

// ---- SignalWindow3DPolar ----

SignalWindow3DPolar::SignalWindow3DPolar() { m_equalScale = 1; }

void SignalWindow3DPolar::SetArea(const Rect& rect, int lines, bool axes)
{
    SignalWindow3D::SetArea(rect, lines, axes);
    const int c = std::abs(XAxis().HighEndPixel() - XAxis().LowEndPixel());
    const int d = std::abs(YAxis().HighEndPixel() - YAxis().LowEndPixel());
    if (c <= 0 || d <= 0) {
        return;
    }
    if (c < d) {
        YAxis().SetMargin(static_cast<double>(d) / c);
    } else {
        XAxis().SetMargin(static_cast<double>(c) / d);
    }
}

void SignalWindow3DPolar::DrawPolarGrid3D(Dc& dc, double key)
{
    SetDepthPixel(0);
    const int g0 = XPixel(0);
    SetDepth(key);
    const Point origin = DepthValueToPoint(0, 0);
    const int xShift = XAxis().PixelShift(), yShift = YAxis().PixelShift();
    const Rect& f = FrontPlane();
    const int oldMode = dc.SetBkMode(TRANSPARENT);
    const Pen oldPen = dc.Select(Theme().minorGridPen);
    const Brush oldBrush = dc.Select(Brush::Hollow());
    dc.MoveTo({origin.x, f.bottom + yShift});
    dc.LineTo({origin.x, f.top + yShift});
    dc.MoveTo({f.left + xShift, origin.y});
    dc.LineTo({f.right + xShift, origin.y});
    for (const Tick& tick : XAxis().Ticks().Ticks()) {
        if (tick.pixel > g0) {
            const int r = tick.pixel - g0;
            dc.Ellipse({origin.x - r, origin.y - r, origin.x + r + 1, origin.y + r + 1});
        }
    }
    dc.Select(oldPen);
    dc.Select(oldBrush);
    dc.SetBkMode(oldMode);
}

void SignalWindow3DPolar::DrawDepthVector(Dc& dc, const Pen& pen, double x, double y, double key)
{
    if (x >= DBL_MAX || y >= DBL_MAX) {
        return;
    }
    SetDepth(key);
    const Pen old = dc.Select(pen);
    dc.MoveTo(DepthValueToPoint(0, 0));
    dc.LineTo(DepthValueToPoint(x, y));
    dc.Select(old);
}

void SignalWindow3DPolar::Draw3DTrajectory(Dc& dc, const ColourStyle& style, const double* xs, const double* ys,
                                           const double* keys, int first, int last, bool markers)
{
    SetPointMapper(std::make_unique<Pt2Cursor3D>(*this, xs, ys, keys, first, last));
    if (!xs || !ys || !keys || last < first) {
        return;
    }
    const Pen oldPen = dc.Select(style.pen);
    const Brush oldBrush = dc.Select(style.brush);
    const int depthExtent = std::abs(DepthAxis().HighEndPixel() - DepthAxis().LowEndPixel());
    const bool circles = markers && last - first < depthExtent / 4;
    bool inRun = false;
    for (int i = first; i <= last; ++i) {
        if (!(xs[i] < DBL_MAX && ys[i] < DBL_MAX)) {
            inRun = false;
            continue;
        }
        SetDepth(keys[i]);
        const Point p = DepthValueToPoint(xs[i], ys[i]);
        if (!inRun || circles) {
            if (inRun) {
                dc.LineTo(p);
            }
            dc.Ellipse({p.x - 3, p.y - 3, p.x + 4, p.y + 4});
        } else {
            dc.LineTo(p);
        }
        inRun = true;
        dc.MoveTo(p);
    }
    dc.Select(oldPen);
    dc.Select(oldBrush);
}

}  // namespace k6120
