/*
 * Reduces dense curves to few drawing calls by collecting points that share a pixel column or row.
 * Add extends the pending run or closes it and starts another; Flush draws what is left. The
 * destructors flush too, so the Graphics must outlive the accumulators.
 */
#include "graphs/GdipAccumulators.hpp"

#include <algorithm>

namespace k6120 {

using gui::PointF;

namespace {
PointF At(bool vertical, int fixed, int v)
{
    return vertical ? PointF{static_cast<float>(fixed), static_cast<float>(v)}
                    : PointF{static_cast<float>(v), static_cast<float>(fixed)};
}
}  // namespace

void GdipPolylineAccumulator::PushRun()
{
    if (!m_hasRun) {
        return;
    }
    // Entry, then the extremes in the order they bound the run, then the exit.
    m_points.push_back(At(m_vertical, m_fixed, m_entry));
    if (m_runCount > 1) {
        // The far extreme comes first. Entry 5, low 2, high 8 and exit 3 give 5, 8, 2, 3; equal
        // neighbours are skipped.
        const bool rising = m_exit <= m_entry;
        const int a = rising ? m_high : m_low;
        const int b = rising ? m_low : m_high;
        if (a != m_entry) {
            m_points.push_back(At(m_vertical, m_fixed, a));
        }
        if (b != a) {
            m_points.push_back(At(m_vertical, m_fixed, b));
        }
        if (m_exit != b) {
            m_points.push_back(At(m_vertical, m_fixed, m_exit));
        }
    }
    m_hasRun = false;
}

void GdipPolylineAccumulator::Add(int x, int y)
{
    if (m_hasRun) {
        if (m_runCount == 1) {
            // The second point decides whether the run lies on a column or on a row.
            if (x == m_fixed) {
                m_vertical = true;
            } else if (y == m_entry) {
                m_vertical = false;
                m_fixed = y;
                // The run began as a column, with y in the entry. On a row the positions are x
                // values, so the extremes restart from the first point's x.
                m_entry = m_low = m_high = m_exit = m_lastOther;
            }
        }
        const bool same = m_vertical ? x == m_fixed : y == m_fixed;
        if (same) {
            const int v = m_vertical ? y : x;
            m_low = std::min(m_low, v);
            m_high = std::max(m_high, v);
            m_exit = v;
            ++m_runCount;
            return;
        }
        // The point that ends a run opens the next one, so the polyline stays connected.
        PushRun();
    }
    m_hasRun = true;
    m_vertical = true;
    m_fixed = x;
    m_lastOther = x;
    m_entry = m_low = m_high = m_exit = y;
    m_runCount = 1;
}

void GdipPolylineAccumulator::Flush()
{
    PushRun();
    if (m_points.size() >= 2) {
        m_graphics.DrawLines(m_pen, m_points);
    }
    m_points.clear();
}

void GdipColumnAccumulator::Add(int x, int y)
{
    if (m_open && x == m_x) {
        // Rows count downwards, so the smallest y is the highest point.
        m_top = std::min(m_top, y);
        return;
    }
    Flush();
    m_open = true;
    m_x = x;
    m_top = y;
}

void GdipColumnAccumulator::Flush()
{
    if (!m_open) {
        return;
    }
    m_graphics.DrawLine(m_pen, {static_cast<float>(m_x), static_cast<float>(m_baseRow)},
                        {static_cast<float>(m_x), static_cast<float>(m_top)});
    // Prevents the destructor from drawing the column twice.
    m_open = false;
}

}  // namespace k6120
