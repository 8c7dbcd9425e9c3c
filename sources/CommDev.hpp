#pragma once

#include "platform/FtdiDevice.hpp"
#include "platform/SerialPort.hpp"
#include "utils/HookRegistration.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// Raw byte links to devices. A CommDev keeps the status of its last call: once a call failed,
// every Read, Write and setter refuses at once until Close or a new Open replaces the status.
class CommDev {
public:
    CommDev() = default;
    virtual ~CommDev() = default;
    CommDev(const CommDev&) = delete;
    CommDev& operator=(const CommDev&) = delete;

    virtual bool IsOk() const { return m_lastStatus == 0; }
    virtual int GetError() const { return m_lastStatus; }
    virtual std::string GetErrorText() const = 0;
    virtual bool Open(const std::string& name) = 0;
    virtual bool Close() = 0;
    virtual bool Read(void* buffer, std::uint32_t length, std::uint32_t& count) = 0;
    virtual bool Write(const void* buffer, std::uint32_t length, std::uint32_t& count) = 0;

    const std::string& GetName() const { return m_name; }

protected:
    std::string m_name;
    int m_lastStatus = 0;
};

// The FTDI status name of 0..19 ("FT_OK" … "FT_DEVICE_LIST_NOT_READY"), else "Unknown ftdi status".
const char* FtdiStatusName(int status);

// The FTDI link. Its transport comes from the port factory: the real libftdi1 device, unless a
// simulated device was registered (tests, the demo). Read waits for the whole length up to the
// read time-out; a short count is a time-out, not an error.
class CommDevFtdi : public CommDev {
public:
    CommDevFtdi();
    explicit CommDevFtdi(std::unique_ptr<platform::FtdiPort> port);
    ~CommDevFtdi() override;

    std::string GetErrorText() const override { return FtdiStatusName(m_lastStatus); }
    // Opens by the device's USB description.
    bool Open(const std::string& description) override;
    bool OpenBySerial(const std::string& serial);
    bool Close() override;
    bool IsOpen() const { return m_port != nullptr && m_port->IsOpen(); }
    bool Read(void* buffer, std::uint32_t length, std::uint32_t& count) override;
    bool Write(const void* buffer, std::uint32_t length, std::uint32_t& count) override;

    bool SetBaudRate(std::uint32_t baud);
    bool SetDataCharacteristics(std::uint8_t wordLength, std::uint8_t stopBits, std::uint8_t parity);
    bool SetLatencyTimer(std::uint8_t ms);
    bool SetTimeouts(std::uint32_t readMs, std::uint32_t writeMs);
    bool SetUSBParameters(std::uint32_t inSize, std::uint32_t outSize);
    bool Purge();
    bool GetDeviceInfo(std::string& serial, std::string& description);

private:
    bool Apply(int status);

    std::unique_ptr<platform::FtdiPort> m_port;
};

// The COM-port link on a serial device (termios). Statuses are errno values; its error text is
// the system's text of the status.
class CommDevSerial : public CommDev {
public:
    CommDevSerial();
    ~CommDevSerial() override;

    std::string GetErrorText() const override;
    // A device path ("/dev/ttyUSB0", a pseudo-terminal), or a "COMn" name.
    bool Open(const std::string& name) override;
    // COM port n: its configured device path.
    bool OpenPort(int number);
    bool Close() override;
    bool Read(void* buffer, std::uint32_t length, std::uint32_t& count) override;
    bool Write(const void* buffer, std::uint32_t length, std::uint32_t& count) override;
    void SetTimeouts(std::uint32_t readMs, std::uint32_t writeMs);
    bool SetBaudRate(std::uint32_t baud);

private:
    std::unique_ptr<platform::SerialPort> m_port;
};

// The device path of "COMn" names (others are paths already).
std::string SerialDevicePath(const std::string& name);

// Where CommDevFtdi takes its transport from; unset = the real device.
using FtdiPortFactory = std::function<std::unique_ptr<platform::FtdiPort>()>;
[[nodiscard]] HookRegistration SetFtdiPortFactory(FtdiPortFactory factory);
bool HasFtdiPortFactory();

// The FTDI layer is looked up once at start-up: usable when libftdi1 can make a context (or a
// simulated device is registered). Logs "Loading FTDI driver", and "Error while loading FTDI."
// when it is not usable.
void LoadFtdiDriver();
void UnloadFtdiDriver();
bool IsFtdiDriverLoaded();
