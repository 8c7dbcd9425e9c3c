#include "analysis/SynchEnergySplit.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

namespace SignalAnalysis {
namespace {

// 40 lines of 1 Hz: 1 at 5 Hz (below the speed), 3 at the speed 10 Hz, 4 at its 2nd harmonic,
// 2 at 33 Hz (the mains). Whole energy 1 + 9 + 16 + 4 = 30.
std::vector<double> MachineSpectrum()
{
    std::vector<double> v(40, 0.0);
    v[5] = 1.0;
    v[10] = 3.0;
    v[20] = 4.0;
    v[33] = 2.0;
    return v;
}

void ExpectPart(const SynchEnergySplit::Part& part, double energy, double total, const char* name)
{
    SCOPED_TRACE(name);
    EXPECT_NEAR(part.root, std::sqrt(energy), 1e-12);
    EXPECT_NEAR(part.percent, energy / total * 100.0, 1e-9);
}

TEST(SynchEnergySplitTest, SplitsTheEnergyBetweenSpeedHarmonicsAndMains)
{
    for (const double factor : {1.0, 1.5}) {
        SCOPED_TRACE(factor);
        const auto v = MachineSpectrum();
        const double total = 30.0 / factor;
        SynchEnergySplit split;
        split.Compute(v.data(), 40, std::sqrt(total), 0.0, 1.0, 10.0, 33.0, factor, 1);
        ASSERT_TRUE(split.computed);
        ExpectPart(split.subSynch, 1.0 / factor, total, "sub-synchronous");
        ExpectPart(split.synch, 25.0 / factor, total, "synchronous");
        ExpectPart(split.nonSynch, 4.0 / factor, total, "non-synchronous");
        ExpectPart(split.electrical, 4.0 / factor, total, "electrical");
    }
}

TEST(SynchEnergySplitTest, LowSpeedOrMainsHaveNoValue)
{
    const auto v = MachineSpectrum();
    SynchEnergySplit split;
    // 4 lines are not enough to tell the speed from the low end; the mains is fine.
    split.Compute(v.data(), 40, std::sqrt(30.0), 0.0, 1.0, 4.0, 33.0, 1.0, 1);
    EXPECT_EQ(split.subSynch.root, DBL_MAX);
    EXPECT_EQ(split.synch.percent, DBL_MAX);
    EXPECT_EQ(split.nonSynch.root, DBL_MAX);
    EXPECT_NEAR(split.electrical.root, 2.0, 1e-12);
    split.Compute(v.data(), 40, std::sqrt(30.0), 0.0, 1.0, 10.0, 4.0, 1.0, 1);
    EXPECT_NEAR(split.synch.root, 5.0, 1e-12);
    EXPECT_EQ(split.electrical.root, DBL_MAX);
    EXPECT_EQ(split.electrical.percent, DBL_MAX);
}

TEST(SynchEnergySplitTest, AllZeroSpectrumHasNoShares)
{
    const std::vector<double> v(64, 0.0);
    SynchEnergySplit split;
    split.Compute(v.data(), 64, 0.0, 0.0, 1.0, 10.0, 25.0, 1.5, 2);
    for (const auto* part : {&split.subSynch, &split.synch, &split.nonSynch, &split.electrical}) {
        EXPECT_EQ(part->root, 0.0);
        EXPECT_EQ(part->percent, DBL_MAX);
        EXPECT_FALSE(std::isnan(part->percent));
    }
}

TEST(SynchEnergySplitTest, HalfBandShrinksUntilSpeedAndHarmonicBandsAreApart)
{
    struct Case {
        double f;
        double step;
        int n;
        int expected;
    };
    // f at line 8, 2f at line 16: bands 8 ± n and 16 ± n touch from n = 4 on.
    const Case cases[] = {{2.0, 0.25, 5, 3}, {2.0, 0.25, 4, 3}, {2.0, 0.25, 3, 3}, {2.0, 0.25, 0, 0}, {1.0, 1.0, 2, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(NonOverlappingHalfBand(c.f, 0.0, c.step, c.n), c.expected) << c.f << " " << c.n;
    }
}

TEST(SynchEnergySplitTest, HarmonicBandsAreClampedAndStartAtTheOrigin)
{
    std::vector<double> v(10, 1.0);
    // Harmonics of 4 Hz on lines 4 and 8 with n = 2: lines 2..6 and 6..9 (clamped) = 5 + 4.
    EXPECT_DOUBLE_EQ(HarmonicBandEnergy(v.data(), 10, 0.0, 1.0, 1.0, 4.0, 2), 9.0);
    // A zoom spectrum from 100 Hz: harmonics from k = 25 (100 Hz, line 0) on: lines 0..1 and 3..5 and 7..9.
    EXPECT_DOUBLE_EQ(HarmonicBandEnergy(v.data(), 10, 100.0, 1.0, 2.0, 4.0, 1), (2.0 + 3.0 + 3.0) / 2.0);
    EXPECT_EQ(HarmonicBandEnergy(v.data(), 10, 0.0, 1.0, 1.0, 0.0, 1), 0.0);
}

}  // namespace
}  // namespace SignalAnalysis
