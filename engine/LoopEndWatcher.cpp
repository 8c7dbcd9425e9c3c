#include "engine/LoopEndWatcher.hpp"

#include "engine/KM7Device.hpp"
#include "utils/Logger.hpp"

#include <exception>

utils::Hook<void(std::uintptr_t wParam, std::intptr_t lParam)>& DeviceLoopEndedHook()
{
    static utils::Hook<void(std::uintptr_t, std::intptr_t)> hook;
    return hook;
}

void LoopEndWatcher::Start(KM7Device& device, std::uint32_t delayMs)
{
    Join();
    m_cancel.Reset();
    m_thread = std::thread([this, &device, delayMs] {
        try {
            device.WaitLoopEnded(platform::INFINITE_WAIT);
            if (delayMs > 0) {
                m_cancel.Wait(delayMs);
            }
            DeviceLoopEndedHook().Call(0, 1);
        } catch (const std::exception& e) {
            appLog.WriteFormatted(0, L"LoopEndWatcher: %hs", std::string(e.what()));
        }
    });
}

void LoopEndWatcher::Join()
{
    m_cancel.Set();
    if (m_thread.joinable()) {
        m_thread.join();
    }
}
