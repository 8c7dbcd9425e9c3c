#include "buffers/BufferError.hpp"
#include "buffers/BufferKinds.hpp"
#include "buffers/TrendOrigin.hpp"
#include "engine/AcqCore.hpp"
#include "engine/HwModul.hpp"
#include "instrument/Instrument.hpp"
#include "instrument/InstrumentConfig.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "platform/Event.hpp"
#include "processors/ProcessorFactory.hpp"
#include "settings/DataCellTypeParam.hpp"
#include "sources/BlockDecoder.hpp"

#include "EngineTestBuffers.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

using k6120::DataBuffer;

namespace {

constexpr std::uint32_t START_TIMES_WAIT_MS = 60'000;
constexpr std::uint64_t SECOND = 10'000'000;
// Local FILETIME of the first module's start; the second one starts 3 s later.
constexpr std::uint64_t T0 = 133'000'000'000'000'000ULL;

RecordInfo OneChannelHeader()
{
    RecordInfo h;
    h.sampleRate = 32768;
    h.acOn = {1, 0, 0, 0};
    return h;
}

std::vector<std::uint8_t> ConstantBlock(const RecordInfo& header, int number)
{
    const int channels = RecordFormat::GetChannelCount(header);
    std::vector<std::uint8_t> block(static_cast<std::size_t>(RecordFormat::GetBlockSize(header)), 0);
    std::size_t at = 0;
    for (int g = 0; g < RECORD_GROUPS_PER_BLOCK; ++g) {
        for (int f = 0; f < BLOCK_FRAMES_PER_GROUP * channels; ++f, at += 3) {
            WriteSample(&block[at], (f & 1) != 0 ? 100'000.0 : -100'000.0);
        }
        ++at;  // tacho byte
    }
    WriteTrailer(&block[at], static_cast<std::uint8_t>(number), 0, {0, 0, 0, 0});
    return block;
}

// A source of `blocks` blocks that starts at a given time; it may refuse the run's set-up, and
// it may hold its transfer start back until an event is set.
class TimedSource : public SignalSource {
public:
    TimedSource(std::uint64_t start, int blocks, bool acceptSetup, platform::Event* startAfter, platform::Event* started)
        : m_start(start), m_blocks(blocks), m_acceptSetup(acceptSetup), m_startAfter(startAfter), m_started(started)
    {
        SetName(L"TIMED");
    }
    bool RestartAfterEnd() const override { return false; }
    bool Connect() override { return true; }
    bool Disconnect() override { return true; }
    bool SetSetup(const DeviceSetup&) override { return m_acceptSetup; }
    bool Setup() override
    {
        GetHeader() = OneChannelHeader();
        return true;
    }
    bool StartTransfer(int) override
    {
        if (m_startAfter != nullptr && !m_startAfter->Wait(START_TIMES_WAIT_MS)) {
            return false;
        }
        m_next = 0;
        return true;
    }
    bool StopTransfer() override { return true; }
    void GetStartTime(platform::FileTime& time, std::int32_t& bias, platform::FileTime& time2, std::int32_t& bias2) const override
    {
        time = platform::FileTime{m_start};
        time2 = time;
        bias = 0;
        bias2 = 0;
    }
    bool GetBlock(const std::uint8_t*& block, std::uint32_t& length) override
    {
        if (m_next >= m_blocks) {
            return false;
        }
        if (m_started != nullptr) {
            m_started->Set();
        }
        m_block = ConstantBlock(GetHeader(), m_next++);
        block = m_block.data();
        length = static_cast<std::uint32_t>(m_block.size());
        return true;
    }

protected:
    bool ReadBlock(std::uint8_t*, std::uint32_t) override { return false; }
    bool OnReadingStart() override { return false; }
    void OnReadingStop() override {}
    bool WaitWhenFull() override { return false; }

private:
    std::uint64_t m_start;
    int m_blocks;
    bool m_acceptSetup;
    platform::Event* m_startAfter;
    platform::Event* m_started;
    int m_next = 0;
    std::vector<std::uint8_t> m_block;
};

std::unique_ptr<DataBuffer> SpectrumBuffer(std::uint32_t id, std::uint8_t channel)
{
    return enginetest::MakeSpectrumBuffer(id, channel, GetInstrument().GetModule(0)->channels.acSensors[0].unit, 2);
}

class EngineStartTimesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        KM7Device::SetTimingForTest(60'000, 1);
        instrumentConfig.multiplexer.port = -1;
        globals.remeasuring = false;
        GetInstrument().InitCnt(2, 2);
        for (std::size_t m = 0; m < 2; ++m) {
            ModuleSlot* slot = GetInstrument().GetModule(m);
            slot->channels = k6120::ChannelGroupSettings();
            slot->kind = SourceKind::Demo;
            slot->startMode = 1;
        }
    }
    void TearDown() override
    {
        KM7Device::SetTimingForTest(60'000, 100);
        globals.remeasuring = true;
        for (std::size_t m = 0; m < 2; ++m) {
            ModuleSlot* slot = GetInstrument().GetModule(m);
            slot->kind = SourceKind::Hardware;
            slot->startMode = 0;
        }
    }
};

}  // namespace

// Two modules of one run: the second starts its transfer only after the first has delivered a
// block. Both trends count from the first module's start, and the run's first-block time is it;
// what an earlier run left in either is gone.
TEST_F(EngineStartTimesTest, AllModulesOfARunShareTheFirstModulesStartTime)
{
    platform::Event firstStarted;
    auto kind = KM7Device::RegisterSourceKind(static_cast<int>(SourceKind::Demo), [&](ModuleSlot& slot) {
        const bool first = slot.index == 0;
        return std::unique_ptr<SignalSource>(std::make_unique<TimedSource>(first ? T0 : T0 + 3 * SECOND, 6, true,
                                                                           first ? nullptr : &firstStarted,
                                                                           first ? &firstStarted : nullptr));
    });
    // Left by an earlier run.
    k6120::TrendOrigin::Reset();
    k6120::TrendOrigin::Set(platform::FileTime{T0 - 100 * SECOND});
    AcqCore::OfferFirstBlockTime(T0 - 100 * SECOND);

    auto a = SpectrumBuffer(1, 0);
    auto b = SpectrumBuffer(2, 4);
    AcqCore engine;
    AcqCore::ErrorList errors;
    ASSERT_TRUE(engine.Init(errors, L"point", nullptr));
    EXPECT_EQ(AcqCore::GetFirstBlockTime(), 0u);
    int code = -1;
    AcqCore::ErrorList extra;
    ASSERT_TRUE(engine.AddMeas(a.get(), nullptr, code, errors, extra));
    ASSERT_TRUE(engine.AddMeas(b.get(), nullptr, code, errors, extra));
    ASSERT_EQ(engine.GetModules().size(), 2u);
    ASSERT_TRUE(engine.EndInitialisation(errors, false));
    ASSERT_TRUE(engine.Start(errors));
    ASSERT_TRUE(engine.WaitEnded(START_TIMES_WAIT_MS));
    EXPECT_GT(a->GetBlockCounter(), 0);
    EXPECT_GT(b->GetBlockCounter(), 0);
    EXPECT_EQ(k6120::TrendOrigin::Get().ticks, T0);
    EXPECT_EQ(AcqCore::GetFirstBlockTime(), T0);
    engine.Close();
    EXPECT_EQ(AcqCore::GetFirstBlockTime(), 0u);
    k6120::TrendOrigin::Reset();
}

// The source must take the run's set-up request when the module ends its initialisation.
TEST_F(EngineStartTimesTest, ARefusedSetupRequestFailsTheEndOfInitialisation)
{
    for (const bool accept : {true, false}) {
        SCOPED_TRACE(accept);
        auto kind = KM7Device::RegisterSourceKind(static_cast<int>(SourceKind::Demo), [accept](ModuleSlot&) {
            return std::unique_ptr<SignalSource>(std::make_unique<TimedSource>(T0, 1, accept, nullptr, nullptr));
        });
        auto buffer = SpectrumBuffer(1, 0);
        HwModul module;
        KM7Device::ErrorList errors;
        int code = -1;
        ASSERT_TRUE(module.Init(GetInstrument().GetModule(0), false, 0, code, errors));
        std::unique_ptr<DataProcessor> processor = CreateDataProcessor(*buffer, false);
        ASSERT_NE(processor, nullptr);
        DataProcessor::ErrorList warnings;
        ASSERT_TRUE(processor->Bind(*buffer, nullptr, code, errors, warnings, nullptr));
        ASSERT_TRUE(module.AddProcessor(processor, code, errors));
        EXPECT_EQ(module.EndInitialisation(nullptr, errors, nullptr), accept);
        const std::int32_t sourceError = k6120::BUFFER_ERROR_SIGNAL_SOURCE;
        const bool named = std::find(errors.begin(), errors.end(), k6120::BufferErrorText(&sourceError)) != errors.end();
        EXPECT_EQ(named, !accept);
        EXPECT_EQ(k6120::BufferErrorText(&sourceError), L"Signal source error");
    }
}
