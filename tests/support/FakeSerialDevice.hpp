/*
 * Answers text commands from a thread of its own, so code under test can talk to a real terminal
 * path without hardware. The constructor opens the pseudo-terminal and starts the thread; the
 * destructor stops and joins it. The command list is shared between that thread and the test, and
 * is therefore locked and handed out as a copy.
 */
#pragma once

#include "platform/SerialPort.hpp"

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include <atomic>

namespace km7test {

// A serial device of the text command protocol on a pseudo-terminal: reads each command up to
// ";", records it and writes the answer that `answer` gives for it (nothing when empty).
class FakeSerialDevice {
public:
    using Answer = std::function<std::string(const std::string& command)>;

    explicit FakeSerialDevice(Answer answer) : m_answer(std::move(answer))
    {
        if (m_pty.Open() == 0) {
            // No thread runs if opening failed, so check IsOpen before using Path.
            m_thread = std::thread([this] { Serve(); });
        }
    }
    ~FakeSerialDevice()
    {
        m_running = false;
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }
    FakeSerialDevice(const FakeSerialDevice&) = delete;
    FakeSerialDevice& operator=(const FakeSerialDevice&) = delete;

    bool IsOpen() const { return m_pty.IsOpen(); }
    const std::string& Path() const { return m_pty.SlavePath(); }
    std::vector<std::string> Commands() const
    {
        std::lock_guard guard(m_lock);
        return m_commands;
    }

private:
    void Serve()
    {
        std::string pending;
        while (m_running) {
            char buffer[64];
            const long n = m_pty.ReadMaster(buffer, sizeof buffer, 20);
            if (n <= 0) {
                continue;
            }
            pending.append(buffer, static_cast<std::size_t>(n));
            std::size_t end = 0;
            // One read may bring several commands or part of one: "A;B;C" yields "A;" and "B;",
            // and "C" waits for its ";".
            while ((end = pending.find(';')) != std::string::npos) {
                const std::string command = pending.substr(0, end + 1);
                pending.erase(0, end + 1);
                {
                    // The lock ends before the answer function runs, so that function may call
                    // Commands() without a deadlock. It runs on the device thread and must guard
                    // any state it shares with the test.
                    std::lock_guard guard(m_lock);
                    m_commands.push_back(command);
                }
                const std::string reply = m_answer(command);
                if (!reply.empty()) {
                    m_pty.WriteMaster(reply.data(), reply.size(), 1000);
                }
            }
        }
    }

    Answer m_answer;
    platform::PseudoTerminal m_pty;
    mutable std::mutex m_lock;
    std::vector<std::string> m_commands;
    std::atomic<bool> m_running{true};
    std::thread m_thread;
};

}  // namespace km7test
