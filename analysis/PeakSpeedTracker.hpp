#pragma once

#include "analysis/FftComplex.hpp"
#include "analysis/PeakFinder.hpp"
#include "analysis/WindowVector.hpp"

#include <cstdint>
#include <memory>
#include <vector>

// The frequency of the strongest peak of a channel inside a band around a nominal frequency (the
// supply line frequency of the motor-current analysis), computed again from the raw signal each
// time a transform length of samples has been collected.
namespace SignalAnalysis {

// Compared field by field.
struct McaSettings {
    std::uint8_t flags = 0;
    std::uint8_t channelFlags = 0;  // low two bits: the channel
    double nominalFrequency = 50.0;  // Hz
    std::int32_t tolerancePercent = 5;
    double resolution = 0.5;  // Hz per line
    bool operator==(const McaSettings&) const = default;
    int GetChannel() const { return channelFlags & 3; }
};

class PeakSpeedTracker {
public:
    PeakSpeedTracker(const McaSettings& settings, double rate, int channel);
    // Appends what fits; when the buffer is full, transforms and searches. Returns the newest
    // result (0 until a peak was found).
    double Feed(const double* samples, int count);
    void Reset();
    double GetResult() const { return m_result; }
    // Where the newest result is kept, for readers that follow it while the tracker runs.
    const double* GetResultAddress() const { return &m_result; }
    int GetLength() const { return m_length; }
    double GetLower() const { return m_lower; }
    double GetUpper() const { return m_upper; }
    int GetChannel() const { return m_channel; }
    const McaSettings& GetSettings() const { return m_settings; }

private:
    double m_result = 0.0;
    McaSettings m_settings;
    int m_channel;
    double m_rate;
    int m_length;
    std::vector<double> m_buffer;
    int m_fill = 0;
    FftAnySize m_transform;
    std::vector<double> m_spectrum;  // (N + 2) / 2 complex lines, packed
    WindowVector m_window;
    double m_lower = 0.0;
    double m_upper = 0.0;
    std::unique_ptr<PeakFinder> m_finder;
};

}  // namespace SignalAnalysis
