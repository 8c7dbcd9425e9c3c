/*
 * Checks how serial ports are lent, used, restarted and given up, with a fake device answering the
 * commands. Clients reserve a port from a shared pool and send a command, and the judged answer
 * decides whether they keep the port. Other tests call the port object directly and follow a
 * failed, late, hanging or overlapping restart as far as the request for a reboot. Timeouts, pool
 * and recovery settings are static and outlast a test, so the fixture changes them before each one
 * and sets them again afterwards.
 */
#include "sources/SerialCom.hpp"

#include "support/FakeSerialDevice.hpp"
#include "support/TempDir.hpp"
#include "utils/AppLogFixture.hpp"
#include "utils/UtilsError.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

namespace {

class SerialComTest : public AppLogFixture {
protected:
    void SetUp() override
    {
        AppLogFixture::SetUp();
        // A missing answer is found out in 200 ms; a busy port is waited for 300 ms.
        SerialCom::SetTimeoutsForTest(200, 200);
        SerialComPool::SetBusyWaitForTest(300, 10);
        // The device restart never reaches the machine's own devices.
        SerialComRecovery::ResetForTest();
        SerialComRecovery::SetRestartHook([this](std::int32_t port, const std::string&) {
            // Counted before the throw and the sleep, so failed and hanging restarts count too.
            // The overlap test also relies on this to know that a restart is under way.
            ++m_restarts;
            if (m_restartFails) {
                throw utils::UtilsError(L"restart refused", L"");
            }
            if (m_restartHangsMs > 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(m_restartHangsMs));
            }
            (void)port;
        });
        // Only counts the request and reports success, so the machine running the tests stays up.
        SerialComRecovery::SetRebootHook([this] {
            ++m_reboots;
            return true;
        });
    }
    void TearDown() override
    {
        // The hooks capture this fixture, so they must not be called once it is gone. The pool and
        // the recovery state are therefore cleared here, along with the shortened times.
        SerialComPool::Destroy();
        SerialCom::SetTimeoutsForTest(3000, 1000);
        SerialComPool::SetBusyWaitForTest(6000, 100);
        SerialCom::SetWatchDivisorForTest(1);
        SerialComRecovery::ResetForTest();
        AppLogFixture::TearDown();
    }

    // The port number supplies the COM7 seen in names and log lines, while the device path leads
    // to the fake. Two clients given the same device and port compete for one port.
    static SerialComSettings On(const km7test::FakeSerialDevice& device, int port = 7)
    {
        SerialComSettings settings;
        settings.port = port;
        settings.device = device.Path();
        return settings;
    }

    // Atomic because a restart can run on a second thread while the test body polls the count.
    std::atomic<int> m_restarts{0};
    std::atomic<int> m_reboots{0};
    // This flag and the delay below are plain values: set them before the restart that reads them
    // begins.
    bool m_restartFails = false;
    int m_restartHangsMs = 0;
};

TEST_F(SerialComTest, AnswersAreJudgedAndDecideWhetherThePortStaysLent)
{
    // One answer and what must follow from it. The code is compared only when the status is
    // UnexpectedAnswer, so the 0 in the Ok rows is not checked.
    struct Case {
        const char* answer;
        bool acceptErr1;
        bool result;
        SerialComStatus status;
        int code;
        bool stillHeld;
    };
    // The error number is read as hexadecimal: "1F" gives 1 * 16 + 15 = 31. Text that is no
    // number, or no ERR answer at all, gives -1. ERR:1 passes as success here because its row sets
    // acceptErr1. Of the failures, only code 4 lets the client keep the port.
    const Case cases[] = {
        {"ACK;", false, true, SerialComStatus::Ok, 0, true},
        // Code 4 leaves the port open and ends the retries.
        {"ERR:4;", false, false, SerialComStatus::UnexpectedAnswer, 4, true},
        {"ERR:1F;", false, false, SerialComStatus::UnexpectedAnswer, 31, false},
        {"ERR:1;", true, true, SerialComStatus::Ok, 0, true},
        {"ERR:zz;", false, false, SerialComStatus::UnexpectedAnswer, -1, false},
        {"NAK;", false, false, SerialComStatus::UnexpectedAnswer, -1, false},
        // 15 bytes ending with ";" are a whole answer; 15 without one are not.
        {"ACKACKACKACKAC;", false, false, SerialComStatus::UnexpectedAnswer, -1, false},
        {"ACKACKACKACKACKACK;", false, false, SerialComStatus::UnexpectedAnswer, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        km7test::FakeSerialDevice device([&](const std::string&) { return std::string(c.answer); });
        ASSERT_TRUE(device.IsOpen());
        SerialComClient client;
        client.SetPort(L"DEV", On(device));
        ASSERT_TRUE(client.Reserve(false, true, false));
        EXPECT_EQ(client.SendCommandAck("PING;", 5, true, true, c.acceptErr1), c.result);
        EXPECT_EQ(client.GetStatus(), c.status);
        if (c.status == SerialComStatus::UnexpectedAnswer) {
            EXPECT_EQ(client.GetErrorCode(), c.code);
        }
        EXPECT_EQ(client.HoldsPort(), c.stillHeld);
        // An answer that did not count is never followed by a second try on a closed port.
        EXPECT_EQ(device.Commands().size(), 1u);
        // Each case has its own fake device under the same port number 7. Emptying the pool makes
        // the next case open its own device instead of meeting the port left by this one.
        client.Return(false);
        SerialComPool::Destroy();
    }
}

TEST_F(SerialComTest, AnAnswerWithoutItsEndIsAConnectionErrorAndTheNextReserveOpensAgain)
{
    int calls = 0;
    // Only the first answer lacks its ";", so the read runs into the time-out although three bytes
    // have arrived.
    km7test::FakeSerialDevice device([&](const std::string&) { return ++calls == 1 ? std::string("ACK") : "ACK;"; });
    SerialComClient client;
    client.SetPort(L"DEV", On(device));
    ASSERT_TRUE(client.Reserve(true, true, false));
    EXPECT_FALSE(client.SendCommandAck("A;", 2, true, true, false));
    EXPECT_EQ(client.GetStatus(), SerialComStatus::ConnectionError);
    EXPECT_FALSE(client.HoldsPort());
    EXPECT_EQ(CountAppLogLinesWith("DEV (COM7): Error while reading / cmd = A; / reading timeout"), 1);
    // The port was given back closed: the next exchange opens it afresh.
    ASSERT_TRUE(client.Reserve(true, true, false));
    // The count covers the whole test: one opening for the first Reserve and one for this one.
    EXPECT_EQ(CountAppLogLinesWith("DEV (COM7): opening..."), 2);
}

TEST_F(SerialComTest, ASecondUserWaitsForTheFirstAndGetsThePortWithoutReopening)
{
    km7test::FakeSerialDevice device([](const std::string&) { return std::string("ACK;"); });
    SerialComClient first;
    SerialComClient second;
    first.SetPort(L"ONE", On(device));
    second.SetPort(L"TWO", On(device));
    ASSERT_TRUE(first.Reserve(true, true, false));
    // Held for good: the second gives up after the busy wait and reports a connection error.
    EXPECT_FALSE(second.Reserve(true, true, false));
    EXPECT_EQ(second.GetStatus(), SerialComStatus::ConnectionError);
    // Giving up on a busy port also logs a restart, under the name of the client that waited, TWO,
    // not of the holder.
    EXPECT_EQ(CountAppLogLinesWith("restarting port (access error TWO (COM7))"), 1);
    first.Return(true);
    ASSERT_TRUE(second.Reserve(true, true, false));
    EXPECT_TRUE(second.SendCommandAck("B;", 2, true, true, false));
    // Matches the opening line under either client's name. One in total means the second client
    // got the port still open from Return(true).
    EXPECT_EQ(CountAppLogLinesWith(": opening..."), 1);
}

TEST_F(SerialComTest, SettingsAndStatusTexts)
{
    EXPECT_EQ(SerialComSettings{}.ToText(), L"port=-1, baud=115200");
    SerialComClient client;
    EXPECT_EQ(client.StatusText(), "not used");
    SerialComSettings none;
    // With port -1 and no device there is nothing to open, so Reserve fails, yet the name is still
    // built from the number.
    client.SetPort(L"X", none);
    EXPECT_FALSE(client.Reserve(false, false, false));
    EXPECT_EQ(client.StatusText(), "connection error");
    EXPECT_EQ(client.GetName(), L"X (COM-1)");
}

TEST_F(SerialComTest, SettingsSurviveSaveAndLoad)
{
    km7test::TempDir dir;
    const std::wstring file = km7test::WidePath(dir.Path() / "ports.cfg");
    SerialComSettings saved;
    saved.port = 12;
    saved.baud = 9600;
    // Values are stored under a section name, so Load finds them only when given the same one.
    ASSERT_TRUE(saved.Save(file, L"RELAYS"));
    SerialComSettings loaded;
    loaded.Load(file, L"RELAYS");
    EXPECT_EQ(loaded.ToText(), L"port=12, baud=9600");
    // A section without the keys keeps what was there.
    SerialComSettings untouched;
    untouched.Load(file, L"ELSEWHERE");
    EXPECT_EQ(untouched.ToText(), L"port=-1, baud=115200");
}

// A port whose device cannot be restarted, or does not come back after a restart, reboots the
// machine only where the program allowed it, once, and not right after start-up.
TEST_F(SerialComTest, AFailedRestartRebootsOnlyWhenAllowedAndOnlyOnce)
{
    km7test::FakeSerialDevice device([](const std::string&) { return std::string("ACK;"); });
    SerialComClient client;
    client.SetPort(L"DEV", On(device));
    ASSERT_TRUE(client.Reserve(false, true, false));
    // Restart is called on the port object itself, which the client keeps reserved until the end
    // of the test.
    SerialCom* com = client.GetCom();
    m_restartFails = true;

    // The hook's exception must not leave Restart: it ends up as a log line, and the reboot
    // decision follows.
    com->Restart(L"test");
    EXPECT_EQ(m_restarts.load(), 1);
    EXPECT_EQ(CountAppLogLinesWith("DEV (COM7): Error while reseting port"), 1);
    EXPECT_EQ(CountAppLogLinesWith("reboot not enabled"), 1);
    EXPECT_EQ(m_reboots.load(), 0);

    // Allowed, but the program has only just started.
    SerialComRecovery::AllowReboot(true, 60000);
    com->Restart(L"test");
    EXPECT_EQ(m_reboots.load(), 0);
    EXPECT_EQ(CountAppLogLinesWith("no reboot within 60 s of start-up"), 1);

    // One millisecond past the 60000 allowed above, so the start-up limit no longer holds the
    // reboot back.
    m_tick += 60001;
    com->Restart(L"test");
    EXPECT_EQ(m_reboots.load(), 1);
    // This restart fails as well, but a reboot was already requested, so the count stays at 1.
    com->Restart(L"test");
    EXPECT_EQ(m_reboots.load(), 1);
    EXPECT_EQ(CountAppLogLinesWith("reboot already asked for"), 1);
    client.Return(false);
}

TEST_F(SerialComTest, APortThatStaysAwayLongAfterItsRestartAsksForTheReboot)
{
    // A start-up limit of 0 leaves only the port's own waiting time to decide about the reboot.
    SerialComRecovery::AllowReboot(true, 0);
    km7test::FakeSerialDevice device([](const std::string&) { return std::string("ACK;"); });
    SerialComSettings settings = On(device);
    SerialCom com;
    ASSERT_TRUE(com.Open(L"DEV", settings, true, true));
    com.Restart(L"");
    EXPECT_EQ(com.GetState(), SerialComState::Restarted);
    EXPECT_EQ(CountAppLogLinesWith("DEV: port restarted"), 1);
    ASSERT_TRUE(com.Close());

    // Swapping in a path that does not exist plays a device that never comes back after its
    // restart.
    settings.device = (std::filesystem::temp_directory_path() / "km7-no-such-port").string();
    // The limit is passed only beyond 5000 ms: at exactly 5000 the log says elapsed = 0 and no
    // reboot follows, at 5001 it says 1 and the reboot is requested. The failed Open in between
    // does not start the wait again.
    m_tick += 5000;
    EXPECT_FALSE(com.Open(L"DEV", settings, false, false));
    EXPECT_EQ(CountAppLogLinesWith("Couldn't open after restarting port (timeout elapsed = 0"), 1);
    EXPECT_EQ(m_reboots.load(), 0);
    m_tick += 1;
    EXPECT_FALSE(com.Open(L"DEV", settings, false, false));
    EXPECT_EQ(CountAppLogLinesWith("Couldn't open after restarting port (timeout elapsed = 1"), 1);
    EXPECT_EQ(m_reboots.load(), 1);
}

TEST_F(SerialComTest, ARestartThatHangsIsCaughtByTheWatch)
{
    // Watch steps of 100 ms; the restart takes 400.
    SerialCom::SetWatchDivisorForTest(50);
    SerialComRecovery::AllowReboot(true, 0);
    // A real sleep, not a step of m_tick, so the watch has to notice it while Restart is still
    // running.
    m_restartHangsMs = 400;
    km7test::FakeSerialDevice device([](const std::string&) { return std::string("ACK;"); });
    SerialCom com;
    ASSERT_TRUE(com.Open(L"DEV", On(device), false, true));
    com.Restart(L"hang");
    EXPECT_EQ(m_reboots.load(), 1);
    // How many watch lines appear depends on timing, so only a minimum is checked, while the
    // reboot count must be exactly 1.
    EXPECT_GE(CountAppLogLinesWith("Restart DEV"), 1);
}

TEST_F(SerialComTest, RestartsOfOnePortDoNotOverlap)
{
    m_restartHangsMs = 300;
    km7test::FakeSerialDevice device([](const std::string&) { return std::string("ACK;"); });
    SerialCom com;
    ASSERT_TRUE(com.Open(L"DEV", On(device), false, true));
    std::thread first([&] { com.Restart(L"one"); });
    // Waits until the first restart is inside the hook. It then sleeps 300 ms there, which gives
    // the second call time to arrive during the restart.
    while (m_restarts.load() == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    com.Restart(L"two");
    // The thread uses com by reference, so it must finish before com goes out of scope, and before
    // the final count is read.
    first.join();
    // The second call must not reach the hook; it only leaves the log line checked next.
    EXPECT_EQ(m_restarts.load(), 1);
    EXPECT_EQ(CountAppLogLinesWith("DEV: restarting from another thread"), 1);
}

}  // namespace
