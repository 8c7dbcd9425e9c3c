/*
 * Runs real worker threads to check how ThreadControl, the Thread base class and RepeatingTask
 * start, wait and stop. Events put the steps in order: a worker signals that it has reached a
 * point before the test acts on it, so the results don't hang on sleeping for a guessed time.
 * Bodies capture locals of the test by reference and must be done with them before those go out of
 * scope. Exceptions leaving a body are looked up in the application log.
 */
#include "AppLogFixture.hpp"

#include "utils/Thread.hpp"
#include "utils/UtilsError.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

namespace {

// Bounded waits of the tests: generous, only reached when something is broken.
constexpr std::uint32_t WAIT_MS = 10000;

using ThreadControlTest = AppLogFixture;

TEST_F(ThreadControlTest, StopOnAnIdleControlNeitherWaitsNorSetsTheEvent)
{
    ThreadControl control;
    control.Stop(60000);
    EXPECT_TRUE(control.KeepRunning());
    EXPECT_TRUE(control.IsStopped());
    EXPECT_FALSE(control.IsRunning());
    // Unlike Stop on an idle control, this does set the stop state, so the next Start has to clear
    // it or the body would see a stop at once.
    control.RequestStop();
    EXPECT_FALSE(control.KeepRunning());

    // The next start resets it.
    platform::Event done;
    std::atomic<bool> keptRunningAtStart{false};
    ASSERT_TRUE(control.Start([&] {
        keptRunningAtStart = control.KeepRunning();
        done.Set();
        // Holds the body alive so that IsRunning can be observed as true below.
        control.WaitForStop(INFINITE);
    }));
    ASSERT_TRUE(done.Wait(WAIT_MS));
    EXPECT_TRUE(keptRunningAtStart);
    EXPECT_TRUE(control.IsRunning());
    control.Stop(INFINITE);
    EXPECT_FALSE(control.IsRunning());
}

TEST_F(ThreadControlTest, BodyThatReturnsLeavesTheControlStopped)
{
    ThreadControl control([] {});
    // Restart runs the body given to the constructor.
    ASSERT_TRUE(control.Restart());
    // Nobody calls Stop here: the returning body alone ends the wait and turns KeepRunning false.
    ASSERT_EQ(control.WaitForStop(WAIT_MS), WaitResult::Stopped);
    EXPECT_FALSE(control.KeepRunning());
    EXPECT_TRUE(control.IsStopped());
    EXPECT_FALSE(control.IsRunning());
}

TEST_F(ThreadControlTest, WaitForStopReturnsWhenTheStopComes)
{
    ThreadControl control;
    platform::Event waiting;
    // Starts with the wrong value so that the worker has to write it. It needs no atomic, because
    // Stop(INFINITE) waits for the worker before the test reads it.
    WaitResult result = WaitResult::TimedOut;
    ASSERT_TRUE(control.Start([&] {
        waiting.Set();
        result = control.WaitForStop(60000);
    }));
    ASSERT_TRUE(waiting.Wait(WAIT_MS));
    control.Stop(INFINITE);
    EXPECT_EQ(result, WaitResult::Stopped);
    EXPECT_EQ(control.WaitForStop(0), WaitResult::Stopped);
}

TEST_F(ThreadControlTest, StartOnARunningControlWaitsForTheOldBody)
{
    platform::Event firstRunning;
    std::atomic<bool> firstEnded{false};
    std::atomic<bool> secondSawFirstEnded{false};
    platform::Event secondDone;
    ThreadControl control;  // joins its worker before the events above go
    ASSERT_TRUE(control.Start([&] {
        firstRunning.Set();
        while (control.KeepRunning()) {
            control.WaitForStop(5);
        }
        firstEnded = true;
    }));
    ASSERT_TRUE(firstRunning.Wait(WAIT_MS));
    // Start must stop the first body and wait for it. That body sets firstEnded after its loop, so
    // overlapping bodies could show up as false here.
    ASSERT_TRUE(control.Start([&] {
        secondSawFirstEnded = firstEnded.load();
        secondDone.Set();
    }));
    ASSERT_TRUE(secondDone.Wait(WAIT_MS));
    EXPECT_TRUE(secondSawFirstEnded);
}

TEST_F(ThreadControlTest, ExceptionsEndTheBodyAndAreLogged)
{
    struct Case {
        const char* name;
        // The null entry becomes an empty std::function, which throws std::bad_function_call when
        // called and must be handled like an exception from the body.
        std::function<void()> body;
        std::string logged;
    };
    const Case cases[] = {
        {"standard exception", [] { throw std::runtime_error("boom"); }, "ThreadControl: ended by an exception: boom"},
        {"error object", [] { throw utils::UtilsError(L"outer", L"made"); }, "ThreadControl: ended by an error: outer"},
        {"anything else", [] { throw 42; }, "ThreadControl: ended by an unknown exception"},
        {"empty body", nullptr, "ThreadControl: ended by an exception: bad_function_call"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ThreadControl control;
        ASSERT_TRUE(control.Start(c.body));
        ASSERT_EQ(control.WaitForStop(WAIT_MS), WaitResult::Stopped);
        control.Stop(INFINITE);
        EXPECT_EQ(CountAppLogLinesWith(c.logged), 1);
    }
}

TEST_F(ThreadControlTest, AWorkerLeftRunningNeverTouchesTheReleasedControl)
{
    platform::Event release;
    platform::Event finished;
    platform::Event started;
    {
        auto control = std::make_unique<ThreadControl>();
        // The body asks the StopSignal and not the control, because the control is destroyed while
        // the body still waits for its release.
        ASSERT_TRUE(control->StartWithSignal([&](const StopSignal& stop) {
            started.Set();
            release.Wait(WAIT_MS);  // ignores the stop until the test lets it go
            EXPECT_FALSE(stop.KeepRunning());
            finished.Set();
        }));
        ASSERT_TRUE(started.Wait(WAIT_MS));
        // The body is held on its event, so the 1 ms runs out. The control then reports itself
        // stopped although the thread still lives.
        control->Stop(1);  // gives up waiting and lets the worker go
        EXPECT_FALSE(control->IsRunning());
        EXPECT_TRUE(control->IsStopped());
        EXPECT_FALSE(control->KeepRunning());
    }
    release.Set();
    // Keeps the events in scope until the worker has made its last use of them.
    EXPECT_TRUE(finished.Wait(WAIT_MS));
}

// A worker that polls for the stop and counts its passes and stop requests.
class PollingWorker : public Thread {
public:
    ~PollingWorker() override
    {
        // The stop belongs in this destructor: once it has finished, the members and overrides
        // that Run uses are gone.
        SignalStop();
        Stop();
    }
    platform::Event started;
    std::atomic<int> passes{0};
    std::atomic<int> stopRequests{0};

protected:
    void Run() override
    {
        while (KeepRunning()) {
            ++passes;
            started.Set();
            // The longest pause between two looks at the stop state, unless the stop ends the wait
            // earlier.
            WaitForStop(50);
        }
    }
    void OnStopRequest() override { ++stopRequests; }
};

TEST_F(ThreadControlTest, ThreadKindStopsWithinItsPollPeriod)
{
    PollingWorker worker;
    ASSERT_TRUE(worker.Start());
    ASSERT_TRUE(worker.started.Wait(WAIT_MS));
    worker.SignalStop();
    worker.Stop();
    EXPECT_FALSE(worker.GetControl().IsRunning());
    EXPECT_GE(worker.passes.load(), 1);
    // SignalStop followed by Stop counts as one request, not two.
    EXPECT_EQ(worker.stopRequests.load(), 1);
}

using RepeatingTaskTest = AppLogFixture;

TEST_F(RepeatingTaskTest, StopWhileWaitingSkipsTheTaskAndCallsTheExitCallback)
{
    std::atomic<int> runs{0};
    platform::Event exited;
    RepeatingTask task;
    // The arguments are the task, the callback on exit and whether triggers arriving during a run
    // are kept. No trigger is given, so the task itself must not run.
    ASSERT_TRUE(task.Start([&] { ++runs; }, [&] { exited.Set(); }, true));
    task.Stop();
    ASSERT_TRUE(exited.Wait(WAIT_MS));
    // The exit callback runs on the worker, so the test still waits for the control to stop before
    // reading the count.
    task.GetControl().Stop(INFINITE);
    EXPECT_EQ(runs.load(), 0);
    EXPECT_TRUE(task.GetControl().IsStopped());
}

TEST_F(RepeatingTaskTest, TriggersDuringARunGiveOneMoreRunOnlyWhenKept)
{
    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep);
        std::atomic<int> runs{0};
        platform::Event firstStarted;
        platform::Event gate;
        platform::Event secondDone;
        RepeatingTask task;
        ASSERT_TRUE(task.Start(
            [&] {
                if (++runs == 1) {
                    firstStarted.Set();
                    // Holds the first run open so that the three triggers below fall inside it.
                    gate.Wait(WAIT_MS);
                } else {
                    secondDone.Set();
                }
            },
            nullptr, keep));
        task.Trigger();
        ASSERT_TRUE(firstStarted.Wait(WAIT_MS));
        // Kept triggers merge: three of them give one further run, so the total is 2, or 1 when
        // they are dropped.
        for (int i = 0; i < 3; ++i) {
            task.Trigger();
        }
        gate.Set();
        if (keep) {
            ASSERT_TRUE(secondDone.Wait(WAIT_MS));
        }
        task.Stop();
        task.GetControl().Stop(INFINITE);
        EXPECT_EQ(runs.load(), keep ? 2 : 1);
    }
}

TEST_F(RepeatingTaskTest, TriggerBeforeStartRunsAtOnceAndAFailedRunKeepsTheLoop)
{
    std::atomic<int> runs{0};
    platform::Event ran;
    RepeatingTask task;
    // A trigger given before Start is remembered, so the first run needs no other.
    task.Trigger();
    ASSERT_TRUE(task.Start(
        [&] {
            ran.Set();
            if (++runs == 1) {
                throw std::runtime_error("first run fails");
            }
        },
        nullptr, true));
    ASSERT_TRUE(ran.Wait(WAIT_MS));
    // Without the reset the next wait could be satisfied by the first run's signal.
    ran.Reset();
    // This may arrive while the first run is still throwing; keeping triggers makes sure it isn't
    // lost.
    task.Trigger();
    ASSERT_TRUE(ran.Wait(WAIT_MS));
    task.Stop();
    task.GetControl().Stop(INFINITE);
    EXPECT_EQ(runs.load(), 2);
    EXPECT_EQ(CountAppLogLinesWith("RepeatingTask: ended by an exception: first run fails"), 1);
}

}  // namespace
