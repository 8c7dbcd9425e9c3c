#include "analysis/SignalStage.hpp"

namespace SignalAnalysis {

namespace {

// A low-pass corner of 0, or one at or above rate / 2.5 (in float), asks for no low-pass.
bool LowPassMatches(float requested, int requestRate, float stageCorner)
{
    return requested == 0.0f || requested >= static_cast<float>(requestRate) / 2.5f || requested == stageCorner;
}

}  // namespace

void SignalStage::CopyFrom(const SignalStage* from)
{
    parent = from;
    if (from == nullptr)
        return;
    const double* keptOutput = output;
    const int keptCount = outputCount;
    *this = *from;
    parent = from;
    output = keptOutput;
    outputCount = keptCount;
}

bool SignalStage::SameFilter(const SignalRequest& request) const
{
    return highPass == request.highPass && integration == request.integration;
}

bool SignalStage::MatchesLowPass(const SignalRequest& request) const
{
    return LowPassMatches(request.lowPass, request.rate, lowPass);
}

bool SignalStage::SameEnvelopeFilter(const SignalRequest& request) const
{
    return envelopeHighPass == request.envelopeHighPass && envelopeIntegration == request.envelopeIntegration;
}

bool SignalStage::MatchesEnvelopeLowPass(const SignalRequest& request) const
{
    return LowPassMatches(request.envelopeLowPass, request.envelopeRate, envelopeLowPass);
}

int SignalStage::ChainRate() const
{
    if (envelope)
        return envelopeRate;
    if (tolvekRatio > 1)
        return rate / tolvekRatio;
    return rate;
}

StageClock ClockOf(const SignalStage& stage)
{
    const auto reference = [](const SignalStage& s) {
        return s.ratioDenominator != 0 ? static_cast<double>(s.ratioNumerator) / s.ratioDenominator : 1.0;
    };
    if (stage.parent == nullptr)
        return StageClock{0.0, reference(stage)};
    StageClock clock = ClockOf(*stage.parent);
    const double step = reference(stage);
    if (step > clock.step)
        clock.first += stage.firstKept * clock.step;
    clock.step = step;
    return clock;
}

void SignalStage::ReduceRatio(int factor)
{
    if (factor <= 1)
        return;
    if (ratioDenominator % factor == 0)
        ratioDenominator /= factor;
    else
        ratioNumerator *= factor;
}

}  // namespace SignalAnalysis
