#pragma once

#include "analysis/BlockAverager.hpp"
#include "analysis/OctaveFilterBank.hpp"
#include "processors/DataProcessor.hpp"

#include <cstdint>
#include <vector>

class ChannelInput;
namespace k6120 {
class DataBufferStatic;
struct DataCellTypeParam;
}

// The sound level of one channel (id 20): fractional-octave band levels of blocks of 8192 samples
// at 65536/s (1/8 s, 8 steps of 1/64 s), averaged in energy over the band time (64 steps: one
// second), then the total sqrt(Σ band²), weighted A, B, C or D when the measurement asks for a
// weighting, × |gain|, averaged in energy over the measurement's averages (linear, peak hold, or
// exponentially for good in the continuous mode).
class DataProcessorLevel : public DataProcessor {
public:
    bool Attach(k6120::DataBuffer& buffer, int& status, ErrorList& errors, ErrorList& warnings) override;
    bool Prepare(ChannelRouter& router) override;
    void ProcessSample() override;
    void RestartAveraging() override;
    void FreeWorkArrays() override;
    std::uint32_t ProgressCount() const override { return m_bandAverager.GetN() * m_bankStep; }
    std::uint32_t OverallValueCount() const override { return 1; }
    void ComputeOverall() override;

    std::uint32_t GetBandCount() const { return static_cast<std::uint32_t>(m_bands.size()); }
    std::uint32_t GetBandTarget() const { return m_bandAverager.GetCount(); }
    std::uint32_t GetBankStep() const { return m_bankStep; }
    bool HasWeighting() const { return !m_weights.empty(); }

    // Samples per band set and steps of 1/64 s per band set.
    static constexpr std::uint32_t BANK_BLOCK = 8192;
    static constexpr std::uint32_t STEPS_PER_SECOND = 64;

protected:
    // The band time in steps of 1/64 s.
    virtual std::uint32_t BandTime(const k6120::DataCellTypeParam& settings) const;
    void TakeBands();

    k6120::DataBufferStatic* m_static = nullptr;
    ChannelInput* m_input = nullptr;
    SignalAnalysis::OctaveFilterBank m_bank;
    std::vector<double> m_block;
    std::uint32_t m_fill = 0;
    std::vector<double> m_bands;
    std::vector<double> m_weights;
    SignalAnalysis::BlockAverager m_bandAverager;
    SignalAnalysis::BlockAverager m_valueAverager;
    std::uint32_t m_bankStep = 1;
    std::int32_t m_valueMode = 0;
    double m_value = 0.0;
};

// The equivalent sound level (id 21): the same over a band time of the settings' time value in
// seconds.
class DataProcessorEqLevel : public DataProcessorLevel {
protected:
    std::uint32_t BandTime(const k6120::DataCellTypeParam& settings) const override;
};
