#include "buffers/BufferKinds.hpp"
#include "buffers/IntervalClock.hpp"
#include "engine/AcqCoreGuiUtils.hpp"
#include "engine/HwModul.hpp"
#include "instrument/Instrument.hpp"
#include "instrument/InstrumentConfig.hpp"
#include "platform/Clock.hpp"
#include "platform/Event.hpp"
#include "platform/WideText.hpp"
#include "processors/ProcessorFactory.hpp"
#include "processors/RecordLinks.hpp"
#include "settings/DataCellTypeParam.hpp"
#include "sources/SignalSourceHw.hpp"
#include "tools/simfrontend/SimulatedFrontEnd.hpp"

#include "EngineTestBuffers.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

using k6120::DataBuffer;

namespace {

// Bounded waits of the tests: long enough for a loaded machine, never reached when all is well.
constexpr std::uint32_t READING_WAIT_MS = 60'000;
constexpr std::uint32_t NOT_TRIGGERED = 0x80000;

// 400 lines of 1600 Hz, two averages: a reading takes two blocks of 0.25 s.
std::unique_ptr<DataBuffer> ReadingSpectrumBuffer(const k6120::Unit& unit)
{
    return enginetest::MakeSpectrumBuffer(1, 0, unit, 2);
}

// Checks the condition every 10 ms until it holds or the bounded wait is over.
bool WaitFor(const std::function<bool()>& condition)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(READING_WAIT_MS);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// One engine module on the simulated front-end, driven without an engine: the test decides
// whether its steps are time-limited as in a run of several multiplexer steps.
class HwModulReadingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Four times real time: the host keeps up with the stream.
        device = enginetest::AddSimulatedFrontEnd(bus, 1, 4.0);
        slot = enginetest::HardwareSlot(1, true);
        savedApp = GetInstrument().GetCurrentApp();
        buffer = ReadingSpectrumBuffer(slot->channels.acSensors[0].unit);
    }
    void TearDown() override
    {
        module.Close();
        slot->channels = k6120::ChannelGroupSettings();
        slot->startMode = 0;
        GetInstrument().SetCurrentApp(savedApp);
        HwModul::SetRunUpSpeedWindow(true);
        platform::SetTickSourceForTest({});
    }

    // The spectrum's processor in the module, the end of initialisation; a result callback
    // counts stored readings.
    void Prepare(bool stepTimeLimited)
    {
        KM7Device::ErrorList errors;
        int code = -1;
        ASSERT_TRUE(module.Init(slot, false, 0, code, errors));
        std::unique_ptr<DataProcessor> made = CreateDataProcessor(*buffer, false);
        ASSERT_NE(made, nullptr);
        DataProcessor* processor = made.get();
        DataProcessor::ErrorList warnings;
        ASSERT_TRUE(made->Bind(*buffer, nullptr, code, errors, warnings, nullptr));
        ASSERT_TRUE(module.AddProcessor(made, code, errors));
        ASSERT_TRUE(module.EndInitialisation(nullptr, errors, nullptr));
        module.SetMultiplexed(stepTimeLimited);
        processor->AddResultCallback([this] {
            std::uint32_t status = 0;
            {
                std::lock_guard guard(buffer->Mutex());
                status = buffer->GetLiveHeader().status;
            }
            if ((status & NOT_TRIGGERED) != 0) {
                notTriggered.Set();
            }
            if (++results == 3) {
                threeResults.Set();
            }
        });
    }

    void Stop()
    {
        module.Stop(false, false);
        EXPECT_TRUE(module.WaitLoopEnded(READING_WAIT_MS));
    }

    simfrontend::SimulatedFrontEndBus bus;
    std::shared_ptr<simfrontend::SimulatedFrontEnd> device;
    ModuleSlot* slot = nullptr;
    std::int32_t savedApp = 0;
    std::unique_ptr<DataBuffer> buffer;
    HwModul module;
    std::atomic<int> results{0};
    platform::Event notTriggered;
    platform::Event threeResults;
};

}  // namespace

TEST(HwModulStepTimerTest, RunsOutByUnsignedTickDifference)
{
    struct Case {
        const char* name;
        platform::Tick start;
        std::uint32_t duration;
        platform::Tick now;
        bool over;
    };
    const Case cases[] = {
        {"just started", 1000, 5000, 1000, false},
        {"one tick short", 1000, 5000, 5999, false},
        {"exactly run out", 1000, 5000, 6000, true},
        {"no step time", 1000, 0, 1000, true},
        {"across the wrap of the tick", 0xFFFFFF00U, 0x200, 0x00000050U, false},
        {"run out across the wrap", 0xFFFFFF00U, 0x200, 0x00000100U, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HwModul::StepTimeOver(HwModul::StepTimer{c.start, c.duration}, c.now), c.over);
    }
}

TEST_F(HwModulReadingTest, AMissingTriggerIsReportedAfterTheWaitTimeOutAndMeasuringGoesOn)
{
    // External trigger from the tacho input, which gets no pulses.
    slot->channels.trigger.trig = 1;
    device->SetTachoSpeed(0.0);
    slot->channels.waitTrigTimeout = 1;
    slot->channels.mpxWaitTrigTimeout = 0;
    Prepare(false);
    ASSERT_TRUE(module.StartStep());
    ASSERT_TRUE(notTriggered.Wait(READING_WAIT_MS));
    // One second of 0.25 s blocks.
    EXPECT_EQ(module.GetTriggerLimitB(), 4);
    EXPECT_EQ(module.GetTriggerLimitA(), -1);
    // The report does not end the step: the next reading begins and waits for its trigger.
    const std::shared_ptr<InstrumentStatus> status = module.GetStatus();
    ASSERT_TRUE(WaitFor([&status] { return status->GetCounter() >= 2; }));
    EXPECT_TRUE(module.IsRunning());
    Stop();
}

// The module's block times drive the clock of continuous saving: the first block after the
// clock's start makes the first cut due, and each whole period of blocks the next one, on its
// mark. The front-end's blocks are the time of day (one time stamp in folder names).
TEST_F(HwModulReadingTest, BlockTimesDriveTheContinuousSavingClock)
{
    k6120::IntervalClock& clock = k6120::GetIntervalClock();
    struct Stopped {
        k6120::IntervalClock& clock;
        ~Stopped() { clock.Start(false, 0, 0, false); }
    } stopped{clock};
    constexpr std::int64_t SECOND = 10'000'000;
    clock.Start(true, 1ull << 40, SECOND, false);
    Prepare(false);
    ASSERT_TRUE(module.StartStep());
    ASSERT_TRUE(WaitFor([&clock] { return clock.IsFired(); })) << "no block time reached the clock";
    const std::uint64_t first = clock.CutTime();
    EXPECT_NE(first, 0u);
    EXPECT_EQ(clock.GetMode(), 0);
    clock.Acknowledge();
    ASSERT_TRUE(WaitFor([&clock] { return clock.IsFired(); })) << "a second of blocks made no cut";
    const std::uint64_t cut = clock.CutTime();
    EXPECT_GT(cut, first);
    EXPECT_EQ((cut - first) % SECOND, 0u) << "the cut is off the mark";
    EXPECT_GE(clock.LastTime(), cut);
    Stop();
}

TEST_F(HwModulReadingTest, AMissingTriggerEndsAStepOfAMultiplexedRun)
{
    slot->channels.trigger.trig = 1;
    device->SetTachoSpeed(0.0);
    slot->channels.waitTrigTimeout = 0;
    slot->channels.mpxWaitTrigTimeout = 2;
    slot->channels.mpxInterval = 0;
    Prepare(true);
    ASSERT_TRUE(module.StartStep());
    // The module ends its step by itself.
    ASSERT_TRUE(module.WaitLoopEnded(READING_WAIT_MS));
    EXPECT_EQ(module.GetTriggerLimitA(), 8);
    EXPECT_EQ(module.GetTriggerLimitB(), -1);
    EXPECT_TRUE(notTriggered.IsSet());
    EXPECT_EQ(module.GetReadingsStarted(), 1u);
}

TEST_F(HwModulReadingTest, AStepOfAMultiplexedRunLastsItsStepTime)
{
    std::atomic<platform::Tick> tick{5000};
    platform::SetTickSourceForTest([&tick] { return tick.load(); });
    slot->channels.trigger.trig = 0;
    // Below the device watchdog's 60 s, which counts the same ticks.
    slot->channels.mpxInterval = 30;
    Prepare(true);
    ASSERT_TRUE(module.StartStep());
    // Readings are done again and again while the step time has not passed.
    ASSERT_TRUE(threeResults.Wait(READING_WAIT_MS));
    EXPECT_TRUE(module.IsRunning());
    EXPECT_FALSE(module.WaitLoopEnded(0));
    tick = 5000 + 30'000;
    ASSERT_TRUE(module.WaitLoopEnded(READING_WAIT_MS));
    // Two averages a reading, a result after each.
    EXPECT_GE(module.GetReadingsStarted(), 2u);
}

TEST_F(HwModulReadingTest, TheRunUpAppStartsNoReadingOutsideTheSpeedWindow)
{
    GetInstrument().SetCurrentApp(3);
    // Far above any speed of the 25 Hz tacho, whatever its unit.
    slot->channels.trigger.runupMinSpeed = 1.0e7f;
    slot->channels.trigger.runupMaxSpeed = 2.0e7f;
    Prepare(false);
    ASSERT_TRUE(module.StartStep());
    const std::shared_ptr<InstrumentStatus> status = module.GetStatus();
    // After 2.5 s of blocks the status tells why nothing is measured.
    ASSERT_TRUE(WaitFor([&status] { return status->IsOutOfRange(); }));
    EXPECT_EQ(module.GetWaitingLimit(), 10);
    EXPECT_EQ(module.GetSpeedWindow(), (std::pair<double, double>{1.0e7, 2.0e7}));
    EXPECT_EQ(module.GetReadingsStarted(), 0u);
    EXPECT_EQ(results.load(), 0);
    EXPECT_FALSE(status->IsWaiting());
    Stop();
}

TEST_F(HwModulReadingTest, TheOnlineProgramMeasuresAtAnySpeedAlsoInTheRunUpApp)
{
    GetInstrument().SetCurrentApp(3);
    HwModul::SetRunUpSpeedWindow(false);
    slot->channels.trigger.runupMinSpeed = 1.0e7f;
    slot->channels.trigger.runupMaxSpeed = 2.0e7f;
    Prepare(false);
    ASSERT_TRUE(module.StartStep());
    ASSERT_TRUE(threeResults.Wait(READING_WAIT_MS));
    EXPECT_EQ(module.GetSpeedWindow().first, 0.0);
    EXPECT_FALSE(module.GetStatus()->IsOutOfRange());
    Stop();
}

TEST_F(HwModulReadingTest, ARunUpEndsAfterItsMaximumNumberOfReadings)
{
    GetInstrument().SetCurrentApp(3);
    const int saved = instrumentConfig.runupGlobals.maxReadings;
    instrumentConfig.runupGlobals.maxReadings = 2;
    Prepare(false);
    ASSERT_TRUE(module.StartStep());
    // The reading begun beyond the maximum is finished, then the step ends by itself.
    const bool ended = module.WaitLoopEnded(READING_WAIT_MS);
    instrumentConfig.runupGlobals.maxReadings = saved;
    ASSERT_TRUE(ended);
    EXPECT_EQ(module.GetReadingsStarted(), 3u);
    std::lock_guard guard(buffer->Mutex());
    EXPECT_EQ(buffer->GetLiveHeader().status, 0u);
    EXPECT_EQ(buffer->GetLiveHeader().averages, 2);
}

TEST_F(HwModulReadingTest, TheSpeedCheckMeasuresItsChannelAndSettlesFirst)
{
    const Tools::SpeedCheckSettings saved = instrumentConfig.speedCheck;
    instrumentConfig.speedCheck.use = true;
    instrumentConfig.speedCheck.channel = 1;
    instrumentConfig.speedCheck.resolutionHz = 0.5;
    simfrontend::ChannelSignal signal;
    signal.amplitude = 1.0e6;
    signal.frequency = 40.0;
    signal.noise = 0.0;
    device->SetSignal(1, signal);
    Prepare(false);
    ASSERT_NE(module.GetSpeedCheck(), nullptr);
    EXPECT_EQ(module.GetSpeedCheck()->GetChannel(), 1);
    ASSERT_TRUE(module.StartStep());
    const bool measured = threeResults.Wait(READING_WAIT_MS);
    Stop();
    instrumentConfig.speedCheck = saved;
    ASSERT_TRUE(measured);
    double value = 0.0;
    double settling = 0.0;
    ASSERT_TRUE(HwModul::SpeedCheckHolders::Get(&value, &settling));
    EXPECT_NEAR(value, 40.0, 0.5);
    // Two seconds of time constant: eight blocks of 0.25 s at least are skipped before measuring.
    EXPECT_NEAR(settling, 2.0, 1e-9);
    EXPECT_GE(module.GetSkippedBlocks(), 8u);
    module.Close();
    EXPECT_FALSE(HwModul::SpeedCheckHolders::Get(nullptr, nullptr));
}

// A module whose start mode waits a period between readings tells its status, once it has waited
// past its waiting limit, what starts the next reading, how long it waited and the period; the
// display shows it.
TEST_F(HwModulReadingTest, AModuleWaitingForItsPeriodTellsTheDisplay)
{
    slot->startMode = 3;
    slot->channels.trigger.runupTime = 60.0f;
    Prepare(false);
    ASSERT_TRUE(module.StartStep());
    const std::shared_ptr<InstrumentStatus> status = module.GetStatus();
    const auto source = MakeStatusProgressSource(status);
    ModuleProgressState state;
    ASSERT_TRUE(WaitFor([&] {
        state = source->Read();
        return state.retrigWait;
    }));
    // The period holds the next reading back (a reading may have run when the wait began).
    EXPECT_GE(results.load(), 1);
    EXPECT_LE(results.load(), 2);
    EXPECT_EQ(state.retrigMode, 3);
    EXPECT_EQ(state.retrigInterval, 60);
    EXPECT_GE(state.retrigElapsed, 0);
    EXPECT_LT(state.retrigElapsed, 60);
    EXPECT_FALSE(state.trigWait);
    // The display's next update (each block changes the time waited).
    AcqCoreGuiUtils::Open({MakeStatusProgressSource(status)}, false, false);
    ModuleWindowText window;
    EXPECT_TRUE(WaitFor([&] {
        AcqCoreGuiUtils::Get()->OnTimer();
        window = AcqCoreGuiUtils::Get()->GetWindows()[0];
        return window.shown;
    }));
    AcqCoreGuiUtils::Close();
    Stop();
    EXPECT_EQ(window.title, L"Waiting for time retrig");
    EXPECT_TRUE(window.text.ends_with(L" s / 60 s")) << platform::WideToUtf8(window.text);
}

namespace {

// A recording into a project of the test's own: the writer counts the blocks it takes and is
// done once it has taken `doneAfter` of them (0: never, a record without a length).
struct CountingRecord {
    struct Project : IRecorderProject {
        int Open(const std::wstring&, const std::wstring&) override { return 0; }
        bool SetTrigger(const k6120::RecordTrigger*) override { return true; }
        bool SetSpeed(const k6120::RecordSettings*) override { return true; }
    };
    struct Writer : IRecordWriter {
        explicit Writer(CountingRecord& record) : record(record) {}
        bool Setup(const RecordWriterSetup&) override { return true; }
        bool SetProject(IRecorderProject* p) override { return p != nullptr; }
        bool Process(const RecordBlockView&) override
        {
            ++record.blocks;
            return true;
        }
        bool IsDone() const override { return record.doneAfter > 0 && record.blocks >= record.doneAfter; }
        void WriteTail() override {}
        void Free() override {}
        std::int64_t GetRecordedTime() const override { return record.blocks; }
        int GetLastError() const override { return 0; }
        CountingRecord& record;
    };

    explicit CountingRecord(int doneAfter) : doneAfter(doneAfter)
    {
        k6120::DataCellTypeParam s;
        s.dataType = k6120::DATA_TYPE_RECORD;
        s.baseDataType = k6120::DATA_TYPE_RECORD;
        s.LoadKindDefaults();
        s.block.record.signalSource.acEnabled = {1, 0, 0, 0};
        buffer = DataBuffer::CreateByType(s.dataType, 3, s);
        buffer->GetLiveSettings() = s;
        buffer->GetDefinition().id = 2;
        // Written in place into the buffer's project, as the recorder app does.
        dynamic_cast<k6120::DataBufferRecord&>(*buffer).recorder = &project;
        writer = GetRecordHooks().NewRecordWriter.Register(
            [this]() -> std::unique_ptr<IRecordWriter> { return std::make_unique<Writer>(*this); });
    }

    const int doneAfter;
    std::atomic<int> blocks{0};
    Project project;
    std::unique_ptr<DataBuffer> buffer;
    utils::HookRegistration writer;
};

// The module with the given measurements, measuring in `startMode`.
class HwModulRecordingTest : public HwModulReadingTest {
protected:
    void TearDown() override
    {
        // The module's processor points into the record until the module is closed.
        module.Close();
        recording.reset();
        HwModulReadingTest::TearDown();
    }
    CountingRecord& MakeRecord(int doneAfter)
    {
        recording = std::make_unique<CountingRecord>(doneAfter);
        return *recording;
    }
    void Prepare(std::uint32_t startMode, std::initializer_list<DataBuffer*> buffers)
    {
        slot->startMode = startMode;
        KM7Device::ErrorList errors;
        int code = -1;
        ASSERT_TRUE(module.Init(slot, false, 0, code, errors));
        for (DataBuffer* b : buffers) {
            std::unique_ptr<DataProcessor> made = CreateDataProcessor(*b, false);
            ASSERT_NE(made, nullptr);
            DataProcessor::ErrorList warnings;
            ASSERT_TRUE(made->Bind(*b, nullptr, code, errors, warnings, nullptr));
            ASSERT_TRUE(module.AddProcessor(made, code, errors));
        }
        ASSERT_TRUE(module.EndInitialisation(nullptr, errors, nullptr));
    }

    std::unique_ptr<CountingRecord> recording;
};

}  // namespace

// A module that records and measures nothing else ends its step by itself once the record's
// length is in; it takes no block past it.
TEST_F(HwModulRecordingTest, ARecordingAloneEndsTheStepWhenItsLengthIsIn)
{
    CountingRecord& record = MakeRecord(4);
    ASSERT_NO_FATAL_FAILURE(Prepare(0, {record.buffer.get()}));
    ASSERT_TRUE(module.StartStep());
    ASSERT_TRUE(module.WaitLoopEnded(READING_WAIT_MS)) << "the step did not end after " << record.blocks.load() << " blocks";
    EXPECT_EQ(record.blocks.load(), 4);
    EXPECT_FALSE(module.GetStatus()->IsStoppedByRequest());
}

// Without a length the recording goes on until it is stopped.
TEST_F(HwModulRecordingTest, ARecordingWithoutALengthGoesOnUntilStopped)
{
    CountingRecord& record = MakeRecord(0);
    ASSERT_NO_FATAL_FAILURE(Prepare(0, {record.buffer.get()}));
    ASSERT_TRUE(module.StartStep());
    ASSERT_TRUE(WaitFor([&record] { return record.blocks.load() >= 8; }));
    EXPECT_TRUE(module.IsRunning());
    EXPECT_FALSE(module.WaitLoopEnded(0));
    Stop();
}

// Beside other measurements the recording changes nothing about the end of the step: a single
// reading ends it while the record goes on...
TEST_F(HwModulRecordingTest, BesideASingleReadingTheStepEndsWithTheReading)
{
    CountingRecord& record = MakeRecord(0);
    ASSERT_NO_FATAL_FAILURE(Prepare(0, {buffer.get(), record.buffer.get()}));
    ASSERT_TRUE(module.StartStep());
    ASSERT_TRUE(module.WaitLoopEnded(READING_WAIT_MS)) << "the single reading did not end the step";
    EXPECT_EQ(module.GetReadingsStarted(), 1u);
    EXPECT_GT(record.blocks.load(), 0);
}

// ...and a record whose length is in does not end continuous readings.
TEST_F(HwModulRecordingTest, AFinishedRecordDoesNotEndContinuousReadings)
{
    CountingRecord& record = MakeRecord(2);
    ASSERT_NO_FATAL_FAILURE(Prepare(1, {buffer.get(), record.buffer.get()}));
    ASSERT_TRUE(module.StartStep());
    ASSERT_TRUE(WaitFor([this, &record] { return record.blocks.load() >= 2 && module.GetReadingsStarted() >= 3; }));
    EXPECT_TRUE(module.IsRunning());
    EXPECT_FALSE(module.WaitLoopEnded(0));
    EXPECT_EQ(record.blocks.load(), 2);
    Stop();
}
