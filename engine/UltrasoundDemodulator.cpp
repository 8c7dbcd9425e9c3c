/*
 * Turns blocks of ultrasound samples into an audible signal and level figures. Step filters a
 * block into m_band, takes its peak and RMS, and multiplies the band by the carrier into m_output.
 * Both signals are also gathered by Collect, which hands them over in large pieces. Filters,
 * carrier and statistics carry state from block to block, so blocks must come in order and without
 * gaps.
 */
#include "engine/UltrasoundDemodulator.hpp"

#include "analysis/BlockStatistics.hpp"
#include "utils/Logger.hpp"

#include <algorithm>

namespace {

// The statistics' caller protocol: a full window starts over before the next value.
void AddWindowed(SignalAnalysis::AvgStat<double>& statistic, double& value)
{
    // The restart waits for the next value, so Step still sees `taken` equal to `size` right after
    // the value that fills a window.
    if (statistic.taken >= statistic.size) {
        statistic.taken = 0;
        statistic.Reset();
    }
    ++statistic.taken;
    statistic.Add(value);
}

}  // namespace

// For 192000 Hz and blocks of 1024 the window is 192000 / 4096 = 46 blocks, about 0.245 s.
UltrasoundDemodulator::UltrasoundDemodulator(double fs, std::uint32_t n)
    : m_fs(fs),
      m_n(n),
      // A block longer than a quarter second would give a window of none.
      m_window(std::max<std::uint32_t>(n > 0 ? static_cast<std::uint32_t>(fs) / (4 * n) : 1, 1)),
      m_carrier(1.0, 0.0, CARRIER_HZ, fs),
      m_band(n, 0.0),
      m_output(n, 0.0)
{
    m_filtersReady = m_highPass.SetupIntegration(fs, HIGH_PASS_HZ, 0, 1.0, 1.0) && m_lowPass.SetupLowPass(fs, LOW_PASS_HZ);
    if (!m_filtersReady) {
        appLog.WriteFormatted(0, L"UltrasoundDemodulator: no band filters for %g Hz, the band stays silent", fs);
    }
    for (SignalAnalysis::AvgStat<double>* statistic :
         std::initializer_list<SignalAnalysis::AvgStat<double>*>{&m_rmsAverage, &m_peakMaximum}) {
        statistic->size = m_window;
        statistic->taken = 0;
        statistic->Reset();
    }
}

void UltrasoundDemodulator::Collect(std::vector<double>& collecting, const std::vector<double>& block,
                                    std::vector<double>& out)
{
    collecting.insert(collecting.end(), block.begin(), block.end());
    if (collecting.size() >= COLLECT_SAMPLES) {
        // The whole collection goes out, so it may exceed the threshold: blocks of 1000 give 66000
        // samples. `out` keeps it until the next hand-over.
        out.swap(collecting);
        collecting.clear();
    }
}

void UltrasoundDemodulator::Step(const double* samples, UltrasoundResult& result)
{
    const int n = static_cast<int>(m_n);
    if (n == 0) {
        return;
    }
    if (!m_filtersReady || !m_highPass.Filter(samples, m_band.data(), n) || !m_lowPass.FilterInPlace(m_band.data(), n)) {
        // Silence replaces whatever a failed filter left in the band.
        std::fill(m_band.begin(), m_band.end(), 0.0);
    }
    result.sampleRate = m_fs;
    Collect(m_collectBand, m_band, result.vectors[0]);
    double peak = PeakOfRange(m_band.data(), 0, n - 1, n, 0.0);
    double rms = RmsOfRange(m_band.data(), 0, n - 1, n, 0.0);
    AddWindowed(m_rmsAverage, rms);
    AddWindowed(m_peakMaximum, peak);
    // Both statistics have the same size and are fed together, so testing one is enough. Between
    // full windows the result keeps its former figures.
    if (m_rmsAverage.taken >= m_rmsAverage.size) {
        result.level = peak;
        // A silent band has no crest factor.
        result.crestFactor = rms > 0.0 ? peak / rms : 0.0;
    }
    // The carrier also advances through silent blocks, which keeps its phase continuous. A 38 kHz
    // tone comes out at 38 - 35 = 3 kHz, plus a component at the sum.
    for (int i = 0; i < n; ++i) {
        m_output[static_cast<std::size_t>(i)] = m_carrier.Next() * m_band[static_cast<std::size_t>(i)];
    }
    Collect(m_collectOutput, m_output, result.vectors[1]);
}
