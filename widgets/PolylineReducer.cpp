#include "widgets/PolylineReducer.hpp"

namespace widgets {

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
    m_target.DrawLines(m_pen, m_stroke);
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
