/*
 * Walks the flat USB folder of sysfs, where devices and their interfaces stand side by side, and
 * builds one record per device. The vendor id decides what is a device; texts come through
 * Attribute and drivers from a second walk over the device's own folder. The output list is
 * cleared first, so old entries never mix with new ones.
 */
#include "platform/UsbDevices.hpp"

#include "platform/SystemInfo.hpp"

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace platform {

namespace {

std::string Attribute(const std::filesystem::path& folder, const char* name)
{
    // A missing file and an empty one both give "", as many devices carry no serial or maker text.
    return ReadAttributeLine(folder / name).value_or(std::string());
}

// Interfaces are the sub-folders "<device>:<configuration>.<interface>"; their "driver" link
// names the driver bound to them.
std::vector<std::string> BoundDrivers(const std::filesystem::path& device, const std::string& name)
{
    std::vector<std::string> drivers;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(device, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string entry = it->path().filename().string();
        // The colon matters: for "1-1" it accepts "1-1:1.0" but not "1-1.4", a device plugged in
        // below it.
        if (entry.rfind(name + ":", 0) != 0) {
            continue;
        }
        std::error_code linkError;
        // The link's last path part is the driver's name: "../../bus/usb/drivers/usbhid" gives
        // "usbhid". An interface with no driver has no link and is passed over.
        const std::filesystem::path target = std::filesystem::read_symlink(it->path() / "driver", linkError);
        if (!linkError) {
            drivers.push_back(target.filename().string());
        }
    }
    // unique removes only neighbouring duplicates, so the sort must come first.
    std::sort(drivers.begin(), drivers.end());
    drivers.erase(std::unique(drivers.begin(), drivers.end()), drivers.end());
    return drivers;
}

}  // namespace

bool ListUsbDevices(std::vector<UsbDevice>& out, int& error, const std::filesystem::path& sysRoot)
{
    out.clear();
    error = 0;
    const std::filesystem::path root = sysRoot / "bus" / "usb" / "devices";
    std::error_code ec;
    std::filesystem::directory_iterator it(root, ec);
    if (ec) {
        error = ec.value() != 0 ? ec.value() : EIO;
        return false;
    }
    for (std::filesystem::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) {
            error = ec.value();
            return false;
        }
        // Entries are links into the device tree; only devices carry idVendor.
        const std::filesystem::path folder = it->path();
        UsbDevice device;
        device.name = folder.filename().string();
        device.vendorId = Attribute(folder, "idVendor");
        if (device.vendorId.empty()) {
            continue;
        }
        device.productId = Attribute(folder, "idProduct");
        device.manufacturer = Attribute(folder, "manufacturer");
        device.product = Attribute(folder, "product");
        device.serial = Attribute(folder, "serial");
        device.drivers = BoundDrivers(folder, device.name);
        out.push_back(std::move(device));
    }
    // Names compare as text, so "1-10" comes before "1-2".
    std::sort(out.begin(), out.end(), [](const UsbDevice& a, const UsbDevice& b) { return a.name < b.name; });
    return true;
}

}  // namespace platform
