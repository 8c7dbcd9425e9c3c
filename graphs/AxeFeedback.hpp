#pragma once

#include <vector>

// What an axis asks for when the user drags or turns the wheel: a new range, which the feedback
// applies to its attached axes (so axes sharing one feedback move together), to a buffer's
// window or to a graph. The axes, the line window and the graph are not owned; every attached
// axis points back to the feedback.
namespace k6120 {

class Axe;
class CGraph;
struct LineWindow;

class AxeFeedbackI {
public:
    virtual ~AxeFeedbackI() = default;
    // The request of `axis` to show low..high, in that axis's scale units.
    virtual void OnRange(Axe* axis, double low, double high) = 0;

    // The list becomes exactly the given axes, in order.
    void SetAxes(Axe* a1, Axe* a2 = nullptr, Axe* a3 = nullptr, Axe* a4 = nullptr, Axe* a5 = nullptr,
                 Axe* a6 = nullptr);
    void AddAxes(Axe* a1, Axe* a2 = nullptr, Axe* a3 = nullptr, Axe* a4 = nullptr, Axe* a5 = nullptr,
                 Axe* a6 = nullptr);
    const std::vector<Axe*>& Axes() const { return m_axes; }

protected:
    std::vector<Axe*> m_axes;
};

// Shows the requested range on every attached axis: shifted into the full range keeping its
// width, then clipped to it.
class AxeFeedback : public AxeFeedbackI {
public:
    void OnRange(Axe* axis, double low, double high) override;
};

// Ordinates and orbit axes.
class AxeFeedbackOrdinate : public AxeFeedback {};

// An abscissa over lines: the range becomes the line window's first and last shown line (whole
// lines, clamped to the valid lines), and every attached axis shows that window. A speed-controlled
// measurement showing all its lines rounds the axis end.
class AxeFeedbackAbscissa : public AxeFeedback {
public:
    void SetTarget(LineWindow* window, bool speedControlled);
    void OnRange(Axe* axis, double low, double high) override;
    LineWindow* Target() const { return m_window; }

private:
    LineWindow* m_window = nullptr;
    bool m_speedControlled = false;
};

// A trend time axis: the range goes to the graph's SetTimeRange (seconds after the data start).
class AxeFeedbackTrend : public AxeFeedback {
public:
    void SetTarget(CGraph* graph) { m_graph = graph; }
    void OnRange(Axe* axis, double low, double high) override;

private:
    CGraph* m_graph = nullptr;
};

}  // namespace k6120
