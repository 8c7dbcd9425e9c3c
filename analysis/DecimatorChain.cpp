#include "analysis/DecimatorChain.hpp"

#include "analysis/StageFilterTables.hpp"
#include "utils/SampleRateSteps.hpp"

#include <algorithm>
#include <span>

namespace SignalAnalysis {

namespace {

constexpr int TOP_RATE_OUTPUT = 196608;  // 3 × 65536: its band is limited to 90000 Hz, not rate / 2.56
constexpr float TOP_RATE_LOW_PASS = 90000.0f;

std::span<const double> TapsFor(int factor)
{
    if (factor == 3)
        return {kDecimationTaps3.data(), kDecimationTaps3.size()};
    return {kDecimationTaps2.data(), kDecimationTaps2.size()};
}

int DelayFor(int factor) { return factor == 3 ? DECIMATION_DELAY_3 : DECIMATION_DELAY_2; }

// The FIR low-pass of a resampling stage: band limited to the rate after decimation by the
// factor, and the filter's group delay added in reference samples.
void ApplyLowPass(SignalStage& stage, int factor)
{
    const int reduced = stage.RateField() / factor;
    const float limit = reduced == TOP_RATE_OUTPUT ? TOP_RATE_LOW_PASS : static_cast<float>(reduced) / 2.56f;
    float& lowPass = stage.LowPassField();
    lowPass = std::min(lowPass, limit);
    if (stage.ratioDenominator != 0)
        stage.delay += DelayFor(factor) * stage.ratioNumerator / stage.ratioDenominator;
}

// Factors of source / target (all 3s, then all 2s); false when target is not source / 2^i / 3^j.
bool FactorsOf(int source, int target, std::vector<int>& factors)
{
    factors.clear();
    if (source <= 0 || target <= 0)
        return false;
    return GetDecimationFactors(source, target, factors);
}

}  // namespace

bool FilterDecimator::Setup(const SignalStage* parent, int factor)
{
    m_setUp = false;
    if (parent == nullptr || (factor != 2 && factor != 3))
        return false;
    m_parent = parent;
    m_factor = factor;
    m_firStage = SignalStage{};
    m_firStage.CopyFrom(parent);
    ApplyLowPass(m_firStage, factor);
    m_fir.Setup(TapsFor(factor), factor, parent->length);

    m_stage = SignalStage{};
    m_stage.CopyFrom(&m_firStage);
    m_stage.RateField() /= factor;
    m_stage.length = parent->length / factor;
    m_stage.ReduceRatio(factor);
    // A block not divisible by the factor gives one more output now and then.
    m_output.assign(static_cast<std::size_t>(m_fir.MaxOutput(std::max(parent->length, parent->outputCount))), 0.0);
    m_stage.output = m_output.data();
    m_stage.outputCount = 0;
    m_setUp = true;
    return true;
}

void FilterDecimator::Process()
{
    if (!m_setUp || m_parent->output == nullptr)
        return;
    const int n = m_parent->outputCount;
    if (static_cast<std::size_t>(m_fir.MaxOutput(n)) > m_output.size())
        m_output.resize(static_cast<std::size_t>(m_fir.MaxOutput(n)));
    m_stage.output = m_output.data();
    m_stage.firstKept = m_fir.NextKept();
    m_stage.outputCount = m_fir.Process(m_parent->output, n, m_output.data());
}

bool FilterInterpolator::Setup(const SignalStage* parent, int factor)
{
    m_setUp = false;
    if (parent == nullptr || (factor != 2 && factor != 3))
        return false;
    m_parent = parent;
    m_factor = factor;
    m_upStage = SignalStage{};
    m_upStage.CopyFrom(parent);
    m_upStage.RateField() *= factor;
    m_upStage.length = parent->length * factor;
    if (m_upStage.ratioNumerator % factor == 0)
        m_upStage.ratioNumerator /= factor;
    else
        m_upStage.ratioDenominator *= factor;

    m_stage = SignalStage{};
    m_stage.CopyFrom(&m_upStage);
    ApplyLowPass(m_stage, factor);
    m_fir.Setup(TapsFor(factor), factor, parent->length);
    m_output.assign(static_cast<std::size_t>(std::max(parent->length, parent->outputCount)) * factor, 0.0);
    m_stage.output = m_output.data();
    m_stage.outputCount = 0;
    m_setUp = true;
    return true;
}

void FilterInterpolator::Process()
{
    if (!m_setUp || m_parent->output == nullptr)
        return;
    const int n = m_parent->outputCount;
    if (static_cast<std::size_t>(n) * m_factor > m_output.size())
        m_output.resize(static_cast<std::size_t>(n) * m_factor);
    m_fir.Process(m_parent->output, n, m_output.data());
    m_stage.output = m_output.data();
    m_stage.outputCount = n * m_factor;
}

void DecimatorChain::SetRoot(const SignalStage* root)
{
    m_decimators.clear();
    m_root = root;
}

const SignalStage* DecimatorChain::GetOrCreate(const SignalStage* parent, int factor)
{
    for (const auto& decimator : m_decimators)
        if (decimator->GetParent() == parent && decimator->GetFactor() == factor)
            return &decimator->GetStage();
    auto decimator = std::make_shared<FilterDecimator>();
    if (!decimator->Setup(parent, factor))
        return nullptr;
    m_decimators.push_back(decimator);
    return &decimator->GetStage();
}

bool DecimatorChain::BuildTo(const SignalStage& target, const SignalStage*& out)
{
    if (m_root == nullptr)
        return false;
    return BuildToRate(m_root->envelope ? target.envelopeRate : target.rate, out);
}

bool DecimatorChain::BuildTo(const SignalRequest& target, const SignalStage*& out)
{
    if (m_root == nullptr)
        return false;
    return BuildToRate(m_root->envelope ? target.envelopeRate : target.rate, out);
}

bool DecimatorChain::BuildToRate(int targetRate, const SignalStage*& out)
{
    std::vector<int> factors;
    if (m_root == nullptr || !FactorsOf(m_root->ChainRate(), targetRate, factors))
        return false;
    const SignalStage* stage = m_root;
    for (int factor : factors) {
        stage = GetOrCreate(stage, factor);
        if (stage == nullptr)
            return false;
    }
    out = stage;
    return true;
}

void DecimatorChain::ProcessAll()
{
    for (const auto& decimator : m_decimators)
        decimator->Process();
}

void InterpolatorChain::SetRoot(const SignalStage* root)
{
    m_interpolators.clear();
    m_root = root;
}

const SignalStage* InterpolatorChain::GetOrCreate(const SignalStage* parent, int factor)
{
    for (const auto& interpolator : m_interpolators)
        if (interpolator->GetParent() == parent && interpolator->GetFactor() == factor)
            return &interpolator->GetStage();
    auto interpolator = std::make_shared<FilterInterpolator>();
    if (!interpolator->Setup(parent, factor))
        return nullptr;
    m_interpolators.push_back(interpolator);
    return &interpolator->GetStage();
}

bool InterpolatorChain::BuildTo(const SignalStage& target, const SignalStage*& out)
{
    if (m_root == nullptr)
        return false;
    return BuildToRate(m_root->envelope ? target.envelopeRate : target.rate, out);
}

bool InterpolatorChain::BuildTo(const SignalRequest& target, const SignalStage*& out)
{
    if (m_root == nullptr)
        return false;
    return BuildToRate(m_root->envelope ? target.envelopeRate : target.rate, out);
}

bool InterpolatorChain::BuildToRate(int targetRate, const SignalStage*& out)
{
    std::vector<int> factors;
    if (m_root == nullptr)
        return false;
    const int rate = m_root->envelope ? m_root->envelopeRate : m_root->rate;
    if (!FactorsOf(targetRate, rate, factors))
        return false;
    const SignalStage* stage = m_root;
    for (auto it = factors.rbegin(); it != factors.rend(); ++it) {
        stage = GetOrCreate(stage, *it);
        if (stage == nullptr)
            return false;
    }
    out = stage;
    return true;
}

void InterpolatorChain::ProcessAll()
{
    for (const auto& interpolator : m_interpolators)
        interpolator->Process();
}

}  // namespace SignalAnalysis
