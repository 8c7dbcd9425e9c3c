#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

// Watches the steps of one thread that may hang (a blocking device call, a sleep in a loop): the
// watched thread marks the start (Begin, SetName) and the end (Finish) of each step, and a watcher
// thread waits for the end with a time-out. A late step is logged ("WAIT_TIMEOUT Error!!!"), the
// optional callback runs once on a thread of the watch (never the watched one), and the late end
// is logged too ("Finished after timeout."). The detector never stops the watched thread. Every
// line: "Freezing detector (<name>): <text>".
//
// One watcher thread of the process serves all detectors: a detector is cheap to make, and a step
// in time costs no thread switch. The callback of each late step gets a thread of its own, so a
// callback that watches (or hangs in) steps of its own is watched too. Detectors belong to threads
// that end before the process leaves main.
class FreezingDetector {
public:
    FreezingDetector(const std::string& name, std::uint32_t timeoutMs, std::function<void()> onTimeout = {});
    // Waits for a callback of this detector that is still running (so a callback never ends its
    // own detector).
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
    class Watcher;

    // On the thread of a late step's call: logs the time-out and calls back.
    void ReportLate();
    void Log(const wchar_t* text);

    std::atomic<std::uint32_t> m_timeoutMs;
    std::atomic<bool> m_timedOut{false};
    mutable std::mutex m_nameLock;
    std::string m_name;
    std::function<void()> m_onTimeout;
    // The watch of the current step, guarded by the watcher's lock: a step is armed from Begin to
    // Finish (or to its time-out), and not watched while the callback of a late one still runs.
    std::chrono::steady_clock::time_point m_deadline{};
    bool m_armed = false;
    bool m_calling = false;
};
