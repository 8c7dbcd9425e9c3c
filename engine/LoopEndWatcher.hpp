#pragma once

#include "platform/Event.hpp"
#include "utils/Hook.hpp"

#include <cstdint>
#include <thread>

class KM7Device;

// Tells the screens that a device run by a screen without the engine (the listening and value
// devices) has ended its measuring loop. The program registers the hook and posts the end of
// measurement (WM_APP + 8) with the two arguments to the main window; unset, nothing is posted.
utils::Hook<void(std::uintptr_t wParam, std::intptr_t lParam)>& DeviceLoopEndedHook();

// A thread that waits until the device's loop thread has ended, then `delayMs` more, and then
// calls the hook with (0, 1). Stop cuts the delay short; the owner joins it before the device's
// members go.
class LoopEndWatcher {
public:
    LoopEndWatcher() = default;
    ~LoopEndWatcher() { Join(); }
    LoopEndWatcher(const LoopEndWatcher&) = delete;
    LoopEndWatcher& operator=(const LoopEndWatcher&) = delete;

    // Joins an earlier watcher first; the device's loop must be started.
    void Start(KM7Device& device, std::uint32_t delayMs);
    // Waits for the thread; the device's loop must be ending (stopped or at its end).
    void Join();

private:
    platform::Event m_cancel{true, false};
    std::thread m_thread;
};
