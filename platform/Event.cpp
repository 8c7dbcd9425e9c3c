#include "platform/Event.hpp"

#include <algorithm>
#include <chrono>

namespace platform {

// A thread waiting in WaitAny: woken by whichever of its events is set.
struct Event::Waiter {
    std::mutex lock;
    std::condition_variable cond;
    bool woken = false;
};

Event::Event(bool manualReset, bool initialState) : m_manualReset(manualReset), m_signalled(initialState) {}

Event::~Event() = default;

void Event::Set()
{
    // Everything happens under the event's lock: a waiter that returns may destroy its WaitAny
    // record (or the event itself) at once, so neither may be touched after the lock is released.
    // Lock order: the event's lock, then a waiter's.
    std::lock_guard<std::mutex> lock(m_lock);
    m_signalled = true;
    if (m_manualReset) {
        m_cond.notify_all();
    } else {
        m_cond.notify_one();
    }
    for (Waiter* w : m_waiters) {
        std::lock_guard<std::mutex> waiterLock(w->lock);
        w->woken = true;
        w->cond.notify_all();
    }
}

void Event::Reset()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_signalled = false;
}

bool Event::IsSet() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_signalled;
}

bool Event::TryTakeLocked()
{
    if (!m_signalled) {
        return false;
    }
    if (!m_manualReset) {
        m_signalled = false;
    }
    return true;
}

bool Event::Wait(std::uint32_t timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_lock);
    if (timeoutMs == INFINITE_WAIT) {
        m_cond.wait(lock, [this] { return m_signalled; });
    } else if (!m_cond.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_signalled; })) {
        return false;
    }
    return TryTakeLocked();
}

void Event::AddWaiter(Waiter* w)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_waiters.push_back(w);
}

void Event::RemoveWaiter(Waiter* w)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_waiters.erase(std::remove(m_waiters.begin(), m_waiters.end(), w), m_waiters.end());
}

int Event::WaitAny(std::span<Event* const> events, std::uint32_t timeoutMs)
{
    Waiter waiter;
    for (Event* e : events) {
        e->AddWaiter(&waiter);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int result = -1;
    for (;;) {
        for (size_t i = 0; i < events.size() && result < 0; ++i) {
            std::lock_guard<std::mutex> lock(events[i]->m_lock);
            if (events[i]->TryTakeLocked()) {
                result = static_cast<int>(i);
            }
        }
        if (result >= 0) {
            break;
        }
        std::unique_lock<std::mutex> lock(waiter.lock);
        if (timeoutMs == INFINITE_WAIT) {
            waiter.cond.wait(lock, [&] { return waiter.woken; });
        } else if (!waiter.cond.wait_until(lock, deadline, [&] { return waiter.woken; })) {
            lock.unlock();
            // One last look: an event set just at the deadline still counts.
            for (size_t i = 0; i < events.size() && result < 0; ++i) {
                std::lock_guard<std::mutex> eventLock(events[i]->m_lock);
                if (events[i]->TryTakeLocked()) {
                    result = static_cast<int>(i);
                }
            }
            break;
        }
        waiter.woken = false;
    }
    for (Event* e : events) {
        e->RemoveWaiter(&waiter);
    }
    return result;
}

}  // namespace platform
