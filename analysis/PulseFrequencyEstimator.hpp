#pragma once

#include <cstdint>
#include <optional>

// Passes every divisor-th pulse: turns pulses per revolution into one pulse per revolution.
class PulseDivider {
public:
    void Setup(std::int32_t divisor);
    void Reset() { m_count = 0; }
    // True on the pulse that completes the divisor.
    bool Next(bool pulse);

private:
    std::int32_t m_divisor = 1;
    std::int32_t m_count = 0;
    bool m_lastOutput = false;
};

// Turns crossing events into a frequency by counting samples between accepted pulses. A pulse
// much closer to the last one than the last period (glitch factor) is rejected; too many rejected
// in a row reset the estimate; no pulse for longer than the time-out (one period of the minimum
// frequency) drops it to zero. The value is the mean of the last two periods' frequencies.
class PulseFrequencyEstimator {
public:
    // A whole pulses-per-revolution other than 1 divides the pulses, any other value scales the
    // frequency. A minimum frequency ≤ 0 means no time-out.
    void Setup(double sampleRate, double pulsesPerRevolution, double minimumFrequency, std::int32_t glitchFactor,
               std::int32_t glitchLimit);
    // One call per sample; true only when the time-out cleared the estimate.
    bool Feed(bool crossing, bool& acceptedOut);
    // Hz of the revolution.
    double GetFrequency() const { return m_value / m_ratio; }
    void Reset();

    bool IsArmed() const { return m_armed; }
    // True once a pulse or the time-out changed the state; the reader clears it.
    bool TakeChanged()
    {
        const bool changed = m_changed;
        m_changed = false;
        return changed;
    }
    std::int32_t GetLastPeriod() const { return m_lastPeriod; }
    std::int64_t GetTimeout() const { return m_timeout; }
    std::int32_t GetGlitchCount() const { return m_glitchCount; }

    // No time-out.
    static constexpr std::int64_t NO_TIMEOUT = INT64_MAX;

private:
    double m_sampleRate = 0.0;
    double m_ratio = 1.0;
    double m_previous = 0.0;
    double m_latest = 0.0;
    double m_value = 0.0;
    std::int32_t m_lastPeriod = 0;
    std::int32_t m_glitchFactor = 8;
    std::int32_t m_glitchLimit = 10;
    std::int64_t m_sinceGlitch = 0;
    std::int32_t m_glitchCount = 0;
    std::int64_t m_timeout = NO_TIMEOUT;
    std::int64_t m_count = 0;  // samples since the last accepted pulse
    bool m_armed = false;
    bool m_changed = false;
    std::optional<PulseDivider> m_divider;
};
