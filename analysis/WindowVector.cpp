/*
 * Computes weighting windows for sample blocks and multiplies samples by them. The Fill functions
 * write weights into a caller's array; WindowVector keeps its own array, which each setter sizes
 * through Reserve before filling. Apply and ApplyInPlace use the weights only when the block
 * length equals the window length, and a vector without a window acts as a rectangular one. The
 * product loop exists once per instruction set, and the best supported one is chosen at program
 * start through a function pointer.
 */
#include "analysis/WindowVector.hpp"

#include "units/MeasWindow.hpp"
#include "units/ValueHelpers.hpp"

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>

namespace SignalAnalysis {

// Symmetric over n - 1 steps, so both ends are 0 and the peak is 2, not 1: n = 5 gives 0, 1, 2, 1,
// 0. A single sample is handled apart because n - 1 would divide by zero.
void FillHanning(double* out, int n)
{
    if (n == 1) {
        out[0] = 1.0;  // one sample: no shape to speak of
        return;
    }
    const double step = 2.0 * std::numbers::pi / (n - 1);
    for (int i = 0; i < n; ++i) {
        out[i] = 1.0 - std::cos(step * i);
    }
}

void FillFlatTop(double* out, int n)
{
    if (n == 1) {
        out[0] = 1.0;
        return;
    }
    const double step = 2.0 * std::numbers::pi / (n - 1);
    for (int i = 0; i < n; ++i) {
        const double x = step * i;
        // The coefficients are not normalised to a peak of 1: the weight is about 0.0042 at both
        // ends and 4.6402 in the middle (x = pi), where all cosine terms add up.
        out[i] = 1.0 - 1.93 * std::cos(x) + 1.29 * std::cos(2.0 * x) - 0.388 * std::cos(3.0 * x) +
                 0.0322 * std::cos(4.0 * x);
    }
}

void FillTransient(double* out, int n, std::int64_t start, std::int64_t length)
{
    for (int i = 0; i < n; ++i) {
        // Both bounds are included, so start 2 and length 3 pass the four samples 2 to 5. A
        // negative length passes none.
        out[i] = (i >= start && i <= start + length) ? 1.0 : 0.0;
    }
}

void FillExponential(double* out, int n, std::int64_t start, double factor)
{
    if (n <= 0) {
        return;
    }
    int first = 0;
    if (start < 0) {
        out[0] = std::pow(factor, static_cast<double>(start));
        first = 1;
    } else {
        // The minimum is taken in 64 bits before the cast, so a start far beyond the block cannot
        // overflow int; it just makes the whole block zero.
        const int zeros = static_cast<int>(std::min<std::int64_t>(start, n));
        std::fill_n(out, zeros, 0.0);
        if (zeros == n) {
            return;
        }
        // Decay begins at full weight on the start sample: n = 5, start 2 and factor 0.5 give 0,
        // 0, 1, 0.5, 0.25.
        out[zeros] = 1.0;
        first = zeros + 1;
    }
    for (int i = first; i < n; ++i) {
        const double next = out[i - 1] * factor;
        // When the product underflows to 0, the last positive weight is repeated, so a long tail
        // does not drop to 0.
        out[i] = next > 0.0 ? next : out[i - 1];
    }
}

// Makes room for n weights but does not set them; the caller must fill all n after a true return.
// The array only grows, so a shorter window reuses the memory.
bool WindowVector::Reserve(int n)
{
    // Cleared first, so a failed request leaves the vector without a window instead of with stale
    // weights.
    m_count = 0;
    if (n < 1) {
        return false;
    }
    if (n > m_capacity) {
        m_values.reset(new (std::nothrow) double[static_cast<std::size_t>(n)]);
        // Capacity follows the allocation result, because reset has already freed the old array
        // even if the new one could not be had.
        m_capacity = m_values != nullptr ? n : 0;
        if (m_values == nullptr) {
            return false;
        }
    }
    m_count = n;
    return true;
}

void WindowVector::SetHanning(int n)
{
    if (Reserve(n)) {
        FillHanning(m_values.get(), n);
    }
}

void WindowVector::SetFlatTop(int n)
{
    if (Reserve(n)) {
        FillFlatTop(m_values.get(), n);
    }
}

void WindowVector::SetTransient(int n, std::int64_t start, std::int64_t length)
{
    if (Reserve(n)) {
        FillTransient(m_values.get(), n, start, length);
    }
}

void WindowVector::SetExponential(int n, std::int64_t start, double factor)
{
    if (Reserve(n)) {
        FillExponential(m_values.get(), n, start, factor);
    }
}

namespace {

// The products loop once per vector extension set (O3: the loop is vectorised); products only,
// so every set gives the bits of the plain loop.
#define KM7_WINDOW_PRODUCTS                                                                        \
    (const double* __restrict src, const double* __restrict weights, double* __restrict dst, int n) \
    {                                                                                               \
        for (int i = 0; i < n; ++i) {                                                               \
            dst[i] = src[i] * weights[i];                                                           \
        }                                                                                           \
    }

#if defined(__x86_64__)
// These variants hold instructions that not every processor has, so they may run only after
// SupportsWindowLoop has confirmed the set.
__attribute__((target("avx512f"), optimize("O3"))) void ProductsAvx512f KM7_WINDOW_PRODUCTS
__attribute__((target("avx2"), optimize("O3"))) void ProductsAvx2 KM7_WINDOW_PRODUCTS
#endif
__attribute__((optimize("O3"))) void ProductsBaseline KM7_WINDOW_PRODUCTS

using ProductsLoop = void (*)(const double*, const double*, double*, int);

ProductsLoop ProductsFor(WindowLoopSet set)
{
    switch (set) {
#if defined(__x86_64__)
    case WindowLoopSet::Avx512f:
        return &ProductsAvx512f;
    case WindowLoopSet::Avx2:
        return &ProductsAvx2;
#endif
    // Sets that are not built for this platform also end here.
    default:
        return &ProductsBaseline;
    }
}

ProductsLoop BestProducts()
{
    // Ordered from the widest registers down; the first supported set wins.
    for (const WindowLoopSet set : {WindowLoopSet::Avx512f, WindowLoopSet::Avx2}) {
        if (SupportsWindowLoop(set)) {
            return ProductsFor(set);
        }
    }
    return &ProductsBaseline;
}

// The baseline loop serves until this file's initialisation has picked the best one (the same
// bits, only slower).
constinit ProductsLoop multiplyInto = &ProductsBaseline;
// The bool is only a carrier: its initialiser runs the assignment to multiplyInto during start-up.
[[maybe_unused]] const bool PICKED = (multiplyInto = BestProducts(), true);

}  // namespace

bool SupportsWindowLoop(WindowLoopSet set)
{
    switch (set) {
#if defined(__x86_64__)
    case WindowLoopSet::Avx512f:
        return __builtin_cpu_supports("avx512f");
    case WindowLoopSet::Avx2:
        return __builtin_cpu_supports("avx2");
#endif
    case WindowLoopSet::Baseline:
        return true;
    default:
        return false;
    }
}

// Does not check the processor: call SupportsWindowLoop first. The arrays must not overlap, as the
// loops declare them __restrict.
void MultiplyWindow(WindowLoopSet set, const double* src, const double* weights, double* dst, int n)
{
    ProductsFor(set)(src, weights, dst, n);
}

void WindowVector::Apply(const double* src, double* dst, int n) const
{
    // No window means weight 1 throughout, so the samples are copied, or left alone when source
    // and target are the same.
    if (m_count == 0) {
        if (n > 0 && src != dst) {
            std::copy_n(src, n, dst);
        }
    } else if (m_count == n) {
        const double* w = m_values.get();
        // The vector loops may be used only when one array ends before the other begins. In-place
        // calls with src == dst therefore take the plain loop.
        if (src + n <= dst || dst + n <= src) {
            multiplyInto(src, w, dst, n);
        } else {
            // Overlapping arrays: the plain loop, front to back.
            for (int i = 0; i < n; ++i) {
                dst[i] = src[i] * w[i];
            }
        }
    }
}

void WindowVector::ApplyInPlace(double* p, int n) const
{
    // With no window, or one of another length, the samples stay unchanged.
    if (m_count != 0 && m_count == n) {
        for (int i = 0; i < n; ++i) {
            p[i] *= m_values[i];
        }
    }
}

void FillWindow(const k6120::MeasWindow& settings, double* out, int n, double samplePeriod, std::int64_t startIndex)
{
    if (n <= 0) {
        return;
    }
    const float* startMs = settings.GetShift();
    const float* lengthMs = settings.GetLength();
    // Lambdas, so that the conversion runs only for window types that use it. A missing setting
    // counts as 0 ms, and startIndex goes into the start but not into the length.
    const auto start = [&] { return k6120::ShiftToSamples(startMs != nullptr ? *startMs : 0.0, samplePeriod, startIndex); };
    const auto length = [&] { return k6120::ShiftToSamples(lengthMs != nullptr ? *lengthMs : 0.0, samplePeriod, 0); };
    switch (settings.GetType()) {
    case SPEC_WINDOW_RECTANGULAR:
        std::fill_n(out, n, 1.0);
        break;
    case SPEC_WINDOW_TRANSIENT:
        FillTransient(out, n, start(), length());
        break;
    case SPEC_WINDOW_EXPONENTIAL: {
        const std::int64_t samples = length();
        // Clamped before narrowing: a negative length becomes 0 steps and a huge one INT32_MAX,
        // instead of wrapping.
        const int steps = static_cast<int>(std::clamp<std::int64_t>(samples, 0, INT32_MAX));
        FillExponential(out, n, start(), k6120::ExponentialAveragingFactor(steps));
        break;
    }
    case SPEC_WINDOW_FLAT_TOP:
        FillFlatTop(out, n);
        break;
    // Hanning serves as the fallback for every type not listed above.
    default:
        FillHanning(out, n);
        break;
    }
}

}  // namespace SignalAnalysis
