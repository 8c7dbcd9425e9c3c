/*
 * Scrolls and zooms a buffer's line window and places its cursor by turning x pixels into lines.
 * LineAt does that conversion for Drag, Zoom and PointToCursor. ButtonDown must come before Drag,
 * because it stores the window limits that the drag's shift is added to. The LineWindow is changed
 * in place, so its other users see the move directly.
 */
#include "graphs/ViewDynamics.hpp"

#include "buffers/LineWindow.hpp"
#include "graphs/SignalWindow.hpp"

#include <algorithm>
#include <cmath>

namespace k6120 {

ViewDynamics::ViewDynamics(LineWindow& window, SignalWindowDynamic& renderer) : m_window(window), m_renderer(renderer)
{
    AddRenderer(&renderer);
}

bool ViewDynamics::LineAt(int x, double& line) const
{
    const Transform* toPixel = m_renderer.XAxis().ValueToPixelTransform();
    const Transform* toValue = m_renderer.XAxis().ValueTransform();
    if (toPixel == nullptr || toValue == nullptr) {
        return false;
    }
    // The pixel mapping was applied last on the way forward, so it is undone first.
    line = toValue->Inverse(toPixel->Inverse(x));
    return std::isfinite(line);
}

void ViewDynamics::ButtonDown(gui::Point point)
{
    (void)point;
    m_pressFirst = m_window.first;
    m_pressLast = m_window.last;
}

bool ViewDynamics::Drag(gui::Point from, gui::Point to)
{
    double a = 0.0;
    double b = 0.0;
    if (!LineAt(from.x, a) || !LineAt(to.x, b)) {
        return false;
    }
    const int shift = static_cast<int>(std::lround(a - b));
    const int width = m_pressLast - m_pressFirst;
    // A window wider than the valid lines is held at min instead of giving clamp reversed bounds.
    int first = std::clamp(m_pressFirst + shift, m_window.min, std::max(m_window.min, m_window.max - width));
    if (first == m_window.first) {
        return false;
    }
    m_window.first = first;
    m_window.last = first + width;
    return true;
}

bool ViewDynamics::Zoom(gui::Point point, double factorX, double factorY)
{
    (void)factorY;
    double centre = 0.0;
    if (!(factorX > 0.0) || factorX == 1.0 || !LineAt(point.x, centre)) {
        return false;
    }
    const double first = centre - (centre - m_window.first) * factorX;
    const double last = centre + (m_window.last - centre) * factorX;
    int f = std::max(m_window.min, static_cast<int>(std::floor(first)));
    int l = std::min(m_window.max, static_cast<int>(std::ceil(last)));
    if (l - f < 1 || (f == m_window.first && l == m_window.last)) {
        return false;
    }
    m_window.first = f;
    m_window.last = l;
    return true;
}

bool ViewDynamics::PointToCursor(gui::Point point, int& line) const
{
    double at = 0.0;
    if (!LineAt(point.x, at) || m_window.max < m_window.min) {
        return false;
    }
    line = std::clamp(static_cast<int>(std::lround(at)), m_window.min, m_window.max);
    return true;
}

void ViewDynamics::SetCursor(int line)
{
    m_window.cursor = std::clamp(line, m_window.min, std::max(m_window.min, m_window.max));
    m_window.FollowCursor();
}

bool ViewDynamics::FollowTrigger(int triggerLine, int low, int high)
{
    if (triggerLine == m_lastTrigger) {
        return false;
    }
    // Remembered before clamping, so later calls with the same line leave a cursor moved in the
    // meantime alone.
    m_lastTrigger = triggerLine;
    // A reversed range (no valid line yet) keeps the cursor at its lower end instead of
    // clamping into an empty interval.
    m_window.cursor = std::max(low, std::min(triggerLine, std::max(low, high)));
    return true;
}

}  // namespace k6120
