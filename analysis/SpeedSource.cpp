#include "analysis/SpeedSource.hpp"

#include "analysis/IirIntegrator.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "settings/ChannelGroupSettings.hpp"
#include "units/Unit.hpp"
#include "utils/Format.hpp"
#include "utils/Logger.hpp"
#include "utils/UtilsError.hpp"

#include <algorithm>

namespace SignalAnalysis {

namespace {

constexpr int MODULE_CHANNELS = 4;
constexpr double AC_LOW_PASS_HZ = 1000.0;
constexpr std::int32_t SOURCE_GLITCH_FACTOR = 8;
constexpr std::int32_t SOURCE_GLITCH_LIMIT = 10;

using Lock = std::lock_guard<std::recursive_mutex>;

}  // namespace

const std::map<int, std::string>& SpeedSourceTypeNames()
{
    static const std::map<int, std::string> names = {
        {SPEED_SOURCE_COMMON, "common"},     {SPEED_SOURCE_NO_SPEED, "no speed"},
        {SPEED_SOURCE_DC, "dc"},             {SPEED_SOURCE_VALUE, "value"},
        {SPEED_SOURCE_AC_SIGNAL, "ac signal"}, {SPEED_SOURCE_SPECTRUM, "spectrum"},
        {SPEED_SOURCE_SPECTRUM_LINE_FREQ, "spectrum with line freq"},
        {SPEED_SOURCE_TACHO, "tacho"},       {SPEED_SOURCE_SERVER, "server"},
    };
    return names;
}

// ---- value kinds ------------------------------------------------------------------------------

void ValueSpeedSource::SetValue(double value)
{
    Lock lock(m_lock);
    m_value = value < m_minimum ? 0.0 : value;
    m_valid = true;
}

void ValueSpeedSource::GetSamples(bool, double* speeds, std::uint8_t* pulses, int n, bool& valid)
{
    Lock lock(m_lock);
    std::fill(speeds, speeds + std::max(n, 0), m_value);
    std::fill(pulses, pulses + std::max(n, 0), std::uint8_t{0});
    valid = m_valid;
}

double ValueSpeedSource::GetValue(int)
{
    Lock lock(m_lock);
    return m_value;
}

bool ValueSpeedSource::IsValid()
{
    Lock lock(m_lock);
    return m_valid;
}

// ---- sample-wise kinds ------------------------------------------------------------------------

void SignalSpeedSource::GetSamples(bool wantPulses, double* speeds, std::uint8_t* pulses, int n, bool& valid)
{
    Lock lock(m_lock);
    n = std::max(n, 0);
    const int m = static_cast<int>(m_speeds.size());
    if (m == 0) {
        std::fill(speeds, speeds + n, 0.0);
        std::fill(pulses, pulses + n, std::uint8_t{0});
        valid = false;
        return;
    }
    const int copied = std::min(m, n);
    std::copy(m_speeds.begin(), m_speeds.begin() + copied, speeds);
    std::fill(speeds + copied, speeds + n, m_speeds[static_cast<std::size_t>(m - 1)]);
    if (wantPulses) {
        std::copy(m_pulses.begin(), m_pulses.begin() + copied, pulses);
        std::fill(pulses + copied, pulses + n, m_pulses[static_cast<std::size_t>(m - 1)]);
    } else {
        std::fill(pulses, pulses + n, std::uint8_t{0});
    }
    valid = true;
}

double SignalSpeedSource::GetValue(int index)
{
    Lock lock(m_lock);
    if (index < 0 || static_cast<std::size_t>(index) >= m_speeds.size())
        return 0.0;
    return m_speeds[static_cast<std::size_t>(index)];
}

bool SignalSpeedSource::IsValid()
{
    Lock lock(m_lock);
    return !m_speeds.empty();
}

// ---- AC signal --------------------------------------------------------------------------------

AcSignalSpeedSource::AcSignalSpeedSource(int channel) : m_channel(channel), m_hysteresis(DBL_MAX)
{
    if (channel < 0 || channel >= MODULE_CHANNELS) {
        const std::wstring text = utils::Format(L"Error while initializing AcSignalSpeedSource: channel = %d", channel);
        throw utils::UtilsError(text, L"");
    }
}

AcSignalSpeedSource::~AcSignalSpeedSource() = default;

void AcSignalSpeedSource::Setup(const k6120::ChannelGroupSettings& settings, double sampleRate)
{
    m_lowPass = std::make_unique<IirIntegrator>();
    if (!m_lowPass->SetupLowPass(sampleRate, AC_LOW_PASS_HZ))
        m_lowPass.reset();
    const float sensitivity = settings.acSensors[static_cast<std::size_t>(m_channel)].GetSensitivity();
    m_minimumLevel = sensitivity != 0.0f ? 1.0 / sensitivity : 0.0;
    m_detector.SetupSimple(0.0);
    m_estimator.Setup(static_cast<float>(sampleRate), 1.0, settings.tacho.minSpeedHz, SOURCE_GLITCH_FACTOR, SOURCE_GLITCH_LIMIT);
}

void AcSignalSpeedSource::Reset()
{
    Lock lock(m_lock);
    m_speeds.clear();
    m_pulses.clear();
}

void AcSignalSpeedSource::OnBlock(const double* samples, int n)
{
    if (samples == nullptr || n <= 0)
        return;
    const double* x = samples;
    if (m_lowPass) {
        m_filtered.resize(static_cast<std::size_t>(n));
        if (m_lowPass->Filter(samples, m_filtered.data(), n))
            x = m_filtered.data();
    }
    const double maximum = *std::max_element(x, x + n);
    // Half the block's maximum, kept while it stays between 10 % and 90 % of the maximum.
    if (m_hysteresis > 0.9 * maximum || m_hysteresis < 0.1 * maximum)
        m_hysteresis = std::max(0.5 * maximum, m_minimumLevel);
    m_detector.SetHysteresis(m_hysteresis);

    Lock lock(m_lock);
    m_speeds.resize(static_cast<std::size_t>(n));
    m_pulses.resize(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        bool accepted = false;
        m_estimator.Feed(m_detector.Process(x[i]), accepted);
        m_pulses[static_cast<std::size_t>(i)] = accepted ? 1 : 0;
        m_speeds[static_cast<std::size_t>(i)] = m_estimator.GetFrequency();
    }
}

// ---- DC ---------------------------------------------------------------------------------------

DcSpeedSource::DcSpeedSource(int channel) : m_channel(channel)
{
    if (channel < 0 || channel >= MODULE_CHANNELS) {
        const std::wstring text = utils::Format(L"Error while initializing DcToSpeed: channel = %d", channel);
        throw utils::UtilsError(text, L"");
    }
}

void DcSpeedSource::Setup(const k6120::ChannelGroupSettings& settings, double)
{
    const k6120::DcSensorSettings& dc = settings.dcSensors[static_cast<std::size_t>(m_channel)];
    double factor = 1.0;
    if (!k6120::CanConvert(dc.unit, k6120::UNIT_HZ, factor)) {
        appLog.WriteFormatted(0, L"Error while initializing DcToSpeed: no speed unit (UnitId = %d)",
                              static_cast<int>(dc.unit.GetId()));
        factor = 1.0;
    }
    m_offset = dc.offset;
    m_scale = dc.sensitivity != 0.0f ? factor / dc.sensitivity : factor;
    Lock lock(m_lock);
    m_minimum = settings.tacho.minSpeedHz;
}

void DcSpeedSource::Reset()
{
    Lock lock(m_lock);
    m_valid = false;
    m_value = 0.0;
}

void DcSpeedSource::OnBlock(double dcValue)
{
    const double speed = m_scale != 0.0 ? (dcValue - m_offset) / m_scale : 0.0;
    SetValue(speed);
}

// ---- tacho ------------------------------------------------------------------------------------

void TachoSpeedSource::Reset()
{
    Lock lock(m_lock);
    m_speeds.clear();
    m_pulses.clear();
}

void TachoSpeedSource::OnBlock(const double* speeds, const std::uint8_t* pulses, int n)
{
    Lock lock(m_lock);
    n = speeds != nullptr && pulses != nullptr ? std::max(n, 0) : 0;
    m_speeds.assign(speeds, speeds + n);
    m_pulses.assign(pulses, pulses + n);
}

// ---- intervals --------------------------------------------------------------------------------

SpeedIntervalSpeedSource::SpeedIntervalSpeedSource(std::shared_ptr<SpeedSource> base, double factor)
    : m_base(std::move(base)), m_factor(factor)
{
}

std::pair<double, double> SpeedIntervalSpeedSource::GetRange()
{
    const double b = m_base ? m_base->GetValue(0) * m_factor : 0.0;
    if (b == 0.0)
        return {0.0, 0.0};
    const double p = globals.speedDetectionTolerancePercent;
    return {b - p * b / 100.0, b};
}

double SpeedIntervalSpeedSource::GetNominal()
{
    const double b = m_base ? m_base->GetValue(0) * m_factor : 0.0;
    const double nominal = b - 0.005 * b;
    return nominal > 0.0 ? nominal : 0.0;
}

// ---- spectrum ---------------------------------------------------------------------------------

SpectrumSpeedSource::SpectrumSpeedSource(SpectrumProcessorLink* processor, std::shared_ptr<SpeedInterval> interval,
                                         double minimumPeakEnergy)
    : m_interval(std::move(interval)), m_processor(processor), m_minimumPeakEnergy(minimumPeakEnergy)
{
    if (m_processor != nullptr) {
        m_processor->AddResultCallback([this](std::uint64_t time, bool fault) { OnResult(time, fault); });
        m_processor->SetSpectrumListener(this);
    }
}

void SpectrumSpeedSource::Setup(const double* values, int count)
{
    const double offset = m_processor != nullptr ? m_processor->GetSpectrumOffset() : 0.0;
    const double step = m_processor != nullptr ? m_processor->GetSpectrumStep() : 1.0;
    m_finder = std::make_unique<PeakFinder>(values, count, std::make_shared<AbscissaForPeakByParams>(offset, step));
}

void SpectrumSpeedSource::OnSpectrum()
{
    if (m_processor != nullptr)
        m_lastTime = m_processor->GetResultTime();
    const auto [lower, upper] = m_interval ? m_interval->GetRange() : std::pair<double, double>{0.0, 0.0};
    double speed = m_finder ? m_finder->FindPeak(lower, upper, m_minimumPeakEnergy) : 0.0;
    if (speed == 0.0 && m_interval)
        speed = m_interval->GetNominal();
    SetValue(speed);
}

void SpectrumSpeedSource::OnResult(std::uint64_t timeStamp, bool dataFault)
{
    if (timeStamp == m_lastTime || !dataFault)
        return;
    Lock lock(m_lock);
    m_valid = false;
    m_value = 0.0;
}

}  // namespace SignalAnalysis
