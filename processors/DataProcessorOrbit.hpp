#pragma once

#include "analysis/BlockAverager.hpp"
#include "analysis/OrbitConverter.hpp"
#include "processors/DataProcessor.hpp"

#include <cstdint>
#include <vector>

class ChannelInput;
namespace k6120 {
class DataBufferOrbit;
}

// Orbits (id 3): the path of a shaft centre from two proximity probes mounted at an angle. Both
// kinds collect simultaneous sample pairs of the measurement's two AC channels with their marks,
// scale them into the measurement's unit and convert each pair into X/Y. The fixed kind collects
// N samples (with an optional pre-trigger part) and averages N-sample blocks sample by sample;
// the speed-controlled kind collects whole revolutions between revolution marks (at most N
// samples) and stores one block of that length per reading.

// Sample pairs with their mark bytes; a ring once full (keeps the newest `capacity` pairs).
struct MarkedPairRing {
    std::vector<double> first;
    std::vector<double> second;
    std::vector<std::uint8_t> marks;
    std::uint32_t capacity = 0;
    std::uint32_t position = 0;
    bool full = true;  // an empty ring holds nothing back

    void Allocate(std::uint32_t n);
    void Release() { Allocate(0); }
    bool IsAllocated() const { return capacity != 0; }
    // A ring of capacity 0 counts as full: it never holds anything back.
    void Restart()
    {
        position = 0;
        full = !IsAllocated();
    }
    void Push(double a, double b, std::uint8_t mark);
    // Copies the content oldest first into `to` (at most its capacity); the number copied.
    std::uint32_t UnrollInto(MarkedPairRing& to) const;
};

// The pre-trigger part of a block of n samples for a trigger position in percent (positive: that
// share of the block lies before the trigger), at most n - 1.
std::uint32_t PretriggerSamples(std::int32_t percent, std::uint32_t n);
// The header's trigger offset in samples: the pre-trigger part, or minus the delay of a negative
// position.
std::int32_t TriggerOffsetSamples(std::int32_t percent, std::uint32_t n);

class DataProcessorOrbit : public DataProcessor {
public:
    bool Attach(k6120::DataBuffer& buffer, int& status, ErrorList& errors, ErrorList& warnings) override;
    void FreeWorkArrays() override;
    bool Prepare(ChannelRouter& router) override;
    void RestartAveraging() override;
    void ProcessSample() override;
    bool IsComplete() const override { return m_readingComplete != 0 && m_pretrigger.full; }
    std::uint32_t ProgressCount() const override { return m_block.position; }
    std::uint32_t OverallValueCount() const override { return 1; }
    void ComputeOverall() override;

    std::uint32_t GetBlockLength() const { return m_block.capacity; }
    std::uint32_t GetPretriggerLength() const { return m_pretrigger.capacity; }

private:
    void Push(double a, double b, std::uint8_t mark);
    void StoreOrbit();

    k6120::DataBufferOrbit* m_orbit = nullptr;
    ChannelInput* m_inputs[2] = {nullptr, nullptr};
    SignalAnalysis::OrbitConverter m_converter;
    SignalAnalysis::BlockAverager m_averagers[2];
    MarkedPairRing m_pretrigger;
    MarkedPairRing m_block;
    std::uint32_t m_noMark = 0;
    std::uint32_t m_tachoTimeout = 0;
    double m_angles[2] = {0.0, 90.0};
};

class DataProcessorOrbitSpeedControled : public DataProcessor {
public:
    bool Attach(k6120::DataBuffer& buffer, int& status, ErrorList& errors, ErrorList& warnings) override;
    void FreeWorkArrays() override;
    bool Prepare(ChannelRouter& router) override;
    void RestartAveraging() override;
    void ProcessSample() override;
    std::uint32_t ProgressCount() const override { return m_ring.position; }
    std::uint32_t OverallValueCount() const override { return 1; }
    void ComputeOverall() override;

    std::int32_t GetRevolutionsWanted() const { return m_revolutionsWanted; }

private:
    void StoreOrbit();

    k6120::DataBufferOrbit* m_orbit = nullptr;
    ChannelInput* m_inputs[2] = {nullptr, nullptr};
    SignalAnalysis::OrbitConverter m_converter;
    MarkedPairRing m_ring;
    std::int32_t m_revolutionsWanted = 1;
    std::uint32_t m_revolutionsCounted = 0;
    std::uint32_t m_noMark = 0;
    std::uint32_t m_tachoTimeout = 0;
    std::uint32_t m_stored = 0;
    double m_angles[2] = {0.0, 90.0};
};

// The revolutions a speed-controlled orbit collects: the setting clamped to 1..16.
std::int32_t ClampRevolutions(std::int32_t revolutions);
