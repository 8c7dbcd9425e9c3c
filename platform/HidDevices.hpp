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

}  // namespace platform
