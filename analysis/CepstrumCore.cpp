/*
 * Turns blocks of N samples into a real cepstrum with one FFT plan used in both directions. Setup
 * has to succeed before Process gives anything, and a size of 0 marks the object as empty. The
 * input arrays serve twice within a block, first for the windowed signal and then for its log
 * spectrum. GetMagnitude reads what the last inverse transform left in the output arrays.
 */
#include "analysis/CepstrumCore.hpp"

#include "analysis/FftComplex.hpp"
#include "analysis/WindowVector.hpp"
#include "units/MeasWindow.hpp"

#include <algorithm>
#include <cmath>

namespace SignalAnalysis {

bool LinesToTransformSize(std::int32_t lines, int& n)
{
    constexpr std::int64_t MAX_SIZE = std::int64_t{1} << 24;
    if (lines < 1) {
        return false;
    }
    // 2.56 samples per line, computed exactly as 256 × lines / 100 rounded up.
    const std::int64_t samples = (256 * static_cast<std::int64_t>(lines) + 99) / 100;
    // 800 lines need 2048 samples and get a size of 2048; 801 lines need 2051 and so get 4096.
    const std::int64_t size = PowerOfTwo(CeilLog2(static_cast<std::uint64_t>(samples)));
    if (size > MAX_SIZE) {
        return false;
    }
    n = static_cast<int>(size);
    return true;
}

void CepstrumCore::Free()
{
    size = 0;
    plan.Free();
    inReal.clear();
    inImag.clear();
    outReal.clear();
    outImag.clear();
    window.clear();
    averager.Free();
}

void CepstrumCore::Setup(std::int32_t lineSetting, const k6120::MeasWindow* windowSettings, double period,
                         std::int64_t start, double windowGain, std::uint32_t count)
{
    Free();
    int n = 0;
    if (!LinesToTransformSize(lineSetting, n)) {
        return;
    }
    plan.Init(FloorLog2(static_cast<std::uint64_t>(n)));
    if (!plan.HasSpec()) {
        return;
    }
    // The size is set only once the plan exists, so a failed Init leaves the object empty.
    size = n;
    samplePeriod = period;
    startIndex = start;
    gain = windowGain;
    const auto sized = static_cast<std::size_t>(n);
    inReal.assign(sized, 0.0);
    inImag.assign(sized, 0.0);
    outReal.assign(sized, 0.0);
    outImag.assign(sized, 0.0);
    if (windowSettings != nullptr && windowSettings->GetType() != SPEC_WINDOW_RECTANGULAR) {
        window.resize(sized);
        FillWindow(*windowSettings, window.data(), n, samplePeriod, startIndex);
        // With the gain folded into the window, Process multiplies once per sample; without a
        // window it applies the gain itself.
        for (double& w : window) {
            w *= gain;
        }
    }
    averager.Setup(n, count, 0, false);
}

bool CepstrumCore::Process(const double* x)
{
    if (size == 0) {
        return false;
    }
    if (static_cast<int>(window.size()) == size) {
        for (int i = 0; i < size; ++i) {
            inReal[i] = x[i] * window[i];
        }
    } else if (gain == 1.0) {
        std::copy_n(x, size, inReal.begin());
    } else {
        for (int i = 0; i < size; ++i) {
            inReal[i] = x[i] * gain;
        }
    }
    std::fill(inImag.begin(), inImag.end(), 0.0);
    if (!plan.Forward(inReal.data(), inImag.data(), outReal.data(), outImag.data())) {
        return false;
    }
    for (int i = 0; i < size; ++i) {
        inReal[i] = std::hypot(outReal[i], outImag[i]);
    }
    // The averager takes linear magnitudes, so it has to run before the logarithm.
    averager.AddEnergy(inReal.data());
    Log10Shifted(inReal.data(), size);
    if (!plan.Inverse(inReal.data(), inImag.data(), outReal.data(), outImag.data())) {
        return false;
    }
    if (size > 1) {
        outReal[0] = outReal[1];
        outImag[0] = outImag[1];
    }
    return true;
}

void CepstrumCore::GetMagnitude(double* out, int n) const
{
    // Entries of out beyond N stay as the caller left them.
    const int m = std::min(n, size);
    for (int i = 0; i < m; ++i) {
        out[i] = std::hypot(outReal[i], outImag[i]);
    }
}

}  // namespace SignalAnalysis
