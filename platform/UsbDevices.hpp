#pragma once

#include <filesystem>
#include <string>
#include <vector>

// The USB devices the kernel knows, read from sysfs (bus/usb/devices): one record per device
// with its identifiers, its texts and the drivers bound to its interfaces. The root is a
// parameter so tests can point it at a small copy of the tree.
namespace platform {

struct UsbDevice {
    std::string name;  // the kernel's name: "usb1" for a root hub, "1-1.4" for a port path
    std::string vendorId;
    std::string productId;
    std::string manufacturer;
    std::string product;
    std::string serial;
    std::vector<std::string> drivers;  // one per bound interface, sorted, duplicates removed
};

// The devices sorted by name. False with `error` set (errno) when the list cannot be read.
bool ListUsbDevices(std::vector<UsbDevice>& out, int& error, const std::filesystem::path& sysRoot = "/sys");

}  // namespace platform
