/*
 * Treats a sysfs folder as a key whose files are its values, and finds the serial ports that sit
 * on USB devices. ListUsbSerialPorts climbs from a tty's device link to the USB device folder and
 * reads the attributes there; DeviceKeyOf turns such a port into a key with a computed PortName.
 * Open makes a key from a plain folder, without computed values. Query looks among the computed
 * values before it turns to files, while Write goes to files only. Failures come back as errno
 * numbers, with 0 for success.
 */
#include "platform/DeviceKey.hpp"

#include "platform/FileReplace.hpp"
#include "platform/SystemInfo.hpp"
#include "platform/WideText.hpp"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <unistd.h>

namespace platform {

namespace {

// A value name is one file name: no separator, not "." or "..", no NUL.
bool IsValueName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

// Upwards from a device folder to the USB device (the first folder with an idVendor file).
std::filesystem::path FindUsbDevice(std::filesystem::path dir, const std::filesystem::path& stop)
{
    std::error_code ec;
    while (!dir.empty() && dir != stop && dir != dir.root_path()) {
        if (std::filesystem::exists(dir / "idVendor", ec)) {
            return dir;
        }
        // From /sys/devices/…/1-2/1-2:1.0/ttyUSB0 the climb ends at 1-2, the nearest folder with
        // idVendor; a hub further up has that file too but is not reached.
        dir = dir.parent_path();
    }
    return {};
}

}  // namespace

DeviceKey::DeviceKey(std::filesystem::path folder, std::map<std::string, std::vector<std::uint8_t>> computed)
    : m_folder(std::move(folder)), m_computed(std::move(computed))
{
}

int DeviceKey::Open(const std::filesystem::path& folder, bool forWriting, DeviceKey& out)
{
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) {
        // An existing path that is no folder leaves ec clear and is reported as ENOENT as well.
        return ec ? ec.value() : ENOENT;
    }
    // On a folder, X_OK is the right to reach the files inside it.
    if (::access(folder.c_str(), forWriting ? (R_OK | W_OK | X_OK) : (R_OK | X_OK)) != 0) {
        return errno;
    }
    out = DeviceKey(folder, {});
    return 0;
}

int DeviceKey::Query(const std::string& valueName, std::vector<std::uint8_t>& data) const
{
    data.clear();
    if (const auto it = m_computed.find(valueName); it != m_computed.end()) {
        data = it->second;
        return 0;
    }
    if (!IsValueName(valueName) || m_folder.empty()) {
        return ENOENT;
    }
    std::ifstream in(m_folder / valueName, std::ios::binary);
    if (!in) {
        std::error_code ec;
        // The stream gives no reason for a failed open, so a file that exists counts as one that
        // may not be read.
        return std::filesystem::exists(m_folder / valueName, ec) ? EACCES : ENOENT;
    }
    // Registry values are small; a runaway file is cut, not read whole.
    constexpr std::size_t kMaxValueBytes = 1 << 20;
    char buffer[4096];
    // A short last block makes read fail but leaves gcount above zero: 5000 bytes arrive as 4096
    // and then 904.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        data.insert(data.end(), buffer, buffer + in.gcount());
        if (data.size() > kMaxValueBytes) {
            data.clear();
            return EFBIG;
        }
    }
    return in.bad() ? EIO : 0;
}

int DeviceKey::Write(const std::string& valueName, std::span<const std::uint8_t> data) const
{
    if (!IsValueName(valueName) || m_folder.empty()) {
        return EINVAL;
    }
    const std::error_code ec = ReplaceFileContents(m_folder / valueName, data, false);
    return ec ? ec.value() : 0;
}

std::vector<UsbSerialPort> ListUsbSerialPorts(const std::filesystem::path& sysRoot, const std::filesystem::path& devRoot)
{
    std::vector<UsbSerialPort> ports;
    std::error_code ec;
    const auto stop = std::filesystem::weakly_canonical(sysRoot, ec);
    for (std::filesystem::directory_iterator it(sysRoot / "class/tty", ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code linkError;
        auto device = std::filesystem::canonical(it->path() / "device", linkError);
        if (linkError) {
            continue;  // virtual terminals have no device
        }
        const auto usb = FindUsbDevice(device, stop);
        if (usb.empty()) {
            continue;
        }
        UsbSerialPort port;
        port.portName = it->path().filename().string();
        port.devicePath = (devRoot / port.portName).string();
        port.usbDevice = usb;
        port.vendorId = ReadAttributeLine(usb / "idVendor").value_or("");
        port.productId = ReadAttributeLine(usb / "idProduct").value_or("");
        port.serialNumber = ReadAttributeLine(usb / "serial").value_or("");
        port.manufacturer = ReadAttributeLine(usb / "manufacturer").value_or("");
        port.product = ReadAttributeLine(usb / "product").value_or("");
        ports.push_back(std::move(port));
    }
    // Text order, so ttyUSB10 comes before ttyUSB2.
    std::sort(ports.begin(), ports.end(), [](const auto& a, const auto& b) { return a.portName < b.portName; });
    return ports;
}

DeviceKey DeviceKeyOf(const UsbSerialPort& port)
{
    std::vector<std::uint8_t> portName = WideToUtf16LeBytes(Utf8ToWide(port.devicePath));
    // Two zero bytes make one UTF-16 terminator: "/dev/ttyUSB0" gives 12 * 2 + 2 = 26 bytes.
    portName.push_back(0);
    portName.push_back(0);
    return DeviceKey(port.usbDevice, {{"PortName", std::move(portName)}});
}

}  // namespace platform
