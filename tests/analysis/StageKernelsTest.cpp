#include "analysis/StageFilterTables.hpp"
#include "analysis/StageKernels.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <span>
#include <vector>

using namespace SignalAnalysis;

namespace {

// Plain reference: full convolution with a zero history, y[i] = sum h[k] x[i - k].
std::vector<double> Convolve(std::span<const double> h, const std::vector<double>& x)
{
    std::vector<double> y(x.size(), 0.0);
    for (std::size_t i = 0; i < x.size(); ++i)
        for (std::size_t k = 0; k < h.size() && k <= i; ++k)
            y[i] += h[k] * x[i - k];
    return y;
}

std::vector<double> Noise(int n)
{
    std::vector<double> x(static_cast<std::size_t>(n));
    unsigned state = 12345;
    for (double& v : x) {
        state = state * 1103515245u + 12345u;
        v = static_cast<double>(state >> 8) / (1u << 24) - 0.5;
    }
    return x;
}

}  // namespace

TEST(StageKernelsTest, DecimatorMatchesFullFilterThenKeepingEveryFactorth)
{
    const std::vector<double> x = Noise(1000);
    for (int factor : {2, 3}) {
        const std::span<const double> taps = factor == 2 ? std::span<const double>(kDecimationTaps2)
                                                         : std::span<const double>(kDecimationTaps3);
        const std::vector<double> full = Convolve(taps, x);
        PolyphaseDecimator decimator;
        decimator.Setup(taps, factor, 7);
        std::vector<double> got;
        std::vector<double> out(7);
        for (std::size_t at = 0; at < x.size(); at += 7) {  // blocks of 7, the last one shorter
            const int n = static_cast<int>(std::min<std::size_t>(7, x.size() - at));
            const int written = decimator.Process(x.data() + at, n, out.data());
            got.insert(got.end(), out.begin(), out.begin() + written);
        }
        ASSERT_EQ(got.size(), (x.size() + factor - 1) / factor);
        for (std::size_t j = 0; j < got.size(); ++j)
            ASSERT_NEAR(got[j], full[j * factor], 1e-13) << "factor " << factor << " output " << j;
    }
}

TEST(StageKernelsTest, InterpolatorMatchesZeroInsertionThenFilter)
{
    const std::vector<double> x = Noise(300);
    for (int factor : {2, 3}) {
        const std::span<const double> taps = factor == 2 ? std::span<const double>(kDecimationTaps2)
                                                         : std::span<const double>(kDecimationTaps3);
        std::vector<double> stuffed(x.size() * factor, 0.0);
        for (std::size_t i = 0; i < x.size(); ++i)
            stuffed[i * factor] = factor * x[i];
        const std::vector<double> expected = Convolve(taps, stuffed);
        PolyphaseInterpolator interpolator;
        interpolator.Setup(taps, factor, 0);
        std::vector<double> got(stuffed.size());
        for (std::size_t at = 0; at < x.size(); at += 100)
            interpolator.Process(x.data() + at, 100, got.data() + at * factor);
        for (std::size_t j = 0; j < got.size(); ++j)
            ASSERT_NEAR(got[j], expected[j], 1e-13) << "factor " << factor << " output " << j;
    }
}

TEST(StageKernelsTest, BiquadCascadeMatchesTheDifferenceEquation)
{
    const double sections[] = {0.5, 0.2, -0.1, 2.0, -0.4, 0.3, 1.0, 0.0, -1.0, 1.0, 0.1, 0.2};
    const std::vector<double> x = Noise(50);
    BiquadCascade cascade;
    cascade.Setup(sections);
    std::vector<double> got(x.size());
    cascade.Process(x.data(), got.data(), 20);
    cascade.Process(x.data() + 20, got.data() + 20, 30);
    std::vector<double> stage = x;
    for (int s = 0; s < 2; ++s) {
        const double* c = sections + 6 * s;
        std::vector<double> y(stage.size(), 0.0);
        for (std::size_t n = 0; n < stage.size(); ++n) {
            double acc = c[0] * stage[n];
            if (n >= 1)
                acc += c[1] * stage[n - 1] - c[4] * y[n - 1];
            if (n >= 2)
                acc += c[2] * stage[n - 2] - c[5] * y[n - 2];
            y[n] = acc / c[3];
        }
        stage = y;
    }
    for (std::size_t n = 0; n < x.size(); ++n)
        ASSERT_NEAR(got[n], stage[n], 1e-13) << n;
}

// The decimator's vector dot product adds the same products in the same order as the plain
// loop: equal bits for every length, tails of 1 to 3 taps included.
TEST(StageKernelsTest, DecimatorDotProductEqualsTheReferenceLoop)
{
    std::vector<double> h(91), x(91);
    for (std::size_t i = 0; i < h.size(); ++i) {
        h[i] = std::sin(0.7 * static_cast<double>(i) + 0.1) / (1.0 + static_cast<double>(i));
        x[i] = std::cos(1.3 * static_cast<double>(i)) * 1e3 + 1e-3 * static_cast<double>(i);
    }
    for (std::size_t n : {0u, 1u, 3u, 4u, 7u, 87u, 91u}) {
        const double reference = SignalAnalysis::DecimatorDotProductReference(h.data(), x.data(), n);
        EXPECT_EQ(SignalAnalysis::DecimatorDotProduct(h.data(), x.data(), n), reference) << n;
        if (SignalAnalysis::DecimatorHasAvx()) {
            EXPECT_EQ(SignalAnalysis::DecimatorDotProductAvx(h.data(), x.data(), n), reference) << n;
        }
    }
    if (!SignalAnalysis::DecimatorHasAvx()) {
        GTEST_SKIP() << "this processor has no AVX: only the plain form was run";
    }
}

// The decimator computes four kept outputs at once; each must have the bits of the one-output
// reference, for strides 1 to 3 and tails of 0 to 3 taps, and a decimator fed in uneven blocks
// must give the bits of the reference over its delay line.
TEST(StageKernelsTest, FourDotProductsAtOnceEqualTheReferenceLoop)
{
    std::vector<double> h(67), x(400);
    for (std::size_t i = 0; i < h.size(); ++i)
        h[i] = std::sin(0.37 * static_cast<double>(i) + 0.2) / (1.0 + static_cast<double>(i));
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = std::cos(1.1 * static_cast<double>(i)) * 1e3 + 1e-3 * static_cast<double>(i);
    for (std::size_t stride : {1u, 2u, 3u}) {
        for (std::size_t n : {0u, 1u, 4u, 5u, 6u, 63u, 67u}) {
            double got[4], avx[4];
            SignalAnalysis::DecimatorDotProducts4(h.data(), x.data() + 5, stride, n, got);
            if (SignalAnalysis::DecimatorHasAvx()) {
                SignalAnalysis::DecimatorDotProducts4Avx(h.data(), x.data() + 5, stride, n, avx);
            }
            for (std::size_t k = 0; k < 4; ++k) {
                const double reference =
                    SignalAnalysis::DecimatorDotProductReference(h.data(), x.data() + 5 + k * stride, n);
                EXPECT_EQ(got[k], reference) << stride << " " << n << " " << k;
                if (SignalAnalysis::DecimatorHasAvx()) {
                    EXPECT_EQ(avx[k], reference) << "AVX " << stride << " " << n << " " << k;
                }
            }
        }
    }

    for (int factor : {2, 3}) {
        PolyphaseDecimator decimator;
        decimator.Setup(h, factor, 64);
        std::vector<double> line(h.size() - 1, 0.0);
        line.insert(line.end(), x.begin(), x.end());
        std::vector<double> reversed(h.rbegin(), h.rend());
        std::vector<double> got;
        std::size_t start = 0;
        for (int length : {64, 7, 1, 33, 64, 95, 136}) {
            std::vector<double> out(static_cast<std::size_t>(decimator.MaxOutput(length)));
            const int written = decimator.Process(x.data() + start, length, out.data());
            got.insert(got.end(), out.begin(), out.begin() + written);
            start += static_cast<std::size_t>(length);
        }
        ASSERT_EQ(start, x.size());
        ASSERT_EQ(got.size(), (x.size() + static_cast<std::size_t>(factor) - 1) / static_cast<std::size_t>(factor));
        for (std::size_t k = 0; k < got.size(); ++k) {
            EXPECT_EQ(got[k], SignalAnalysis::DecimatorDotProductReference(
                                  reversed.data(), line.data() + k * static_cast<std::size_t>(factor), h.size()))
                << factor << " " << k;
        }
    }
}

// Sections run in pairs, the second a sample behind the first. Each section must give the bits
// of a section run alone over the block (the transposed direct form II of the header), for odd
// and even section counts, blocks of one sample, in place and across calls.
TEST(StageKernelsTest, BiquadPairsGiveTheBitsOfOneSectionAtATime)
{
    std::vector<double> sections;
    for (int s = 0; s < 5; ++s) {
        const double k = 0.1 * (s + 1);
        sections.insert(sections.end(), {0.3 + k, -0.2 * k, 0.1, 1.0 + k, -0.5 + 0.1 * k, 0.2 - 0.05 * k});
    }
    const std::vector<double> x = Noise(300);
    for (const int count : {1, 2, 3, 4, 5}) {
        SCOPED_TRACE(count);
        const std::span<const double> taps(sections.data(), static_cast<std::size_t>(6 * count));
        // Reference: one section after the other, each over the whole signal.
        std::vector<double> expected = x;
        for (int s = 0; s < count; ++s) {
            const double* c = sections.data() + 6 * s;
            const double b0 = c[0] / c[3], b1 = c[1] / c[3], b2 = c[2] / c[3], a1 = c[4] / c[3], a2 = c[5] / c[3];
            double s1 = 0.0, s2 = 0.0;
            for (double& v : expected) {
                const double in = v;
                const double y = b0 * in + s1;
                s1 = b1 * in - a1 * y + s2;
                s2 = b2 * in - a2 * y;
                v = y;
            }
        }
        BiquadCascade apart;
        apart.Setup(taps);
        std::vector<double> got(x.size());
        BiquadCascade inPlace;
        inPlace.Setup(taps);
        std::vector<double> same = x;
        std::size_t start = 0;
        for (const int length : {1, 7, 64, 1, 2, 225}) {
            apart.Process(x.data() + start, got.data() + start, length);
            inPlace.Process(same.data() + start, same.data() + start, length);
            start += static_cast<std::size_t>(length);
        }
        ASSERT_EQ(start, x.size());
        EXPECT_EQ(got, expected);
        EXPECT_EQ(same, expected);
    }
}
