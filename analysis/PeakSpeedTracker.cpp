#include "analysis/PeakSpeedTracker.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace SignalAnalysis {

PeakSpeedTracker::PeakSpeedTracker(const McaSettings& settings, double rate, int channel)
    : m_settings(settings), m_channel(channel), m_rate(rate)
{
    const double resolution = settings.resolution > 0.0 ? settings.resolution : 0.5;
    const double lines = rate > 0.0 ? std::floor(rate / resolution) : 1.0;
    m_length = static_cast<int>(PowerOfTwo(CeilLog2(static_cast<std::uint64_t>(std::max(lines, 1.0)))));
    m_buffer.assign(static_cast<std::size_t>(m_length), 0.0);
    m_transform.SetSize(m_length);
    m_spectrum.assign(static_cast<std::size_t>(m_length + 2), 0.0);
    m_window.SetHanning(m_length);
    const double f = settings.nominalFrequency;
    if (f > 0.0) {
        const double p = settings.tolerancePercent;
        m_lower = f - p * f / 100.0;
        m_upper = f + p * f / 100.0;
    } else {
        m_lower = 0.0;
        m_upper = DBL_MAX;
    }
    // The magnitudes are written over the start of the sample buffer, line k at k × rate / N.
    m_finder = std::make_unique<PeakFinder>(m_buffer.data(), (m_length + 2) / 2,
                                            std::make_shared<AbscissaForPeakByParams>(0.0, rate / m_length));
}

double PeakSpeedTracker::Feed(const double* samples, int count)
{
    const int taken = std::clamp(std::min(count, m_length - m_fill), 0, m_length);
    if (samples != nullptr && taken > 0)
        std::copy(samples, samples + taken, m_buffer.begin() + m_fill);
    m_fill += samples != nullptr ? taken : 0;
    if (m_fill < m_length)
        return m_result;

    m_window.ApplyInPlace(m_buffer.data(), m_length);
    if (m_transform.Forward(m_buffer.data(), m_spectrum.data(), m_length)) {
        const int lines = (m_length + 2) / 2;
        for (int k = 0; k < lines; ++k)
            m_buffer[static_cast<std::size_t>(k)] = std::hypot(m_spectrum[static_cast<std::size_t>(2 * k)],
                                                               m_spectrum[static_cast<std::size_t>(2 * k + 1)]);
        m_result = m_finder->FindPeak(m_lower, m_upper, 0.0);
    }
    m_fill = 0;
    return m_result;
}

void PeakSpeedTracker::Reset()
{
    m_fill = 0;
    m_result = 0.0;
}

}  // namespace SignalAnalysis
