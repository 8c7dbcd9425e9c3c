#pragma once

#include "analysis/PulseFrequencyEstimator.hpp"

#include <cstddef>
#include <cstdint>

// The speed check's detector: the running frequency (Hz) of one AC channel of a module, from the
// rising zero crossings of the channel with its mean removed. The hysteresis follows a tenth of
// the signal's decaying peak, so that noise on a quiet channel gives no crossings. The time
// constant (samples of one resolution step, rate / resolution) sets how fast the mean and the
// peak follow and how long a frequency lasts without crossings.
namespace SignalAnalysis {

class SpeedCheckDetector {
public:
    // A rate or resolution that is not positive counts as one second per step.
    SpeedCheckDetector(double sampleRate, double resolutionHz, int channel);

    int GetChannel() const { return m_channel; }
    // Samples of the time constant, at least 1.
    std::int64_t GetTimeConstant() const { return m_timeConstant; }
    double GetSampleRate() const { return m_sampleRate; }
    void Reset();
    // One block of the channel (null or empty: nothing new); the frequency now, 0 while none is
    // known.
    double Compute(const double* samples, std::size_t count);

private:
    double m_sampleRate = 1.0;
    int m_channel = 0;
    std::int64_t m_timeConstant = 1;
    double m_alpha = 1.0;
    double m_decay = 0.0;
    double m_mean = 0.0;
    double m_peak = 0.0;
    bool m_started = false;
    bool m_armed = false;
    PulseFrequencyEstimator m_estimator;
};

}  // namespace SignalAnalysis
