/*
 * Talks to the packet thread as a station would, with one-letter requests ended by ';', and checks
 * the answers up to a complete measurement. The fixture opens the link and starts the thread,
 * which passes settings, start, polls and stop on to the engine; the engine measures the
 * generator's sine. Further tests cover what ends the link: a stop, settings that did not come
 * from the station, and bytes without an end. The last one opens a device that does not exist and
 * needs no running thread.
 */
#include "calibration/KpThread.hpp"

#include "KpGeneratorWorkRoot.hpp"
#include "tools/simfrontend/SimulatedStation.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The station on a pseudo-terminal, the link opened as the app opens it, an engine on the
// generator source and the packet thread serving them.
class KpThreadTest : public ::testing::Test {
protected:
    // The station has to start first, because its path becomes the descriptor from which the link
    // is made.
    void SetUp() override
    {
        ASSERT_TRUE(station.Start());
        connection.descriptor = station.GetPath();
        connection.baud = 115200;
        link = KpMakeLink(connection);
        {
            // This object is never started; it just collects errors from opening the link. It is
            // gone before the real thread is made on the same link and engine.
            KpThread errors(*link, engine);
            KpOpenLink(*link, errors, connection, 500, 500);
            ASSERT_TRUE(errors.IsOk()) << errors.GetLastError();
        }
        thread = std::make_unique<KpThread>(*link, engine);
        ASSERT_TRUE(thread->Start());
    }
    void TearDown() override
    {
        // The thread goes first, since it works on the engine and the link. The instrument number
        // is static and would otherwise carry over into the next test.
        thread.reset();
        engine.Stop();
        engine.StopMeasLoop();
        link->Close();
        station.Stop();
        KpThread::SetInstrumentNumber({});
    }
    // A thread that no longer runs counts as ended, whatever the wait of up to 20 s returned.
    bool ThreadEnds() { return thread->WaitForStop(20'000) == WaitResult::Stopped || !thread->GetControl().IsRunning(); }

    // Members are destroyed from the bottom up, so the thread goes before the link and engine it
    // refers to, and the work root goes last.
    kptest::GeneratorWorkRoot root;
    simfrontend::SimulatedStation station;
    KpConnection connection;
    KpEngine engine;
    std::unique_ptr<CommDev> link;
    std::unique_ptr<KpThread> thread;
};

TEST_F(KpThreadTest, SmallCommandsAnswerAndUnknownOnesKeepTheLink)
{
    // Commands are case-sensitive: "v" is known, "V" is not. An unknown command gets "?;" and the
    // next request is still served. Without an instrument number the answer to "n" carries no
    // data.
    EXPECT_EQ(station.Request("v;"), "1:3;");
    EXPECT_EQ(station.Request("V;"), "?;");
    EXPECT_EQ(station.Request("q;"), "?;");
    EXPECT_EQ(station.Request("n;"), "1;");
    KpThread::SetInstrumentNumber("KM7-0042");
    EXPECT_EQ(station.Request("n;"), "1:KM7-0042;");
    EXPECT_EQ(station.Request("s;"), "1;");
    EXPECT_EQ(station.Request("g;"), "0;") << "the engine does not run";
    EXPECT_EQ(station.Request("s:meas.proc.measLen=4294967295;"), "0;") << "beyond the limits";
    // Two requests at once are answered in order.
    ASSERT_TRUE(station.Send("v;n;"));
    EXPECT_EQ(station.ReadAnswer(10'000), "1:3;");
    EXPECT_EQ(station.ReadAnswer(10'000), "1:KM7-0042;");
    EXPECT_TRUE(thread->IsOk());
}

TEST_F(KpThreadTest, ARequestSplitOverTwoReadsIsAnsweredOnceWhenItEnds)
{
    // Half a request must stay in the thread's buffer over a read that times out. The last check
    // looks for a second answer to the same request.
    ASSERT_TRUE(station.Send("v"));
    // Longer than the thread's 500 ms read time-out: it has read "v" and waits for the rest.
    EXPECT_EQ(station.ReadAnswer(1200), "");
    ASSERT_TRUE(station.Send(";"));
    EXPECT_EQ(station.ReadAnswer(10'000), "1:3;");
    EXPECT_EQ(station.ReadAnswer(700), "");
}

TEST_F(KpThreadTest, AStationMeasuresThroughSettingsStartPollsAndStop)
{
    // Channel 2 counts from zero and is the AC 3 that carries the sine. Three short measurements
    // keep the run brief.
    EXPECT_EQ(station.Request("s:meas.board.channel=2,meas.proc.settlingLen=8192,meas.proc.measLen=32768,"
                              "meas.proc.measCnt=3,meas.sensor.sensitivity=1,meas.sensor.unit=mV,output.unit=mV;"),
              "1;");
    EXPECT_EQ(station.Request("X;"), "1;");
    std::string answer;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Until three RMS values are there, a poll may return a bare "1;" or shorter lists; another
    // answer fails the test at once.
    while (std::chrono::steady_clock::now() < until) {
        answer = station.Request("g;");
        if (answer.rfind("1:3 ", 0) == 0) {
            break;
        }
        ASSERT_TRUE(answer == "1;" || answer.rfind("1:", 0) == 0) << answer;
    }
    // "3 r r r 3 f f f ": the RMS of the generated sine (in mV) and its frequency.
    std::istringstream values(answer.substr(2, answer.size() - 3));
    // The leading "1:" and the closing ';' are already cut off, so the stream starts with the
    // count of RMS values.
    int count = 0;
    values >> count;
    ASSERT_EQ(count, 3) << answer;
    for (int i = 0; i < 3; ++i) {
        double rms = 0.0;
        values >> rms;
        // A sine of 3 mV has an RMS of 3 / √2, about 2.1213 mV.
        EXPECT_NEAR(rms, kptest::GeneratorWorkRoot::AMPLITUDE_MV / std::sqrt(2.0), 2e-3) << answer;
    }
    values >> count;
    ASSERT_EQ(count, 3) << answer;
    for (int i = 0; i < 3; ++i) {
        double f = 0.0;
        values >> f;
        EXPECT_NEAR(f, kptest::GeneratorWorkRoot::FREQUENCY_HZ, kptest::GeneratorWorkRoot::FREQUENCY_HZ * 1e-3) << answer;
    }
    EXPECT_EQ(answer.back(), ';');
    EXPECT_EQ(answer[answer.size() - 2], ' ');
    // The stop request is answered first, and then the thread ends by itself without an error.
    EXPECT_EQ(station.Request("x;"), "1;");
    EXPECT_TRUE(ThreadEnds());
    EXPECT_TRUE(thread->IsOk());
}

TEST_F(KpThreadTest, SettingsFromSomeoneElseEndTheLinkOnTheNextPoll)
{
    // The app hands its own settings to the engine when it connects.
    engine.ApplySettings(KpMeasSettings(KpNextStamp()));
    // The settings reached the engine past the station. The poll still gets its answer before the
    // thread ends with an error.
    EXPECT_EQ(station.Request("g;"), "0;");
    EXPECT_TRUE(ThreadEnds());
    EXPECT_FALSE(thread->IsOk());
    EXPECT_EQ(thread->GetLastError(), "Unexpected cfg");
}

TEST_F(KpThreadTest, BytesWithoutAnEndEndTheLink)
{
    // No ';' means that no request is ever complete; the thread gives up and reports it as a read
    // error.
    ASSERT_TRUE(station.Send(std::string(2048, 'g')));
    EXPECT_TRUE(ThreadEnds());
    EXPECT_FALSE(thread->IsOk());
    EXPECT_EQ(thread->GetLastError(), "Error read");
}

TEST(KpLinkTest, ADeviceThatCannotBeOpenedReportsErrorOpen)
{
    KpConnection connection;
    connection.descriptor = "/dev/km7-no-such-station";
    connection.baud = 115200;
    auto link = KpMakeLink(connection);
    KpEngine engine;
    KpThread errors(*link, engine);
    KpOpenLink(*link, errors, connection, 500, 500);
    EXPECT_FALSE(errors.IsOk());
    // Only the start of the message is compared, so the text after it may vary.
    EXPECT_EQ(errors.GetLastError().rfind("Error open", 0), 0U) << errors.GetLastError();
}

}  // namespace
