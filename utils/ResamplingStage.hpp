#pragma once

#include "utils/SignalInfo.hpp"

#include <cstdint>
#include <span>
#include <vector>

// The output description and buffer of a filter stage that decimates or interpolates by an
// integer factor; the interpolating stage also up-samples each block of its input stage.
namespace utils {

class ResamplingStage {
public:
    // The first stage of a chain: the module's description and a buffer of that length to fill.
    void SetupInput(const SignalInfo& info, std::int32_t length);
    // Each false (and logged) for a factor below 1 or a result that does not fit.
    bool SetupDecimation(const ResamplingStage& input, std::int32_t factor);
    bool SetupInterpolation(const ResamplingStage& input, std::int32_t factor);
    // Up-samples the input stage's buffer (the one given at set-up) into this stage's buffer.
    void Upsample();
    void Free();

    SignalInfo info;  // the description of this stage's output

    std::span<double> Buffer() { return m_buffer; }
    std::span<const double> Buffer() const { return m_buffer; }
    std::int32_t Length() const { return m_length; }
    std::int32_t Factor() const { return m_factor; }
    bool IsAllocated() const { return m_allocated; }

private:
    bool Setup(const ResamplingStage& input, std::int32_t factor, bool interpolate);

    std::vector<double> m_buffer;
    std::int32_t m_length = 0;
    std::int32_t m_factor = 0;
    bool m_allocated = false;
    std::int32_t m_phase = 0;
    const ResamplingStage* m_input = nullptr;
};

// Inserts factor - 1 zeros after every input sample and multiplies by the factor, so the block
// keeps its amplitude after the interpolation filter: out[i * factor + phase] = factor * in[i].
// `phase` (0 <= phase < factor) carries the position from block to block.
void UpsampleBlock(std::span<const double> input, std::span<double> output, std::int32_t factor, std::int32_t& phase);

}  // namespace utils
