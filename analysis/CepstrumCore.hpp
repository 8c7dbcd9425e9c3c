#pragma once

#include "analysis/BlockAverager.hpp"
#include "analysis/IppSpec.hpp"

#include <cstdint>
#include <vector>

namespace k6120 {
class MeasWindow;
}

// The real cepstrum of one channel: window, complex FFT (1/N), magnitude averaged as RMS over
// the averaging count, base-10 logarithm, unscaled inverse FFT; quefrency 0 takes the value of
// quefrency 1.
namespace SignalAnalysis {

// The transform size N of a cepstrum of `lines` lines: the smallest power of two holding
// 2.56 × lines samples; false for a line count below 1 or above 2^24 / 2.56.
bool LinesToTransformSize(std::int32_t lines, int& n);

class CepstrumCore {
public:
    // An absent or unknown line setting leaves the object empty (size 0, no window, averager
    // freed). A window other than rectangular is filled for N samples and multiplied by gain.
    void Setup(std::int32_t lineSetting, const k6120::MeasWindow* windowSettings, double samplePeriod,
               std::int64_t startIndex, double gain, std::uint32_t count);
    // One block of N samples; false when the object is empty.
    bool Process(const double* block);
    // |cepstrum| of the last block over min(n, N) values.
    void GetMagnitude(double* out, int n) const;
    void Free();

    int GetSize() const { return size; }
    const std::vector<double>& GetWindow() const { return window; }

private:
    int size = 0;
    ComplexFftState plan;
    std::vector<double> inReal;
    std::vector<double> inImag;
    std::vector<double> outReal;
    std::vector<double> outImag;
    std::vector<double> window;  // N values, or empty for none
    std::int64_t startIndex = 0;
    double samplePeriod = 0.0;
    double gain = 1.0;
    BlockAverager averager;
};

}  // namespace SignalAnalysis
