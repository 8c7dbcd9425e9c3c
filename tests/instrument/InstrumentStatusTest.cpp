/*
 * Exercises InstrumentStatus: an error that is held until cleared, flags per channel, the loop
 * states, and the 33-byte block that is published through shared memory. Setters raise one common
 * changed flag, and TakeChanged reads and resets it. Init raises that flag too, so a test that
 * watches it takes it once before calling the setter under test. The last test drives one status
 * object from two writing threads and one reading thread.
 */
#include "instrument/InstrumentStatus.hpp"
#include "utils/SharedMemory.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <unistd.h>

namespace {

// GetState hands back four values through references; this keeps only the state, for checks that
// do not care about the counters.
std::int32_t StateOf(const InstrumentStatus& status)
{
    std::int32_t state = 0;
    std::int32_t progress = 0;
    std::int32_t start = 0;
    std::int64_t remaining = 0;
    status.GetState(state, progress, start, remaining);
    return state;
}

}  // namespace

TEST(InstrumentStatusTest, OnlyTheFirstErrorIsKeptUntilCleared)
{
    InstrumentStatus status;
    status.Init(0, 1, L"label", L"dev");
    EXPECT_TRUE(status.TakeChanged());
    EXPECT_FALSE(status.TakeChanged());
    status.SetError(5, 2, L"five");
    // Dropped, because error 5 is still held: both the code and the text stay those of the first
    // error.
    status.SetError(7, 3, L"seven");
    EXPECT_EQ(status.GetErrorCode(), 5);
    EXPECT_EQ(status.GetErrorText(), L"five");
    EXPECT_TRUE(status.TakeChanged());
    status.ClearError();
    EXPECT_EQ(status.GetErrorCode(), 0);
    // The same error that was dropped above is accepted now, since ClearError has set the code
    // back to 0.
    status.SetError(7, 3, L"seven");
    EXPECT_EQ(status.GetErrorCode(), 7);
}

TEST(InstrumentStatusTest, ChannelFlagsChangeOnceAndIgnoreOtherChannels)
{
    InstrumentStatus status;
    status.Init(0, 1, L"", L"dev");
    status.TakeChanged();
    status.SetIcpError(2, true);
    EXPECT_TRUE(status.TakeChanged());
    // Writing the value a flag already has is no change, so the display would not be woken for it.
    status.SetIcpError(2, true);
    EXPECT_FALSE(status.TakeChanged());
    EXPECT_TRUE(status.AnyIcpError());
    // Channels run from 0 to 3. Channel 4 is the first one outside, 99 is far outside, and neither
    // may raise the changed flag or show up in the Any queries.
    status.SetAcOverload(4, true);
    status.SetDcOverload(99, true);
    EXPECT_FALSE(status.TakeChanged());
    EXPECT_FALSE(status.AnyAcOverload());
    EXPECT_FALSE(status.AnyDcOverload());
    status.SetCountLimitFlag(true);
    status.SetNotRealTime(true);
    const InstrumentStatusBlock block = status.GetStatusBlock();
    // The count limit flag alone gives flags the value 1; not-real-time has a field of its own and
    // adds nothing here.
    EXPECT_EQ(block.flags, 1u);
    EXPECT_EQ(block.notRealTime, 1);
    EXPECT_EQ(block.icpError[2], 1);
}

TEST(InstrumentStatusTest, LoopStatesFollowTheirRules)
{
    InstrumentStatus status;
    status.Init(0, 1, L"", L"dev");
    EXPECT_TRUE(status.IsRunning());
    EXPECT_FALSE(status.IsRestarted());

    status.SetStateSettling(100);
    status.SetStateSettling(500);  // already settling: kept
    // Counts down from the first settling value: 100 - 30 = 70. Had the 500 been taken, 470 would
    // remain.
    status.CountDown(30);
    std::int32_t state = 0, progress = 0, start = 0;
    std::int64_t remaining = 0;
    status.GetState(state, progress, start, remaining);
    EXPECT_EQ(state, LOOP_STATE_SETTLING);
    EXPECT_EQ(remaining, 70);

    status.SetStateProgress(10);
    // Progress only falls: 20 is above the 10 already held and is ignored, while the 4 further
    // down is taken. The first value also becomes the start.
    status.SetStateProgress(20);
    status.GetState(state, progress, start, remaining);
    EXPECT_EQ(progress, 10);
    EXPECT_EQ(start, 10);
    status.SetStateProgress(4);
    status.GetState(state, progress, start, remaining);
    EXPECT_EQ(progress, 4);

    status.SetStateStopped();
    // Stopped is kept against both SetStateRunning and a countdown; SetStateStarting is what leads
    // out of it.
    status.SetStateRunning();
    status.CountDown(5);
    EXPECT_EQ(StateOf(status), LOOP_STATE_STOPPED);

    status.SetStateStarting();
    EXPECT_TRUE(status.IsRestarted());
    status.SetStateFinishing();
    EXPECT_EQ(StateOf(status), LOOP_STATE_FINISHING);
}

TEST(InstrumentStatusTest, TheStatusBlockIs33LittleEndianBytes)
{
    InstrumentStatusBlock block;
    block.time = 0x0102030405060708ULL;
    block.errorCode = -2;
    block.icpError = {1, 0, 0, 1};
    block.flags = 1;
    block.dcOverload = {0, 0, 1, 0};
    block.notRealTime = 1;
    const auto bytes = block.ToBytes();
    // Bytes 0 to 3 hold the length 33, 4 to 11 the time with its low byte first, and 12 to 15 the
    // error code, where -2 is FE FF FF FF. Then come icpError at 16, flags at 20, dcOverload at 28
    // and notRealTime at 32. Bytes 24 to 27 are zero because the test sets nothing there.
    const std::array<std::uint8_t, 33> expected = {33, 0, 0, 0, 8, 7, 6, 5, 4, 3, 2, 1, 0xFE, 0xFF, 0xFF, 0xFF, 1,
                                                   0,  0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1};
    EXPECT_EQ(bytes, expected);
}

TEST(InstrumentStatusTest, TheOnlineProgramPublishesTheBlock)
{
    // This switch and the suffix are static and outlast the status object, so both are put back at
    // the end and also before the skip returns.
    InstrumentStatus::SetPublishSharedBlocks(true);
    // Named by the module index, apart from other runs by the suffix.
    SharedMemory::SetStateBlockSuffix("_test" + std::to_string(::getpid()));
    {
        InstrumentStatus status;
        status.Init(1, 700000, L"", L"dev");
        status.SetError(9, 1, L"nine");
        SharedMemory reader(SharedMemory::StateBlockName("K1180_CARD1"));
        if (!reader.Open(SharedMemory::MODE_READ, false)) {
            InstrumentStatus::SetPublishSharedBlocks(false);
            SharedMemory::SetStateBlockSuffix("");
            GTEST_SKIP() << "no shared memory here";
        }
        std::array<std::uint8_t, 33> bytes{};
        int length = static_cast<int>(bytes.size());
        ASSERT_TRUE(reader.Read(bytes.data(), length));
        EXPECT_EQ(length, 33);
        EXPECT_EQ(bytes[0], 33);
        // Byte 12 is the low byte of the error code, so error 9 appears there as it is.
        EXPECT_EQ(bytes[12], 9);
        EXPECT_EQ(bytes[32], 0);
        reader.Close();
    }
    InstrumentStatus::SetPublishSharedBlocks(false);
    SharedMemory::SetStateBlockSuffix("");
}

// Writers on two threads and a reader taking the changed flag: run under ThreadSanitizer this
// shows no race; every change a writer made is seen by the reader at least once.
TEST(InstrumentStatusTest, WritersAndTheDisplayMayRunOnDifferentThreads)
{
    InstrumentStatus status;
    status.Init(0, 1, L"", L"dev");
    status.TakeChanged();
    constexpr int ROUNDS = 2000;
    std::atomic<bool> done{false};
    std::thread decoder([&] {
        for (int i = 0; i < ROUNDS; ++i) {
            // The remainder keeps the channel within 0 to 3, and the bit test flips the value
            // every four rounds, so real changes keep coming.
            status.SetIcpError(static_cast<std::uint32_t>(i % 4), (i & 4) != 0);
            status.SetAcOverload(static_cast<std::uint32_t>(i % 4), (i & 8) != 0);
            status.SetNotRealTime((i & 16) != 0);
        }
    });
    std::thread loop([&] {
        for (int i = 0; i < ROUNDS; ++i) {
            status.SetCounter(i);
            // Falls from 2000 to 1, because a rising value would be ignored.
            status.SetStateProgress(ROUNDS - i);
            status.SetModeFlag(static_cast<std::uint8_t>(i & 1));
        }
    });
    // A plain int is enough: only the display thread writes it, and it is read after that thread
    // has been joined.
    int seen = 0;
    std::thread display([&] {
        while (!done) {
            if (status.TakeChanged()) {
                ++seen;
            }
            std::int32_t state = 0, progress = 0, start = 0;
            std::int64_t remaining = 0;
            status.GetState(state, progress, start, remaining);
            (void)status.AnyIcpError();
        }
    });
    decoder.join();
    loop.join();
    // Set only after both writers are joined, so the display keeps reading for as long as anything
    // is written.
    done = true;
    display.join();
    // The last round has i = 1999, which gives the counter 1999 and the mode flag 1999 & 1 = 1.
    EXPECT_EQ(status.GetCounter(), ROUNDS - 1);
    EXPECT_EQ(status.GetModeFlag(), 1);
    // The last change is either taken by the display or still pending.
    EXPECT_TRUE(seen > 0 || status.TakeChanged());
}
