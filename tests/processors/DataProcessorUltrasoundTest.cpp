/*
 * Checks the conversion of a value to decibels and then the whole ultrasound processor on
 * generated signals. Start sets up a buffer with two values, binds the processor and registers its
 * inputs with the router; Feed then sends samples through router and processor and returns how
 * many blocks the buffer gained. Start must come before Feed, and the clock, the router and an
 * unfinished reading carry over from one Feed to the next within a test.
 */
#include "analysis/ChannelRouter.hpp"
#include "buffers/BufferKinds.hpp"
#include "instrument/Instrument.hpp"
#include "processors/DataProcessorUltrasound.hpp"
#include "processors/DataProcessorWideband.hpp"
#include "processors/ProcessorFactory.hpp"
#include "settings/DataCellTypeParam.hpp"
#include "tests/processors/FakeTiming.hpp"
#include "units/NoValue.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <numbers>
#include <vector>

using k6120::DataBuffer;

namespace {

constexpr double ULTRASOUND_FS = 8192.0;

std::vector<double> UltrasoundSine(std::size_t count, double a, double f)
{
    std::vector<double> x(count);
    for (std::size_t i = 0; i < count; ++i) {
        // At 1000 Hz, 4096 samples hold 500 whole periods, so signals of that length fed one after
        // another join without a jump in phase.
        x[i] = a * std::sin(2.0 * std::numbers::pi * f * static_cast<double>(i) / ULTRASOUND_FS + 0.4);
    }
    return x;
}

TEST(UltrasoundLevelTest, LevelIsDecibelsAgainstAThousandth)
{
    // The expected levels are 20 log10(value / 0.001): 1.0 gives 20 x 3 = 60 and 0.0001 gives 20 x
    // -1 = -20.
    struct Case {
        const char* name;
        double value;
        double expected;
    } cases[] = {
        {"reference", 0.001, 0.0},
        {"one", 1.0, 60.0},
        {"tenth", 0.0001, -20.0},
        // Silence has no level in dB: the no-value mark, never -inf or NaN.
        {"silence", 0.0, k6120::NoValue()},
        {"negative", -1.0, k6120::NoValue()},
        {"no value", k6120::NoValue(), k6120::NoValue()},
        {"not a number", NAN, k6120::NoValue()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A NaN result fails here too, since no comparison with NaN holds.
        EXPECT_NEAR(UltrasoundLevel(c.value), c.expected, 1e-9);
    }
}

class DataProcessorUltrasoundTest : public ::testing::Test {
protected:
    // An ultrasound sensor in Pa on every channel; the shared instrument gets its units back.
    void SetUp() override
    {
        GetInstrument().InitCnt(1, 1);
        for (auto& sensor : GetInstrument().GetModule(0)->channels.acSensors) {
            savedUnits.push_back(sensor.unit);
            sensor.unit = k6120::UNIT_PA;
        }
    }
    void TearDown() override
    {
        // The processor goes first, before the units change back under it.
        processor.reset();
        std::size_t i = 0;
        for (auto& sensor : GetInstrument().GetModule(0)->channels.acSensors) {
            sensor.unit = savedUnits[i++];
        }
    }

    // Binds a new processor; the two values read the raw samples in blocks of 4096 (peak, crest).
    void Start(std::int32_t secondSamples = 0)
    {
        processor = std::make_unique<DataProcessorUltrasound>();
        k6120::DataCellTypeParam settings;
        settings.dataType = k6120::DATA_TYPE_ULTRASOUND;
        settings.baseDataType = settings.dataType;
        settings.LoadKindDefaults();
        buffer = DataBuffer::CreateByType(27, 1, settings);
        buffer->GetLiveSettings() = settings;
        ultrasound = dynamic_cast<k6120::DataBufferUltrasound*>(buffer.get());
        ASSERT_NE(ultrasound, nullptr);
        for (std::size_t i = 0; i < 2; ++i) {
            k6120::WidebandParam& value = ultrasound->SubBuffer(i)->GetLiveSettings().block.wideband;
            value.highpass = 0.0f;
            value.lowpass = 0.0f;
            // 0 leaves the value at its blocks of 4096 samples; a larger count lets the second
            // value finish later than the first.
            value.numSamples = i == 0 ? 0 : secondSamples;
        }
        int status = -1;
        DataProcessor::ErrorList errors;
        DataProcessor::ErrorList warnings;
        ASSERT_TRUE(processor->Bind(*buffer, nullptr, status, errors, warnings, nullptr));
        router = std::make_unique<ChannelRouter>();
        // The router has to know the sample rate before the processor registers its inputs there.
        router->Setup(ULTRASOUND_FS, true);
        ASSERT_TRUE(processor->VisitInputs(&timing, *router));
    }

    int Feed(const std::vector<double>& x)
    {
        const std::int32_t before = buffer->GetBlockCounter();
        const std::size_t block = 1024;
        for (std::size_t start = 0; start < x.size(); start += block) {
            const auto count = static_cast<std::int32_t>(std::min(block, x.size() - start));
            std::array<const double*, ChannelRouter::CHANNELS> channels{x.data() + start, nullptr, nullptr, nullptr};
            router->StartBlock(channels, nullptr, count, 0.0);
            // Called for every block, yet it does not restart an open reading: four blocks of 1024
            // add up to one reading of 4096.
            processor->BeginReading(&timing);
            // ProcessSample runs once before the first Step, which then tells whether the block
            // holds more.
            do {
                processor->ProcessSample();
            } while (router->Step());
            processor->AfterBlock();
            // 1024 / 8192 Hz = 0.125 s, in steps of 100 ns.
            timing.time += 1'250'000;
        }
        return buffer->GetBlockCounter() - before;
    }

    std::unique_ptr<DataBuffer> buffer;
    k6120::DataBufferUltrasound* ultrasound = nullptr;
    std::unique_ptr<ChannelRouter> router;
    std::unique_ptr<DataProcessorUltrasound> processor;
    proctest::FakeTiming timing;
    std::vector<k6120::Unit> savedUnits;
};

}  // namespace

TEST_F(DataProcessorUltrasoundTest, FactoryBuildsTheKind)
{
    k6120::DataCellTypeParam settings;
    settings.dataType = k6120::DATA_TYPE_ULTRASOUND;
    settings.LoadKindDefaults();
    auto made = DataBuffer::CreateByType(27, 1, settings);
    made->GetLiveSettings() = settings;
    EXPECT_NE(dynamic_cast<DataProcessorUltrasound*>(CreateDataProcessor(*made, false).get()), nullptr);
}

// A sine of peak 1 Pa: the first value (peak) is 60 dB, the second (crest factor) √2 as it is;
// one reading per block of 4096 samples, measured continuously.
TEST_F(DataProcessorUltrasoundTest, PeakOfOnePascalIsSixtyDecibels)
{
    Start();
    EXPECT_EQ(Feed(UltrasoundSine(4096, 1.0, 1000.0)), 1);
    EXPECT_NEAR(ultrasound->Values()[0], 60.0, 0.01);
    EXPECT_NEAR(ultrasound->Values()[1], std::sqrt(2.0), 0.01);
    EXPECT_TRUE(processor->IsComplete());
    // The same processor goes on without a new Start, and the level of the quieter signal replaces
    // the 60 dB.
    EXPECT_EQ(Feed(UltrasoundSine(2 * 4096, 0.001, 1000.0)), 2);
    EXPECT_NEAR(ultrasound->Values()[0], 0.0, 0.01);
}

// Silence: no level in dB, stored as the no-value mark.
TEST_F(DataProcessorUltrasoundTest, SilenceStoresNoLevel)
{
    Start();
    // Silence still makes a reading; only its level is missing.
    ASSERT_EQ(Feed(std::vector<double>(4096, 0.0)), 1);
    EXPECT_TRUE(k6120::IsNoValue(ultrasound->Values()[0]));
}

// The second value over 8192 samples: after 4096 only the first has a reading, and that makes
// none of the processor's own.
TEST_F(DataProcessorUltrasoundTest, OnlyBothValuesTogetherMakeAReading)
{
    Start(8192);
    // The block counter stays put although the first value is ready. After the next 4096 samples
    // the second has its 8192, and the two count as one reading.
    EXPECT_EQ(Feed(UltrasoundSine(4096, 1.0, 1000.0)), 0);
    EXPECT_TRUE(processor->GetFirst()->IsResultReady());
    EXPECT_FALSE(processor->GetSecond()->IsResultReady());
    EXPECT_EQ(Feed(UltrasoundSine(4096, 1.0, 1000.0)), 1);
}
