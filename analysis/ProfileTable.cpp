#include "analysis/ProfileTable.hpp"

#include <cmath>
#include <limits>
#include <locale>
#include <sstream>
#include <stdexcept>
#include <string>

namespace SignalAnalysis {

void ProfileTable::Load(std::int32_t rate, std::istream& stream)
{
    std::vector<Point> points;
    std::string line;
    std::size_t lineNumber = 0;
    while (std::getline(stream, line)) {
        ++lineNumber;
        std::istringstream fields(line);
        fields.imbue(std::locale::classic());
        Point point;
        if (!(fields >> point.durationMs >> point.value1 >> point.value2)) {
            throw std::runtime_error("error reading line " + std::to_string(lineNumber));
        }
        points.push_back(point);
    }
    m_points = std::move(points);
    m_rate = rate;
    m_current = 0;
    m_step = 0;
    m_output = {0.0, 0.0};
    m_rampLength = m_points.empty() ? 0 : RampLength(m_points.front());
    m_start1 = m_start2 = m_slope1 = m_slope2 = 0.0;
    if (m_rampLength > 0) {
        StartRamp(m_output);
    }
}

std::int64_t ProfileTable::RampLength(const Point& point) const
{
    const double samples = std::trunc(point.durationMs / 1000.0 * m_rate);
    if (!(samples > 0.0)) {
        return 0;
    }
    return samples < static_cast<double>(std::numeric_limits<std::int64_t>::max() / 2)
               ? static_cast<std::int64_t>(samples)
               : std::numeric_limits<std::int64_t>::max() / 2;
}

void ProfileTable::StartRamp(const std::pair<double, double>& from)
{
    const Point& target = m_points[m_current];
    m_start1 = from.first;
    m_start2 = from.second;
    m_slope1 = (target.value1 - from.first) / static_cast<double>(m_rampLength);
    m_slope2 = (target.value2 - from.second) / static_cast<double>(m_rampLength);
}

std::pair<double, double> ProfileTable::Next()
{
    if (m_points.empty()) {
        return {0.0, 0.0};
    }
    // A ramp of no samples is a jump to its point, taken at once. Points that are all jumps
    // would repeat for ever, so one round of them at most; the output then stays put.
    for (std::size_t jumps = 0; m_step >= m_rampLength && jumps < m_points.size(); ++jumps) {
        const Point& reached = m_points[m_current];
        m_output = {reached.value1, reached.value2};
        m_current = (m_current + 1) % m_points.size();
        m_step = 0;
        m_rampLength = RampLength(m_points[m_current]);
        if (m_rampLength > 0) {
            StartRamp(m_output);
        }
    }
    if (m_step >= m_rampLength) {
        return m_output;
    }
    const double step = static_cast<double>(m_step);
    ++m_step;
    return {m_start1 + step * m_slope1, m_start2 + step * m_slope2};
}

}  // namespace SignalAnalysis
