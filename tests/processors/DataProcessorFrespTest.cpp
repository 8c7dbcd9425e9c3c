#include "FakeTiming.hpp"
#include "processors/DataProcessorFresp.hpp"

#include "analysis/ChannelRouter.hpp"
#include "buffers/BufferFactory.hpp"
#include "buffers/DataBuffer.hpp"
#include "buffers/DataBufferFresp.hpp"
#include "instrument/Instrument.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "processors/ProcessorFactory.hpp"
#include "settings/DataCellTypeParam.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

using k6120::DataBuffer;
using k6120::DataCellTypeParam;

namespace {

using FrespFakeTiming = proctest::FakeTiming;

DataCellTypeParam FrespSettings(std::int32_t result, std::uint32_t averages, std::uint8_t overlap)
{
    DataCellTypeParam s;
    s.dataType = static_cast<k6120::DataType>(11);
    s.LoadKindDefaults();
    s.block.fresp.channel = 0;
    s.block.fresp.channel2 = 1;
    s.block.fresp.range = 1600.0f;
    s.block.fresp.lines = 800;  // N = 2048
    s.block.fresp.frespResult = result;
    s.block.fresp.numAvg = averages;
    s.block.fresp.overlap = overlap;
    return s;
}

struct Signals {
    std::vector<double> x;
    std::vector<double> y;
};

// White noise x through y[n] = 0.5 x[n] + 0.5 x[n-1], whose response is cos(pi f / fs) at a phase
// of -180 f / fs degrees; `noise` adds uncorrelated white noise of that RMS to y.
Signals TwoTapFilter(std::size_t count, double noise)
{
    std::mt19937 gen(7);
    std::normal_distribution<double> white(0.0, 1.0);
    Signals s{std::vector<double>(count), std::vector<double>(count)};
    double previous = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        s.x[i] = white(gen);
        s.y[i] = 0.5 * s.x[i] + 0.5 * previous;
        previous = s.x[i];
    }
    if (noise > 0.0) {
        for (double& v : s.y) {
            v += noise * white(gen);
        }
    }
    return s;
}

class DataProcessorFrespTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GetInstrument().InitCnt(1, 1);
        globals.minimalCoherence = 0.0;
    }
    void TearDown() override { globals.minimalCoherence = 0.0; }

    void Start(const DataCellTypeParam& settings)
    {
        buffer = DataBuffer::CreateByType(11, 1, settings);
        ASSERT_NE(buffer, nullptr);
        buffer->GetLiveSettings() = settings;
        processor = CreateDataProcessor(*buffer, false);
        fresp = dynamic_cast<DataProcessorFresp*>(processor.get());
        ASSERT_NE(fresp, nullptr);
        int status = -1;
        DataProcessor::ErrorList errors;
        DataProcessor::ErrorList warnings;
        ASSERT_TRUE(processor->Bind(*buffer, nullptr, status, errors, warnings, nullptr));
        rate = settings.GetSampleRate();
        router.Setup(rate, true);
        ASSERT_TRUE(processor->VisitInputs(&timing, router));
    }
    // Feeds blocks of 512 pairs; the stored results counted.
    int Feed(const Signals& s)
    {
        const std::int32_t before = buffer->GetBlockCounter();
        for (std::size_t start = 0; start < s.x.size(); start += 512) {
            const auto count = static_cast<std::int32_t>(std::min<std::size_t>(512, s.x.size() - start));
            router.StartBlock({s.x.data() + start, s.y.data() + start, nullptr, nullptr}, nullptr, count, 0.0);
            processor->BeginReading(&timing);
            do {
                processor->ProcessSample();
            } while (router.Step());
            processor->AfterBlock();
            timing.time += 1'000'000;
        }
        return buffer->GetBlockCounter() - before;
    }
    k6120::FrespSignals& Result() { return dynamic_cast<k6120::DataBufferFresp&>(*buffer).Signals(); }
    std::vector<double> Set(k6120::SignalSet* set) { return set->GetSignal(0); }
    double Frequency(std::size_t line) const { return static_cast<double>(line) * rate / fresp->GetBlockLength(); }

    utils::HookRegistration frespBuffers = k6120::MakeFrespBuffer.Register(&k6120::MakeDataBufferFresp);
    std::unique_ptr<DataBuffer> buffer;
    std::unique_ptr<DataProcessor> processor;
    DataProcessorFresp* fresp = nullptr;
    ChannelRouter router;
    FrespFakeTiming timing;
    double rate = 0.0;
};

// Without noise every estimator gives the filter's response and coherence 1: magnitude
// cos(pi f / fs), phase -180 f / fs degrees, real and imaginary part from both.
TEST_F(DataProcessorFrespTest, KnownFilterWithoutNoise)
{
    for (const std::int32_t result : {FRESP_H1, FRESP_H2, FRESP_H3}) {
        SCOPED_TRACE(result);
        Start(FrespSettings(result, 8, 0));
        ASSERT_EQ(fresp->GetBlockLength(), 2048u);
        ASSERT_EQ(rate, 4096.0);
        EXPECT_EQ(Feed(TwoTapFilter(8 * 2048, 0.0)), 8);
        EXPECT_EQ(buffer->GetCurrentHeader().averages, 8);
        const auto magnitude = Set(Result().GetAmplitude());
        const auto phase = Set(Result().GetPhase());
        const auto re = Set(Result().GetReal());
        const auto im = Set(Result().GetImag());
        const auto coherence = Set(Result().GetCoherence());
        ASSERT_EQ(magnitude.size(), fresp->GetLines());
        // Line 0 (DC) has no response.
        EXPECT_EQ(magnitude[0], 0.0);
        EXPECT_EQ(coherence[0], 0.0);
        for (std::size_t k = 1; k < 700; k += 37) {
            const double f = Frequency(k);
            const double expected = std::cos(std::numbers::pi * f / rate);
            SCOPED_TRACE(k);
            EXPECT_NEAR(magnitude[k], expected, 2e-3);
            EXPECT_NEAR(phase[k], -180.0 * f / rate, 0.2);
            EXPECT_NEAR(re[k], expected * std::cos(std::numbers::pi * f / rate), 2e-3);
            EXPECT_NEAR(im[k], -expected * std::sin(std::numbers::pi * f / rate), 2e-3);
            EXPECT_NEAR(coherence[k], 1.0, 1e-3);
        }
    }
}

// Uncorrelated noise on the output of the same power as the response (y = 2x + n, RMS(n) = 2):
// coherence 1/2; H1 stays at 2, H2 doubles to 2 / coherence, H3 lies between at 2 sqrt(2).
TEST_F(DataProcessorFrespTest, OutputNoiseLowersCoherenceAndSplitsEstimators)
{
    struct Case {
        std::int32_t result;
        double magnitude;
    };
    const Case cases[] = {{FRESP_H1, 2.0}, {FRESP_H2, 4.0}, {FRESP_H3, 2.0 * std::sqrt(2.0)}};
    Signals s;
    {
        std::mt19937 gen(11);
        std::normal_distribution<double> white(0.0, 1.0);
        const std::size_t count = 64 * 2048;
        s.x.resize(count);
        s.y.resize(count);
        for (std::size_t i = 0; i < count; ++i) {
            s.x[i] = white(gen);
        }
        for (std::size_t i = 0; i < count; ++i) {
            s.y[i] = 2.0 * s.x[i] + 2.0 * white(gen);
        }
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        Start(FrespSettings(c.result, 64, 0));
        EXPECT_EQ(Feed(s), 64);
        const auto magnitude = Set(Result().GetAmplitude());
        const auto coherence = Set(Result().GetCoherence());
        double m = 0.0;
        double g = 0.0;
        const std::size_t from = 10;
        const std::size_t to = 700;
        for (std::size_t k = from; k < to; ++k) {
            m += magnitude[k];
            g += coherence[k];
        }
        // Mean over 690 lines of 64 averages each: a few per cent of scatter at most.
        EXPECT_NEAR(m / (to - from), c.magnitude, 0.06 * c.magnitude);
        EXPECT_NEAR(g / (to - from), 0.5, 0.03);
    }
}

// A minimal coherence clears the lines below it (magnitude, phase, real and imaginary part)
// and keeps their coherence.
TEST_F(DataProcessorFrespTest, MinimalCoherenceClearsPoorLines)
{
    globals.minimalCoherence = 0.9;
    Start(FrespSettings(FRESP_H1, 4, 0));
    EXPECT_EQ(Feed(TwoTapFilter(4 * 2048, 1.0)), 4);
    const auto magnitude = Set(Result().GetAmplitude());
    const auto re = Set(Result().GetReal());
    const auto coherence = Set(Result().GetCoherence());
    std::size_t cleared = 0;
    for (std::size_t k = 1; k < magnitude.size(); ++k) {
        if (coherence[k] < 0.9) {
            ++cleared;
            EXPECT_EQ(magnitude[k], 0.0);
            EXPECT_EQ(re[k], 0.0);
            EXPECT_GT(coherence[k], 0.0);
        } else {
            EXPECT_GT(magnitude[k], 0.0);
        }
    }
    EXPECT_GT(cleared, 100u);
}

TEST(FrespLinesTest, ClearIncoherentLinesKeepsLinesAtOrAboveLimit)
{
    std::vector<double> re{1, 1, 1, 1};
    std::vector<double> im{2, 2, 2, 2};
    std::vector<double> coh{0.2, 0.5, 0.8, 0.1};
    std::vector<double> mag{3, 3, 3, 3};
    std::vector<double> ph{4, 4, 4, 4};
    const FrespArrays arrays{re, im, coh, mag, ph};
    EXPECT_EQ(ClearIncoherentLines(arrays, 4, 0.0), 0u);
    EXPECT_EQ(mag, (std::vector<double>{3, 3, 3, 3}));
    // Only the lines below the line count are looked at.
    EXPECT_EQ(ClearIncoherentLines(arrays, 3, 0.5), 1u);
    EXPECT_EQ(mag, (std::vector<double>{0, 3, 3, 3}));
    EXPECT_EQ(ph, (std::vector<double>{0, 4, 4, 4}));
    EXPECT_EQ(re, (std::vector<double>{0, 1, 1, 1}));
    EXPECT_EQ(im, (std::vector<double>{0, 2, 2, 2}));
    EXPECT_EQ(coh, (std::vector<double>{0.2, 0.5, 0.8, 0.1}));
}

// A silent input channel gives zeros on every line, never a division by zero.
TEST_F(DataProcessorFrespTest, SilentInputGivesZerosNotNaN)
{
    Start(FrespSettings(FRESP_H2, 2, 0));
    Signals s = TwoTapFilter(2 * 2048, 0.0);
    std::fill(s.x.begin(), s.x.end(), 0.0);
    EXPECT_EQ(Feed(s), 2);
    for (k6120::SignalSet* set : {Result().GetAmplitude(), Result().GetPhase(), Result().GetReal(),
                                  Result().GetImag(), Result().GetCoherence()}) {
        for (const double v : Set(set)) {
            ASSERT_EQ(v, 0.0);
        }
    }
}

// The response's own amplitude spectrum peaks at the line of a sine on the output; its time
// blocks are stored beside it.
TEST_F(DataProcessorFrespTest, ResponseSpectrumPeaksAtTheSine)
{
    DataCellTypeParam settings = FrespSettings(FRESP_PAS, 2, 0);
    Start(settings);
    Signals s = TwoTapFilter(2 * 2048, 0.0);
    const double line = 200.0;
    for (std::size_t i = 0; i < s.y.size(); ++i) {
        s.y[i] = 0.01 * s.y[i] + std::sin(2.0 * std::numbers::pi * line * static_cast<double>(i) / 2048.0);
    }
    EXPECT_EQ(Feed(s), 2);
    const auto magnitude = Set(Result().GetAmplitude());
    const auto peak = std::max_element(magnitude.begin() + 1, magnitude.end());
    EXPECT_EQ(peak - magnitude.begin(), 200);
    const auto time = Set(Result().GetDisplayOutputTime());
    ASSERT_EQ(time.size(), 2048u);
    EXPECT_DOUBLE_EQ(time[5], s.y[2048 + 5]);
}

// With 50 % overlap each block after the first needs only half a block of new pairs.
TEST_F(DataProcessorFrespTest, OverlapKeepsHalfTheBlock)
{
    Start(FrespSettings(FRESP_H1, 3, 50));
    EXPECT_EQ(fresp->GetOverlap(), 1024u);
    EXPECT_EQ(Feed(TwoTapFilter(2048 + 2 * 1024, 0.0)), 3);
    EXPECT_EQ(buffer->GetCurrentHeader().averages, 3);
}

}  // namespace
