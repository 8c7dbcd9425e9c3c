#pragma once

#include <cstddef>
#include <utility>
#include <vector>

// Turns the signals of two displacement probes mounted at angles a and b around a shaft into
// two orthogonal components of the shaft's motion:
//   u = (cos a x2 - cos b x1) / d,  v = (sin b x1 - sin a x2) / d,  d = sin(a - b).
// The orbit processors use it for single points and for whole sample arrays; the bound input
// arrays belong to the caller and must outlive the binding.
namespace SignalAnalysis {

class OrbitConverter {
public:
    OrbitConverter() = default;
    virtual ~OrbitConverter() = default;
    OrbitConverter(const OrbitConverter&) = delete;
    OrbitConverter& operator=(const OrbitConverter&) = delete;

    // Angles in degrees. Drops any binding; false when the probes are parallel (|d| <= 1e-12,
    // the rounding left of a d that is 0).
    bool Set(double angleA, double angleB);
    // Set, then binds `count` samples of both arrays. False without binding when an array is
    // null or d = 0.
    bool Bind(const double* first, const double* second, std::size_t count, double angleA, double angleB);
    // (u, v) of one pair of probe values.
    std::pair<double, double> ConvertPoint(double x1, double x2) const;
    // u and v of the first min(count, bound count) bound samples; nothing without a binding.
    void ConvertArrays(double* u, double* v, std::size_t count) const;
    void Clear();

    double GetD() const { return m_d; }
    std::size_t GetCount() const { return m_count; }

private:
    double m_a = 0.0;
    double m_b = 0.0;
    double m_sinA = 0.0;
    double m_cosA = 1.0;
    double m_sinB = 0.0;
    double m_cosB = 1.0;
    double m_d = 0.0;
    std::size_t m_count = 0;
    const double* m_first = nullptr;
    const double* m_second = nullptr;
};

}  // namespace SignalAnalysis
