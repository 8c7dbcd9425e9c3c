#include "analysis/RateConverter.hpp"

namespace SignalAnalysis {

void RateConverter::Setup(int sourceRate, int targetRate, const std::vector<double>& samples)
{
    m_decimators.reset();
    m_interpolators.reset();
    m_output = nullptr;
    m_input = std::make_unique<SignalStage>();
    m_input->rate = sourceRate;
    m_input->lowPass = static_cast<float>(sourceRate);
    m_input->length = static_cast<int>(samples.size());
    m_input->output = samples.data();
    m_input->outputCount = static_cast<int>(samples.size());
    m_inputStage = m_input.get();

    SignalStage target = *m_input;
    target.parent = nullptr;
    target.rate = targetRate;
    target.lowPass = static_cast<float>(targetRate);

    const SignalStage* out = nullptr;
    if (targetRate < sourceRate) {
        m_decimators = std::make_unique<DecimatorChain>();
        m_decimators->SetRoot(m_inputStage);
        if (m_decimators->BuildTo(target, out))
            m_output = out;
    } else if (targetRate > sourceRate) {
        m_interpolators = std::make_unique<InterpolatorChain>();
        m_interpolators->SetRoot(m_inputStage);
        if (m_interpolators->BuildTo(target, out))
            m_output = out;
    } else {
        m_output = m_inputStage;
    }
}

void RateConverter::Process()
{
    if (m_output == nullptr)
        return;
    if (m_decimators)
        m_decimators->ProcessAll();
    if (m_interpolators)
        m_interpolators->ProcessAll();
}

std::vector<double> RateConverter::Output() const
{
    if (m_output == nullptr || m_output->output == nullptr)
        return {};
    return std::vector<double>(m_output->output, m_output->output + m_output->outputCount);
}

}  // namespace SignalAnalysis
