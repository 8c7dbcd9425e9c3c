#pragma once

#include <cstdint>

// The running process's standing with the system: its scheduling priority, the time since the
// machine booted, and the termination requests (SIGTERM, SIGINT, SIGHUP) taken as events
// instead of ending the process on the spot.
namespace platform {

// Milliseconds since boot, suspended time included (CLOCK_BOOTTIME).
std::uint64_t BootUptimeMs();
// Milliseconds the machine has spent suspended since boot (CLOCK_BOOTTIME − CLOCK_MONOTONIC); it
// grows only across a suspend, so a step in it means the machine has just resumed.
std::uint64_t SuspendedMs();

// Sets the process's nice value (negative = higher priority): 0 or errno (EACCES/EPERM without
// the right to raise it).
int SetProcessNice(int niceValue);

// Holds back SIGTERM, SIGINT and SIGHUP and reads them from a descriptor. Construct it on the
// main thread before any other thread starts, so every thread inherits the blocked mask and the
// signal waits here. Programs started through ChildProcess get the default mask back. The
// destructor consumes requests still pending, then lets the signals act as usual again.
class TerminationSignals {
public:
    TerminationSignals();
    ~TerminationSignals();
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    // False when the descriptors could not be made (the signals then act as usual).
    bool Ok() const { return m_signalFd >= 0; }
    // Waits up to the time-out (INFINITE_WAIT for ever): the signal number, 0 on time-out, -1
    // when Interrupt was called or waiting failed. Any thread.
    int Wait(std::uint32_t timeoutMs);
    // Ends a Wait on another thread (an owner that stops its watcher).
    void Interrupt();

private:
    int m_signalFd = -1;
    int m_wakeFd = -1;
    bool m_masked = false;
};

}  // namespace platform
