#pragma once

#include <cstdint>
#include <string>
#include <vector>

// USB HID devices through hidapi (hidraw): which devices of a maker and product are plugged in.
namespace platform {

struct HidDeviceInfo {
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::string path;  // the hidraw node
    std::wstring serialNumber;
    std::wstring manufacturer;
    std::wstring product;
};

// The devices with these ids (both must be non-zero: 0 would list every keyboard and mouse).
// False with `error` set when hidapi cannot start or the ids are 0.
bool ListHidDevices(std::uint16_t vendorId, std::uint16_t productId, std::vector<HidDeviceInfo>& out,
                    std::wstring& error);

// One opened HID device (hidraw node). Errors come back as text; nothing throws.
class HidHandle {
public:
    HidHandle() = default;
    ~HidHandle();
    HidHandle(const HidHandle&) = delete;
    HidHandle& operator=(const HidHandle&) = delete;

    // Tries each device with these ids in turn (nodes that cannot be opened are skipped).
    bool Open(std::uint16_t vendorId, std::uint16_t productId, std::wstring& error);
    bool IsOpen() const { return m_device != nullptr; }
    // An input report: the first byte is the report number (0 when the device uses none).
    bool GetInputReport(std::uint8_t* buffer, std::size_t length, std::wstring& error);
    // An output report, written whole.
    bool SendOutputReport(const std::uint8_t* buffer, std::size_t length, std::wstring& error);
    void Close();

private:
    void* m_device = nullptr;
};

}  // namespace platform
