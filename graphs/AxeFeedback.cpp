#include "graphs/AxeFeedback.hpp"

#include "graphs/Axe.hpp"

namespace k6120 {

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
    for (Axe* axis : m_axes) {
        axis->SetVisible(low, high);
    }
}

}  // namespace k6120
