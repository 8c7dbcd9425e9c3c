/*
 * Plays the requesting side of a serial link from the master end of a pseudo-terminal: it writes
 * packets and cuts the incoming bytes into answers at each semicolon. m_pending carries bytes from
 * one read to the next, so Start empties it before opening a new pair.
 */
#include "tools/simfrontend/SimulatedStation.hpp"

#include <chrono>

namespace simfrontend {

bool SimulatedStation::Start()
{
    m_pending.clear();
    return m_pty.Open() == 0;
}

void SimulatedStation::Stop() { m_pty.Close(); }

bool SimulatedStation::Send(const std::string& bytes)
{
    return m_pty.WriteMaster(bytes.data(), bytes.size(), 1000) == static_cast<long>(bytes.size());
}

std::string SimulatedStation::ReadAnswer(int timeoutMs)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // The buffer is searched before the clock is checked: with "A;B" held, "A;" is returned
        // even for a time-out of zero and "B" stays for the next call.
        const std::size_t end = m_pending.find(';');
        if (end != std::string::npos) {
            std::string answer = m_pending.substr(0, end + 1);
            m_pending.erase(0, end + 1);
            return answer;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
        if (left <= 0) {
            std::string partial;
            partial.swap(m_pending);
            return partial;
        }
        char buffer[256];
        const long n = m_pty.ReadMaster(buffer, sizeof(buffer), static_cast<int>(left));
        if (n < 0) {
            std::string partial;
            partial.swap(m_pending);
            return partial;
        }
        m_pending.append(buffer, static_cast<std::size_t>(n));
    }
}

std::string SimulatedStation::Request(const std::string& packet, int timeoutMs)
{
    if (!Send(packet)) {
        return {};
    }
    // An answer still held in m_pending from an earlier request is returned before the new one.
    return ReadAnswer(timeoutMs);
}

}  // namespace simfrontend
