#include "analysis/MedianFilter.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace SignalAnalysis {

namespace {

// The line the mask reads at offset j from the start: lines beyond the ends repeat the end values.
double At(const std::vector<double>& input, int j)
{
    return input[static_cast<std::size_t>(std::clamp(j, 0, static_cast<int>(input.size()) - 1))];
}

// Removes one element with exactly the bits of `value` (not only an equal one: -0 and +0 compare
// equal) from the sorted window.
void EraseValue(std::vector<double>& window, double value)
{
    const auto [first, last] = std::equal_range(window.begin(), window.end(), value);
    auto it = std::find_if(first, last, [value](double v) { return std::signbit(v) == std::signbit(value); });
    window.erase(it != last ? it : first);
}

}  // namespace

MedianFilter::MedianFilter(int halfWidth, int)
    : m_halfWidth(std::max(halfWidth, 0)), m_maskLength(2 * std::max(halfWidth, 0) + 1)
{
    m_window.reserve(static_cast<std::size_t>(m_maskLength) + 1);
}

void MedianFilter::Apply(const double* source, double* destination, int length)
{
    if (source == nullptr || destination == nullptr || length <= 0)
        return;
    // The destination may be the source: work from a copy.
    m_input.assign(source, source + length);
    m_window.clear();
    for (int k = -m_halfWidth; k <= m_halfWidth; ++k) {
        m_window.push_back(At(m_input, k));
    }
    std::sort(m_window.begin(), m_window.end());
    const auto middle = static_cast<std::size_t>(m_halfWidth);
    for (int i = 0; i < length; ++i) {
        destination[i] = m_window[middle];
        if (i + 1 == length) {
            break;
        }
        const double leaving = At(m_input, i - m_halfWidth);
        const double coming = At(m_input, i + 1 + m_halfWidth);
        if (leaving == coming && std::signbit(leaving) == std::signbit(coming)) {
            continue;
        }
        EraseValue(m_window, leaving);
        m_window.insert(std::upper_bound(m_window.begin(), m_window.end(), coming), coming);
    }
}

void MedianFilterReference(const double* source, double* destination, int length, int halfWidth)
{
    if (source == nullptr || destination == nullptr || length <= 0)
        return;
    halfWidth = std::max(halfWidth, 0);
    const std::vector<double> input(source, source + length);
    std::vector<double> mask(static_cast<std::size_t>(2 * halfWidth + 1));
    for (int i = 0; i < length; ++i) {
        for (int k = -halfWidth; k <= halfWidth; ++k) {
            mask[static_cast<std::size_t>(k + halfWidth)] = At(input, i + k);
        }
        const auto middle = mask.begin() + halfWidth;
        std::nth_element(mask.begin(), middle, mask.end());
        destination[i] = *middle;
    }
}

}  // namespace SignalAnalysis
