/*
 * Asks the HID layer for the configured device and remembers the answer, so that repeated checks
 * with the same result add only one log line.
 */
#include "utils/UsbManager.hpp"

#include "platform/HidDevices.hpp"
#include "utils/Logger.hpp"

#include <vector>

namespace utils {

bool UsbManager::DetectDevice(std::uint16_t vendorId, std::uint16_t productId)
{
    std::vector<platform::HidDeviceInfo> devices;
    std::wstring error;
    const bool listed = platform::ListHidDevices(vendorId, productId, devices, error);
    const bool wasPresent = m_present;
    // A listing that failed counts as no device; its error text is added to the absence line when
    // that is written.
    m_present = listed && !devices.empty();
    if (m_present) {
        if (!wasPresent) {
            appLog.WriteFormatted(0, L"USB Manager: key manager found (%04x:%04x)", vendorId, productId);
        }
        // Finding the device arms the absence line again, so a later loss is logged once more.
        m_absenceLogged = false;
    } else if (!m_absenceLogged) {
        m_absenceLogged = true;
        appLog.WriteFormatted(0, L"USB Manager: no key manager device (%04x:%04x%s%s), the feature is off", vendorId,
                              productId, error.empty() ? L"" : L", ", error);
    }
    return m_present;
}

UsbManager& GetUsbManager()
{
    static UsbManager manager;
    return manager;
}

}  // namespace utils
