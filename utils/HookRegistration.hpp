#pragma once

#include <functional>
#include <utility>

// What a hook setter returns: destroying it (or calling Release) puts back the hook that was
// set before. Keep it alive as long as the registered function may be called.
class HookRegistration {
public:
    HookRegistration() = default;
    explicit HookRegistration(std::function<void()> undo) : m_undo(std::move(undo)) {}
    ~HookRegistration() { Release(); }
    HookRegistration(const HookRegistration&) = delete;
    HookRegistration& operator=(const HookRegistration&) = delete;
    HookRegistration(HookRegistration&& other) noexcept : m_undo(std::exchange(other.m_undo, nullptr)) {}
    HookRegistration& operator=(HookRegistration&& other) noexcept
    {
        if (this != &other) {
            Release();
            m_undo = std::exchange(other.m_undo, nullptr);
        }
        return *this;
    }

    void Release()
    {
        if (auto undo = std::exchange(m_undo, nullptr)) {
            undo();
        }
    }

private:
    std::function<void()> m_undo;
};
