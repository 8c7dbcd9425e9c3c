#include "analysis/FftComplex.hpp"

#include "instrument/Instrument.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "units/ValueConversion.hpp"
#include "utils/Logger.hpp"

#include <algorithm>
#include <cmath>

namespace SignalAnalysis {

namespace {
constexpr std::int32_t MODEL_ANIMATION_APP = 12;
}

bool ConjugatesSpectra()
{
    return globals.anglesCounting && GetInstrument().GetCurrentApp() != MODEL_ANIMATION_APP;
}

// ---- FftComplex ------------------------------------------------------------------------------

bool FftComplex::SetSize(int n)
{
    if (n < 1) {
        appLog.WriteFormatted(0, L"FftComplex::SetSize invalid size %d", n);
        return false;
    }
    if (n == m_size && m_plan.HasSpec()) {
        return true;
    }
    m_plan.InitLength(n);
    if (!m_plan.HasSpec()) {
        appLog.WriteFormatted(0, L"FftComplex::SetSize no plan for size %d", n);
        m_size = 0;
        m_order = 0;
        return false;
    }
    m_size = n;
    m_order = FloorLog2(static_cast<std::uint64_t>(n));
    return true;
}

bool FftComplex::Forward(const double* inReal, const double* inImag, double* outReal, double* outImag, int n)
{
    if (!SetSize(n) || !m_plan.Forward(inReal, inImag, outReal, outImag)) {
        return false;
    }
    if (ConjugatesSpectra()) {
        for (int i = 0; i < n; ++i) {
            outImag[i] = -outImag[i];
        }
    }
    return true;
}

bool FftComplex::Inverse(double* real, double* imag, int n)
{
    if (!SetSize(n) || real == nullptr || imag == nullptr) {
        return false;
    }
    if (ConjugatesSpectra()) {
        for (int i = 0; i < n; ++i) {
            imag[i] = -imag[i];
        }
    }
    return m_plan.InverseInPlace(real, imag);
}

void FftComplex::Free()
{
    m_plan.Free();
    m_size = 0;
    m_order = 0;
}

// ---- FftAnySize ------------------------------------------------------------------------------

bool FftAnySize::SetSize(int n)
{
    if (n == m_size && m_transform != nullptr && m_transform->HasSpec()) {
        return true;
    }
    m_transform.reset();
    m_size = 0;
    m_usesFft = false;
    if (n < 1) {
        appLog.WriteFormatted(0, L"FftAnySize::SetSize invalid size %d", n);
        return false;
    }
    if (k6120::IsPowerOfTwo(static_cast<unsigned long long>(n))) {
        m_transform = std::make_unique<IppFftR>(FloorLog2(static_cast<std::uint64_t>(n)));
        m_usesFft = true;
    } else {
        m_transform = std::make_unique<IppDftR>(n);
    }
    if (!m_transform->HasSpec()) {
        appLog.WriteFormatted(0, L"FftAnySize::SetSize no plan for size %d", n);
        m_transform.reset();
        m_usesFft = false;
        return false;
    }
    m_size = n;
    return true;
}

bool FftAnySize::Forward(const double* input, double* complexOut, int n)
{
    if (!SetSize(n) || !m_transform->Forward(input, complexOut)) {
        return false;
    }
    if (ConjugatesSpectra()) {
        const int count = m_transform->GetOutputLength();
        for (int i = 1; i < count; i += 2) {
            complexOut[i] = -complexOut[i];
        }
    }
    return true;
}

// ---- helpers ---------------------------------------------------------------------------------

void Log10Shifted(double* values, int n)
{
    if (n <= 0) {
        return;
    }
    const double minimum = *std::min_element(values, values + n);
    if (!(minimum > 0.0)) {
        // Two steps, as the values are first lifted to 0 and then above it.
        const double lift = minimum < 0.0 ? -minimum : 0.0;
        for (int i = 0; i < n; ++i) {
            values[i] = (values[i] + lift) + 1e-6;
        }
    }
    for (int i = 0; i < n; ++i) {
        values[i] = std::log10(values[i]);
    }
}

int CeilLog2(std::uint64_t n)
{
    int k = 0;
    while (k < 32 && (std::uint64_t{1} << k) < n) {
        ++k;
    }
    return k;
}

int FloorLog2(std::uint64_t n)
{
    if (n <= 1) {
        return 0;
    }
    int k = 0;
    while ((std::uint64_t{1} << (k + 1)) <= n && k < 63) {
        ++k;
    }
    // For a power of two this is its exponent; otherwise the largest k with 2^k < n.
    return k;
}

}  // namespace SignalAnalysis
