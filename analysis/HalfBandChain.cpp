#include "analysis/HalfBandChain.hpp"

#include "analysis/StageFilterTables.hpp"

#include <algorithm>
#include <climits>

namespace SignalAnalysis {

void HalfBandChain::SetStages(int n)
{
    Free();
    m_stages = std::max(n, 0);
    const std::span<const double> taps(kDecimationTaps2.data(), kDecimationTaps2.size());
    m_down.resize(static_cast<std::size_t>(m_stages));
    m_up.resize(static_cast<std::size_t>(m_stages));
    for (int s = 0; s < m_stages; ++s) {
        m_down[static_cast<std::size_t>(s)].Setup(taps, 2, 0);
        m_up[static_cast<std::size_t>(s)].Setup(taps, 2, 0);
    }
}

bool HalfBandChain::Decimate(const double* input, int n, double* output, int expectedLength)
{
    if (input == nullptr || output == nullptr || n < 0)
        return false;
    std::copy(input, input + n, output);
    if (m_work.size() < static_cast<std::size_t>(n))
        m_work.resize(static_cast<std::size_t>(n));
    int length = n;
    for (int s = 0; s < m_stages; ++s) {
        if (length % 2 != 0)
            return false;
        // Each stage starts at phase 0 of an even block, so only the kept outputs are computed.
        length = m_down[static_cast<std::size_t>(s)].Process(output, length, m_work.data());
        std::copy(m_work.begin(), m_work.begin() + length, output);
    }
    return length == expectedLength;
}

bool HalfBandChain::Interpolate(const double* input, int n, double* output, int capacity)
{
    if (input == nullptr || output == nullptr || n < 0 || n > capacity)
        return false;
    std::copy(input, input + n, output);
    if (m_work.size() < static_cast<std::size_t>(capacity))
        m_work.resize(static_cast<std::size_t>(capacity));
    long long length = n;
    for (int s = 0; s < m_stages; ++s) {
        if (2 * length > capacity)
            return false;
        m_up[static_cast<std::size_t>(s)].Process(output, static_cast<int>(length), m_work.data());
        length *= 2;
        std::copy(m_work.begin(), m_work.begin() + length, output);
    }
    return length == capacity;
}

void HalfBandChain::Free()
{
    m_stages = 0;
    m_down.clear();
    m_up.clear();
    m_work.clear();
    m_work.shrink_to_fit();
}

bool DecimatedLength(int n, int stages, int& lengthOut)
{
    if (stages < 0 || n < 1)
        return false;
    for (int s = 0; s < stages; ++s) {
        if (n % 2 != 0)
            return false;
        n /= 2;
    }
    lengthOut = n;
    return true;
}

bool InterpolatedLength(int n, int stages, int& lengthOut)
{
    if (stages < 0 || n < 1)
        return false;
    long long length = n;
    for (int s = 0; s < stages; ++s) {
        length *= 2;
        if (length > INT_MAX)
            return false;
    }
    lengthOut = static_cast<int>(length);
    return true;
}

}  // namespace SignalAnalysis
