#pragma once

#include "analysis/IppSpec.hpp"

#include <cstdint>
#include <memory>

// The transform holders of the processors: the complex FFT of two real channels (or one channel
// with a zero imaginary part) and the forward real transform of any block length, both following
// the instrument's phase-sign flag; with the small numeric helpers they share.
namespace SignalAnalysis {

// The phase-sign flag: the global "angles counting" setting, read as off while the machine-model
// animation (app 12) is the current app. When on, every forward spectrum is conjugated.
bool ConjugatesSpectra();

// Complex FFT on split arrays, forward divided by n, inverse unscaled. Any length n ≥ 1 is
// transformed exactly (the plan is made for n itself, never for a neighbouring power of two).
class FftComplex {
public:
    // Plans n when it differs from the current size; false when n < 1 or no plan can be made.
    bool SetSize(int n);
    bool Forward(const double* inReal, const double* inImag, double* outReal, double* outImag, int n);
    // In place; with the phase-sign flag the imaginary input is negated first.
    bool Inverse(double* real, double* imag, int n);
    void Free();
    int GetSize() const { return m_size; }
    int GetOrder() const { return m_order; }

private:
    std::int32_t m_size = 0;
    std::int32_t m_order = 0;
    ComplexFftState m_plan;
};

// Forward real transform of any length: the FFT for powers of two, the DFT otherwise. The output
// is the packed spectrum of IppSpec (re, im per line for lines 0 … n/2), divided by n.
class FftAnySize {
public:
    bool SetSize(int n);
    bool Forward(const double* input, double* complexOut, int n);
    int GetSize() const { return m_size; }
    // True when the current transform is the power-of-two FFT.
    bool UsesFft() const { return m_usesFft; }

private:
    std::int32_t m_size = 0;
    bool m_usesFft = false;
    std::unique_ptr<IppSpec> m_transform;
};

// When the minimum is not above 0 the values are first lifted by −minimum (when negative) and
// then by 1e-6; then every value becomes its base-10 logarithm.
void Log10Shifted(double* values, int n);
inline double Square(double x) { return x * x; }
// 2^k.
inline std::int64_t PowerOfTwo(int k) { return std::int64_t{1} << k; }
// The smallest k with 2^k ≥ n (0 for n ≤ 1), at most 32.
int CeilLog2(std::uint64_t n);
// k for n = 2^k; for other n the largest k with 2^k < n (0 for n ≤ 1).
int FloorLog2(std::uint64_t n);

}  // namespace SignalAnalysis
