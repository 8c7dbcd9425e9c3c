#include "analysis/PulseFrequencyEstimator.hpp"

#include <cmath>
#include <limits>

void PulseDivider::Setup(std::int32_t divisor)
{
    m_divisor = divisor;
    m_count = 0;
    m_lastOutput = false;
}

bool PulseDivider::Next(bool pulse)
{
    m_lastOutput = false;
    if (pulse && ++m_count >= m_divisor) {
        m_count = 0;
        m_lastOutput = true;
    }
    return m_lastOutput;
}

void PulseFrequencyEstimator::Setup(double sampleRate, double pulsesPerRevolution, double minimumFrequency,
                                    std::int32_t glitchFactor, std::int32_t glitchLimit)
{
    m_sampleRate = sampleRate;
    const bool whole = std::isfinite(pulsesPerRevolution) && pulsesPerRevolution == std::floor(pulsesPerRevolution)
                       && std::fabs(pulsesPerRevolution) <= 2147483647.0;
    if (pulsesPerRevolution == 1.0 || !whole) {
        m_divider.reset();
        m_ratio = pulsesPerRevolution;
    } else {
        m_divider.emplace();
        m_divider->Setup(static_cast<std::int32_t>(pulsesPerRevolution));
        m_ratio = 1.0;
    }
    m_glitchFactor = glitchFactor;
    m_glitchLimit = glitchLimit;
    Reset();
    m_count = 0;
    m_changed = false;
    // One period of the minimum frequency; a minimum of 0 or below would be an infinite wait.
    const double timeout = sampleRate / (m_ratio * minimumFrequency);
    if (minimumFrequency > 0.0 && std::isfinite(timeout) && timeout >= 0.0
        && timeout < static_cast<double>(std::numeric_limits<std::int64_t>::max() / 2)) {
        m_timeout = std::llround(timeout);
    } else {
        m_timeout = NO_TIMEOUT;
    }
}

void PulseFrequencyEstimator::Reset()
{
    m_armed = false;
    m_previous = 0.0;
    m_latest = 0.0;
    m_value = 0.0;
    m_lastPeriod = 0;
    m_sinceGlitch = 0;
    m_glitchCount = 0;
    if (m_divider) {
        m_divider->Reset();
    }
}

bool PulseFrequencyEstimator::Feed(bool crossing, bool& acceptedOut)
{
    ++m_count;
    acceptedOut = false;
    if (crossing) {
        if (!m_armed) {
            // The first pulse only starts the measurement.
            m_armed = true;
            m_count = 0;
            return false;
        }
        m_changed = true;
        if ((m_count - m_sinceGlitch) * m_glitchFactor < m_lastPeriod) {
            m_sinceGlitch = m_count;
            if (++m_glitchCount >= m_glitchLimit) {
                Reset();
            }
            return false;
        }
        m_sinceGlitch = 0;
        m_glitchCount = 0;
        if (m_divider) {
            acceptedOut = m_divider->Next(true);
            if (!acceptedOut) {
                return false;  // the count runs on over the divided pulses
            }
        } else {
            acceptedOut = true;
        }
        const double f = m_sampleRate / static_cast<double>(m_count);
        if (m_lastPeriod != 0) {
            m_latest = f;
            m_value = (f + m_previous) / 2.0;
        } else {
            m_value = f;
        }
        m_previous = f;
        m_lastPeriod = m_count > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(m_count);
        m_count = 0;
        return false;
    }
    if (m_count > m_timeout) {
        // The speed fell below the minimum frequency.
        Reset();
        m_count = 0;
        m_changed = true;
        return true;
    }
    return false;
}
