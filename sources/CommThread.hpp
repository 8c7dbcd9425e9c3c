#pragma once

#include "platform/Event.hpp"
#include "sources/CommDev.hpp"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

// Byte helpers of the threads that run a stream protocol over a CommDev. Failures are recorded as
// one error text per arming: after ArmErrorRecording the first error's text is kept (with the
// device's own error text appended when the device reports one), later ones are not. A sender
// loop writes what QueueSend left, so other threads never write to the device themselves.
class CommThread {
public:
    explicit CommThread(CommDev& device);
    virtual ~CommThread() = default;
    CommThread(const CommThread&) = delete;
    CommThread& operator=(const CommThread&) = delete;

    bool Read(void* buffer, std::uint32_t length, std::uint32_t& count);
    // Exactly length bytes, else "Error read timeout".
    bool ReadExact(void* buffer, std::uint32_t length);
    // Reads until the length is complete or the thread stops; an empty read records "Receive timeout".
    bool Receive(void* buffer, std::uint32_t length);
    // Reads and drops 1024-byte pieces until a read brings nothing.
    bool Flush();
    bool Write(const void* buffer, std::uint32_t length, std::uint32_t& count);
    bool WriteExact(const void* buffer, std::uint32_t length);
    // Writes until complete or the thread stops; a write that takes nothing records "Send timeout".
    bool Send(const void* buffer, std::uint32_t length);
    bool WriteString(const std::string& text);

    // Replaces the pending send data and wakes the sender.
    void QueueSend(const void* data, std::uint32_t length);
    // While running: waits for a wake-up, takes the pending data and writes it whole.
    void SenderLoop();

    void ArmErrorRecording();
    // Records the text (when armed) and clears the ok flag for good.
    void SetError(const std::string& text);
    std::string GetLastError() const;
    // False once any error was set.
    bool IsOk() const { return m_ok.load(); }
    void Wake();

    void SetRunning(bool on);
    bool IsRunning() const { return m_running.load(); }

protected:
    CommDev& m_device;

private:
    std::atomic<bool> m_running{true};
    std::atomic<bool> m_ok{true};
    mutable std::mutex m_lock;
    std::string m_lastError;
    bool m_recordNextError = false;
    std::mutex m_sendLock;
    std::vector<std::uint8_t> m_sendBuffer;
    std::vector<std::uint8_t> m_sending;
    platform::Event m_wake{false, false};
};
