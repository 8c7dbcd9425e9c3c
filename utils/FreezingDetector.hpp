#pragma once

#include "utils/Thread.hpp"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

// Watches the steps of one thread that may hang (a blocking device call, a sleep in a loop): the
// watched thread marks the start (Begin, SetName) and the end (Finish) of each step, and a worker
// waits for the end with a time-out. A late step is logged ("WAIT_TIMEOUT Error!!!"), the optional
// callback runs once on the worker, and the late end is logged too ("Finished after timeout.").
// The detector never stops the watched thread. Every line: "Freezing detector (<name>): <text>".
class FreezingDetector {
public:
    FreezingDetector(const std::string& name, std::uint32_t timeoutMs, std::function<void()> onTimeout = {});
    ~FreezingDetector();
    FreezingDetector(const FreezingDetector&) = delete;
    FreezingDetector& operator=(const FreezingDetector&) = delete;

    void Begin();
    // Names the step and begins it; a time-out of 0 keeps the current one.
    void SetName(const std::string& name, std::uint32_t timeoutMs);
    void Finish();
    bool TimedOut() const { return m_timedOut.load(); }

    // Begins a step on construction and finishes it on destruction.
    class ScopedStep {
    public:
        explicit ScopedStep(FreezingDetector& detector) : m_detector(detector) { m_detector.Begin(); }
        ScopedStep(FreezingDetector& detector, const std::string& name, std::uint32_t timeoutMs) : m_detector(detector)
        {
            m_detector.SetName(name, timeoutMs);
        }
        ~ScopedStep() { m_detector.Finish(); }
        ScopedStep(const ScopedStep&) = delete;
        ScopedStep& operator=(const ScopedStep&) = delete;

    private:
        FreezingDetector& m_detector;
    };

private:
    void Run(const StopSignal& stop);
    void Log(const wchar_t* text);

    // Steps are numbered: the watcher waits for the end of one numbered step, so a step that
    // ended before the watcher looked at it can never be mistaken for the next one.
    std::mutex m_stepLock;
    std::condition_variable m_stepChanged;
    std::uint64_t m_begun = 0;
    std::uint64_t m_finished = 0;
    bool m_stopping = false;
    ThreadControl m_worker;
    std::atomic<std::uint32_t> m_timeoutMs;
    std::atomic<bool> m_timedOut{false};
    mutable std::mutex m_nameLock;
    std::string m_name;
    std::function<void()> m_onTimeout;
};
