#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

// A Windows-style event: manual reset (stays set until Reset) or auto reset (one waiter takes it).
// Waits take a time-out in milliseconds; INFINITE_WAIT waits for ever.
namespace platform {

inline constexpr std::uint32_t INFINITE_WAIT = 0xFFFFFFFFu;

class Event {
public:
    explicit Event(bool manualReset = true, bool initialState = false);
    ~Event();
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void Set();
    void Reset();
    bool IsSet() const;
    // True when the event was (or became) set within the time-out.
    bool Wait(std::uint32_t timeoutMs = INFINITE_WAIT);

    // Waits until one of the events is set: its index, or -1 on time-out. An auto-reset event
    // that is returned has been taken.
    static int WaitAny(std::span<Event* const> events, std::uint32_t timeoutMs);

private:
    struct Waiter;
    bool TryTakeLocked();
    void AddWaiter(Waiter* w);
    void RemoveWaiter(Waiter* w);

    mutable std::mutex m_lock;
    std::condition_variable m_cond;
    bool m_manualReset;
    bool m_signalled;
    std::vector<Waiter*> m_waiters;
};

}  // namespace platform
