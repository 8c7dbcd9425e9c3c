#include "engine/FreezingDetector.hpp"

#include "platform/Event.hpp"
#include "utils/AppLogFixture.hpp"

#include <gtest/gtest.h>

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

}  // namespace
