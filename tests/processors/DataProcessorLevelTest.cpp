#include "FakeTiming.hpp"
#include "analysis/ChannelRouter.hpp"
#include "analysis/OctaveFilterBank.hpp"
#include "buffers/BufferKinds.hpp"
#include "instrument/Instrument.hpp"
#include "processors/DataProcessorLevel.hpp"
#include "processors/ProcessorFactory.hpp"
#include "settings/DataCellTypeParam.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

using k6120::DataBuffer;

namespace {

constexpr double LEVEL_FS = 65536.0;

using LevelFakeTiming = proctest::FakeTiming;

struct LevelBench {
    bool Start(DataProcessor& p, const k6120::DataCellTypeParam& s)
    {
        processor = &p;
        buffer = DataBuffer::CreateByType(s.dataType, 1, s);
        buffer->GetLiveSettings() = s;
        buffer->GetDefinition().id = 5;
        // The level kinds measure in a sound unit: a sensor in that unit binds them.
        auto& sensor = GetInstrument().GetModule(0)->channels.acSensors[0];
        const k6120::Unit unit = sensor.unit;
        sensor.unit = *s.GetUnitConst();
        int status = -1;
        DataProcessor::ErrorList errors;
        DataProcessor::ErrorList warnings;
        const bool bound = p.Bind(*buffer, nullptr, status, errors, warnings, nullptr);
        sensor.unit = unit;
        router.Setup(LEVEL_FS, true);
        return bound && p.VisitInputs(&timing, router);
    }

    // With `begin` false the module lets no reading begin (it waits for its next start).
    int Feed(const std::vector<double>& x, bool begin = true)
    {
        const std::int32_t before = buffer->GetBlockCounter();
        const std::size_t block = 4096;
        for (std::size_t start = 0; start < x.size(); start += block) {
            const auto count = static_cast<std::int32_t>(std::min(block, x.size() - start));
            std::array<const double*, ChannelRouter::CHANNELS> channels{x.data() + start, nullptr, nullptr, nullptr};
            router.StartBlock(channels, nullptr, count, 0.0);
            if (begin) {
                processor->BeginReading(&timing);
            }
            do {
                processor->ProcessSample();
            } while (router.Step());
            processor->AfterBlock();
            timing.time += 625'000;
        }
        return buffer->GetBlockCounter() - before;
    }

    double Value() const { return dynamic_cast<k6120::DataBufferStatic&>(*buffer).Value(); }

    DataProcessor* processor = nullptr;
    std::unique_ptr<DataBuffer> buffer;
    LevelFakeTiming timing;
    ChannelRouter router;
};

std::vector<double> Sine(std::size_t count, double a, double f)
{
    std::vector<double> x(count);
    for (std::size_t i = 0; i < count; ++i) {
        x[i] = a * std::sin(2.0 * std::numbers::pi * f * static_cast<double>(i) / LEVEL_FS + 0.2);
    }
    return x;
}

k6120::DataCellTypeParam Level(std::int32_t kind, std::int32_t weighting, std::uint32_t averages)
{
    k6120::DataCellTypeParam s;
    s.dataType = static_cast<k6120::DataType>(kind);
    s.LoadKindDefaults();
    s.SetNumAvg(&averages);
    s.SetOctWeighting(&weighting);
    return s;
}

class DataProcessorLevelTest : public ::testing::Test {
protected:
    void SetUp() override { GetInstrument().InitCnt(1, 1); }
};

}  // namespace

TEST_F(DataProcessorLevelTest, FactoryBuildsLevelAndEquivalentLevel)
{
    for (std::int32_t kind : {20, 21}) {
        const auto s = Level(kind, 0, 1);
        auto buffer = DataBuffer::CreateByType(kind, 1, s);
        ASSERT_NE(buffer, nullptr);
        buffer->GetLiveSettings() = s;
        auto processor = CreateDataProcessor(*buffer, false);
        if (kind == 20) {
            EXPECT_NE(dynamic_cast<DataProcessorLevel*>(processor.get()), nullptr);
        } else {
            EXPECT_NE(dynamic_cast<DataProcessorEqLevel*>(processor.get()), nullptr);
        }
    }
}

// A sine of amplitude A has the level A/√2: its power falls into the bands around its frequency,
// and the bands' squares add up to it once the band filters have settled.
TEST_F(DataProcessorLevelTest, LevelOfASineIsItsRms)
{
    struct Case {
        std::int32_t kind;
        double seconds;  // band time
        std::int32_t time;
    };
    for (const Case c : {Case{20, 1.0, 1}, Case{21, 2.0, 2}}) {
        auto s = Level(c.kind, 0, 1);
        s.SetTime(&c.time);
        DataProcessorEqLevel eq;
        DataProcessorLevel level;
        DataProcessor& processor = c.kind == 20 ? static_cast<DataProcessor&>(level) : eq;
        LevelBench bench;
        ASSERT_TRUE(bench.Start(processor, s)) << c.kind;
        auto& p = static_cast<DataProcessorLevel&>(processor);
        EXPECT_EQ(p.GetBankStep(), 8u);
        EXPECT_EQ(p.GetBandTarget(), static_cast<std::uint32_t>(c.seconds * 8));
        const double a = 2.0;
        const auto samples = static_cast<std::size_t>(c.seconds * LEVEL_FS);
        // The first reading carries the band filters' start; the second is settled.
        const auto x = Sine(2 * samples, a, 1000.0);
        EXPECT_EQ(bench.Feed(x), 2) << c.kind;
        const double gain = std::fabs(processor.GetAcGain(0));
        EXPECT_NEAR(bench.Value(), a / std::sqrt(2.0) * gain, 1e-3 * a / std::sqrt(2.0) * gain) << c.kind;
    }
}

// With an A weighting the level is the weighted total; 0 and 5 weigh nothing.
TEST_F(DataProcessorLevelTest, WeightingKindsWeighTheBands)
{
    const double a = 1.0;
    const double f = 125.0;
    double unweighted = 0.0;
    for (std::int32_t weighting : {0, 1, 5}) {
        DataProcessorLevel processor;
        LevelBench bench;
        ASSERT_TRUE(bench.Start(processor, Level(20, weighting, 1)));
        EXPECT_EQ(processor.HasWeighting(), weighting == 1);
        EXPECT_EQ(bench.Feed(Sine(static_cast<std::size_t>(LEVEL_FS), a, f)), 1);
        if (weighting == 0) {
            unweighted = bench.Value();
        } else if (weighting == 5) {
            EXPECT_DOUBLE_EQ(bench.Value(), unweighted);
        } else {
            // A-weighting at 125 Hz is about -16 dB.
            const double gainA = SignalAnalysis::OctaveWeightingGainAt(SignalAnalysis::OCT_WEIGHTING_A, f);
            EXPECT_NEAR(bench.Value(), unweighted * gainA, 0.05 * unweighted * gainA);
        }
    }
}

// Two readings of averages: the energy mean of a level of 1 and one of 3 is √5.
TEST_F(DataProcessorLevelTest, ValuesAverageInEnergy)
{
    DataProcessorLevel processor;
    LevelBench bench;
    ASSERT_TRUE(bench.Start(processor, Level(20, 0, 2)));
    const auto n = static_cast<std::size_t>(LEVEL_FS);
    EXPECT_EQ(bench.Feed(Sine(n, std::sqrt(2.0), 1000.0)), 1);
    const double first = bench.Value();
    EXPECT_EQ(bench.buffer->GetCurrentHeader().averages, 1);
    EXPECT_EQ(bench.Feed(Sine(n, 3.0 * std::sqrt(2.0), 1000.0)), 1);
    EXPECT_EQ(bench.buffer->GetCurrentHeader().averages, 2);
    EXPECT_NEAR(bench.Value(), first * std::sqrt(5.0), 1e-3 * first * std::sqrt(5.0));
}

// The band filters take the channel between readings too: a reading that begins after a pause of
// the module's reading control gives the value of one taken without the pause. A low tone shows
// a jump in the filters' input most (6 % short).
TEST_F(DataProcessorLevelTest, BandFiltersRunOnBetweenReadings)
{
    const double f = 12.0;
    const std::size_t second = 65536;
    const std::size_t pause = 4096;
    double values[2] = {};
    for (std::size_t paused : {std::size_t{0}, pause}) {
        DataProcessorLevel processor;
        LevelBench bench;
        ASSERT_TRUE(bench.Start(processor, Level(20, 0, 1)));
        // One signal throughout: a reading, the pause without one, a reading.
        const auto x = Sine(2 * second + paused, 2.0, f);
        const auto at = [&x](std::size_t from, std::size_t to) {
            return std::vector<double>(x.begin() + static_cast<std::ptrdiff_t>(from),
                                       x.begin() + static_cast<std::ptrdiff_t>(to));
        };
        EXPECT_EQ(bench.Feed(at(0, second)), 1);
        if (paused != 0) {
            EXPECT_EQ(bench.Feed(at(second, second + paused), false), 0);
        }
        EXPECT_EQ(bench.Feed(at(second + paused, x.size())), 1);
        values[paused != 0 ? 1 : 0] = bench.Value();
    }
    EXPECT_NEAR(values[1], values[0], 1e-3 * values[0]);
}
