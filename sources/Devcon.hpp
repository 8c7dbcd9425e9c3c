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
    // port = %d". When the port is not found, the ports present are logged (see PortList).
    static void RestartCom(std::int32_t port, const std::string& devicePath = {});

    // A serial port as a person recognises it: its node, the maker, product and serial number of
    // its USB device (empty for a port on the board) and its stable link in /dev/serial/by-id
    // (empty when there is none).
    struct Port {
        std::string node;
        std::string manufacturer;
        std::string product;
        std::string serial;
        std::string link;
    };
    // The serial ports present (those backed by a device), sorted by node; none when the device
    // tree cannot be read.
    static std::vector<Port> ListPorts();
    // One line: "/dev/ttyUSB3: FTDI FT232R USB UART, serial A10K3XYZ, /dev/serial/by-id/...";
    // the node alone for a port on the board.
    static std::string PortText(const Port& port);
    // The ports' lines joined with "; ", "none" when there is no port.
    static std::string PortList();

    // Tests: the folders that stand for /sys and /dev (empty = the real ones).
    static void SetSysfsRootForTest(const std::filesystem::path& root);
    static void SetDevRootForTest(const std::filesystem::path& root);

private:
    std::vector<Device> m_devices;
};

// Logs whether the infrared camera (USB product text containing "i3system") is plugged in.
void CheckIrConnected();
