#include "processors/SpectrumKernels.hpp"
#include "support/UlpDistance.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace {

// Packed (re, im) lines of a random spectrum, with exact zeros and axis values among them.
std::vector<double> RandomSpectrum(std::size_t lines)
{
    std::mt19937 random(11);
    std::normal_distribution<double> value(0.0, 300.0);
    std::vector<double> spectrum(2 * lines);
    for (double& v : spectrum) {
        v = value(random);
    }
    spectrum[0] = spectrum[1] = 0.0;
    spectrum[3] = 0.0;
    spectrum[4] = 0.0;
    spectrum[6] = -5.0;
    spectrum[7] = 0.0;
    return spectrum;
}

// The fused AVX2 phase step rounds its polynomial and the fold into degrees differently from the
// plain loop; every result is at least 45° away from 0 or carries no fold, so the difference
// stays a few ulps of the result.
constexpr std::uint64_t FUSED_PHASE_ULPS = 4;

}  // namespace

// The arctangent stays within 2e-8 rad of atan2 in every octant and on the axes; the phase of
// nothing is 0 and a negative real axis gives +180, never -180.
TEST(SpectrumKernelsTest, PhaseFollowsAtan2InEveryOctant)
{
    for (int i = 0; i < 720; ++i) {
        const double angle = (i - 359.5) * std::numbers::pi / 360.0;
        for (const double r : {1e-300, 1e-3, 1.0, 7e5}) {
            const double x = r * std::cos(angle);
            const double y = r * std::sin(angle);
            ASSERT_NEAR(SpectrumKernels::PhaseDegrees(y, x), std::atan2(y, x) * 180.0 / std::numbers::pi, 2e-8 * 180.0)
                << i << " " << r;
        }
    }
    EXPECT_EQ(SpectrumKernels::PhaseDegrees(0.0, 0.0), 0.0);
    EXPECT_EQ(SpectrumKernels::PhaseDegrees(0.0, -2.0), 180.0);
    EXPECT_EQ(SpectrumKernels::PhaseDegrees(-0.0, -2.0), 180.0);
    EXPECT_EQ(SpectrumKernels::PhaseDegrees(3.0, 0.0), 90.0);
}

// The one-pass amplitude and phase equal the power, phase and amplitude passes bit for bit when
// the transform's scale (a power of two) is folded into the gain, and the phase-only pass gives
// the same phases; odd lengths run the tails.
TEST(SpectrumKernelsTest, OnePassAmplitudesEqualTheSeparatePasses)
{
    for (const std::size_t lines : {1u, 4u, 7u, 8u, 1023u, 4097u}) {
        SCOPED_TRACE(lines);
        const auto spectrum = RandomSpectrum(std::max<std::size_t>(lines, 4));
        const double scale = 1.0 / 8192.0;
        const double gain = 1.7 * 1.4142135623730951;
        std::vector<double> power(lines), phase(lines), amplitude(lines);
        SpectrumKernels::PowerAndPhase(spectrum.data(), power.data(), phase.data(), lines, scale);
        SpectrumKernels::Amplitudes(power.data(), amplitude.data(), lines, gain, gain);
        std::vector<double> onePassAmplitude(lines), onePassPhase(lines);
        SpectrumKernels::AmplitudeAndPhase(spectrum.data(), onePassAmplitude.data(), onePassPhase.data(), lines,
                                           scale * gain);
        // The phase-only pass gives the same phases.
        std::vector<double> phaseOnly(lines);
        SpectrumKernels::Phase(spectrum.data(), phaseOnly.data(), lines, scale);
        for (std::size_t k = 0; k < lines; ++k) {
            ASSERT_EQ(onePassAmplitude[k], amplitude[k]) << k;
            ASSERT_EQ(onePassPhase[k], phase[k]) << k;
            ASSERT_EQ(phaseOnly[k], phase[k]) << k;
        }
    }
}

TEST(SpectrumKernelsTest, WeightedAndScaledEqualsBothPasses)
{
    for (const std::size_t n : {1u, 7u, 1023u}) {
        SCOPED_TRACE(n);
        std::vector<double> from(n), weights(n);
        for (std::size_t i = 0; i < n; ++i) {
            from[i] = std::sin(0.37 * static_cast<double>(i)) * 3.0;
            weights[i] = 1.0 - std::cos(0.011 * static_cast<double>(i));
        }
        std::vector<double> weighted(n), scaled(n), oneWeighted(n), oneScaled(n);
        SpectrumKernels::Weighted(from.data(), weights.data(), weighted.data(), n);
        SpectrumKernels::Scaled(from.data(), scaled.data(), n, 0.3);
        SpectrumKernels::WeightedAndScaled(from.data(), weights.data(), oneWeighted.data(), oneScaled.data(), n, 0.3);
        EXPECT_EQ(oneWeighted, weighted);
        EXPECT_EQ(oneScaled, scaled);
        // The same two results with the block scaled where it stands.
        std::vector<double> block = from, inPlaceWeighted(n);
        SpectrumKernels::WeightedThenScaledInPlace(block.data(), weights.data(), inPlaceWeighted.data(), n, 0.3);
        EXPECT_EQ(inPlaceWeighted, weighted);
        EXPECT_EQ(block, scaled);
        block = from;
        SpectrumKernels::ScaleInPlace(block.data(), n, 0.3);
        EXPECT_EQ(block, scaled);
    }
}

// The dispatched amplitude-and-phase step over a million lines of every octant and of magnitudes
// from 1e-300 to 1e300 (axes, zeros and -0 among them): phases within 2e-8 rad of atan2,
// amplitudes with the plain loop's bits, phases with its bits too unless the fused AVX2 step
// runs, then within FUSED_PHASE_ULPS of them. Odd counts run the padded last group.
TEST(SpectrumKernelsTest, FastPhasesFollowAtan2AndThePlainLoop)
{
    constexpr std::size_t LINES = 1'000'003;
    std::mt19937_64 random(40);
    std::uniform_real_distribution<double> angle(-std::numbers::pi, std::numbers::pi);
    std::uniform_real_distribution<double> decade(-300.0, 300.0);
    std::vector<double> spectrum(2 * LINES);
    for (std::size_t k = 0; k < LINES; ++k) {
        const double a = angle(random);
        const double r = std::pow(10.0, decade(random));
        spectrum[2 * k] = r * std::cos(a);
        spectrum[2 * k + 1] = r * std::sin(a);
    }
    // Axes, octant borders and signed zeros at the front.
    const double special[][2] = {{0.0, 0.0}, {-0.0, 0.0},  {0.0, -0.0}, {-2.0, 0.0}, {-2.0, -0.0}, {3.0, 0.0},
                                 {0.0, 3.0}, {0.0, -3.0},  {1.0, 1.0},  {-1.0, 1.0}, {-1.0, -1.0}, {1.0, -1.0},
                                 {5.0, 5.0 * (1 + 1e-16)}, {1e-310, 1e-310}, {1e300, -1e-300}};
    for (std::size_t i = 0; i < std::size(special); ++i) {
        spectrum[2 * i] = special[i][0];
        spectrum[2 * i + 1] = special[i][1];
    }
    for (const std::size_t lines : {LINES, std::size_t{1}, std::size_t{6}, std::size_t{15}}) {
        SCOPED_TRACE(lines);
        std::vector<double> amplitude(lines), phase(lines), plainAmplitude(lines), plainPhase(lines);
        SpectrumKernels::AmplitudeAndPhase(spectrum.data(), amplitude.data(), phase.data(), lines, 0.75);
        SpectrumKernels::PlainAmplitudeAndPhase(spectrum.data(), plainAmplitude.data(), plainPhase.data(), lines, 0.75);
        for (std::size_t k = 0; k < lines; ++k) {
            const double re = spectrum[2 * k];
            const double im = spectrum[2 * k + 1];
            const double expected = re == 0.0 && im == 0.0 ? 0.0 : std::atan2(im, re) * 180.0 / std::numbers::pi;
            // atan2 gives -180 below the negative real axis (-0 imaginary part); ours gives +180.
            const double folded = expected == -180.0 ? 180.0 : expected;
            ASSERT_NEAR(phase[k], folded, 2e-8 * 180.0 / std::numbers::pi) << k << " " << re << " " << im;
        }
        EXPECT_TRUE(testsupport::WithinUlps(amplitude, plainAmplitude, 0));
        EXPECT_TRUE(testsupport::WithinUlps(phase, plainPhase, SpectrumKernels::HasAvx2AndFma() ? FUSED_PHASE_ULPS : 0));
    }
}

namespace SpectrumKernels {

void PrintTo(InstructionSet set, std::ostream* out) { *out << NameOf(set); }

}  // namespace SpectrumKernels

namespace {

using SpectrumKernels::InstructionSet;

// The plain loops the vector loops are held against: one line at a time, the phase by the
// scalar arctangent.
struct PlainLines {
    std::vector<double> power, amplitude, phase;
};

PlainLines Plain(const std::vector<double>& spectrum, std::size_t lines, double scale)
{
    PlainLines plain{std::vector<double>(lines), std::vector<double>(lines), std::vector<double>(lines)};
    for (std::size_t k = 0; k < lines; ++k) {
        const double re = spectrum[2 * k] * scale;
        const double im = spectrum[2 * k + 1] * scale;
        plain.power[k] = re * re + im * im;
        plain.amplitude[k] = std::sqrt(spectrum[2 * k] * spectrum[2 * k] + spectrum[2 * k + 1] * spectrum[2 * k + 1]) *
                             scale;
        plain.phase[k] = SpectrumKernels::PhaseDegrees(im, re);
    }
    return plain;
}

// Lengths around every vector width (2, 4 and 8 lines) and the tails after them.
constexpr std::size_t LENGTHS[] = {1, 3, 7, 8, 9, 17, 1023, 4097};

class SpectrumKernelsSetTest : public testing::TestWithParam<InstructionSet> {
protected:
    void SetUp() override
    {
        if (!SpectrumKernels::Supports(GetParam())) {
            GTEST_SKIP() << "this processor has no " << SpectrumKernels::NameOf(GetParam())
                         << ": its loops are not run here";
        }
    }
    const SpectrumKernels::VectorLoops& loops() const { return SpectrumKernels::LoopsFor(GetParam()); }
};

}  // namespace

// Every loop of the set gives the plain loop's bits (no fused multiply-adds in any set), for
// every length, over lines of every octant with zeros, axes and -0 among them.
TEST_P(SpectrumKernelsSetTest, PackedLineLoopsGiveThePlainLoopsBits)
{
    for (const std::size_t lines : LENGTHS) {
        SCOPED_TRACE(lines);
        const auto spectrum = RandomSpectrum(std::max<std::size_t>(lines, 4));
        const double scale = 1.0 / 3000.0;
        const PlainLines plain = Plain(spectrum, lines, scale);
        std::vector<double> power(lines), amplitude(lines), phase(lines);
        loops().powerAndPhase(spectrum.data(), power.data(), phase.data(), lines, scale);
        EXPECT_TRUE(testsupport::WithinUlps(power, plain.power, 0));
        EXPECT_TRUE(testsupport::WithinUlps(phase, plain.phase, 0));
        std::fill(power.begin(), power.end(), -1.0);
        loops().power(spectrum.data(), power.data(), lines, scale);
        EXPECT_TRUE(testsupport::WithinUlps(power, plain.power, 0));
        std::fill(phase.begin(), phase.end(), -1.0);
        loops().phase(spectrum.data(), phase.data(), lines, scale);
        EXPECT_TRUE(testsupport::WithinUlps(phase, plain.phase, 0));
        std::fill(phase.begin(), phase.end(), -1.0);
        loops().amplitudeAndPhase(spectrum.data(), amplitude.data(), phase.data(), lines, scale);
        EXPECT_TRUE(testsupport::WithinUlps(amplitude, plain.amplitude, 0));
        const PlainLines unscaled = Plain(spectrum, lines, 1.0);
        EXPECT_TRUE(testsupport::WithinUlps(phase, unscaled.phase, 0));
    }
}

TEST_P(SpectrumKernelsSetTest, SplitAndBlockLoopsGiveThePlainLoopsBits)
{
    for (const std::size_t n : LENGTHS) {
        SCOPED_TRACE(n);
        const auto spectrum = RandomSpectrum(std::max<std::size_t>(n, 4));
        std::vector<double> re(n), im(n), weights(n);
        for (std::size_t i = 0; i < n; ++i) {
            re[i] = spectrum[2 * i];
            im[i] = spectrum[2 * i + 1];
            weights[i] = 1.0 - std::cos(0.011 * static_cast<double>(i));
        }
        const double gain = 0.3;
        std::vector<double> plainPower(n), plainPhase(n), plainPhaseUnscaled(n), plainScaled(n), plainWeighted(n),
            plainFloor(n);
        for (std::size_t i = 0; i < n; ++i) {
            const double r = re[i] * gain;
            const double j = im[i] * gain;
            plainPower[i] = r * r + j * j;
            plainPhase[i] = SpectrumKernels::PhaseDegrees(j, r);
            plainPhaseUnscaled[i] = SpectrumKernels::PhaseDegrees(im[i], re[i]);
            plainScaled[i] = re[i] * gain;
            plainWeighted[i] = re[i] * weights[i];
            plainFloor[i] = re[i] - im[i] < 0.0 ? 0.0 : re[i] - im[i];
        }
        std::vector<double> power(n), phase(n);
        loops().powerAndPhaseSplit(re.data(), im.data(), power.data(), phase.data(), n, gain);
        EXPECT_TRUE(testsupport::WithinUlps(power, plainPower, 0));
        EXPECT_TRUE(testsupport::WithinUlps(phase, plainPhase, 0));
        loops().phaseSplit(re.data(), im.data(), phase.data(), n);
        EXPECT_TRUE(testsupport::WithinUlps(phase, plainPhaseUnscaled, 0));

        // The sums start from the real parts, so each gets re + re × gain.
        std::vector<double> sumRe = re, sumIm = im, plainSumRe(n), plainSumIm(n);
        for (std::size_t i = 0; i < n; ++i) {
            plainSumRe[i] = re[i] + re[i] * gain;
            plainSumIm[i] = im[i] + im[i] * gain;
        }
        loops().accumulateComplex(spectrum.data(), sumRe.data(), sumIm.data(), n, gain);
        EXPECT_TRUE(testsupport::WithinUlps(sumRe, plainSumRe, 0));
        EXPECT_TRUE(testsupport::WithinUlps(sumIm, plainSumIm, 0));

        std::vector<double> scaled(n), weighted(n);
        loops().scaled(re.data(), scaled.data(), n, gain);
        EXPECT_TRUE(testsupport::WithinUlps(scaled, plainScaled, 0));
        loops().weighted(re.data(), weights.data(), weighted.data(), n);
        EXPECT_TRUE(testsupport::WithinUlps(weighted, plainWeighted, 0));
        std::fill(scaled.begin(), scaled.end(), -1.0);
        std::fill(weighted.begin(), weighted.end(), -1.0);
        loops().weightedAndScaled(re.data(), weights.data(), weighted.data(), scaled.data(), n, gain);
        EXPECT_TRUE(testsupport::WithinUlps(weighted, plainWeighted, 0));
        EXPECT_TRUE(testsupport::WithinUlps(scaled, plainScaled, 0));
        std::vector<double> block = re;
        std::fill(weighted.begin(), weighted.end(), -1.0);
        loops().weightedThenScaledInPlace(block.data(), weights.data(), weighted.data(), n, gain);
        EXPECT_TRUE(testsupport::WithinUlps(weighted, plainWeighted, 0));
        EXPECT_TRUE(testsupport::WithinUlps(block, plainScaled, 0));
        block = re;
        loops().scaleInPlace(block.data(), n, gain);
        EXPECT_TRUE(testsupport::WithinUlps(block, plainScaled, 0));
        block = re;
        loops().subtractFloor(block.data(), im.data(), n);
        EXPECT_TRUE(testsupport::WithinUlps(block, plainFloor, 0));
    }
}

INSTANTIATE_TEST_SUITE_P(EverySet, SpectrumKernelsSetTest,
                         testing::Values(InstructionSet::Avx512f, InstructionSet::Avx2, InstructionSet::Baseline),
                         [](const testing::TestParamInfo<InstructionSet>& info) {
                             return std::string(SpectrumKernels::NameOf(info.param));
                         });

// The hand-written AVX2 steps with fused multiply-adds against the plain loops: powers and
// amplitudes with their bits, phases within FUSED_PHASE_ULPS; every length, the padded last
// group of 1 to 3 lines included.
TEST(SpectrumKernelsTest, HandWrittenAvx2StepsFollowThePlainLoop)
{
    if (!SpectrumKernels::HasAvx2AndFma()) {
        GTEST_SKIP() << "this processor has no AVX2 with fused multiply-adds: the hand-written steps are not run here";
    }
    for (const std::size_t lines : LENGTHS) {
        SCOPED_TRACE(lines);
        const auto spectrum = RandomSpectrum(std::max<std::size_t>(lines, 4));
        const double scale = 1.0 / 3000.0;
        const PlainLines plain = Plain(spectrum, lines, scale);
        const PlainLines unscaled = Plain(spectrum, lines, 1.0);
        std::vector<double> power(lines), amplitude(lines), phase(lines);
        SpectrumKernels::PowerAndPhaseAvx2(spectrum.data(), power.data(), phase.data(), lines, scale);
        EXPECT_TRUE(testsupport::WithinUlps(power, plain.power, 0));
        EXPECT_TRUE(testsupport::WithinUlps(phase, plain.phase, FUSED_PHASE_ULPS));
        std::fill(phase.begin(), phase.end(), -1.0);
        SpectrumKernels::PhaseAvx2(spectrum.data(), phase.data(), lines, scale);
        EXPECT_TRUE(testsupport::WithinUlps(phase, plain.phase, FUSED_PHASE_ULPS));
        std::fill(phase.begin(), phase.end(), -1.0);
        SpectrumKernels::AmplitudeAndPhaseAvx2(spectrum.data(), amplitude.data(), phase.data(), lines, scale);
        EXPECT_TRUE(testsupport::WithinUlps(amplitude, plain.amplitude, 0));
        EXPECT_TRUE(testsupport::WithinUlps(phase, unscaled.phase, FUSED_PHASE_ULPS));
    }
}

// The eight-line AVX-512 step gives every line the bits of the four-line AVX2 step (the same
// operations in the same order), the amplitudes those of the plain loop; every length, the padded
// last group of 1 to 7 lines included.
TEST(SpectrumKernelsTest, HandWrittenAvx512StepGivesTheAvx2StepsBits)
{
    if (!SpectrumKernels::HasAvx512()) {
        GTEST_SKIP() << "this processor has no AVX-512: the eight-line step is not run here";
    }
    for (const std::size_t lines : LENGTHS) {
        SCOPED_TRACE(lines);
        auto spectrum = RandomSpectrum(std::max<std::size_t>(lines, 8));
        // Lines on the axes and of nothing take the octant folds' edges.
        if (lines >= 6) {
            spectrum[0] = 0.0, spectrum[1] = 0.0;
            spectrum[2] = -3.0, spectrum[3] = 0.0;
            spectrum[4] = 0.0, spectrum[5] = -2.0;
            spectrum[6] = -1.0, spectrum[7] = -1.0;
            spectrum[8] = 2.0, spectrum[9] = -0.0;
        }
        const double scale = 1.0 / 3000.0;
        const PlainLines plain = Plain(spectrum, lines, scale);
        std::vector<double> amplitude(lines, -1.0), phase(lines, -1.0), amplitude4(lines), phase4(lines);
        SpectrumKernels::AmplitudeAndPhaseAvx512(spectrum.data(), amplitude.data(), phase.data(), lines, scale);
        SpectrumKernels::AmplitudeAndPhaseAvx2(spectrum.data(), amplitude4.data(), phase4.data(), lines, scale);
        EXPECT_TRUE(testsupport::WithinUlps(amplitude, plain.amplitude, 0));
        EXPECT_TRUE(testsupport::WithinUlps(amplitude, amplitude4, 0));
        EXPECT_TRUE(testsupport::WithinUlps(phase, phase4, 0));
    }
}

// The amplitude steps by hand (AVX where the processor has it, SSE2 on every x86-64) give the
// plain loop's bits: IEEE square roots and one product.
TEST(SpectrumKernelsTest, HandWrittenAmplitudeStepsGiveThePlainLoopsBits)
{
    for (const std::size_t lines : LENGTHS) {
        SCOPED_TRACE(lines);
        std::vector<double> power(lines), plain(lines);
        for (std::size_t k = 0; k < lines; ++k) {
            power[k] = std::ldexp(1.0 + 0.37 * static_cast<double>(k % 11), static_cast<int>(k % 41) - 20);
            plain[k] = std::sqrt(power[k]) * 0.7;
        }
        std::vector<double> amplitude(lines, -1.0);
        SpectrumKernels::AmplitudesSse2(power.data(), amplitude.data(), lines, 0.7);
        EXPECT_TRUE(testsupport::WithinUlps(amplitude, plain, 0));
        if (SpectrumKernels::HasAvx()) {
            std::fill(amplitude.begin(), amplitude.end(), -1.0);
            SpectrumKernels::AmplitudesAvx(power.data(), amplitude.data(), lines, 0.7);
            EXPECT_TRUE(testsupport::WithinUlps(amplitude, plain, 0));
        }
    }
    if (!SpectrumKernels::HasAvx()) {
        GTEST_SKIP() << "this processor has no AVX: only the SSE2 step was run";
    }
}
