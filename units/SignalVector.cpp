/*
 * Does the arithmetic of the signal transforms on whole sample arrays: extremes, scaling and
 * offsets, polar and Cartesian forms, dB levels, phase shifts and weighting by angular frequency.
 * Functions with an output vector set its length themselves, while those taking a mutable span
 * change the samples in place. Larger operations build on smaller ones, as ScaleOffset does on the
 * constant kernels and ShiftPhaseByOrder on PhaseShiftOfOrder. No state is kept between calls.
 */
#include "units/SignalVector.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numbers>

namespace k6120 {

namespace {

// 20 / ln 10: 20 × log10(x) as a multiple of the natural logarithm, which the C library computes
// about twice as fast as log10; the result stays within 2 ulp of 20 × log10(x).
constexpr double DB_PER_NEPER = 8.685889638065037;
constexpr double TWO_PI = 2.0 * std::numbers::pi;

// The threshold also catches zero and negative values before the logarithm sees them. The lowest
// level that can result is about −360 dB, at 1e-18; an input of 10 gives 20 dB.
inline double DecibelsOf(double x) { return x < DB_MIN_AMPLITUDE ? DBL_MAX : DB_PER_NEPER * std::log(x); }

}  // namespace

double AbsMax(const double* values, std::size_t count)
{
    double min = 0.0;
    double max = -DBL_MAX;
    MinMax(std::span<const double>(values, count), min, max);
    // The largest magnitude must sit at one of the two extremes, so {−5, 3} gives 5 without taking
    // the absolute value of each sample.
    return std::max(std::fabs(min), std::fabs(max));
}

double AbsMax(std::span<const double> values) { return AbsMax(values.data(), values.size()); }

bool MinMax(std::span<const double> values, double& min, double& max)
{
    if (values.empty()) {
        return false;
    }
    // Starting from the first sample keeps the result right when all values share one sign. A NaN
    // later in the array fails both comparisons and is skipped, but a NaN in first place stays.
    double lo = values[0];
    double hi = values[0];
    for (const double v : values) {
        lo = v < lo ? v : lo;
        hi = v > hi ? v : hi;
    }
    min = lo;
    max = hi;
    return true;
}

double MaxValue(std::span<const double> values)
{
    double hi = -DBL_MAX;
    for (const double v : values) {
        hi = v > hi ? v : hi;
    }
    return hi;
}

void AddConstant(std::span<const double> in, double c, std::vector<double>& out)
{
    // The input may be the whole of out itself: the resize then changes nothing, and each element
    // is read before it is written.
    out.resize(in.size());
    const double* src = in.data();
    double* dst = out.data();
    for (std::size_t i = 0; i < in.size(); ++i) {
        dst[i] = src[i] + c;
    }
}

void AddConstant(std::span<double> values, double c)
{
    for (double& v : values) {
        v += c;
    }
}

void MultiplyConstant(std::span<const double> in, double c, std::vector<double>& out)
{
    out.resize(in.size());
    const double* src = in.data();
    double* dst = out.data();
    for (std::size_t i = 0; i < in.size(); ++i) {
        dst[i] = src[i] * c;
    }
}

void MultiplyConstant(std::span<double> values, double c)
{
    for (double& v : values) {
        v *= c;
    }
}

void ScaleOffset(std::span<const double> in, double a, double b, std::vector<double>& out)
{
    if (a != 1.0) {
        // Scaling comes before the offset, which is then added in place: a = 1.8 and b = 32 take
        // 100 to 180 and on to 212.
        MultiplyConstant(in, a, out);
        if (b != 0.0) {
            AddConstant(std::span<double>(out), b);
        }
    } else if (b != 0.0) {
        AddConstant(in, b, out);
    } else {
        CopyVector(in, out);
    }
}

void CopyVector(std::span<const double> in, std::vector<double>& out)
{
    // The output may be the input itself (a set linked to its own samples); assign handles that.
    if (in.data() == out.data() && in.size() == out.size()) {
        return;
    }
    out.assign(in.begin(), in.end());
}

void Magnitude(std::span<const double> re, std::span<const double> im, std::vector<double>& out)
{
    const std::size_t n = std::min(re.size(), im.size());
    out.resize(n);
    double* dst = out.data();
    for (std::size_t i = 0; i < n; ++i) {
        dst[i] = std::sqrt(re[i] * re[i] + im[i] * im[i]);
    }
}

void PhaseDegrees(std::span<const double> re, std::span<const double> im, std::vector<double>& out)
{
    const std::size_t n = std::min(re.size(), im.size());
    out.resize(n);
    double* dst = out.data();
    for (std::size_t i = 0; i < n; ++i) {
        // atan2 uses the signs of both parts to find the quadrant: re −1 and im 1 give 135°, where
        // the plain quotient would give −45°.
        dst[i] = std::atan2(im[i], re[i]) * DEGREES_PER_RADIAN;
    }
}

void PolarToReIm(std::span<const double> magnitude, std::span<const double> phaseRadians, std::vector<double>& re,
                 std::vector<double>& im)
{
    // Stopping at the shorter length keeps the loop from reading past the end of either input.
    const std::size_t n = std::min(magnitude.size(), phaseRadians.size());
    re.resize(n);
    im.resize(n);
    double* r = re.data();
    double* j = im.data();
    for (std::size_t i = 0; i < n; ++i) {
        r[i] = magnitude[i] * std::cos(phaseRadians[i]);
        j[i] = magnitude[i] * std::sin(phaseRadians[i]);
    }
}

void ToDecibels(std::span<double> values)
{
    for (double& v : values) {
        v = DecibelsOf(v);
    }
}

void ToDecibelsReference(std::span<double> values)
{
    for (double& v : values) {
        v = v < DB_MIN_AMPLITUDE ? DBL_MAX : 20.0 * std::log10(v);
    }
}

void ScaleToDecibels(std::span<const double> in, double factor, std::vector<double>& out)
{
    out.resize(in.size());
    const double* src = in.data();
    double* dst = out.data();
    for (std::size_t i = 0; i < in.size(); ++i) {
        // The threshold applies to the scaled value: 1e-17 with factor 0.01 gives DBL_MAX, though
        // the input alone has a level.
        dst[i] = DecibelsOf(src[i] * factor);
    }
}

void Reciprocal(std::span<double> values)
{
    for (double& v : values) {
        // The comparison is signed, so a negative value also becomes 0; 4 becomes 0.25.
        v = v < DB_MIN_AMPLITUDE ? 0.0 : 1.0 / v;
    }
}

void Negate(std::span<double> values)
{
    for (double& v : values) {
        // The no-value marker isn't spared: DBL_MAX becomes −DBL_MAX, so callers with missing
        // values must pass over them.
        v = -v;
    }
}

double PhaseShiftOfOrder(int order, bool phaseLead)
{
    static constexpr double LEAD[5] = {-180.0, -90.0, 0.0, 90.0, 180.0};
    // The range test guards the table index: order +1 reads LEAD[3], which is 90.
    if (order < -2 || order > 2) {
        return 0.0;
    }
    const double shift = LEAD[order + 2];
    // Order 0 without lead returns −0.0, which still compares equal to 0.0 in ShiftPhaseByOrder.
    return phaseLead ? shift : -shift;
}

void ShiftPhaseByOrder(std::span<double> values, int order, bool phaseLead)
{
    const double shift = PhaseShiftOfOrder(order, phaseLead);
    if (shift != 0.0) {
        // The sum isn't wrapped: 170 shifted by +90 stays 260.
        AddConstant(values, shift);
    }
}

void ScaleByAngularFrequency(std::span<double> values, double x0, double dx, int order)
{
    double* v = values.data();
    const std::size_t n = values.size();
    switch (order) {
    case 1:
        for (std::size_t i = 0; i < n; ++i) {
            // The frequency is computed from the index, not summed up, so rounding errors don't
            // accumulate along the array. The absolute value keeps a sample's sign on lines of
            // negative frequency.
            const double w = std::fabs(TWO_PI * (x0 + static_cast<double>(i) * dx));
            v[i] = w < MIN_ANGULAR_FREQUENCY ? v[i] : v[i] / w;
        }
        break;
    case 2:
        for (std::size_t i = 0; i < n; ++i) {
            const double w = TWO_PI * (x0 + static_cast<double>(i) * dx);
            v[i] = std::fabs(w) < MIN_ANGULAR_FREQUENCY ? v[i] : v[i] / (w * w);
        }
        break;
    case -1:
        for (std::size_t i = 0; i < n; ++i) {
            // Multiplying needs no threshold: a line at f = 0 simply becomes 0, whereas the
            // dividing orders leave it unchanged.
            v[i] *= std::fabs(TWO_PI * (x0 + static_cast<double>(i) * dx));
        }
        break;
    case -2:
        for (std::size_t i = 0; i < n; ++i) {
            const double w = TWO_PI * (x0 + static_cast<double>(i) * dx);
            v[i] *= w * w;
        }
        break;
    default:
        break;
    }
}

}  // namespace k6120
