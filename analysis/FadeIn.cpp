#include "analysis/FadeIn.hpp"

#include <cmath>
#include <numbers>

namespace SignalAnalysis {

const std::wstring_view McaMarkerLabels[MCA_MARKER_LABEL_COUNT] = {
    L"", L"fL", L"fL-fPP", L"fL+fPP", L"fRBPF-3*fL", L"fRBPF-fL", L"fRBPF", L"fRBPF+fL", L"fRBPF+3*fL",
};

void FadeIn::Start(int n)
{
    m_length = n;
    m_counter = 0;
    m_period = 2 * n;
}

void FadeIn::Apply(double* samples, int count)
{
    for (int i = 0; i < count && m_counter < m_length; ++i, ++m_counter) {
        const double phase = 2.0 * std::numbers::pi * m_counter / (m_period - 1);
        samples[i] *= (1.0 - std::cos(phase)) / 2.0;
    }
}

}  // namespace SignalAnalysis
