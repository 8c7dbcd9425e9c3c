#pragma once

#include "platform/SerialPort.hpp"
#include "tools/simfrontend/SimulatedFrontEnd.hpp"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Serves a simulated front-end on a pseudo-terminal: the host opens the slave path as it would
// a serial device and exchanges the real bytes through the kernel. RegisterAsFtdi routes the
// program's FTDI links to it (by the device's description or serial number), so the hardware
// source runs unchanged over a real byte pipe.
namespace simfrontend {

class SimulatedFrontEndPty {
public:
    explicit SimulatedFrontEndPty(std::shared_ptr<SimulatedFrontEnd> device);
    ~SimulatedFrontEndPty();
    SimulatedFrontEndPty(const SimulatedFrontEndPty&) = delete;
    SimulatedFrontEndPty& operator=(const SimulatedFrontEndPty&) = delete;

    // Opens the pair and starts serving; false when no pseudo-terminal could be made.
    bool Start();
    void Stop();
    const std::string& GetPath() const { return m_pty.SlavePath(); }
    // Held around every call into the device.
    std::mutex& Lock() { return m_lock; }
    [[nodiscard]] HookRegistration RegisterAsFtdi();

private:
    void Serve();

    std::shared_ptr<SimulatedFrontEnd> m_device;
    platform::PseudoTerminal m_pty;
    std::mutex m_lock;
    std::atomic<bool> m_running{false};
    std::thread m_thread;
};

// An FTDI link whose bytes go over a serial device path (the pseudo-terminal of a simulated
// front-end): opens by the description or serial it was made for.
class SerialFtdiPort : public platform::FtdiPort {
public:
    SerialFtdiPort(std::string path, std::string description, std::string serial);

    int OpenByDescription(const std::string& description) override;
    int OpenBySerial(const std::string& serial) override;
    int Close() override;
    bool IsOpen() const override { return m_port.IsOpen(); }
    int Read(void* buffer, std::uint32_t length, std::uint32_t& received) override;
    int Write(const void* buffer, std::uint32_t length, std::uint32_t& written) override;
    int SetTimeouts(std::uint32_t readMs, std::uint32_t writeMs) override;
    int SetLatencyTimer(std::uint8_t) override { return Check(); }
    int SetUSBParameters(std::uint32_t, std::uint32_t) override { return Check(); }
    int SetBaudRate(std::uint32_t) override { return Check(); }
    int SetDataCharacteristics(std::uint8_t, std::uint8_t, std::uint8_t) override { return Check(); }
    int Purge() override;
    int GetDeviceInfo(std::string& serial, std::string& description) override;

private:
    int Check() const { return m_port.IsOpen() ? platform::FTDI_OK : platform::FTDI_INVALID_HANDLE; }
    int OpenPath();

    platform::SerialPort m_port;
    std::string m_path;
    std::string m_description;
    std::string m_serial;
};

}  // namespace simfrontend
