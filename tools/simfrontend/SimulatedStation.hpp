#pragma once

#include "platform/SerialPort.hpp"

#include <string>

// A calibration station on a pseudo-terminal: the program opens the slave path as the station's
// serial link; the station side (the master) sends requests and reads the answers, as the real
// station does over its USB serial converter.
namespace simfrontend {

class SimulatedStation {
public:
    // Opens the pair; false when no pseudo-terminal could be made.
    bool Start();
    void Stop();
    const std::string& GetPath() const { return m_pty.SlavePath(); }

    // Writes bytes as they are (a request, part of one, or anything else).
    bool Send(const std::string& bytes);
    // The next answer up to and including its ";", or what came until the time-out (empty: none).
    std::string ReadAnswer(int timeoutMs);
    // Sends a request and waits for its answer.
    std::string Request(const std::string& packet, int timeoutMs = 10000);

private:
    platform::PseudoTerminal m_pty;
    std::string m_pending;  // bytes after the last answer taken
};

}  // namespace simfrontend
