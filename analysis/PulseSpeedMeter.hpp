#pragma once

#include <cstdint>
#include <vector>

// The speed of a tacho signal given as one trigger bit per sample. A pulse is a sample whose bit
// is set after one whose bit was clear; the speed is the rate over the samples between two
// pulses, averaged with the period before. With a whole pulse count of 2 or more per revolution
// the periods of one revolution are averaged as well (marks spaced unevenly on the shaft then
// still give a steady speed). When no pulse comes for the no-pulse limit the speed falls to 0.
class PulseSpeedMeter {
public:
    // Largest pulse count per revolution the pulse averager keeps periods for.
    static constexpr int MAX_AVERAGED_PULSES = 1024;

    // rate: samples per second; pulses: pulses per revolution; minSpeed: the slowest speed
    // (revolutions per second) still measured, which sets the no-pulse limit
    // rate / (pulses × minSpeed) samples. averaging and holdCount are kept for the caller's
    // display; they do not change the measured value. False (the meter then reads 0) when the
    // rate, the pulse count or the slowest speed is not a positive finite number.
    bool Setup(double rate, double pulses, double minSpeed, int averaging, int holdCount);
    void Reset();

    // One sample's trigger bit.
    void Next(bool bit);

    // Revolutions per second (the pulse rate divided by the pulses per revolution).
    double GetSpeed() const { return m_pulses > 0.0 ? m_speed / m_pulses : 0.0; }
    std::uint64_t GetNoPulseLimit() const { return m_noPulseLimit; }
    bool HasPulseAverager() const { return !m_periods.empty(); }

private:
    double m_rate = 0.0;
    double m_pulses = 0.0;
    std::uint64_t m_noPulseLimit = 0;
    int m_averaging = 0;
    int m_holdCount = 0;

    bool m_lastBit = false;
    bool m_havePulse = false;      // a pulse seen since the last time-out
    std::uint64_t m_since = 0;     // samples since the last pulse
    double m_lastPeriodSpeed = 0;  // pulse rate of the previous period (0: none)
    double m_speed = 0.0;          // pulse rate shown
    std::vector<std::uint64_t> m_periods;  // last periods of one revolution (pulse averager)
    std::size_t m_periodCount = 0;
    std::size_t m_periodNext = 0;
};
