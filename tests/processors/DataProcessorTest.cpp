/*
 * Exercises the reading cycle that DataProcessor gives its subclasses, and the TriggerGate beside
 * it. The fixture binds a minimal subclass to a spectrum buffer, and the tests drive it by hand:
 * BeginReading opens a reading or refuses it, ProcessSample counts averages, AfterBlock closes a
 * block and StopReading ends a reading early. Results are judged mainly by the buffer's live
 * header and block counter. Time comes from a fake clock that moves only when a test advances it.
 * Some switches are static or global, so a test that changes one must see it put back.
 */
#include "buffers/BufferKinds.hpp"
#include "instrument/Instrument.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "processors/DataProcessor.hpp"
#include "settings/DataCellTypeParam.hpp"
#include "text/TextCatalogue.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using k6120::DataBuffer;

namespace {

// A kind whose reading takes `target` samples, each one an average.
class CountingProcessor : public DataProcessor {
public:
    bool Attach(DataBuffer&, int&, ErrorList&, ErrorList&) override { return true; }
    bool Prepare(ChannelRouter&) override { return true; }
    void RestartAveraging() override { ++restarts; }
    void FreeWorkArrays() override {}
    std::uint32_t ProgressCount() const override { return progress; }
    void ProcessSample() override
    {
        if (IsComplete()) {
            return;
        }
        // The count is kept in the header, so it reaches the buffer with the result. With target 2
        // the first sample leaves 1 and the reading open, the second makes 2 and stores.
        GetHeader().averages += 1;
        if (GetHeader().averages >= target) {
            // The lock covers the status merge and the store together, so whoever reads the buffer
            // under the same mutex does not meet a half-written block.
            std::lock_guard guard(GetBuffer()->Mutex());
            MergeChannelStatus();
            m_readingComplete = 1;
            StoreResult(true, false);
        }
    }
    int target = 2;
    int restarts = 0;
    std::uint32_t progress = 0;
};

class ProcessorFakeTiming : public DataProcessorTiming {
public:
    void GetTiming(std::uint64_t& t, std::int32_t& bias) const override
    {
        t = time;
        bias = 60;
    }
    double GetChannelSpeed(std::uint32_t) const override { return 25.0; }
    const ProcessorChannelStatus& GetChannelStatus() const override { return status; }
    double GetDcValue(std::uint32_t) const override { return 0.0; }
    // Counted in steps of 100 ns, so 10'000'000 make a second.
    std::uint64_t time = 133'000'000'000'000'000ULL;
    ProcessorChannelStatus status;
};

class DataProcessorTest : public ::testing::Test {
protected:
    // The order matters: the instrument must have its module before the settings take the sensor's
    // unit from it, and the point id has to be in the definition before Bind copies it into the
    // header.
    void SetUp() override
    {
        GetInstrument().InitCnt(1, 1);
        k6120::DataCellTypeParam settings;
        settings.dataType = k6120::DATA_TYPE_SPEC;
        settings.LoadKindDefaults();
        settings.block.spectrum.lines = 400;
        settings.block.spectrum.unit = GetInstrument().GetModule(0)->channels.acSensors[0].unit;
        buffer = DataBuffer::CreateByType(4, 1, settings);
        buffer->GetLiveSettings() = settings;
        buffer->GetDefinition().id = 7;
        ASSERT_TRUE(Bind());
    }
    // These three outlive the fixture, so a value left by one test would change how later
    // processors end a reading or count down.
    void TearDown() override
    {
        DataProcessor::SetStatusCheckFlag(false);
        DataProcessor::SetCountdownAvailable(true);
        globals.minimalMeasCountDownGraph = 4;
    }

    // Also called again by the countdown test, because the countdown is worked out during binding.
    // Status and errors stay in members for the tests to look at; warnings are dropped.
    bool Bind()
    {
        DataProcessor::ErrorList warnings;
        return processor.Bind(*buffer, nullptr, status, errors, warnings, nullptr);
    }

    // Declared before the processor and therefore destroyed after it, as the bound processor keeps
    // a pointer to the buffer.
    std::unique_ptr<DataBuffer> buffer;
    CountingProcessor processor;
    ProcessorFakeTiming timing;
    int status = -1;
    DataProcessor::ErrorList errors;
};

}  // namespace

TEST(TriggerGateTest, OpensOnTheEventOrAfterItsDelay)
{
    TriggerGate gate;
    gate.Setup(false, 0, 100);
    gate.Update(false);
    EXPECT_FALSE(gate.IsOpen());
    gate.Update(true);
    EXPECT_TRUE(gate.IsOpen());

    // -10 % of 100 steps: the gate opens on the 11th step after the event.
    gate.Setup(false, -10, 100);
    EXPECT_EQ(gate.delay, 10u);
    gate.Update(true);
    // The check comes before the update, so the gate is seen closed after 0 to 9 updates past the
    // event. The last pass makes the tenth update and the call after the loop the eleventh.
    for (int i = 0; i < 10; ++i) {
        EXPECT_FALSE(gate.IsOpen()) << i;
        gate.Update(false);
    }
    gate.Update(false);
    EXPECT_TRUE(gate.IsOpen());
    // The delay never reaches the block's end.
    gate.Setup(false, -400, 100);
    // 400 % of 100 steps would be 400; the delay is held to the last step, 99.
    EXPECT_EQ(gate.delay, 99u);
    gate.Setup(true, 0, 100);
    EXPECT_TRUE(gate.IsOpen());
}

TEST_F(DataProcessorTest, BindingWritesTheFreshHeaderAndChecksTheModule)
{
    EXPECT_EQ(status, 0);
    EXPECT_EQ(processor.GetBuffer(), buffer.get());
    EXPECT_EQ(processor.GetHeader().status, 0x40000u);
    EXPECT_EQ(processor.GetHeader().pointId, 7u);
    EXPECT_EQ(processor.GetHeader().speedUnit, 13);
    EXPECT_EQ(processor.GetLineCount(), static_cast<std::uint32_t>(k6120::SettingsLineCount(buffer->GetLiveSettings())));
    ASSERT_EQ(processor.GetAcChannels().size(), 1u);

    // A channel of a module the instrument does not have.
    std::uint8_t channel = 9;
    buffer->GetLiveSettings().SetChannel(&channel);
    CountingProcessor other;
    DataProcessor::ErrorList warnings;
    errors.clear();
    EXPECT_FALSE(other.Bind(*buffer, nullptr, status, errors, warnings, nullptr));
    EXPECT_EQ(status, 3);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], texts::Messages.IncorrectChannels);
    EXPECT_EQ(other.GetBuffer(), nullptr);
}

TEST_F(DataProcessorTest, AReadingCountsItsAveragesAndHandsTheHeaderOver)
{
    processor.BeginReading(&timing);
    EXPECT_FALSE(processor.IsComplete());
    processor.ProcessSample();
    // The end of a block does not end the reading: the one average so far is carried on to the
    // next sample.
    processor.AfterBlock();
    EXPECT_FALSE(processor.IsComplete());
    processor.ProcessSample();
    EXPECT_TRUE(processor.IsComplete());
    const k6120::BlockHeader& stored = buffer->GetLiveHeader();
    EXPECT_EQ(stored.averages, 2);
    EXPECT_EQ(stored.status, 0u);
    EXPECT_EQ(stored.timeStamp, timing.time);
    EXPECT_EQ(stored.modulePosition, 60);
    EXPECT_TRUE(processor.IsResultReady());
    EXPECT_EQ(processor.GetReadingsDone(), 1u);
}

TEST_F(DataProcessorTest, ControlButtonsGateReadings)
{
    // With button control on, a begin without a press is finished at once and marked by 0x100000
    // in the buffer's header, so samples that follow find nothing to do.
    processor.SetButtonControl(1);
    processor.BeginReading(&timing);
    EXPECT_TRUE(processor.IsComplete());
    EXPECT_TRUE(processor.WasBlocked());
    EXPECT_EQ(buffer->GetLiveHeader().status, 0x100000u);

    // One press lets exactly one reading begin.
    processor.OnOneReadingButton();
    processor.BeginReading(&timing);
    EXPECT_FALSE(processor.IsComplete());
    EXPECT_FALSE(processor.WasBlocked());
    processor.ProcessSample();
    processor.ProcessSample();
    EXPECT_TRUE(processor.IsComplete());
    processor.BeginReading(&timing);
    EXPECT_TRUE(processor.WasBlocked());

    // An all-readings state opens readings until its end time, which has passed here.
    processor.OnAllReadingsButton(1, 0);
    EXPECT_EQ(processor.IsAllReadingsActive(), 0u);
}

TEST_F(DataProcessorTest, ChannelFaultsEndTheReadingWithTheirBits)
{
    struct Case {
        const char* name;
        bool faultA;
        bool faultB;
        bool statusCheck;
        bool ends;
        std::uint32_t bits;
    };
    // faultB gives bit 0x1 and ends the reading; faultA gives 0x4 and ends it while the status
    // check is off. With the check on the reading stays open, so there is no finished header to
    // compare.
    const Case cases[] = {
        {"overload ends the reading", false, true, false, true, 0x1},
        {"sensor fault ends it without the status check", true, false, false, true, 0x4},
        {"sensor fault with the status check goes on", true, false, true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DataProcessor::SetStatusCheckFlag(c.statusCheck);
        processor.StopReading(0);
        processor.BeginReading(&timing);
        ASSERT_FALSE(processor.IsComplete());
        ProcessorChannelStatus faults;
        faults.faultA[0] = c.faultA;
        faults.faultB[0] = c.faultB;
        processor.UpdateChannelStatus(faults);
        EXPECT_EQ(processor.IsComplete(), c.ends);
        if (c.ends) {
            EXPECT_EQ(buffer->GetLiveHeader().status & 0x3f, c.bits);
        }
    }
}

TEST_F(DataProcessorTest, AClosedRetriggerGroupBlocksTheBegin)
{
    auto record = std::make_shared<DataProcessor::RetrigRecord>();
    record->group = 3;
    processor.SetRetrigRecord(record);
    record->open = false;
    processor.BeginReading(&timing);
    EXPECT_TRUE(processor.IsComplete());
    record->open = true;
    processor.BeginReading(&timing);
    EXPECT_FALSE(processor.IsComplete());
    // Releasing closes the group for the next begin and enters the releasing point's id, 7 from
    // the fixture.
    processor.ReleaseRetrig();
    EXPECT_FALSE(record->open);
    EXPECT_EQ(record->measurement, 7u);
}

TEST_F(DataProcessorTest, AStopWithoutAverageKeepsAnEqualStoredBlock)
{
    processor.BeginReading(&timing);
    processor.ProcessSample();
    processor.ProcessSample();
    // The first stop puts 0x8000 in the stored status; only then has the second stop an equal
    // block to be compared with.
    processor.StopReading(0x8000);
    const int blocks = buffer->GetBlockCounter();
    const std::uint64_t stamp = buffer->GetLiveHeader().timeStamp;
    // The same stop again: no average, equal status and speed, so the block only counts.
    timing.time += 10'000;
    // The clock is one millisecond on: far below the one-second limit, yet enough that a rewritten
    // header would show another stamp.
    processor.StopReading(0x8000);
    EXPECT_EQ(buffer->GetBlockCounter(), blocks + 1);
    EXPECT_EQ(buffer->GetLiveHeader().timeStamp, stamp);
    EXPECT_EQ(buffer->GetLiveHeader().status, 0x8000u);

    // The server program stores the reading when the kept block is a second old or more.
    DataProcessor::SetFreshBlocksOnly(true);
    // Exactly one second after the kept stamp, the youngest age that already counts as old.
    timing.time = stamp + 10'000'000;
    processor.StopReading(0x8000);
    // TearDown does not reset this flag, so it goes back here.
    DataProcessor::SetFreshBlocksOnly(false);
    EXPECT_EQ(buffer->GetLiveHeader().timeStamp, timing.time);
}

TEST_F(DataProcessorTest, ThresholdAndSpeedSourceLinksMakeADependency)
{
    auto other = DataBuffer::CreateByType(4, 1, buffer->GetLiveSettings());
    other->GetLiveSettings() = buffer->GetLiveSettings();
    other->GetDefinition().id = 9;
    CountingProcessor second;
    DataProcessor::ErrorList warnings;
    ASSERT_TRUE(second.Bind(*other, nullptr, status, errors, warnings, nullptr));
    EXPECT_FALSE(second.IsDependentOn(processor));
    EXPECT_FALSE(processor.IsDependentOn(second));

    // The threshold id names the other point.
    other->GetMeasSettings().thresholdMeasId = 7;
    // The id was set after Bind and still counts, so the link is looked up when the question is
    // asked. It runs one way, from the point that names the threshold to the one named.
    EXPECT_TRUE(second.IsDependentOn(processor));
    EXPECT_FALSE(processor.IsDependentOn(second));
    other->GetMeasSettings().thresholdMeasId = 0;

    // A speed source fed by the other processor.
    struct FedSource : ProcessorSpeedSource {
        const DataProcessor* feeder = nullptr;
        double GetSpeed(std::uint32_t) const override { return 0.0; }
        const DataProcessor* GetFeeder() const override { return feeder; }
    };
    auto source = std::make_shared<FedSource>();
    source->feeder = &processor;
    second.SetSpeedSource(source);
    EXPECT_TRUE(second.IsDependentOn(processor));
}

// A compound whose one child averages by time and needs three readings: each block completes at
// most one reading of the child, however the compound's own step and its children's interleave.
TEST_F(DataProcessorTest, ACompoundStepsEachChildOncePerBlock)
{
    struct Pair : DataProcessorCompound {
        bool Attach(DataBuffer&, int&, ErrorList&, ErrorList&) override { return true; }
        bool Prepare(ChannelRouter&) override { return true; }
        void FreeWorkArrays() override {}
        void Combine() override {}
    };
    auto childBuffer = DataBuffer::CreateByType(4, 1, buffer->GetLiveSettings());
    childBuffer->GetLiveSettings() = buffer->GetLiveSettings();
    childBuffer->GetDefinition().id = 8;
    auto owned = std::make_unique<CountingProcessor>();
    CountingProcessor& child = *owned;
    DataProcessor::ErrorList warnings;
    ASSERT_TRUE(child.Bind(*childBuffer, nullptr, status, errors, warnings, nullptr));
    // Out of reach, so that only the averaging time can end a reading.
    child.target = 1000;
    child.SetRequiredReadings(3);
    const std::int64_t second = 10'000'000;
    child.SetAveragingTime(second, 1);
    Pair compound;
    compound.AddChild(std::move(owned));

    compound.BeginReading(&timing);
    ASSERT_FALSE(child.IsComplete());
    compound.ProcessSample();
    // The full averaging time passes before the block ends, so AfterBlock finds the reading due.
    // The exact counts below would be exceeded if the child completed twice in a block.
    timing.time += second;
    compound.AfterBlock();
    EXPECT_EQ(child.GetReadingsDone(), 1u);
    EXPECT_EQ(childBuffer->GetBlockCounter(), 1);

    // The next block reopens the reading and takes the second one.
    compound.ProcessSample();
    timing.time += second;
    compound.AfterBlock();
    EXPECT_EQ(child.GetReadingsDone(), 2u);
    compound.ClearChildren();
}

// Binding sets the countdown up: a spectrum divides its progress by its averages, and a reading
// expected to last at least the configured minimum publishes the countdown after every block.
TEST_F(DataProcessorTest, BindingSetsTheCountdownOfLongReadingsUp)
{
    std::uint32_t averages = 4;
    buffer->GetLiveSettings().SetNumAvg(&averages);
    const double expected = buffer->GetAveragingSpan(buffer->GetLiveSettings());
    ASSERT_GT(expected, 0.0);
    struct Case {
        const char* name;
        int minimum;
        bool available;
        bool on;
    };
    // The minimum is an integer and the span need not be. For a span of 3.2 the first case asks
    // for 3, which is reached, and the second for 5, which is not. A minimum of 0 is reached by
    // any positive span, so in the third case only the availability flag keeps the countdown off.
    const Case cases[] = {
        {"expected time reaches the minimum", static_cast<int>(std::floor(expected)), true, true},
        {"shorter than the minimum", static_cast<int>(std::ceil(expected)) + 1, true, false},
        {"no countdown in the server program", 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both must be set before Bind, which decides on the countdown.
        globals.minimalMeasCountDownGraph = c.minimum;
        DataProcessor::SetCountdownAvailable(c.available);
        ASSERT_TRUE(Bind());
        EXPECT_EQ(processor.IsProgressEnabled(), c.on);
        // The graphs read the countdown from the buffer.
        EXPECT_EQ(buffer->IsLongMeasurement(), c.on);
        EXPECT_EQ(processor.GetAveragingUnit(), 4.0);
        // A span below the minimum is still kept as the expected duration; only an unavailable
        // countdown makes it 0.
        EXPECT_DOUBLE_EQ(processor.GetExpectedDuration(), c.available ? expected : 0.0);
        processor.target = 1000;
        processor.progress = 10;
        processor.BeginReading(&timing);
        processor.AfterBlock();
        // 10 / 4 rounds to 3.
        EXPECT_EQ(processor.GetCountdownValue(), c.on ? 3u : 0u);
        EXPECT_EQ(buffer->GetProgressValue(), c.on ? 3 : 0);
        EXPECT_DOUBLE_EQ(processor.GetProgressRatio(), c.on ? 2.5 : 0.0);
        processor.StopReading(0x8000);
    }
}
