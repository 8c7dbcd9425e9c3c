/*
 * Derives one detector value from the sums and extremes of a block, then optionally replaces it by
 * the DC part or removes that part.
 */
#include "processors/OverallDetectors.hpp"

#include <algorithm>
#include <cmath>

double ComputeDetectorValue(const OverallAccumulator& acc, std::uint32_t detector, double gain, std::uint32_t dcMode,
                            bool& known)
{
    // The detector is unsigned, so the upper bound alone covers the whole range.
    known = detector <= DETECTOR_SCALED_PEAK_TO_PEAK;
    if (!known || acc.n == 0) {
        return 0.0;
    }
    const double n = static_cast<double>(acc.n);
    const double g = std::fabs(gain);
    const double meanSquare = acc.sumSquares / n;
    const double rms = std::sqrt(meanSquare);
    const double peak = std::max(std::fabs(acc.maximum), std::fabs(acc.minimum));
    double value = 0.0;
    switch (detector) {
    case DETECTOR_RMS: value = rms * g; break;
    case DETECTOR_PEAK: value = peak * g; break;
    case DETECTOR_PEAK_TO_PEAK: value = (acc.maximum - acc.minimum) * g; break;
    case DETECTOR_CREST: value = rms > 0.0 ? peak / rms : 0.0; break;
    case DETECTOR_KURTOSIS: value = meanSquare > 0.0 ? (acc.sumFourth / n) / (meanSquare * meanSquare) : 0.0; break;
    case DETECTOR_MEAN_ABS: value = acc.sumAbs / n * g; break;
    case DETECTOR_SCALED_PEAK: value = rms * g * 1.4142135623730951; break;
    case DETECTOR_SCALED_PEAK_TO_PEAK: value = rms * g * 2.0 * 1.4142135623730951; break;
    default: break;
    }
    // Mode 2 discards the detector value and uses the signed gain, so the DC value keeps its sign.
    // Mode 1 subtracts squares: a value of 5 with a DC part of 3 gives sqrt(25 - 9) = 4.
    if (dcMode == 2) {
        value = acc.sum / n * gain;
    } else if (dcMode == 1) {
        const double d = acc.sum / n * gain;
        value = std::sqrt(std::max(value * value - d * d, 0.0));
    }
    return value;
}
