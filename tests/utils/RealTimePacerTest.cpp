/*
 * Tests the pacing of blocks to real time without real waiting, and the XOR checksum. The fixture
 * replaces the platform tick source with m_tick, and the sleep function handed to the pacer
 * advances that same tick, so each wait finishes at once and can be measured in sleeps. A
 * recording playback object shows when the pacer waits for output, plays and releases. The
 * checksum tests need no fixture and compare against a plain byte loop.
 */
#include "platform/Clock.hpp"
#include "utils/RealTimePacer.hpp"
#include "utils/XorChecksum.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// A clock that only moves when the pacer sleeps.
class PacerClock : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::SetTickSourceForTest([this] { return m_tick; });
    }
    // The installed source captures this fixture, so it must be removed before the fixture is
    // destroyed.
    void TearDown() override { platform::SetTickSourceForTest({}); }

    RealTimePacer::SleepFunction Sleeper()
    {
        return [this](std::uint32_t ms) {
            m_tick += ms;
            ++m_sleeps;
        };
    }

    platform::Tick m_tick = 0;
    int m_sleeps = 0;
};

TEST(RealTimePacerPeriod, TruncatesTowardsRealTime)
{
    struct Case {
        std::uint32_t rate, block, period;
    };
    // The period is block * 1000 / rate, cut to whole milliseconds: 4096 * 1000 / 44100 = 92.9
    // gives 92. A zero rate or block gives 0 and must not divide by zero.
    const Case cases[] = {{25600, 2048, 80}, {25600, 1000, 39}, {44100, 4096, 92}, {0, 1000, 0}, {25600, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rate) + "/" + std::to_string(c.block));
        EXPECT_EQ(RealTimePacer::PeriodMs(c.rate, c.block), c.period);
    }
}

using RealTimePacerTest = PacerClock;

TEST_F(RealTimePacerTest, DisabledNeverWaits)
{
    RealTimePacer pacer(Sleeper());
    // A wait before Start returns at once, just like the waits after a Start whose last argument
    // is false.
    pacer.WaitNextBlock();
    pacer.Start({25600, 2048}, nullptr, false);
    pacer.WaitNextBlock();
    pacer.WaitNextBlockUnlocked();
    EXPECT_EQ(m_sleeps, 0);
}

TEST_F(RealTimePacerTest, EachBlockWaitsOnePeriodAcrossTheTickWrap)
{
    // The last start makes the due time land just below the wrap while the 10 ms steps jump over
    // it: a comparison of absolute ticks would then wait for 49.7 days.
    for (const platform::Tick start : {0u, 1000u, 0xFFFFFFE0u, 0xFFFFFFD8u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(start);
        m_tick = start;
        m_sleeps = 0;
        RealTimePacer pacer(Sleeper());
        pacer.Start({25600, 1000}, nullptr, true);
        pacer.WaitNextBlock();
        EXPECT_EQ(m_sleeps, 4);  // 39 ms in steps of 10
        EXPECT_EQ(platform::TickElapsed(m_tick, start), 40u);
        pacer.WaitNextBlock();
        EXPECT_EQ(m_sleeps, 8);
    }
}

TEST_F(RealTimePacerTest, ProcessingTimeIsNotMadeUp)
{
    RealTimePacer pacer(Sleeper());
    pacer.Start({25600, 2048}, nullptr, true);
    // 500 ms is far beyond the 80 ms period, so the first wait does not sleep. The second waits a
    // full 80 ms again: the next period counts from now, and the lost time is not caught up.
    m_tick += 500;  // a slow block
    pacer.WaitNextBlock();
    EXPECT_EQ(m_sleeps, 0);
    pacer.WaitNextBlock();
    EXPECT_EQ(m_sleeps, 8);
}

// Logs each call as one letter. WaitPlayed reports true only between a PlayBlock and the next
// ReleaseOutput, which is what makes the pacer choose between clock and output.
class FakePlayback : public PacerPlayback {
public:
    void ClearFailure() override { calls += "C"; }
    bool WaitPlayed() override
    {
        calls += "W";
        return hasOutput;
    }
    void PlayBlock() override
    {
        calls += "P";
        hasOutput = true;
    }
    void ReleaseOutput() override
    {
        calls += "R";
        hasOutput = false;
    }
    std::string calls;
    bool hasOutput = false;
};

TEST_F(RealTimePacerTest, PlaybackIsFedWhileNotStopped)
{
    FakePlayback playback;
    {
        // The inner scope destroys the pacer before the calls are compared, since the last R comes
        // from its destruction; the playback outlives it.
        RealTimePacer pacer(Sleeper());
        pacer.Start({25600, 2048}, &playback, true);
        pacer.WaitNextBlock();  // no output yet: paced by the clock, then played
        EXPECT_EQ(m_sleeps, 8);
        pacer.WaitNextBlock();  // the output's play-out wait replaces the period
        EXPECT_EQ(m_sleeps, 8);
        pacer.Stop();
        EXPECT_TRUE(pacer.IsStopped());
        pacer.WaitNextBlock();
        pacer.Resume();
        pacer.WaitNextBlock();
    }
    // C is Start, WP each running wait, R the stop. The lone W is the wait while stopped, which
    // plays nothing; after Resume, WP returns.
    EXPECT_EQ(playback.calls, "CWPWPRWWPR");
}

TEST(XorChecksumTest, FoldsEveryByte)
{
    const unsigned char bytes[] = {0x01, 0x02, 0x04};
    EXPECT_EQ(XorChecksum(bytes, 3), 0x07);
    EXPECT_EQ(XorChecksum(bytes, 0), 0);
    EXPECT_EQ(XorChecksum(nullptr, 5), 0);
    std::mt19937 random(7);
    // Lengths on both sides of 8 catch mistakes at the edge of a word-sized step; the extra byte
    // in the block leaves room for offset 1.
    for (const std::size_t length : {1u, 7u, 8u, 9u, 64u, 1023u}) {
        SCOPED_TRACE(length);
        std::vector<unsigned char> block(length + 1);
        for (auto& b : block) {
            b = static_cast<unsigned char>(random());
        }
        // An unaligned start as well as an aligned one.
        for (const std::size_t offset : {0u, 1u}) {
            std::uint8_t expected = 0;
            for (std::size_t i = 0; i < length; ++i) {
                expected ^= block[offset + i];
            }
            EXPECT_EQ(XorChecksum(block.data() + offset, length), expected);
        }
    }
}

}  // namespace
