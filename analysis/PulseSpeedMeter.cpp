#include "analysis/PulseSpeedMeter.hpp"

#include <cmath>
#include <numeric>

bool PulseSpeedMeter::Setup(double rate, double pulses, double minSpeed, int averaging, int holdCount)
{
    m_rate = 0.0;
    m_pulses = 0.0;
    m_noPulseLimit = 0;
    m_periods.clear();
    m_averaging = averaging;
    m_holdCount = holdCount;
    Reset();
    if (!(std::isfinite(rate) && rate > 0.0 && std::isfinite(pulses) && pulses > 0.0 && std::isfinite(minSpeed) &&
          minSpeed > 0.0)) {
        return false;
    }
    const double limit = std::round(rate / (pulses * minSpeed));
    if (!(limit >= 1.0) || limit > 1e18) {
        return false;
    }
    m_rate = rate;
    m_pulses = pulses;
    m_noPulseLimit = static_cast<std::uint64_t>(limit);
    // A fractional or unit pulse count has no revolution of whole periods to average over.
    if (pulses >= 2.0 && pulses == std::floor(pulses) && pulses <= MAX_AVERAGED_PULSES) {
        m_periods.assign(static_cast<std::size_t>(pulses), 0);
    }
    return true;
}

void PulseSpeedMeter::Reset()
{
    m_lastBit = false;
    m_havePulse = false;
    m_since = 0;
    m_lastPeriodSpeed = 0.0;
    m_speed = 0.0;
    m_periodCount = 0;
    m_periodNext = 0;
}

void PulseSpeedMeter::Next(bool bit)
{
    if (m_noPulseLimit == 0) {
        return;
    }
    const bool pulse = bit && !m_lastBit;
    m_lastBit = bit;
    ++m_since;
    if (!pulse) {
        if (m_since >= m_noPulseLimit) {
            // Stopped: the next pulse starts a new measurement.
            m_havePulse = false;
            m_lastPeriodSpeed = 0.0;
            m_speed = 0.0;
            m_periodCount = 0;
            m_since = m_noPulseLimit;  // keeps the counter from running on
        }
        return;
    }
    if (m_havePulse) {
        const std::uint64_t period = m_since;
        double periodSpeed = m_rate / static_cast<double>(period);
        if (!m_periods.empty()) {
            m_periods[m_periodNext] = period;
            m_periodNext = (m_periodNext + 1) % m_periods.size();
            if (m_periodCount < m_periods.size()) {
                ++m_periodCount;
            }
            const std::uint64_t sum = std::accumulate(m_periods.begin(), m_periods.begin() + static_cast<std::ptrdiff_t>(m_periodCount), std::uint64_t{0});
            periodSpeed = m_rate * static_cast<double>(m_periodCount) / static_cast<double>(sum);
        }
        m_speed = m_lastPeriodSpeed > 0.0 ? (periodSpeed + m_lastPeriodSpeed) / 2.0 : periodSpeed;
        m_lastPeriodSpeed = periodSpeed;
    }
    m_havePulse = true;
    m_since = 0;
}
