#include "utils/FreezingDetector.hpp"

#include "platform/Event.hpp"
#include "utils/AppLogFixture.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>

namespace {

class FreezingDetectorTest : public AppLogFixture {};

TEST_F(FreezingDetectorTest, ALateStepIsLoggedCalledBackOnceAndItsLateEndLoggedToo)
{
    platform::Event late(true, false);
    int callbacks = 0;
    {
        FreezingDetector detector("loop", 1, [&] {
            ++callbacks;
            late.Set();
        });
        detector.SetName("loop: step", 0);
        ASSERT_TRUE(late.Wait(10000));
        EXPECT_TRUE(detector.TimedOut());
        detector.Finish();
        // The next step starts clean.
        detector.SetName("loop: next", 60000);
        EXPECT_FALSE(detector.TimedOut());
        detector.Finish();
    }
    EXPECT_EQ(callbacks, 1);
    EXPECT_EQ(CountAppLogLinesWith("Freezing detector (loop: step): WAIT_TIMEOUT Error!!!"), 1);
    EXPECT_EQ(CountAppLogLinesWith("Freezing detector (loop: step): Finished after timeout."), 1);
    EXPECT_EQ(CountAppLogLinesWith("loop: next"), 0);
}

TEST_F(FreezingDetectorTest, StepsInTimeLeaveNoTrace)
{
    {
        FreezingDetector detector("quiet", 60000);
        for (int i = 0; i < 100; ++i) {
            FreezingDetector::ScopedStep step(detector, "quiet: step", 0);
        }
        // A finish without a begin is harmless.
        detector.Finish();
    }
    EXPECT_EQ(CountAppLogLinesWith("WAIT_TIMEOUT"), 0);
    EXPECT_EQ(CountAppLogLinesWith("Finished after timeout."), 0);
}

// Steps that follow each other closely must not leave the watcher waiting for a step that already
// ended: once the thread is idle, no time-out may be reported however long it stays idle.
TEST_F(FreezingDetectorTest, BackToBackStepsLeaveNoStaleWaitBehind)
{
    {
        FreezingDetector detector("busy", 20);
        for (int i = 0; i < 20000; ++i) {
            FreezingDetector::ScopedStep step(detector, "busy: step", 0);
        }
        // Idle for ten time-outs: a watcher still waiting for an ended step would report it now.
        platform::Event never(true, false);
        never.Wait(200);
        EXPECT_FALSE(detector.TimedOut());
    }
    EXPECT_EQ(CountAppLogLinesWith("WAIT_TIMEOUT"), 0);
}

// The serial-port client's callback may fail (a port that cannot be reopened): later steps are
// still watched.
TEST_F(FreezingDetectorTest, AFailingCallbackDoesNotEndTheWatch)
{
    platform::Event first(true, false);
    platform::Event second(true, false);
    std::atomic<int> calls{0};
    {
        FreezingDetector detector("thrower", 1, [&] {
            if (++calls == 1) {
                first.Set();
                throw std::runtime_error("port gone");
            }
            second.Set();
        });
        detector.SetName("thrower: first", 0);
        ASSERT_TRUE(first.Wait(10000));
        detector.Finish();
        detector.SetName("thrower: second", 0);
        EXPECT_TRUE(second.Wait(10000));
        detector.Finish();
    }
    EXPECT_EQ(CountAppLogLinesWith("time-out callback failed: port gone"), 1);
    EXPECT_EQ(CountAppLogLinesWith("Freezing detector (thrower: second): WAIT_TIMEOUT Error!!!"), 1);
}

// One watch serves every detector: a short step armed while the watch waits for a long one's
// deadline is still reported in its time, and the long one is not.
TEST_F(FreezingDetectorTest, AShortStepIsReportedWhileALongOneIsWatched)
{
    platform::Event shortLate(true, false);
    std::atomic<int> longCalls{0};
    {
        FreezingDetector longWatch("long", 3600000, [&] { ++longCalls; });
        FreezingDetector shortWatch("short", 1, [&] { shortLate.Set(); });
        longWatch.SetName("long: step", 0);
        shortWatch.SetName("short: step", 0);
        EXPECT_TRUE(shortLate.Wait(10000));
        shortWatch.Finish();
        longWatch.Finish();
    }
    EXPECT_EQ(longCalls.load(), 0);
    EXPECT_EQ(CountAppLogLinesWith("Freezing detector (short: step): WAIT_TIMEOUT Error!!!"), 1);
    EXPECT_EQ(CountAppLogLinesWith("long: step"), 0);
}

// The serial port's callback restarts the port inside a watched step of its own: when that restart
// hangs too, it is reported while the first callback is still inside it.
TEST_F(FreezingDetectorTest, AStepWatchedByALateCallbackIsReportedWhileThatCallbackHangs)
{
    platform::Event outerDone(true, false);
    std::atomic<bool> innerReported{false};
    {
        FreezingDetector outer("open", 1, [&] {
            platform::Event innerLate(true, false);
            FreezingDetector inner("restart", 1, [&] { innerLate.Set(); });
            {
                FreezingDetector::ScopedStep step(inner, "restart: step", 0);
                innerReported = innerLate.Wait(10000);
            }
            outerDone.Set();
        });
        FreezingDetector::ScopedStep step(outer, "open: step", 0);
        ASSERT_TRUE(outerDone.Wait(20000));
    }
    EXPECT_TRUE(innerReported.load());
    EXPECT_EQ(CountAppLogLinesWith("Freezing detector (restart: step): WAIT_TIMEOUT Error!!!"), 1);
    EXPECT_EQ(CountAppLogLinesWith("Freezing detector (restart: step): Finished after timeout."), 1);
}

// A callback uses its owner's state: the detector's end waits for it. A step begun while the
// callback of the last one runs is watched once that callback has returned.
TEST_F(FreezingDetectorTest, ARunningCallbackIsWaitedForAndTheStepBegunMeanwhileIsWatchedAfterIt)
{
    platform::Event firstCalled(true, false);
    platform::Event secondCalled(true, false);
    platform::Event releaseFirst(true, false);
    platform::Event releaseSecond(true, false);
    platform::Event destroyed(true, false);
    std::atomic<int> calls{0};
    std::atomic<bool> returned{false};
    std::atomic<bool> returnedBeforeDestruction{false};
    auto detector = std::make_unique<FreezingDetector>("slow", 1, [&] {
        const bool first = ++calls == 1;
        (first ? firstCalled : secondCalled).Set();
        (first ? releaseFirst : releaseSecond).Wait(20000);
        returned = true;
    });
    detector->SetName("slow: first", 0);
    ASSERT_TRUE(firstCalled.Wait(10000));
    detector->Finish();
    detector->SetName("slow: second", 0);
    // Not before the first callback has returned.
    EXPECT_FALSE(secondCalled.Wait(50));
    releaseFirst.Set();
    ASSERT_TRUE(secondCalled.Wait(10000));
    detector->Finish();

    returned = false;
    std::thread ender([&] {
        detector.reset();
        returnedBeforeDestruction = returned.load();
        destroyed.Set();
    });
    EXPECT_FALSE(destroyed.Wait(50));
    releaseSecond.Set();
    EXPECT_TRUE(destroyed.Wait(10000));
    ender.join();
    EXPECT_TRUE(returnedBeforeDestruction.load());
    EXPECT_EQ(calls.load(), 2);
    EXPECT_EQ(CountAppLogLinesWith("Freezing detector (slow: second): WAIT_TIMEOUT Error!!!"), 1);
}

}  // namespace
