/*
 * Drives an FTDI USB link through libftdi and turns its negative return codes into the program's
 * FtdiStatus numbers. Opening by description or by serial runs the same search, which sets the
 * open flag and remembers the device's strings. Reading, writing and the settings then depend on
 * that flag and answer FTDI_INVALID_HANDLE without it. Since the flag is set only after a
 * successful open, it also implies that the libftdi context is not null.
 */
#include "platform/FtdiDevice.hpp"

#include <ftdi.h>

#include <chrono>
#include <thread>

namespace platform {

// Owns the libftdi context and keeps its type out of the header. The pointer stays null when
// ftdi_new fails, so Open and GetLibraryError test it.
struct FtdiDevice::Context {
    ftdi_context* ftdi = nullptr;
    Context() : ftdi(ftdi_new()) {}
    ~Context()
    {
        if (ftdi != nullptr) {
            ftdi_free(ftdi);
        }
    }
};

FtdiDevice::FtdiDevice() : m_context(std::make_unique<Context>()) {}

// Close runs while m_context still exists, as members are destroyed only after this body.
FtdiDevice::~FtdiDevice() { Close(); }

bool FtdiDevice::IsAvailable()
{
    ftdi_context* ftdi = ftdi_new();
    if (ftdi == nullptr) {
        return false;
    }
    ftdi_free(ftdi);
    return true;
}

int FtdiDevice::Open(const std::string& text, bool bySerial)
{
    if (m_context->ftdi == nullptr) {
        return FTDI_INSUFFICIENT_RESOURCES;
    }
    // One object holds one link: a device already open is given up even if the search below finds
    // nothing.
    Close();
    ftdi_device_list* list = nullptr;
    // Vendor and product 0: the FTDI vendor id with its usual product ids.
    const int found = ftdi_usb_find_all(m_context->ftdi, &list, 0, 0);
    // An empty bus gives 0 and not an error; the loop is then skipped and the status stays
    // FTDI_DEVICE_NOT_FOUND.
    if (found < 0) {
        return FTDI_DEVICE_NOT_FOUND;
    }
    int status = FTDI_DEVICE_NOT_FOUND;
    for (ftdi_device_list* item = list; item != nullptr; item = item->next) {
        char manufacturer[128] = {};
        char description[128] = {};
        char serial[128] = {};
        // A device whose strings cannot be read is passed over, so it ends as not found rather
        // than not opened.
        if (ftdi_usb_get_strings(m_context->ftdi, item->dev, manufacturer, sizeof manufacturer, description,
                                 sizeof description, serial, sizeof serial) < 0) {
            continue;
        }
        if ((bySerial ? std::string(serial) : std::string(description)) != text) {
            continue;
        }
        // The first match decides: if it cannot be opened, later devices with the same text are
        // not tried.
        if (ftdi_usb_open_dev(m_context->ftdi, item->dev) < 0) {
            status = FTDI_DEVICE_NOT_OPENED;
            break;
        }
        m_open = true;
        m_serial = serial;
        m_description = description;
        status = FTDI_OK;
        break;
    }
    // Reached on both success and failure; the opened handle keeps its own reference to the
    // device, so the list can go.
    ftdi_list_free(&list);
    return status;
}

int FtdiDevice::OpenByDescription(const std::string& description) { return Open(description, false); }
int FtdiDevice::OpenBySerial(const std::string& serial) { return Open(serial, true); }

int FtdiDevice::Close()
{
    if (!m_open) {
        return FTDI_OK;
    }
    // Cleared before the library call, so the link counts as closed even when that call fails, and
    // a second Close answers FTDI_OK.
    m_open = false;
    return ftdi_usb_close(m_context->ftdi) < 0 ? FTDI_IO_ERROR : FTDI_OK;
}

int FtdiDevice::Read(void* buffer, std::uint32_t length, std::uint32_t& received)
{
    received = 0;
    if (!m_open) {
        return FTDI_INVALID_HANDLE;
    }
    // libftdi returns what the chip holds at once; the link's contract is to wait for the whole
    // length up to the read time-out.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_readTimeoutMs);
    auto* out = static_cast<unsigned char*>(buffer);
    while (received < length) {
        const int n = ftdi_read_data(m_context->ftdi, out + received, static_cast<int>(length - received));
        if (n < 0) {
            return FTDI_IO_ERROR;
        }
        received += static_cast<std::uint32_t>(n);
        // Tested after the read, so a time-out of 0 still makes one attempt. For example, with 10
        // bytes wanted and 6 then 4 arriving, the second pass reaches 10 and ends before the
        // deadline.
        if (received >= length || std::chrono::steady_clock::now() >= deadline) {
            break;
        }
        if (n == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));  // the chip's latency timer paces it
        }
    }
    return FTDI_OK;
}

int FtdiDevice::Write(const void* buffer, std::uint32_t length, std::uint32_t& written)
{
    written = 0;
    if (!m_open) {
        return FTDI_INVALID_HANDLE;
    }
    const int n = ftdi_write_data(m_context->ftdi, static_cast<const unsigned char*>(buffer), static_cast<int>(length));
    if (n < 0) {
        return FTDI_IO_ERROR;
    }
    written = static_cast<std::uint32_t>(n);
    return FTDI_OK;
}

int FtdiDevice::SetTimeouts(std::uint32_t readMs, std::uint32_t writeMs)
{
    if (!m_open) {
        return FTDI_INVALID_HANDLE;
    }
    // Kept twice: Read takes its overall deadline from this member, while libftdi applies its own
    // fields to single USB transfers.
    m_readTimeoutMs = readMs;
    m_context->ftdi->usb_read_timeout = static_cast<int>(readMs);
    m_context->ftdi->usb_write_timeout = static_cast<int>(writeMs);
    return FTDI_OK;
}

int FtdiDevice::SetLatencyTimer(std::uint8_t ms)
{
    if (!m_open) {
        return FTDI_INVALID_HANDLE;
    }
    if (ms == 0) {
        return FTDI_INVALID_PARAMETER;
    }
    return ftdi_set_latency_timer(m_context->ftdi, ms) < 0 ? FTDI_IO_ERROR : FTDI_OK;
}

int FtdiDevice::SetUSBParameters(std::uint32_t inSize, std::uint32_t outSize)
{
    if (!m_open) {
        return FTDI_INVALID_HANDLE;
    }
    // The sizes are set in turn, so a refused write size leaves the new read size in force.
    if (ftdi_read_data_set_chunksize(m_context->ftdi, inSize) < 0
        || ftdi_write_data_set_chunksize(m_context->ftdi, outSize) < 0) {
        return FTDI_INVALID_PARAMETER;
    }
    return FTDI_OK;
}

int FtdiDevice::SetBaudRate(std::uint32_t baud)
{
    if (!m_open) {
        return FTDI_INVALID_HANDLE;
    }
    return ftdi_set_baudrate(m_context->ftdi, static_cast<int>(baud)) < 0 ? FTDI_INVALID_BAUD_RATE : FTDI_OK;
}

int FtdiDevice::SetDataCharacteristics(std::uint8_t wordLength, std::uint8_t stopBits, std::uint8_t parity)
{
    if (!m_open) {
        return FTDI_INVALID_HANDLE;
    }
    // The parity limit also guards the table index below.
    if ((wordLength != 7 && wordLength != 8) || (stopBits != 1 && stopBits != 2) || parity > 4) {
        return FTDI_INVALID_PARAMETER;
    }
    const auto bits = wordLength == 7 ? BITS_7 : BITS_8;
    const auto stop = stopBits == 2 ? STOP_BIT_2 : STOP_BIT_1;
    // The order follows the parity codes: 8, 1, 2 selects BITS_8, STOP_BIT_1 and EVEN.
    const ftdi_parity_type parities[] = {NONE, ODD, EVEN, MARK, SPACE};
    return ftdi_set_line_property(m_context->ftdi, bits, stop, parities[parity]) < 0 ? FTDI_IO_ERROR : FTDI_OK;
}

int FtdiDevice::Purge()
{
    if (!m_open) {
        return FTDI_INVALID_HANDLE;
    }
    return ftdi_tcioflush(m_context->ftdi) < 0 ? FTDI_IO_ERROR : FTDI_OK;
}

int FtdiDevice::GetDeviceInfo(std::string& serial, std::string& description)
{
    if (!m_open) {
        return FTDI_INVALID_HANDLE;
    }
    // Copies taken at Open, with no USB traffic. Close leaves them filled, so only the check above
    // keeps old values from being returned.
    serial = m_serial;
    description = m_description;
    return FTDI_OK;
}

std::string FtdiDevice::GetLibraryError() const
{
    if (m_context->ftdi == nullptr) {
        return "no libftdi context";
    }
    const char* text = ftdi_get_error_string(m_context->ftdi);
    // A std::string must not be built from a null pointer.
    return text != nullptr ? text : "";
}

}  // namespace platform
