#pragma once

#include "analysis/VectorAveraging.hpp"
#include "processors/DataProcessorDependent.hpp"

#include <cstdint>

namespace k6120 {
class DataBufferAps;
class DataBufferPhaseShift;
}

// Gain, phase shift and coherence between two channels at one order of the running speed (or at
// a fixed frequency), id 24. It has no input of its own: two hidden amplitude-and-phase
// measurements, one per channel with the same order settings, run beside it, and each pair of
// their new results is combined by a cross-spectral estimate averaged over N pairs.
class DataProcessorPhaseShift : public DataProcessorDependentEx {
public:
    bool Attach(k6120::DataBuffer& buffer, int& status, ErrorList& errors, ErrorList& warnings) override;
    bool Initialise(const DataProcessorTiming* timing, int& status, ErrorList& errors, bool flag) override;
    void RestartAveraging() override;
    std::uint32_t OverallValueCount() const override { return 1; }
    void ComputeOverall() override;
    // The speed (Hz) both amplitude-and-phase measurements follow instead of revolution marks.
    void SetExternalSpeed(const double* speed);

    // Gain A2/A1, phase phi2 - phi1 and coherence of one pair; the result of the averaged pairs
    // so far. Public for the pair's arithmetic alone.
    void Combine(double a1, double phi1, double a2, double phi2);
    k6120::DataBufferAps* GetFirst() const { return m_first; }
    k6120::DataBufferAps* GetSecond() const { return m_second; }

protected:
    void OnDependenciesUpdated() override;

private:
    void PassExternalSpeed();

    k6120::DataBufferPhaseShift* m_phaseShift = nullptr;
    k6120::DataBufferAps* m_first = nullptr;
    k6120::DataBufferAps* m_second = nullptr;
    const double* m_externalSpeed = nullptr;
    SignalAnalysis::PhaseShiftAverager m_averager;
    std::uint32_t m_averages = 1;
    std::uint32_t m_count = 0;
};
