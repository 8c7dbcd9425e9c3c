#include "SourceTestSupport.hpp"

#include "instrument/Instrument.hpp"
#include "instrument/InstrumentConfig.hpp"
#include "support/TempDir.hpp"
#include "utils/Logger.hpp"
#include "utils/UtilsError.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <thread>

using km7test::RecordingStatus;
using km7test::SteppedSource;

namespace {

const std::uint8_t* Take(SignalSource& source)
{
    const std::uint8_t* block = nullptr;
    std::uint32_t length = 0;
    if (!source.GetBlock(block, length)) {
        return nullptr;
    }
    EXPECT_EQ(length, source.GetBlockLength());
    return block;
}

}  // namespace

TEST(SignalSourceTest, RingSizeAndDefaultThresholdFollowBufferAndBlockLength)
{
    SteppedSource source(true);
    source.AllocRing(100, 1000, 0, 0);
    EXPECT_EQ(source.GetBlockCount(), 13u);
    EXPECT_EQ(source.GetRtMax(), 1400);
    EXPECT_EQ(source.GetRtMin(), 0);

    // A run leaves blocks and counters behind; the same sizing keeps the memory and resets them.
    source.AllocRing(100, 1000, 0, 0);
    std::uint8_t* const first = source.WriteBlockAddress();
    ASSERT_TRUE(source.StartReading());
    source.Allow(3);
    ASSERT_TRUE(source.WaitPublished(3));
    source.StopReading();
    EXPECT_EQ(source.GetFilledCount(), 3u);

    source.AllocRing(100, 1000, 200, 300);
    EXPECT_EQ(source.WriteBlockAddress(), first);
    EXPECT_EQ(source.GetFilledCount(), 0u);
    EXPECT_EQ(source.GetRtMax(), 300);
    EXPECT_FALSE(source.IsBehind());

    source.AllocRing(50, 1000, 0, 0);
    EXPECT_EQ(source.GetBlockCount(), 23u);
    EXPECT_EQ(source.GetRtMax(), 24 * 50);
}

TEST(SignalSourceTest, FileSourcePausesOneShortOfTheRingAndResumesAfterATake)
{
    SteppedSource source(true);
    source.AllocRing(100, 200, 0, 0);  // 5 blocks
    ASSERT_TRUE(source.StartReading());
    source.Allow(20);
    ASSERT_TRUE(source.WaitFull(1));
    EXPECT_EQ(source.GetFilledCount(), 4u);

    // The block handed out stays as it was while the producer fills everything it may.
    const std::uint8_t* block = Take(source);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(SteppedSource::SequenceOf(block), 0u);
    ASSERT_TRUE(source.WaitFull(2));
    EXPECT_EQ(source.GetFilledCount(), 4u);
    EXPECT_EQ(SteppedSource::SequenceOf(block), 0u);
    EXPECT_EQ(block[99], 0);

    // Blocks come out in order across the wrap of the ring.
    for (std::uint32_t expected = 1; expected < 20; ++expected) {
        block = Take(source);
        ASSERT_NE(block, nullptr) << expected;
        EXPECT_EQ(SteppedSource::SequenceOf(block), expected);
    }
    EXPECT_TRUE(source.IsThreadRunning());
}

TEST(SignalSourceTest, LiveSourceEndsReadingWhenTheRingFills)
{
    RecordingStatus status;
    SteppedSource source(false);
    source.SetStatus(&status);
    source.AllocRing(100, 200, 0, 0);  // 5 blocks, 4 may wait
    ASSERT_TRUE(source.StartReading());
    source.Allow(10);
    ASSERT_TRUE(source.WaitFull(1));

    // The consumer still gets every block filled before the end, then false.
    for (std::uint32_t expected = 0; expected < 4; ++expected) {
        const std::uint8_t* block = Take(source);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(SteppedSource::SequenceOf(block), expected);
    }
    EXPECT_EQ(Take(source), nullptr);
    EXPECT_FALSE(source.IsThreadRunning());
    EXPECT_EQ(status.ModeFlag(), 0);
}

TEST(SignalSourceTest, BehindFlagFollowsTheBytesWaitingWithHysteresis)
{
    RecordingStatus status;
    SteppedSource source(true);
    source.SetStatus(&status);
    source.AllocRing(100, 1000, 300, 500);  // 13 blocks
    ASSERT_TRUE(source.StartReading());
    source.Allow(7);
    ASSERT_TRUE(source.WaitPublished(7));

    struct Case {
        const char* name;
        bool behind;
    };
    // Bytes waiting after each take: 600, 500, 400, 300, 200, 100, 0.
    const Case cases[] = {{"600 above rtMax sets", true},  {"500 at rtMax keeps", true},
                          {"400 between keeps", true},     {"300 at rtMin keeps", true},
                          {"200 below rtMin clears", false}, {"100 stays clear", false},
                          {"0 stays clear", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(Take(source), nullptr);
        EXPECT_EQ(source.IsBehind(), c.behind);
    }
    EXPECT_EQ(status.NotRealTime(), (std::vector<bool>{true, false}));

    // Exactly rtMax waiting after a take does not set it.
    source.Allow(6);
    ASSERT_TRUE(source.WaitPublished(13));
    ASSERT_NE(Take(source), nullptr);
    EXPECT_FALSE(source.IsBehind());
    EXPECT_EQ(source.GetQueuedBytes(), 500u);
}

TEST(SignalSourceTest, EmptyRingClearsBehindAndEndOfFileSetsTheRecordMark)
{
    struct Case {
        const char* name;
        bool endOfFile;
        bool readError;
        std::uint8_t modeFlag;
    };
    const Case cases[] = {{"end of file", true, false, 1},
                          {"read error suppresses the mark", true, true, 0},
                          {"plain end", false, false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingStatus status;
        SteppedSource source(true);
        source.SetStatus(&status);
        source.AllocRing(100, 1000, 0, 150);
        ASSERT_TRUE(source.StartReading());
        source.Allow(3);
        source.Finish(c.endOfFile, c.readError);
        ASSERT_TRUE(source.WaitPublished(3));
        ASSERT_NE(Take(source), nullptr);
        EXPECT_TRUE(source.IsBehind());
        // Not set before the consumer finds the ring empty.
        EXPECT_EQ(status.ModeFlag(), 0);
        ASSERT_NE(Take(source), nullptr);
        ASSERT_NE(Take(source), nullptr);
        EXPECT_EQ(Take(source), nullptr);
        EXPECT_FALSE(source.IsBehind());
        EXPECT_EQ(status.ModeFlag(), c.modeFlag);
        EXPECT_EQ(status.NotRealTime(), (std::vector<bool>{true, false}));
    }
}

TEST(SignalSourceTest, StoppedSourceRefusesBlocksAtOnce)
{
    SteppedSource source(true);
    EXPECT_EQ(Take(source), nullptr);  // never started
    source.AllocRing(100, 1000, 0, 0);
    ASSERT_TRUE(source.StartReading());
    source.Allow(3);
    ASSERT_TRUE(source.WaitPublished(3));
    source.StopReading();
    EXPECT_FALSE(source.IsThreadRunning());
    EXPECT_EQ(source.GetFilledCount(), 3u);
    EXPECT_EQ(Take(source), nullptr);

    // A new start hands out blocks again.
    source.AllocRing(100, 1000, 0, 0);
    ASSERT_TRUE(source.StartReading());
    source.Allow(1);
    EXPECT_NE(Take(source), nullptr);
}

TEST(SignalSourceTest, StopReadingEndsAProducerWaitingForSpace)
{
    SteppedSource source(true);
    source.AllocRing(100, 0, 0, 0);  // 3 blocks
    ASSERT_TRUE(source.StartReading());
    source.Allow(10);
    ASSERT_TRUE(source.WaitFull(1));
    source.StopReading();
    EXPECT_FALSE(source.IsThreadRunning());
    EXPECT_FALSE(source.IsReading());
}

TEST(SignalSourceTest, StartWithoutRingReportsTheThreadError)
{
    RecordingStatus status;
    SteppedSource source(true);
    source.SetStatus(&status);
    EXPECT_FALSE(source.StartReading());
    EXPECT_EQ(status.Errors(), (std::vector<int>{SOURCE_STATUS_THREAD}));
}

TEST(SignalSourceTest, CheckChannelsAsksForEveryInputTheSetupSwitchesOn)
{
    SteppedSource source(true);
    source.missingDc = {2};
    DeviceSetup setup;
    setup.acOn = {1, 1, 1, 1};
    setup.dcOn = {1, 1, 0, 0};
    setup.tachoOn = 1;
    EXPECT_TRUE(source.CheckChannels(setup));
    setup.dcOn[2] = 1;
    EXPECT_FALSE(source.CheckChannels(setup));
}

TEST(SignalSourceTest, ConfigureNeedsAModuleSlot)
{
    SteppedSource source(true);
    EXPECT_FALSE(source.Configure(nullptr));
    ModuleSlot slot;
    EXPECT_TRUE(source.Configure(&slot));
    EXPECT_EQ(source.GetModule(), &slot);
    EXPECT_TRUE(source.IsSampleRateSupported(196608));
    EXPECT_FALSE(source.IsSampleRateSupported(48000));
}

TEST(SignalSourceTest, RawDumpHoldsEveryBlockAndModulesStartedTogetherKeepSeparateFiles)
{
    km7test::TempDir dir;
    appLog.Open(km7test::WidePath(dir.Path() / "log" / "KM7.log"), 1000, 1);
    appLog.WriteFormatted(0, L"test start");
    instrumentConfig.log.logData = true;

    ModuleSlot slots[2];
    slots[1].index = 1;
    std::set<std::wstring> paths;
    for (ModuleSlot& slot : slots) {
        SteppedSource source(true);
        ASSERT_TRUE(source.Configure(&slot));
        source.AllocRing(100, 1000, 0, 0);
        ASSERT_TRUE(source.StartReading());
        source.Allow(2);
        source.Finish(true);
        ASSERT_NE(Take(source), nullptr);
        ASSERT_NE(Take(source), nullptr);
        EXPECT_EQ(Take(source), nullptr);
        const std::wstring path = source.GetDumpPath();
        ASSERT_FALSE(path.empty());
        paths.insert(path);
        const auto bytes = km7test::ReadAllBytes(km7test::PathOf(path));
        ASSERT_EQ(bytes.size(), 200u);
        EXPECT_EQ(bytes[4], 0);
        EXPECT_EQ(bytes[104], 1);
    }
    instrumentConfig.log.logData = false;
    appLog.CloseFile();
    EXPECT_EQ(paths.size(), 2u);
}

namespace {

// A source whose start throws the error type of the lower services (not a std::exception).
class ThrowingStartSource : public SteppedSource {
public:
    ThrowingStartSource() : SteppedSource(false) {}
    bool wantsStdError = false;

protected:
    bool OnReadingStart() override
    {
        if (wantsStdError) {
            throw std::runtime_error("device gone");
        }
        throw utils::UtilsError(L"Cannot open the device", L"");
    }
};

}  // namespace

TEST(SignalSourceTest, AnyErrorThrownInTheReadingThreadEndsTheReadingWithAReadError)
{
    for (const bool stdError : {false, true}) {
        ThrowingStartSource source;
        source.wantsStdError = stdError;
        source.AllocRing(100, 1000, 0, 0);
        ASSERT_TRUE(source.StartReading());
        for (int i = 0; i < 500 && source.IsThreadRunning(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_FALSE(source.IsThreadRunning()) << stdError;
        EXPECT_TRUE(source.HasReadError()) << stdError;
        source.StopReading();
    }
}
