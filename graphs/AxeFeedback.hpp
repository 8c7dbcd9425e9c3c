#pragma once

#include <vector>

// What an axis asks for when the user drags or turns the wheel: a new range, which the feedback
// applies to its attached axes (so axes sharing one feedback move together), to a buffer's
// window or to a graph. The axes are not owned; every one listed points back to the feedback.
namespace k6120 {

class Axe;

class AxeFeedbackI {
public:
    virtual ~AxeFeedbackI() = default;
    // The request of `axis` to show low..high, in that axis's scale units.
    virtual void OnRange(Axe* axis, double low, double high) = 0;

    void SetAxes(Axe* a1, Axe* a2 = nullptr, Axe* a3 = nullptr, Axe* a4 = nullptr, Axe* a5 = nullptr,
                 Axe* a6 = nullptr);
    void AddAxes(Axe* a1, Axe* a2 = nullptr, Axe* a3 = nullptr, Axe* a4 = nullptr, Axe* a5 = nullptr,
                 Axe* a6 = nullptr);
    const std::vector<Axe*>& Axes() const { return m_axes; }

protected:
    std::vector<Axe*> m_axes;
};

// Shows the requested range on every attached axis.
class AxeFeedback : public AxeFeedbackI {
public:
    void OnRange(Axe* axis, double low, double high) override;
};

class AxeFeedbackOrdinate : public AxeFeedback {};

}  // namespace k6120
