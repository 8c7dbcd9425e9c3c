#pragma once

#include "analysis/DecimatorChain.hpp"
#include "analysis/SignalStage.hpp"

#include <memory>
#include <vector>

// Takes a block of samples from one integer rate to another through the decimation or
// interpolation chain (rates related by factors of 2 and 3 only; otherwise there is no output).
namespace SignalAnalysis {

class RateConverter {
public:
    // The samples are read at each Process; they must outlive the converter's use.
    void Setup(int sourceRate, int targetRate, const std::vector<double>& samples);
    void Process();
    std::vector<double> Output() const;
    bool HasOutput() const { return m_output != nullptr; }

private:
    std::unique_ptr<DecimatorChain> m_decimators;
    std::unique_ptr<InterpolatorChain> m_interpolators;
    const SignalStage* m_inputStage = nullptr;
    const SignalStage* m_output = nullptr;
    std::unique_ptr<SignalStage> m_input;
};

}  // namespace SignalAnalysis
