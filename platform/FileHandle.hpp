#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// One owned file descriptor, opened with the access and creation rules of CreateFileW. Every
// operation returns 0 or the errno code of its failure. Files are never locked: another process
// may read and write them at the same time (a log can be read while it is written).
namespace platform {

// Desired access.
inline constexpr std::uint32_t GENERIC_READ = 0x80000000u;
inline constexpr std::uint32_t GENERIC_WRITE = 0x40000000u;
// Share mode: accepted for the callers' sake; files are always shared here.
inline constexpr std::uint32_t FILE_SHARE_READ = 0x1u;
inline constexpr std::uint32_t FILE_SHARE_WRITE = 0x2u;
inline constexpr std::uint32_t FILE_SHARE_DELETE = 0x4u;
// Creation disposition.
inline constexpr std::uint32_t CREATE_NEW = 1;
inline constexpr std::uint32_t CREATE_ALWAYS = 2;
inline constexpr std::uint32_t OPEN_EXISTING = 3;
inline constexpr std::uint32_t OPEN_ALWAYS = 4;
inline constexpr std::uint32_t TRUNCATE_EXISTING = 5;

enum class SeekOrigin { Begin, Current, End };

class FileHandle {
public:
    FileHandle() = default;
    ~FileHandle();
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    FileHandle(FileHandle&& other) noexcept;
    FileHandle& operator=(FileHandle&& other) noexcept;

    // `path` is UTF-8. An open handle is closed first (its close error is dropped). A file made or
    // emptied gets `createMode`; the default leaves it to the umask, any other value is set as it
    // stands (also on a file that was there already).
    static constexpr unsigned DEFAULT_CREATE_MODE = 0666;
    int Open(const std::string& path, std::uint32_t desiredAccess, std::uint32_t shareMode,
             std::uint32_t creationDisposition, unsigned createMode = DEFAULT_CREATE_MODE);
    // Write-only, created when missing; `truncate` empties it ("w"), else every write appends ("a").
    int OpenForAppend(const std::string& path, bool truncate);

    bool IsOpen() const { return m_fd >= 0; }
    // The handle is invalid afterwards, whatever the result.
    int Close();

    // Reads until `count` bytes or the end of the file; `done` tells how many arrived.
    int Read(void* buffer, std::size_t count, std::size_t& done);
    // Writes all bytes unless an error stops it; `done` tells how many went out.
    int Write(const void* buffer, std::size_t count, std::size_t& done);
    // Reads at `offset` until `count` bytes or the end of the file, the file position left as it
    // was (pread); `done` tells how many arrived.
    int ReadAt(std::uint64_t offset, void* buffer, std::size_t count, std::size_t& done);
    // Writes all bytes at `offset`, the file position left as it was (pwrite).
    int WriteAt(std::uint64_t offset, const void* buffer, std::size_t count);
    int Seek(std::int64_t distance, SeekOrigin origin, std::int64_t* newPosition = nullptr);
    // Data to the device (fsync); files that cannot be synchronised count as flushed.
    int Flush();
    int Size(std::uint64_t& size) const;
    // Ends the file at the current position (what lies after it is dropped).
    int SetEndOfFile();

private:
    int m_fd = -1;
};

// Sets the access rights of the regular file at `path` (UTF-8), unless it has them, without
// following a symbolic link; 0 or the errno code (ELOOP for a link, EINVAL for what is not a
// regular file).
int SetRegularFileMode(const std::string& path, unsigned mode);

}  // namespace platform
