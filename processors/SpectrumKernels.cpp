#include "processors/SpectrumKernels.hpp"

#include <algorithm>
#include <cmath>

#if defined(__x86_64__)
// GCC 12's AVX-512 intrinsics pass a deliberately undefined vector as the unused source of their
// masked builtins, which -Wmaybe-uninitialized reports wherever one is inlined.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop
#endif
#include <numbers>

namespace SpectrumKernels {

namespace {

constexpr double RAD_TO_DEG = 180.0 / std::numbers::pi;

// The arctangent of the smaller over the larger magnitude by the polynomial of Abramowitz and
// Stegun 4.4.49, then folded into its octant. Written with plain selects (no library calls) so
// that it inlines into every clone.
[[gnu::always_inline]] inline double PhaseOf(double y, double x)
{
    const double ax = __builtin_fabs(x);
    const double ay = __builtin_fabs(y);
    const double big = ax < ay ? ay : ax;
    const double small = ay < ax ? ay : ax;
    // 0 / 0 (the line of nothing) gives 0. The quotient of subnormal parts stays exact: clamping
    // the divisor to the smallest normal number would turn such a line's phase towards 0.
    const double q = small / big;
    const double a = big == 0.0 ? 0.0 : q;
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

#if defined(__x86_64__)

namespace {

// The packed-line kernels by hand for AVX2 with fused multiply-adds: the polynomial of PhaseOf
// in fused steps, max/min in place of the selects and the lines split from their (re, im) pairs
// by two half loads and one unpack each. The fused steps round once where PhaseOf rounds twice,
// and the octant fold and the change to degrees are one fused step (offset + factor × angle),
// so phases differ from the plain loop in the last bits only (far below the polynomial's 2e-8
// rad); amplitudes and powers are not fused and keep the plain loop's bits. Every line, the
// last few included, goes through the same four-line steps, so a line's result does not depend
// on where it stands.
#define KM7_AVX2_FMA __attribute__((target("avx2,fma"), optimize("fp-contract=off")))

struct Lines4 {
    __m256d re;
    __m256d im;
};

KM7_AVX2_FMA inline Lines4 LoadLines4(const double* p)
{
    // (re0 im0 re2 im2) and (re1 im1 re3 im3): the in-lane unpacks then give lines 0 to 3 in order.
    const __m256d even = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(p)), _mm_loadu_pd(p + 4), 1);
    const __m256d odd = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(p + 2)), _mm_loadu_pd(p + 6), 1);
    return {_mm256_unpacklo_pd(even, odd), _mm256_unpackhi_pd(even, odd)};
}

// The first half of the phase of four lines: the quotient of the smaller over the larger
// magnitude and the octant fold as phase = offset + factor × arctangent (degrees). The loops
// start this half one group ahead of the polynomial, so the divider's long wait overlaps the
// previous group's work instead of holding the lines behind it.
struct PhaseStart4 {
    __m256d quotient;
    __m256d offset;
    __m256d factor;
};

KM7_AVX2_FMA inline PhaseStart4 StartPhase4(__m256d y, __m256d x)
{
    const __m256d absMask = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7fffffffffffffffLL));
    const __m256d signMask = _mm256_castsi256_pd(_mm256_set1_epi64x(static_cast<long long>(0x8000000000000000ULL)));
    const __m256d zero = _mm256_setzero_pd();
    const __m256d ax = _mm256_and_pd(x, absMask);
    const __m256d ay = _mm256_and_pd(y, absMask);
    const __m256d big = _mm256_max_pd(ax, ay);
    const __m256d small = _mm256_min_pd(ay, ax);
    // 0 / 0 is NaN; the line of nothing gets 0 (a NaN part still gives a NaN phase).
    const __m256d quotient = _mm256_andnot_pd(_mm256_cmp_pd(big, zero, _CMP_EQ_OQ), _mm256_div_pd(small, big));
    // Above the diagonal the angle is 90° − r, left of the imaginary axis 180° − r (or 90° + r
    // when both hold); a negative imaginary part turns the sign of both (-0 is not negative: the
    // negative real axis stays +180).
    const __m256d swap = _mm256_cmp_pd(ay, ax, _CMP_GT_OQ);
    const __m256d left = _mm256_cmp_pd(x, zero, _CMP_LT_OQ);
    const __m256d below = _mm256_and_pd(_mm256_cmp_pd(y, zero, _CMP_LT_OQ), signMask);
    const __m256d offset = _mm256_xor_pd(
        _mm256_blendv_pd(_mm256_and_pd(left, _mm256_set1_pd(180.0)), _mm256_set1_pd(90.0), swap), below);
    const __m256d turned = _mm256_xor_pd(_mm256_and_pd(_mm256_xor_pd(swap, left), signMask), below);
    return {quotient, offset, _mm256_xor_pd(_mm256_set1_pd(RAD_TO_DEG), turned)};
}

// The second half: the polynomial of PhaseOf on the quotient, folded and in degrees. Horner's
// scheme here (Estrin's in PhaseOf): it takes fewer multiplications, and the loops hide its
// longer chain behind the next group's division.
KM7_AVX2_FMA inline __m256d FinishPhase4(const PhaseStart4& start)
{
    const __m256d a = start.quotient;
    const __m256d s = _mm256_mul_pd(a, a);
    const __m256d fa = _mm256_mul_pd(start.factor, a);
    __m256d r = _mm256_fmadd_pd(s, _mm256_set1_pd(0.0028662257), _mm256_set1_pd(-0.0161657367));
    r = _mm256_fmadd_pd(s, r, _mm256_set1_pd(0.0429096138));
    r = _mm256_fmadd_pd(s, r, _mm256_set1_pd(-0.0752896400));
    r = _mm256_fmadd_pd(s, r, _mm256_set1_pd(0.1065626393));
    r = _mm256_fmadd_pd(s, r, _mm256_set1_pd(-0.1420889944));
    r = _mm256_fmadd_pd(s, r, _mm256_set1_pd(0.1999355085));
    r = _mm256_fmadd_pd(s, r, _mm256_set1_pd(-0.3333314528));
    // offset + factor × (a + a·s·r), the sum offset + factor·a formed beside the polynomial.
    return _mm256_fmadd_pd(_mm256_mul_pd(fa, s), r, _mm256_add_pd(start.offset, fa));
}

// Stores the first `count` of four values at `to`.
KM7_AVX2_FMA inline void Store4(double* to, __m256d v, std::size_t count)
{
    if (count == 4) {
        _mm256_storeu_pd(to, v);
        return;
    }
    alignas(32) double part[4];
    _mm256_store_pd(part, v);
    std::copy_n(part, count, to);
}

// Runs the groups of four lines in two overlapping steps: `start`(packed lines) of the next group
// is issued before `finish`(started, k, count) of the present one, so that the long divisions and
// square roots of one group run while the previous group's polynomial goes through. The last 1
// to 3 lines are copied into a zero-padded group of four and `finish` writes them to a scratch
// group.
template <typename Start, typename Finish>
KM7_AVX2_FMA inline void ForGroupsOf4(const double* spectrum, std::size_t lines, Start start, Finish finish)
{
    const std::size_t whole = lines / 4;
    std::size_t g = 0;
    if (whole > 0) {
        auto started = start(spectrum);
        for (; g + 1 < whole; ++g) {
            const auto next = start(spectrum + 8 * (g + 1));
            finish(started, 4 * g, std::size_t{4});
            started = next;
        }
        finish(started, 4 * g, std::size_t{4});
        ++g;
    }
    if (4 * g < lines) {
        alignas(32) double tail[8] = {};
        std::copy(spectrum + 8 * g, spectrum + 2 * lines, tail);
        finish(start(tail), 4 * g, lines - 4 * g);
    }
}

}  // namespace

KM7_AVX2_FMA void AmplitudeAndPhaseAvx2(const double* spectrum, double* amplitude, double* phase, std::size_t lines,
                                        double gain)
{
    struct Started {
        __m256d root;
        PhaseStart4 phase;
    };
    const __m256d g = _mm256_set1_pd(gain);
    ForGroupsOf4(
        spectrum, lines,
        [](const double* p) KM7_AVX2_FMA {
            const Lines4 v = LoadLines4(p);
            const __m256d power = _mm256_add_pd(_mm256_mul_pd(v.re, v.re), _mm256_mul_pd(v.im, v.im));
            return Started{_mm256_sqrt_pd(power), StartPhase4(v.im, v.re)};
        },
        [&](const Started& started, std::size_t k, std::size_t count) KM7_AVX2_FMA {
            Store4(amplitude + k, _mm256_mul_pd(started.root, g), count);
            Store4(phase + k, FinishPhase4(started.phase), count);
        });
}

// The same step eight lines wide for AVX-512: every operation of the four-line step in the same
// order (the masks only take the place of the compares' bit patterns), so each line gets the bits
// the AVX2 step gives it; the lines are split from their pairs by two two-source permutes.
#define KM7_AVX512 __attribute__((target("avx512f,avx2,fma"), optimize("fp-contract=off")))

namespace {

struct PhaseStart8 {
    __m512d quotient;
    __m512d offset;
    __m512d factor;
};

KM7_AVX512 inline PhaseStart8 StartPhase8(__m512d y, __m512d x)
{
    const __m512d zero = _mm512_setzero_pd();
    const __m512d ax = _mm512_abs_pd(x);
    const __m512d ay = _mm512_abs_pd(y);
    const __m512d big = _mm512_max_pd(ax, ay);
    const __m512d small = _mm512_min_pd(ay, ax);
    const __mmask8 nothing = _mm512_cmp_pd_mask(big, zero, _CMP_EQ_OQ);
    const __m512d quotient = _mm512_maskz_div_pd(static_cast<__mmask8>(~nothing), small, big);
    const __mmask8 swap = _mm512_cmp_pd_mask(ay, ax, _CMP_GT_OQ);
    const __mmask8 left = _mm512_cmp_pd_mask(x, zero, _CMP_LT_OQ);
    const __mmask8 below = _mm512_cmp_pd_mask(y, zero, _CMP_LT_OQ);
    const __m512i sign = _mm512_set1_epi64(static_cast<long long>(0x8000000000000000ULL));
    const __m512d base = _mm512_mask_blend_pd(swap, _mm512_maskz_mov_pd(left, _mm512_set1_pd(180.0)), _mm512_set1_pd(90.0));
    const __m512d offset =
        _mm512_castsi512_pd(_mm512_mask_xor_epi64(_mm512_castpd_si512(base), below, _mm512_castpd_si512(base), sign));
    const __mmask8 negative = static_cast<__mmask8>((swap ^ left) ^ below);
    const __m512d factor = _mm512_mask_blend_pd(negative, _mm512_set1_pd(RAD_TO_DEG), _mm512_set1_pd(-RAD_TO_DEG));
    return {quotient, offset, factor};
}

KM7_AVX512 inline __m512d FinishPhase8(const PhaseStart8& start)
{
    const __m512d a = start.quotient;
    const __m512d s = _mm512_mul_pd(a, a);
    const __m512d fa = _mm512_mul_pd(start.factor, a);
    __m512d r = _mm512_fmadd_pd(s, _mm512_set1_pd(0.0028662257), _mm512_set1_pd(-0.0161657367));
    r = _mm512_fmadd_pd(s, r, _mm512_set1_pd(0.0429096138));
    r = _mm512_fmadd_pd(s, r, _mm512_set1_pd(-0.0752896400));
    r = _mm512_fmadd_pd(s, r, _mm512_set1_pd(0.1065626393));
    r = _mm512_fmadd_pd(s, r, _mm512_set1_pd(-0.1420889944));
    r = _mm512_fmadd_pd(s, r, _mm512_set1_pd(0.1999355085));
    r = _mm512_fmadd_pd(s, r, _mm512_set1_pd(-0.3333314528));
    return _mm512_fmadd_pd(_mm512_mul_pd(fa, s), r, _mm512_add_pd(start.offset, fa));
}

}  // namespace

KM7_AVX512 void AmplitudeAndPhaseAvx512(const double* spectrum, double* amplitude, double* phase, std::size_t lines,
                                        double gain)
{
    struct Started {
        __m512d root;
        PhaseStart8 phase;
    };
    const __m512d g = _mm512_set1_pd(gain);
    const __m512i evens = _mm512_set_epi64(14, 12, 10, 8, 6, 4, 2, 0);
    const __m512i odds = _mm512_set_epi64(15, 13, 11, 9, 7, 5, 3, 1);
    const auto start = [&](const double* p) KM7_AVX512 {
        const __m512d first = _mm512_loadu_pd(p);
        const __m512d second = _mm512_loadu_pd(p + 8);
        const __m512d re = _mm512_permutex2var_pd(first, evens, second);
        const __m512d im = _mm512_permutex2var_pd(first, odds, second);
        const __m512d power = _mm512_add_pd(_mm512_mul_pd(re, re), _mm512_mul_pd(im, im));
        return Started{_mm512_sqrt_pd(power), StartPhase8(im, re)};
    };
    const auto finish = [&](const Started& started, std::size_t k, std::size_t count) KM7_AVX512 {
        const auto keep = static_cast<__mmask8>((1u << count) - 1u);
        _mm512_mask_storeu_pd(amplitude + k, keep, _mm512_mul_pd(started.root, g));
        _mm512_mask_storeu_pd(phase + k, keep, FinishPhase8(started.phase));
    };
    // As the four-line loop: the next group's divisions and roots start before this group's
    // polynomial; the last 1 to 7 lines come from a zero-padded group.
    const std::size_t whole = lines / 8;
    std::size_t group = 0;
    if (whole > 0) {
        Started started = start(spectrum);
        for (; group + 1 < whole; ++group) {
            const Started next = start(spectrum + 16 * (group + 1));
            finish(started, 8 * group, 8);
            started = next;
        }
        finish(started, 8 * group, 8);
        ++group;
    }
    if (8 * group < lines) {
        alignas(64) double tail[16] = {};
        std::copy(spectrum + 16 * group, spectrum + 2 * lines, tail);
        finish(start(tail), 8 * group, lines - 8 * group);
    }
}

KM7_AVX2_FMA void PowerAndPhaseAvx2(const double* spectrum, double* power, double* phase, std::size_t lines,
                                    double scale)
{
    struct Started {
        __m256d power;
        PhaseStart4 phase;
    };
    const __m256d f = _mm256_set1_pd(scale);
    ForGroupsOf4(
        spectrum, lines,
        [f](const double* p) KM7_AVX2_FMA {
            const Lines4 v = LoadLines4(p);
            const __m256d re = _mm256_mul_pd(v.re, f);
            const __m256d im = _mm256_mul_pd(v.im, f);
            return Started{_mm256_add_pd(_mm256_mul_pd(re, re), _mm256_mul_pd(im, im)), StartPhase4(im, re)};
        },
        [&](const Started& started, std::size_t k, std::size_t count) KM7_AVX2_FMA {
            Store4(power + k, started.power, count);
            Store4(phase + k, FinishPhase4(started.phase), count);
        });
}

KM7_AVX2_FMA void PhaseAvx2(const double* spectrum, double* phase, std::size_t lines, double scale)
{
    const __m256d f = _mm256_set1_pd(scale);
    ForGroupsOf4(
        spectrum, lines,
        [f](const double* p) KM7_AVX2_FMA {
            const Lines4 v = LoadLines4(p);
            return StartPhase4(_mm256_mul_pd(v.im, f), _mm256_mul_pd(v.re, f));
        },
        [&](const PhaseStart4& started, std::size_t k, std::size_t count) KM7_AVX2_FMA {
            Store4(phase + k, FinishPhase4(started), count);
        });
}

// The compiler turns a square root into a vector instruction only when errno may be ignored for
// the whole file, so the amplitude loops spell their square roots out (IEEE square roots: the
// same bits in every variant).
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

namespace {

const bool HAS_AVX2_FMA = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
const bool HAS_AVX = __builtin_cpu_supports("avx");
const bool HAS_AVX512 = __builtin_cpu_supports("avx512f") && HAS_AVX2_FMA;

}  // namespace

bool HasAvx2AndFma() { return HAS_AVX2_FMA; }
bool HasAvx() { return HAS_AVX; }
bool HasAvx512() { return HAS_AVX512; }

#endif

namespace {

// The loops of each set: O3 vectorises them, no trapping math lets the selects become vector
// blends, and fp-contract=off keeps fused multiply-adds out (AVX-512 has them), so every set
// rounds exactly like the baseline.
#define KM7_LOOP_OPTIONS optimize("O3", "no-trapping-math", "no-math-errno", "fp-contract=off")

#if defined(__x86_64__)
namespace avx512f {
#define KM7_LOOP __attribute__((target("avx512f"), KM7_LOOP_OPTIONS))
#include "processors/SpectrumKernelsLoops.inc"
#undef KM7_LOOP
}  // namespace avx512f

namespace avx2 {
#define KM7_LOOP __attribute__((target("avx2"), KM7_LOOP_OPTIONS))
#include "processors/SpectrumKernelsLoops.inc"
#undef KM7_LOOP
}  // namespace avx2
#endif

namespace baseline {
#define KM7_LOOP __attribute__((KM7_LOOP_OPTIONS))
#include "processors/SpectrumKernelsLoops.inc"
#undef KM7_LOOP
}  // namespace baseline

InstructionSet BestSet()
{
    if (Supports(InstructionSet::Avx512f)) {
        return InstructionSet::Avx512f;
    }
    return Supports(InstructionSet::Avx2) ? InstructionSet::Avx2 : InstructionSet::Baseline;
}

// The baseline loops serve until this file's initialisation has picked the best set (a caller
// from another file's initialisation gets the same bits, only slower).
constinit const VectorLoops* active = &baseline::LOOPS;
[[maybe_unused]] const bool PICKED = (active = &LoopsFor(BestSet()), true);

}  // namespace

bool Supports(InstructionSet set)
{
    switch (set) {
#if defined(__x86_64__)
    case InstructionSet::Avx512f:
        return __builtin_cpu_supports("avx512f");
    case InstructionSet::Avx2:
        return __builtin_cpu_supports("avx2");
#endif
    case InstructionSet::Baseline:
        return true;
    default:
        return false;
    }
}

const char* NameOf(InstructionSet set)
{
    switch (set) {
    case InstructionSet::Avx512f:
        return "avx512f";
    case InstructionSet::Avx2:
        return "avx2";
    case InstructionSet::Baseline:
        return "baseline";
    }
    return "?";
}

const VectorLoops& LoopsFor(InstructionSet set)
{
    switch (set) {
#if defined(__x86_64__)
    case InstructionSet::Avx512f:
        return avx512f::LOOPS;
    case InstructionSet::Avx2:
        return avx2::LOOPS;
#endif
    default:
        return baseline::LOOPS;
    }
}

void PowerAndPhase(const double* spectrum, double* power, double* phase, std::size_t lines, double scale)
{
#if defined(__x86_64__)
    if (HAS_AVX2_FMA) {
        PowerAndPhaseAvx2(spectrum, power, phase, lines, scale);
        return;
    }
#endif
    active->powerAndPhase(spectrum, power, phase, lines, scale);
}

void AmplitudeAndPhase(const double* spectrum, double* amplitude, double* phase, std::size_t lines, double gain)
{
#if defined(__x86_64__)
    if (HAS_AVX512) {
        AmplitudeAndPhaseAvx512(spectrum, amplitude, phase, lines, gain);
        return;
    }
    if (HAS_AVX2_FMA) {
        AmplitudeAndPhaseAvx2(spectrum, amplitude, phase, lines, gain);
        return;
    }
#endif
    active->amplitudeAndPhase(spectrum, amplitude, phase, lines, gain);
}

void Phase(const double* spectrum, double* phase, std::size_t lines, double scale)
{
#if defined(__x86_64__)
    if (HAS_AVX2_FMA) {
        PhaseAvx2(spectrum, phase, lines, scale);
        return;
    }
#endif
    active->phase(spectrum, phase, lines, scale);
}

void PlainAmplitudeAndPhase(const double* spectrum, double* amplitude, double* phase, std::size_t lines, double gain)
{
    baseline::LOOPS.amplitudeAndPhase(spectrum, amplitude, phase, lines, gain);
}

void Power(const double* spectrum, double* power, std::size_t lines, double scale)
{
    active->power(spectrum, power, lines, scale);
}

void PhaseSplit(const double* re, const double* im, double* phase, std::size_t count)
{
    active->phaseSplit(re, im, phase, count);
}

void AccumulateComplex(const double* spectrum, double* sumRe, double* sumIm, std::size_t lines, double scale)
{
    active->accumulateComplex(spectrum, sumRe, sumIm, lines, scale);
}

void PowerAndPhaseSplit(const double* re, const double* im, double* power, double* phase, std::size_t count,
                        double scale)
{
    active->powerAndPhaseSplit(re, im, power, phase, count, scale);
}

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

void Scaled(const double* from, double* to, std::size_t n, double gain) { active->scaled(from, to, n, gain); }

void ScaleInPlace(double* block, std::size_t n, double gain) { active->scaleInPlace(block, n, gain); }

void WeightedThenScaledInPlace(double* block, const double* weights, double* weighted, std::size_t n, double gain)
{
    active->weightedThenScaledInPlace(block, weights, weighted, n, gain);
}

void Weighted(const double* from, const double* weights, double* to, std::size_t n)
{
    active->weighted(from, weights, to, n);
}

void WeightedAndScaled(const double* from, const double* weights, double* weighted, double* scaled, std::size_t n,
                       double gain)
{
    active->weightedAndScaled(from, weights, weighted, scaled, n, gain);
}

void ShiftPhases(double* phase, std::size_t lines, double first, double step)
{
    for (std::size_t k = 0; k < lines; ++k) {
        const double shifted = phase[k] + (first + static_cast<double>(k) * step);
        phase[k] = shifted - 360.0 * std::ceil((shifted - 180.0) / 360.0);
    }
}

void SubtractFloor(double* amplitude, const double* background, std::size_t lines)
{
    active->subtractFloor(amplitude, background, lines);
}

#if !defined(__x86_64__)
// Elsewhere the hand-written steps are the plain loops (HasAvx2AndFma and HasAvx say no).
bool HasAvx2AndFma() { return false; }
bool HasAvx() { return false; }
bool HasAvx512() { return false; }
void AmplitudeAndPhaseAvx512(const double* spectrum, double* amplitude, double* phase, std::size_t lines, double gain)
{
    baseline::LOOPS.amplitudeAndPhase(spectrum, amplitude, phase, lines, gain);
}
void PowerAndPhaseAvx2(const double* spectrum, double* power, double* phase, std::size_t lines, double scale)
{
    baseline::LOOPS.powerAndPhase(spectrum, power, phase, lines, scale);
}
void AmplitudeAndPhaseAvx2(const double* spectrum, double* amplitude, double* phase, std::size_t lines, double gain)
{
    baseline::LOOPS.amplitudeAndPhase(spectrum, amplitude, phase, lines, gain);
}
void PhaseAvx2(const double* spectrum, double* phase, std::size_t lines, double scale)
{
    baseline::LOOPS.phase(spectrum, phase, lines, scale);
}
void AmplitudesAvx(const double* power, double* amplitude, std::size_t lines, double gain)
{
    for (std::size_t k = 0; k < lines; ++k) {
        amplitude[k] = std::sqrt(power[k]) * gain;
    }
}
void AmplitudesSse2(const double* power, double* amplitude, std::size_t lines, double gain)
{
    AmplitudesAvx(power, amplitude, lines, gain);
}
#endif

}  // namespace SpectrumKernels
