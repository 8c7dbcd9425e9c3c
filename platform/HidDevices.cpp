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

}  // namespace platform
