/*
 * Feeds a loop from a queue in memory: Push adds input under the mutex, Wait sleeps until there is
 * an event or a wake, and Poll takes events oldest first without blocking.
 */
#include "platform/gui/HeadlessBackend.hpp"

#include <chrono>

namespace gui {

bool HeadlessBackend::OpenTop(const Rect& client, bool framed, const std::wstring& title)
{
    (void)framed;
    (void)title;
    m_client = client;
    return true;
}

void HeadlessBackend::Present(const Bitmap& screen, const std::vector<Rect>& rects)
{
    (void)screen;
    for (const Rect& r : rects) {
        m_presentedPixels += static_cast<long long>(r.Width()) * r.Height();
    }
    ++m_presents;
}

bool HeadlessBackend::Poll(InputEvent& out)
{
    std::lock_guard lock(m_mutex);
    if (m_events.empty()) {
        return false;
    }
    out = std::move(m_events.front());
    m_events.pop_front();
    return true;
}

void HeadlessBackend::Wait(int ms)
{
    std::unique_lock lock(m_mutex);
    m_wake.wait_for(lock, std::chrono::milliseconds(std::max(0, ms)), [this] { return m_woken || !m_events.empty(); });
    // A Wake sent before Wait is not lost, because the flag stays set and the predicate holds at
    // once. Clearing it here uses it up.
    m_woken = false;
}

void HeadlessBackend::Wake()
{
    {
        std::lock_guard lock(m_mutex);
        m_woken = true;
    }
    m_wake.notify_all();
}

void HeadlessBackend::Push(const InputEvent& event)
{
    {
        std::lock_guard lock(m_mutex);
        m_events.push_back(event);
    }
    m_wake.notify_all();
}

}  // namespace gui
