#include "utils/Thread.hpp"

#include "platform/WideText.hpp"
#include "utils/Logger.hpp"
#include "utils/UtilsError.hpp"

#include <exception>
#include <system_error>

namespace {

// How long a destructor waits for its thread before letting it go.
constexpr std::uint32_t DESTRUCTION_WAIT_MS = 5000;

// Runs one piece of worker code; nothing it throws may leave the thread (that would end the
// program), so it is logged here.
template <class F>
bool RunGuarded(const wchar_t* where, F&& f)
{
    try {
        f();
        return true;
    } catch (const utils::UtilsError& e) {
        appLog.WriteFormatted(0, L"%s: ended by an error: %s", where, e.GetText(L" / "));
    } catch (const std::exception& e) {
        appLog.WriteFormatted(0, L"%s: ended by an exception: %hs", where, e.what());
    } catch (...) {
        appLog.WriteFormatted(0, L"%s: ended by an unknown exception", where);
    }
    return false;
}

}  // namespace

StopSignal::StopSignal() : m_state(std::make_shared<State>()) {}

bool StopSignal::KeepRunning() const { return !m_state->stop.IsSet(); }

WaitResult StopSignal::WaitForStop(std::uint32_t milliseconds) const
{
    return m_state->stop.Wait(milliseconds) ? WaitResult::Stopped : WaitResult::TimedOut;
}

void StopSignal::RequestStop() const { m_state->stop.Set(); }

ThreadControl::ThreadControl() = default;

ThreadControl::ThreadControl(std::function<void()> body)
{
    if (body) {
        m_body = [body = std::move(body)](const StopSignal&) { body(); };
    }
}

ThreadControl::~ThreadControl() { ReleaseThread(DESTRUCTION_WAIT_MS); }

bool ThreadControl::Start(std::function<void()> body)
{
    if (body) {
        return StartWithSignal([body = std::move(body)](const StopSignal&) { body(); });
    }
    return StartWithSignal(nullptr);
}

bool ThreadControl::StartWithSignal(std::function<void(const StopSignal&)> body)
{
    m_body = std::move(body);
    return Restart();
}

void ThreadControl::ReleaseThread(std::uint32_t milliseconds)
{
    if (!m_thread.joinable()) {
        return;
    }
    m_signal.RequestStop();
    const bool self = m_thread.get_id() == std::this_thread::get_id();
    if (!self && m_signal.m_state->ended.Wait(milliseconds)) {
        m_thread.join();
        return;
    }
    // The worker is left to end by itself with the state it holds; this control takes a new one,
    // stopped like the old, so later runs never share an event with the abandoned worker.
    m_thread.detach();
    m_signal = StopSignal();
    m_signal.RequestStop();
}

bool ThreadControl::Restart()
{
    ReleaseThread(INFINITE);
    m_signal.m_state->stop.Reset();
    m_signal.m_state->ended.Reset();
    try {
        m_thread = std::thread([signal = m_signal, body = m_body] {
            RunGuarded(L"ThreadControl", [&] { body(signal); });
            // A body that returned by itself leaves the control stopped. `ended` goes first, so
            // whoever sees the stop of a finished body also sees it ended.
            signal.m_state->ended.Set();
            signal.m_state->stop.Set();
        });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void ThreadControl::RequestStop() { m_signal.RequestStop(); }

void ThreadControl::Stop(std::uint32_t milliseconds) { ReleaseThread(milliseconds); }

bool ThreadControl::KeepRunning() const { return m_signal.KeepRunning(); }

WaitResult ThreadControl::WaitForStop(std::uint32_t milliseconds) const { return m_signal.WaitForStop(milliseconds); }

bool ThreadControl::IsRunning() const { return m_thread.joinable() && !m_signal.m_state->ended.IsSet(); }

bool ThreadControl::IsStopped() const
{
    return !m_thread.joinable() || m_signal.m_state->ended.IsSet() || m_signal.m_state->stop.IsSet();
}

bool Thread::Start()
{
    return m_control.Start([this] { Run(); });
}

void Thread::SignalStop()
{
    m_control.RequestStop();
    OnStopRequest();
}

void Thread::Stop() { m_control.Stop(stopTimeout); }

RepeatingTask::RepeatingTask() : m_shared(std::make_shared<Shared>()) {}

RepeatingTask::RepeatingTask(std::function<void()> task, std::function<void()> exitCallback, bool keepTriggerDuringRun)
    : RepeatingTask()
{
    m_shared->task = std::move(task);
    m_shared->exitCallback = std::move(exitCallback);
    m_shared->keepTriggerDuringRun = keepTriggerDuringRun;
}

RepeatingTask::~RepeatingTask()
{
    Stop();
    m_control.Stop(DESTRUCTION_WAIT_MS);
}

bool RepeatingTask::Start(std::function<void()> task, std::function<void()> exitCallback, bool keepTriggerDuringRun)
{
    m_control.Stop(INFINITE);
    {
        std::lock_guard<std::mutex> lock(m_shared->lock);
        m_shared->task = std::move(task);
        m_shared->exitCallback = std::move(exitCallback);
        m_shared->keepTriggerDuringRun = keepTriggerDuringRun;
    }
    return Restart();
}

bool RepeatingTask::Restart()
{
    return m_control.StartWithSignal([shared = m_shared](const StopSignal& stop) { Run(*shared, stop); });
}

void RepeatingTask::Trigger() { m_shared->trigger.Set(); }

void RepeatingTask::Stop()
{
    m_control.RequestStop();
    m_shared->trigger.Set();
}

void RepeatingTask::Run(Shared& shared, const StopSignal& stop)
{
    platform::Event* const events[] = {&shared.trigger, &stop.GetEvent()};
    while (stop.KeepRunning()) {
        // The trigger comes first, so a stop that also sets it consumes it, as a trigger would.
        platform::Event::WaitAny(events, INFINITE);
        if (!stop.KeepRunning()) {
            break;
        }
        std::function<void()> task;
        bool keepTrigger = true;
        {
            std::lock_guard<std::mutex> lock(shared.lock);
            task = shared.task;
            keepTrigger = shared.keepTriggerDuringRun;
        }
        // One failed run does not end the loop: the next trigger runs the task again.
        RunGuarded(L"RepeatingTask", [&] { task(); });
        if (!keepTrigger) {
            shared.trigger.Reset();
        }
    }
    std::function<void()> exitCallback;
    {
        std::lock_guard<std::mutex> lock(shared.lock);
        exitCallback = shared.exitCallback;
    }
    if (exitCallback) {
        RunGuarded(L"RepeatingTask exit", [&] { exitCallback(); });
    }
}
