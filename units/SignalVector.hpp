#pragma once

#include <cstddef>
#include <span>
#include <vector>

// Vector operations on sample arrays, the kernels of the signal transforms. They run on every
// graph refresh over up to millions of lines: plain loops over contiguous doubles, no allocation
// but the resize of an output vector to the input's length. Thresholds: a value below 1e-18 has
// no dB level and no reciprocal; a line whose angular frequency is below 1e-15 is not divided.
namespace k6120 {

struct Complex {
    double re = 0.0;
    double im = 0.0;
    bool operator==(const Complex& other) const { return re == other.re && im == other.im; }
};

inline constexpr double DEGREES_PER_RADIAN = 57.29577951308232;
inline constexpr double RADIANS_PER_DEGREE = 0.017453292519943295;
inline constexpr double DB_MIN_AMPLITUDE = 1e-18;
inline constexpr double MIN_ANGULAR_FREQUENCY = 1e-15;

// The larger of |min| and |max|. An empty array keeps the start values 0 and −DBL_MAX, so it
// answers DBL_MAX (the no-value marker).
double AbsMax(std::span<const double> values);
double AbsMax(const double* values, std::size_t count);
// False for an empty array (min and max unchanged).
bool MinMax(std::span<const double> values, double& min, double& max);
// −DBL_MAX for an empty array.
double MaxValue(std::span<const double> values);

void AddConstant(std::span<const double> in, double c, std::vector<double>& out);
void AddConstant(std::span<double> values, double c);
void MultiplyConstant(std::span<const double> in, double c, std::vector<double>& out);
void MultiplyConstant(std::span<double> values, double c);
// out = in × a + b: multiplies only when a ≠ 1, adds only when b ≠ 0, else copies.
void ScaleOffset(std::span<const double> in, double a, double b, std::vector<double>& out);
void CopyVector(std::span<const double> in, std::vector<double>& out);

// Two-input operations work on the shorter length.
void Magnitude(std::span<const double> re, std::span<const double> im, std::vector<double>& out);
void PhaseDegrees(std::span<const double> re, std::span<const double> im, std::vector<double>& out);
void PolarToReIm(std::span<const double> magnitude, std::span<const double> phaseRadians, std::vector<double>& re,
                 std::vector<double>& im);

// In place: a value below 1e-18 becomes DBL_MAX, any other x 20 × log10(x).
void ToDecibels(std::span<double> values);
// The same with the plain library log10: the reference the fast kernel must match.
void ToDecibelsReference(std::span<double> values);
// out = ToDecibels(in × factor), in one pass.
void ScaleToDecibels(std::span<const double> in, double factor, std::vector<double>& out);
// In place: a value below 1e-18 becomes 0, any other x 1 / x.
void Reciprocal(std::span<double> values);
// In place: every sign bit flipped.
void Negate(std::span<double> values);

// The phase shift in degrees of an integration order −2..+2: with phase lead −180, −90, 0, +90,
// +180, without it +180, +90, 0, −90, −180; any other order 0.
double PhaseShiftOfOrder(int order, bool phaseLead);
// In place: adds PhaseShiftOfOrder to every value; order 0 or out of range: no change.
void ShiftPhaseByOrder(std::span<double> values, int order, bool phaseLead);
// In place, line i at f = x0 + i × dx and w = 2π f: order +1 divides by |w|, +2 by w², −1
// multiplies by |w|, −2 by w². Lines with |w| below 1e-15 stay unchanged when dividing. Other
// orders: no change.
void ScaleByAngularFrequency(std::span<double> values, double x0, double dx, int order);

inline double Square(double x) { return x * x; }

}  // namespace k6120
