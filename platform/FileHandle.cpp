/*
 * Maps Windows-style access and creation rules onto POSIX calls around one descriptor, where -1
 * means closed. Both ways of opening close what was held first, so a failed open leaves the object
 * closed. The transfers share one loop that carries on after interrupted and short calls.
 * Sequential transfers, seeking and cutting the file all depend on the descriptor's position,
 * while the positioned transfers neither use nor move it.
 */
#include "platform/FileHandle.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Calls `transfer(done)` (a read or write of the bytes from `done` on; its count or -1 with
// errno) until `count` bytes are done: a call a signal interrupted is made again, a failing one
// gives its errno. A call that moves nothing is the end of the file for a read (0, `done` short
// of `count`) and a failure for a write (EIO).
template <class Transfer>
int TransferAll(std::size_t count, std::size_t& done, bool writing, Transfer transfer)
{
    // A count of 0 makes no call and returns 0. For 10 bytes where the first call moves 4, the
    // next is transfer(4), and a last count of 6 ends the loop.
    while (done < count) {
        const ssize_t n = transfer(done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        // Without this exit the loop would spin, because `done` no longer grows.
        if (n == 0) {
            return writing ? EIO : 0;
        }
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

}  // namespace

FileHandle::~FileHandle() { Close(); }

// The source is set to -1 so that its destructor does not close the descriptor that now belongs
// here.
FileHandle::FileHandle(FileHandle&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept
{
    // Without this check a self-move would close the descriptor and then store -1.
    if (this != &other) {
        Close();
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

int FileHandle::Open(const std::string& path, std::uint32_t desiredAccess, std::uint32_t shareMode,
                     std::uint32_t creationDisposition, unsigned createMode)
{
    Close();
    const bool read = (desiredAccess & GENERIC_READ) != 0;
    const bool write = (desiredAccess & GENERIC_WRITE) != 0;
    // With neither access bit set the file is opened read-only. O_CLOEXEC keeps the descriptor out
    // of programs started by exec.
    int flags = O_CLOEXEC | (read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY);
    switch (creationDisposition) {
    case CREATE_NEW:
        flags |= O_CREAT | O_EXCL;
        break;
    case CREATE_ALWAYS:
        flags |= O_CREAT | O_TRUNC;
        break;
    case OPEN_EXISTING:
        break;
    case OPEN_ALWAYS:
        flags |= O_CREAT;
        break;
    case TRUNCATE_EXISTING:
        flags |= O_TRUNC;
        break;
    default:
        return EINVAL;
    }
    // GENERIC_READ with OPEN_ALWAYS therefore gives EACCES even when the file exists, while
    // OPEN_EXISTING passes.
    if ((flags & (O_CREAT | O_TRUNC)) != 0 && !write) {
        // Creating or emptying a file needs write access, as on Windows.
        return EACCES;
    }
    // Only a disposition that may create or empty the file applies createMode, so 0600 with
    // OPEN_EXISTING leaves the rights alone.
    const bool narrow = createMode != DEFAULT_CREATE_MODE && (flags & (O_CREAT | O_TRUNC)) != 0;
    const int fd = ::open(path.c_str(), flags, narrow ? createMode : DEFAULT_CREATE_MODE);
    if (fd < 0) {
        return errno;
    }
    // open() cuts the mode by the umask and ignores it for an existing file, so the exact rights
    // are set here: 0660 under umask 022 is created as 0640 and becomes 0660.
    if (narrow && ::fchmod(fd, static_cast<mode_t>(createMode)) != 0) {
        // Saved first, since close() may overwrite errno.
        const int code = errno;
        ::close(fd);
        return code;
    }
    m_fd = fd;
    return 0;
}

int FileHandle::OpenForAppend(const std::string& path, bool truncate)
{
    Close();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (truncate ? O_TRUNC : O_APPEND), 0666);
    if (fd < 0) {
        return errno;
    }
    m_fd = fd;
    if (truncate) {
        // Later writes still go to the end, so a second writer of the same log cannot overwrite lines.
        ::fcntl(fd, F_SETFL, O_APPEND);
    }
    return 0;
}

int FileHandle::Close()
{
    // Closing a closed handle succeeds, which the destructor and both open methods rely on.
    if (m_fd < 0) {
        return 0;
    }
    const int fd = m_fd;
    m_fd = -1;
    // The descriptor is gone after close whatever it reports, so it is never retried.
    return ::close(fd) == 0 || errno == EINTR ? 0 : errno;
}

int FileHandle::Read(void* buffer, std::size_t count, std::size_t& done)
{
    // Reset before the check, so the caller has a valid count even on EBADF. After a later error
    // it holds the bytes moved before the failure.
    done = 0;
    if (m_fd < 0) {
        return EBADF;
    }
    auto* bytes = static_cast<unsigned char*>(buffer);
    return TransferAll(count, done, false, [&](std::size_t at) { return ::read(m_fd, bytes + at, count - at); });
}

int FileHandle::Write(const void* buffer, std::size_t count, std::size_t& done)
{
    done = 0;
    if (m_fd < 0) {
        return EBADF;
    }
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    return TransferAll(count, done, true, [&](std::size_t at) { return ::write(m_fd, bytes + at, count - at); });
}

int FileHandle::ReadAt(std::uint64_t offset, void* buffer, std::size_t count, std::size_t& done)
{
    done = 0;
    if (m_fd < 0) {
        return EBADF;
    }
    auto* bytes = static_cast<unsigned char*>(buffer);
    return TransferAll(count, done, false, [&](std::size_t at) {
        // The start moves along with `at`: after a short read of 100 bytes at offset 4096 the next
        // call starts at 4196.
        return ::pread(m_fd, bytes + at, count - at, static_cast<off_t>(offset + at));
    });
}

int FileHandle::WriteAt(std::uint64_t offset, const void* buffer, std::size_t count)
{
    if (m_fd < 0) {
        return EBADF;
    }
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    std::size_t done = 0;
    return TransferAll(count, done, true, [&](std::size_t at) {
        return ::pwrite(m_fd, bytes + at, count - at, static_cast<off_t>(offset + at));
    });
}

int FileHandle::Seek(std::int64_t distance, SeekOrigin origin, std::int64_t* newPosition)
{
    if (m_fd < 0) {
        return EBADF;
    }
    const int whence = origin == SeekOrigin::Begin ? SEEK_SET : origin == SeekOrigin::Current ? SEEK_CUR : SEEK_END;
    const off_t position = ::lseek(m_fd, static_cast<off_t>(distance), whence);
    if (position < 0) {
        return errno;
    }
    if (newPosition != nullptr) {
        *newPosition = static_cast<std::int64_t>(position);
    }
    return 0;
}

int FileHandle::Flush()
{
    if (m_fd < 0) {
        return EBADF;
    }
    // fsync answers EINVAL for descriptors that cannot be synchronised, such as pipes.
    if (::fsync(m_fd) != 0 && errno != EINVAL && errno != EROFS) {
        return errno;
    }
    return 0;
}

int FileHandle::Size(std::uint64_t& size) const
{
    struct stat st {};
    if (m_fd < 0) {
        return EBADF;
    }
    if (::fstat(m_fd, &st) != 0) {
        return errno;
    }
    size = static_cast<std::uint64_t>(st.st_size);
    return 0;
}

int FileHandle::SetEndOfFile()
{
    if (m_fd < 0) {
        return EBADF;
    }
    // Seeking by 0 from the current place only asks for the position. At position 100 a file of
    // 250 bytes is cut to 100, and one of 40 bytes grows to 100 with zeros.
    const off_t position = ::lseek(m_fd, 0, SEEK_CUR);
    if (position < 0) {
        return errno;
    }
    return ::ftruncate(m_fd, position) == 0 ? 0 : errno;
}

int SetRegularFileMode(const std::string& path, unsigned mode)
{
    // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer. Type check and mode
    // change both use this descriptor, so they concern the same file even if the name is moved
    // meanwhile.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    struct stat st {};
    int code = ::fstat(fd, &st) != 0 ? errno : S_ISREG(st.st_mode) ? 0 : EINVAL;
    // The mask drops the file type bits: 0100644 becomes 0644. Skipping equal rights lets the call
    // succeed for a user who may read the file but does not own it.
    if (code == 0 && (st.st_mode & 07777) != mode && ::fchmod(fd, static_cast<mode_t>(mode)) != 0) {
        code = errno;
    }
    ::close(fd);
    return code;
}

}  // namespace platform
