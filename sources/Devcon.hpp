#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// The device tree (sysfs): finds a device by the serial port it provides or by a text in one of
// its attributes, and restarts it the way unplugging and plugging it again would (the USB
// device's "authorized" switch). Every failure throws utils::UtilsError.
class Devcon {
public:
    enum class DeviceClass {
        Ports,  // serial ports (/sys/class/tty entries backed by a device)
        Usb,    // USB devices (/sys/bus/usb/devices entries with a vendor id)
    };

    // A device of the list: its sysfs folder (links resolved) and its name there.
    struct Device {
        std::filesystem::path path;
        std::string name;
    };

    // Lists the devices present; throws "Devcon: Error while getting device info list." when
    // the class folder cannot be read.
    explicit Devcon(DeviceClass deviceClass);

    const std::vector<Device>& Devices() const { return m_devices; }

    // The serial port whose device node is `devicePath` (links followed), or COM n's default
    // node when it is empty. Throws "Devcon::GetDeviceByComPort Error: device not found
    // (port = %d)".
    Device GetDeviceByComPort(std::int32_t port, const std::string& devicePath = {}) const;
    // The first device whose attribute contains the text (case-sensitive). An attribute that
    // is missing or empty ends the search with the property error.
    Device GetDeviceBySubstring(const std::string& property, const std::string& text) const;
    // The attribute's bytes; missing or empty throws "Devcon::GetDeviceRegistryProperty Error:
    // error while getting property %s".
    std::vector<std::uint8_t> GetDeviceRegistryProperty(const Device& device, const std::string& property) const;
    // Switches the USB device that carries `device` off and on again. A device with no USB
    // ancestor cannot be restarted and throws.
    void RestartDevice(const Device& device) const;

    // Restarts the device of a COM port; any error comes wrapped in "Devcon::RestartCom Error:
    // port = %d".
    static void RestartCom(std::int32_t port, const std::string& devicePath = {});

    // Tests: the folder that stands for /sys (empty = the real one).
    static void SetSysfsRootForTest(const std::filesystem::path& root);

private:
    std::vector<Device> m_devices;
};

// Logs whether the infrared camera (USB product text containing "i3system") is plugged in.
void CheckIrConnected();
