#pragma once

#include "analysis/IppSpec.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Time-domain high-pass, integration and low-pass filters: cascades of five biquads read from
// the coefficient files of the "KM7coef" folder, each file holding designs for many cut-offs made
// at 65536 Hz. The design nearest to 65536 × fc / fs is used and the output is scaled for the
// actual rate. Also the fixed 0.1 Hz DC blocker.
namespace SignalAnalysis {

// Numbers of one coefficient line: a number starts at a digit, "+" or "-" and runs over digits,
// signs and "."; every other character separates; at most `maxCount` numbers are taken. There is
// no exponent form: "1e-3" gives 1 and −3.
std::vector<double> ParseCoefficientNumbers(std::string_view line, std::size_t maxCount = 6);

class IirIntegrator {
public:
    static constexpr int SECTIONS = 5;
    static constexpr double DESIGN_RATE = 65536.0;

    IirIntegrator() = default;
    IirIntegrator(const IirIntegrator&) = delete;
    IirIntegrator& operator=(const IirIntegrator&) = delete;

    // kind 0 high-pass ("HP.txt"), 1 single ("IHP.txt"), 2 double integration ("IIHP.txt").
    // The integrations multiply the output by gain × (65536 / fs) per integration.
    bool SetupIntegration(double fs, double fc, std::int32_t kind, double gain1, double gain2);
    // "LP.txt"; needs fc > 0 and fs / fc > 2.5.
    bool SetupLowPass(double fs, double fc);
    // The block of exactly this normalised frequency.
    bool SetupFromFile(const std::wstring& path, double normalisedFrequency);

    // dst = src × inputScale, filtered (state carried over), × outputScale. False without state.
    bool Filter(const double* src, double* dst, int n);
    bool FilterInPlace(double* p, int n) { return Filter(p, p, n); }

    // Reads the block for normalised frequency f into the coefficients and scales: the exact
    // block, else (with nearestAllowed) the nearer of the two around f (the later when equally
    // near), the first below the first block and the last above the last.
    bool LoadCoefficients(const std::wstring& path, double f, bool nearestAllowed);
    // Every b0 and a0 of 0 becomes 1; then the cascade starts with a zero delay line.
    bool InitState();
    void Free() { m_state.Free(); }

    bool HasState() const { return m_state.HasState(); }
    std::int32_t GetKind() const { return m_kind; }
    double GetGainFactor() const { return m_gainFactor; }
    double GetInputScale() const { return m_inputScale; }
    double GetOutputScale() const { return m_outputScale; }
    // The normalised cut-off of the block loaded last.
    double GetLoadedFrequency() const { return m_loadedFrequency; }
    const std::array<double, 6 * SECTIONS>& GetCoefficients() const { return m_coefficients; }

private:
    std::int32_t m_kind = 0;
    double m_gainFactor = 1.0;
    double m_inputScale = 1.0;
    double m_outputScale = 1.0;
    double m_loadedFrequency = 0.0;
    std::array<double, 6 * SECTIONS> m_coefficients{};
    IirState m_state;
};

// H(z) = (1 − z⁻¹) / (1 − a·z⁻¹), a 0.1 Hz high-pass designed for 32768, 65536 or 196608 Hz.
class DcBlocker {
public:
    // The pole for a sample rate: up to 32768, up to 65536, above.
    static double PoleFor(double sampleRate);

    void Setup(double sampleRate);
    void Bind(int length, double* buffer, double sampleRate);
    bool Filter(double* buffer, int n) { return m_state.FilterInPlace(buffer, n); }
    bool FilterBound() { return m_buffer != nullptr && m_state.FilterInPlace(m_buffer, m_length); }

private:
    std::int32_t m_length = 0;
    double* m_buffer = nullptr;
    IirState m_state;
};

}  // namespace SignalAnalysis
