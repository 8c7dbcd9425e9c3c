#pragma once

#include <cstdint>
#include <string>

// Serial devices (termios) and pseudo-terminal pairs. A SerialPort is opened raw (8 data bits,
// no echo, no line editing); Read waits for the whole length up to its time-out. Errors are
// errno values (0 = none).
namespace platform {

class SerialPort {
public:
    SerialPort() = default;
    ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // Read and write, exclusive, existing device only.
    int Open(const std::string& path);
    int Close();
    bool IsOpen() const { return m_fd >= 0; }
    // Waits up to the read time-out for the whole length; fewer bytes are a time-out, not an error.
    int Read(void* buffer, std::uint32_t length, std::uint32_t& received);
    int Write(const void* buffer, std::uint32_t length, std::uint32_t& written);
    int SetBaudRate(std::uint32_t baud);
    void SetTimeouts(std::uint32_t readMs, std::uint32_t writeMs);
    int Purge();

private:
    int m_fd = -1;
    std::uint32_t m_readTimeoutMs = 1000;
    std::uint32_t m_writeTimeoutMs = 1000;
};

// The device path of COM port n: /dev/ttyS(n − 1) unless the configuration names another.
std::string SerialPortPath(int number);

// A pseudo-terminal pair: the master side is ours, the slave path is opened like a serial port.
class PseudoTerminal {
public:
    PseudoTerminal() = default;
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    int Open();
    void Close();
    bool IsOpen() const { return m_master >= 0; }
    const std::string& SlavePath() const { return m_slavePath; }
    // Waits up to timeoutMs for input; returns the bytes read (0 on time-out), −1 on an error.
    long ReadMaster(void* buffer, std::size_t length, int timeoutMs);
    // Writes all bytes unless the time-out passes first; the bytes written, −1 on an error.
    long WriteMaster(const void* buffer, std::size_t length, int timeoutMs);
    // The bytes written to the master that wait at the slave side, not yet read there (they
    // arrive a moment after the write); −1 on an error.
    long PendingAtSlave() const;

private:
    int m_master = -1;
    int m_slaveKeep = -1;  // keeps the slave side open so the master never sees a hang-up
    std::string m_slavePath;
};

}  // namespace platform
