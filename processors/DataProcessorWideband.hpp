#pragma once

#include "analysis/ChannelRouter.hpp"
#include "analysis/BlockAverager.hpp"
#include "analysis/OrbitConverter.hpp"
#include "analysis/OverallAccumulator.hpp"
#include "processors/AvgStat.hpp"
#include "processors/DataProcessor.hpp"
#include "processors/DataProcessorSpec.hpp"
#include "processors/IsoZoneScale.hpp"

#include <memory>

class ChannelInput;
namespace k6120 {
class DataBufferStatic;
class DataBufferGaps;
}

// What the overall-value processors share: the buffer's static value, the accumulator and its
// detector, the value statistic and the ISO zones; one finished block becomes the buffer's value.
class OverallValueProcessor : public DataProcessor {
public:
    bool Attach(k6120::DataBuffer& buffer, int& status, ErrorList& errors, ErrorList& warnings) override;
    bool IsSingleValue() const override { return true; }
    void ComputeOverall() override;

    const OverallAccumulator& GetAccumulator() const { return m_accumulator; }
    const IsoZoneScale& GetScale() const { return m_scale; }

protected:
    // The detector's value of the accumulated block (with the DC mode), averaged, classified and
    // stored; a complete reading is announced, else the accumulator starts the next block.
    void ComputeValue(std::uint32_t dcMode);

    k6120::DataBufferStatic* m_static = nullptr;
    ChannelInput* m_input = nullptr;
    // Samples of this block already added ahead of their steps; a restart drops the run, so
    // that the steps after it are handled one by one again.
    // (Kept beside the input: a step inside the run reads one line of this object.)
    InputRun m_run;
    OverallAccumulator m_accumulator;
    std::uint32_t m_detector = 0;
    std::unique_ptr<SignalAnalysis::AvgStat<double>> m_stat;
    IsoZoneScale m_scale;
};

// The overall value of one channel (measurement ids 1, 12, 50, 51) over a block of B samples
// (4096, or the settings' block value in measurement samples), with pre-trigger samples and the
// trigger gate: RMS, peak, peak-to-peak, crest factor, kurtosis, mean absolute value or the
// peak values scaled from RMS, optionally without or only the DC part; averaged by a value
// statistic, classified into the ISO zones and stored as the buffer's current value.
class DataProcessorWideband : public OverallValueProcessor {
public:
    bool Prepare(ChannelRouter& router) override;
    void ProcessSample() override;
    void RestartAveraging() override;
    void FreeWorkArrays() override;
    bool IsComplete() const override { return m_readingComplete != 0 && m_preTrigger.ready != 0; }
    std::uint32_t ProgressCount() const override { return m_accumulator.ProgressCount(); }
    std::uint32_t OverallValueCount() const override { return 1; }

protected:
    void TakeSample(double x, bool mark);

    std::uint32_t m_dcMode = 0;
    PreTriggerRing m_preTrigger;
    std::vector<double> m_preTriggerBlock;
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

// The overall value of R revolutions (id 1 under speed control): from a tacho mark to the mark
// that closes the R-th revolution, at most min(R × trunc(2 × rate), 819200) samples.
class DataProcessorWidebandSpeedControled : public OverallValueProcessor {
public:
    bool Prepare(ChannelRouter& router) override;
    void ProcessSample() override;
    void RestartAveraging() override;
    void FreeWorkArrays() override { m_input = nullptr; }
    // Crest factor and kurtosis are no monitoring values.
    std::uint32_t OverallValueCount() const override { return m_detector == 3 || m_detector == 4 ? 0 : 1; }

    std::uint32_t GetRevolutions() const { return m_revolutions; }
    std::uint32_t GetCapacity() const { return m_accumulator.blockLength; }

protected:
    void TakeSample(double x, std::uint8_t mark);

    std::uint32_t m_revolutions = 1;
    std::uint32_t m_markCounter = 0;
    std::uint32_t m_waitCounter = 0;
    std::uint32_t m_waitLimit = 0;
};

// The running speed of the module in the measurement's unit (id 6): one value per block from the
// speed source (else the router's speed, else the default speed), averaged by a value statistic.
class DataProcessorSpeed : public DataProcessor {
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
    void StoreValue(double speed);

    k6120::DataBufferStatic* m_static = nullptr;
    ChannelRouter* m_speedRouter = nullptr;
    std::unique_ptr<SignalAnalysis::AvgStat<double>> m_stat;
};

// The DC gap voltages of two proximity probes (id 16) and the shaft centre they give: values 0
// and 1 of the buffer are the averaged gaps A and B, values 2 and 3 the position X and Y from
// the probes' angles.
class DataProcessorGaps : public DataProcessor {
public:
    bool Attach(k6120::DataBuffer& buffer, int& status, ErrorList& errors, ErrorList& warnings) override;
    bool Prepare(ChannelRouter& router) override;
    void ProcessSample() override;
    void RestartAveraging() override;
    void FreeWorkArrays() override;
    std::uint32_t OverallValueCount() const override { return 1; }
    void ComputeOverall() override;

protected:
    k6120::DataBufferGaps* m_gaps = nullptr;
    SignalAnalysis::OrbitConverter m_converter;
    SignalAnalysis::BlockAverager m_averagerA;
    SignalAnalysis::BlockAverager m_averagerB;
    double m_gapA = 0.0;
    double m_gapB = 0.0;
};
