#pragma once

#include "platform/FileHandle.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

// One owned file handle and the name it was opened with. Every operation answers with a boolean;
// a failure is one line in `appLog` with the name and the system error code, never an exception.
// The data processors write their data through it, the online packet queue its packet files.
class Win32File {
public:
    Win32File() = default;
    ~Win32File();
    Win32File(const Win32File&) = delete;
    Win32File& operator=(const Win32File&) = delete;

    // The CreateFileW values of platform/FileHandle.hpp. A handle already open is closed first.
    // On failure the handle stays closed and the stored name is unchanged.
    bool Open(const std::wstring& name, std::uint32_t desiredAccess, std::uint32_t shareMode,
              std::uint32_t creationDisposition, unsigned createMode = platform::FileHandle::DEFAULT_CREATE_MODE);
    // True when no handle is open; the handle is closed afterwards in any case.
    bool Close();
    bool Flush();
    // True only when exactly `count` bytes were read; a short read (end of file) is not logged.
    bool Read(void* buffer, std::size_t count);
    bool Write(const void* buffer, std::size_t count);
    // Reads at `offset` without moving the file position; true only for exactly `count` bytes.
    bool ReadAt(std::uint64_t offset, void* buffer, std::size_t count);
    // Writes at `offset` without moving the file position.
    bool WriteAt(std::uint64_t offset, const void* buffer, std::size_t count);
    bool Seek(std::int64_t distance, platform::SeekOrigin origin);

    bool IsOpen() const { return m_handle.IsOpen(); }
    const std::wstring& GetName() const { return m_name; }
    // The open handle, handed over (to be closed elsewhere); this file is closed afterwards.
    platform::FileHandle TakeHandle() { return std::move(m_handle); }
    // Takes over an open handle of the file `name` (a handle already open is closed first).
    void Adopt(platform::FileHandle handle, const std::wstring& name);
    // Ends the file at `size` bytes.
    bool Cut(std::uint64_t size);

private:
    platform::FileHandle m_handle;
    std::wstring m_name;
};
