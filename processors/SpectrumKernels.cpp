#include "processors/SpectrumKernels.hpp"

#include <cmath>

#if defined(__x86_64__)
#include <immintrin.h>
#endif
#include <numbers>

// One clone per vector width; FMA stays off (not part of these targets), so the vector variants
// round exactly like the scalar one. No trapping math lets the selects become vector blends.
#define KM7_VECTOR_LOOP __attribute__((target_clones("avx512f", "avx2", "default"), optimize("O3", "no-trapping-math", "no-math-errno")))

namespace SpectrumKernels {

namespace {

constexpr double RAD_TO_DEG = 180.0 / std::numbers::pi;
constexpr double SMALLEST_NORMAL = 2.2250738585072014e-308;

// The arctangent of the smaller over the larger magnitude by the polynomial of Abramowitz and
// Stegun 4.4.49, then folded into its octant. Written with plain selects (no library calls) so
// that it inlines into every clone.
[[gnu::always_inline]] inline double PhaseOf(double y, double x)
{
    const double ax = __builtin_fabs(x);
    const double ay = __builtin_fabs(y);
    const double big = ax < ay ? ay : ax;
    const double small = ay < ax ? ay : ax;
    // The smallest normal number keeps 0 / 0 away without a branch.
    const double a = small / (big < SMALLEST_NORMAL ? SMALLEST_NORMAL : big);
    // The polynomial in s = a² by Estrin's scheme: four independent pairs, then their powers of
    // s, so that consecutive lines overlap in the pipeline instead of waiting on one long chain.
    const double s = a * a;
    const double s2 = s * s;
    const double s4 = s2 * s2;
    const double p01 = -0.3333314528 + s * 0.1999355085;
    const double p23 = -0.1420889944 + s * 0.1065626393;
    const double p45 = -0.0752896400 + s * 0.0429096138;
    const double p67 = -0.0161657367 + s * 0.0028662257;
    const double low = p01 + s2 * p23;
    const double high = p45 + s2 * p67;
    double r = low + s4 * high;
    r = a + a * s * r;
    r = ay > ax ? std::numbers::pi / 2.0 - r : r;
    r = x < 0.0 ? std::numbers::pi - r : r;
    r = y < 0.0 ? -r : r;
    return r * RAD_TO_DEG;
}

}  // namespace

double PhaseDegrees(double y, double x) { return PhaseOf(y, x); }

KM7_VECTOR_LOOP void PowerAndPhase(const double* __restrict spectrum, double* __restrict power,
                                   double* __restrict phase, std::size_t lines, double scale)
{
    for (std::size_t k = 0; k < lines; ++k) {
        const double re = spectrum[2 * k] * scale;
        const double im = spectrum[2 * k + 1] * scale;
        power[k] = re * re + im * im;
        phase[k] = PhaseOf(im, re);
    }
}

KM7_VECTOR_LOOP void AmplitudeAndPhase(const double* __restrict spectrum, double* __restrict amplitude,
                                       double* __restrict phase, std::size_t lines, double gain)
{
    for (std::size_t k = 0; k < lines; ++k) {
        const double re = spectrum[2 * k];
        const double im = spectrum[2 * k + 1];
        amplitude[k] = __builtin_sqrt(re * re + im * im) * gain;
        phase[k] = PhaseOf(im, re);
    }
}

KM7_VECTOR_LOOP void Power(const double* __restrict spectrum, double* __restrict power, std::size_t lines,
                           double scale)
{
    for (std::size_t k = 0; k < lines; ++k) {
        const double re = spectrum[2 * k] * scale;
        const double im = spectrum[2 * k + 1] * scale;
        power[k] = re * re + im * im;
    }
}

KM7_VECTOR_LOOP void Phase(const double* __restrict spectrum, double* __restrict phase, std::size_t lines,
                           double scale)
{
    for (std::size_t k = 0; k < lines; ++k) {
        phase[k] = PhaseOf(spectrum[2 * k + 1] * scale, spectrum[2 * k] * scale);
    }
}

KM7_VECTOR_LOOP void PhaseSplit(const double* __restrict re, const double* __restrict im, double* __restrict phase,
                                std::size_t count)
{
    for (std::size_t k = 0; k < count; ++k) {
        phase[k] = PhaseOf(im[k], re[k]);
    }
}

KM7_VECTOR_LOOP void AccumulateComplex(const double* __restrict spectrum, double* __restrict sumRe,
                                       double* __restrict sumIm, std::size_t lines, double scale)
{
    for (std::size_t k = 0; k < lines; ++k) {
        sumRe[k] += spectrum[2 * k] * scale;
        sumIm[k] += spectrum[2 * k + 1] * scale;
    }
}

KM7_VECTOR_LOOP void PowerAndPhaseSplit(const double* __restrict re, const double* __restrict im,
                                        double* __restrict power, double* __restrict phase, std::size_t count,
                                        double scale)
{
    for (std::size_t k = 0; k < count; ++k) {
        const double r = re[k] * scale;
        const double i = im[k] * scale;
        power[k] = r * r + i * i;
        phase[k] = PhaseOf(i, r);
    }
}

namespace {

// The compiler turns a square root into a vector instruction only when errno may be ignored for
// the whole file, so the amplitude loop spells its square roots out (IEEE square roots: the same
// bits in every variant).
#if defined(__x86_64__)
__attribute__((target("avx"))) void AmplitudesAvx(const double* __restrict power, double* __restrict amplitude,
                                                  std::size_t lines, double gain)
{
    const __m256d g = _mm256_set1_pd(gain);
    std::size_t k = 0;
    for (; k + 4 <= lines; k += 4) {
        _mm256_storeu_pd(amplitude + k, _mm256_mul_pd(_mm256_sqrt_pd(_mm256_loadu_pd(power + k)), g));
    }
    for (; k < lines; ++k) {
        amplitude[k] = __builtin_sqrt(power[k]) * gain;
    }
}

void AmplitudesSse2(const double* __restrict power, double* __restrict amplitude, std::size_t lines, double gain)
{
    const __m128d g = _mm_set1_pd(gain);
    std::size_t k = 0;
    for (; k + 2 <= lines; k += 2) {
        _mm_storeu_pd(amplitude + k, _mm_mul_pd(_mm_sqrt_pd(_mm_loadu_pd(power + k)), g));
    }
    for (; k < lines; ++k) {
        amplitude[k] = __builtin_sqrt(power[k]) * gain;
    }
}

const bool HAS_AVX = __builtin_cpu_supports("avx");
#endif

}  // namespace

void Amplitudes(const double* power, double* amplitude, std::size_t lines, double firstGain, double gain)
{
    if (lines == 0) {
        return;
    }
    amplitude[0] = std::sqrt(power[0]) * firstGain;
#if defined(__x86_64__)
    if (HAS_AVX) {
        AmplitudesAvx(power + 1, amplitude + 1, lines - 1, gain);
    } else {
        AmplitudesSse2(power + 1, amplitude + 1, lines - 1, gain);
    }
#else
    for (std::size_t k = 1; k < lines; ++k) {
        amplitude[k] = std::sqrt(power[k]) * gain;
    }
#endif
}

KM7_VECTOR_LOOP void Scaled(const double* __restrict from, double* __restrict to, std::size_t n, double gain)
{
    for (std::size_t i = 0; i < n; ++i) {
        to[i] = from[i] * gain;
    }
}

KM7_VECTOR_LOOP void Weighted(const double* __restrict from, const double* __restrict weights, double* __restrict to,
                              std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) {
        to[i] = from[i] * weights[i];
    }
}

KM7_VECTOR_LOOP void WeightedAndScaled(const double* __restrict from, const double* __restrict weights,
                                       double* __restrict weighted, double* __restrict scaled, std::size_t n,
                                       double gain)
{
    for (std::size_t i = 0; i < n; ++i) {
        const double x = from[i];
        weighted[i] = x * weights[i];
        scaled[i] = x * gain;
    }
}

KM7_VECTOR_LOOP void SubtractFloor(double* __restrict amplitude, const double* __restrict background,
                                   std::size_t lines)
{
    for (std::size_t k = 0; k < lines; ++k) {
        const double d = amplitude[k] - background[k];
        amplitude[k] = d < 0.0 ? 0.0 : d;
    }
}

}  // namespace SpectrumKernels
