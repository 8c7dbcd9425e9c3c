#pragma once

#include "processors/DataProcessor.hpp"

#include <cstdint>
#include <memory>

class DataProcessorWideband;
namespace k6120 {
class DataBufferUltrasound;
}

// The ultrasound measurement (id 27): two overall values of the ultrasound sensor, each measured
// by an overall-value sub-processor on its sub-buffer of the ultrasound buffer (band and detector
// come from there); per reading the first is stored as a level in dB re 0.001 of the
// measurement's unit, the second as it is.

// 20 log10(value / 0.001). No value, and a value of silence (0 or less, where the logarithm has
// no finite result), give the no-value mark rather than -inf or NaN.
double UltrasoundLevel(double value);

class DataProcessorUltrasound : public DataProcessor {
public:
    DataProcessorUltrasound();
    ~DataProcessorUltrasound() override;

    void ProcessSample() override;
    void AfterBlock() override;
    void FreeWorkArrays() override {}
    bool IsComplete() const override { return m_readingComplete != 0; }
    bool Attach(k6120::DataBuffer& buffer, int& status, ErrorList& errors, ErrorList& warnings) override;
    bool Prepare(ChannelRouter& router) override;
    void RestartAveraging() override;
    std::uint32_t OverallValueCount() const override { return 2; }
    void ComputeOverall() override;

    // Combines the two sub-processors' readings into the buffer's reading.
    void ComputeResult();

    DataProcessorWideband* GetFirst() const { return m_first.get(); }
    DataProcessorWideband* GetSecond() const { return m_second.get(); }

private:
    std::unique_ptr<DataProcessorWideband> m_first;
    std::unique_ptr<DataProcessorWideband> m_second;
    k6120::DataBufferUltrasound* m_ultrasound = nullptr;
};
