/*
 * Replaces a file by way of a temporary one beside it: the bytes are written and synced there,
 * then the commit step saves the old file under its backup name and renames the new one over the
 * target. The rename swaps the name in one step, so the data has to reach the device before it. An
 * error up to that point leaves the target's content as it was, and the temporary file is
 * unlinked.
 */
#include "platform/FileReplace.hpp"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

// Call it straight after the failing call, before anything else can change errno.
std::error_code LastError() { return std::error_code(errno, std::generic_category()); }

std::error_code WriteAll(int fd, const std::uint8_t* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return LastError();
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return {};
}

}  // namespace

// The suffix is added to the full name ("a.cfg" gives "a.cfg.tmp"), so the file stays in the same
// folder, and rename needs both names on one file system.
std::filesystem::path TmpPathOf(const std::filesystem::path& path) { return path.string() + ".tmp"; }
std::filesystem::path BackupPathOf(const std::filesystem::path& path) { return path.string() + ".backup"; }

std::error_code SyncPath(const std::filesystem::path& path)
{
    // Read-only access is enough for fsync and is the only kind a folder can be opened with.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return LastError();
    }
    std::error_code ec;
    if (::fsync(fd) != 0 && errno != EINVAL) {
        ec = LastError();
    }
    ::close(fd);
    return ec;
}

std::error_code CommitReplace(const std::filesystem::path& tmpPath, const std::filesystem::path& path, bool keepBackup)
{
    std::error_code ec;
    // A bare name such as "data.bin" has no parent, so the current folder is synced.
    const auto folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    if (keepBackup && std::filesystem::exists(path, ec)) {
        // The backup is a hard link to the old file, so the final name never stops existing.
        const auto backup = BackupPathOf(path);
        // link() fails with EEXIST when the name is taken, so the previous backup goes first.
        std::filesystem::remove(backup, ec);
        // Some file systems have no hard links; a full copy then serves as the backup, and its
        // failure stops the replace before the rename.
        if (::link(path.c_str(), backup.c_str()) != 0) {
            std::filesystem::copy_file(path, backup, std::filesystem::copy_options::overwrite_existing, ec);
            if (ec) {
                return ec;
            }
            SyncPath(backup);
        }
    }
    if (::rename(tmpPath.c_str(), path.c_str()) != 0) {
        return LastError();
    }
    SyncPath(folder);
    return {};
}

std::error_code ReplaceFileContents(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                                    bool keepBackup)
{
    const auto tmp = TmpPathOf(path);
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return LastError();
    }
    std::error_code ec = WriteAll(fd, bytes.data(), bytes.size());
    if (!ec && ::fsync(fd) != 0) {
        ec = LastError();
    }
    // close() can still report a write error, but an earlier error is the one kept.
    if (::close(fd) != 0 && !ec) {
        ec = LastError();
    }
    if (ec) {
        ::unlink(tmp.c_str());
        return ec;
    }
    ec = CommitReplace(tmp, path, keepBackup);
    if (ec) {
        ::unlink(tmp.c_str());
    }
    return ec;
}

std::error_code ReplaceFileContents(const std::filesystem::path& path, std::string_view bytes, bool keepBackup)
{
    return ReplaceFileContents(path, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
                               keepBackup);
}

}  // namespace platform
