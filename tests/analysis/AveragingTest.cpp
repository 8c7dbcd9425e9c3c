/*
 * Checks the spectrum, block and phase averagers against stored reference rows and small sums
 * worked by hand. Rows cuts a flat reference into blocks of LINES values, which the table-driven
 * tests feed one at a time, comparing the running result after each block. The averagers overwrite
 * the buffer they are given with the current average, so the tests pass in copies or reset the
 * value before each call. The remaining tests cover counts, restarts, defaults for missing
 * settings and lengths that do not match.
 */
#include "analysis/TransformReferences.hpp"
#include "analysis/AvgSpec.hpp"
#include "analysis/BlockAverager.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace SignalAnalysis;
using km7test::NearlyEqual;
using km7test::Reference;

namespace {

constexpr int LINES = 5;

// The reference blocks, one row of LINES values per block.
std::vector<std::vector<double>> Rows(const std::string& name)
{
    const std::vector<double>& flat = Reference(name);
    std::vector<std::vector<double>> rows;
    // Values after the last full row are left out.
    for (std::size_t at = 0; at + LINES <= flat.size(); at += LINES) {
        rows.emplace_back(flat.begin() + static_cast<std::ptrdiff_t>(at),
                          flat.begin() + static_cast<std::ptrdiff_t>(at + LINES));
    }
    return rows;
}

// Takes the spectrum by value because Add writes the average into it; the caller's block stays
// intact for the next case.
std::vector<double> Averaged(AvgSpec& avg, std::vector<double> spectrum)
{
    avg.Add(spectrum.data(), LINES);
    return spectrum;
}

}  // namespace

TEST(AvgSpecTest, EveryKindFollowsItsDefinitionOverSevenSpectra)
{
    struct Case {
        const char* name;
        std::unique_ptr<AvgSpec> (*make)();
        const char* reference;
    };
    const Case cases[] = {
        {"linear", [] { return CreateAvgSpec(SPEC_AVERAGING_LINEAR); }, "avg_linear"},
        {"time synchro is linear", [] { return CreateAvgSpec(SPEC_AVERAGING_TIME_SYNCHRO); }, "avg_linear"},
        {"exponential", [] { return CreateAvgSpec(SPEC_AVERAGING_EXPONENTIAL); }, "avg_exponential"},
        {"peak hold", [] { return CreateAvgSpec(SPEC_AVERAGING_PEAK_HOLD); }, "avg_peak"},
        {"min max average", [] { return std::unique_ptr<AvgSpec>(new AvgSpecMinMaxAvg); }, "avg_linear"},
    };
    const auto blocks = Rows("avg_blocks");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto avg = c.make();
        // The count is 3, yet GetN is expected to equal the number of spectra added and not to
        // stop at 3.
        avg->Setup(3, LINES);
        const auto expected = Rows(c.reference);
        for (std::size_t k = 0; k < blocks.size(); ++k) {
            SCOPED_TRACE(k);
            EXPECT_TRUE(NearlyEqual(Averaged(*avg, blocks[k]), expected[k], 1e-13));
            EXPECT_EQ(avg->GetN(), k + 1);
        }
    }
}

// The averaged spectra returned by Averaged are ignored here; what counts is the extremes kept
// inside. The peak averager hands out its maximum through Add and keeps only the minimum, so its
// GetMaximum is expected to be empty.
TEST(AvgSpecTest, PeakAndMinMaxKeepTheExtremes)
{
    const auto blocks = Rows("avg_blocks");
    AvgSpecMinMaxAvg minMax;
    minMax.Setup(7, LINES);
    AvgSpecPeak peak;
    peak.Setup(7, LINES);
    for (const auto& b : blocks) {
        Averaged(minMax, b);
        Averaged(peak, b);
    }
    EXPECT_TRUE(NearlyEqual(minMax.GetMinimum(), Rows("avg_min").back(), 0.0));
    EXPECT_TRUE(NearlyEqual(minMax.GetMaximum(), Rows("avg_max").back(), 0.0));
    EXPECT_TRUE(NearlyEqual(peak.GetMinimum(), Rows("avg_min").back(), 0.0));
    EXPECT_TRUE(peak.GetMaximum().empty());
    minMax.Restart();
    EXPECT_TRUE(minMax.GetMinimum().empty());
    EXPECT_EQ(minMax.GetN(), 0u);
}

// Each input is one spectrum of a single line. Linear divides by all spectra so far, even past the
// count: (4 + 8 + 6) / 3 = 6. Exponential with count 2 weighs old and new equally once full: (4 +
// 8) / 2 = 6, then (6 + 8) / 2 = 7.
TEST(AvgSpecTest, SingleLineExamples)
{
    struct Case {
        const char* name;
        std::int32_t type;
        std::uint32_t count;
        std::vector<double> in;
        std::vector<double> out;
    };
    const Case cases[] = {
        {"linear 1, 2, 6", SPEC_AVERAGING_LINEAR, 3, {1, 2, 6}, {1, 1.5, 3}},
        {"linear goes on past count", SPEC_AVERAGING_LINEAR, 2, {4, 8, 6}, {4, 6, 6}},
        {"exponential count 2", SPEC_AVERAGING_EXPONENTIAL, 2, {4, 8, 8}, {4, 6, 7}},
        {"peak 3, 1, 5", SPEC_AVERAGING_PEAK_HOLD, 3, {3, 1, 5}, {3, 3, 5}},
        {"count 1 passes the spectrum", SPEC_AVERAGING_LINEAR, 1, {4, 8}, {4, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto avg = CreateAvgSpec(c.type);
        avg->Setup(c.count, 1);
        for (std::size_t k = 0; k < c.in.size(); ++k) {
            double v = c.in[k];
            avg->Add(&v, 1);
            EXPECT_DOUBLE_EQ(v, c.out[k]) << k;
        }
    }
    AvgSpecPeak peak;
    peak.Setup(3, 1);
    for (double v : {3.0, 1.0, 5.0}) {
        peak.Add(&v, 1);
    }
    EXPECT_EQ(peak.GetMinimum().at(0), 1.0);
}

// Without the keep-averaging setting a count of 1 passes each spectrum through; with it the second
// call gives (2 + 4) / 2 = 3 and (4 + 8) / 2 = 6. Setup fixed 2 lines, so the third value of each
// buffer is not touched.
TEST(AvgSpecTest, KeepAveragingAveragesWithCountOneAndLengthIsClipped)
{
    AvgSpecLinear avg;
    avg.SetKeepAveraging(true);
    avg.Setup(1, 2);
    double a[3] = {2, 4, 100};
    double b[3] = {4, 8, 200};
    avg.Add(a, 3);
    avg.Add(b, 3);
    EXPECT_EQ(b[0], 3.0);
    EXPECT_EQ(b[1], 6.0);
    EXPECT_EQ(b[2], 200.0);  // past the averaged lines: left alone
}

TEST(BlockAveragerTest, ModesFollowTheirDefinitionsOverSevenBlocks)
{
    struct Case {
        const char* name;
        std::int32_t mode;
        bool energy;
        const char* reference;
    };
    const Case cases[] = {
        {"energy linear", 0, true, "block_energy"},
        {"energy peak hold", 1, true, "block_hold"},
        {"energy exponential", 2, true, "block_energy_exp"},
        {"amplitude linear", 0, false, "block_amplitude"},
        {"amplitude exponential is a plain mean", 2, false, "block_amplitude"},
        {"amplitude peak hold", 1, false, "block_hold"},
    };
    const auto blocks = Rows("avg_blocks");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BlockAverager avg;
        // The last argument permits the exponential mode; with false, mode 2 would fall back to
        // linear.
        avg.Setup(LINES, 3, c.mode, true);
        const auto expected = Rows(c.reference);
        for (std::size_t k = 0; k < blocks.size(); ++k) {
            // A fresh copy per block, since the averager replaces its contents with the result.
            std::vector<double> block = blocks[k];
            c.energy ? avg.AddEnergy(block.data()) : avg.AddAmplitude(block.data());
            EXPECT_TRUE(NearlyEqual(block, expected[k], 1e-13)) << "block " << k;
        }
    }
}

TEST(BlockAveragerTest, CountsRestartsAndSettings)
{
    BlockAverager avg;
    avg.Setup(1, 2, 0, false);
    double v = 3.0;
    avg.AddEnergy(&v);
    EXPECT_EQ(v, 3.0);
    v = 4.0;
    avg.AddEnergy(&v);
    // Energy averaging takes the root of the mean square: (9 + 16) / 2 = 12.5.
    EXPECT_DOUBLE_EQ(v, std::sqrt(12.5));
    v = 5.0;
    avg.AddEnergy(&v);
    // The count of 2 was reached, so this block starts a new average and comes back unchanged.
    EXPECT_EQ(v, 5.0);
    EXPECT_EQ(avg.GetN(), 1u);

    avg.Setup(1, 2, 2, false);  // exponential not allowed: linear
    EXPECT_EQ(avg.GetMode(), 0);
    avg.Setup(1, 2, 2, true);
    for (int i = 0; i < 5; ++i) {
        v = 1.0;
        avg.AddEnergy(&v);
    }
    // Unlike the linear mode above, the exponential one does not restart when full, so five blocks
    // leave the number at 2.
    EXPECT_EQ(avg.GetN(), 2u);  // stays at count

    // A count of 0 is taken as 1, and GetN already gives 1 before any block is added.
    avg.Setup(1, 0, 0, false);
    EXPECT_EQ(avg.GetCount(), 1u);
    EXPECT_EQ(avg.GetN(), 1u);
    v = 7.0;
    avg.AddEnergy(&v);
    EXPECT_EQ(v, 7.0);

    const std::uint32_t countField = 4;
    // Null pointers stand for absent settings: a missing mode gives 0, and a missing count gives 1
    // further down.
    avg.SetupFrom(1, &countField, nullptr, true);
    EXPECT_EQ(avg.GetCount(), 4u);
    EXPECT_EQ(avg.GetMode(), 0);
    EXPECT_EQ(avg.GetN(), 0u);
    avg.SetupFrom(1, nullptr, nullptr, true);
    EXPECT_EQ(avg.GetCount(), 1u);
}

TEST(PhaseAveragerTest, PhaseOfSumsOrOfEachBlock)
{
    const double re1[2] = {1.0, 0.0}, im1[2] = {0.0, 1.0};
    const double re2[2] = {0.0, -1.0}, im2[2] = {1.0, 0.0};
    double phase[2] = {};

    PhaseAverager single;
    single.Setup(1, 2);
    // With count 1 the phase is that of the block itself: (0, 1) lies at 90 degrees and (-1, 0) at
    // 180.
    single.Add(re2, im2, phase, 2);
    EXPECT_DOUBLE_EQ(phase[0], 90.0);
    EXPECT_DOUBLE_EQ(phase[1], 180.0);

    PhaseAverager avg;
    avg.Setup(2, 2);
    avg.Add(re1, im1, phase, 2);
    avg.Add(re2, im2, phase, 2);
    EXPECT_DOUBLE_EQ(phase[0], 45.0);   // (1, 1)
    EXPECT_DOUBLE_EQ(phase[1], 135.0);  // (−1, 1)
    avg.Add(re2, im2, phase, 2);        // full: restarts with this block
    EXPECT_DOUBLE_EQ(phase[0], 90.0);
    EXPECT_EQ(avg.GetN(), 1u);

    // With restarting off the sum goes on past the count of 2: one block from the restart above
    // and two more make 3.
    avg.SetRestartWhenFull(false);
    avg.Add(re1, im1, phase, 2);
    avg.Add(re1, im1, phase, 2);
    EXPECT_EQ(avg.GetN(), 3u);

    // Real and imaginary parts alternate, so the two lines are (0, -2) and (3, 0).
    const double interleaved[4] = {0.0, -2.0, 3.0, 0.0};
    single.AddComplex(interleaved, phase, 2);
    EXPECT_DOUBLE_EQ(phase[0], -90.0);
    EXPECT_DOUBLE_EQ(phase[1], 0.0);

    // A short block with count 1 leaves the phases past it as they were.
    double kept[2] = {0.0, 12.0};
    single.Add(re1, im1, kept, 1);
    EXPECT_EQ(kept[1], 12.0);
}

TEST(PhaseAveragerTest, TwoSidedSpectrumLinesAroundTheOffset)
{
    PhaseAverager avg;
    avg.Setup(1, 5);
    const double realPos[2] = {0.0, -1.0}, imagPos[2] = {1.0, 0.0};
    const double realNeg[2] = {1.0, 0.0}, imagNeg[2] = {0.0, -1.0};
    double phase[5] = {};
    avg.AddTwoSided(realPos, imagPos, realNeg, imagNeg, phase, 2, 2);
    // Lines 0, 1: negative half; 2: offset (nothing); 3, 4: positive half.
    EXPECT_DOUBLE_EQ(phase[0], 0.0);
    EXPECT_DOUBLE_EQ(phase[1], -90.0);
    EXPECT_DOUBLE_EQ(phase[2], 0.0);
    EXPECT_DOUBLE_EQ(phase[3], 90.0);
    EXPECT_DOUBLE_EQ(phase[4], 180.0);
}
