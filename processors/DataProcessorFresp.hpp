#pragma once

#include "analysis/VectorAveraging.hpp"
#include "processors/DataProcessor.hpp"
#include "processors/DataProcessorOrbit.hpp"

#include <cstdint>
#include <span>
#include <vector>

class ChannelInput;
namespace k6120 {
class DataBufferFresp;
}

// The frequency response between an input channel (the first AC channel, x) and a response
// channel (the second, y), id 11: blocks of N sample pairs (N from the line setting) with
// pre-trigger pairs, the trigger gate and overlapping blocks; averaged auto spectra Gxx, Gyy and
// cross spectrum Gxy give H1, H2, H3 or the response's own amplitude spectrum, with coherence.

// The frequency-response result setting.
enum FrespResultKind : std::int32_t { FRESP_H1 = 0, FRESP_H2 = 1, FRESP_H3 = 2, FRESP_PAS = 3 };

// One line of a response from the summed spectra: magnitude, phase in degrees, real and
// imaginary part and coherence.
struct FrespLine {
    double re = 0.0;
    double im = 0.0;
    double coherence = 0.0;
    double magnitude = 0.0;
    double phase = 0.0;
};

// The arrays of a response over M lines (each M long) and the lines below M whose coherence is
// under `limit` lose magnitude, phase, real and imaginary part (the coherence stays); a limit of
// 0 or less clears nothing. The number of lines cleared.
struct FrespArrays {
    std::span<double> re;
    std::span<double> im;
    std::span<double> coherence;
    std::span<double> magnitude;
    std::span<double> phase;
};
std::uint32_t ClearIncoherentLines(const FrespArrays& arrays, std::uint32_t lines, double limit);

class DataProcessorFresp : public DataProcessor {
public:
    bool Attach(k6120::DataBuffer& buffer, int& status, ErrorList& errors, ErrorList& warnings) override;
    bool Prepare(ChannelRouter& router) override;
    void ProcessSample() override;
    void RestartAveraging() override;
    void FreeWorkArrays() override;
    bool IsComplete() const override { return m_readingComplete != 0 && m_pretrigger.full; }
    std::uint32_t ProgressCount() const override { return m_block.position; }

    std::uint32_t GetBlockLength() const { return m_block.capacity; }
    std::uint32_t GetOverlap() const { return m_overlap; }
    std::uint32_t GetLines() const { return m_lines; }

private:
    void StoreResponse();
    // Fills the work arrays by the result setting; the averages done.
    int ComputeResponse();
    void KeepOverlap();

    k6120::DataBufferFresp* m_fresp = nullptr;
    ChannelInput* m_inputs[2] = {nullptr, nullptr};
    SignalAnalysis::FrfEstimator m_engine;
    MarkedPairRing m_pretrigger;
    MarkedPairRing m_block;
    std::uint32_t m_overlap = 0;
    std::uint32_t m_lines = 0;
    std::int32_t m_result = FRESP_H1;
    int m_target = 1;
    // Scaled copies of one block (channel gains applied) and the per-line results.
    std::vector<double> m_x;
    std::vector<double> m_y;
    std::vector<double> m_re;
    std::vector<double> m_im;
    std::vector<double> m_coherence;
    std::vector<double> m_magnitude;
    std::vector<double> m_phase;
    std::vector<double> m_inputSpectrum;
    std::vector<double> m_outputSpectrum;
};
