/*
 * Checks the real and complex transforms, the plan owners, the FIR and IIR filter states and small
 * numeric helpers. Transform results are compared with stored numpy records, or with properties
 * that need no record, such as signal power and Hermitian symmetry. The forward transforms divide
 * by the size and the inverse does not, so a forward and an inverse together give the input back.
 * Transform results also depend on a global phase-sign flag and the current app, which is why the
 * tests that compare spectra hold a guard object while they run.
 */
#include "analysis/TransformReferences.hpp"
#include "analysis/FftComplex.hpp"
#include "instrument/Instrument.hpp"
#include "instrument/InstrumentGlobals.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

using namespace SignalAnalysis;
using km7test::NearlyEqual;
using km7test::Reference;

namespace {

// The phase-sign flag is a global setting; each test sets it and puts it back.
class PhaseSign {
public:
    // The old flag is saved in the initialiser list, before the body overwrites it. Guards may be
    // nested, since each one restores the flag it found.
    explicit PhaseSign(bool on, int app = 0) : m_saved(globals.anglesCounting)
    {
        globals.anglesCounting = on;
        GetInstrument().SetCurrentApp(app);
    }
    ~PhaseSign()
    {
        globals.anglesCounting = m_saved;
        // The app is set to 0, not to the value before the guard; an outer guard with another app
        // would lose it.
        GetInstrument().SetCurrentApp(0);
    }

private:
    bool m_saved;
};

std::vector<double> RealSpectrum(FftAnySize& fft, const std::vector<double>& x)
{
    std::vector<double> out(2 * (x.size() / 2 + 1), -7.0);
    EXPECT_TRUE(fft.Forward(x.data(), out.data(), static_cast<int>(x.size())));
    return out;
}

}  // namespace

TEST(FftAnySizeTest, MatchesNumpyRfftDividedByN)
{
    PhaseSign flag(false);
    struct Case {
        int n;
        bool usesFft;
    };
    // Only 1024 is a power of two and takes the FFT path; 7 and 1000 must give equally exact
    // results without it.
    for (const Case c : {Case{7, false}, Case{1000, false}, Case{1024, true}}) {
        SCOPED_TRACE(c.n);
        FftAnySize fft;
        const std::vector<double>& x = Reference("real_in_" + std::to_string(c.n));
        EXPECT_TRUE(NearlyEqual(RealSpectrum(fft, x), Reference("real_out_" + std::to_string(c.n)), 1e-12));
        EXPECT_EQ(fft.UsesFft(), c.usesFft);
        EXPECT_EQ(fft.GetSize(), c.n);
    }
}

TEST(FftAnySizeTest, UnalignedArraysGiveTheSameSpectrum)
{
    PhaseSign flag(false);
    const std::vector<double>& x = Reference("real_in_1024");
    // Input and output start one double, 8 bytes, past the start of their vectors. FFTW plans made
    // for aligned arrays may use SIMD loads that need 16 bytes or more, so such arrays need
    // separate care.
    std::vector<double> in(x.size() + 1);
    std::copy(x.begin(), x.end(), in.begin() + 1);
    std::vector<double> out(1024 + 3);
    FftAnySize fft;
    ASSERT_TRUE(fft.Forward(in.data() + 1, out.data() + 1, 1024));
    // Without its first element the output has 1026 numbers, the length of the reference record.
    EXPECT_TRUE(NearlyEqual(std::span(out).subspan(1), Reference("real_out_1024"), 1e-12));
}

TEST(FftAnySizeTest, RefusesSizeBelowOne)
{
    FftAnySize fft;
    double in = 1.0;
    double out[2] = {};
    EXPECT_FALSE(fft.Forward(&in, out, 0));
}

// Σ x²/N = X0² + 2 Σ |Xk|² + X(N/2)² for the one-sided spectrum divided by N.
TEST(FftAnySizeTest, PowerSpectrumKeepsTheSignalPower)
{
    PhaseSign flag(false);
    for (int n : {1000, 1024}) {
        SCOPED_TRACE(n);
        const std::vector<double>& x = Reference("real_in_" + std::to_string(n));
        FftAnySize fft;
        const std::vector<double> s = RealSpectrum(fft, x);
        double power = 0.0;
        for (double v : x) {
            power += v * v;
        }
        power /= n;
        double spectral = 0.0;
        for (int k = 0; k <= n / 2; ++k) {
            const double p = s[2 * k] * s[2 * k] + s[2 * k + 1] * s[2 * k + 1];
            spectral += (k == 0 || (n % 2 == 0 && k == n / 2)) ? p : 2.0 * p;
        }
        EXPECT_NEAR(spectral, power, 1e-12 * power);
    }
}

TEST(FftAnySizeTest, PhaseSignFlagConjugatesSineButNotCosine)
{
    const int n = 64;
    std::vector<double> cosine(n), sine(n);
    for (int i = 0; i < n; ++i) {
        cosine[i] = std::cos(2.0 * std::numbers::pi * 5 * i / n);
        sine[i] = std::sin(2.0 * std::numbers::pi * 5 * i / n);
    }
    FftAnySize fft;
    std::vector<double> plainCos, plainSin;
    {
        PhaseSign flag(false);
        plainCos = RealSpectrum(fft, cosine);
        plainSin = RealSpectrum(fft, sine);
    }
    PhaseSign flag(true);
    // A cosine has a real spectrum, so conjugating it changes nothing.
    EXPECT_TRUE(NearlyEqual(RealSpectrum(fft, cosine), plainCos, 1e-15));
    const std::vector<double> flipped = RealSpectrum(fft, sine);
    EXPECT_NEAR(plainSin[11], -0.5, 1e-12);  // sin → −j/2 on line 5
    EXPECT_NEAR(flipped[11], 0.5, 1e-12);
    {
        // The machine-model animation always counts angles the plain way.
        PhaseSign animation(true, 12);
        // The flag is on in this guard too, yet app 12 gives −0.5 like the plain count: the app
        // takes precedence over the flag.
        EXPECT_NEAR(RealSpectrum(fft, sine)[11], -0.5, 1e-12);
    }
}

TEST(FftComplexTest, ForwardAndInverseMatchNumpyAlsoForSizesNotPowersOfTwo)
{
    PhaseSign flag(false);
    for (int n : {12, 16}) {
        SCOPED_TRACE(n);
        const std::string suffix = "_" + std::to_string(n);
        const std::vector<double>& re = Reference("complex_re" + suffix);
        const std::vector<double>& im = Reference("complex_im" + suffix);
        std::vector<double> outRe(n), outIm(n);
        FftComplex fft;
        ASSERT_TRUE(fft.Forward(re.data(), im.data(), outRe.data(), outIm.data(), n));
        EXPECT_TRUE(NearlyEqual(outRe, Reference("complex_fwd_re" + suffix), 1e-12));
        EXPECT_TRUE(NearlyEqual(outIm, Reference("complex_fwd_im" + suffix), 1e-12));
        EXPECT_EQ(fft.GetSize(), n);
        // The inverse works in place, so it gets copies and the shared reference records stay
        // untouched. Its expected values are the inverse of the original input, not of the forward
        // result.
        std::vector<double> r = re, i = im;
        ASSERT_TRUE(fft.Inverse(r.data(), i.data(), n));
        EXPECT_TRUE(NearlyEqual(r, Reference("complex_inv_re" + suffix), 1e-12));
        EXPECT_TRUE(NearlyEqual(i, Reference("complex_inv_im" + suffix), 1e-12));
    }
}

// A size of the same order as the plan held (16 then 12) must not reuse the 16-point plan.
TEST(FftComplexTest, SwitchingToASizeOfTheSameOrderPlansThatSize)
{
    PhaseSign flag(false);
    FftComplex fft;
    std::vector<double> a(16, 1.0), b(16, 0.0), outRe(16), outIm(16);
    ASSERT_TRUE(fft.Forward(a.data(), b.data(), outRe.data(), outIm.data(), 16));
    const std::vector<double>& re = Reference("complex_re_12");
    const std::vector<double>& im = Reference("complex_im_12");
    ASSERT_TRUE(fft.Forward(re.data(), im.data(), outRe.data(), outIm.data(), 12));
    // The 12-point transform fills the first 12 places; the comparison refuses unequal sizes, so
    // the rest of the 16 goes.
    outRe.resize(12);
    EXPECT_TRUE(NearlyEqual(outRe, Reference("complex_fwd_re_12"), 1e-12));
    // The order is rounded down: 2³ = 8 ≤ 12 < 16 gives 3.
    EXPECT_EQ(fft.GetOrder(), 3);
}

TEST(FftComplexTest, PhaseSignFlagConjugatesForwardAndUndoesItInInverse)
{
    const int n = 16;
    const std::vector<double>& re = Reference("complex_re_16");
    const std::vector<double>& im = Reference("complex_im_16");
    std::vector<double> outRe(n), outIm(n);
    PhaseSign flag(true);
    FftComplex fft;
    ASSERT_TRUE(fft.Forward(re.data(), im.data(), outRe.data(), outIm.data(), n));
    std::vector<double> negated = Reference("complex_fwd_im_16");
    // The flag turns only the sign of the imaginary part, so the plain record is negated for the
    // comparison.
    for (double& v : negated) {
        v = -v;
    }
    EXPECT_TRUE(NearlyEqual(outIm, negated, 1e-12));
    // The unscaled inverse of the flagged forward (divided by n) gives the input back.
    ASSERT_TRUE(fft.Inverse(outRe.data(), outIm.data(), n));
    EXPECT_TRUE(NearlyEqual(outRe, re, 1e-12));
    EXPECT_TRUE(NearlyEqual(outIm, im, 1e-12));
}

TEST(FftComplexTest, FreeForgetsSizeAndRefusesNonPositiveSizes)
{
    FftComplex fft;
    EXPECT_TRUE(fft.SetSize(8));
    fft.Free();
    EXPECT_EQ(fft.GetSize(), 0);
    EXPECT_EQ(fft.GetOrder(), 0);
    double r = 0, i = 0;
    EXPECT_FALSE(fft.Forward(&r, &i, &r, &i, 0));
}

TEST(IppSpecTest, OwnersStartEmptyAndFailWithoutPlan)
{
    IppFftR fft;
    EXPECT_FALSE(fft.HasSpec());
    double in[2] = {1, 2}, out[4] = {};
    EXPECT_FALSE(fft.Forward(in, out));
    fft.Reinit(-1);  // an order the library cannot make
    EXPECT_FALSE(fft.Forward(in, out));
    fft.Reinit(1);
    EXPECT_TRUE(fft.Forward(in, out));
    EXPECT_DOUBLE_EQ(out[0], 1.5);
    EXPECT_DOUBLE_EQ(out[2], -0.5);

    fft.SetWorkBuffer(64);
    EXPECT_EQ(fft.GetWorkBufferSize(), 64u);
    fft.SetWorkBuffer(0);
    EXPECT_EQ(fft.GetWorkBufferSize(), 0u);
}

// Asking twice for the same kind and size gives the same plan, so the kind has to be part of the
// lookup as well as the size. Size 0 gives null.
TEST(IppSpecTest, PlansAreSharedPerKindAndSize)
{
    EXPECT_EQ(GetFftwPlan(FftwPlanKind::RealForward, 256), GetFftwPlan(FftwPlanKind::RealForward, 256));
    EXPECT_NE(GetFftwPlan(FftwPlanKind::RealForward, 256), GetFftwPlan(FftwPlanKind::ComplexSplit, 256));
    EXPECT_EQ(GetFftwPlan(FftwPlanKind::ComplexSplit, 0), nullptr);
}

TEST(FirStateTest, ConsecutiveBlocksFilterAsOneStream)
{
    const std::vector<double> taps = {0.5, -0.25, 0.125, 1.0};
    std::vector<double> x(23);
    for (std::size_t i = 0; i < x.size(); ++i) {
        x[i] = std::sin(0.7 * i) + 0.1 * i;
    }
    std::vector<double> expected(x.size(), 0.0);
    for (std::size_t i = 0; i < x.size(); ++i) {
        // Samples before the first count as zero: expected[1] is 0.5·x[1] − 0.25·x[0].
        for (std::size_t k = 0; k < taps.size() && k <= i; ++k) {
            expected[i] += taps[k] * x[i - k];
        }
    }
    FirState fir;
    fir.SetTaps(taps);
    std::vector<double> y = x;
    // Blocks of 2, 0, 14 and 7 make up the 23 samples. The first is shorter than the three past
    // samples that four taps need, the empty one must leave the history alone, and the last goes
    // from one array to another while the earlier ones work in place.
    ASSERT_TRUE(fir.FilterInPlace(y.data(), 2));
    ASSERT_TRUE(fir.FilterInPlace(y.data() + 2, 0));
    ASSERT_TRUE(fir.FilterInPlace(y.data() + 2, 14));
    ASSERT_TRUE(fir.Filter(x.data() + 16, y.data() + 16, 7));
    EXPECT_TRUE(NearlyEqual(y, expected, 1e-14));

    fir.SetTaps(taps);  // new taps: the delay line starts again at zero
    double first = 2.0, out = 0.0;
    ASSERT_TRUE(fir.Filter(&first, &out, 1));
    // 2.0 times the first tap 0.5 gives 1.0; samples left from the stream would add to it.
    EXPECT_DOUBLE_EQ(out, 1.0);
    fir.Free();
    EXPECT_FALSE(fir.Filter(&first, &out, 1));
}

TEST(IirStateTest, SectionsAreNormalisedByA0AndRejectedWhenA0IsZero)
{
    IirState iir;
    // y[n] = 0.5 x[n] + 0.5 y[n−1], written with a0 = 2.
    const double taps[6] = {1.0, 0.0, 0.0, 2.0, -1.0, 0.0};
    // A section is b0, b1, b2, a0, a1, a2. Dividing by a0 = 2 gives gain 0.5 and feedback 0.5, so
    // a constant input of 1 yields 0.5, then 0.5 + 0.25 = 0.75.
    ASSERT_TRUE(iir.SetBiquads(taps, 1));
    double y = 0.0;
    ASSERT_TRUE(iir.FilterOne(1.0, y));
    EXPECT_DOUBLE_EQ(y, 0.5);
    ASSERT_TRUE(iir.FilterOne(1.0, y));
    EXPECT_DOUBLE_EQ(y, 0.75);

    const double broken[6] = {1.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    EXPECT_FALSE(iir.SetBiquads(broken, 1));
    // The refused section also drops the working one set before, so filtering fails instead of
    // going on with old taps.
    EXPECT_FALSE(iir.FilterOne(1.0, y));
    EXPECT_FALSE(iir.SetBiquads(taps, 2));  // too few taps for two sections
}

TEST(TransformHelpersTest, LogarithmsAndPowersOfTwo)
{
    // With a minimum of −2 the values are shifted by 2 + 1e-6, so the smallest becomes 1e-6 and
    // has a logarithm. Positive data is not shifted: 10 gives exactly 1.
    std::vector<double> v = {-2.0, 0.0, 8.0};
    Log10Shifted(v.data(), 3);
    EXPECT_NEAR(v[0], std::log10(1e-6), 1e-12);
    EXPECT_NEAR(v[1], std::log10(2.0 + 1e-6), 1e-12);
    EXPECT_NEAR(v[2], std::log10(10.0 + 1e-6), 1e-12);
    std::vector<double> positive = {10.0, 100.0};
    Log10Shifted(positive.data(), 2);
    EXPECT_DOUBLE_EQ(positive[0], 1.0);

    EXPECT_EQ(FloorLog2(1024), 10);
    EXPECT_EQ(FloorLog2(1000), 9);
    EXPECT_EQ(FloorLog2(1), 0);
    EXPECT_EQ(CeilLog2(1000), 10);
    EXPECT_EQ(CeilLog2(1024), 10);
    // The result is held to 32 here, although the exponent is 40.
    EXPECT_EQ(CeilLog2(1ull << 40), 32);
    EXPECT_EQ(PowerOfTwo(12), 4096);
    EXPECT_DOUBLE_EQ(Square(-3.0), 9.0);
}

// Large sizes take other FFTW algorithms than the small reference cases; the complex transform of
// a real block must equal the real transform (first half) and be Hermitian.
TEST(FftComplexTest, LargeBlockAgreesWithTheRealTransform)
{
    PhaseSign flag(false);
    const int n = 8192;
    std::vector<double> re(n), im(n, 0.0), outRe(n), outIm(n), packed(n + 2);
    for (int i = 0; i < n; ++i) {
        // The second term rises in frequency along the block, which spreads energy over many
        // lines.
        re[i] = std::sin(0.013 * i) + 0.5 * std::cos(0.77 * i * i / n);
    }
    FftComplex complexFft;
    ASSERT_TRUE(complexFft.Forward(re.data(), im.data(), outRe.data(), outIm.data(), n));
    FftAnySize realFft;
    ASSERT_TRUE(realFft.Forward(re.data(), packed.data(), n));
    for (int k = 0; k <= n / 2; ++k) {
        ASSERT_NEAR(outRe[k], packed[2 * k], 1e-13) << k;
        ASSERT_NEAR(outIm[k], packed[2 * k + 1], 1e-13) << k;
        if (k > 0) {
            ASSERT_NEAR(outRe[n - k], outRe[k], 1e-13) << k;
            ASSERT_NEAR(outIm[n - k], -outIm[k], 1e-13) << k;
        }
    }
}
