#pragma once

#include "processors/DataProcessor.hpp"
#include "units/DensityHistogram.hpp"

#include <cstdint>
#include <memory>

namespace k6120 {
class DataBufferDensity;
}

// The amplitude density of another measurement kind (id 34): an inner processor of the
// underlying kind, bound to the density buffer's inner buffer, takes one reading after the other;
// each reading's value is counted into a logarithmic histogram (classes per step K of a base B)
// until the averaging time is over. The density processor owns its inner processor; the inner
// buffer belongs to the density buffer.
class DataProcessorDensity : public DataProcessor {
public:
    ~DataProcessorDensity() override;

    bool Attach(k6120::DataBuffer& buffer, int& status, ErrorList& errors, ErrorList& warnings) override;
    bool Prepare(ChannelRouter& router) override;
    void ProcessSample() override;
    void RestartAveraging() override;
    void FreeWorkArrays() override {}
    bool IsComplete() const override { return m_readingComplete != 0; }
    bool IsAveragingDone() const override { return m_readingComplete != 0 || m_valueTaken != 0; }
    bool IsIdle() const override { return m_inner == nullptr || m_inner->IsIdle(); }
    const DataProcessor* GetPrimary() const override
    {
        return m_inner != nullptr ? m_inner.get() : static_cast<const DataProcessor*>(this);
    }

    DataProcessor* GetInner() const { return m_inner.get(); }
    // The counts of the running density reading.
    const k6120::DensityHistogram& GetHistogram() const { return m_histogram; }

private:
    void StoreHistogram();
    // Counts one value; false for a value that has no class (none, not finite).
    bool Count(double value);
    // The buffer's text form as "<point id>density.csv" in the data folder.
    void ExportText();

    k6120::DataBufferDensity* m_density = nullptr;
    std::unique_ptr<DataProcessor> m_inner;
    k6120::DensityHistogram m_histogram;
    std::uint8_t m_valueTaken = 0;
};
