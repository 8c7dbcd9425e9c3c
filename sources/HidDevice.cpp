/*
 * Opens a USB HID device by its ids, exchanges reports with it and logs the outcome with the ids
 * in front. HidTimeManagement holds one such device for its fixed ids: Start makes and opens it,
 * Stop closes it. Failures come back as false, with the reason in the log.
 */
#include "sources/HidDevice.hpp"

#include "platform/Format.hpp"
#include "utils/Logger.hpp"

#include <string>

bool HidDevice::Open(std::uint16_t vendorId, std::uint16_t productId)
{
    // Closing comes before the ids change, so that the close line still names the old device.
    Close();
    m_vendorId = vendorId;
    m_productId = productId;
    std::wstring error;
    if (!m_handle.Open(vendorId, productId, error)) {
        appLog.WriteFormatted(0, L"HidDevice vid = %02x, pid = %02x Open Error %s", int{vendorId}, int{productId}, error);
        return false;
    }
    appLog.WriteFormatted(0, L"HidDevice vid = %02x, pid = %02x Open Ok", int{vendorId}, int{productId});
    return true;
}

void HidDevice::LogBytes(const wchar_t* what, const std::uint8_t* buffer, std::size_t length) const
{
    // %02x is a minimum width: 0x1209 prints as 1209.
    std::wstring line = platform::FormatWide(L"HidDevice vid = %02x, pid = %02x ", int{m_vendorId}, int{m_productId});
    line += what;
    line += L' ';
    for (std::size_t i = 0; i < length; ++i) {
        line += platform::FormatWide(L"%02x ", int{buffer[i]});
    }
    appLog.WriteFormatted(0, line);
}

bool HidDevice::GetReport(std::uint8_t* buffer, std::size_t length)
{
    std::wstring error;
    if (!m_handle.GetInputReport(buffer, length, error)) {
        appLog.WriteFormatted(0, L"HidDevice vid = %02x, pid = %02x GetReport Error: %s", int{m_vendorId},
                              int{m_productId}, error);
        return false;
    }
    LogBytes(L"GetReport Ok", buffer, length);
    return true;
}

bool HidDevice::SendReport(const std::uint8_t* buffer, std::size_t length)
{
    std::wstring error;
    const bool ok = m_handle.SendOutputReport(buffer, length, error);
    // The joined error text is a temporary that lives until LogBytes returns, so its pointer
    // holds. A null buffer logs no bytes, whatever the length says.
    LogBytes(ok ? L"SendReport Ok" : (L"SendReport Error: " + error).c_str(), buffer, buffer != nullptr ? length : 0);
    return ok;
}

bool HidDevice::Close()
{
    if (!m_handle.IsOpen()) {
        return true;
    }
    m_handle.Close();
    appLog.WriteFormatted(0, L"HidDevice vid = %02x, pid = %02x Close Ok", int{m_vendorId}, int{m_productId});
    return true;
}

bool HidTimeManagement::Start()
{
    // The assignment destroys a previous device, which closes its handle, before Open runs.
    m_device = std::make_unique<HidDevice>();
    if (m_device->Open(VENDOR_ID, PRODUCT_ID)) {
        appLog.WriteFormatted(0, L"HidTimeManagement::Start Ok");
        return true;
    }
    appLog.WriteFormatted(0, L"HidTimeManagement::Start Error");
    m_device.reset();
    return false;
}

bool HidTimeManagement::Stop()
{
    if (!m_device) {
        return true;
    }
    const bool ok = m_device->Close();
    appLog.WriteFormatted(0, ok ? L"HidTimeManagement::Stop Ok" : L"HidTimeManagement::Stop Error");
    return ok;
}

HidTimeManagement& HidTimeManagement::Instance()
{
    // Built once, at the first call, even when several threads arrive together.
    static HidTimeManagement instance;
    return instance;
}
