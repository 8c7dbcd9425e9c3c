#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <utility>

// A hook through which lower code calls something a higher layer provides (a message box, the
// open app). The higher layer registers a function at start and keeps the returned registration;
// dropping it unregisters. An unset hook makes Call return false so the caller does the harmless
// thing.
namespace utils {

class HookRegistration {
public:
    HookRegistration() = default;
    explicit HookRegistration(std::function<void()> unregister) : m_unregister(std::move(unregister)) {}
    ~HookRegistration() { Reset(); }
    HookRegistration(HookRegistration&& other) noexcept : m_unregister(std::exchange(other.m_unregister, {})) {}
    HookRegistration& operator=(HookRegistration&& other) noexcept
    {
        if (this != &other) {
            Reset();
            m_unregister = std::exchange(other.m_unregister, {});
        }
        return *this;
    }
    HookRegistration(const HookRegistration&) = delete;
    HookRegistration& operator=(const HookRegistration&) = delete;

    void Reset()
    {
        if (m_unregister) {
            std::exchange(m_unregister, {})();
        }
    }
    void Release() { Reset(); }

private:
    std::function<void()> m_unregister;
};

template <class Signature>
class Hook;

template <class R, class... Args>
class Hook<R(Args...)> {
public:
    using Function = std::function<R(Args...)>;

    // The newest registration wins; its registration object restores the previous function.
    [[nodiscard]] HookRegistration Register(Function function)
    {
        std::lock_guard lock(m_lock);
        auto previous = std::make_shared<Function>(std::exchange(m_function, std::move(function)));
        return HookRegistration([this, previous] {
            std::lock_guard inner(m_lock);
            m_function = std::move(*previous);
        });
    }

    bool IsSet() const
    {
        std::lock_guard lock(m_lock);
        return static_cast<bool>(m_function);
    }

    // Calls the registered function outside the lock; false when none is registered.
    template <class... CallArgs>
    bool Call(CallArgs&&... args) const
        requires std::is_void_v<R>
    {
        Function function = Get();
        if (!function) {
            return false;
        }
        function(std::forward<CallArgs>(args)...);
        return true;
    }

    Function Get() const
    {
        std::lock_guard lock(m_lock);
        return m_function;
    }

private:
    mutable std::mutex m_lock;
    Function m_function;
};

}  // namespace utils
