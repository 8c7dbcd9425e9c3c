/*
 * Runs the sleep watcher against a private bus, so that suspend signals can be sent without the
 * machine going to sleep. The callback from Received stores each signal under a lock and sets an
 * event at the wanted count. A test sets that count before it starts the watcher, waits for the
 * event, and stops the watcher before it reads the list.
 */
#include "platform/SleepWatcher.hpp"

#include "platform/Event.hpp"
#include "support/PrivateBus.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

namespace {

constexpr std::uint32_t WAIT_MS = 10'000;

// The signals the watcher handed on, and an event set at the count wanted.
struct Received {
    std::mutex lock;
    std::vector<bool> signals;
    std::size_t wanted = 0;
    platform::Event enough;

    // The callback holds a pointer to this object, which must therefore outlive the watcher's use
    // of it.
    platform::SleepWatcher::Callback Callback()
    {
        return [this](bool sleeping) {
            std::lock_guard guard(lock);
            signals.push_back(sleeping);
            if (signals.size() == wanted) {
                enough.Set();
            }
        };
    }
};

TEST(SleepWatcherTest, HandsOnSuspendAndResumeInTheirOrderAndNothingElse)
{
    km7test::PrivateBus bus;
    ASSERT_FALSE(bus.Address().empty()) << "no private bus";
    Received received;
    received.wanted = 2;
    platform::SleepWatcher watcher;
    ASSERT_TRUE(watcher.Start(bus.Address(), received.Callback())) << watcher.Error();
    // Another member and another object path of the same interface are no sleep signals.
    ASSERT_TRUE(bus.SendPrepareForSleep(true, "/org/freedesktop/login1", "PrepareForShutdown"));
    ASSERT_TRUE(bus.SendPrepareForSleep(true, "/org/freedesktop/other"));
    ASSERT_TRUE(bus.SendPrepareForSleep(true));
    ASSERT_TRUE(bus.SendPrepareForSleep(false));
    ASSERT_TRUE(received.enough.Wait(WAIT_MS));
    watcher.Stop();
    EXPECT_FALSE(watcher.IsRunning());
    std::lock_guard guard(received.lock);
    // A foreign signal handed on would stand first and give {true, true} here.
    EXPECT_EQ(received.signals, (std::vector<bool>{true, false}));
}

TEST(SleepWatcherTest, ABusThatCannotBeReachedIsReportedAndNothingRuns)
{
    platform::SleepWatcher watcher;
    Received received;
    EXPECT_FALSE(watcher.Start("unix:path=/nonexistent/km7-no-bus", received.Callback()));
    EXPECT_FALSE(watcher.Error().empty());
    EXPECT_FALSE(watcher.IsRunning());
}

}  // namespace
