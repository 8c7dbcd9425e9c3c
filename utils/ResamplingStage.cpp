/*
 * Describes and buffers the output of each stage in a chain of rate changes. SetupInput prepares
 * the first stage; later stages derive length, sampling rate and rate fraction from the stage
 * before them through Setup. An interpolating stage keeps a pointer to its input and spreads that
 * stage's samples into its own buffer on each Upsample. Set up the stages in chain order, since
 * each one copies its input's description at that moment.
 */
#include "utils/ResamplingStage.hpp"

#include "utils/Logger.hpp"

#include <algorithm>
#include <limits>

namespace utils {

void UpsampleBlock(std::span<const double> input, std::span<double> output, std::int32_t factor, std::int32_t& phase)
{
    std::fill(output.begin(), output.end(), 0.0);
    if (factor < 1) {
        return;
    }
    if (phase < 0 || phase >= factor) {
        phase = 0;
    }
    const double scale = static_cast<double>(factor);
    const std::size_t n = static_cast<std::size_t>(factor);
    std::size_t at = static_cast<std::size_t>(phase);
    // With factor 3 and phase 0, input {1, 2} fills six outputs as {3, 0, 0, 6, 0, 0}. Input that
    // finds no room in the output is not used.
    for (std::size_t i = 0; i < input.size() && at < output.size(); ++i, at += n) {
        output[at] = input[i] * scale;
    }
    // The next block starts where the positions of this one would have gone on.
    phase = static_cast<std::int32_t>((static_cast<std::size_t>(phase) + output.size()) % n);
}

void ResamplingStage::SetupInput(const SignalInfo& description, std::int32_t length)
{
    Free();
    info = description;
    // A negative length becomes 0, as the cast to size_t would otherwise ask for a huge buffer.
    m_length = std::max<std::int32_t>(length, 0);
    m_buffer.assign(static_cast<std::size_t>(m_length), 0.0);
    m_factor = 1;
    m_phase = 0;
    m_allocated = true;
    // A first stage has no input, which makes Upsample return without touching the buffer.
    m_input = nullptr;
}

bool ResamplingStage::SetupDecimation(const ResamplingStage& input, std::int32_t factor)
{
    return Setup(input, factor, false);
}

bool ResamplingStage::SetupInterpolation(const ResamplingStage& input, std::int32_t factor)
{
    return Setup(input, factor, true);
}

bool ResamplingStage::Setup(const ResamplingStage& input, std::int32_t factor, bool interpolate)
{
    Free();
    constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
    const SignalInfo in = input.info;
    // The products are formed in 64 bits, so they can be compared with the 32-bit limit below.
    // Decimation rounds down: 1000 samples by 3 give 333.
    const std::int64_t length = interpolate ? std::int64_t{input.m_length} * factor : (factor > 0 ? input.m_length / factor : 0);
    const std::int64_t sampling = interpolate ? std::int64_t{in.SelectedSampling()} * factor
                                              : (factor > 0 ? in.SelectedSampling() / factor : 0);
    const std::int64_t numerator = in.rateNumerator;
    const std::int64_t denominator = in.rateDenominator;
    std::int64_t newNumerator = numerator;
    std::int64_t newDenominator = denominator;
    // The test keeps the remainders from dividing by zero. From 1/1, decimating by 4 gives 1/4;
    // interpolating that by 2 gives 1/2, by 3 gives 3/4.
    if (factor >= 1) {
        // The rate relative to the input stays a reduced-where-possible fraction.
        if (!interpolate && numerator % factor == 0) {
            newNumerator /= factor;
        } else if (!interpolate) {
            newDenominator *= factor;
        } else if (denominator % factor == 0) {
            newDenominator /= factor;
        } else {
            newNumerator *= factor;
        }
    }
    if (factor < 1 || length > kMax || sampling > kMax || newNumerator > kMax || newDenominator > kMax) {
        // Free has already run, so a refused set-up leaves the stage unallocated, with its old
        // description, length and factor.
        appLog.WriteFormatted(0, L"ResamplingStage::Setup: factor %d does not fit the input of %d samples", factor,
                              input.m_length);
        return false;
    }
    m_factor = factor;
    info = in;
    m_length = static_cast<std::int32_t>(length);
    m_buffer.assign(static_cast<std::size_t>(m_length), 0.0);
    info.SelectedSampling() = static_cast<std::int32_t>(sampling);
    info.rateNumerator = static_cast<std::int32_t>(newNumerator);
    info.rateDenominator = static_cast<std::int32_t>(newDenominator);
    m_phase = 0;
    m_allocated = true;
    // Only the address is kept: the input stage must stay alive and in place as long as Upsample
    // is called.
    m_input = &input;
    return true;
}

void ResamplingStage::Upsample()
{
    if (!m_allocated || m_input == nullptr) {
        return;
    }
    UpsampleBlock(m_input->Buffer(), m_buffer, m_factor, m_phase);
}

void ResamplingStage::Free()
{
    if (m_allocated) {
        m_buffer.clear();
        // Clearing alone keeps the capacity; this asks for the memory to be given back.
        m_buffer.shrink_to_fit();
        m_allocated = false;
    }
}

}  // namespace utils
