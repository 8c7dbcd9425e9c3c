#include "analysis/SpeedCheckDetector.hpp"

#include <algorithm>
#include <cmath>

namespace SignalAnalysis {

namespace {
// A crossing must swing at least this share of the peak below the mean first.
constexpr double HYSTERESIS_SHARE = 0.1;
// Pulses much closer than the last period are glitches; this many in a row reset the estimate.
constexpr std::int32_t GLITCH_FACTOR = 8;
constexpr std::int32_t GLITCH_LIMIT = 10;
// Longest time constant: a minute at 196608 Hz.
constexpr double MAX_TIME_CONSTANT = 196608.0 * 60.0;
}  // namespace

SpeedCheckDetector::SpeedCheckDetector(double sampleRate, double resolutionHz, int channel)
    : m_sampleRate(std::isfinite(sampleRate) && sampleRate > 0.0 ? sampleRate : 1.0), m_channel(channel)
{
    const double resolution = std::isfinite(resolutionHz) && resolutionHz > 0.0 ? resolutionHz : 1.0;
    const double samples = std::clamp(std::round(m_sampleRate / resolution), 1.0, MAX_TIME_CONSTANT);
    m_timeConstant = static_cast<std::int64_t>(samples);
    m_alpha = 1.0 / samples;
    m_decay = std::exp(-1.0 / samples);
    Reset();
}

void SpeedCheckDetector::Reset()
{
    m_mean = 0.0;
    m_peak = 0.0;
    m_started = false;
    m_armed = false;
    // No crossing for one resolution step drops the frequency to 0.
    m_estimator.Setup(m_sampleRate, 1.0, m_sampleRate / static_cast<double>(m_timeConstant), GLITCH_FACTOR, GLITCH_LIMIT);
}

double SpeedCheckDetector::Compute(const double* samples, std::size_t count)
{
    if (samples == nullptr) {
        return m_estimator.GetFrequency();
    }
    for (std::size_t i = 0; i < count; ++i) {
        const double x = samples[i];
        if (!std::isfinite(x)) {
            continue;
        }
        if (!m_started) {
            m_mean = x;
            m_started = true;
        }
        m_mean += m_alpha * (x - m_mean);
        const double y = x - m_mean;
        m_peak = std::max(std::abs(y), m_peak * m_decay);
        const double hysteresis = HYSTERESIS_SHARE * m_peak;
        bool crossing = false;
        if (y < -hysteresis && hysteresis > 0.0) {
            m_armed = true;
        } else if (m_armed && y >= 0.0) {
            m_armed = false;
            crossing = true;
        }
        bool accepted = false;
        m_estimator.Feed(crossing, accepted);
    }
    return m_estimator.GetFrequency();
}

}  // namespace SignalAnalysis
