#include "analysis/OrbitConverter.hpp"

#include <algorithm>
#include <cmath>

namespace SignalAnalysis {

namespace {

constexpr double DEGREE = 0.017453292519943295;  // pi / 180
// Probes 180 degrees apart give sin(a - b) = 0 only up to rounding (about 1e-16), which would
// scale the components by 1e16: such a pair counts as parallel.
constexpr double MIN_D = 1e-12;

}  // namespace

bool OrbitConverter::Set(double angleA, double angleB)
{
    Clear();
    m_a = angleA * DEGREE;
    m_b = angleB * DEGREE;
    m_sinA = std::sin(m_a);
    m_cosA = std::cos(m_a);
    m_sinB = std::sin(m_b);
    m_cosB = std::cos(m_b);
    m_d = std::sin(m_a - m_b);
    return std::fabs(m_d) > MIN_D;
}

bool OrbitConverter::Bind(const double* first, const double* second, std::size_t count, double angleA,
                          double angleB)
{
    Clear();
    if (first == nullptr || second == nullptr || !Set(angleA, angleB)) {
        return false;
    }
    m_first = first;
    m_second = second;
    m_count = count;
    return true;
}

std::pair<double, double> OrbitConverter::ConvertPoint(double x1, double x2) const
{
    return {(m_cosA * x2 - m_cosB * x1) / m_d, (m_sinB * x1 - m_sinA * x2) / m_d};
}

void OrbitConverter::ConvertArrays(double* u, double* v, std::size_t count) const
{
    if (m_first == nullptr || m_second == nullptr || u == nullptr || v == nullptr) {
        return;
    }
    const std::size_t n = std::min(count, m_count);
    const double* x1 = m_first;
    const double* x2 = m_second;
    // The same operations as ConvertPoint, element by element, so both give equal results. Both
    // inputs are read before u and v are written, so an output may be one of the inputs.
    for (std::size_t i = 0; i < n; ++i) {
        const double a = x1[i];
        const double b = x2[i];
        u[i] = (m_cosA * b - m_cosB * a) / m_d;
        v[i] = (m_sinB * a - m_sinA * b) / m_d;
    }
}

void OrbitConverter::Clear()
{
    m_count = 0;
    m_first = nullptr;
    m_second = nullptr;
}

}  // namespace SignalAnalysis
