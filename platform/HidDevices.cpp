/*
 * Finds USB HID devices by vendor and product id through hidapi and holds one of them open to
 * exchange reports. Opening lists the matching devices anew and takes the first whose path opens,
 * so listing and opening share the same id check and the same start of hidapi. Failures come back
 * as false with the caller's error text filled. Report calls need a successful open first, and
 * closing returns the handle to its empty state.
 */
#include "platform/HidDevices.hpp"

#include <hidapi/hidapi.h>

#include <mutex>

namespace platform {

namespace {

// hidapi starts once per process and is never ended: devices may be listed from any thread.
int StartHidApi()
{
    static std::once_flag once;
    static int result = -1;
    // call_once makes a second thread wait until hid_init has finished. Later calls return the
    // stored result, so a failed start stays failed for the life of the process.
    std::call_once(once, [] { result = ::hid_init(); });
    return result;
}

std::wstring OrEmpty(const wchar_t* text)
{
    return text != nullptr ? std::wstring(text) : std::wstring();
}

}  // namespace

bool ListHidDevices(std::uint16_t vendorId, std::uint16_t productId, std::vector<HidDeviceInfo>& out,
                    std::wstring& error)
{
    out.clear();
    error.clear();
    if (vendorId == 0 || productId == 0) {
        error = L"no vendor and product id given";
        return false;
    }
    if (StartHidApi() != 0) {
        error = L"hid_init failed";
        return false;
    }
    static std::mutex enumerateLock;  // hid_enumerate keeps shared state in some back ends
    std::lock_guard<std::mutex> lock(enumerateLock);
    hid_device_info* list = ::hid_enumerate(vendorId, productId);
    for (const hid_device_info* d = list; d != nullptr; d = d->next) {
        HidDeviceInfo info;
        info.vendorId = d->vendor_id;
        info.productId = d->product_id;
        info.path = d->path != nullptr ? d->path : "";
        info.serialNumber = OrEmpty(d->serial_number);
        info.manufacturer = OrEmpty(d->manufacturer_string);
        info.product = OrEmpty(d->product_string);
        out.push_back(std::move(info));
    }
    ::hid_free_enumeration(list);
    return true;
}

namespace {
hid_device* AsDevice(void* device) { return static_cast<hid_device*>(device); }

std::wstring ErrorOf(hid_device* device, const wchar_t* fallback)
{
    const wchar_t* text = ::hid_error(device);
    // An empty text counts as no text, so the caller gets the fallback and not a blank message.
    return text != nullptr && *text != 0 ? std::wstring(text) : std::wstring(fallback);
}
}  // namespace

HidHandle::~HidHandle() { Close(); }

bool HidHandle::Open(std::uint16_t vendorId, std::uint16_t productId, std::wstring& error)
{
    // The earlier device is released before the search, so a failed Open leaves the handle closed.
    Close();
    std::vector<HidDeviceInfo> devices;
    if (!ListHidDevices(vendorId, productId, devices, error)) {
        return false;
    }
    for (const HidDeviceInfo& info : devices) {
        // Devices the system keeps for itself (keyboards, mice) cannot be opened: the next one.
        if (hid_device* device = ::hid_open_path(info.path.c_str())) {
            m_device = device;
            return true;
        }
    }
    // Reached both when the list is empty and when no listed device could be opened; the listing
    // itself succeeded and left error empty.
    error = L"Device not found";
    return false;
}

bool HidHandle::GetInputReport(std::uint8_t* buffer, std::size_t length, std::wstring& error)
{
    if (m_device == nullptr || buffer == nullptr || length == 0) {
        error = L"device not open";
        return false;
    }
    const int got = ::hid_get_input_report(AsDevice(m_device), buffer, length);
    if (got < 0) {
        error = ErrorOf(AsDevice(m_device), L"read failed");
        return false;
    }
    return true;
}

bool HidHandle::SendOutputReport(const std::uint8_t* buffer, std::size_t length, std::wstring& error)
{
    if (m_device == nullptr || buffer == nullptr || length == 0) {
        error = L"device not open";
        return false;
    }
    const int sent = ::hid_write(AsDevice(m_device), buffer, length);
    // A partial write is a failure too: 60 bytes taken of 64 gives false.
    if (sent < 0 || static_cast<std::size_t>(sent) != length) {
        error = ErrorOf(AsDevice(m_device), L"write incomplete");
        return false;
    }
    return true;
}

void HidHandle::Close()
{
    if (m_device != nullptr) {
        ::hid_close(AsDevice(m_device));
        m_device = nullptr;
    }
}

}  // namespace platform
