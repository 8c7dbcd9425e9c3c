#pragma once

#include "analysis/CepstrumCore.hpp"
#include "processors/DataProcessor.hpp"
#include "processors/DataProcessorSpec.hpp"

#include <cstdint>
#include <vector>

class ChannelInput;
namespace k6120 {
class DataBufferCeps;
}

// The real cepstrum of one channel (id 22): blocks of N samples (N from the line setting) with
// pre-trigger samples, the trigger gate and overlapping blocks; the magnitude spectra are averaged
// as RMS over the measurement's averages before the logarithm and the inverse transform.
class DataProcessorCeps : public DataProcessor {
public:
    bool Attach(k6120::DataBuffer& buffer, int& status, ErrorList& errors, ErrorList& warnings) override;
    bool Prepare(ChannelRouter& router) override;
    void ProcessSample() override;
    void RestartAveraging() override;
    void FreeWorkArrays() override;
    bool IsComplete() const override { return m_readingComplete != 0 && m_preTrigger.ready != 0; }
    std::uint32_t ProgressCount() const override { return m_ring.position; }

    std::uint32_t GetBlockLength() const { return m_ring.size; }
    std::uint32_t GetOverlap() const { return m_ring.overlap; }

private:
    void TakeSample(double x, bool mark);
    void StoreBlock();

    k6120::DataBufferCeps* m_ceps = nullptr;
    ChannelInput* m_input = nullptr;
    SignalAnalysis::CepstrumCore m_core;
    SampleRing m_ring;
    PreTriggerRing m_preTrigger;
    std::vector<double> m_magnitude;
    std::uint32_t m_lines = 0;
    std::uint32_t m_target = 1;
    std::uint32_t m_blocks = 0;
};
