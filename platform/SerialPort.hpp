#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// Serial devices (termios), pseudo-terminal pairs and serial devices in memory. A SerialPort is
// opened raw (8 data bits, no echo, no line editing); Read waits for the whole length up to its
// time-out. Errors are errno values (0 = none).
namespace platform {

struct MemorySerialLink;

class SerialPort {
public:
    SerialPort() = default;
    ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // Read and write, exclusive, existing device only. A path that a MemorySerialDevice holds
    // opens that device.
    int Open(const std::string& path);
    int Close();
    bool IsOpen() const { return m_fd >= 0 || m_memory != nullptr; }
    // Waits up to the read time-out for the whole length; fewer bytes are a time-out, not an error.
    int Read(void* buffer, std::uint32_t length, std::uint32_t& received);
    int Write(const void* buffer, std::uint32_t length, std::uint32_t& written);
    int SetBaudRate(std::uint32_t baud);
    void SetTimeouts(std::uint32_t readMs, std::uint32_t writeMs);
    int Purge();

private:
    int ReadMemory(void* buffer, std::uint32_t length, std::uint32_t& received);

    int m_fd = -1;
    std::shared_ptr<MemorySerialLink> m_memory;
    std::uint32_t m_readTimeoutMs = 1000;
    std::uint32_t m_writeTimeoutMs = 1000;
};

// A serial device in memory (tests, fuzz targets): while it lives, SerialPort::Open of its path
// opens it instead of a file, one port at a time (a second open is refused with EBUSY, as the
// exclusive open of a device is). The port reads the bytes fed to the device in order and the
// device keeps what the port writes. A read that finds too few bytes waits for more up to its
// time-out, unless the feed has ended (the device has said all it will): then it returns at once
// with what there was, as a time-out would.
class MemorySerialDevice {
public:
    explicit MemorySerialDevice(std::string path);
    ~MemorySerialDevice();
    MemorySerialDevice(const MemorySerialDevice&) = delete;
    MemorySerialDevice& operator=(const MemorySerialDevice&) = delete;

    const std::string& Path() const { return m_path; }
    // Bytes the device sends.
    void Feed(const void* bytes, std::size_t length);
    void EndFeed();
    // Forgets the bytes fed and written and opens the feed again; a port that holds the device
    // keeps it.
    void Reset();
    // Bytes fed that no port has read yet.
    std::size_t Pending() const;
    std::string Written() const;
    bool IsHeld() const;
    // The rate the port last set (0 = none yet).
    std::uint32_t BaudRate() const;

private:
    std::string m_path;
    std::shared_ptr<MemorySerialLink> m_link;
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
