/*
 * Implements two byte links, FTDI and serial, as thin layers over a port object that each link
 * owns. The port's result code lands in m_lastStatus, and guarded calls test it before touching
 * the port, so a chain of setup calls can be checked once at its end. Opening and closing go ahead
 * whatever the old code was, which makes them the way out of a failure. The FTDI side also has
 * process-wide state: a replaceable port factory and a flag for the outcome of the driver lookup.
 */
#include "sources/CommDev.hpp"

#include "utils/Hook.hpp"
#include "utils/Logger.hpp"

#include <atomic>
#include <cctype>
#include <cstring>

namespace {

utils::Hook<std::unique_ptr<platform::FtdiPort>()> portFactory;
std::atomic<bool> driverLoaded{false};

}  // namespace

const char* FtdiStatusName(int status)
{
    // The status itself is the index, so the order of the names must not change: 4 gives
    // FT_IO_ERROR, while -1 and 20 fall outside the table and get the fallback text.
    static const char* const names[] = {"FT_OK",
                                        "FT_INVALID_HANDLE",
                                        "FT_DEVICE_NOT_FOUND",
                                        "FT_DEVICE_NOT_OPENED",
                                        "FT_IO_ERROR",
                                        "FT_INSUFFICIENT_RESOURCES",
                                        "FT_INVALID_PARAMETER",
                                        "FT_INVALID_BAUD_RATE",
                                        "FT_DEVICE_NOT_OPENED_FOR_ERASE",
                                        "FT_DEVICE_NOT_OPENED_FOR_WRITE",
                                        "FT_FAILED_TO_WRITE_DEVICE",
                                        "FT_EEPROM_READ_FAILED",
                                        "FT_EEPROM_WRITE_FAILED",
                                        "FT_EEPROM_ERASE_FAILED",
                                        "FT_EEPROM_NOT_PRESENT",
                                        "FT_EEPROM_NOT_PROGRAMMED",
                                        "FT_INVALID_ARGS",
                                        "FT_NOT_SUPPORTED",
                                        "FT_OTHER_ERROR",
                                        "FT_DEVICE_LIST_NOT_READY"};
    if (status < 0 || status >= static_cast<int>(std::size(names))) {
        return "Unknown ftdi status";
    }
    return names[status];
}

HookRegistration SetFtdiPortFactory(FtdiPortFactory factory) { return portFactory.Register(std::move(factory)); }
bool HasFtdiPortFactory() { return portFactory.IsSet(); }

void LoadFtdiDriver()
{
    // Clearing the flag first means a failed lookup leaves it false even when an earlier load had
    // succeeded.
    UnloadFtdiDriver();
    appLog.WriteFormatted(0, L"Loading FTDI driver");
    // A registered factory is enough on its own; the real library is then not asked.
    if (!HasFtdiPortFactory() && !platform::FtdiDevice::IsAvailable()) {
        appLog.WriteFormatted(0, L"Error while loading FTDI.");
        return;
    }
    driverLoaded = true;
}

void UnloadFtdiDriver() { driverLoaded = false; }
bool IsFtdiDriverLoaded() { return driverLoaded.load(); }

// ---- CommDevFtdi

CommDevFtdi::CommDevFtdi()
{
    // The factory is consulted only here, so registering another one later leaves existing links
    // on the port they have. With no factory, or one that returns null, the link falls back to the
    // real device.
    if (const auto factory = portFactory.Get()) {
        m_port = factory();
    }
    if (!m_port) {
        m_port = std::make_unique<platform::FtdiDevice>();
    }
}

CommDevFtdi::CommDevFtdi(std::unique_ptr<platform::FtdiPort> port) : m_port(std::move(port)) {}

CommDevFtdi::~CommDevFtdi() { Close(); }

// Stores the code before judging it, so a caller that got false can still read the reason through
// GetError.
bool CommDevFtdi::Apply(int status)
{
    m_lastStatus = status;
    return status == platform::FTDI_OK;
}

bool CommDevFtdi::Open(const std::string& description)
{
    if (m_port == nullptr) {
        return Apply(platform::FTDI_DEVICE_NOT_FOUND);
    }
    // The result of this close is ignored on purpose of the status: only the open below decides
    // it.
    m_port->Close();
    m_name = description;
    return Apply(m_port->OpenByDescription(description));
}

bool CommDevFtdi::OpenBySerial(const std::string& serial)
{
    if (m_port == nullptr) {
        return Apply(platform::FTDI_DEVICE_NOT_FOUND);
    }
    m_port->Close();
    m_name = serial;
    return Apply(m_port->OpenBySerial(serial));
}

bool CommDevFtdi::Close()
{
    // Having nothing open counts as a successful close and resets the status, so Close also clears
    // the error that a failed Open left.
    if (m_port == nullptr || !m_port->IsOpen()) {
        m_lastStatus = 0;
        return true;
    }
    return Apply(m_port->Close());
}

bool CommDevFtdi::Read(void* buffer, std::uint32_t length, std::uint32_t& count)
{
    // Zeroed before the status check, so a refused read reports 0 bytes and not the caller's old
    // value.
    count = 0;
    // The && skips the port after an earlier failure, which also keeps the first failing code from
    // being overwritten.
    return IsOk() && Apply(m_port->Read(buffer, length, count));
}

bool CommDevFtdi::Write(const void* buffer, std::uint32_t length, std::uint32_t& count)
{
    count = 0;
    return IsOk() && Apply(m_port->Write(buffer, length, count));
}

bool CommDevFtdi::SetBaudRate(std::uint32_t baud) { return IsOk() && Apply(m_port->SetBaudRate(baud)); }

bool CommDevFtdi::SetDataCharacteristics(std::uint8_t wordLength, std::uint8_t stopBits, std::uint8_t parity)
{
    return IsOk() && Apply(m_port->SetDataCharacteristics(wordLength, stopBits, parity));
}

bool CommDevFtdi::SetLatencyTimer(std::uint8_t ms) { return IsOk() && Apply(m_port->SetLatencyTimer(ms)); }

bool CommDevFtdi::SetTimeouts(std::uint32_t readMs, std::uint32_t writeMs)
{
    return IsOk() && Apply(m_port->SetTimeouts(readMs, writeMs));
}

bool CommDevFtdi::SetUSBParameters(std::uint32_t inSize, std::uint32_t outSize)
{
    return IsOk() && Apply(m_port->SetUSBParameters(inSize, outSize));
}

bool CommDevFtdi::Purge() { return IsOk() && Apply(m_port->Purge()); }

bool CommDevFtdi::GetDeviceInfo(std::string& serial, std::string& description)
{
    return IsOk() && Apply(m_port->GetDeviceInfo(serial, description));
}

// ---- CommDevSerial

std::string SerialDevicePath(const std::string& name)
{
    // "COM12" becomes the configured path of port 12. A bare "COM", or a name with anything but
    // digits after it, comes back unchanged.
    if (name.size() > 3 && (name[0] == 'C' || name[0] == 'c') && (name[1] == 'O' || name[1] == 'o')
        && (name[2] == 'M' || name[2] == 'm')) {
        bool digits = true;
        for (std::size_t i = 3; i < name.size(); ++i) {
            digits = digits && std::isdigit(static_cast<unsigned char>(name[i])) != 0;
        }
        // Fewer than 8 characters means at most four digits, which keeps std::stoi within range:
        // "COM9999" is converted, "COM10000" is taken as a path.
        if (digits && name.size() < 8) {
            return platform::SerialPortPath(std::stoi(name.substr(3)));
        }
    }
    return name;
}

CommDevSerial::CommDevSerial() : m_port(std::make_unique<platform::SerialPort>()) {}

CommDevSerial::~CommDevSerial() { Close(); }

std::string CommDevSerial::GetErrorText() const { return m_lastStatus == 0 ? std::string() : std::strerror(m_lastStatus); }

bool CommDevSerial::Open(const std::string& name)
{
    m_name = name;
    m_lastStatus = m_port->Open(SerialDevicePath(name));
    return m_lastStatus == 0;
}

bool CommDevSerial::OpenPort(int number) { return Open("COM" + std::to_string(number)); }

bool CommDevSerial::Close()
{
    // A failed close leaves its own code as the status, so reads and writes stay refused.
    m_lastStatus = m_port->Close();
    return m_lastStatus == 0;
}

bool CommDevSerial::Read(void* buffer, std::uint32_t length, std::uint32_t& count)
{
    count = 0;
    if (!IsOk()) {
        return false;
    }
    m_lastStatus = m_port->Read(buffer, length, count);
    return m_lastStatus == 0;
}

bool CommDevSerial::Write(const void* buffer, std::uint32_t length, std::uint32_t& count)
{
    count = 0;
    if (!IsOk()) {
        return false;
    }
    m_lastStatus = m_port->Write(buffer, length, count);
    return m_lastStatus == 0;
}

// Unlike the other setters, this neither checks nor changes the status.
void CommDevSerial::SetTimeouts(std::uint32_t readMs, std::uint32_t writeMs) { m_port->SetTimeouts(readMs, writeMs); }

bool CommDevSerial::SetBaudRate(std::uint32_t baud)
{
    if (!IsOk()) {
        return false;
    }
    m_lastStatus = m_port->SetBaudRate(baud);
    return m_lastStatus == 0;
}
