#pragma once

#include "analysis/BlockAverager.hpp"
#include "analysis/OctaveFilterBank.hpp"
#include "processors/DataProcessor.hpp"

#include <cstdint>
#include <vector>

class ChannelInput;
namespace k6120 {
class DataBufferOctave;
struct DataCellTypeParam;
}

// The octave spectrum of one channel (id 19): the RMS level of every octave or fractional-octave
// band from the filter bank, averaged in energy over a short time constant and then over the
// measurement's averages (linear, peak hold, or exponentially for good in the continuous mode),
// optionally weighted A, B, C or D, with the total of all bands unweighted and weighted.

// The band layout an octave measurement asks for: bands per octave (resolution 1 gives 3, 2
// gives 12, 3 gives 24, any other 1), the octaves below the top one and the rate of the octave
// range (65536/s down to 256/s), and the samples of one bank output.
struct OctaveBandLayout {
    SignalAnalysis::OctaveBandSetting bank;
    std::uint32_t blockLength = 0;
};
OctaveBandLayout OctaveLayoutOf(const k6120::DataCellTypeParam& settings);

// The three totals of a band set: sqrt(sum of level²), sqrt(sum of (weight × level)²) (0 without
// weights), and the larger of the two.
struct OctaveTotalsRecord {
    double total = 0.0;
    double weighted = 0.0;
    double larger = 0.0;
};

class DataProcessorOctave : public DataProcessor {
public:
    bool Attach(k6120::DataBuffer& buffer, int& status, ErrorList& errors, ErrorList& warnings) override;
    bool Prepare(ChannelRouter& router) override;
    void ProcessSample() override;
    void RestartAveraging() override;
    void FreeWorkArrays() override;
    // Samples taken into the current time constant.
    std::uint32_t ProgressCount() const override { return m_timeAverager.GetN() * m_layout.blockLength + m_fill; }
    bool IsSingleValue() const override { return true; }
    std::uint32_t OverallValueCount() const override { return 1; }
    void ComputeOverall() override;

    std::uint32_t GetBandCount() const { return static_cast<std::uint32_t>(m_levels.size()); }
    const OctaveBandLayout& GetLayout() const { return m_layout; }
    std::uint32_t GetTimeConstantCount() const { return m_timeAverager.GetCount(); }
    bool HasWeighting() const { return !m_weights.empty(); }
    const std::vector<double>& GetWeights() const { return m_weights; }
    const OctaveTotalsRecord& GetTotals() const { return m_totals; }

private:
    void StoreBands();

    k6120::DataBufferOctave* m_octave = nullptr;
    ChannelInput* m_input = nullptr;
    OctaveBandLayout m_layout;
    SignalAnalysis::OctaveFilterBank m_bank;
    // The samples of one bank output, filled step by step.
    std::vector<double> m_block;
    std::uint32_t m_fill = 0;
    std::vector<double> m_levels;
    std::vector<double> m_weights;  // empty without a weighting
    SignalAnalysis::BlockAverager m_timeAverager;
    SignalAnalysis::BlockAverager m_readingAverager;
    std::int32_t m_readingMode = 0;
    OctaveTotalsRecord m_totals;
};
