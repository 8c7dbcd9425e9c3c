#pragma once

#include "analysis/OverallAccumulator.hpp"
#include "processors/AvgStat.hpp"
#include "processors/DataProcessor.hpp"
#include "processors/DataProcessorSpec.hpp"
#include "processors/IsoZoneScale.hpp"

#include <memory>

class ChannelInput;
namespace k6120 {
class DataBufferStatic;
}

// The overall value of one channel (measurement ids 1, 12, 50, 51) over a block of B samples
// (4096, or the settings' block value in measurement samples), with pre-trigger samples and the
// trigger gate: RMS, peak, peak-to-peak, crest factor, kurtosis, mean absolute value or the
// peak values scaled from RMS, optionally without or only the DC part; averaged by a value
// statistic, classified into the ISO zones and stored as the buffer's current value.
class DataProcessorWideband : public DataProcessor {
public:
    bool Attach(k6120::DataBuffer& buffer, int& status, ErrorList& errors, ErrorList& warnings) override;
    bool Prepare(ChannelRouter& router) override;
    void ProcessSample() override;
    void RestartAveraging() override;
    void FreeWorkArrays() override;
    bool IsComplete() const override { return m_readingComplete != 0 && m_preTrigger.ready != 0; }
    std::uint32_t ProgressCount() const override { return m_accumulator.ProgressCount(); }
    bool IsSingleValue() const override { return true; }
    std::uint32_t OverallValueCount() const override { return 1; }
    void ComputeOverall() override;

    const OverallAccumulator& GetAccumulator() const { return m_accumulator; }
    const IsoZoneScale& GetScale() const { return m_scale; }

protected:
    void TakeSample(double x, bool mark);
    void ComputeValue(std::uint32_t dcMode);

    k6120::DataBufferStatic* m_static = nullptr;
    ChannelInput* m_input = nullptr;
    OverallAccumulator m_accumulator;
    std::uint32_t m_detector = 0;
    std::uint32_t m_dcMode = 0;
    std::unique_ptr<SignalAnalysis::AvgStat<double>> m_stat;
    PreTriggerRing m_preTrigger;
    std::vector<double> m_preTriggerBlock;
    IsoZoneScale m_scale;
};

// The DC value of one DC input (id 15): one value per block, the module's current DC value of
// the input, averaged by the value statistic.
class DataProcessorDc : public DataProcessor {
public:
    bool Attach(k6120::DataBuffer& buffer, int& status, ErrorList& errors, ErrorList& warnings) override;
    bool Prepare(ChannelRouter& router) override;
    void ProcessSample() override;
    void RestartAveraging() override;
    void FreeWorkArrays() override {}
    bool IsSingleValue() const override { return true; }
    std::uint32_t OverallValueCount() const override { return 1; }
    void ComputeOverall() override;

protected:
    k6120::DataBufferStatic* m_static = nullptr;
    std::unique_ptr<SignalAnalysis::AvgStat<double>> m_stat;
    double m_value = 0.0;
};
