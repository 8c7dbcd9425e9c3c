#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// Owning wrappers of an operating-system file descriptor and of a stdio stream, with 64-bit
// positions and errno kept per call. The byte streams of the storage layer sit on these; they
// hold no lock (the owner of a stream serialises its use).
namespace platform {

enum class FileOpenMode {
    Read,       // existing file, read-only
    ReadWrite,  // existing file, read-write
    Create,     // read-write, created when missing, content kept
    Truncate,   // read-write, created when missing, emptied
};

// Result of a read or write: the bytes moved and the errno of a failure (0 = none; a read that
// reached the end of the file has error 0 and fewer bytes).
struct IoResult {
    std::size_t bytes = 0;
    int error = 0;
};

class FileDescriptor {
public:
    FileDescriptor() = default;
    ~FileDescriptor();
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    FileDescriptor(FileDescriptor&& other) noexcept;
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;

    // Closes a descriptor still held, then opens; a created file gets mode 0666 less the umask.
    // False with the errno in LastError().
    bool Open(const std::string& utf8Path, FileOpenMode mode);
    void Close();
    bool IsOpen() const { return m_fd >= 0; }
    int Get() const { return m_fd; }
    int LastError() const { return m_lastError; }

    // Sequential transfer at the descriptor's position; loops over short transfers and EINTR.
    IoResult Read(void* data, std::size_t count);
    IoResult Write(const void* data, std::size_t count);
    // Positioned transfer that leaves the descriptor's position alone, so several users of one
    // descriptor do not disturb each other.
    IoResult ReadAt(void* data, std::size_t count, std::int64_t offset);
    IoResult WriteAt(const void* data, std::size_t count, std::int64_t offset);

    // whence: SEEK_SET, SEEK_CUR or SEEK_END. The new position, or -1.
    std::int64_t Seek(std::int64_t offset, int whence);
    std::int64_t Position();
    // Length of the file, or -1.
    std::int64_t Size();
    // Sets the length (new bytes are zero); the position does not move.
    bool Resize(std::int64_t size);
    // fsync: the data and the metadata reach the device.
    bool Sync();

private:
    int m_fd = -1;
    int m_lastError = 0;
};

// A buffered stdio stream opened with a binary mode ("rb", "r+b", "ab", "wb").
class StdioFile {
public:
    StdioFile() = default;
    ~StdioFile();
    StdioFile(const StdioFile&) = delete;
    StdioFile& operator=(const StdioFile&) = delete;

    bool Open(const std::string& utf8Path, const char* mode);
    void Close();
    bool IsOpen() const { return m_file != nullptr; }
    int LastError() const { return m_lastError; }

    // A short read tells end of file (AtEnd) from a failure (error set).
    IoResult Read(void* data, std::size_t count);
    IoResult Write(const void* data, std::size_t count);
    bool AtEnd() const;
    bool Seek(std::int64_t offset, int whence);
    std::int64_t Position();
    // Length on the disc through the descriptor: bytes still in the write buffer are not counted.
    std::int64_t Size();
    // Sets the length of the underlying file without flushing the write buffer.
    bool Resize(std::int64_t size);
    bool Flush();

private:
    std::FILE* m_file = nullptr;
    int m_lastError = 0;
};

}  // namespace platform
