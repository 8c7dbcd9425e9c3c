#include "analysis/StageKernels.hpp"

#include <algorithm>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace SignalAnalysis {

namespace {

// Four partial sums keep the adds independent, so the loop runs at the multiply rate.
inline double DotProduct(const double* h, const double* x, std::size_t n)
{
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
    std::size_t j = 0;
    for (; j + 4 <= n; j += 4) {
        s0 += h[j] * x[j];
        s1 += h[j + 1] * x[j + 1];
        s2 += h[j + 2] * x[j + 2];
        s3 += h[j + 3] * x[j + 3];
    }
    for (; j < n; ++j)
        s0 += h[j] * x[j];
    return (s0 + s1) + (s2 + s3);
}

}  // namespace

#if defined(__x86_64__)
// The same four partial sums as the four lanes of one vector: the same products added in the
// same order (no fused multiply-add), so the bits equal those of DotProduct.
__attribute__((target("avx"))) double DecimatorDotProductAvx(const double* h, const double* x, std::size_t n)
{
    __m256d sums = _mm256_setzero_pd();
    std::size_t j = 0;
    for (; j + 4 <= n; j += 4) {
        sums = _mm256_add_pd(sums, _mm256_mul_pd(_mm256_loadu_pd(h + j), _mm256_loadu_pd(x + j)));
    }
    alignas(32) double s[4];
    _mm256_store_pd(s, sums);
    for (; j < n; ++j)
        s[0] += h[j] * x[j];
    return (s[0] + s[1]) + (s[2] + s[3]);
}

// Four outputs `stride` samples apart at once: four independent vector sums, so the adds of one
// output no longer wait on each other and the shared taps are loaded once. Each lane adds the
// same products in the same order as DotProductAvx: the same bits.
__attribute__((target("avx"))) void DecimatorDotProducts4Avx(const double* h, const double* x, std::size_t stride,
                                                    std::size_t n, double* out)
{
    const double* x0 = x;
    const double* x1 = x + stride;
    const double* x2 = x + 2 * stride;
    const double* x3 = x + 3 * stride;
    __m256d s0 = _mm256_setzero_pd();
    __m256d s1 = _mm256_setzero_pd();
    __m256d s2 = _mm256_setzero_pd();
    __m256d s3 = _mm256_setzero_pd();
    std::size_t j = 0;
    for (; j + 4 <= n; j += 4) {
        const __m256d t = _mm256_loadu_pd(h + j);
        s0 = _mm256_add_pd(s0, _mm256_mul_pd(t, _mm256_loadu_pd(x0 + j)));
        s1 = _mm256_add_pd(s1, _mm256_mul_pd(t, _mm256_loadu_pd(x1 + j)));
        s2 = _mm256_add_pd(s2, _mm256_mul_pd(t, _mm256_loadu_pd(x2 + j)));
        s3 = _mm256_add_pd(s3, _mm256_mul_pd(t, _mm256_loadu_pd(x3 + j)));
    }
    alignas(32) double s[4][4];
    _mm256_store_pd(s[0], s0);
    _mm256_store_pd(s[1], s1);
    _mm256_store_pd(s[2], s2);
    _mm256_store_pd(s[3], s3);
    const double* xs[4] = {x0, x1, x2, x3};
    for (int k = 0; k < 4; ++k) {
        double* lanes = s[k];
        for (std::size_t m = j; m < n; ++m)
            lanes[0] += h[m] * xs[k][m];
        out[k] = (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
    }
}

namespace {

const bool HAS_AVX = __builtin_cpu_supports("avx");

}  // namespace

bool DecimatorHasAvx() { return HAS_AVX; }
#else
// Elsewhere the vector forms are the plain loops (DecimatorHasAvx says no).
bool DecimatorHasAvx() { return false; }

double DecimatorDotProductAvx(const double* h, const double* x, std::size_t n) { return DotProduct(h, x, n); }

void DecimatorDotProducts4Avx(const double* h, const double* x, std::size_t stride, std::size_t n, double* out)
{
    for (std::size_t k = 0; k < 4; ++k)
        out[k] = DotProduct(h, x + k * stride, n);
}
#endif

void DecimatorDotProducts4(const double* h, const double* x, std::size_t stride, std::size_t n, double* out)
{
#if defined(__x86_64__)
    if (HAS_AVX) {
        DecimatorDotProducts4Avx(h, x, stride, n, out);
        return;
    }
#endif
    for (std::size_t k = 0; k < 4; ++k)
        out[k] = DotProduct(h, x + k * stride, n);
}

double DecimatorDotProduct(const double* h, const double* x, std::size_t n)
{
#if defined(__x86_64__)
    if (HAS_AVX)
        return DecimatorDotProductAvx(h, x, n);
#endif
    return DotProduct(h, x, n);
}

double DecimatorDotProductReference(const double* h, const double* x, std::size_t n) { return DotProduct(h, x, n); }

void PolyphaseDecimator::Setup(std::span<const double> taps, int factor, int blockLength)
{
    m_reversed.assign(taps.rbegin(), taps.rend());
    m_factor = factor < 1 ? 1 : factor;
    const std::size_t history = m_reversed.empty() ? 0 : m_reversed.size() - 1;
    m_line.assign(history + static_cast<std::size_t>(std::max(blockLength, 0)), 0.0);
    m_next = 0;
}

void PolyphaseDecimator::Reset()
{
    std::fill(m_line.begin(), m_line.end(), 0.0);
    m_next = 0;
}

int PolyphaseDecimator::Process(const double* input, int n, double* output)
{
    if (n <= 0 || m_reversed.empty())
        return 0;
    const std::size_t taps = m_reversed.size();
    const std::size_t history = taps - 1;
    if (m_line.size() < history + static_cast<std::size_t>(n))
        m_line.resize(history + static_cast<std::size_t>(n));
    std::copy(input, input + n, m_line.begin() + static_cast<std::ptrdiff_t>(history));

    const double* h = m_reversed.data();
    int written = 0;
    int i = m_next;
    const auto stride = static_cast<std::size_t>(m_factor);
    for (; i + 3 * m_factor < n; i += 4 * m_factor) {
        DecimatorDotProducts4(h, m_line.data() + i, stride, taps, output + written);
        written += 4;
    }
    for (; i < n; i += m_factor)
        output[written++] = DecimatorDotProduct(h, m_line.data() + i, taps);
    m_next = i - n;
    // The newest taps - 1 samples become the history of the next block.
    std::copy(m_line.begin() + n, m_line.begin() + n + static_cast<std::ptrdiff_t>(history), m_line.begin());
    return written;
}

void PolyphaseInterpolator::Setup(std::span<const double> taps, int factor, int blockLength)
{
    m_factor = factor < 1 ? 1 : factor;
    m_branches.assign(static_cast<std::size_t>(m_factor), {});
    const int count = static_cast<int>(taps.size());
    for (int p = 0; p < m_factor; ++p)
        for (int k = p; k < count; k += m_factor)
            m_branches[static_cast<std::size_t>(p)].push_back(m_factor * taps[static_cast<std::size_t>(k)]);
    m_history = count > 0 ? (count - 1) / m_factor : 0;
    m_line.assign(static_cast<std::size_t>(m_history + std::max(blockLength, 0)), 0.0);
}

void PolyphaseInterpolator::Reset() { std::fill(m_line.begin(), m_line.end(), 0.0); }

void PolyphaseInterpolator::Process(const double* input, int n, double* output)
{
    if (n <= 0)
        return;
    if (m_line.size() < static_cast<std::size_t>(m_history + n))
        m_line.resize(static_cast<std::size_t>(m_history + n));
    std::copy(input, input + n, m_line.begin() + m_history);
    for (int i = 0; i < n; ++i) {
        const double* newest = m_line.data() + m_history + i;  // x[i]; x[i - q] = newest[-q]
        for (int p = 0; p < m_factor; ++p) {
            const std::vector<double>& c = m_branches[static_cast<std::size_t>(p)];
            double sum = 0.0;
            for (std::size_t q = 0; q < c.size(); ++q)
                sum += c[q] * newest[-static_cast<std::ptrdiff_t>(q)];
            output[i * m_factor + p] = sum;
        }
    }
    std::copy(m_line.begin() + n, m_line.begin() + n + m_history, m_line.begin());
}

void BiquadCascade::Setup(std::span<const double> sections)
{
    m_coefs.clear();
    for (std::size_t s = 0; s + 6 <= sections.size(); s += 6) {
        const double a0 = sections[s + 3] != 0.0 ? sections[s + 3] : 1.0;
        m_coefs.push_back({sections[s] / a0, sections[s + 1] / a0, sections[s + 2] / a0, sections[s + 4] / a0,
                           sections[s + 5] / a0});
    }
    m_state.assign(m_coefs.size() * 2, 0.0);
}

void BiquadCascade::Reset() { std::fill(m_state.begin(), m_state.end(), 0.0); }

void BiquadCascade::Process(const double* input, double* output, int n)
{
    if (n <= 0)
        return;
    if (m_coefs.empty()) {
        std::copy(input, input + n, output);
        return;
    }
    // Sections in pairs over the whole block, the second one sample behind the first: the two
    // recursions are independent, so they run side by side instead of one after the other. Each
    // section does the same operations on the same samples as alone: the same bits. A last odd
    // section runs alone. Each loop keeps its state in registers.
    const double* from = input;
    std::size_t s = 0;
    for (; s + 1 < m_coefs.size(); s += 2) {
        const Section c = m_coefs[s];
        const Section d = m_coefs[s + 1];
        double s1 = m_state[2 * s], s2 = m_state[2 * s + 1];
        double t1 = m_state[2 * s + 2], t2 = m_state[2 * s + 3];
        double x = from[0];
        double y = c.b0 * x + s1;
        s1 = c.b1 * x - c.a1 * y + s2;
        s2 = c.b2 * x - c.a2 * y;
        // y is the first section's output of sample i - 1; output i - 1 is written after input i
        // was read, so the block may be filtered in place.
        for (int i = 1; i < n; ++i) {
            x = from[i];
            const double z = d.b0 * y + t1;
            t1 = d.b1 * y - d.a1 * z + t2;
            t2 = d.b2 * y - d.a2 * z;
            const double next = c.b0 * x + s1;
            s1 = c.b1 * x - c.a1 * next + s2;
            s2 = c.b2 * x - c.a2 * next;
            output[i - 1] = z;
            y = next;
        }
        const double z = d.b0 * y + t1;
        t1 = d.b1 * y - d.a1 * z + t2;
        t2 = d.b2 * y - d.a2 * z;
        output[n - 1] = z;
        m_state[2 * s] = s1;
        m_state[2 * s + 1] = s2;
        m_state[2 * s + 2] = t1;
        m_state[2 * s + 3] = t2;
        from = output;
    }
    if (s < m_coefs.size()) {
        const Section c = m_coefs[s];
        double s1 = m_state[2 * s], s2 = m_state[2 * s + 1];
        for (int i = 0; i < n; ++i) {
            const double x = from[i];
            const double y = c.b0 * x + s1;
            s1 = c.b1 * x - c.a1 * y + s2;
            s2 = c.b2 * x - c.a2 * y;
            output[i] = y;
        }
        m_state[2 * s] = s1;
        m_state[2 * s + 1] = s2;
    }
}

double BiquadCascade::ProcessOne(double x)
{
    double y = x;
    Process(&x, &y, 1);
    return y;
}

}  // namespace SignalAnalysis
