#include "utils/FreezingDetector.hpp"

#include "platform/Event.hpp"
#include "utils/AppLogFixture.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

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

}  // namespace
