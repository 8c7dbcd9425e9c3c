#include "sources/SerialCom.hpp"

#include "support/FakeSerialDevice.hpp"
#include "utils/AppLogFixture.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

class SerialComTest : public AppLogFixture {
protected:
    void SetUp() override
    {
        AppLogFixture::SetUp();
        // A missing answer is found out in 200 ms; a busy port is waited for 300 ms.
        SerialCom::SetTimeoutsForTest(200, 200);
        SerialComPool::SetBusyWaitForTest(300, 10);
    }
    void TearDown() override
    {
        SerialComPool::Destroy();
        SerialCom::SetTimeoutsForTest(3000, 1000);
        SerialComPool::SetBusyWaitForTest(6000, 100);
        AppLogFixture::TearDown();
    }

    static SerialComSettings On(const km7test::FakeSerialDevice& device, int port = 7)
    {
        SerialComSettings settings;
        settings.port = port;
        settings.device = device.Path();
        return settings;
    }
};

TEST_F(SerialComTest, AnswersAreJudgedAndDecideWhetherThePortStaysLent)
{
    struct Case {
        const char* answer;
        bool acceptErr1;
        bool result;
        SerialComStatus status;
        int code;
        bool stillHeld;
    };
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
        client.Return(false);
        SerialComPool::Destroy();
    }
}

TEST_F(SerialComTest, AnAnswerWithoutItsEndIsAConnectionErrorAndTheNextReserveOpensAgain)
{
    int calls = 0;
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
    EXPECT_EQ(CountAppLogLinesWith("restarting port (access error TWO (COM7))"), 1);
    first.Return(true);
    ASSERT_TRUE(second.Reserve(true, true, false));
    EXPECT_TRUE(second.SendCommandAck("B;", 2, true, true, false));
    EXPECT_EQ(CountAppLogLinesWith(": opening..."), 1);
}

TEST_F(SerialComTest, SettingsAndStatusTexts)
{
    EXPECT_EQ(SerialComSettings{}.ToText(), L"port=-1, baud=115200");
    SerialComClient client;
    EXPECT_EQ(client.StatusText(), "not used");
    SerialComSettings none;
    client.SetPort(L"X", none);
    EXPECT_FALSE(client.Reserve(false, false, false));
    EXPECT_EQ(client.StatusText(), "connection error");
    EXPECT_EQ(client.GetName(), L"X (COM-1)");
}

}  // namespace
