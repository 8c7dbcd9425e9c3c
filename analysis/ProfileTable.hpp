#pragma once

#include <cstdint>
#include <istream>
#include <utility>
#include <vector>

namespace SignalAnalysis {

// A profile of two values (a tone's frequency and RMS amplitude for the demo source) that ramp
// linearly from point to point, sample by sample, and repeat for ever. Read from a text file
// of lines "duration-in-ms value1 value2".
class ProfileTable {
public:
    struct Point {
        std::int32_t durationMs = 0;
        double value1 = 0.0;
        double value2 = 0.0;
    };

    // Reads every line; a line that is not an integer and two decimal numbers throws
    // std::runtime_error "error reading line N" (1-based) and leaves the table as it was. Then
    // the first point is current and, when its ramp has samples, the ramp runs from (0, 0) to it.
    void Load(std::int32_t rate, std::istream& stream);
    // The pair of the next sample; (0, 0) for ever without points.
    std::pair<double, double> Next();

    const std::vector<Point>& GetPoints() const { return m_points; }

private:
    // Samples of the ramp towards the point: whole part of duration / 1000 × rate.
    std::int64_t RampLength(const Point& point) const;
    void StartRamp(const std::pair<double, double>& from);

    std::vector<Point> m_points;
    std::int32_t m_rate = 0;
    std::size_t m_current = 0;
    std::int64_t m_step = 0;
    std::int64_t m_rampLength = 0;
    double m_start1 = 0.0;
    double m_start2 = 0.0;
    double m_slope1 = 0.0;
    double m_slope2 = 0.0;
    std::pair<double, double> m_output{0.0, 0.0};
};

}  // namespace SignalAnalysis
