#include "buffers/BufferKinds.hpp"
#include "buffers/MeasuringFlags.hpp"
#include "engine/AcqCore.hpp"
#include "engine/HwModul.hpp"
#include "instrument/Instrument.hpp"
#include "instrument/InstrumentConfig.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "platform/Event.hpp"
#include "processors/ProcessorFactory.hpp"
#include "settings/DataCellTypeParam.hpp"
#include "sources/BlockDecoder.hpp"
#include "sources/SignalSourceHw.hpp"
#include "tools/simfrontend/SimulatedFrontEnd.hpp"
#include "utils/LogCapture.hpp"

#include "EngineTestBuffers.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

using k6120::DataBuffer;

namespace {

// Bounded waits: far beyond what a loaded machine needs, never reached when all is well.
constexpr std::uint32_t PACING_WAIT_MS = 20'000;

bool WaitFor(const std::function<bool()>& condition)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(PACING_WAIT_MS);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// 400 lines of 1600 Hz, two averages.
std::unique_ptr<DataBuffer> SpectrumBuffer(const k6120::Unit& unit)
{
    return enginetest::MakeSpectrumBuffer(1, 0, unit, 2);
}

RecordInfo OneChannelHeader()
{
    RecordInfo h;
    h.sampleRate = 32768;
    h.acOn = {1, 0, 0, 0};
    return h;
}

// A device block of a constant signal with its block number.
std::vector<std::uint8_t> MakeBlock(const RecordInfo& header, int number)
{
    const int channels = RecordFormat::GetChannelCount(header);
    std::vector<std::uint8_t> block(static_cast<std::size_t>(RecordFormat::GetBlockSize(header)), 0);
    std::size_t at = 0;
    for (int g = 0; g < RECORD_GROUPS_PER_BLOCK; ++g) {
        for (int f = 0; f < BLOCK_FRAMES_PER_GROUP * channels; ++f, at += 3) {
            WriteSample(&block[at], 100'000.0);
        }
        ++at;  // tacho byte
    }
    WriteTrailer(&block[at], static_cast<std::uint8_t>(number), 0, {0, 0, 0, 0});
    return block;
}

// A software source (no reading thread) that hands out blocks for as long as it is asked;
// `restarts` tells whether it counts as a file-like source that starts over by itself.
class EndlessSource : public SignalSource {
public:
    explicit EndlessSource(bool restarts) : m_restarts(restarts) { SetName(L"ENDLESS"); }
    bool RestartAfterEnd() const override { return m_restarts; }
    bool Connect() override { return true; }
    bool Disconnect() override { return true; }
    bool SetSetup(const DeviceSetup&) override { return true; }
    bool Setup() override
    {
        GetHeader() = OneChannelHeader();
        return true;
    }
    bool StartTransfer(int) override
    {
        m_next = 0;
        return true;
    }
    bool StopTransfer() override { return true; }
    bool GetBlock(const std::uint8_t*& block, std::uint32_t& length) override
    {
        m_block = MakeBlock(GetHeader(), m_next++);
        ++taken;
        block = m_block.data();
        length = static_cast<std::uint32_t>(m_block.size());
        return true;
    }
    std::atomic<int> taken{0};

protected:
    bool ReadBlock(std::uint8_t*, std::uint32_t) override { return false; }
    bool OnReadingStart() override { return false; }
    void OnReadingStop() override {}
    bool WaitWhenFull() override { return false; }

private:
    bool m_restarts;
    int m_next = 0;
    std::vector<std::uint8_t> m_block;
};

// One engine module measuring a spectrum, driven without an engine.
class EnginePacingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SignalSourceHw::ResetConnectionTableForTest();
        instrumentConfig.multiplexer.port = -1;
        globals.remeasuring = false;
        savedRealTime = globals.recPlaySpeed;
        GetInstrument().InitCnt(1, 1);
        slot = GetInstrument().GetModule(0);
        slot->channels = k6120::ChannelGroupSettings();
        slot->kind = SourceKind::Hardware;
        // Readings follow each other until the module is stopped.
        slot->startMode = 1;
        buffer = SpectrumBuffer(slot->channels.acSensors[0].unit);
    }
    void TearDown() override
    {
        module.Close();
        k6120::SetGlobalPause(false);
        k6120::SetStopMeasuringRequest(false);
        globals.remeasuring = true;
        globals.recPlaySpeed = savedRealTime;
        slot->kind = SourceKind::Hardware;
        slot->startMode = 0;
    }

    // The spectrum's processor in the module; `onResult` runs on the measuring thread after
    // every stored reading.
    void Prepare(std::function<void()> onResult = {})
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
        processor->AddResultCallback([this, onResult = std::move(onResult)] {
            ++results;
            if (onResult) {
                onResult();
            }
        });
    }

    // The slot reads an endless software source.
    utils::HookRegistration UseEndlessSource(bool restarts)
    {
        slot->kind = SourceKind::Demo;
        return KM7Device::RegisterSourceKind(static_cast<int>(SourceKind::Demo), [this, restarts](ModuleSlot&) {
            auto made = std::make_unique<EndlessSource>(restarts);
            source = made.get();
            return std::unique_ptr<SignalSource>(std::move(made));
        });
    }

    km7test::LogCapture log;
    ModuleSlot* slot = nullptr;
    int savedRealTime = 1;
    std::unique_ptr<DataBuffer> buffer;
    HwModul module;
    EndlessSource* source = nullptr;
    std::atomic<int> results{0};
};

}  // namespace

// A live front-end that streams faster than the host takes its blocks fills the source's ring;
// reading then ends. The run must end with the read error, not as if it had finished.
TEST_F(EnginePacingTest, ALiveSourceWhoseRingOverflowsEndsTheRunWithTheReadError)
{
    simfrontend::SimulatedFrontEndBus bus;
    auto device = bus.Add("KM7", "SIM00001");
    // Not paced: the front-end sends as fast as it is read.
    device->SetPace(0.0);
    platform::Event readingEnded;
    // The first reading holds the measuring thread until the full ring has ended the reading.
    Prepare([this, &readingEnded] {
        if (results == 1) {
            SignalSource* s = module.GetSource();
            if (WaitFor([s] { return !s->IsThreadRunning(); })) {
                readingEnded.Set();
            }
        }
    });
    ASSERT_TRUE(module.StartStep());
    ASSERT_TRUE(readingEnded.Wait(PACING_WAIT_MS));
    // The blocks already in the ring are measured; then the loop ends by itself.
    ASSERT_TRUE(module.WaitLoopEnded(3 * PACING_WAIT_MS));
    EXPECT_EQ(module.GetStatus()->GetErrorCode(), SOURCE_STATUS_READ);
    EXPECT_EQ(module.GetStatus()->GetErrorText(), L"input buffer full");
    EXPECT_GE(log.Count("input buffer full"), 1);
    EXPECT_GT(results.load(), 1);
    module.StopMeasLoop();
}

// Files and software sources that start over by themselves are paced to real time when the
// configuration asks for it; a live device never is.
TEST_F(EnginePacingTest, OnlySourcesThatStartOverArePacedAndOnlyWhenRealTimeIsSet)
{
    struct Case {
        const char* name;
        bool restarts;
        int realTime;
        bool paced;
    };
    const Case cases[] = {
        {"file-like source, real time", true, 1, true},
        {"file-like source, as fast as read", true, 0, false},
        {"live source, real time", false, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        globals.recPlaySpeed = c.realTime;
        auto kind = UseEndlessSource(c.restarts);
        results = 0;
        Prepare();
        ASSERT_TRUE(module.StartStep());
        ASSERT_TRUE(WaitFor([this] { return results.load() >= 1; }));
        EXPECT_EQ(module.GetPacer().IsEnabled(), c.paced);
        // One processing block's time at the module's rate, whole milliseconds.
        EXPECT_EQ(module.GetPacer().GetPeriod(),
                  RealTimePacer::PeriodMs(module.GetReader().GetSampleRate(), module.GetReader().GetSamplesPerChannel()));
        EXPECT_GT(module.GetPacer().GetPeriod(), 0u);
        module.Stop(false, false);
        ASSERT_TRUE(module.WaitLoopEnded(PACING_WAIT_MS));
        module.Close();
    }
}

// A paused module holds its blocks back and its pacer stops; a resume lets the blocks go on,
// and a stop ends a paused module at once.
TEST_F(EnginePacingTest, APausedModuleHoldsItsBlocksUntilResumedOrStopped)
{
    globals.recPlaySpeed = 0;
    auto kind = UseEndlessSource(true);
    Prepare();
    ASSERT_TRUE(module.StartStep());
    ASSERT_TRUE(WaitFor([this] { return results.load() >= 1; }));
    module.Pause();
    EXPECT_TRUE(module.IsPaused());
    EXPECT_TRUE(module.GetPacer().IsStopped());
    // The block in hand when the pause came may still be taken; once the loop holds, nothing
    // moves (the wait below only gives a fault the time to show).
    ASSERT_TRUE(WaitFor([this] { return module.IsHoldingBlocks(); }));
    const int held = source->taken.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(source->taken.load(), held);
    EXPECT_TRUE(module.IsHoldingBlocks());
    module.Resume();
    EXPECT_FALSE(module.GetPacer().IsStopped());
    ASSERT_TRUE(WaitFor([this, held] { return source->taken.load() > held + 2; }));

    module.Pause();
    module.Stop(false, false);
    EXPECT_TRUE(module.WaitLoopEnded(PACING_WAIT_MS));
}

// The data buffers' global pause holds every module in the same way; the global request to stop
// measuring ends the module's step and marks its status.
TEST_F(EnginePacingTest, TheGlobalPauseHoldsBlocksAndTheStopRequestEndsTheStep)
{
    globals.recPlaySpeed = 0;
    auto kind = UseEndlessSource(true);
    Prepare();
    ASSERT_TRUE(module.StartStep());
    ASSERT_TRUE(WaitFor([this] { return results.load() >= 1; }));
    k6120::SetGlobalPause(true);
    ASSERT_TRUE(WaitFor([this] { return module.IsHoldingBlocks(); }));
    EXPECT_TRUE(module.IsAlive());
    EXPECT_FALSE(module.GetStatus()->IsStoppedByRequest());
    k6120::SetStopMeasuringRequest(true);
    k6120::SetGlobalPause(false);
    ASSERT_TRUE(module.WaitLoopEnded(PACING_WAIT_MS));
    EXPECT_TRUE(module.GetStatus()->IsStoppedByRequest());
    EXPECT_EQ(module.GetStatus()->GetErrorCode(), 0);
}

// The engine's pause holds its modules; stopping a paused engine resumes them, so the run ends.
TEST_F(EnginePacingTest, StoppingAPausedEngineEndsItsRun)
{
    globals.recPlaySpeed = 0;
    auto kind = UseEndlessSource(true);
    AcqCore engine;
    AcqCore::ErrorList errors;
    AcqCore::ErrorList extra;
    int code = -1;
    ASSERT_TRUE(engine.Init(errors, L"point", nullptr));
    ASSERT_TRUE(engine.AddMeas(buffer.get(), nullptr, code, errors, extra));
    ASSERT_TRUE(engine.EndInitialisation(errors, false));
    ASSERT_EQ(engine.GetProcessors().size(), 1u);
    platform::Event measured;
    engine.GetProcessors()[0]->AddResultCallback([&measured] { measured.Set(); });
    ASSERT_TRUE(engine.Start(errors));
    ASSERT_TRUE(measured.Wait(PACING_WAIT_MS));
    ASSERT_TRUE(engine.Pause());
    EXPECT_TRUE(engine.GetModules()[0]->IsPaused());
    engine.StopModules(false, false);
    EXPECT_FALSE(engine.IsPaused());
    ASSERT_TRUE(engine.WaitEnded(PACING_WAIT_MS));
    engine.Close();
}
