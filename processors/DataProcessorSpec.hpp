#pragma once

#include "analysis/IppSpec.hpp"
#include "analysis/WindowVector.hpp"
#include "processors/DataProcessor.hpp"

#include <memory>
#include <vector>

class ChannelInput;
namespace k6120 {
class DataBufferSpec;
}

// The spectrum of one channel: blocks of N samples at the module's rate (N the power of two that
// holds 2.56 × lines), Hanning window, real FFT, RMS amplitudes per line, averaged linearly over
// the measurement's averages in power. Line 0 is |X0| / N, line k is √2 |Xk| / N.
class DataProcessorSpec : public DataProcessor {
public:
    DataProcessorSpec();
    ~DataProcessorSpec() override;

    bool Attach(k6120::DataBuffer& buffer, int& status, ErrorList& errors, ErrorList& warnings) override;
    bool Prepare(ChannelRouter& router) override;
    void ProcessSample() override;
    void RestartAveraging() override;
    void FreeWorkArrays() override;
    std::uint32_t ProgressCount() const override { return m_collected; }

    std::uint32_t GetBlockLength() const { return m_blockLength; }

private:
    void ComputeBlock();

    k6120::DataBufferSpec* m_spec = nullptr;
    ChannelInput* m_input = nullptr;
    std::unique_ptr<SignalAnalysis::IppFftR> m_fft;
    SignalAnalysis::WindowVector m_window;
    std::vector<double> m_samples;
    std::vector<double> m_work;
    std::vector<double> m_output;
    std::vector<double> m_powerSum;
    std::uint32_t m_blockLength = 0;
    std::uint32_t m_collected = 0;
    std::uint32_t m_averages = 0;
    std::uint32_t m_targetAverages = 1;
};
