/*
 * Turns a pixel position into a data index, and for plots of several traces also into the key of
 * the trace hit. Where x alone decides, the x axis transform is inverted; otherwise the points
 * from m_first to m_last, both included, are converted to pixels and the nearest one wins. Those
 * scans return false when there is no candidate.
 */
#include "graphs/Pt2Cursor.hpp"

#include "graphs/SignalWindow.hpp"
#include "units/NoValue.hpp"

#include <cmath>
#include <limits>

namespace k6120 {

using gui::Point;

namespace {

double PixelToValue(const Axe& axis, int pixel)
{
    const Transform* t = axis.ValueToPixelTransform();
    // Without a transform the pixel number itself serves as the value.
    return t ? t->Inverse(pixel) : pixel;
}

// The nearest candidate wins; on a tie the earlier stays.
struct Nearest {
    long long best = std::numeric_limits<long long>::max();
    bool found = false;

    bool Offer(Point point, Point candidate)
    {
        // Squared distances order the points just as true distances do, so no root is needed.
        const long long d = PixelDistance2(point, candidate);
        if (d < best) {
            best = d;
            found = true;
            return true;
        }
        return false;
    }
};

int RoundIndex(double v)
{
    // NaN and infinity have no integer to round to, so they become index 0.
    if (!std::isfinite(v)) {
        return 0;
    }
    return static_cast<int>(std::lround(v));
}

}  // namespace

bool Pt2CursorProporcional::Map(Point point, int& index) const
{
    index = RoundIndex(PixelToValue(m_xAxis, point.x));
    return true;
}

bool Pt2CursorOctBars::Map(Point point, int& index) const
{
    const double v = PixelToValue(m_xAxis, point.x);
    // Rounds down, so a bar reaches from its index up to the next: 3.9 gives 3, where rounding
    // would give 4. The result is not limited to the data range.
    index = std::isfinite(v) ? static_cast<int>(std::floor(v)) : 0;
    return true;
}

bool Pt2Cursor1D::Map(Point point, int& index) const
{
    const gui::Rect& plot = m_window.PlotRect();
    // Above or below the plot only x counts, and this works even without values. The top and
    // bottom edges themselves belong to the plot and use the nearest-point search.
    if (point.y < plot.top || point.y > plot.bottom) {
        index = RoundIndex(PixelToValue(m_window.XAxis(), point.x));
        return true;
    }
    if (!m_values) {
        return false;
    }
    Nearest nearest;
    int hit = 0;
    for (int i = m_first; i <= m_last; ++i) {
        if (IsNoValue(m_values[i])) {
            continue;
        }
        if (nearest.Offer(point, m_window.ValueToPoint(i, m_values[i]))) {
            hit = i;
        }
    }
    if (nearest.found) {
        index = hit;
    }
    return nearest.found;
}

bool Pt2Cursor2D::Map(Point point, int& index) const
{
    if (!m_xs || !m_ys) {
        return false;
    }
    Nearest nearest;
    int hit = 0;
    for (int i = m_first; i <= m_last; ++i) {
        if (IsNoValue(m_xs[i]) || IsNoValue(m_ys[i])) {
            continue;
        }
        if (nearest.Offer(point, m_window.ValueToPoint(m_xs[i], m_ys[i]))) {
            hit = i;
        }
    }
    if (nearest.found) {
        index = hit;
    }
    return nearest.found;
}

bool Pt2Cursor3D::Map(Point point, int& index) const
{
    if (!m_xs || !m_ys || !m_keys) {
        return false;
    }
    Nearest nearest;
    int hit = 0;
    for (int i = m_first; i <= m_last; ++i) {
        if (IsNoValue(m_xs[i]) || IsNoValue(m_ys[i])) {
            continue;
        }
        // DepthValueToPoint depends on the window's current depth, so each point's key must be set
        // before its conversion.
        m_window.SetDepth(m_keys[i]);
        if (nearest.Offer(point, m_window.DepthValueToPoint(m_xs[i], m_ys[i]))) {
            hit = i;
        }
    }
    // The depth is state of the shared window; resetting it keeps the last key from shifting what
    // is converted afterwards.
    m_window.SetDepthPixel(0);
    if (nearest.found) {
        index = hit;
    }
    return nearest.found;
}

bool Pt2Cursor2Flat::Map(Point point, int& index, double& key) const
{
    // Set first, so a failed search leaves the key at -1.
    key = -1.0;
    if (m_traces.empty()) {
        return false;
    }
    Nearest nearest;
    for (const TraceRef& trace : m_traces) {
        for (int i = m_first; i <= m_last; ++i) {
            // The key is the y value here and no data values are read, so each index of each trace
            // is a candidate.
            if (nearest.Offer(point, m_window.ValueToPoint(i, trace.key))) {
                index = i;
                key = trace.key;
            }
        }
    }
    return nearest.found;
}

bool Pt2Cursor2Cascade::Map(Point point, int& index, double& key) const
{
    key = -1.0;
    Nearest nearest;
    for (const TraceRef& trace : m_traces) {
        if (!trace.values) {
            continue;
        }
        m_window.SetDepth(trace.key);
        for (int i = m_first; i <= m_last; ++i) {
            if (IsNoValue(trace.values[i])) {
                continue;
            }
            if (nearest.Offer(point, m_window.DepthValueToPoint(i, trace.values[i]))) {
                index = i;
                key = trace.key;
            }
        }
    }
    // The current trace comes last, so on equal distance a stored trace keeps the hit.
    if (m_current) {
        m_window.SetDepth(m_currentKey);
        for (int i = m_first; i <= m_last; ++i) {
            if (IsNoValue(m_current[i])) {
                continue;
            }
            if (nearest.Offer(point, m_window.DepthValueToPoint(i, m_current[i]))) {
                index = i;
                // A hit on the current trace also reports -1; only the return value tells it from
                // a search that found nothing.
                key = -1.0;
            }
        }
    }
    m_window.SetDepthPixel(0);
    return nearest.found;
}

}  // namespace k6120
