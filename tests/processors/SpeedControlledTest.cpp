/*
 * Feeds synthetic samples, tacho marks, speeds and DC values to the waveform, overall, speed and
 * gap processors, and checks what lands in their result buffers. The fixture initialises the
 * global instrument first, because the settings helpers and the gap test read its module 0. A
 * Driver then binds one processor to a new buffer and prepares its inputs. The tests assert that
 * this succeeded before they call Feed, which plays the samples through the router and returns how
 * many results the buffer gained.
 */
#include "analysis/ChannelRouter.hpp"
#include "buffers/BufferKinds.hpp"
#include "instrument/Instrument.hpp"
#include "processors/AvgStat.hpp"
#include "processors/DataProcessorTime.hpp"
#include "processors/DataProcessorWideband.hpp"
#include "processors/ProcessorFactory.hpp"
#include "settings/DataCellTypeParam.hpp"

#include "platform/WideText.hpp"
#include "tests/processors/FakeTiming.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
#include <vector>

using k6120::DataBuffer;

namespace {

// Sample rate in samples per second; the tests also use it as the count of samples in one second.
constexpr double CONTROLLED_FS = 8192.0;
// Tested as a mask, so other bits of the status word don't affect the checks.
constexpr std::uint32_t STATUS_NO_MARK = 0x80;

// The module's timing with a DC value for each of four inputs.
class ControlledTiming : public proctest::FakeTiming {
public:
    // The modulo keeps any input number inside the four values: input 5 reads dc[1].
    double GetDcValue(std::uint32_t input) const override { return dc[input % dc.size()]; }
    std::array<double, 4> dc{};
};

// Binds a processor and drives it block by block like the engine module.
class Driver {
public:
    // The buffer gets its live settings before Bind, and the router its rate before VisitInputs
    // receives it. Failure is not thrown: it shows in bound, prepared, status and errors, so a
    // test has to check prepared itself.
    Driver(DataProcessor& processor, const k6120::DataCellTypeParam& settings, std::int32_t kind) : m_processor(processor)
    {
        buffer = DataBuffer::CreateByType(kind, 1, settings);
        buffer->GetLiveSettings() = settings;
        buffer->GetDefinition().id = 3;
        DataProcessor::ErrorList warnings;
        bound = processor.Bind(*buffer, nullptr, status, errors, warnings, nullptr);
        router.Setup(CONTROLLED_FS, true);
        // If Bind fails, the short circuit skips VisitInputs and prepared stays false.
        prepared = bound && processor.VisitInputs(&timing, router);
    }

    // Cuts x into blocks, the last one shorter if need be: 1280 samples at 512 give 512, 512 and
    // 256. Marks, when given, need at least as many entries as x, because both are read at the
    // same offset. The result is the growth of the block counter during this call alone, so
    // repeated calls on one driver can be checked separately.
    int Feed(const std::vector<double>& x, const std::vector<std::uint8_t>* marks = nullptr, std::size_t block = 512,
             double speed = 0.0)
    {
        const std::int32_t before = buffer->GetBlockCounter();
        for (std::size_t start = 0; start < x.size(); start += block) {
            const auto count = static_cast<std::int32_t>(std::min(block, x.size() - start));
            // Only the first channel carries a signal; the others are null.
            std::array<const double*, ChannelRouter::CHANNELS> channels{x.data() + start, nullptr, nullptr, nullptr};
            router.StartBlock(channels, marks != nullptr ? marks->data() + start : nullptr, count, speed);
            m_processor.BeginReading(&timing);
            // The sample is processed before the router steps, so the one StartBlock stands on is
            // not lost. A block holds at least one sample here, since the outer loop ends at the
            // end of x.
            do {
                m_processor.ProcessSample();
            } while (router.Step());
            m_processor.AfterBlock();
            // The clock moves by the same amount for every block, whatever its length.
            timing.time += 1'000'000;
        }
        return buffer->GetBlockCounter() - before;
    }

    std::unique_ptr<DataBuffer> buffer;
    ControlledTiming timing;
    ChannelRouter router;
    bool bound = false;
    bool prepared = false;
    int status = -1;
    DataProcessor::ErrorList errors;

private:
    // Held by reference: the processor must outlive the driver, so the tests declare it first.
    DataProcessor& m_processor;
};

// A tacho of one mark every `period` samples, the first at `first`.
std::vector<std::uint8_t> Tacho(std::size_t count, std::size_t first, std::size_t period)
{
    std::vector<std::uint8_t> marks(count, 0);
    // A first mark at or past count leaves the track empty; a period of 0 would never end.
    for (std::size_t i = first; i < count; i += period) {
        marks[i] = 1;
    }
    return marks;
}

// Each sample's value is its own index, so a stored value divided by the gain tells which sample
// it came from.
std::vector<double> Ramp(std::size_t count)
{
    std::vector<double> x(count);
    for (std::size_t i = 0; i < count; ++i) {
        x[i] = static_cast<double>(i);
    }
    return x;
}

k6120::DataCellTypeParam Waveform(std::uint32_t revolutions)
{
    // The defaults are loaded once the kind is known and before the fields below are set, so that
    // they can't overwrite them.
    k6120::DataCellTypeParam s;
    s.dataType = k6120::DATA_TYPE_TIME;
    s.LoadKindDefaults();
    s.block.time.unit = GetInstrument().GetModule(0)->channels.acSensors[0].unit;
    s.block.time.trigControl = true;
    s.block.time.numAvg = revolutions;
    return s;
}

// Same scheme as Waveform, with the detector number added; numAvg again carries the count of
// revolutions.
k6120::DataCellTypeParam Overall(std::uint32_t revolutions, std::int32_t detector)
{
    k6120::DataCellTypeParam s;
    s.dataType = k6120::DATA_TYPE_WIDEBAND;
    s.LoadKindDefaults();
    s.block.wideband.unit = GetInstrument().GetModule(0)->channels.acSensors[0].unit;
    s.block.wideband.trigControl = true;
    s.block.wideband.detectType = detector;
    s.block.wideband.numAvg = revolutions;
    return s;
}

class SpeedControlledTest : public ::testing::Test {
protected:
    void SetUp() override { GetInstrument().InitCnt(1, 1); }
};

}  // namespace

TEST_F(SpeedControlledTest, FactoryBuildsTheSpeedControlledSpeedAndGapKinds)
{
    struct Case {
        k6120::DataCellTypeParam settings;
        std::int32_t kind;
        const char* name;
    };
    k6120::DataCellTypeParam speed;
    speed.dataType = static_cast<k6120::DataType>(6);
    speed.LoadKindDefaults();
    k6120::DataCellTypeParam gaps;
    gaps.dataType = static_cast<k6120::DataType>(16);
    gaps.LoadKindDefaults();
    const Case cases[] = {{Waveform(2), 2, "waveform"}, {Overall(2, 0), 1, "overall"}, {speed, 6, "speed"}, {gaps, 16, "gaps"}};
    for (const Case& c : cases) {
        auto buffer = DataBuffer::CreateByType(c.kind, 1, c.settings);
        ASSERT_NE(buffer, nullptr) << c.name;
        // The factory is handed only the buffer, so the settings that select the speed-controlled
        // classes must be in it beforehand.
        buffer->GetLiveSettings() = c.settings;
        auto processor = CreateDataProcessor(*buffer, false);
        ASSERT_NE(processor, nullptr) << c.name;
        const DataProcessor& p = *processor;
        switch (c.kind) {
        case 2: EXPECT_NE(dynamic_cast<const DataProcessorTimeSpeedControled*>(&p), nullptr); break;
        case 1: EXPECT_NE(dynamic_cast<const DataProcessorWidebandSpeedControled*>(&p), nullptr); break;
        case 6: EXPECT_NE(dynamic_cast<const DataProcessorSpeed*>(&p), nullptr); break;
        default: EXPECT_NE(dynamic_cast<const DataProcessorGaps*>(&p), nullptr); break;
        }
    }
}

// The waveform runs from a tacho mark to the mark that closes the R-th revolution, both included.
TEST_F(SpeedControlledTest, WaveformTakesTheSamplesOfRRevolutions)
{
    struct Case {
        std::uint32_t setting;
        std::uint32_t revolutions;
    };
    // A setting of 0 counts as 1 revolution and 40 is held to 16.
    const Case cases[] = {{0, 1}, {3, 3}, {40, 16}};
    constexpr std::size_t PERIOD = 100;
    constexpr std::size_t FIRST = 37;
    for (const Case& c : cases) {
        DataProcessorTimeSpeedControled processor;
        Driver driver(processor, Waveform(c.setting), 2);
        ASSERT_TRUE(driver.prepared) << c.setting;
        EXPECT_EQ(processor.GetRevolutions(), c.revolutions);
        // Two spare periods follow the needed ones. For 3 revolutions there are 537 samples with
        // marks at 37, 137, 237, 337 and 437; the block closes at 337 and the rest must not yield
        // a second result.
        const std::size_t count = FIRST + PERIOD * (c.revolutions + 2);
        const auto marks = Tacho(count, FIRST, PERIOD);
        EXPECT_EQ(driver.Feed(Ramp(count), &marks), 1) << c.setting;
        // Both end marks count: 3 revolutions give 301 samples, ramp values 37 to 337.
        const std::size_t n = PERIOD * c.revolutions + 1;
        EXPECT_EQ(driver.buffer->GetCurrentHeader().lineCount, static_cast<std::int32_t>(n));
        auto& arrays = dynamic_cast<k6120::DataBufferTime&>(*driver.buffer).Arrays();
        const double gain = processor.GetAcGain(0);
        EXPECT_DOUBLE_EQ(arrays.arrays[0][0], FIRST * gain);
        EXPECT_DOUBLE_EQ(arrays.arrays[0][n - 1], (FIRST + n - 1) * gain);
        for (std::size_t r = 0; r <= c.revolutions; ++r) {
            EXPECT_EQ(arrays.flags[r * PERIOD], 1) << r;
        }
        EXPECT_EQ(arrays.flags[1], 0);
        // The ramp is monotonic, so the minimum is at one end; which end depends on the sign of
        // the gain.
        EXPECT_DOUBLE_EQ(arrays.minimum, std::min(FIRST * gain, (FIRST + n - 1) * gain));
    }
}

TEST_F(SpeedControlledTest, WaveformEndsWithoutMarkOrWhenRevolutionsDoNotFit)
{
    // No mark within a second of samples.
    DataProcessorTimeSpeedControled quiet;
    Driver driver(quiet, Waveform(1), 2);
    ASSERT_TRUE(driver.prepared);
    EXPECT_EQ(driver.Feed(std::vector<double>(static_cast<std::size_t>(CONTROLLED_FS) + 1024, 1.0)), 1);
    EXPECT_NE(driver.buffer->GetCurrentHeader().status & STATUS_NO_MARK, 0u);

    // One revolution longer than the capacity (2 s of samples per revolution).
    DataProcessorTimeSpeedControled slow;
    Driver second(slow, Waveform(1), 2);
    ASSERT_TRUE(second.prepared);
    // The period of 24576 samples exceeds the 16584 fed, so the mark at sample 5 opens a
    // revolution that none closes.
    const std::size_t period = static_cast<std::size_t>(CONTROLLED_FS) * 3;
    const std::size_t count = 2 * static_cast<std::size_t>(CONTROLLED_FS) + 200;
    const auto marks = Tacho(count, 5, period);
    EXPECT_EQ(second.Feed(Ramp(count), &marks), 1);
    EXPECT_NE(second.buffer->GetCurrentHeader().status & STATUS_NO_MARK, 0u);
    // The unfinished revolution still counts as a result, but one without lines.
    EXPECT_EQ(second.buffer->GetCurrentHeader().lineCount, 0);
}

TEST_F(SpeedControlledTest, OverallValueOfWholeRevolutionsOfASine)
{
    constexpr std::size_t PERIOD = 128;  // one sine period per revolution
    const double a = 1.5;
    struct Case {
        std::int32_t detector;
        double expected;
    };
    // Detector 0 is expected to give the RMS value, 1.5 / √2 ≈ 1.061, detectors 1 and 6 the
    // amplitude 1.5.
    const Case cases[] = {{0, a / std::sqrt(2.0)}, {1, a}, {6, a}};
    for (const Case& c : cases) {
        DataProcessorWidebandSpeedControled processor;
        Driver driver(processor, Overall(4, c.detector), 1);
        ASSERT_TRUE(driver.prepared) << c.detector;
        // A restart skips the rest of its block: the first mark comes in the second block.
        constexpr std::size_t FIRST = 600;
        // Marks fall at 600, 728 and so on to 1240; the fourth revolution closes at 1112.
        const std::size_t count = FIRST + PERIOD * 6;
        std::vector<double> x(count);
        for (std::size_t i = 0; i < count; ++i) {
            x[i] = a * std::sin(2.0 * std::numbers::pi * static_cast<double>(i) / PERIOD + 0.25);
        }
        const auto marks = Tacho(count, FIRST, PERIOD);
        EXPECT_EQ(driver.Feed(x, &marks), 1) << c.detector;
        const double gain = std::fabs(processor.GetAcGain(0));
        const double value = dynamic_cast<k6120::DataBufferStatic&>(*driver.buffer).Value();
        // The closing sample of the last revolution is in the block too: 4 periods + 1 sample.
        EXPECT_NEAR(value, c.expected * gain, 2e-3 * c.expected * gain) << c.detector;
    }
}

TEST_F(SpeedControlledTest, OverallRevolutionsAndCapacity)
{
    const std::pair<std::uint32_t, std::uint32_t> cases[] = {{0, 1}, {5, 5}, {25, 16}};
    for (const auto& [setting, revolutions] : cases) {
        DataProcessorWidebandSpeedControled processor;
        Driver driver(processor, Overall(setting, 0), 1);
        ASSERT_TRUE(driver.prepared);
        EXPECT_EQ(processor.GetRevolutions(), revolutions);
        // Two seconds of samples per revolution: 5 revolutions give 81920, 16 give 262144, so none
        // of these cases reaches the 819200 limit.
        EXPECT_EQ(processor.GetCapacity(), std::min<std::uint32_t>(revolutions * 2 * static_cast<std::uint32_t>(CONTROLLED_FS), 819200));
    }
    DataProcessorWidebandSpeedControled quiet;
    Driver driver(quiet, Overall(1, 0), 1);
    ASSERT_TRUE(driver.prepared);
    EXPECT_EQ(driver.Feed(std::vector<double>(static_cast<std::size_t>(CONTROLLED_FS) + 1024, 1.0)), 1);
    EXPECT_NE(driver.buffer->GetCurrentHeader().status & STATUS_NO_MARK, 0u);
}

TEST_F(SpeedControlledTest, SpeedValueFollowsTheRouterSpeedAndSkipsBlocksWithoutSpeed)
{
    k6120::DataCellTypeParam s;
    s.dataType = static_cast<k6120::DataType>(6);
    s.LoadKindDefaults();
    DataProcessorSpeed processor;
    // The speed kind reads the module's tacho, whatever its AC sensors measure.
    ASSERT_EQ(s.block.speed.unit, k6120::UNIT_RPM);
    Driver driver(processor, s, 6);
    ASSERT_TRUE(driver.prepared) << driver.status << " " << (driver.errors.empty() ? std::string() : platform::WideToUtf8(driver.errors.front()));
    const std::vector<double> block(256, 0.0);
    EXPECT_EQ(driver.Feed(block, nullptr, 256, 0.0), 0);  // no speed, no default: no value
    // One block with a speed gives one value: 25 Hz reads 1500 rpm.
    EXPECT_EQ(driver.Feed(block, nullptr, 256, 25.0), 1);
    const double at25 = dynamic_cast<k6120::DataBufferStatic&>(*driver.buffer).Value();
    EXPECT_EQ(driver.Feed(block, nullptr, 256, 50.0), 1);
    const double at50 = dynamic_cast<k6120::DataBufferStatic&>(*driver.buffer).Value();
    EXPECT_NEAR(at25, 25.0 * 60.0, 1e-9 * 1500.0);  // Hz of the tacho in rpm
    EXPECT_NEAR(at50, 2.0 * at25, 1e-9 * at50);
}

TEST_F(SpeedControlledTest, GapsGiveTheShaftPositionFromTheProbeAngles)
{
    auto& sensors = GetInstrument().GetModule(0)->channels.dcSensors;
    // Copies, not references, so the global sensor settings can be put back after the changes
    // below.
    const k6120::DcSensorSettings inputA = sensors[0];
    const k6120::DcSensorSettings inputB = sensors[1];
    sensors[0].angle = 90.0f;
    sensors[1].angle = 0.0f;
    // Proximity probes of 8 mV/µm: the inputs' mV become the gaps' µm.
    for (std::size_t i = 0; i < 2; ++i) {
        sensors[i].unit = k6120::UNIT_UM;
        sensors[i].sensitivity = 8.0f;
    }
    k6120::DataCellTypeParam s;
    s.dataType = static_cast<k6120::DataType>(16);
    s.LoadKindDefaults();
    std::uint32_t averages = 2;
    s.SetNumAvg(&averages);
    DataProcessorGaps processor;
    Driver driver(processor, s, 16);
    // Restored before the first assertion, so a failure can't leave changed sensors to later
    // tests. The driver's constructor has already prepared the inputs with the probe settings.
    sensors[0] = inputA;
    sensors[1] = inputB;
    ASSERT_TRUE(driver.prepared);
    auto& values = dynamic_cast<k6120::DataBufferGaps&>(*driver.buffer).Values();
    driver.timing.dc = {1.0, 2.0, 0.0, 0.0};
    EXPECT_EQ(driver.Feed(std::vector<double>(256, 0.0), nullptr, 256), 1);
    EXPECT_EQ(driver.buffer->GetCurrentHeader().averages, 1);
    driver.timing.dc = {3.0, 4.0, 0.0, 0.0};
    EXPECT_EQ(driver.Feed(std::vector<double>(256, 0.0), nullptr, 256), 1);
    EXPECT_EQ(driver.buffer->GetCurrentHeader().averages, 2);
    const double gapA = values[0];
    const double gapB = values[1];
    // The means of (1, 3) and (2, 4) after the channels' conversion.
    EXPECT_NE(gapA, gapB);
    // The means 2 and 3 mV become 0.25 and 0.375 µm at 8 mV/µm. Comparing the length of the pair,
    // about 0.451, leaves open which axis and sign each gap takes.
    EXPECT_NEAR(std::hypot(gapA, gapB), std::hypot(2.0, 3.0) / 8.0, 1e-12);
    // The last two values are the first two with the sign turned.
    EXPECT_NEAR(values[2], -gapA, 1e-12);
    EXPECT_NEAR(values[3], -gapB, 1e-12);
}
