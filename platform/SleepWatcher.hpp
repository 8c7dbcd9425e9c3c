#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

// The machine's suspend and resume as logind tells them: its PrepareForSleep signal on the system
// bus carries true just before the machine sleeps and false once it has woken. The watcher listens
// on a thread of its own and hands each signal to the callback there; the callback must not block.
namespace platform {

class SleepWatcher {
public:
    using Callback = std::function<void(bool goingToSleep)>;

    SleepWatcher();
    // Stops and joins the thread.
    ~SleepWatcher();
    SleepWatcher(const SleepWatcher&) = delete;
    SleepWatcher& operator=(const SleepWatcher&) = delete;

    // Connects to the bus (empty address: the system bus) and starts listening. False, with the
    // reason in Error(), when the bus cannot be reached or refuses the match; nothing then runs.
    bool Start(const std::string& busAddress, Callback callback);
    void Stop();
    bool IsRunning() const { return m_thread.joinable(); }
    const std::string& Error() const { return m_error; }

    // The signal as logind sends it.
    static constexpr const char* INTERFACE = "org.freedesktop.login1.Manager";
    static constexpr const char* MEMBER = "PrepareForSleep";
    static constexpr const char* PATH = "/org/freedesktop/login1";

private:
    struct Connection;
    void Run();

    std::unique_ptr<Connection> m_connection;
    Callback m_callback;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    std::string m_error;
};

}  // namespace platform
