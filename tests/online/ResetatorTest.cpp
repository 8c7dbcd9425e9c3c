/*
 * Runs Resetator against a fake serial device and a temporary configuration, checking the commands
 * it sends, the answers it accepts and the limits on how often it resets. The call counter belongs
 * to the class and not to one unit, so the fixture clears the shared state around each test. A
 * restart of the computer is replaced by a hook that only counts. Tests that reset a board call
 * Prepare, then Reset, then Return.
 */
#include "online/Resetator.hpp"

#include "processors/OnlineLinks.hpp"

#include "support/FakeSerialDevice.hpp"
#include "support/TempDir.hpp"
#include "utils/AppLogFixture.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class ResetatorTest : public AppLogFixture {
protected:
    void SetUp() override
    {
        AppLogFixture::SetUp();
        Resetator::ResetSharedStateForTest();
        SerialCom::SetTimeoutsForTest(300, 300);
        m_restart = Resetator::RegisterSystemRestart([this] { ++m_restarts; });
    }
    void TearDown() override
    {
        // The hook captures this, so it is released while the fixture and its counter still exist.
        m_restart.Reset();
        SerialComPool::Destroy();
        SerialCom::SetTimeoutsForTest(3000, 1000);
        Resetator::ResetSharedStateForTest();
        AppLogFixture::TearDown();
    }

    // KM7.cfg with a [RESETATOR] section of the given lines.
    std::wstring Config(const std::string& lines)
    {
        // Each call writes the same KM7.cfg, so a test has one configuration at a time.
        const auto path = m_cfg.Path() / "KM7.cfg";
        km7test::WriteAllText(path, "[RESETATOR]\n" + lines);
        return km7test::WidePath(path);
    }
    std::wstring ConfigFor(const km7test::FakeSerialDevice& device, const std::string& more = "")
    {
        return Config("port=3\ndevice=" + device.Path() + "\n" + more);
    }

    km7test::TempDir m_cfg;
    utils::HookRegistration m_restart;
    int m_restarts = 0;
};

TEST_F(ResetatorTest, KeysOfTheConfiguration)
{
    struct Case {
        const char* lines;
        int hold;
        bool configured;
        bool systemReset;
    };
    // The hold time is kept within 0 to 10000 ms: -5 gives 0 and 20000 gives 10000, while text
    // that is no number gives the default 5000. Without a port the unit is not configured. TRUE
    // disables it, but 1 does not.
    const Case cases[] = {
        {"", 5000, false, true},
        {"port=2\nhold[ms]=-5\n", 0, true, true},
        {"port=2\nhold[ms]=20000\n", 10000, true, true},
        {"port=2\nhold[ms]=abc\nenable system reset=0\n", 5000, true, false},
        {"port=2\ndisable=TRUE\n", 5000, false, true},
        {"port=2\ndisable=1\n", 5000, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        Resetator unit(L"R", Config(c.lines));
        EXPECT_EQ(unit.GetHoldTime(), c.hold);
        EXPECT_EQ(unit.IsConfigured(), c.configured);
        EXPECT_EQ(unit.IsSystemResetEnabled(), c.systemReset);
    }
}

TEST_F(ResetatorTest, ADisabledUnitSucceedsAtEverythingAndSendsNothing)
{
    // Port and device are given, so the empty command list below is due to disable=on alone. Even
    // a counted Prepare leaves the shared counter at 0.
    km7test::FakeSerialDevice device([](const std::string&) { return std::string("ACK;"); });
    Resetator unit(L"R", ConfigFor(device, "disable=on\n"));
    EXPECT_FALSE(unit.IsConfigured());
    EXPECT_TRUE(unit.CanReset(1));
    EXPECT_TRUE(unit.Prepare(true, true));
    EXPECT_TRUE(unit.Reset(1));
    EXPECT_TRUE(unit.EnableWatchdog());
    EXPECT_TRUE(unit.DisableWatchdog());
    EXPECT_TRUE(unit.Ready(true));
    unit.Return();
    EXPECT_TRUE(device.Commands().empty());
    EXPECT_EQ(Resetator::GetCallCounterForTest(), 0);
}

TEST_F(ResetatorTest, CommandsAndWhatCountsAsTheirAcknowledgement)
{
    struct Case {
        const char* name;
        std::string answer;
        bool (*call)(Resetator&);
        const char* sent;
        bool result;
    };
    // The watchdog command needs exactly "ACK;", while RDY also takes the longer "ACK:12;". The
    // reset row expects a single command, so Prepare sends nothing itself; 1388 is the default
    // hold time of 5000 ms in hexadecimal.
    const Case cases[] = {
        {"watchdog on", "ACK;", [](Resetator& r) { return r.EnableWatchdog(); }, "WDT:0258;", true},
        {"watchdog on, longer ack", "ACK:12;", [](Resetator& r) { return r.EnableWatchdog(); }, "WDT:0258;", false},
        {"watchdog off", "ACK;", [](Resetator& r) { return r.DisableWatchdog(); }, "WDT:F5A0;", true},
        {"ready, longer ack", "ACK:12;", [](Resetator& r) { return r.Ready(true); }, "RDY;", true},
        {"ready refused", "ERR:3;", [](Resetator& r) { return r.Ready(true); }, "RDY;", false},
        {"reset", "ACK;", [](Resetator& r) { return r.Prepare(true, true) && r.Reset(1); }, "RST:1,1388;", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        km7test::FakeSerialDevice device([&](const std::string&) { return c.answer; });
        Resetator unit(L"R", ConfigFor(device));
        EXPECT_EQ(c.call(unit), c.result);
        unit.Return();
        EXPECT_EQ(device.Commands(), std::vector<std::string>{c.sent});
        if (c.result && std::string(c.sent) == "RDY;") {
            EXPECT_EQ(unit.GetAnswer(), c.answer);
        }
        // Each case has its own fake device on the same port 3, so the shared pool is emptied
        // before the next one.
        SerialComPool::Destroy();
    }
}

TEST_F(ResetatorTest, ABoardIsResetAgainOnlyAfterThirtySeconds)
{
    km7test::FakeSerialDevice device([](const std::string&) { return std::string("ACK;"); });
    Resetator unit(L"R", ConfigFor(device, "hold[ms]=100\n"));
    // Return runs even when Prepare or Reset failed, so every attempt is closed before the next.
    auto reset = [&](int address) {
        const bool ok = unit.Prepare(true, true) && unit.Reset(address);
        unit.Return();
        return ok;
    };
    m_tick = 1000;
    EXPECT_TRUE(reset(2));
    m_tick = 2000;
    EXPECT_TRUE(reset(3));
    // Board 2 was last reset at 1000, so 29999 ms have passed, one too few. The reset of board 3
    // in between has its own time.
    m_tick = 1000 + 29999;
    EXPECT_FALSE(reset(2));
    EXPECT_EQ(CountAppLogLinesWith("Resetator: short time passed for addr 2 (29999 ms)"), 1);
    // Exactly 30000 ms is enough, and the refused attempt did not start the wait anew.
    m_tick = 1000 + 30000;
    EXPECT_TRUE(reset(2));
    // Four attempts give three commands: the refused one never reached the line. 64 is the hold
    // time of 100 ms in hexadecimal.
    EXPECT_EQ(device.Commands(), (std::vector<std::string>{"RST:2,64;", "RST:3,64;", "RST:2,64;"}));
}

TEST_F(ResetatorTest, TheTwentyFirstCountedPreparationRestartsTheComputerOnce)
{
    // No port: every preparation fails after counting, so nothing is needed on the line.
    Resetator unit(L"R", Config(""));
    // MAX_CALLS preparations are still allowed; the next one, number 21, triggers the restart.
    for (int i = 0; i < Resetator::MAX_CALLS; ++i) {
        EXPECT_FALSE(unit.Prepare(true, true));
    }
    EXPECT_EQ(m_restarts, 0);
    EXPECT_FALSE(unit.Prepare(true, true));
    EXPECT_EQ(m_restarts, 1);
    EXPECT_EQ(CountAppLogLinesWith("Resetator counter: 21"), 1);
    EXPECT_EQ(CountAppLogLinesWith("Too many resetator calls -> system restart"), 1);
    // Counting starts again; uncounted preparations never count.
    EXPECT_FALSE(unit.Prepare(true, false));
    EXPECT_EQ(Resetator::GetCallCounterForTest(), 0);
    EXPECT_FALSE(unit.Prepare(true, true));
    EXPECT_EQ(Resetator::GetCallCounterForTest(), 1);
    EXPECT_EQ(m_restarts, 1);
}

TEST_F(ResetatorTest, WithSystemResetOffTooManyResetsOnlyLogAndCountAgain)
{
    Resetator unit(L"R", Config("enable system reset=0\n"));
    // The bound is inclusive, so this makes one call more than MAX_CALLS and crosses the limit
    // once.
    for (int i = 0; i <= Resetator::MAX_CALLS; ++i) {
        unit.Prepare(true, true);
    }
    EXPECT_EQ(m_restarts, 0);
    EXPECT_EQ(CountAppLogLinesWith("Too many resetator calls, system restart disabled"), 1);
    EXPECT_EQ(Resetator::GetCallCounterForTest(), 0);
}

TEST_F(ResetatorTest, ABoardWithoutAResetUnitIsNeitherResetNorCounted)
{
    RegisterResetatorHooks();
    // Enough calls to cause a restart if they were counted.
    for (int i = 0; i <= Resetator::MAX_CALLS; ++i) {
        EXPECT_FALSE(GetOnlineHooks().ResetBoard.Get()(0));
    }
    EXPECT_EQ(Resetator::GetCallCounterForTest(), 0);
    EXPECT_EQ(m_restarts, 0);
}

}  // namespace
