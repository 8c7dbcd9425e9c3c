#include "engine/FreezingDetector.hpp"

#include "platform/WideText.hpp"
#include "utils/Logger.hpp"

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
    m_start.Set();
    m_end.Set();
    // Without a time limit: the worker only waits on the two events, both set now.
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
    m_timedOut = false;
    m_end.Reset();
    m_start.Set();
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
    m_end.Set();
}

void FreezingDetector::Run(const StopSignal& stop)
{
    while (stop.KeepRunning()) {
        m_start.Wait(platform::INFINITE_WAIT);
        if (!stop.KeepRunning()) {
            continue;
        }
        const bool ended = m_end.Wait(m_timeoutMs.load());
        if (!stop.KeepRunning() || ended) {
            continue;
        }
        m_timedOut = true;
        Log(L"WAIT_TIMEOUT Error!!!");
        if (m_onTimeout) {
            m_onTimeout();
        }
    }
}
