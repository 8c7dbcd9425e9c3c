#pragma once

#include "analysis/MedianFilter.hpp"
#include "processors/AvgStat.hpp"
#include "processors/DataProcessorDependent.hpp"

#include <cstdint>
#include <memory>

namespace k6120 {
class DataBufferSpec;
class DataBufferStatic;
struct DataCellTypeParam;
class Unit;
}

// The broadband level that bearings of motors on variable-frequency drives show. The median
// spectrum kind (id 54) turns a hidden spectrum into its running median over the lines, a
// spectrum without its discrete peaks; the bearing value kind (id 53) takes the hidden spectrum
// of its band and that median spectrum and keeps the smaller of their RMS values, averaged over
// readings. Neither reads samples.

// The spectrum settings of a VFD band: the default spectrum with the band, channel and unit,
// 25600 lines, averaging on.
k6120::DataCellTypeParam VfdSpectrumSettings(std::uint8_t channel, float low, float high, const k6120::Unit& unit);

class DataProcessorVfdBearing : public DataProcessorDependentEx {
public:
    bool Attach(k6120::DataBuffer& buffer, int& status, ErrorList& errors, ErrorList& warnings) override;
    bool Initialise(const DataProcessorTiming* timing, int& status, ErrorList& errors, bool flag) override;
    void RestartAveraging() override;
    std::uint32_t OverallValueCount() const override { return 1; }
    void ComputeOverall() override;

protected:
    void OnDependenciesUpdated() override;

private:
    k6120::DataBufferStatic* m_value = nullptr;
    k6120::DataBufferSpec* m_spectrum = nullptr;
    k6120::DataBufferSpec* m_median = nullptr;
    std::int32_t m_startLine = 0;
    std::int32_t m_lineCount = 0;
    double m_energyFactor = 1.0;
    std::unique_ptr<SignalAnalysis::AvgStat<double>> m_averager;
};

class DataProcessorVfdBearingSpec : public DataProcessorDependentEx {
public:
    bool Attach(k6120::DataBuffer& buffer, int& status, ErrorList& errors, ErrorList& warnings) override;
    bool Initialise(const DataProcessorTiming* timing, int& status, ErrorList& errors, bool flag) override;
    std::uint32_t OverallValueCount() const override { return 1; }
    void ComputeOverall() override;
    // Half the mask in lines (the mask is 2h + 1 lines).
    int GetHalfSize() const { return m_halfSize; }

protected:
    void OnDependenciesUpdated() override;

private:
    k6120::DataBufferSpec* m_own = nullptr;
    k6120::DataBufferSpec* m_source = nullptr;
    int m_halfSize = 0;
    std::unique_ptr<SignalAnalysis::MedianFilter> m_filter;
};

// Lines of the median mask half size (Hz) at a line spacing (Hz), rounded; 0 without a spacing.
int MedianHalfSizeLines(double halfSizeHz, double lineSpacing);
