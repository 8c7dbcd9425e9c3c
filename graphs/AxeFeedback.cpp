/*
 * Passes a range request from one axis on to what it controls. The base version hands the same
 * range to each attached axis; the abscissa version first turns it into whole lines of a line
 * window, and the trend version forwards it to a graph. Both of these fall back to the base
 * version while their target is not set.
 */
#include "graphs/AxeFeedback.hpp"

#include "buffers/LineWindow.hpp"
#include "graphs/Axe.hpp"
#include "graphs/CGraph.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace k6120 {

namespace {

// A whole line from an axis value; NaN gives 0 and the rest saturates.
std::int32_t RoundLine(double value)
{
    if (std::isnan(value)) {
        return 0;
    }
    // Clamping happens while the value is still a double, because casting a double outside the
    // int32 range is undefined.
    return static_cast<std::int32_t>(std::clamp(std::round(value), double(std::numeric_limits<std::int32_t>::min()),
                                                double(std::numeric_limits<std::int32_t>::max())));
}

}  // namespace

void AxeFeedbackI::SetAxes(Axe* a1, Axe* a2, Axe* a3, Axe* a4, Axe* a5, Axe* a6)
{
    m_axes.clear();
    AddAxes(a1, a2, a3, a4, a5, a6);
}

void AxeFeedbackI::AddAxes(Axe* a1, Axe* a2, Axe* a3, Axe* a4, Axe* a5, Axe* a6)
{
    for (Axe* axis : {a1, a2, a3, a4, a5, a6}) {
        if (axis != nullptr) {
            m_axes.push_back(axis);
            axis->SetFeedback(this);
        }
    }
}

void AxeFeedback::OnRange(Axe*, double low, double high)
{
    // Each axis shifts the range into its full range keeping the width, then clips it.
    for (Axe* axis : m_axes) {
        axis->SetVisible(low, high);
    }
}

void AxeFeedbackAbscissa::SetTarget(LineWindow* window, bool speedControlled)
{
    m_window = window;
    m_speedControlled = speedControlled;
}

void AxeFeedbackAbscissa::OnRange(Axe* axis, double low, double high)
{
    if (m_window == nullptr || m_axes.empty()) {
        AxeFeedback::OnRange(axis, low, high);
        return;
    }
    // Back from the axis scale to lines through the first axis's chain.
    const Transform* scale = m_axes.front()->ScaleTransform();
    double first = scale ? scale->Inverse(low) : low;
    double last = scale ? scale->Inverse(high) : high;
    // A chain that falls with rising values returns the ends in reverse order, and the window
    // needs first at or below last.
    if (first > last) {
        std::swap(first, last);
    }
    m_window->first = RoundLine(first);
    m_window->last = RoundLine(last);
    m_window->Clamp();
    const bool all = m_window->first == m_window->min && m_window->last == m_window->max;
    for (Axe* attached : m_axes) {
        attached->SetFixedTopRoundUp(m_speedControlled && all);
        attached->SetRange(m_window->first, m_window->last);
    }
}

void AxeFeedbackTrend::OnRange(Axe* axis, double low, double high)
{
    if (m_graph == nullptr) {
        AxeFeedback::OnRange(axis, low, high);
        return;
    }
    m_graph->SetTimeRange(low, high);
}

}  // namespace k6120
