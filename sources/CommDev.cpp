#include "sources/CommDev.hpp"

#include "utils/Hook.hpp"
#include "utils/Logger.hpp"

#include <atomic>

namespace {

utils::Hook<std::unique_ptr<platform::FtdiPort>()> portFactory;
std::atomic<bool> driverLoaded{false};

}  // namespace

const char* FtdiStatusName(int status)
{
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
    UnloadFtdiDriver();
    appLog.WriteFormatted(0, L"Loading FTDI driver");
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
    if (const auto factory = portFactory.Get()) {
        m_port = factory();
    }
    if (!m_port) {
        m_port = std::make_unique<platform::FtdiDevice>();
    }
}

CommDevFtdi::CommDevFtdi(std::unique_ptr<platform::FtdiPort> port) : m_port(std::move(port)) {}

CommDevFtdi::~CommDevFtdi() { Close(); }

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
    if (m_port == nullptr || !m_port->IsOpen()) {
        m_lastStatus = 0;
        return true;
    }
    return Apply(m_port->Close());
}

bool CommDevFtdi::Read(void* buffer, std::uint32_t length, std::uint32_t& count)
{
    count = 0;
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
