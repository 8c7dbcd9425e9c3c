/*
 * Wraps a device's reads and writes so that failures end up in one sticky ok flag and one recorded
 * text. The plain calls make a single device call, the exact ones treat a short count as an error,
 * and Receive and Send repeat until the length is done or the thread stops. Other threads hand
 * data over through a locked buffer, which the sender loop takes and writes.
 */
#include "sources/CommThread.hpp"

#include <array>

CommThread::CommThread(CommDev& device) : m_device(device) {}

void CommThread::SetRunning(bool on)
{
    // The flag must change before the wake-up; otherwise the sender could wake, still see it set
    // and wait another round.
    m_running = on;
    if (!on) {
        m_wake.Set();
    }
}

void CommThread::ArmErrorRecording()
{
    std::lock_guard guard(m_lock);
    // Arming empties the old text but does not bring back the ok flag.
    m_lastError.clear();
    m_recordNextError = true;
}

void CommThread::SetError(const std::string& text)
{
    std::string full = text;
    // A failed FTDI read with status 4 gives "Error read FT_IO_ERROR"; a short count with a good
    // status gets no suffix.
    if (!m_device.IsOk()) {
        full += ' ';
        full += m_device.GetErrorText();
    }
    m_ok = false;
    std::lock_guard guard(m_lock);
    if (m_recordNextError && m_lastError.empty()) {
        m_lastError = full;
    }
    m_recordNextError = false;
}

std::string CommThread::GetLastError() const
{
    std::lock_guard guard(m_lock);
    return m_lastError;
}

void CommThread::Wake()
{
    std::lock_guard guard(m_lock);
    m_wake.Set();
}

bool CommThread::Read(void* buffer, std::uint32_t length, std::uint32_t& count)
{
    if (!m_device.Read(buffer, length, count)) {
        SetError("Error read");
        return false;
    }
    return true;
}

bool CommThread::ReadExact(void* buffer, std::uint32_t length)
{
    std::uint32_t count = 0;
    if (!Read(buffer, length, count)) {
        return false;
    }
    if (count != length) {
        SetError("Error read timeout");
        return false;
    }
    return true;
}

bool CommThread::Receive(void* buffer, std::uint32_t length)
{
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::uint32_t done = 0;
    while (done < length && IsRunning()) {
        std::uint32_t count = 0;
        if (!Read(out + done, length - done, count)) {
            return false;
        }
        // An empty read clears the ok flag but does not end the loop: with counts 4, 0 and 6 for a
        // length of 10, the result is true while IsOk is false.
        if (count == 0) {
            SetError("Receive timeout");
        }
        done += count;
    }
    return done == length;
}

bool CommThread::Flush()
{
    std::array<std::uint8_t, 1024> piece{};
    for (;;) {
        std::uint32_t count = 0;
        if (!Read(piece.data(), static_cast<std::uint32_t>(piece.size()), count)) {
            return false;
        }
        if (count == 0) {
            return true;
        }
    }
}

bool CommThread::Write(const void* buffer, std::uint32_t length, std::uint32_t& count)
{
    if (!m_device.Write(buffer, length, count)) {
        SetError("Error write");
        return false;
    }
    return true;
}

bool CommThread::WriteExact(const void* buffer, std::uint32_t length)
{
    std::uint32_t count = 0;
    if (!Write(buffer, length, count)) {
        return false;
    }
    if (count != length) {
        SetError("Error write timeout");
        return false;
    }
    return true;
}

bool CommThread::Send(const void* buffer, std::uint32_t length)
{
    const auto* in = static_cast<const std::uint8_t*>(buffer);
    std::uint32_t done = 0;
    while (done < length && IsRunning()) {
        std::uint32_t count = 0;
        if (!Write(in + done, length - done, count)) {
            return false;
        }
        if (count == 0) {
            SetError("Send timeout");
        }
        done += count;
    }
    return done == length;
}

bool CommThread::WriteString(const std::string& text)
{
    return WriteExact(text.data(), static_cast<std::uint32_t>(text.size()));
}

void CommThread::QueueSend(const void* data, std::uint32_t length)
{
    {
        std::lock_guard guard(m_sendLock);
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        m_sendBuffer.assign(bytes, bytes + length);
    }
    // Set after the lock is released, so the woken sender does not run into it.
    m_wake.Set();
}

void CommThread::SenderLoop()
{
    while (IsRunning()) {
        m_wake.Wait(100);  // bounded, so a stop is seen even without a wake-up
        {
            std::lock_guard guard(m_sendLock);
            // Swapping keeps the lock short: the write below runs without it, so QueueSend need
            // not wait for the device.
            m_sending.swap(m_sendBuffer);
            m_sendBuffer.clear();
        }
        if (!m_sending.empty()) {
            // A failed write is not repeated; its bytes are dropped and the error state tells of
            // it.
            WriteExact(m_sending.data(), static_cast<std::uint32_t>(m_sending.size()));
            m_sending.clear();
        }
    }
}
