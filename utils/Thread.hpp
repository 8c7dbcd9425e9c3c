#pragma once

#include "platform/Event.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// Worker threads that stop cooperatively: a body polls its stop event (KeepRunning) or waits on
// it (WaitForStop) and returns by itself; no thread is ever killed. ThreadControl runs one body;
// Thread is the base of the worker objects with a virtual body; RepeatingTask runs a task once
// per trigger. An exception that leaves a body is caught at the top of the thread and logged.

inline constexpr std::uint32_t INFINITE = platform::INFINITE_WAIT;

enum class WaitResult { Stopped, TimedOut };

// The stop event of one run, shared with the worker, so a worker left running after a stop gave up
// waiting never touches a released control. Bodies that may outlive their owner keep a copy.
class StopSignal {
public:
    StopSignal();
    bool KeepRunning() const;
    WaitResult WaitForStop(std::uint32_t milliseconds) const;
    void RequestStop() const;
    platform::Event& GetEvent() const { return m_state->stop; }

private:
    friend class ThreadControl;
    // `stop` is the run's stop event; `ended` is set when the body has returned.
    struct State {
        platform::Event stop{true, false};
        platform::Event ended{true, false};
    };
    std::shared_ptr<State> m_state;
};

class ThreadControl {
public:
    ThreadControl();
    explicit ThreadControl(std::function<void()> body);
    // Sets the stop event, waits up to 5000 ms for the thread and lets it go.
    ~ThreadControl();
    ThreadControl(const ThreadControl&) = delete;
    ThreadControl& operator=(const ThreadControl&) = delete;

    // Stores the body and restarts.
    bool Start(std::function<void()> body);
    // The same for a body that is given the stop signal of its own run.
    bool StartWithSignal(std::function<void(const StopSignal&)> body);
    // Stops a running thread (unlimited wait), resets the stop event and starts the stored body.
    // False when the thread could not be created.
    bool Restart();
    void RequestStop();
    // With a thread: sets the stop event, waits up to `milliseconds` and releases the thread
    // (left to end by itself when the wait ran out). Without one it does nothing.
    void Stop(std::uint32_t milliseconds);
    bool KeepRunning() const;
    WaitResult WaitForStop(std::uint32_t milliseconds) const;
    bool IsRunning() const;
    bool IsStopped() const;
    // The stop signal of the current (or next) run.
    StopSignal GetStopSignal() const { return m_signal; }

private:
    void ReleaseThread(std::uint32_t milliseconds);

    std::thread m_thread;
    StopSignal m_signal;
    std::function<void(const StopSignal&)> m_body;
};

// Base of the worker objects. A kind stops its thread (SignalStop, then Stop) in its own
// destructor, before anything that its Run uses is released.
class Thread {
public:
    Thread() = default;
    virtual ~Thread() = default;
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    bool Start();
    void SignalStop();
    // Waits `stopTimeout` (unlimited unless a kind changes it) for Run to return.
    void Stop();
    WaitResult WaitForStop(std::uint32_t milliseconds) const { return m_control.WaitForStop(milliseconds); }
    ThreadControl& GetControl() { return m_control; }
    const ThreadControl& GetControl() const { return m_control; }

    std::uint32_t stopTimeout = INFINITE;

protected:
    virtual void Run() = 0;
    virtual void OnStopRequest() {}
    bool KeepRunning() const { return m_control.KeepRunning(); }

    ThreadControl m_control;
};

// Runs its task once per trigger on its own thread. With keepTriggerDuringRun, triggers that
// arrive while the task runs give exactly one more run; without it they are dropped. Trigger and
// Stop only set events and may be called from any thread.
class RepeatingTask {
public:
    RepeatingTask();
    RepeatingTask(std::function<void()> task, std::function<void()> exitCallback, bool keepTriggerDuringRun);
    // Sets the stop and trigger events, waits up to 5000 ms for the loop, then releases.
    ~RepeatingTask();
    RepeatingTask(const RepeatingTask&) = delete;
    RepeatingTask& operator=(const RepeatingTask&) = delete;

    // Stops a running loop (unlimited wait), stores the three and starts. A trigger set before
    // keeps its state, so it gives a run at once.
    bool Start(std::function<void()> task, std::function<void()> exitCallback, bool keepTriggerDuringRun);
    bool Restart();
    void Trigger();
    // Sets the stop and trigger events; does not wait (the owner then stops the control).
    void Stop();
    ThreadControl& GetControl() { return m_control; }
    const ThreadControl& GetControl() const { return m_control; }

private:
    // What the loop uses; shared with the worker so that a loop left running cannot outlive it.
    struct Shared {
        platform::Event trigger{false, false};
        std::mutex lock;
        std::function<void()> task;
        std::function<void()> exitCallback;
        bool keepTriggerDuringRun = true;
    };
    static void Run(Shared& shared, const StopSignal& stop);

    ThreadControl m_control;
    std::shared_ptr<Shared> m_shared;
};
