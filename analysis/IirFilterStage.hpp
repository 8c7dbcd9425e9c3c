#pragma once

#include "analysis/SignalStage.hpp"
#include "analysis/StageKernels.hpp"

#include <array>
#include <complex>
#include <string>
#include <vector>

// A stage that high-passes, integrates once or twice, or low-passes its parent with a cascade of
// five biquads read from the coefficient files of the "KM7coef" folder ("HP.txt", "IHP.txt",
// "IIHP.txt", "LP.txt"), whose designs are made at 65536 samples/s for many corner frequencies.
namespace SignalAnalysis {

class IirFilterStage {
public:
    static constexpr int SECTIONS = 5;

    // False when neither a corner nor an integration is asked for. Throws std::runtime_error (and
    // logs) for an integration kind other than 0, 1 or 2 and for a missing or cut-off file. An
    // integration adds the design's whole-sample delay to the stage's delay.
    bool SetupIntegration(const SignalStage* parent, float corner, int kind, double singleScale, double doubleScale);
    // That delay of integration kind 0, 1 or 2, in samples of the stage's own rate (0 for others).
    static int IntegrationDelay(int kind);
    // False without a corner or with one closer than rate / 2.5 to the rate; throws as above.
    bool SetupLowPass(const SignalStage* parent, float corner);
    // out = parent block × input gain, filtered (state kept between blocks), × output gain.
    void Process();
    double ProcessOne(double x);
    void Free();

    // The block of the file for the normalised frequency (65536 × corner / rate): the exact one,
    // else the nearer of the two around it (the higher when equally near), the first below the
    // first; beyond the last block the last one when useLastBeyond, else false. Throws
    // std::runtime_error (and logs) when the file cannot be opened or ends inside a block.
    bool ReadFilterCoefficients(const std::wstring& path, float frequency, bool useLastBeyond);

    const SignalStage& GetStage() const { return m_stage; }
    const std::array<double, 6 * SECTIONS>& GetCoefficients() const { return m_coefficients; }
    double GetInputGain() const { return m_inputGain; }
    double GetOutputGain() const { return m_outputGain; }
    bool IsSetUp() const { return m_setUp; }

private:
    // Reads the file at the stage's normalised frequency and allocates the output.
    void Load(const std::wstring& path, float corner);
    int FilterRate() const { return m_stage.envelope ? m_stage.envelopeRate : m_stage.rate; }

    const SignalStage* m_parent = nullptr;
    SignalStage m_stage;
    BiquadCascade m_state;
    std::vector<double> m_output;
    double m_inputGain = 1.0;
    double m_outputGain = 1.0;
    std::array<double, 6 * SECTIONS> m_coefficients{};
    bool m_setUp = false;
};

// The complex response of the low-pass that IirFilterStage::SetupLowPass makes for a rate and a
// corner, for taking that filter back off spectral lines measured behind it.
class LowPassResponse {
public:
    // False, and a response of 1, when the stage would make no low-pass there; throws as the stage
    // does when the file cannot be read.
    bool Setup(int rate, float corner);
    bool IsSet() const { return m_set; }
    // The response at `frequency` Hz (negative frequencies give the conjugate); 1 when not set.
    std::complex<double> At(double frequency) const;

private:
    std::array<double, 6 * IirFilterStage::SECTIONS> m_coefficients{};
    double m_gain = 1.0;
    int m_rate = 0;
    bool m_set = false;
};

}  // namespace SignalAnalysis
