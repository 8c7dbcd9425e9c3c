#pragma once

#include <cstdint>
#include <memory>
#include <string>

// Our layer over an FTDI USB link. Every operation answers with a status in the numbering the
// program's logs and protocols use for FTDI links (0 = OK, see FtdiStatus). FtdiPort is the
// transport the links are written against; FtdiDevice is the real one on libftdi1, and
// simulated devices stand in for it in tests and demos.
namespace platform {

enum FtdiStatus : int {
    FTDI_OK = 0,
    FTDI_INVALID_HANDLE = 1,
    FTDI_DEVICE_NOT_FOUND = 2,
    FTDI_DEVICE_NOT_OPENED = 3,
    FTDI_IO_ERROR = 4,
    FTDI_INSUFFICIENT_RESOURCES = 5,
    FTDI_INVALID_PARAMETER = 6,
    FTDI_INVALID_BAUD_RATE = 7,
    FTDI_OTHER_ERROR = 18,
};

class FtdiPort {
public:
    virtual ~FtdiPort() = default;
    // Opens the first device whose USB product description (or serial number) equals the text.
    virtual int OpenByDescription(const std::string& description) = 0;
    virtual int OpenBySerial(const std::string& serial) = 0;
    virtual int Close() = 0;
    virtual bool IsOpen() const = 0;
    // Reads until `length` bytes came or the read time-out passed: a short count is no error.
    virtual int Read(void* buffer, std::uint32_t length, std::uint32_t& received) = 0;
    virtual int Write(const void* buffer, std::uint32_t length, std::uint32_t& written) = 0;
    virtual int SetTimeouts(std::uint32_t readMs, std::uint32_t writeMs) = 0;
    virtual int SetLatencyTimer(std::uint8_t ms) = 0;
    virtual int SetUSBParameters(std::uint32_t inSize, std::uint32_t outSize) = 0;
    virtual int SetBaudRate(std::uint32_t baud) = 0;
    // Word length 7 or 8, stop bits 1 or 2, parity 0 none, 1 odd, 2 even, 3 mark, 4 space.
    virtual int SetDataCharacteristics(std::uint8_t wordLength, std::uint8_t stopBits, std::uint8_t parity) = 0;
    // Drops what waits in both directions.
    virtual int Purge() = 0;
    // Serial number and description of the open device.
    virtual int GetDeviceInfo(std::string& serial, std::string& description) = 0;
};

// The real link through libftdi1 (FTDI's vendor id and its usual product ids).
class FtdiDevice : public FtdiPort {
public:
    FtdiDevice();
    ~FtdiDevice() override;
    FtdiDevice(const FtdiDevice&) = delete;
    FtdiDevice& operator=(const FtdiDevice&) = delete;

    // False when libftdi1 cannot make a context (no USB library); every call then fails.
    static bool IsAvailable();

    int OpenByDescription(const std::string& description) override;
    int OpenBySerial(const std::string& serial) override;
    int Close() override;
    bool IsOpen() const override { return m_open; }
    int Read(void* buffer, std::uint32_t length, std::uint32_t& received) override;
    int Write(const void* buffer, std::uint32_t length, std::uint32_t& written) override;
    int SetTimeouts(std::uint32_t readMs, std::uint32_t writeMs) override;
    int SetLatencyTimer(std::uint8_t ms) override;
    int SetUSBParameters(std::uint32_t inSize, std::uint32_t outSize) override;
    int SetBaudRate(std::uint32_t baud) override;
    int SetDataCharacteristics(std::uint8_t wordLength, std::uint8_t stopBits, std::uint8_t parity) override;
    int Purge() override;
    int GetDeviceInfo(std::string& serial, std::string& description) override;
    // The library's text of its last failure.
    std::string GetLibraryError() const;

private:
    int Open(const std::string& text, bool bySerial);

    struct Context;
    std::unique_ptr<Context> m_context;
    bool m_open = false;
    std::uint32_t m_readTimeoutMs = 1000;
    std::string m_serial;
    std::string m_description;
};

}  // namespace platform
