#pragma once

#include <cstdint>

// The description of a signal at an input or a processing stage, as far as the stages of this
// layer use it: which of the two integer sampling values applies, the values, and the sample
// rate relative to the input as numerator / denominator. The signal-analysis code owns the
// record and adds its other members here when it needs them.
namespace utils {

struct SignalInfo {
    bool useSecondSampling = false;  // selects samplingValues[1] instead of samplingValues[0]
    std::int32_t samplingValues[2] = {65536, 65536};
    std::int32_t rateNumerator = 1;
    std::int32_t rateDenominator = 1;

    std::int32_t& SelectedSampling() { return samplingValues[useSecondSampling ? 1 : 0]; }
    std::int32_t SelectedSampling() const { return samplingValues[useSecondSampling ? 1 : 0]; }
};

}  // namespace utils
