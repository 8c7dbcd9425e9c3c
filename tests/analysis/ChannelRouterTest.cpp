#include "analysis/ChannelRouter.hpp"
#include "analysis/ChannelSignalGraph.hpp"
#include "analysis/FftComplex.hpp"
#include "analysis/IirFilterStage.hpp"
#include "analysis/OrderResampler.hpp"
#include "platform/WideText.hpp"
#include "support/TempDir.hpp"
#include "utils/ProgramPaths.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <filesystem>
#include <numbers>
#include <vector>
#include "TestPaths.hpp"

using namespace SignalAnalysis;

namespace {

constexpr int RATE = 65536;
constexpr int BLOCK = 8192;

// The graph tests run on the shipped coefficient files.
class GraphTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(m_temp / "work");
        InitPaths(platform::Utf8ToWide((m_temp / "work").string()),
                  std::filesystem::path(KM7_SOURCE_DIR) / "resources" / "vibdesk");
        for (auto& c : m_channels)
            c.assign(BLOCK, 0.0);
        m_input.blockLength = BLOCK;
        m_input.inputRate = RATE;
        for (int i = 0; i < 4; ++i)
            m_input.channels[static_cast<std::size_t>(i)] = m_channels[static_cast<std::size_t>(i)].data();
        m_marks.assign(BLOCK, 0);
        m_tacho.assign(BLOCK, 0);
        m_input.markers = m_marks.data();
        m_input.tacho = m_tacho.data();
        m_input.dcValues = m_dc;
        m_input.dcCount = 2;
    }
    void TearDown() override { ResetPathsForTest(); }

    // Fills channel c with a sine continuing from block b.
    void Sine(int c, double f, double amplitude, int b)
    {
        for (int i = 0; i < BLOCK; ++i)
            m_channels[static_cast<std::size_t>(c)][static_cast<std::size_t>(i)] =
                amplitude * std::sin(2.0 * std::numbers::pi * f * (b * BLOCK + i) / RATE);
    }

    km7test::TempDir m_temp;
    std::array<std::vector<double>, 4> m_channels;
    std::vector<std::uint8_t> m_marks;
    std::vector<std::uint8_t> m_tacho;
    double m_dc[2] = {1.5, 2.5};
    ModuleInput m_input;
};

double Peak(const SignalStage* s, int from)
{
    double p = 0.0;
    for (int i = from; i < s->outputCount; ++i)
        p = std::max(p, std::fabs(s->output[i]));
    return p;
}

}  // namespace

TEST_F(GraphTest, EqualPartsOfRequestsShareNodes)
{
    ChannelSignalGraph graph;
    graph.Setup(&m_input, RATE, 0, m_channels[0].data(), BLOCK);
    SignalRequest a{.channel = 0, .rate = 2048, .highPass = 10.0f, .integration = 1, .lowPass = 500.0f};
    SignalRequest b = a;
    b.lowPass = 300.0f;
    const SignalStage* sa = nullptr;
    const SignalStage* sb = nullptr;
    ASSERT_TRUE(graph.Build(a, sa));
    const std::size_t decimators = graph.DecimatorCount();
    ASSERT_TRUE(graph.Build(b, sb));
    EXPECT_NE(sa, sb);
    EXPECT_EQ(graph.DecimatorCount(), decimators);
    EXPECT_EQ(graph.IntegrationCount(), 1u);
    EXPECT_EQ(graph.LowPassCount(), 2u);
    EXPECT_EQ(sa->parent, sb->parent);
    const SignalStage* again = nullptr;
    ASSERT_TRUE(graph.Build(a, again));
    EXPECT_EQ(again, sa);

    // A velocity at 2048 and an envelope at 1024 share the decimators down to 2048.
    SignalRequest envelope{.channel = 0, .rate = 2048, .envelope = true, .envelopeRate = 1024, .envelopeLowPass = 0};
    const SignalStage* se = nullptr;
    ASSERT_TRUE(graph.Build(envelope, se));
    EXPECT_EQ(graph.DecimatorCount(), decimators);
    EXPECT_TRUE(se->envelope);
    EXPECT_EQ(se->envelopeRate, 1024);
}

TEST_F(GraphTest, FiltersOnlyWhereAsked)
{
    struct Case {
        const char* name;
        SignalRequest request;
        std::size_t integrations, lowPasses;
    } cases[] = {
        {"low-pass at rate / 2.5", {.rate = 8192, .lowPass = 8192.0f / 2.5f}, 0, 0},
        {"low-pass below rate / 2.5", {.rate = 8192, .lowPass = 3000.0f}, 0, 1},
        {"integration without corner", {.rate = 8192, .highPass = 0.0f, .integration = 1, .lowPass = 0}, 0, 0},
        {"high-pass only", {.rate = 8192, .highPass = 5.0f, .integration = 0, .lowPass = 0}, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ChannelSignalGraph graph;
        graph.Setup(&m_input, RATE, 0, m_channels[0].data(), BLOCK);
        const SignalStage* s = nullptr;
        ASSERT_TRUE(graph.Build(c.request, s));
        EXPECT_EQ(graph.IntegrationCount(), c.integrations);
        EXPECT_EQ(graph.LowPassCount(), c.lowPasses);
        EXPECT_EQ(s->rate, 8192);
    }
}

TEST_F(GraphTest, EnvelopeOnTolvekAndForeignChannel)
{
    ChannelSignalGraph graph;
    graph.Setup(&m_input, RATE, 1, m_channels[1].data(), BLOCK);
    const SignalStage* s = nullptr;
    EXPECT_FALSE(graph.Build(SignalRequest{.channel = 2, .rate = 8192}, s));
    EXPECT_EQ(graph.DecimatorCount(), 0u);
    EXPECT_FALSE(graph.Build(SignalRequest{.channel = 1, .rate = 5000}, s));

    SignalRequest q{.channel = 1, .rate = 8192, .lowPass = 0, .tolvekRatio = 4, .envelope = true,
                    .envelopeRate = 2048, .envelopeLowPass = 0};
    ASSERT_TRUE(graph.Build(q, s));
    EXPECT_EQ(graph.TolvekCount(), 1u);
    EXPECT_EQ(graph.EnvelopeCount(), 1u);
    EXPECT_EQ(s->envelopeRate, 2048);  // the Tolvek output rate: no decimator in the branch
    EXPECT_EQ(s->ratioNumerator * 1, 32);
}

TEST_F(GraphTest, ProcessedStagesCarryTheSignal)
{
    ChannelSignalGraph graph;
    graph.Setup(&m_input, RATE, 0, m_channels[0].data(), BLOCK);
    const SignalStage* decimated = nullptr;
    const SignalStage* envelope = nullptr;
    const SignalStage* standard = nullptr;
    const SignalStage* real = nullptr;
    const SignalStage* imag = nullptr;
    ASSERT_TRUE(graph.Build(SignalRequest{.rate = 8192, .lowPass = 0}, decimated));
    ASSERT_TRUE(graph.Build(SignalRequest{.rate = 8192, .lowPass = 0, .envelope = true, .envelopeRate = 8192,
                                          .envelopeLowPass = 0},
                            envelope));
    // Standard span for 1000 Hz is 1600 Hz at 4096; the request's 8192 comes by interpolation.
    ASSERT_TRUE(graph.Build(SignalRequest{.rate = 8192, .lowPass = 1000.0f, .standardRate = true}, standard));
    EXPECT_EQ(graph.InterpolatorChainCount(), 1u);
    EXPECT_EQ(standard->rate, 8192);
    ASSERT_TRUE(graph.BuildShift(SignalRequest{.rate = 8192, .shift = true, .shiftFrequency = 1000.0}, real, imag));
    EXPECT_EQ(graph.ShiftCount(), 1u);
    EXPECT_TRUE(real->shift);

    for (int b = 0; b < 4; ++b) {
        Sine(0, 1100.0, 2.0, b);
        graph.SetBlock(m_channels[0].data(), BLOCK);
        graph.Process();
    }
    EXPECT_EQ(decimated->outputCount, BLOCK / 8);
    EXPECT_NEAR(Peak(decimated, 0), 2.0, 0.02);
    EXPECT_NEAR(Peak(standard, 0), 2.0, 0.05);
    // The envelope holds the peaks and decays by 4.7 ms between them (a period is 0.9 ms).
    for (int i = 100; i < envelope->outputCount; ++i)
        ASSERT_GT(envelope->output[i], 1.5) << i;
    // Mixed down by 1000 Hz from the 8192 stage: x[n]·e^(−i(2π·1000/8192·n + π/2)), the tone's
    // phase carried over the three blocks before.
    ASSERT_EQ(real->outputCount, decimated->outputCount);
    for (int i = 0; i < real->outputCount; ++i) {
        const double n = 3.0 * (BLOCK / 8) + i;
        const auto expected = decimated->output[i] *
                              std::polar(1.0, -(2.0 * std::numbers::pi * 1000.0 / 8192.0 * n + std::numbers::pi / 2));
        ASSERT_NEAR(real->output[i], expected.real(), 1e-9) << i;
        ASSERT_NEAR(imag->output[i], expected.imag(), 1e-9) << i;
    }
}

TEST_F(GraphTest, RouterSharesConnectionsAndChecksRequests)
{
    ChannelRouter router;
    router.Setup(&m_input, 0, nullptr, 0);
    SignalRequest q{.channel = 0, .rate = 8192, .lowPass = 0};
    InputConnection* a = nullptr;
    InputConnection* b = nullptr;
    ASSERT_TRUE(router.CreateInput(&q, nullptr, a));
    ASSERT_TRUE(router.CreateInput(&q, nullptr, b));
    EXPECT_EQ(a, b);
    EXPECT_EQ(router.GetConnectionCount(), 1u);
    EXPECT_EQ(a->first->rate, 8192);
    EXPECT_EQ(a->length, BLOCK / 8);
    EXPECT_TRUE(a->useSecondEntry);
    EXPECT_EQ(a->TriggerFlags(), a->trigger->flagsB);

    SignalRequest two{.channel = 1, .rate = 8192, .lowPass = 0};
    InputConnection* pair = nullptr;
    ASSERT_TRUE(router.CreateInput(&q, &two, pair));
    EXPECT_NE(pair, a);
    EXPECT_EQ(pair->ticker, a->ticker);  // same rate ratio, one ticker
    EXPECT_EQ(router.GetTickerCount(), 1u);

    SignalRequest outside{.channel = 4, .rate = 8192};
    InputConnection* none = nullptr;
    EXPECT_FALSE(router.CreateInput(&outside, nullptr, none));
    EXPECT_FALSE(router.CreateInput(&q, &outside, none));
    EXPECT_FALSE(router.CreateInput(nullptr, nullptr, none));
    EXPECT_EQ(router.GetInputRate(), RATE);
    int length = BLOCK / 8;
    ASSERT_TRUE(router.GetBlockLengthAtRate(8192, length));
    EXPECT_EQ(length, BLOCK);
}

TEST_F(GraphTest, RouterClampsIntegrationCorners)
{
    ChannelRouter router;
    const RouterSettings limits{2.0f, 4.0f, 100.0f};
    router.Setup(&m_input, 0, &limits, 0);
    struct Case {
        float corner;
        int kind;
        float expected;
    } cases[] = {{0.5f, 1, 2.0f}, {0.5f, 2, 4.0f}, {500.0f, 1, 100.0f}, {0.5f, 0, 0.5f}, {10.0f, 2, 10.0f}};
    for (const auto& c : cases) {
        SignalRequest q{.highPass = c.corner, .integration = c.kind, .envelopeHighPass = c.corner,
                        .envelopeIntegration = c.kind};
        router.ClampCorners(q);
        EXPECT_EQ(q.highPass, c.expected);
        EXPECT_EQ(q.envelopeHighPass, c.expected);
    }
}

TEST_F(GraphTest, RouterBlockStepsDcAndSharedNodes)
{
    for (const bool withSettings : {false, true}) {
        SCOPED_TRACE(withSettings);
        ChannelRouter router;
        const RouterSettings settings;
        router.Setup(&m_input, 0, withSettings ? &settings : nullptr, 0);
        const double* dc = nullptr;
        DcInputHolder* holder = nullptr;
        ASSERT_TRUE(router.GetDcInput(1, dc, holder));
        EXPECT_EQ(*dc, 2.5);
        EXPECT_FALSE(router.GetDcInput(2, dc, holder));

        SignalRequest q{.channel = 0, .rate = RATE / 4, .lowPass = 0};
        InputConnection* c = nullptr;
        ASSERT_TRUE(router.CreateInput(&q, nullptr, c));
        m_marks.assign(BLOCK, 0);
        router.Process();
        EXPECT_EQ(holder->fresh, !withSettings);
        m_marks[100] = 1;
        router.Process();
        EXPECT_TRUE(holder->fresh);

        // Every fourth module sample brings a sample of the quarter-rate stage.
        std::vector<bool> ready;
        for (int i = 0; i < 8; ++i) {
            router.NextSample();
            ready.push_back(c->ticker->ready);
        }
        EXPECT_EQ(ready, (std::vector<bool>{false, false, false, true, false, false, false, true}));
        EXPECT_EQ(c->ticker->ticks, 2u);
        EXPECT_EQ(router.GetSampleStep(), 8);
    }
}

TEST_F(GraphTest, RouterSettleTimeOctaveBanksAndTrackers)
{
    ChannelRouter router;
    router.Setup(&m_input, 0, nullptr, 0);
    EXPECT_DOUBLE_EQ(router.GetSettleTime(), 1.0);
    SignalRequest slow{.channel = 0, .rate = 8192, .highPass = 1.0f, .integration = 1, .lowPass = 0};
    InputConnection* c = nullptr;
    ASSERT_TRUE(router.CreateInput(&slow, nullptr, c));
    EXPECT_DOUBLE_EQ(router.GetSettleTime(), 10.0);

    SignalRequest q{.channel = 0, .rate = RATE, .lowPass = 0};
    OctaveFilterBank* bank = nullptr;
    OctaveFilterBank* same = nullptr;
    ASSERT_TRUE(router.CreateOctaveInput(&q, OctaveBandSetting{.octaveCount = 4, .bandsPerOctave = 3}, bank));
    ASSERT_TRUE(router.CreateOctaveInput(&q, OctaveBandSetting{.octaveCount = 4, .bandsPerOctave = 3}, same));
    EXPECT_EQ(bank, same);

    McaSettings mca;
    mca.channelFlags = 2;
    PeakSpeedTracker* tracker = router.GetPeakSpeedTracker(mca);
    EXPECT_EQ(router.GetPeakSpeedTracker(mca), tracker);
    EXPECT_EQ(tracker->GetChannel(), 2);
    EXPECT_EQ(router.GetRequiredSamples(), 131072);
    // 50.2 Hz on channel 2 is found once 2 s of samples have passed.
    for (int b = 0; b < 16; ++b) {
        Sine(2, 50.2, 1.0, b);
        router.Process();
    }
    EXPECT_NEAR(tracker->GetResult(), 50.2, 0.05);

    router.Clear();
    EXPECT_EQ(router.GetConnectionCount(), 0u);
    EXPECT_EQ(router.GetGraph(0), nullptr);
}

TEST(StandardSpanTest, SpanAndRateByLowPass)
{
    struct Case {
        float lowPass;
        double span;
        int rate;
    } cases[] = {{0.0f, 12.5, 32},       {12.5f, 12.5, 32},       {13.0f, 25.0, 64},
                 {1000.0f, 1600.0, 4096}, {25600.0f, 25600.0, 65536}, {25601.0f, 90000.0, 196608}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lowPass);
        double span = 0.0;
        int rate = 0;
        StandardSpan(c.lowPass, span, rate);
        EXPECT_EQ(span, c.span);
        EXPECT_EQ(rate, c.rate);
    }
}

TEST_F(GraphTest, TriggerFlagsFollowTheStageRate)
{
    ChannelRouter router;
    router.Setup(&m_input, 0, nullptr, 0);
    std::shared_ptr<utils::TriggerConnector> trigger;
    ASSERT_TRUE(router.GetTriggerForRate(8192, trigger));
    EXPECT_EQ(trigger->length, BLOCK / 8);
    EXPECT_NE(trigger->decimated, nullptr);
    // The decimators' group delay is history the flags must keep: four times of it are needed.
    EXPECT_GT(router.GetRequiredSamples(), 0);
    EXPECT_FALSE(router.GetTriggerForRate(5000, trigger));

    // With a settings record the trigger marks are the chosen flags; a mark on module sample 800
    // shows on the stage delayed by the decimators' group delay.
    SignalRequest q{.channel = 0, .rate = 8192, .lowPass = 0};
    const RouterSettings settings;
    ChannelRouter withSettings;
    withSettings.Setup(&m_input, 0, &settings, 0);
    InputConnection* d = nullptr;
    ASSERT_TRUE(withSettings.CreateInput(&q, nullptr, d));
    EXPECT_FALSE(d->useSecondEntry);
    EXPECT_EQ(d->TriggerFlags(), d->trigger->flagsA);
    m_marks.assign(BLOCK, 0);
    m_marks[800] = 1;
    withSettings.Process();
    const std::uint8_t* flags = d->TriggerFlags();
    const int at = static_cast<int>(std::find(flags, flags + d->trigger->length, 1) - flags);
    EXPECT_GT(d->first->delay, 0);
    EXPECT_EQ(at, (800 + d->first->delay) / 8);
}

// ---- filtered inputs of the direct face ----------------------------------------------------------

namespace {

// Steps a router over `seconds` of a sine on channel 0 in blocks of `block` samples and collects
// what the input gives, with the positions of its samples within each block.
struct Collected {
    std::vector<double> samples;
    std::vector<int> positions;
    std::vector<int> perBlock;
};

Collected RunInput(ChannelRouter& router, ChannelInput& input, double rate, double f, double amplitude, double seconds,
              int block, const std::vector<int>& markAt = {})
{
    Collected out;
    const auto total = static_cast<long>(seconds * rate);
    std::vector<double> x(static_cast<std::size_t>(block));
    std::vector<std::uint8_t> marks(static_cast<std::size_t>(block));
    for (long start = 0; start < total; start += block) {
        for (int i = 0; i < block; ++i) {
            x[static_cast<std::size_t>(i)] = amplitude * std::sin(2.0 * std::numbers::pi * f * double(start + i) / rate);
            marks[static_cast<std::size_t>(i)] =
                std::find(markAt.begin(), markAt.end(), static_cast<int>(start + i)) != markAt.end() ? 1 : 0;
        }
        router.StartBlock({x.data(), nullptr, nullptr, nullptr}, marks.data(), block, 0.0);
        int count = 0;
        do {
            if (input.HasSample()) {
                out.samples.push_back(input.GetSample());
                out.positions.push_back(input.GetMark() != 0 ? -router.GetPosition() - 1 : router.GetPosition());
                ++count;
            }
        } while (router.Step());
        out.perBlock.push_back(count);
    }
    return out;
}

double PeakOfTail(const std::vector<double>& x, std::size_t tail)
{
    double peak = 0.0;
    for (std::size_t i = x.size() - std::min(tail, x.size()); i < x.size(); ++i)
        peak = std::max(peak, std::fabs(x[i]));
    return peak;
}

}  // namespace

// What a processor asks of an input and what it gets: the rate, the samples per block and the
// amplitude of a sine once the filters have settled (the integrators give the integral in seconds).
TEST_F(GraphTest, FilteredInputsGiveTheMeasurementsRateAndIntegrals)
{
    struct Case {
        const char* name;
        double moduleRate;
        double askedRate;
        int integration;
        double low;
        double high;
        double f;
        double rate;           // what the input gives
        int perBlock;          // samples of a block of 8192
        double amplitude;      // of a unit sine, settled
        double tolerance;      // relative
    };
    const double w = 2.0 * std::numbers::pi * 80.0;
    const Case cases[] = {
        {"module rate, no filter", 65536, 0, 0, 0, 0, 80, 65536, 8192, 1.0, 1e-12},
        {"decimated by 16", 65536, 4096, 0, 0, 1600, 80, 4096, 512, 1.0, 2e-3},
        {"decimated by 3 and 2", 196608, 32768, 0, 0, 12800, 80, 32768, 1365, 1.0, 2e-3},
        {"band 10 to 1000 Hz", 65536, 4096, 0, 10, 1000, 80, 4096, 512, 1.0, 2e-2},
        {"low-pass at the top of the band", 65536, 65536, 0, 0, 25600, 37, 65536, 8192, 1.0, 2e-2},
        {"low-pass at 1000 Hz", 8192, 8192, 0, 0, 1000, 37, 8192, 8192, 1.0, 2e-2},
        {"single integration", 8192, 8192, 1, 0, 0, 80, 8192, 8192, 1.0 / w, 1e-2},
        {"double integration", 8192, 8192, 2, 0, 0, 80, 8192, 8192, 1.0 / (w * w), 1e-2},
        {"rate the module cannot reach", 2560, 1024, 0, 0, 0, 80, 2560, 8192, 1.0, 1e-12},
        {"differentiating pair keeps the signal", 8192, 8192, -1, 0, 0, 80, 8192, 8192, 1.0, 1e-12},
    };
    for (const Case& c : cases) {
        ChannelRouter router;
        router.Setup(c.moduleRate, true);
        ChannelInputRecord record;
        record.sampleRate = c.askedRate;
        record.integrationOrder = c.integration;
        record.lowLimit = c.low;
        record.highLimit = c.high;
        ChannelInput* input = router.CreateInput(record);
        ASSERT_NE(input, nullptr) << c.name;
        EXPECT_EQ(input->GetRate(), c.rate) << c.name;
        // Long enough for the start of a sine to die away from its double integral, a thousand
        // times smaller than its single one at 80 Hz.
        const double seconds = std::max(6.0, 3.0 * router.GetFilterSettlingSeconds());
        const Collected got = RunInput(router, *input, c.moduleRate, c.f, 1.0, seconds, 8192);
        // Every block but the first gives its share (a decimator's first block may give one less).
        for (std::size_t b = 1; b < got.perBlock.size(); ++b)
            EXPECT_NEAR(got.perBlock[b], c.perBlock, 1) << c.name << " block " << b;
        EXPECT_NEAR(PeakOfTail(got.samples, static_cast<std::size_t>(c.rate)), c.amplitude, c.amplitude * c.tolerance)
            << c.name;
    }
}

// A module lets its filters settle for the router's settling time before it measures: from then
// on a filtered input's response to a step from rest is within 1e-3 of its settled value.
TEST_F(GraphTest, FilteredInputsHaveSettledAfterTheSettlingTime)
{
    struct Case {
        const char* name;
        double moduleRate;
        double askedRate;
        double high;
    };
    const Case cases[] = {
        {"low-pass at the top of the band", 65536, 65536, 25600},
        {"low-pass at 1000 Hz", 8192, 8192, 1000},
        {"low-pass at 20 Hz", 8192, 8192, 20},
        {"decimated by 16", 65536, 4096, 0},
        {"decimated by 3 and 2", 196608, 32768, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChannelRouter router;
        router.Setup(c.moduleRate, true);
        ChannelInputRecord record;
        record.sampleRate = c.askedRate;
        record.highLimit = c.high;
        ChannelInput* input = router.CreateInput(record);
        ASSERT_NE(input, nullptr);
        ASSERT_TRUE(input->IsFiltered());
        const double settle = router.GetFilterSettlingSeconds();
        EXPECT_LT(settle, 1.0);
        const auto settled = static_cast<long>(std::ceil(settle * c.moduleRate));
        const std::vector<double> step(1024, 1.0);
        long firstBad = -1;
        long checked = 0;
        for (long start = 0; start < settled + 4096; start += 1024) {
            router.StartBlock({step.data(), nullptr, nullptr, nullptr}, nullptr, 1024, 0.0);
            do {
                const long at = start + router.GetPosition();
                if (input->HasSample() && at >= settled) {
                    ++checked;
                    if (firstBad < 0 && std::fabs(input->GetSample() - 1.0) > 1e-3)
                        firstBad = at;
                }
            } while (router.Step());
        }
        EXPECT_GT(checked, 0);
        EXPECT_EQ(firstBad, -1) << "module sample " << firstBad << ", settling " << settled << " samples";
    }
}

// A decimated input gives each sample at the position of the last module sample it depends on
// (every 16th). A mark goes with the sample that stands for the signal nearest to the marked
// module sample: sample j stands for module sample 16 j minus the decimators' group delay (43
// samples at each of 65536, 32768, 16384 and 8192: 645 module samples), so marks on module samples
// 37 and 1039 go to samples 43 (688 - 645 = 43) and 105 (1680 - 645 = 1035). Runs taken ahead
// skip exactly the positions of their samples.
TEST_F(GraphTest, DecimatedInputCarriesTheMarksAndRunsOfItsSamples)
{
    ChannelRouter router;
    router.Setup(65536, true);
    ChannelInputRecord record;
    record.sampleRate = 4096;
    ChannelInput* input = router.CreateInput(record);
    ASSERT_NE(input, nullptr);
    ASSERT_TRUE(input->IsFiltered());
    const Collected got = RunInput(router, *input, 65536, 50, 1.0, 4096.0 / 65536.0, 1024, {37, 1024 + 15});
    ASSERT_EQ(got.positions.size(), 4u * 64u);
    std::vector<int> marked;
    for (std::size_t i = 0; i < got.positions.size(); ++i) {
        const int p = got.positions[i] < 0 ? -got.positions[i] - 1 : got.positions[i];
        EXPECT_EQ(p % 16, 15) << i;
        if (got.positions[i] < 0)
            marked.push_back(static_cast<int>(i));
    }
    EXPECT_EQ(marked, (std::vector<int>{43, 105}));

    // Taking the rest of a block in one run: the steps up to its last sample are taken.
    std::vector<double> x(1024, 0.5);
    router.StartBlock({x.data(), nullptr, nullptr, nullptr}, nullptr, 1024, 0.0);
    while (!input->HasSample())
        router.Step();
    EXPECT_EQ(router.GetPosition(), 15);
    ASSERT_EQ(input->Remaining(), 64);
    const InputRun run = input->TakeRun(10);
    int taken = 0;
    do {
        taken += input->IsTaken(run) ? 1 : 0;
    } while (router.Step());
    EXPECT_EQ(taken, 10 * 16 - 15);
}

// Decimated sample n of a stream stands for module sample n × factor minus the chain's group delay
// (43 samples at each rate of a factor 2, 65 at the rate of a factor 3), however the module's
// blocks cut the stream: a mark goes to the sample nearest to it, in the block of that sample.
TEST_F(GraphTest, DecimatedMarkGoesToTheSampleNearestInTime)
{
    struct Case {
        const char* name;
        double moduleRate;
        double askedRate;
        int block;
        int markAt;     // module sample
        long expected;  // decimated sample
    };
    const Case cases[] = {
        // 645 = 43 × (1 + 2 + 4 + 8); (37 + 645) / 16 = 42.6
        {"by 16, blocks of 1024", 65536, 4096, 1024, 37, 43},
        // (5037 + 645) / 16 = 355.1: the stream's phase moves with every block of 1000
        {"by 16, blocks of 1000", 65536, 4096, 1000, 5037, 355},
        // a mark in the last samples of a block goes to a sample of the next one
        {"by 16, mark at a block's end", 65536, 4096, 1000, 4998, 353},
        // 968 = 65 + 43 × (3 + 6 + 12); (7001 + 968) / 24 = 332.04
        {"by 24, blocks of 1000", 196608, 8192, 1000, 7001, 332},
        // (2 + 65) / 3 = 22.3
        {"by 3, blocks of 999", 196608, 65536, 999, 2, 22},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChannelRouter router;
        router.Setup(c.moduleRate, true);
        ChannelInputRecord record;
        record.sampleRate = c.askedRate;
        ChannelInput* input = router.CreateInput(record);
        ASSERT_NE(input, nullptr);
        const Collected got =
            RunInput(router, *input, c.moduleRate, 50, 1.0, (c.markAt + 4.0 * c.block) / c.moduleRate, c.block, {c.markAt});
        std::vector<long> marked;
        for (std::size_t i = 0; i < got.positions.size(); ++i) {
            if (got.positions[i] < 0)
                marked.push_back(static_cast<long>(i));
        }
        EXPECT_EQ(marked, std::vector<long>{c.expected});
    }
}

// A channel switched off for a block gives nothing rather than the stage's older samples, and a
// filter whose coefficients cannot be read makes no input at all.
TEST_F(GraphTest, FilteredInputWithoutItsChannelOrItsFilterGivesNothing)
{
    ChannelRouter router;
    router.Setup(65536, true);
    ChannelInputRecord record;
    record.sampleRate = 4096;
    ChannelInput* input = router.CreateInput(record);
    ASSERT_NE(input, nullptr);
    std::vector<double> x(1024, 1.0);
    router.StartBlock({x.data(), nullptr, nullptr, nullptr}, nullptr, 1024, 0.0);
    EXPECT_EQ(input->Remaining(), 64);
    router.StartBlock({nullptr, nullptr, nullptr, nullptr}, nullptr, 1024, 0.0);
    EXPECT_EQ(input->Remaining(), 0);
    EXPECT_FALSE(input->HasSample());

    ResetPathsForTest();
    record.sampleRate = 0;
    record.integrationOrder = 1;
    EXPECT_EQ(router.CreateInput(record), nullptr);
}

// ---- revolution marks through the filters ------------------------------------------------------------

namespace {

constexpr int ORDER_REVOLUTIONS = 4;

// The phase (degrees) of order 1 that an order tracker reads from a router input, after the
// router's filter settling time: the module delivers blocks of `block` samples of cos(θ + φ),
// θ the shaft angle at `speed` Hz, with a revolution mark on the first module sample at or after
// each revolution's start. NaN when the tracker completes no block within three seconds.
// onTacho: the marks come as the tacho input's revolution marks, while the trigger marks fall
// elsewhere (every 7777th sample); else they are the trigger marks and the module has no tacho.
double OrderPhaseThrough(double moduleRate, const ChannelInputRecord& record, int block, double speed, double phi,
                         bool onTacho = false)
{
    ChannelRouter router;
    router.Setup(moduleRate, true);
    ChannelInput* input = router.CreateInput(record);
    if (input == nullptr) {
        ADD_FAILURE() << "no input";
        return std::nan("");
    }
    OrderResampler tracker;
    tracker.Setup(input->GetRate(), input->GetRate() / 2.56, ORDER_REVOLUTIONS, 1.0, 0.0, 1.0, false,
                  SPEC_WINDOW_RECTANGULAR);
    const auto settled = static_cast<long>(std::ceil(router.GetFilterSettlingSeconds() * moduleRate));
    std::vector<double> x(static_cast<std::size_t>(block));
    std::vector<std::uint8_t> marks(static_cast<std::size_t>(block));
    std::vector<std::uint8_t> triggers(static_cast<std::size_t>(block));
    const double perRevolution = moduleRate / speed;
    long nextMark = 0;
    long revolution = 0;
    for (long start = 0; start < static_cast<long>(3 * moduleRate); start += block) {
        for (int i = 0; i < block; ++i) {
            const long n = start + i;
            x[static_cast<std::size_t>(i)] = std::cos(2.0 * std::numbers::pi * n / perRevolution + phi * std::numbers::pi / 180.0);
            marks[static_cast<std::size_t>(i)] = n == nextMark ? 1 : 0;
            triggers[static_cast<std::size_t>(i)] = n % 7777 == 5 ? 1 : 0;
            if (n == nextMark)
                nextMark = static_cast<long>(std::ceil(static_cast<double>(++revolution) * perRevolution));
        }
        if (onTacho) {
            router.StartBlock({x.data(), nullptr, nullptr, nullptr}, triggers.data(), block, 0.0, marks.data());
        } else {
            router.StartBlock({x.data(), nullptr, nullptr, nullptr}, marks.data(), block, 0.0);
        }
        do {
            if (!input->HasSample() || start + router.GetPosition() < settled)
                continue;
            const double v = input->GetSample();
            const bool mark = input->GetRevolutionMark() != 0;
            if (tracker.Feed(&v, 1, mark, mark) == OrderResampler::COMPLETE) {
                const double degrees = std::arg(tracker.GetLine(ORDER_REVOLUTIONS)) * 180.0 / std::numbers::pi;
                return ConjugatesSpectra() ? -degrees : degrees;
            }
        } while (router.Step());
    }
    return std::nan("");
}

// The phase (degrees) the router's low-pass at `corner` gives a sine of `f` Hz at `rate`: the
// argument of its five biquads' response, made from the shipped coefficient file as the router
// makes it.
double LowPassPhase(int rate, float corner, double f)
{
    SignalStage parent;
    parent.rate = rate;
    parent.length = 16;
    IirFilterStage lowPass;
    if (!lowPass.SetupLowPass(&parent, corner)) {
        ADD_FAILURE() << "no low-pass";
        return 0.0;
    }
    const auto& c = lowPass.GetCoefficients();
    const std::complex<double> z1 = std::polar(1.0, -2.0 * std::numbers::pi * f / rate);
    std::complex<double> h = lowPass.GetInputGain() * lowPass.GetOutputGain();
    for (std::size_t s = 0; s < IirFilterStage::SECTIONS; ++s) {
        const double* b = c.data() + 6 * s;
        h *= (b[0] + b[1] * z1 + b[2] * z1 * z1) / (b[3] + b[4] * z1 + b[5] * z1 * z1);
    }
    return std::arg(h) * 180.0 / std::numbers::pi;
}

double Wrapped(double degrees) { return std::remainder(degrees, 360.0); }

}  // namespace

// A sine locked to the tacho keeps its phase against the revolution marks through every input:
// the decimators' group delay is taken off the marks exactly, whether the blocks divide by the
// decimation or not. An IIR low-pass is not linear-phase and its delay is no single number: the
// marks stay on the module's time, and the phase read is the signal's plus the filter's own phase
// at that frequency, nothing more.
TEST_F(GraphTest, RevolutionMarksKeepTheirPhaseThroughTheFilters)
{
    struct Case {
        const char* name;
        double moduleRate;
        double askedRate;
        double high;
        int block;
    };
    const Case cases[] = {
        {"module's samples", 65536, 0, 0, 4096},
        {"decimated by 8", 65536, 8192, 0, 4096},
        {"decimated by 8, blocks of 1000", 65536, 8192, 0, 1000},
        {"decimated by 24", 196608, 8192, 0, 4096},
        {"decimated by 24, blocks of 1000", 196608, 8192, 0, 1000},
        {"decimated by 3", 196608, 65536, 0, 4096},
        {"low-pass at 3200 Hz", 65536, 65536, 3200, 4096},
        {"decimated by 8, low-pass at 400 Hz", 65536, 8192, 400, 1000},
    };
    const double phi = 30.0;
    for (const Case& c : cases) {
        for (bool onTacho : {false, true}) {
            for (double speed : {32.0, 29.7}) {
                SCOPED_TRACE(::testing::Message() << c.name << " at " << speed << " Hz"
                                                  << (onTacho ? ", revolutions from the tacho" : ""));
                ChannelInputRecord record;
                record.sampleRate = c.askedRate;
                record.highLimit = c.high;
                const double filterPhase =
                    c.high > 0.0 ? LowPassPhase(static_cast<int>(c.askedRate), static_cast<float>(c.high), speed) : 0.0;
                const double got = OrderPhaseThrough(c.moduleRate, record, c.block, speed, phi, onTacho);
                ASSERT_FALSE(std::isnan(got));
                EXPECT_NEAR(Wrapped(got - phi - filterPhase), 0.0, 1.0) << "filter phase " << filterPhase;
            }
        }
    }
}

// The three marks of an input: the trigger mark, the revolution mark (the tacho's, or the
// trigger's on a module without a tacho) and the effective mark (the revolution mark while
// running free, else the trigger mark), on a plain and on a decimated input.
TEST_F(GraphTest, AnInputGivesTriggerRevolutionAndEffectiveMarks)
{
    constexpr int BLOCK = 4096;
    std::vector<double> x(BLOCK, 0.0);
    std::vector<std::uint8_t> triggers(BLOCK, 0);
    std::vector<std::uint8_t> tacho(BLOCK, 0);
    triggers[1000] = 1;
    for (int k = 0; k < BLOCK; k += 512) {
        tacho[static_cast<std::size_t>(k + 100)] = 1;
    }
    struct Case {
        const char* name;
        bool freeRun;
        bool withTacho;
        double rate;
        int revolutions;  // revolution marks seen
        int effective;    // effective marks seen
    };
    const Case cases[] = {
        {"free running with a tacho", true, true, 0, 8, 8},
        {"triggered with a tacho", false, true, 0, 8, 1},
        {"free running without a tacho", true, false, 0, 1, 1},
        {"triggered, decimated by 8, with a tacho", false, true, 8192, 8, 1},
        {"free running, decimated by 8, with a tacho", true, true, 8192, 8, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChannelRouter router;
        router.Setup(65536, c.freeRun);
        ChannelInputRecord record;
        record.sampleRate = c.rate;
        ChannelInput* input = router.CreateInput(record);
        ASSERT_NE(input, nullptr);
        int triggerMarks = 0, revolutionMarks = 0, effectiveMarks = 0;
        // Two blocks: a decimated input's marks of the first block may wait for its delay.
        for (int block = 0; block < 3; ++block) {
            router.StartBlock({x.data(), nullptr, nullptr, nullptr}, triggers.data(), BLOCK, 0.0,
                              c.withTacho ? tacho.data() : nullptr);
            EXPECT_EQ(input->HasRevolutionMarks(), c.withTacho);
            do {
                if (block == 0 || !input->HasSample()) {
                    continue;
                }
                triggerMarks += input->GetMark();
                revolutionMarks += input->GetRevolutionMark();
                effectiveMarks += input->GetEffectiveMark();
            } while (router.Step());
        }
        EXPECT_EQ(triggerMarks, 2);
        EXPECT_EQ(revolutionMarks, 2 * c.revolutions);
        EXPECT_EQ(effectiveMarks, 2 * c.effective);
    }
}

// Several filtered inputs at different rates, beside a plain one, on one router: a step moves
// only the inputs that passed their next output. Each must still give every output of a block at
// its own position (spread evenly, each at or after the module samples it stands for), in
// blocks of uneven length and when made in the middle of a block.
TEST_F(GraphTest, FilteredInputsOfSeveralRatesEachGiveEveryOutputAtItsPosition)
{
    ChannelRouter router;
    router.Setup(65536, true);
    std::vector<ChannelInput*> inputs;
    for (const double rate : {0.0, 32768.0, 16384.0, 4096.0}) {
        ChannelInputRecord record;
        record.sampleRate = rate;
        record.channel = rate == 4096.0 ? 1 : 0;
        inputs.push_back(router.CreateInput(record));
        ASSERT_NE(inputs.back(), nullptr);
    }
    std::vector<double> x(4096);
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = std::sin(0.01 * static_cast<double>(i));
    bool madeLate = false;
    for (const int count : {1024, 4096, 37, 1000, 2048}) {
        router.StartBlock({x.data(), x.data(), nullptr, nullptr}, nullptr, count, 0.0);
        std::vector<int> outputs;
        for (ChannelInput* input : inputs)
            outputs.push_back(input->Remaining());
        EXPECT_EQ(outputs[0], count);
        std::vector<std::vector<int>> positions(inputs.size());
        do {
            for (std::size_t k = 0; k < inputs.size(); ++k) {
                if (inputs[k]->HasSample())
                    positions[k].push_back(router.GetPosition());
            }
            // An input made after a quarter of the first block starts with the next one.
            if (!madeLate && router.GetPosition() == count / 4) {
                ChannelInputRecord record;
                record.sampleRate = 8192.0;
                inputs.push_back(router.CreateInput(record));
                ASSERT_NE(inputs.back(), nullptr);
                madeLate = true;
            }
        } while (router.Step());
        for (std::size_t k = 0; k < outputs.size(); ++k) {
            SCOPED_TRACE(testing::Message() << "block " << count << " input " << k);
            const auto n = static_cast<std::int64_t>(outputs[k]);
            ASSERT_EQ(positions[k].size(), static_cast<std::size_t>(n));
            for (std::int64_t j = 0; j < n; ++j) {
                const auto expected = static_cast<int>(((j + 1) * count + n - 1) / n - 1);
                ASSERT_EQ(positions[k][static_cast<std::size_t>(j)], expected) << j;
            }
        }
    }
    EXPECT_EQ(inputs.size(), 5u);
}
