#include "utils/FreezingDetector.hpp"

#include "platform/WideText.hpp"
#include "utils/Logger.hpp"

#include <chrono>
#include <exception>

FreezingDetector::FreezingDetector(const std::string& name, std::uint32_t timeoutMs, std::function<void()> onTimeout)
    : m_timeoutMs(timeoutMs), m_name(name), m_onTimeout(std::move(onTimeout))
{
    if (m_worker.StartWithSignal([this](const StopSignal& stop) { Run(stop); })) {
        if (appLog.IsEnabled(1)) {
            Log(L"Initialized");
        }
    } else {
        Log(L"Error while initiliazation");
    }
}

FreezingDetector::~FreezingDetector()
{
    m_worker.RequestStop();
    {
        std::lock_guard guard(m_stepLock);
        m_stopping = true;
    }
    m_stepChanged.notify_all();
    // Without a time limit: the worker only waits on the step state, which says stop now.
    m_worker.Stop(platform::INFINITE_WAIT);
}

void FreezingDetector::Log(const wchar_t* text)
{
    std::string name;
    {
        std::lock_guard guard(m_nameLock);
        name = m_name;
    }
    appLog.WriteFormatted(0, L"Freezing detector (%s): %s", platform::Utf8ToWide(name), std::wstring(text));
}

void FreezingDetector::Begin()
{
    {
        std::lock_guard guard(m_stepLock);
        m_timedOut = false;
        ++m_begun;
    }
    m_stepChanged.notify_all();
}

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
    {
        std::lock_guard guard(m_stepLock);
        m_finished = m_begun;
    }
    m_stepChanged.notify_all();
}

void FreezingDetector::Run(const StopSignal& stop)
{
    std::uint64_t watched = 0;
    while (stop.KeepRunning()) {
        std::unique_lock lock(m_stepLock);
        // Wait for a step that is running and not watched yet.
        m_stepChanged.wait(lock, [&] { return m_stopping || (m_begun != watched && m_finished != m_begun); });
        if (m_stopping) {
            break;
        }
        watched = m_begun;
        const auto timeout = std::chrono::milliseconds(m_timeoutMs.load());
        // Ends with that step's end, or with a new step, which restarts the watch.
        const bool ended = m_stepChanged.wait_for(
            lock, timeout, [&] { return m_stopping || m_finished >= watched || m_begun != watched; });
        if (m_stopping || ended) {
            continue;
        }
        m_timedOut = true;
        lock.unlock();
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
}
