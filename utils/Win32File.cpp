/*
 * Passes each call to a platform::FileHandle, whose methods answer with a code where 0 means
 * success, and turns that code into a boolean. Open and Adopt store the name that later error
 * lines carry, and it stays stored after the handle is closed. Both close the old handle first,
 * and the destructor closes whatever is still open.
 */
#include "utils/Win32File.hpp"

#include "platform/WideText.hpp"
#include "utils/Logger.hpp"

Win32File::~Win32File() { Close(); }

bool Win32File::Open(const std::wstring& name, std::uint32_t desiredAccess, std::uint32_t shareMode,
                     std::uint32_t creationDisposition, unsigned createMode)
{
    // Runs while m_name still holds the old name, so a failed close is logged for the right file.
    // Its result does not stop the opening.
    Close();
    const int code =
        m_handle.Open(platform::WideToUtf8(name), desiredAccess, shareMode, creationDisposition, createMode);
    // The line carries the argument, because m_name is replaced only after success.
    if (code != 0) {
        appLog.WriteFormatted(0, L"File open error %s %d", name, code);
        return false;
    }
    m_name = name;
    return true;
}

bool Win32File::Close()
{
    if (!m_handle.IsOpen()) {
        return true;
    }
    const int code = m_handle.Close();
    if (code != 0) {
        appLog.WriteFormatted(0, L"File close error %s %d", m_name, code);
        return false;
    }
    return true;
}

bool Win32File::Flush()
{
    const int code = m_handle.Flush();
    if (code != 0) {
        appLog.WriteFormatted(0, L"File flush error %s %d", m_name, code);
        return false;
    }
    return true;
}

bool Win32File::Read(void* buffer, std::size_t count)
{
    std::size_t done = 0;
    const int code = m_handle.Read(buffer, count, done);
    if (code != 0) {
        appLog.WriteFormatted(0, L"File read error %s %d", m_name, code);
        return false;
    }
    // Asking for 100 bytes with 40 left gives code 0 and done 40, so the answer is false without a
    // log line.
    return done == count;
}

bool Win32File::Write(const void* buffer, std::size_t count)
{
    std::size_t done = 0;
    const int code = m_handle.Write(buffer, count, done);
    if (code != 0) {
        appLog.WriteFormatted(0, L"File write error %s %d", m_name, code);
        return false;
    }
    return done == count;
}

void Win32File::Adopt(platform::FileHandle handle, const std::wstring& name)
{
    // Must come before the name changes, or a close error would be logged under the new name.
    Close();
    m_handle = std::move(handle);
    m_name = name;
}

bool Win32File::Cut(std::uint64_t size)
{
    // The end is set at the current position, so the seek must succeed first; otherwise the length
    // is left alone. Afterwards the position is at the new end.
    int code = m_handle.Seek(static_cast<std::int64_t>(size), platform::SeekOrigin::Begin);
    if (code == 0) {
        code = m_handle.SetEndOfFile();
    }
    if (code != 0) {
        appLog.WriteFormatted(0, L"File size error %s %d", m_name, code);
        return false;
    }
    return true;
}

bool Win32File::ReadAt(std::uint64_t offset, void* buffer, std::size_t count)
{
    std::size_t done = 0;
    const int code = m_handle.ReadAt(offset, buffer, count, done);
    if (code != 0) {
        appLog.WriteFormatted(0, L"File read error %s %d", m_name, code);
        return false;
    }
    return done == count;
}

bool Win32File::WriteAt(std::uint64_t offset, const void* buffer, std::size_t count)
{
    // There is no byte count here, unlike in Write: success rests on the code alone.
    const int code = m_handle.WriteAt(offset, buffer, count);
    if (code != 0) {
        appLog.WriteFormatted(0, L"File write error %s %d", m_name, code);
        return false;
    }
    return true;
}

bool Win32File::Seek(std::int64_t distance, platform::SeekOrigin origin)
{
    const int code = m_handle.Seek(distance, origin);
    if (code != 0) {
        appLog.WriteFormatted(0, L"File seek error %s %d", m_name, code);
        return false;
    }
    return true;
}
