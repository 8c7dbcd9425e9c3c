#pragma once

#include "analysis/IirIntegrator.hpp"
#include "analysis/SineGenerator.hpp"
#include "processors/AvgStat.hpp"

#include <array>
#include <cstdint>
#include <vector>

// What the ultrasound listener shows: the band's level (peak held over about a quarter second
// of blocks) and crest factor, the channel's faults, the factor from the sensor's unit to Pa
// (× 0.001), and the collected band signal [0] and heard signal [1] (each handed over once
// 65536 samples are together; [2] and [3] unused).
struct UltrasoundResult {
    double level = 0.0;
    double crestFactor = 0.0;
    std::uint8_t icpError = 0;
    std::uint8_t overload = 0;
    double levelFactor = 1.0;
    std::array<std::vector<double>, 4> vectors;
    // The sampling rate of the collected signals (Hz); 0 before the first block.
    double sampleRate = 0.0;
};

// Mixes the band around 35 kHz down into the audible range: the block is band-limited to
// 30..50 kHz, its peak and RMS feed the level statistics, and the band signal multiplied by a
// 35 kHz sine is the output that is played. Made anew at every set-up of the playback.
class UltrasoundDemodulator {
public:
    static constexpr double CARRIER_HZ = 35000.0;
    static constexpr double HIGH_PASS_HZ = 30000.0;
    static constexpr double LOW_PASS_HZ = 50000.0;
    static constexpr std::size_t COLLECT_SAMPLES = 65536;

    // fs: sampling rate; n: samples per block.
    UltrasoundDemodulator(double fs, std::uint32_t n);

    // One block of n samples.
    void Step(const double* samples, UltrasoundResult& result);
    // The heard signal of the last block (n samples); stays at one address.
    const double* GetOutput() const { return m_output.data(); }
    // Blocks per window of the level statistics: fs / (4 n), at least 1.
    std::uint32_t GetWindow() const { return m_window; }
    bool HasBandFilters() const { return m_filtersReady; }

private:
    static void Collect(std::vector<double>& collecting, const std::vector<double>& block, std::vector<double>& out);

    double m_fs;
    std::uint32_t m_n;
    std::uint32_t m_window;
    SignalAnalysis::SineGenerator m_carrier;
    SignalAnalysis::IirIntegrator m_highPass;
    SignalAnalysis::IirIntegrator m_lowPass;
    bool m_filtersReady = false;
    SignalAnalysis::AvgStatSqr m_rmsAverage;
    SignalAnalysis::AvgStatMax m_peakMaximum;
    std::vector<double> m_band;
    std::vector<double> m_output;
    std::vector<double> m_collectBand;
    std::vector<double> m_collectOutput;
};
