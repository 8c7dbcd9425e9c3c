#include "utils/FreezingDetector.hpp"

#include "platform/WideText.hpp"
#include "utils/Logger.hpp"
#include "utils/Thread.hpp"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <list>
#include <vector>

// The watch of all detectors. Arming a step stores its deadline and wakes the watcher only when
// that deadline comes before the one it sleeps towards; a finished step is simply disarmed, and
// the watcher, waking at a deadline whose step has ended, finds nothing late and sleeps on. A late
// step is disarmed and handed to a call thread of its own; the detector is not watched again until
// that call has returned (a step begun meanwhile is watched from then on, as a new one).
class FreezingDetector::Watcher {
public:
    static Watcher& Instance()
    {
        static Watcher watcher;
        return watcher;
    }
    Watcher(const Watcher&) = delete;
    Watcher& operator=(const Watcher&) = delete;

    // False when the watcher thread could not be started (steps are then not watched).
    bool Add(FreezingDetector& detector)
    {
        std::lock_guard guard(m_lock);
        m_detectors.push_back(&detector);
        return m_running;
    }

    // Afterwards the watch never touches the detector again: its late call, if one runs, has ended.
    void Remove(FreezingDetector& detector)
    {
        std::unique_lock lock(m_lock);
        m_detectors.erase(std::remove(m_detectors.begin(), m_detectors.end(), &detector), m_detectors.end());
        m_callEnded.wait(lock, [&] { return !detector.m_calling; });
    }

    void Arm(FreezingDetector& detector)
    {
        std::lock_guard guard(m_lock);
        detector.m_timedOut = false;
        detector.m_armed = true;
        detector.m_deadline = Clock::now() + std::chrono::milliseconds(detector.m_timeoutMs.load());
        if (!detector.m_calling && detector.m_deadline < m_wakeAt) {
            m_wakeAt = detector.m_deadline;
            m_changed.notify_one();
        }
    }

    void Disarm(FreezingDetector& detector)
    {
        std::lock_guard guard(m_lock);
        detector.m_armed = false;
    }

private:
    using Clock = std::chrono::steady_clock;

    // A late step's call; `ended` is set (under the lock) as the call's last touch of its detector.
    struct Call {
        ThreadControl thread;
        bool ended = false;
    };

    Watcher()
    {
        m_running = m_thread.Start([this] { Run(); });
    }

    // At the end of the process: stops the watcher and waits for the calls still running.
    ~Watcher()
    {
        {
            std::lock_guard guard(m_lock);
            m_stopping = true;
        }
        m_changed.notify_one();
        m_thread.Stop(platform::INFINITE_WAIT);
    }

    void Run()
    {
        std::unique_lock lock(m_lock);
        std::vector<FreezingDetector*> late;
        while (!m_stopping) {
            ReapCalls(lock);
            const Clock::time_point now = Clock::now();
            Clock::time_point next = Clock::time_point::max();
            late.clear();
            for (FreezingDetector* detector : m_detectors) {
                if (!detector->m_armed || detector->m_calling) {
                    continue;
                }
                if (detector->m_deadline > now) {
                    next = std::min(next, detector->m_deadline);
                    continue;
                }
                // Calling from now on: the detector stays until its call has ended.
                detector->m_armed = false;
                detector->m_calling = true;
                detector->m_timedOut = true;
                late.push_back(detector);
            }
            if (!late.empty()) {
                for (FreezingDetector* detector : late) {
                    StartCall(*detector, lock);
                }
                continue;
            }
            m_wakeAt = next;
            if (next == Clock::time_point::max()) {
                m_changed.wait(lock);
            } else {
                m_changed.wait_until(lock, next);
            }
        }
    }

    void StartCall(FreezingDetector& detector, std::unique_lock<std::mutex>& lock)
    {
        Call& call = m_calls.emplace_back();
        FreezingDetector* late = &detector;
        if (call.thread.Start([this, late, &call] { CallBack(*late, call); })) {
            return;
        }
        // No thread for the call: it runs here, and the other detectors wait until it returns.
        m_calls.pop_back();
        lock.unlock();
        detector.ReportLate();
        lock.lock();
        EndCall(detector);
    }

    void CallBack(FreezingDetector& detector, Call& call)
    {
        detector.ReportLate();
        std::lock_guard guard(m_lock);
        EndCall(detector);
        call.ended = true;
        m_changed.notify_one();
    }

    // Under the lock. A step begun while the call ran is watched from now on.
    void EndCall(FreezingDetector& detector)
    {
        detector.m_calling = false;
        if (detector.m_armed) {
            detector.m_deadline = Clock::now() + std::chrono::milliseconds(detector.m_timeoutMs.load());
        }
        m_callEnded.notify_all();
    }

    // Joins the threads of the calls that have ended, outside the lock (a call takes the lock
    // last thing before its thread ends).
    void ReapCalls(std::unique_lock<std::mutex>& lock)
    {
        std::list<Call> ended;
        for (auto it = m_calls.begin(); it != m_calls.end();) {
            const auto next = std::next(it);
            if (it->ended) {
                ended.splice(ended.end(), m_calls, it);
            }
            it = next;
        }
        if (ended.empty()) {
            return;
        }
        lock.unlock();
        for (Call& call : ended) {
            call.thread.Stop(platform::INFINITE_WAIT);
        }
        ended.clear();
        lock.lock();
    }

    std::mutex m_lock;
    std::condition_variable m_changed;    // wakes the watcher: an earlier deadline, an ended call, the stop
    std::condition_variable m_callEnded;  // wakes a detector's destruction that waits for its call
    std::vector<FreezingDetector*> m_detectors;
    std::list<Call> m_calls;
    Clock::time_point m_wakeAt = Clock::time_point::max();
    bool m_stopping = false;
    bool m_running = false;
    ThreadControl m_thread;
};

FreezingDetector::FreezingDetector(const std::string& name, std::uint32_t timeoutMs, std::function<void()> onTimeout)
    : m_timeoutMs(timeoutMs), m_name(name), m_onTimeout(std::move(onTimeout))
{
    if (Watcher::Instance().Add(*this)) {
        if (appLog.IsEnabled(1)) {
            Log(L"Initialized");
        }
    } else {
        Log(L"Error while initiliazation");
    }
}

FreezingDetector::~FreezingDetector() { Watcher::Instance().Remove(*this); }

void FreezingDetector::Log(const wchar_t* text)
{
    std::string name;
    {
        std::lock_guard guard(m_nameLock);
        name = m_name;
    }
    appLog.WriteFormatted(0, L"Freezing detector (%s): %s", platform::Utf8ToWide(name), std::wstring(text));
}

void FreezingDetector::Begin() { Watcher::Instance().Arm(*this); }

void FreezingDetector::SetName(const std::string& name, std::uint32_t timeoutMs)
{
    {
        std::lock_guard guard(m_nameLock);
        m_name = name;
    }
    if (timeoutMs != 0) {
        m_timeoutMs = timeoutMs;
    }
    Begin();
}

void FreezingDetector::Finish()
{
    if (m_timedOut) {
        Log(L"Finished after timeout.");
    }
    Watcher::Instance().Disarm(*this);
}

void FreezingDetector::ReportLate()
{
    Log(L"WAIT_TIMEOUT Error!!!");
    // A failing callback must not end the watch of the steps that follow.
    try {
        if (m_onTimeout) {
            m_onTimeout();
        }
    } catch (const std::exception& e) {
        Log((L"time-out callback failed: " + platform::Utf8ToWide(e.what())).c_str());
    } catch (...) {
        Log(L"time-out callback failed");
    }
}
