#pragma once

#include "platform/HidDevices.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>

// A USB HID device opened by vendor and product id that exchanges reports. Every step is logged
// ("HidDevice vid = %02x, pid = %02x ..."); nothing throws: failures give false.
class HidDevice {
public:
    HidDevice() = default;
    ~HidDevice() { Close(); }
    HidDevice(const HidDevice&) = delete;
    HidDevice& operator=(const HidDevice&) = delete;

    bool Open(std::uint16_t vendorId, std::uint16_t productId);
    bool GetReport(std::uint8_t* buffer, std::size_t length);
    bool SendReport(const std::uint8_t* buffer, std::size_t length);
    // A closed device gives true at once, without a log line.
    bool Close();
    bool IsOpen() const { return m_handle.IsOpen(); }

private:
    void LogBytes(const wchar_t* what, const std::uint8_t* buffer, std::size_t length) const;

    platform::HidHandle m_handle;
    std::uint16_t m_vendorId = 0;
    std::uint16_t m_productId = 0;
};

// The time-management key (vendor and product id 0x1209).
class HidTimeManagement {
public:
    static constexpr std::uint16_t VENDOR_ID = 0x1209;
    static constexpr std::uint16_t PRODUCT_ID = 0x1209;

    // Drops a previous device and opens a new one; false (and no device) when none is plugged in.
    bool Start();
    // Closes the device; the object stays.
    bool Stop();
    bool HasDevice() const { return m_device != nullptr; }

    // The process-wide one; released at program end.
    static HidTimeManagement& Instance();

private:
    std::unique_ptr<HidDevice> m_device;
};
