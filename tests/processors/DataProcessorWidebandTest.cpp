#include "analysis/ChannelRouter.hpp"
#include "buffers/BufferKinds.hpp"
#include "instrument/Instrument.hpp"
#include "processors/DataProcessorTime.hpp"
#include "processors/DataProcessorWideband.hpp"
#include "processors/ProcessorFactory.hpp"
#include "settings/DataCellTypeParam.hpp"
#include "tests/processors/FakeTiming.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

using k6120::DataBuffer;

namespace {

constexpr double WIDEBAND_FS = 8192.0;

// The module's timing with one DC value for every input.
class WidebandTiming : public proctest::FakeTiming {
public:
    double GetDcValue(std::uint32_t) const override { return dc; }
    double dc = 0.0;
};

std::vector<double> WidebandSine(std::size_t count, double a, double f, double dc = 0.0)
{
    std::vector<double> x(count);
    for (std::size_t i = 0; i < count; ++i) {
        x[i] = dc + a * std::sin(2.0 * std::numbers::pi * f * static_cast<double>(i) / WIDEBAND_FS + 0.4);
    }
    return x;
}

// Binds a processor of the buffer's kind and drives it block by block like the engine module.
class ProcessorDriver {
public:
    ProcessorDriver(DataProcessor& processor, const k6120::DataCellTypeParam& settings, std::int32_t kind,
                    bool freeRun = true)
        : m_processor(processor)
    {
        buffer = DataBuffer::CreateByType(kind, 1, settings);
        buffer->GetLiveSettings() = settings;
        buffer->GetDefinition().id = 3;
        int status = -1;
        DataProcessor::ErrorList errors;
        DataProcessor::ErrorList warnings;
        bound = processor.Bind(*buffer, nullptr, status, errors, warnings, nullptr);
        router.Setup(WIDEBAND_FS, freeRun);
        prepared = bound && processor.VisitInputs(&timing, router);
    }

    int Feed(const std::vector<double>& x, const std::vector<std::uint8_t>* marks = nullptr, std::size_t block = 512)
    {
        const std::int32_t before = buffer->GetBlockCounter();
        for (std::size_t start = 0; start < x.size(); start += block) {
            const auto count = static_cast<std::int32_t>(std::min(block, x.size() - start));
            std::array<const double*, ChannelRouter::CHANNELS> channels{x.data() + start, nullptr, nullptr, nullptr};
            router.StartBlock(channels, marks != nullptr ? marks->data() + start : nullptr, count, 0.0);
            m_processor.BeginReading(&timing);
            do {
                m_processor.ProcessSample();
            } while (router.Step());
            m_processor.AfterBlock();
            timing.time += 1'000'000;
        }
        return buffer->GetBlockCounter() - before;
    }

    std::unique_ptr<DataBuffer> buffer;
    WidebandTiming timing;
    ChannelRouter router;
    bool bound = false;
    bool prepared = false;

private:
    DataProcessor& m_processor;
};

k6120::DataCellTypeParam Overall(std::int32_t detector, std::uint32_t averages = 1)
{
    k6120::DataCellTypeParam s;
    s.dataType = k6120::DATA_TYPE_WIDEBAND;
    s.LoadKindDefaults();
    s.block.wideband.unit = GetInstrument().GetModule(0)->channels.acSensors[0].unit;
    s.block.wideband.detectType = detector;
    s.block.wideband.numAvg = averages;
    s.block.wideband.numSamples = 0;  // the fixed block of 4096 samples
    // No band limits: the detectors see the raw samples.
    s.block.wideband.highpass = 0.0f;
    s.block.wideband.lowpass = 0.0f;
    return s;
}

double Value(DataBuffer& buffer)
{
    return dynamic_cast<k6120::DataBufferStatic&>(buffer).Value();
}

class DataProcessorWidebandTest : public ::testing::Test {
protected:
    void SetUp() override { GetInstrument().InitCnt(1, 1); }
};

}  // namespace

TEST_F(DataProcessorWidebandTest, FactoryBuildsTheValueWaveformAndDcKinds)
{
    const std::pair<std::int32_t, const char*> kinds[] = {{1, "wideband"}, {2, "time"}, {15, "dc"}};
    for (const auto& [id, name] : kinds) {
        k6120::DataCellTypeParam s;
        s.dataType = static_cast<k6120::DataType>(id);
        s.LoadKindDefaults();
        auto buffer = DataBuffer::CreateByType(id, 1, s);
        ASSERT_NE(buffer, nullptr) << name;
        buffer->GetLiveSettings() = s;
        EXPECT_NE(CreateDataProcessor(*buffer, false), nullptr) << name;
    }
}

TEST_F(DataProcessorWidebandTest, DetectorsOfASineMatchWithinATenthOfAPercent)
{
    const double a = 2.5;
    struct Case {
        std::int32_t detector;
        double expected;
    };
    const Case cases[] = {
        {0, a / std::sqrt(2.0)}, {1, a}, {2, 2.0 * a}, {3, std::sqrt(2.0)}, {6, a}, {7, 2.0 * a},
    };
    for (const Case& c : cases) {
        DataProcessorWideband processor;
        ProcessorDriver driver(processor, Overall(c.detector), 1);
        ASSERT_TRUE(driver.prepared) << c.detector;
        // 4096 samples of 64 whole periods.
        EXPECT_EQ(driver.Feed(WidebandSine(4096, a, 128.0)), 1) << c.detector;
        EXPECT_NEAR(Value(*driver.buffer), c.expected, c.expected * 1e-3) << c.detector;
        EXPECT_EQ(driver.buffer->GetCurrentHeader().status & 0x40000u, 0u);
    }
}

TEST_F(DataProcessorWidebandTest, AveragesInTheSquareForRms)
{
    DataProcessorWideband processor;
    ProcessorDriver driver(processor, Overall(0, 2), 1);
    ASSERT_TRUE(driver.prepared);
    auto x = WidebandSine(4096, 1.0, 128.0);
    const auto y = WidebandSine(4096, 3.0, 128.0);
    x.insert(x.end(), y.begin(), y.end());
    EXPECT_EQ(driver.Feed(x), 2);  // the running average is shown after the first block
    EXPECT_NEAR(Value(*driver.buffer), std::sqrt((0.5 + 4.5) / 2.0), 1e-3);
    EXPECT_EQ(driver.buffer->GetCurrentHeader().averages, 2);
}

TEST_F(DataProcessorWidebandTest, IsoZoneOfTheValueGoesIntoTheHeader)
{
    auto& machine = GetInstrument().GetModule(0)->channels.machineClasses[0];
    machine.machineGroup = 2;
    machine.foundation = 0;
    auto settings = Overall(0);
    settings.block.wideband.unit = k6120::UNIT_MM_S;
    settings.block.wideband.highpass = 10.0f;
    settings.block.wideband.lowpass = 1000.0f;
    DataProcessorWideband processor;
    ProcessorDriver driver(processor, settings, 1);
    ASSERT_TRUE(driver.prepared);
    ASSERT_EQ(processor.GetScale().valid, 1);
    // The 10 to 1000 Hz band: the readings take 4096 samples at 4096 Hz (two seconds of the
    // module's samples); the first one also sees the high-pass settle. The channel's conversion
    // into mm/s from a reading of RMS 1, then a reading of 4 mm/s RMS.
    driver.Feed(WidebandSine(3 * 8192, std::sqrt(2.0), 128.0));
    const double gain = Value(*driver.buffer);
    ASSERT_GT(gain, 0.0);
    driver.Feed(WidebandSine(2 * 8192, 4.0 / gain * std::sqrt(2.0), 128.0));
    EXPECT_NEAR(Value(*driver.buffer), 4.0, 4e-3);
    EXPECT_EQ(driver.buffer->GetCurrentHeader().scaleClass, 3);
    EXPECT_FLOAT_EQ(driver.buffer->GetCurrentHeader().scaleMark, 2.8f);
    machine.machineGroup = 0;
}

TEST_F(DataProcessorWidebandTest, ProgressWithoutBlockValueCountsSamples)
{
    DataProcessorWideband processor;
    ProcessorDriver driver(processor, Overall(0), 1);
    ASSERT_TRUE(driver.prepared);
    EXPECT_EQ(processor.GetAccumulator().decimation, 1u);
    driver.Feed(WidebandSine(1000, 1.0, 128.0));
    EXPECT_EQ(processor.ProgressCount(), 1000u);
}

TEST_F(DataProcessorWidebandTest, DcValueIsAveragedOncePerBlock)
{
    auto dcSettings = [](std::uint32_t averages) {
        k6120::DataCellTypeParam s;
        s.dataType = k6120::DATA_TYPE_DC;
        s.LoadKindDefaults();
        s.SetNumAvg(&averages);
        return s;
    };
    // The converted value of a DC reading of 3 (one average).
    DataProcessorDc single;
    ProcessorDriver reference(single, dcSettings(1), 15);
    ASSERT_TRUE(reference.prepared);
    reference.timing.dc = 3.0;
    EXPECT_EQ(reference.Feed(std::vector<double>(512, 0.0)), 1);
    const double three = Value(*reference.buffer);

    // Two averages of 2 and 4, one value per block however many samples it has.
    DataProcessorDc processor;
    ProcessorDriver driver(processor, dcSettings(2), 15);
    ASSERT_TRUE(driver.prepared);
    driver.timing.dc = 2.0;
    EXPECT_EQ(driver.Feed(std::vector<double>(512, 0.0), nullptr, 512), 1);
    EXPECT_EQ(driver.buffer->GetCurrentHeader().averages, 1);
    driver.timing.dc = 4.0;
    EXPECT_EQ(driver.Feed(std::vector<double>(512, 0.0), nullptr, 512), 1);
    EXPECT_EQ(driver.buffer->GetCurrentHeader().averages, 2);
    EXPECT_NEAR(Value(*driver.buffer), three, 1e-9 * std::max(1.0, std::fabs(three)));
}

TEST_F(DataProcessorWidebandTest, TimeWaveformStoresTheSamplesAndMarks)
{
    k6120::DataCellTypeParam s;
    s.dataType = k6120::DATA_TYPE_TIME;
    s.LoadKindDefaults();
    s.block.time.unit = GetInstrument().GetModule(0)->channels.acSensors[0].unit;
    s.block.time.numSamples = 2048;
    // The module's own samples, so that each stored value tells its index.
    s.block.time.highpass = 0.0f;
    s.block.time.lowpass = 0.0f;
    DataProcessorTime processor;
    GetInstrument().GetModule(0)->channels.trigger.pretrig = 25;
    GetInstrument().GetModule(0)->channels.trigger.trig = 1;
    ProcessorDriver driver(processor, s, 2, false);
    GetInstrument().GetModule(0)->channels.trigger.pretrig = 0;
    GetInstrument().GetModule(0)->channels.trigger.trig = 0;
    ASSERT_TRUE(driver.prepared);
    const std::size_t lines = processor.GetLineCount();
    ASSERT_GE(lines, 4u);
    std::vector<double> x(3 * lines);
    for (std::size_t i = 0; i < x.size(); ++i) {
        x[i] = static_cast<double>(i);
    }
    std::vector<std::uint8_t> marks(x.size(), 0);
    const std::size_t trigger = lines + 7;
    marks[trigger] = 1;
    EXPECT_EQ(driver.Feed(x, &marks), 1);
    auto& arrays = dynamic_cast<k6120::DataBufferTime&>(*driver.buffer).Arrays();
    const std::size_t before = lines / 4;
    EXPECT_DOUBLE_EQ(arrays.arrays[0][0], static_cast<double>(trigger - before));
    EXPECT_EQ(arrays.flags[before], 1);
    EXPECT_DOUBLE_EQ(arrays.minimum, static_cast<double>(trigger - before));
    EXPECT_DOUBLE_EQ(arrays.maximum, static_cast<double>(trigger - before + lines - 1));
}

// The overall velocity of an accelerometer channel, as a vibration engineer reads it: the
// acceleration is integrated and limited to the 10 to 1000 Hz band at the measurement's 4096
// samples per second, whatever the module's rate. A sine of 10 m/s² at 80 Hz is a velocity of
// 10 / (2π 80) m/s peak, 14.07 mm/s RMS; one of 5 Hz (225 mm/s unfiltered) lies an octave below
// the band and keeps less than a twentieth of it.
TEST_F(DataProcessorWidebandTest, VelocityOfAnAccelerometerIsIntegratedInTheBand)
{
    auto& sensor = GetInstrument().GetModule(0)->channels.acSensors[0];
    const k6120::Unit sensorUnit = sensor.unit;
    sensor.unit = k6120::UNIT_M_S2;
    auto settings = Overall(0);
    settings.block.wideband.unit = k6120::UNIT_MM_S;
    settings.block.wideband.highpass = 10.0f;
    settings.block.wideband.lowpass = 1000.0f;
    struct Case {
        double f;
        double expected;
        double tolerance;
    };
    const double velocity80 = 10.0 / (2.0 * std::numbers::pi * 80.0) / std::sqrt(2.0) * 1000.0;
    const double velocity5 = 10.0 / (2.0 * std::numbers::pi * 5.0) / std::sqrt(2.0) * 1000.0;
    const Case cases[] = {{80.0, velocity80, 0.01 * velocity80}, {5.0, 0.0, 0.05 * velocity5}};
    for (const Case& c : cases) {
        DataProcessorWideband processor;
        ProcessorDriver driver(processor, settings, 1);
        ASSERT_TRUE(driver.prepared) << c.f;
        // Four seconds at the module's 8192 Hz: the filters settle, then whole readings of one second.
        EXPECT_GE(driver.Feed(WidebandSine(4 * 8192, 10.0, c.f)), 2) << c.f;
        EXPECT_NEAR(Value(*driver.buffer), c.expected, c.tolerance) << c.f;
    }
    sensor.unit = sensorUnit;
}
