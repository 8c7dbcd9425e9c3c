#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <vector>

// Where the program looked values up in the registry, Linux keeps small files: a device's
// sysfs folder holds its attributes one per file. A DeviceKey is such a folder, whose files are
// its values, plus values the platform works out (a USB serial device's "PortName"). And the
// serial ports that sit on USB devices, found through the tty class of sysfs.
namespace platform {

class DeviceKey {
public:
    DeviceKey() = default;
    DeviceKey(std::filesystem::path folder, std::map<std::string, std::vector<std::uint8_t>> computed);

    // Opens an existing folder; with `forWriting` it must be writable. 0 or errno (ENOENT: no such key).
    static int Open(const std::filesystem::path& folder, bool forWriting, DeviceKey& out);

    // 0 with the value's bytes, ENOENT when there is no such value, or another errno.
    int Query(const std::string& valueName, std::vector<std::uint8_t>& data) const;
    // Replaces the value's file crash-safe (no backup kept). 0 or errno.
    int Write(const std::string& valueName, std::span<const std::uint8_t> data) const;

    const std::filesystem::path& Folder() const { return m_folder; }

private:
    std::filesystem::path m_folder;
    std::map<std::string, std::vector<std::uint8_t>> m_computed;
};

// A serial port served by a USB device.
struct UsbSerialPort {
    std::string portName;                // "ttyUSB0"
    std::string devicePath;              // "/dev/ttyUSB0"
    std::filesystem::path usbDevice;     // the USB device's sysfs folder
    std::string vendorId;                // four hex digits, as sysfs writes them
    std::string productId;
    std::string serialNumber;            // empty when the device has none
    std::string manufacturer;
    std::string product;
};

// The USB serial ports, sorted by port name. Ports not on a USB device are left out.
std::vector<UsbSerialPort> ListUsbSerialPorts(const std::filesystem::path& sysRoot = "/sys",
                                              const std::filesystem::path& devRoot = "/dev");

// The key of a port's USB device, with the value "PortName" computed as the device path in
// UTF-16LE with its terminating zero (the form a registry text value has).
DeviceKey DeviceKeyOf(const UsbSerialPort& port);

}  // namespace platform
