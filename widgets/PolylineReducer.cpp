#include "widgets/PolylineReducer.hpp"

#include <algorithm>

namespace widgets {

namespace {

// cairo tessellates a whole stroke at once, and a reduced series doubles back on itself in every
// column: one path of a few thousand points costs tens of milliseconds, pieces of 16 segments a
// tenth of that. Neighbouring pieces share their end point, so the line stays connected; only the
// join at a piece boundary is drawn as two butt ends. Dashed or arrowed pens keep one stroke.
constexpr std::size_t STROKE_PIECE = 16;

}  // namespace

PolylineReducer::PolylineReducer(gui::Graphics& target, const gui::GPen& pen) : m_target(target), m_pen(pen) {}

void PolylineReducer::EmitRun()
{
    AddPoint(m_entryX, m_entryY);
    AddPoint(m_minX, m_minY);
    AddPoint(m_maxX, m_maxY);
    AddPoint(m_lastX, m_lastY);
}

void PolylineReducer::StartRun(int x, int y)
{
    if (m_started) {
        EmitRun();
    } else {
        AddPoint(x, y);
        m_started = true;
    }
    m_entryX = m_lastX = m_minX = m_maxX = x;
    m_entryY = m_lastY = m_minY = m_maxY = y;
}

void PolylineReducer::Flush()
{
    if (m_started) {
        EmitRun();
    }
    if (m_points.size() >= 2) {
        DrawLines(m_points);
    }
    m_points.clear();
    m_lastX = m_lastY = m_entryX = m_entryY = NONE;
    m_started = false;
}

void PolylineReducer::DrawLines(std::span<const gui::Point> points)
{
    m_stroke.resize(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        m_stroke[i] = {static_cast<float>(points[i].x), static_cast<float>(points[i].y)};
    }
    const std::span<const gui::PointF> all(m_stroke);
    if (!m_pen.dash.empty() || m_pen.startArrow > 0 || m_pen.endArrow > 0 || all.size() <= STROKE_PIECE + 1) {
        m_target.DrawLines(m_pen, all);
        return;
    }
    for (std::size_t begin = 0; begin + 1 < all.size(); begin += STROKE_PIECE) {
        const std::size_t end = std::min(all.size(), begin + STROKE_PIECE + 1);
        m_target.DrawLines(m_pen, all.subspan(begin, end - begin));
    }
}

BarReducer::BarReducer(gui::Graphics& target, const gui::GPen& pen, int baseY)
    : m_target(target), m_pen(pen), m_baseY(baseY)
{
}

void BarReducer::DrawBar(int x, int baseY, int top)
{
    m_target.DrawLine(m_pen, {static_cast<float>(x), static_cast<float>(baseY)},
                      {static_cast<float>(x), static_cast<float>(top)});
}

}  // namespace widgets
