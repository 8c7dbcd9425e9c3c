/*
 * Finds serial ports and USB devices by walking the sysfs tree, and restarts a USB device through
 * its "authorized" attribute. Constructing a Devcon takes a snapshot of one device class; the
 * lookups search that snapshot and throw when nothing matches. From a port, the code climbs parent
 * folders to the USB device that carries it, either to switch it off and on or to read its
 * descriptive texts. RestartCom and ListPorts build their own snapshot on each call. Both tree
 * roots can be replaced, and are read under one lock.
 */
#include "sources/Devcon.hpp"

#include "platform/Format.hpp"
#include "platform/SerialPort.hpp"
#include "platform/WideText.hpp"
#include "utils/Logger.hpp"
#include "utils/UtilsError.hpp"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <mutex>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Guards both roots below. An empty root stands for the system's own folder, and readers get a
// copy, so no lock is held while files are accessed.
std::mutex g_rootLock;
fs::path g_root;
fs::path g_devRoot;

fs::path SysfsRoot()
{
    std::lock_guard guard(g_rootLock);
    return g_root.empty() ? fs::path("/sys") : g_root;
}

fs::path DevRoot()
{
    std::lock_guard guard(g_rootLock);
    return g_devRoot.empty() ? fs::path("/dev") : g_devRoot;
}

// The USB device that carries a sysfs device: the nearest ancestor with a vendor id, below the
// tree's root; empty when there is none.
fs::path UsbAncestor(fs::path current)
{
    const fs::path root = SysfsRoot();
    std::error_code error;
    // The root_path test is what ends the climb outside the tree: the parent of "/" is "/" again,
    // so without it the loop would not finish.
    while (!current.empty() && current != current.root_path() && current != root) {
        if (fs::exists(current / "idVendor", error)) {
            return current;
        }
        current = current.parent_path();
    }
    return {};
}

// An attribute's first line (empty when missing).
std::string AttributeLine(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::string line;
    std::getline(in, line);
    // getline has already taken the newline; this strips what can remain before it, so "Adapter
    // \r\n" gives "Adapter".
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) {
        line.pop_back();
    }
    return line;
}

std::wstring Wide(const std::string& text) { return platform::Utf8ToWide(text); }

// The name of the device node behind a path: /dev/serial/by-id/... links lead to ttyUSB0.
std::string NodeName(const std::string& devicePath)
{
    std::error_code error;
    const fs::path resolved = fs::canonical(devicePath, error);
    // A path that cannot be resolved still gives a name, its own last part: a missing /dev/ttyUSB3
    // yields "ttyUSB3".
    return (error ? fs::path(devicePath) : resolved).filename().string();
}

bool WriteAttribute(const fs::path& file, const char* value)
{
    std::ofstream out(file, std::ios::binary);
    if (!out) {
        return false;
    }
    out << value;
    // The stream buffers the value, so only after the flush does its state show whether the kernel
    // accepted the write.
    out.flush();
    return static_cast<bool>(out);
}

}  // namespace

void Devcon::SetSysfsRootForTest(const fs::path& root)
{
    // Passing an empty path restores /sys. A Devcon built earlier keeps the devices it found under
    // the old root.
    std::lock_guard guard(g_rootLock);
    g_root = root;
}

Devcon::Devcon(DeviceClass deviceClass)
{
    const fs::path root = SysfsRoot();
    const fs::path folder = deviceClass == DeviceClass::Ports ? root / "class" / "tty" : root / "bus" / "usb" / "devices";
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error) {
        throw utils::UtilsErrorWinError(L"Devcon: Error while getting device info list.", error.value());
    }
    for (; it != fs::directory_iterator(); it.increment(error)) {
        if (error) {
            throw utils::UtilsErrorWinError(L"Devcon: Error while getting device info list.", error.value());
        }
        const fs::path entry = it->path();
        std::error_code ignored;
        if (deviceClass == DeviceClass::Ports) {
            // Virtual terminals have no device behind them.
            if (!fs::exists(entry / "device", ignored)) {
                continue;
            }
        } else if (!fs::exists(entry / "idVendor", ignored)) {
            continue;  // interfaces and hubs' ports
        }
        // Class and bus entries are links into the device tree. The resolved path is stored
        // because parents can only be climbed from there, while the name stays that of the entry,
        // such as "ttyUSB0". If resolving fails, the entry's own path is used.
        const fs::path resolved = fs::canonical(entry, ignored);
        m_devices.push_back({ignored ? entry : resolved, entry.filename().string()});
    }
}

Devcon::Device Devcon::GetDeviceByComPort(std::int32_t port, const std::string& devicePath) const
{
    // A given device path wins over the port number, which then serves only for the error text.
    // Comparing node names lets a by-id link match the port it leads to.
    const std::string wanted = NodeName(devicePath.empty() ? platform::SerialPortPath(port) : devicePath);
    for (const Device& device : m_devices) {
        if (device.name == wanted) {
            return device;
        }
    }
    throw utils::UtilsError(platform::FormatWide(L"Devcon::GetDeviceByComPort Error: device not found (port = %d)", port),
                            L"");
}

std::vector<std::uint8_t> Devcon::GetDeviceRegistryProperty(const Device& device, const std::string& property) const
{
    std::ifstream in(device.path / property, std::ios::binary);
    std::vector<std::uint8_t> bytes;
    if (in) {
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    if (!in.good() && !in.eof()) {
        bytes.clear();
    }
    // An attribute that exists but is empty is an error too; the code tells the cases apart, 0 for
    // empty and ENOENT for a file that could not be opened.
    if (bytes.empty()) {
        throw utils::UtilsErrorWinError(
            platform::FormatWide(L"Devcon::GetDeviceRegistryProperty Error: error while getting property %s",
                                 Wide(property)),
            in ? 0 : ENOENT);
    }
    return bytes;
}

Devcon::Device Devcon::GetDeviceBySubstring(const std::string& property, const std::string& text) const
{
    for (const Device& device : m_devices) {
        const std::vector<std::uint8_t> bytes = GetDeviceRegistryProperty(device, property);
        // The bytes are raw, usually with a trailing newline, which a substring search tolerates
        // where an exact comparison would not.
        const std::string value(bytes.begin(), bytes.end());
        if (value.find(text) != std::string::npos) {
            return device;
        }
    }
    throw utils::UtilsError(
        platform::FormatWide(L"Devcon::GetDeviceBySubstring: device not found (substring = %s)", Wide(text)), L"");
}

void Devcon::RestartDevice(const Device& device) const
{
    // The serial port's own folder holds a "device" link to its interface; the USB device is the
    // nearest ancestor with a vendor id.
    std::error_code error;
    fs::path current = fs::exists(device.path / "device", error) ? fs::canonical(device.path / "device", error)
                                                                 : device.path;
    // Without a usable link the climb starts at the device's own folder, which is the normal case
    // for an entry of the USB class.
    if (error) {
        current = device.path;
    }
    const fs::path root = SysfsRoot();
    while (!current.empty() && current != current.root_path() && current != root) {
        // Both files are required: the vendor id marks a USB device, and "authorized" is the
        // switch written below. From .../1-2/1-2:1.0/ttyUSB0 the climb passes the interface
        // 1-2:1.0 and stops at 1-2.
        if (fs::exists(current / "idVendor", error) && fs::exists(current / "authorized", error)) {
            break;
        }
        current = current.parent_path();
    }
    // These are the loop's end conditions again; meeting one means no folder qualified, so nothing
    // has been written yet.
    if (current.empty() || current == current.root_path() || current == root) {
        throw utils::UtilsError(L"Devcon::RestartDevice Error: device cannot be restarted", Wide(device.name));
    }
    // Writing 0 makes the kernel release the device's interfaces, and writing 1 sets it up anew.
    // The order matters, and a failure of the second write leaves the device switched off.
    if (!WriteAttribute(current / "authorized", "0")) {
        throw utils::UtilsErrorWinError(L"Devcon::RestartDevice Error: cannot switch the device off",
                                        Wide(current.string()));
    }
    if (!WriteAttribute(current / "authorized", "1")) {
        throw utils::UtilsErrorWinError(L"Devcon::RestartDevice Error: cannot switch the device on",
                                        Wide(current.string()));
    }
}

void Devcon::RestartCom(std::int32_t port, const std::string& devicePath)
{
    try {
        const Devcon devcon(DeviceClass::Ports);
        Device device;
        try {
            device = devcon.GetDeviceByComPort(port, devicePath);
        } catch (const utils::UtilsError&) {
            // Which ports there are, by names a person recognises, to put in the configuration.
            appLog.WriteFormatted(0, L"Devcon::RestartCom: serial ports present: %s", Wide(PortList()));
            // Rethrown unchanged, so the outer handler can wrap it as the inner error together
            // with the port number.
            throw;
        }
        devcon.RestartDevice(device);
    } catch (const utils::UtilsError& inner) {
        throw utils::UtilsError(platform::FormatWide(L"Devcon::RestartCom Error: port = %d", port), L"", inner);
    }
}

void Devcon::SetDevRootForTest(const fs::path& root)
{
    // Only ListPorts uses this root; a device path given to the lookups is resolved as it stands.
    std::lock_guard guard(g_rootLock);
    g_devRoot = root;
}

std::vector<Devcon::Port> Devcon::ListPorts()
{
    std::vector<Port> ports;
    try {
        const Devcon devcon(DeviceClass::Ports);
        const fs::path dev = DevRoot();
        // The stable links, by the node they lead to.
        std::vector<std::pair<std::string, std::string>> links;
        std::error_code error;
        // A missing by-id folder sets the error at once, so the loop is skipped and the ports are
        // listed without links.
        for (fs::directory_iterator it(dev / "serial" / "by-id", error); !error && it != fs::directory_iterator();
             it.increment(error)) {
            std::error_code ignored;
            const fs::path target = fs::canonical(it->path(), ignored);
            if (!ignored) {
                links.emplace_back(target.filename().string(), it->path().string());
            }
        }
        // Sorting by node and then link makes the choice below stable: a node with two links gets
        // the alphabetically first one.
        std::sort(links.begin(), links.end());
        for (const Device& device : devcon.Devices()) {
            Port port;
            port.node = (dev / device.name).string();
            std::error_code ignored;
            const fs::path backing = fs::canonical(device.path / "device", ignored);
            // A port without a USB device behind it stays in the list, with its maker, product and
            // serial texts empty.
            const fs::path usb = ignored ? fs::path() : UsbAncestor(backing);
            if (!usb.empty()) {
                port.manufacturer = AttributeLine(usb / "manufacturer");
                port.product = AttributeLine(usb / "product");
                port.serial = AttributeLine(usb / "serial");
            }
            for (const auto& [node, link] : links) {
                if (node == device.name) {
                    port.link = link;
                    break;
                }
            }
            ports.push_back(std::move(port));
        }
    } catch (const utils::UtilsError&) {
        return {};
    }
    // The order is by text, so /dev/ttyUSB10 comes before /dev/ttyUSB2.
    std::sort(ports.begin(), ports.end(), [](const Port& a, const Port& b) { return a.node < b.node; });
    return ports;
}

std::string Devcon::PortText(const Port& port)
{
    std::string text = port.node;
    // The colon appears only when something follows it. A full entry reads "/dev/ttyUSB0: Maker
    // Adapter, serial A1, /dev/serial/by-id/x"; with the serial alone it is "/dev/ttyUSB0: serial
    // A1", and a bare port is just its node.
    if (!port.manufacturer.empty() || !port.product.empty() || !port.serial.empty() || !port.link.empty()) {
        text += ":";
    }
    std::string name = port.manufacturer;
    if (!port.product.empty()) {
        name += (name.empty() ? "" : " ") + port.product;
    }
    if (!name.empty()) {
        text += " " + name;
    }
    if (!port.serial.empty()) {
        text += (name.empty() ? " serial " : ", serial ") + port.serial;
    }
    if (!port.link.empty()) {
        text += (name.empty() && port.serial.empty() ? " " : ", ") + port.link;
    }
    return text;
}

std::string Devcon::PortList()
{
    std::string list;
    for (const Port& port : ListPorts()) {
        list += (list.empty() ? "" : "; ") + PortText(port);
    }
    // "none" also stands for a failed listing, because ListPorts returns an empty list then.
    return list.empty() ? "none" : list;
}

void CheckIrConnected()
{
    appLog.WriteFormatted(0, L"Checking IR connected...");
    try {
        const Devcon devcon(Devcon::DeviceClass::Usb);
        // The returned device is not needed: the lookup throws when there is no match, so reaching
        // the next line is the answer.
        devcon.GetDeviceBySubstring("product", "i3system");
        appLog.WriteFormatted(0, L"IR connected");
    } catch (...) {
        appLog.WriteFormatted(0, L"IR not connected");
    }
}
