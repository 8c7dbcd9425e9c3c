#include "analysis/IirFilterStage.hpp"

#include "analysis/IirIntegrator.hpp"
#include "platform/WideText.hpp"
#include "utils/Logger.hpp"
#include "utils/ProgramPaths.hpp"

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <fstream>
#include <numbers>
#include <stdexcept>

namespace SignalAnalysis {

namespace {

constexpr double DESIGN_RATE = 65536.0;

// The integration designs of "IHP.txt" and "IIHP.txt" (tools/design_km7coef.py) follow 1/(jw)
// and 1/(jw)^2 in amplitude and phase, only delayed by this many samples of their own rate. The
// delay joins the stage's, so that marks line up with the integrated signal as with the raw one.
constexpr int INTEGRATION_DELAY[3] = {0, 4, 2};

}  // namespace

int IirFilterStage::IntegrationDelay(int kind) { return kind >= 0 && kind <= 2 ? INTEGRATION_DELAY[kind] : 0; }

bool IirFilterStage::ReadFilterCoefficients(const std::wstring& path, float frequency, bool useLastBeyond)
{
    {
        std::ifstream probe(std::filesystem::path(platform::WideToUtf8(path)), std::ios::binary);
        if (!probe) {
            const std::string reason = std::strerror(errno);
            appLog.WriteFormatted(0, L"ERROR READ FILTER COEFS %s (%hs)", path, reason);
            throw std::runtime_error("ERROR READ FILTER COEFS " + platform::WideToUtf8(path) + " (" + reason + ")");
        }
    }
    IirIntegrator reader;
    if (!reader.LoadCoefficients(path, frequency, true)) {
        appLog.WriteFormatted(0, L"ERROR READ FILTER COEFS %s FORMAT", path);
        throw std::runtime_error("ERROR READ FILTER COEFS " + platform::WideToUtf8(path) + " FORMAT");
    }
    // The reader falls back to the last block beyond the file; without the flag that is a miss.
    if (!useLastBeyond) {
        IirIntegrator last;
        if (last.LoadCoefficients(path, DBL_MAX, true) && frequency > last.GetLoadedFrequency())
            return false;
    }
    m_coefficients = reader.GetCoefficients();
    m_inputGain = reader.GetInputScale();
    m_outputGain = reader.GetOutputScale();
    return true;
}

void IirFilterStage::Load(const std::wstring& path, float corner)
{
    const float normalised = static_cast<float>(DESIGN_RATE / FilterRate() * corner);
    ReadFilterCoefficients(path, normalised, true);
    m_state.Setup(m_coefficients);
    m_output.assign(static_cast<std::size_t>(std::max(m_parent->length, 0)), 0.0);
    m_stage.output = m_output.data();
    m_stage.outputCount = 0;
    m_setUp = true;
}

bool IirFilterStage::SetupIntegration(const SignalStage* parent, float corner, int kind, double singleScale,
                                      double doubleScale)
{
    Free();
    m_parent = parent;
    m_stage = SignalStage{};
    m_stage.CopyFrom(parent);
    if (parent == nullptr || (corner == 0.0f && kind == 0))
        return false;
    (m_stage.envelope ? m_stage.envelopeHighPass : m_stage.highPass) = corner;
    (m_stage.envelope ? m_stage.envelopeIntegration : m_stage.integration) = kind;
    const ProgramPaths& paths = GetPaths();
    const std::wstring* file = kind == 0   ? &paths.highPassFile
                               : kind == 1 ? &paths.integrationHighPassFile
                               : kind == 2 ? &paths.doubleIntegrationHighPassFile
                                           : nullptr;
    if (file == nullptr) {
        appLog.WriteFormatted(0, L"HP I ERR");
        throw std::runtime_error("HP I ERR");
    }
    Load(*file, corner);
    if (m_stage.ratioDenominator != 0) {
        const double reference =
            static_cast<double>(INTEGRATION_DELAY[kind]) * m_stage.ratioNumerator / m_stage.ratioDenominator;
        m_stage.delay += static_cast<int>(std::lround(reference));
    }
    const double rateFactor = DESIGN_RATE / FilterRate();
    if (kind == 1)
        m_outputGain *= singleScale * rateFactor;
    else if (kind == 2)
        m_outputGain *= rateFactor * rateFactor * doubleScale;
    return true;
}

bool IirFilterStage::SetupLowPass(const SignalStage* parent, float corner)
{
    Free();
    m_parent = parent;
    m_stage = SignalStage{};
    m_stage.CopyFrom(parent);
    if (parent == nullptr)
        return false;
    (m_stage.envelope ? m_stage.envelopeLowPass : m_stage.lowPass) = corner;
    if (corner == 0.0f || FilterRate() / corner < 2.5f)
        return false;
    Load(GetPaths().lowPassFile, corner);
    return true;
}

void IirFilterStage::Process()
{
    if (!m_setUp || m_parent == nullptr || m_parent->output == nullptr)
        return;
    const int n = m_parent->outputCount;
    if (m_output.size() < static_cast<std::size_t>(n))
        m_output.resize(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        m_output[static_cast<std::size_t>(i)] = m_parent->output[i] * m_inputGain;
    m_state.Process(m_output.data(), m_output.data(), n);
    for (int i = 0; i < n; ++i)
        m_output[static_cast<std::size_t>(i)] *= m_outputGain;
    m_stage.output = m_output.data();
    m_stage.outputCount = n;
}

double IirFilterStage::ProcessOne(double x)
{
    if (!m_setUp)
        return x;
    return m_state.ProcessOne(x * m_inputGain) * m_outputGain;
}

void IirFilterStage::Free()
{
    m_state.Setup({});
    m_output.clear();
    m_output.shrink_to_fit();
    m_stage.output = nullptr;
    m_stage.outputCount = 0;
    m_setUp = false;
    m_inputGain = 1.0;
    m_outputGain = 1.0;
}

// ---- LowPassResponse -------------------------------------------------------------------------------

bool LowPassResponse::Setup(int rate, float corner)
{
    m_set = false;
    m_rate = rate;
    m_gain = 1.0;
    SignalStage parent;
    parent.rate = rate;
    parent.length = 1;
    IirFilterStage stage;
    if (rate <= 0 || !stage.SetupLowPass(&parent, corner))
        return false;
    m_coefficients = stage.GetCoefficients();
    m_gain = stage.GetInputGain() * stage.GetOutputGain();
    m_set = true;
    return true;
}

std::complex<double> LowPassResponse::At(double frequency) const
{
    if (!m_set)
        return 1.0;
    // As the cascade runs them: each section divided by its a0 (none when a0 is 0).
    const std::complex<double> z1 = std::polar(1.0, -2.0 * std::numbers::pi * frequency / m_rate);
    const std::complex<double> z2 = z1 * z1;
    std::complex<double> h = m_gain;
    for (std::size_t s = 0; s + 6 <= m_coefficients.size(); s += 6) {
        const double* c = &m_coefficients[s];
        const double a0 = c[3] != 0.0 ? c[3] : 1.0;
        h *= (c[0] + c[1] * z1 + c[2] * z2) / (a0 + c[4] * z1 + c[5] * z2);
    }
    return h;
}

}  // namespace SignalAnalysis
