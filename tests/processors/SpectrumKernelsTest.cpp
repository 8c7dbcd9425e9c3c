#include "processors/SpectrumKernels.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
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

// The fast amplitude-and-phase step over a million lines of every octant and of magnitudes from
// 1e-300 to 1e300 (axes, zeros and -0 among them): phases within 2e-8 rad of atan2, amplitudes
// with the plain loop's bits, phases within 1e-11 degrees of the plain loop's. Odd counts run
// the padded last group.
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
            ASSERT_EQ(amplitude[k], plainAmplitude[k]) << k;
            ASSERT_NEAR(phase[k], plainPhase[k], 1e-11) << k;
        }
    }
}
