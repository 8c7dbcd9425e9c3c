/*
 * Wraps a POSIX descriptor and a stdio stream in two owner classes that close what they hold on
 * destruction or before opening something else. Transfers return an IoResult with the bytes moved
 * and an errno number, so a failure midway still tells how much was done. The same number is kept
 * in m_lastError, which a later successful transfer does not reset; a successful Open does.
 * FileDescriptor loops over partial transfers and interrupted calls itself, while StdioFile leaves
 * the buffering to the C library.
 */
#include "platform/FileDescriptor.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Only Create and Truncate make a missing file. Create keeps the contents of an existing one,
// Truncate empties it.
int FlagsOf(FileOpenMode mode)
{
    switch (mode) {
    case FileOpenMode::Read:
        return O_RDONLY;
    case FileOpenMode::ReadWrite:
        return O_RDWR;
    case FileOpenMode::Create:
        return O_RDWR | O_CREAT;
    case FileOpenMode::Truncate:
        return O_RDWR | O_CREAT | O_TRUNC;
    }
    return O_RDONLY;
}

}  // namespace

FileDescriptor::~FileDescriptor() { Close(); }

FileDescriptor::FileDescriptor(FileDescriptor&& other) noexcept : m_fd(other.m_fd), m_lastError(other.m_lastError)
{
    // The source must give up the number, or its destructor would close the descriptor now owned
    // here.
    other.m_fd = -1;
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept
{
    // Without this test a self-move would close the descriptor and then lose it.
    if (this != &other) {
        Close();
        m_fd = other.m_fd;
        m_lastError = other.m_lastError;
        other.m_fd = -1;
    }
    return *this;
}

bool FileDescriptor::Open(const std::string& utf8Path, FileOpenMode mode)
{
    // The old file is closed first, so a failed Open leaves the object closed, not on its former
    // file.
    Close();
    int fd;
    do {
        // O_CLOEXEC keeps the descriptor from programs started through exec; the process's umask
        // narrows the 0666 of a new file.
        fd = ::open(utf8Path.c_str(), FlagsOf(mode) | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        m_lastError = errno;
        return false;
    }
    m_fd = fd;
    m_lastError = 0;
    return true;
}

void FileDescriptor::Close()
{
    if (m_fd >= 0) {
        // The descriptor is released even when close reports an error; retrying could close
        // a descriptor that another thread has meanwhile received.
        ::close(m_fd);
        m_fd = -1;
    }
}

// Repeats read until count bytes are there, since one call may deliver less: of 10000 bytes, 4096
// may come first and 5904 after. Fewer bytes with no error therefore mean the end of the file.
IoResult FileDescriptor::Read(void* data, std::size_t count)
{
    IoResult r;
    auto* p = static_cast<std::uint8_t*>(data);
    while (r.bytes < count) {
        const ssize_t n = ::read(m_fd, p + r.bytes, count - r.bytes);
        if (n < 0) {
            if (errno == EINTR) {
                // Interrupted before any byte was moved, so the same range is simply asked for
                // again.
                continue;
            }
            r.error = m_lastError = errno;
            break;
        }
        if (n == 0) {
            break;
        }
        r.bytes += static_cast<std::size_t>(n);
    }
    return r;
}

IoResult FileDescriptor::Write(const void* data, std::size_t count)
{
    IoResult r;
    const auto* p = static_cast<const std::uint8_t*>(data);
    while (r.bytes < count) {
        const ssize_t n = ::write(m_fd, p + r.bytes, count - r.bytes);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            r.error = m_lastError = errno;
            break;
        }
        if (n == 0) {
            // A write that accepts nothing sets no errno; without this exit the loop could spin
            // for ever.
            r.error = m_lastError = EIO;
            break;
        }
        r.bytes += static_cast<std::size_t>(n);
    }
    return r;
}

// Like Read, but at a given offset and without moving the file position. Each round continues at
// offset + r.bytes: after 4096 bytes from offset 100 the next starts at 4196.
IoResult FileDescriptor::ReadAt(void* data, std::size_t count, std::int64_t offset)
{
    IoResult r;
    auto* p = static_cast<std::uint8_t*>(data);
    while (r.bytes < count) {
        const ssize_t n = ::pread(m_fd, p + r.bytes, count - r.bytes, static_cast<off_t>(offset + r.bytes));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            r.error = m_lastError = errno;
            break;
        }
        if (n == 0) {
            break;
        }
        r.bytes += static_cast<std::size_t>(n);
    }
    return r;
}

// The positioned counterpart of Write: the file position stays put, and a call that accepts
// nothing ends as EIO.
IoResult FileDescriptor::WriteAt(const void* data, std::size_t count, std::int64_t offset)
{
    IoResult r;
    const auto* p = static_cast<const std::uint8_t*>(data);
    while (r.bytes < count) {
        const ssize_t n = ::pwrite(m_fd, p + r.bytes, count - r.bytes, static_cast<off_t>(offset + r.bytes));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            r.error = m_lastError = errno;
            break;
        }
        if (n == 0) {
            r.error = m_lastError = EIO;
            break;
        }
        r.bytes += static_cast<std::size_t>(n);
    }
    return r;
}

std::int64_t FileDescriptor::Seek(std::int64_t offset, int whence)
{
    const off_t pos = ::lseek(m_fd, static_cast<off_t>(offset), whence);
    if (pos < 0) {
        m_lastError = errno;
        return -1;
    }
    return pos;
}

// Moving by 0 from the current place changes nothing and returns where it is.
std::int64_t FileDescriptor::Position() { return Seek(0, SEEK_CUR); }

std::int64_t FileDescriptor::Size()
{
    struct stat st {};
    if (::fstat(m_fd, &st) != 0) {
        m_lastError = errno;
        return -1;
    }
    return st.st_size;
}

// Growing fills the new part with zero bytes; the file position stays where it was, even beyond a
// shortened end.
bool FileDescriptor::Resize(std::int64_t size)
{
    if (size < 0) {
        m_lastError = EINVAL;
        return false;
    }
    int rc;
    do {
        rc = ::ftruncate(m_fd, static_cast<off_t>(size));
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        m_lastError = errno;
        return false;
    }
    return true;
}

bool FileDescriptor::Sync()
{
    if (::fsync(m_fd) != 0) {
        m_lastError = errno;
        return false;
    }
    return true;
}

StdioFile::~StdioFile() { Close(); }

bool StdioFile::Open(const std::string& utf8Path, const char* mode)
{
    Close();
    std::FILE* f = std::fopen(utf8Path.c_str(), mode);
    if (f == nullptr) {
        m_lastError = errno;
        return false;
    }
    m_file = f;
    m_lastError = 0;
    return true;
}

void StdioFile::Close()
{
    if (m_file != nullptr) {
        std::fclose(m_file);
        m_file = nullptr;
    }
}

// Needs an open stream. A short count alone may just be the end of the file, so ferror decides
// whether it was a failure.
IoResult StdioFile::Read(void* data, std::size_t count)
{
    IoResult r;
    // Cleared beforehand so that an old errno isn't blamed on this call; if it is still 0 after a
    // failure, EIO stands in.
    errno = 0;
    r.bytes = std::fread(data, 1, count, m_file);
    if (r.bytes < count && std::ferror(m_file)) {
        r.error = m_lastError = errno != 0 ? errno : EIO;
        // The error flag would otherwise stay set and make a later short read at the end of the
        // file look like a failure.
        std::clearerr(m_file);
    }
    return r;
}

IoResult StdioFile::Write(const void* data, std::size_t count)
{
    IoResult r;
    errno = 0;
    r.bytes = std::fwrite(data, 1, count, m_file);
    // Unlike a short read, a short write is a failure by itself, so ferror isn't asked.
    if (r.bytes < count) {
        r.error = m_lastError = errno != 0 ? errno : EIO;
        std::clearerr(m_file);
    }
    return r;
}

// True only after a read has run into the end; standing exactly at the end is not enough, and a
// successful Seek clears it.
bool StdioFile::AtEnd() const { return m_file != nullptr && std::feof(m_file) != 0; }

bool StdioFile::Seek(std::int64_t offset, int whence)
{
    if (::fseeko(m_file, static_cast<off_t>(offset), whence) != 0) {
        m_lastError = errno;
        return false;
    }
    return true;
}

// ftello takes the stream's buffer into account, so this is the caller's place and not that of the
// descriptor beneath.
std::int64_t StdioFile::Position()
{
    const off_t pos = ::ftello(m_file);
    if (pos < 0) {
        m_lastError = errno;
    }
    return pos;
}

std::int64_t StdioFile::Size()
{
    struct stat st {};
    if (::fstat(::fileno(m_file), &st) != 0) {
        m_lastError = errno;
        return -1;
    }
    return st.st_size;
}

bool StdioFile::Resize(std::int64_t size)
{
    if (size < 0 || ::ftruncate(::fileno(m_file), static_cast<off_t>(size)) != 0) {
        // A negative size never reaches ftruncate, so errno would be stale and EINVAL is given
        // instead.
        m_lastError = size < 0 ? EINVAL : errno;
        return false;
    }
    return true;
}

// Hands buffered bytes to the system; unlike FileDescriptor::Sync it doesn't wait for the disk.
bool StdioFile::Flush()
{
    if (std::fflush(m_file) != 0) {
        m_lastError = errno;
        return false;
    }
    return true;
}

}  // namespace platform
