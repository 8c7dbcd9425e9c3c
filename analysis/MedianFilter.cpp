#include "analysis/MedianFilter.hpp"

#include <algorithm>

namespace SignalAnalysis {

MedianFilter::MedianFilter(int halfWidth, int)
    : m_work(static_cast<std::size_t>(2 * std::max(halfWidth, 0) + 1), 0.0), m_halfWidth(std::max(halfWidth, 0)),
      m_maskLength(2 * std::max(halfWidth, 0) + 1)
{
}

void MedianFilter::Apply(const double* source, double* destination, int length)
{
    if (source == nullptr || destination == nullptr || length <= 0)
        return;
    // The destination may be the source: work from a copy.
    const std::vector<double> input(source, source + length);
    for (int i = 0; i < length; ++i) {
        for (int k = -m_halfWidth; k <= m_halfWidth; ++k) {
            const int j = std::clamp(i + k, 0, length - 1);
            m_work[static_cast<std::size_t>(k + m_halfWidth)] = input[static_cast<std::size_t>(j)];
        }
        auto middle = m_work.begin() + m_halfWidth;
        std::nth_element(m_work.begin(), middle, m_work.end());
        destination[i] = *middle;
    }
}

}  // namespace SignalAnalysis
