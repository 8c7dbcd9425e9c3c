#pragma once

#include "analysis/OverallAccumulator.hpp"

#include <cstdint>

// The detectors of an overall value over one accumulated block, with the channel's gain g:
// 0 RMS = √(Σx²/n)·|g|; 1 peak = max(|max|, |min|)·|g|; 2 peak-to-peak = (max − min)·|g|;
// 3 crest factor = peak / RMS; 4 kurtosis = (Σx⁴/n) / (Σx²/n)²; 5 mean absolute = Σ|x|/n·|g|;
// 6 RMS·|g|·√2; 7 RMS·|g|·2√2. The two ratios of a zero signal are 0, not a division by 0.
// `known` is false for any other detector (the value is then 0).
//
// DC mode (RMS of the g-demod kind only): 2 gives the DC value (Σx/n)·g; 1 removes the DC part,
// √(value² − d²), which is 0 when rounding makes the DC part the larger.
enum OverallDetector : std::uint32_t {
    DETECTOR_RMS = 0,
    DETECTOR_PEAK = 1,
    DETECTOR_PEAK_TO_PEAK = 2,
    DETECTOR_CREST = 3,
    DETECTOR_KURTOSIS = 4,
    DETECTOR_MEAN_ABS = 5,
    DETECTOR_SCALED_PEAK = 6,
    DETECTOR_SCALED_PEAK_TO_PEAK = 7,
};

double ComputeDetectorValue(const OverallAccumulator& acc, std::uint32_t detector, double gain, std::uint32_t dcMode,
                            bool& known);
