/*
 * Moves bytes between a simulated device and the master end of a pseudo-terminal on a worker
 * thread, and offers an FTDI-style port that reaches the same bytes through the slave path. Serve
 * passes what the host wrote to Receive and writes back what Transmit produced, making those
 * device calls under m_lock. The path is copied into the factory when RegisterAsFtdi runs, so
 * Start has to come first. A port from that factory opens the path only for the matching
 * description or serial number and turns serial results into FTDI codes.
 */
#include "tools/simfrontend/SimulatedFrontEndPty.hpp"

#include <algorithm>

namespace simfrontend {

SimulatedFrontEndPty::SimulatedFrontEndPty(std::shared_ptr<SimulatedFrontEnd> device) : m_device(std::move(device)) {}

SimulatedFrontEndPty::~SimulatedFrontEndPty() { Stop(); }

bool SimulatedFrontEndPty::Start()
{
    // Assigning to m_thread while it is still joinable would terminate the program, so an earlier
    // worker is joined first.
    Stop();
    if (m_pty.Open() != 0) {
        return false;
    }
    // Set before the thread exists, because Serve leaves its loop at once when it finds the flag
    // false.
    m_running = true;
    m_thread = std::thread(&SimulatedFrontEndPty::Serve, this);
    return true;
}

void SimulatedFrontEndPty::Stop()
{
    m_running = false;
    if (m_thread.joinable()) {
        m_thread.join();
    }
    // Closed only after the join, as Serve uses the pair until it returns.
    m_pty.Close();
}

void SimulatedFrontEndPty::Serve()
{
    std::vector<std::uint8_t> in(4096);
    std::vector<std::uint8_t> out(16384);
    std::size_t pending = 0;
    while (m_running) {
        // Commands first, so a stop is seen while the stream is flowing. The short wait is the
        // device's own polling period.
        const long n = m_pty.ReadMaster(in.data(), in.size(), pending > 0 ? 0 : 2);
        if (n < 0) {
            break;
        }
        std::lock_guard guard(m_lock);
        if (n > 0) {
            m_device->Receive(std::span<const std::uint8_t>(in.data(), static_cast<std::size_t>(n)));
            if (!m_device->IsStreaming()) {
                pending = 0;  // a stop drops what was not sent yet
            }
        }
        // Transmit fills the buffer from its start, so it is asked only when no unsent bytes are
        // left there.
        if (pending == 0) {
            pending = m_device->Transmit(out.data(), out.size());
        }
        if (pending > 0) {
            const long written = m_pty.WriteMaster(out.data(), pending, 5);
            if (written < 0) {
                break;
            }
            const auto done = static_cast<std::size_t>(written);
            // After a partial write the rest moves to the front: with 100 pending and 40 written,
            // bytes 40 to 99 go to 0 to 59 and pending becomes 60.
            std::copy(out.begin() + static_cast<std::ptrdiff_t>(done),
                      out.begin() + static_cast<std::ptrdiff_t>(pending), out.begin());
            pending -= done;
        }
    }
}

HookRegistration SimulatedFrontEndPty::RegisterAsFtdi()
{
    return SetFtdiPortFactory([path = GetPath(), description = m_device->GetDescription(),
                               serial = m_device->GetSerial()]() -> std::unique_ptr<platform::FtdiPort> {
        return std::make_unique<SerialFtdiPort>(path, description, serial);
    });
}

// ---- FTDI link over the serial path

SerialFtdiPort::SerialFtdiPort(std::string path, std::string description, std::string serial)
    : m_path(std::move(path)), m_description(std::move(description)), m_serial(std::move(serial))
{
}

int SerialFtdiPort::OpenPath() { return m_port.Open(m_path) == 0 ? platform::FTDI_OK : platform::FTDI_DEVICE_NOT_OPENED; }

int SerialFtdiPort::OpenByDescription(const std::string& description)
{
    return description == m_description ? OpenPath() : platform::FTDI_DEVICE_NOT_FOUND;
}

int SerialFtdiPort::OpenBySerial(const std::string& serial)
{
    return serial == m_serial ? OpenPath() : platform::FTDI_DEVICE_NOT_FOUND;
}

int SerialFtdiPort::Close() { return m_port.Close() == 0 ? platform::FTDI_OK : platform::FTDI_IO_ERROR; }

int SerialFtdiPort::Read(void* buffer, std::uint32_t length, std::uint32_t& received)
{
    return m_port.Read(buffer, length, received) == 0 ? platform::FTDI_OK : platform::FTDI_IO_ERROR;
}

int SerialFtdiPort::Write(const void* buffer, std::uint32_t length, std::uint32_t& written)
{
    return m_port.Write(buffer, length, written) == 0 ? platform::FTDI_OK : platform::FTDI_IO_ERROR;
}

int SerialFtdiPort::SetTimeouts(std::uint32_t readMs, std::uint32_t writeMs)
{
    // A closed port is still handed the values, but the result is then FTDI_INVALID_HANDLE.
    m_port.SetTimeouts(readMs, writeMs);
    return Check();
}

int SerialFtdiPort::Purge() { return m_port.Purge() == 0 ? platform::FTDI_OK : platform::FTDI_IO_ERROR; }

int SerialFtdiPort::GetDeviceInfo(std::string& serial, std::string& description)
{
    serial = m_serial;
    description = m_description;
    return Check();
}

}  // namespace simfrontend
