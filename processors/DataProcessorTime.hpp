#pragma once

#include "analysis/AvgSpec.hpp"
#include "analysis/ChannelRouter.hpp"
#include "processors/DataProcessor.hpp"

#include <cstdint>
#include <memory>
#include <vector>

class ChannelInput;
namespace k6120 {
class DataBufferTime;
}

// Samples with their mark bytes, filled from position 0.
struct TimeRing {
    std::uint8_t active = 0;
    std::uint8_t full = 0;
    std::vector<double> values;
    std::vector<std::uint8_t> marks;
    std::uint32_t position = 0;
    std::uint32_t size = 0;
    // The pre-trigger form runs round and is ready once it has seen `size` pairs.
    std::uint32_t seen = 0;

    void Setup(std::uint32_t n);
    void Clear()
    {
        position = 0;
        seen = 0;
        full = size == 0 ? 1 : 0;
    }
    void Push(double x, std::uint8_t mark)
    {
        if (position < size) {
            values[position] = x;
            marks[position++] = mark;
        }
        full = position >= size ? 1 : 0;
    }
    void PushRound(double x, std::uint8_t mark)
    {
        values[position] = x;
        marks[position] = mark;
        position = position + 1 == size ? 0 : position + 1;
        seen = seen < size ? seen + 1 : seen;
    }
    bool IsReady() const { return active == 0 || seen >= size; }
};

// The time waveform of one channel (ids 2, 7, 14, 47): L samples with their trigger marks,
// pre-trigger samples, the trigger gate and optional synchronous averaging of triggered blocks.
class DataProcessorTime : public DataProcessor {
public:
    bool Attach(k6120::DataBuffer& buffer, int& status, ErrorList& errors, ErrorList& warnings) override;
    bool Prepare(ChannelRouter& router) override;
    void ProcessSample() override;
    void RestartAveraging() override;
    void FreeWorkArrays() override;
    bool IsComplete() const override { return m_readingComplete != 0 && m_preTrigger.IsReady(); }
    std::uint32_t ProgressCount() const override { return m_ring.position; }
    std::uint32_t OverallValueCount() const override { return 1; }
    void ComputeOverall() override;

protected:
    void TakeSample(double x, std::uint8_t mark);
    void StoreBlock();

    k6120::DataBufferTime* m_time = nullptr;
    ChannelInput* m_input = nullptr;
    // Pairs of this block already in the ring ahead of their steps (dropped by a restart).
    // (Kept beside the input: a step inside the run reads one line of this object.)
    InputRun m_run;
    TimeRing m_ring;
    TimeRing m_preTrigger;
    std::unique_ptr<SignalAnalysis::AvgSpecLinear> m_averager;
    std::vector<double> m_work;
    std::uint32_t m_target = 1;
    std::uint32_t m_waitCounter = 0;
    std::uint32_t m_waitLimit = 0;
};

// The time waveform of R revolutions (id 2 under speed control, R = the revolution setting
// within 1 to 16): from a tacho mark to the mark that closes the R-th revolution, at most the
// buffer's capacity of samples, with their marks. One block per reading.
class DataProcessorTimeSpeedControled : public DataProcessor {
public:
    bool Attach(k6120::DataBuffer& buffer, int& status, ErrorList& errors, ErrorList& warnings) override;
    bool Prepare(ChannelRouter& router) override;
    void ProcessSample() override;
    void RestartAveraging() override;
    void FreeWorkArrays() override;
    std::uint32_t OverallValueCount() const override { return 1; }
    void ComputeOverall() override;

    std::uint32_t GetRevolutions() const { return m_revolutions; }

protected:
    void TakeSample(double x, std::uint8_t mark);
    void StoreBlock();

    k6120::DataBufferTime* m_time = nullptr;
    ChannelInput* m_input = nullptr;
    TimeRing m_ring;
    std::uint32_t m_revolutions = 1;
    std::uint32_t m_markCounter = 0;
    std::uint32_t m_waitCounter = 0;
    std::uint32_t m_waitLimit = 0;
};

// Revolutions of a speed-controlled reading: the setting clamped to 1 … 16.
std::uint32_t ClampRevolutions(const std::uint32_t* setting);
