#pragma once

#include "analysis/OrbitConverter.hpp"
#include "analysis/VectorAveraging.hpp"
#include "processors/AvgStat.hpp"
#include "processors/DataProcessor.hpp"
#include "processors/DataProcessorOrbit.hpp"

#include <cstdint>
#include <memory>
#include <vector>

class ChannelInput;
namespace k6120 {
class DataBufferSmax;
class DataBufferStatic;
}

// Smax, the largest radial shaft displacement of an orbit: over one block of sample pairs of two
// proximity probes, collected as the orbits collect them (pre-trigger part, trigger gate, or
// whole revolutions), the sample where X² + Y² is largest. The real kind (id 17) averages the
// displacement sqrt(X² + Y²) there with a value statistic of the squares; the complex kind (id 33)
// averages the vector (X, Y) there as a phasor and stores amplitude and direction.

// The block of the speed-controlled mode: revolutions x (int)(2 x rate), at most 819200 samples.
std::uint32_t SpeedControlledBlockLength(double rate, std::int32_t revolutions);

class DataProcessorSmaxCommon : public DataProcessor {
public:
    void FreeWorkArrays() override;
    bool Prepare(ChannelRouter& router) override;
    void RestartAveraging() override;
    void ProcessSample() override;
    bool IsComplete() const override { return m_readingComplete != 0 && m_pretrigger.full; }
    std::uint32_t ProgressCount() const override { return m_block.position; }
    std::uint32_t OverallValueCount() const override { return 1; }

    std::uint32_t GetBlockLength() const { return m_block.capacity; }
    bool IsSpeedControlled() const { return m_speedControlled != 0; }

protected:
    virtual void CreateAveraging() = 0;
    // Computes, averages and stores the result of the sample at `index` of the X, Y and P arrays.
    virtual void ComputeAt(std::size_t index) = 0;
    virtual void ResetAveraging() = 0;

    std::vector<double> m_x;
    std::vector<double> m_y;
    std::vector<double> m_p;

private:
    void StoreSmax(std::uint32_t n);

    ChannelInput* m_inputs[2] = {nullptr, nullptr};
    std::uint8_t m_speedControlled = 0;
    std::int32_t m_revolutionsWanted = 1;
    std::uint32_t m_revolutionsCounted = 0;
    std::uint32_t m_noMark = 0;
    std::uint32_t m_tachoTimeout = 0;
    SignalAnalysis::OrbitConverter m_converter;
    MarkedPairRing m_pretrigger;
    MarkedPairRing m_block;
};

class DataProcessorRealSmax : public DataProcessorSmaxCommon {
public:
    bool Attach(k6120::DataBuffer& buffer, int& status, ErrorList& errors, ErrorList& warnings) override;
    void ComputeOverall() override;

protected:
    void CreateAveraging() override;
    void ComputeAt(std::size_t index) override;
    void ResetAveraging() override;

private:
    k6120::DataBufferStatic* m_static = nullptr;
    std::unique_ptr<SignalAnalysis::AvgStat<double>> m_stat;
    double m_smax = 0.0;
};

class DataProcessorComplexSmax : public DataProcessorSmaxCommon {
public:
    bool Attach(k6120::DataBuffer& buffer, int& status, ErrorList& errors, ErrorList& warnings) override;
    void ComputeOverall() override;

protected:
    void CreateAveraging() override;
    void ComputeAt(std::size_t index) override;
    void ResetAveraging() override;

private:
    k6120::DataBufferSmax* m_smax = nullptr;
    SignalAnalysis::SpectrumAccumulator m_accumulator;
    std::uint32_t m_averages = 1;
};

// The direction of a displacement (x, y) in degrees from the Y axis towards X, in (-180, 180].
double SmaxAngle(double x, double y);
