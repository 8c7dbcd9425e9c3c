/*
 * Checks the stages that change a signal's sampling rate, and the chains that build themselves
 * from such stages to reach a requested rate. A stage describes its block (rate, corner, delay,
 * ratio) and points to its samples and its parent. A chain is given a root and asked for a rate,
 * and then each ProcessAll takes the root's current block through to the last stage. Filters and
 * grouping keep a remainder between blocks, so the tests feed consecutive blocks of one continuous
 * signal.
 */
#include "analysis/DecimatorChain.hpp"
#include "analysis/FadeIn.hpp"
#include "analysis/RateConverter.hpp"
#include "analysis/SignalStage.hpp"
#include "analysis/StageFilterTables.hpp"
#include "analysis/TolvekProcessor.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <numeric>
#include <vector>

using namespace SignalAnalysis;

namespace {

// The offset is the index of the first sample in the endless signal: with k * n, block k continues
// the phase of block k - 1.
std::vector<double> Sine(double f, double rate, int n, int offset = 0)
{
    std::vector<double> x(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        x[static_cast<std::size_t>(i)] = std::sin(2.0 * std::numbers::pi * f * (i + offset) / rate);
    return x;
}

double Rms(const double* x, int n)
{
    double s = 0.0;
    for (int i = 0; i < n; ++i)
        s += x[i] * x[i];
    return std::sqrt(s / n);
}

// The stage points into the caller's vector and owns nothing. The vector must outlive the stage
// and must not be reallocated, which is why the tests refill it in place with std::copy.
SignalStage Root(int rate, int length, const std::vector<double>& samples)
{
    SignalStage root;
    root.rate = rate;
    root.length = length;
    root.output = samples.data();
    root.outputCount = static_cast<int>(samples.size());
    return root;
}

}  // namespace

TEST(SignalStageTest, CopyFromTakesTheDescriptionButNotTheBlock)
{
    SignalStage parent;
    parent.rate = 8192;
    parent.lowPass = 1000.0f;
    parent.delay = 12;
    parent.ratioNumerator = 3;
    const double sample = 1.0;
    parent.output = &sample;
    parent.outputCount = 1;
    SignalStage child;
    child.CopyFrom(&parent);
    EXPECT_TRUE(child.HasParent(&parent));
    EXPECT_EQ(child.rate, 8192);
    EXPECT_EQ(child.delay, 12);
    EXPECT_EQ(child.ratioNumerator, 3);
    // The samples belong to the parent's own block, so the child has to start without any until it
    // has processed something.
    EXPECT_EQ(child.output, nullptr);
    SignalStage orphan;
    orphan.rate = 100;
    orphan.CopyFrom(nullptr);
    EXPECT_EQ(orphan.parent, nullptr);
    // Without a parent there is nothing to copy, and the stage keeps the values it had.
    EXPECT_EQ(orphan.rate, 100);
}

TEST(SignalStageTest, LowPassMatchesWhenRequestAsksForNoneOrTheSameCorner)
{
    SignalStage stage;
    stage.lowPass = 1000.0f;
    struct Case {
        float requested;
        bool matches;
    };
    // 0 and 30000 both count as asking for no low-pass. 26214 is still a real corner and, like
    // 2000, differs from the 1000 of the stage.
    const Case cases[] = {{0.0f, true}, {30000.0f, true}, {1000.0f, true}, {2000.0f, false}, {26214.0f, false}};
    for (const Case& c : cases) {
        SignalRequest request;
        request.lowPass = c.requested;
        EXPECT_EQ(stage.MatchesLowPass(request), c.matches) << c.requested;
    }
}

TEST(TolvekProcessorTest, GroupsGiveMinimumAndMaximumInOrderOfOccurrence)
{
    struct Case {
        std::vector<double> in;
        double first, second;
    };
    // The extremes come out in the order in which they occur, so 9 precedes 1 in the second case.
    // A constant group gives its value twice.
    const Case cases[] = {{{5, 1, 9, 3}, 1, 9}, {{9, 1, 5, 3}, 9, 1}, {{4, 4, 4, 4}, 4, 4}};
    for (const Case& c : cases) {
        MinMaxPair pair;
        // A ratio of 2 makes groups of 2 * 2 = 4 samples, since each group gives two values.
        pair.Init(2);
        bool done = false;
        for (double x : c.in)
            done = pair.Add(x);
        ASSERT_TRUE(done);
        EXPECT_EQ(pair.first, c.first);
        EXPECT_EQ(pair.second, c.second);
    }
}

TEST(TolvekProcessorTest, SetupReducesTheReferenceRatio)
{
    std::vector<double> samples(16);
    SignalStage input = Root(65536, 16, samples);
    input.ratioNumerator = 1;
    input.ratioDenominator = 2;
    TolvekProcessor tolvek;
    ASSERT_TRUE(tolvek.Setup(&input, 3));
    EXPECT_EQ(tolvek.GetStage().ratioNumerator, 3);
    // 1/2 times 3 is 3/2, already in lowest terms, and 16 / 3 gives a length of 5. With a
    // denominator of 3 below, 3/3 has to be reduced to 1/1.
    EXPECT_EQ(tolvek.GetStage().ratioDenominator, 2);
    EXPECT_EQ(tolvek.GetStage().tolvekRatio, 3);
    EXPECT_EQ(tolvek.GetStage().length, 5);
    input.ratioDenominator = 3;
    ASSERT_TRUE(tolvek.Setup(&input, 3));
    EXPECT_EQ(tolvek.GetStage().ratioNumerator, 1);
    EXPECT_EQ(tolvek.GetStage().ratioDenominator, 1);
}

TEST(TolvekProcessorTest, BlocksNotMultipleOfTheGroupStayInsideTheOutput)
{
    // Block of 5 with ratio 2 (groups of 4): a later block can finish two groups (4 outputs)
    // while the nominal length is 2. Every output must be a group's extreme, in order.
    std::vector<double> block(5);
    SignalStage input = Root(65536, 5, block);
    TolvekProcessor tolvek;
    ASSERT_TRUE(tolvek.Setup(&input, 2));
    std::vector<double> all;
    std::vector<double> produced;
    // One sample is left over after the first block, two after the second and three after the
    // third. The fourth then has 3 + 5 = 8 samples at hand and completes two groups at once.
    for (int k = 0; k < 8; ++k) {
        for (int i = 0; i < 5; ++i)
            block[static_cast<std::size_t>(i)] = (k * 5 + i) % 4 == 1 ? -(k * 5 + i) : (k * 5 + i);
        all.insert(all.end(), block.begin(), block.end());
        tolvek.Process();
        const SignalStage& out = tolvek.GetStage();
        // The output describes the latest block only, so it is collected before the next Process.
        produced.insert(produced.end(), out.output, out.output + out.outputCount);
    }
    ASSERT_EQ(produced.size(), all.size() / 4 * 2);
    for (std::size_t g = 0; g < produced.size() / 2; ++g) {
        // Group g holds samples 4g..4g+3: the minimum is at 4g+1, the maximum at 4g+3.
        EXPECT_EQ(produced[2 * g], all[4 * g + 1]) << g;
        EXPECT_EQ(produced[2 * g + 1], all[4 * g + 3]) << g;
    }
}

TEST(FadeInTest, FirstSamplesFollowTheRaisedCosineAcrossCalls)
{
    FadeIn fade;
    fade.Start(4);
    std::vector<double> x(5, 1.0);
    // The fade is split over two calls, so the position within it has to be remembered.
    fade.Apply(x.data(), 2);
    fade.Apply(x.data() + 2, 3);
    EXPECT_NEAR(x[0], 0.0, 1e-12);
    // Weight i is 0.5 - 0.5 * cos(2 * pi * i / 7), with 7 = 2 * 4 - 1: for i = 1 this is 0.5 - 0.5
    // * 0.623 = 0.188. After four samples the signal passes unchanged.
    EXPECT_NEAR(x[1], 0.188, 1e-3);
    EXPECT_NEAR(x[2], 0.611, 1e-3);
    EXPECT_NEAR(x[3], 0.950, 1e-3);
    EXPECT_EQ(x[4], 1.0);
    EXPECT_EQ(McaMarkerLabels[1], L"fL");
    EXPECT_EQ(McaMarkerLabels[8], L"fRBPF+3*fL");
}

TEST(StageFilterTablesTest, DecimationLowPassesAreSymmetricWithUnityGain)
{
    // Symmetric taps delay all frequencies equally, which lets a stage give its delay as a single
    // number. A tap sum of 1 keeps a constant signal at its level.
    for (std::size_t i = 0; i < kDecimationTaps2.size(); ++i)
        EXPECT_EQ(kDecimationTaps2[i], kDecimationTaps2[kDecimationTaps2.size() - 1 - i]);
    for (std::size_t i = 0; i < kDecimationTaps3.size(); ++i)
        EXPECT_EQ(kDecimationTaps3[i], kDecimationTaps3[kDecimationTaps3.size() - 1 - i]);
    EXPECT_NEAR(std::accumulate(kDecimationTaps2.begin(), kDecimationTaps2.end(), 0.0), 1.0, 1e-12);
    EXPECT_NEAR(std::accumulate(kDecimationTaps3.begin(), kDecimationTaps3.end(), 0.0), 1.0, 1e-12);
}

TEST(DecimatorChainTest, BuildsFactorsOfThreeThenTwoAndSharesDecimators)
{
    std::vector<double> samples(16384);
    SignalStage root = Root(65536, 16384, samples);
    DecimatorChain chain;
    chain.SetRoot(&root);
    const SignalStage* out = nullptr;
    ASSERT_TRUE(chain.BuildTo(SignalRequest{.rate = 2048}, out));
    // 65536 / 2048 = 32, so five stages of factor 2, and the length shrinks to 16384 / 32 = 512.
    // The corner is 2048 / 2.56 = 800.
    EXPECT_EQ(chain.Size(), 5u);
    EXPECT_EQ(out->rate, 2048);
    EXPECT_EQ(out->length, 512);
    EXPECT_EQ(out->lowPass, 800.0f);
    // 43 input samples per stage: 43 + 86 + 172 + 344 + 688 reference samples.
    EXPECT_EQ(out->delay, 43 * 31);
    const SignalStage* again = nullptr;
    ASSERT_TRUE(chain.BuildTo(SignalRequest{.rate = 8192}, again));
    // 8192 is the rate after three of the existing stages, so nothing is added.
    EXPECT_EQ(chain.Size(), 5u);
    // 65536 / 1000 is not a whole number, and a rate of 0 gives no factor at all.
    EXPECT_FALSE(chain.BuildTo(SignalRequest{.rate = 1000}, again));
    EXPECT_FALSE(chain.BuildTo(SignalRequest{.rate = 0}, again));

    std::vector<double> fast(3 * 196608 / 100);
    SignalStage top = Root(589824, static_cast<int>(fast.size()), fast);
    top.lowPass = 589824.0f;
    DecimatorChain third;
    third.SetRoot(&top);
    ASSERT_TRUE(third.BuildTo(SignalRequest{.rate = 196608}, out));
    // This corner does not follow the division by 2.56 seen above, which would give 76800.
    EXPECT_EQ(out->lowPass, 90000.0f);
    EXPECT_EQ(out->delay, 65);
}

TEST(DecimatorChainTest, DecimatedToneKeepsItsLevelAndUnwantedBandIsRemoved)
{
    const int n = 8192;
    std::vector<double> samples(n);
    SignalStage root = Root(49152, n, samples);
    root.lowPass = 49152.0f;
    DecimatorChain chain;
    chain.SetRoot(&root);
    const SignalStage* out = nullptr;
    ASSERT_TRUE(chain.BuildTo(SignalRequest{.rate = 8192}, out));
    EXPECT_EQ(out->lowPass, 3200.0f);
    // 1000 Hz lies below the corner of 3200 Hz. 5000 Hz is above half the new rate and, if it were
    // not filtered out, would fold down to 8192 - 5000 = 3192 Hz, inside the pass band.
    for (double f : {1000.0, 5000.0}) {
        // Only the last block is measured. The earlier ones flush the filters' start-up and, for
        // the second tone, what is left of the first.
        for (int k = 0; k < 3; ++k) {
            const std::vector<double> tone = Sine(f, 49152.0, n, k * n);
            std::copy(tone.begin(), tone.end(), samples.begin());
            chain.ProcessAll();
        }
        ASSERT_GT(out->outputCount, 0);
        const double rms = Rms(out->output, out->outputCount);
        if (f < out->lowPass)
            EXPECT_NEAR(rms, std::sqrt(0.5), 1e-3) << f;
        else
            EXPECT_LT(rms, 1e-4) << f;
    }
}

TEST(DecimatorChainTest, OddBlockLengthsKeepThePhaseAcrossBlocks)
{
    // The decimated stream must not depend on how the input was cut into blocks.
    const std::vector<double> signal = Sine(300.0, 65536.0, 7 * 1023);
    std::vector<double> whole = signal;
    SignalStage wholeRoot = Root(65536, static_cast<int>(whole.size()), whole);
    DecimatorChain a;
    a.SetRoot(&wholeRoot);
    const SignalStage* outA = nullptr;
    ASSERT_TRUE(a.BuildTo(SignalRequest{.rate = 65536 / 4}, outA));
    a.ProcessAll();
    // Copied into a vector of its own, to be compared with the output joined from the blocks.
    const std::vector<double> expected(outA->output, outA->output + outA->outputCount);

    // 1023 is not a multiple of 4, so the sample to keep first shifts from block to block. A stage
    // that restarted its count with each block would pick other samples.
    std::vector<double> block(1023);
    SignalStage blockRoot = Root(65536, 1023, block);
    DecimatorChain b;
    b.SetRoot(&blockRoot);
    const SignalStage* outB = nullptr;
    ASSERT_TRUE(b.BuildTo(SignalRequest{.rate = 65536 / 4}, outB));
    std::vector<double> got;
    for (int k = 0; k < 7; ++k) {
        std::copy(signal.begin() + k * 1023, signal.begin() + (k + 1) * 1023, block.begin());
        b.ProcessAll();
        got.insert(got.end(), outB->output, outB->output + outB->outputCount);
    }
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i)
        ASSERT_NEAR(got[i], expected[i], 1e-12) << i;
}

TEST(InterpolatorChainTest, InterpolatesTwosFirstAndKeepsTheTone)
{
    const int n = 2048;
    std::vector<double> samples(n);
    SignalStage root = Root(8192, n, samples);
    root.lowPass = 8192.0f;
    InterpolatorChain chain;
    chain.SetRoot(&root);
    const SignalStage* out = nullptr;
    ASSERT_TRUE(chain.BuildTo(SignalRequest{.rate = 8192 * 6}, out));
    // 6 is reached as a factor of 2 followed by a factor of 3. Each step links two stages, the
    // up-sampled one and the result, so two parents back from the output is the end of the
    // previous step.
    EXPECT_EQ(chain.Size(), 2u);
    EXPECT_EQ(out->rate, 49152);
    EXPECT_EQ(out->parent->rate, 49152);          // the up-sampled stage of the last step (factor 3)
    EXPECT_EQ(out->parent->parent->rate, 16384);  // after the factor 2 step
    EXPECT_EQ(out->ratioDenominator, 6);
    for (int k = 0; k < 3; ++k) {
        const std::vector<double> tone = Sine(1000.0, 8192.0, n, k * n);
        std::copy(tone.begin(), tone.end(), samples.begin());
        chain.ProcessAll();
    }
    ASSERT_EQ(out->outputCount, 6 * n);
    // The level has to survive the interpolation: a sine of amplitude 1 still has an RMS of
    // sqrt(0.5) at six times the rate.
    EXPECT_NEAR(Rms(out->output, out->outputCount), std::sqrt(0.5), 1e-3);
    // A factor of 5 cannot be made from twos and threes.
    EXPECT_FALSE(chain.BuildTo(SignalRequest{.rate = 8192 * 5}, out));
}

TEST(RateConverterTest, ConvertsByChainsOrGivesNothing)
{
    std::vector<double> samples = Sine(1000.0, 65536.0, 8192);
    RateConverter down;
    down.Setup(65536, 16384, samples);
    down.Process();
    EXPECT_EQ(down.Output().size(), 2048u);
    RateConverter none;
    none.Setup(65536, 48000, samples);
    // 65536 / 48000 is not a whole number, so no chain can be built and the output stays empty.
    none.Process();
    EXPECT_TRUE(none.Output().empty());
    RateConverter same;
    same.Setup(65536, 65536, samples);
    same.Process();
    EXPECT_EQ(same.Output(), samples);
    RateConverter up;
    up.Setup(16384, 65536, samples);
    up.Process();
    // Only the number of samples is checked here: a factor of 4 turns 8192 into 32768.
    EXPECT_EQ(up.Output().size(), 4u * 8192);
}
