/*
 * Wraps POSIX file calls into errno results and holds two longer jobs, listing a folder and
 * copying a file. The listing is gathered in a local vector, so a failure midway adds nothing to
 * the caller's. The copy opens both ends, moves chunks with a progress call before each, then sets
 * the times, syncs if asked and closes; an error on the way deletes a regular destination. Its
 * chunk routine starts with the kernel's own copy and, once that is refused, uses read and write
 * for the rest of the file.
 */
#include "platform/FileSystemOps.hpp"

#include "platform/FileDescriptor.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace platform {

namespace {

FileTime FileTimeOf(const struct timespec& ts)
{
    // A tick is 100 ns, so 1,234,567 ns give 12,345 ticks. For a time before 1970 the negative
    // seconds wrap as unsigned and the addition wraps them back.
    const std::uint64_t seconds = static_cast<std::uint64_t>(ts.tv_sec) + FILETIME_UNIX_EPOCH_SECONDS;
    return FileTime{seconds * FILETIME_TICKS_PER_SECOND + static_cast<std::uint64_t>(ts.tv_nsec) / 100U};
}

struct DirCloser {
    void operator()(DIR* d) const { ::closedir(d); }
};

// 1 MiB keeps the progress and cancel checks frequent without costing throughput.
constexpr std::size_t COPY_CHUNK = 1U << 20;

// Moves one chunk: copy_file_range where the kernel can (in-kernel, no user copy), else
// read/write. Answers the bytes moved (0 at the end) or -errno.
ssize_t CopyChunk(int in, int out, std::vector<std::uint8_t>& buffer, bool& useRange)
{
    if (useRange) {
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, COPY_CHUNK, 0);
        if (n >= 0) {
            return n;
        }
        // These codes mean that the kernel or this pair of files cannot do it, and other codes end
        // the copy. The null offsets made the call use the files' own positions, so the fallback
        // goes on exactly where it stopped.
        if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP && errno != EBADF) {
            return -errno;
        }
        // The flag belongs to the caller, so later chunks do not try the refused call again.
        useRange = false;
    }
    // Allocated only when the fallback is first used, then reused for each chunk.
    if (buffer.empty()) {
        buffer.resize(COPY_CHUNK);
    }
    ssize_t got;
    do {
        got = ::read(in, buffer.data(), buffer.size());
    } while (got < 0 && errno == EINTR);
    if (got <= 0) {
        return got < 0 ? -errno : 0;
    }
    ssize_t done = 0;
    // A short write is continued: when 300 of 1000 bytes went out, the next call starts at byte
    // 300. Returning earlier would lose the rest, since the input position has already moved past
    // it.
    while (done < got) {
        const ssize_t w = ::write(out, buffer.data() + done, static_cast<size_t>(got - done));
        if (w < 0) {
            if (errno == EINTR) {
                continue;
            }
            return -errno;
        }
        if (w == 0) {
            return -EIO;
        }
        done += w;
    }
    return got;
}

int OpenDestination(const std::string& to, bool failIfExists)
{
    // O_EXCL makes the existence test and the creation one step. An existing file is emptied only
    // after this attempt reports EEXIST and the caller allows it.
    int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST && !failIfExists) {
        fd = ::open(to.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    }
    return fd;
}

}  // namespace

PathInfo QueryPath(const std::string& path)
{
    PathInfo info;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return info;
    }
    info.exists = true;
    info.isDir = S_ISDIR(st.st_mode);
    // Only regular files report a length; folders and devices give 0.
    info.size = S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0;
    info.lastWrite = FileTimeOf(st.st_mtim);
    return info;
}

FileTime QueryBirthTime(const std::string& path)
{
    struct statx sx {};
    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME | STATX_CTIME, &sx) == 0) {
        // The kernel sets the STATX_BTIME bit only when the file system supplied a birth time, so
        // the mask has to be tested before stx_btime is read.
        const struct statx_timestamp& t = (sx.stx_mask & STATX_BTIME) != 0 ? sx.stx_btime : sx.stx_ctime;
        struct timespec ts {};
        ts.tv_sec = static_cast<time_t>(t.tv_sec);
        ts.tv_nsec = static_cast<long>(t.tv_nsec);
        return FileTimeOf(ts);
    }
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return FileTime{};
    }
    return FileTimeOf(st.st_ctim);
}

int ListFolder(const std::string& path, std::vector<FolderEntry>& out)
{
    std::unique_ptr<DIR, DirCloser> dir(::opendir(path.c_str()));
    if (!dir) {
        return errno;
    }
    const int dfd = ::dirfd(dir.get());
    std::vector<FolderEntry> entries;
    for (;;) {
        // readdir returns null both at the end and on failure, and only errno tells them apart. It
        // is cleared in each round because the calls below may have set it.
        errno = 0;
        const dirent* e = ::readdir(dir.get());
        if (e == nullptr) {
            if (errno != 0) {
                // The value is taken before the unique_ptr closes the folder, so closedir cannot
                // change it.
                return errno;
            }
            break;
        }
        const std::string name = e->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        FolderEntry entry;
        entry.name = name;
        struct stat st {};
        // An entry that vanished since readdir named it is still listed, with size 0 and isDir
        // false.
        if (::fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
            entry.isDir = S_ISDIR(st.st_mode);
            entry.size = S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0;
            entry.lastWrite = FileTimeOf(st.st_mtim);
        }
        entries.push_back(std::move(entry));
    }
    std::sort(entries.begin(), entries.end(), [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
    // Appended: what `out` already held stays in front and is not sorted in.
    out.insert(out.end(), std::make_move_iterator(entries.begin()), std::make_move_iterator(entries.end()));
    return 0;
}

int MakeFolder(const std::string& path) { return ::mkdir(path.c_str(), 0777) == 0 ? 0 : errno; }

int RemoveFolder(const std::string& path) { return ::rmdir(path.c_str()) == 0 ? 0 : errno; }

int RemoveFile(const std::string& path) { return ::unlink(path.c_str()) == 0 ? 0 : errno; }

int RenamePath(const std::string& from, const std::string& to)
{
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int ExchangePaths(const std::string& first, const std::string& second)
{
#ifdef RENAME_EXCHANGE
    return ::renameat2(AT_FDCWD, first.c_str(), AT_FDCWD, second.c_str(), RENAME_EXCHANGE) == 0 ? 0 : errno;
#else
    return ENOSYS;
#endif
}

int CreateNewEmptyFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        return errno;
    }
    ::close(fd);
    return 0;
}

bool PathAccessible(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

int VolumeSpace(const std::string& path, std::uint64_t& freeForUser, std::uint64_t& total)
{
    struct statvfs vfs {};
    if (::statvfs(path.c_str(), &vfs) != 0) {
        return errno;
    }
    // f_bavail leaves out the blocks reserved for the superuser. Both counts are in units of
    // f_frsize: 1000 blocks of 4096 bytes are 4,096,000 bytes.
    freeForUser = static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize;
    total = static_cast<std::uint64_t>(vfs.f_blocks) * vfs.f_frsize;
    return 0;
}

int CopyFileData(const std::string& from, const std::string& to, bool failIfExists, bool syncData,
                 const CopyProgress& progress)
{
    FileDescriptor in;
    if (!in.Open(from, FileOpenMode::Read)) {
        return in.LastError();
    }
    struct stat srcStat {};
    if (::fstat(in.Get(), &srcStat) != 0) {
        return errno;
    }
    // A folder can be opened read-only, so it is refused here, before the destination is created
    // or emptied.
    if (S_ISDIR(srcStat.st_mode)) {
        return EISDIR;
    }
    const int outFd = OpenDestination(to, failIfExists);
    if (outFd < 0) {
        return errno;
    }
    struct stat dstStat {};
    // A device or pipe as destination gets no in-kernel copy, times or sync, and above all is not
    // unlinked after an error.
    const bool regular = ::fstat(outFd, &dstStat) == 0 && S_ISREG(dstStat.st_mode);

    int error = 0;
    std::uint64_t copied = 0;
    std::vector<std::uint8_t> buffer;
    bool useRange = regular;
    for (;;) {
        // The first call reports 0 bytes. With full chunks a file of 2.5 MiB reports 0, 1, 2 and
        // 2.5 MiB, so a cancel still works after the last byte has been copied.
        if (progress && !progress(copied)) {
            error = ECANCELED;
            break;
        }
        const ssize_t n = CopyChunk(in.Get(), outFd, buffer, useRange);
        if (n < 0) {
            error = static_cast<int>(-n);
            break;
        }
        if (n == 0) {
            break;
        }
        copied += static_cast<std::uint64_t>(n);
    }
    if (error == 0 && regular) {
        // Set after the last write, because writing renews the modification time. The values were
        // read before the copy began.
        const struct timespec times[2] = {srcStat.st_atim, srcStat.st_mtim};
        ::futimens(outFd, times);
        if (syncData && ::fsync(outFd) != 0) {
            error = errno;
        }
    }
    // Some file systems report a failed write only at close. An earlier error takes precedence.
    if (::close(outFd) != 0 && error == 0) {
        error = errno;
    }
    if (error != 0 && regular) {
        ::unlink(to.c_str());
    }
    return error;
}

}  // namespace platform
