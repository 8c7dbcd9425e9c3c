/*
 * Probes a path with stat, access and statvfs and reports the first obstacle as an errno value. An
 * existing item is judged directly. For a missing one, ParentOf climbs one level at a time until
 * stat succeeds, and that folder's permissions and file system give the answer.
 */
#include "platform/WriteBlocker.hpp"

#include <cerrno>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace platform {

namespace {

// Drops trailing slashes first, so "/a/b/" gives "/a". A bare name gives ".", while "/" and "."
// give themselves, which ends the climb in WriteBlocker.
std::string ParentOf(const std::string& path)
{
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') {
        p.pop_back();
    }
    const std::size_t slash = p.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? std::string("/") : p.substr(0, slash);
}

// A read-only or full file system under an existing item; 0 when neither.
int FileSystemBlocker(const std::string& existing)
{
    struct statvfs fs {};
    if (::statvfs(existing.c_str(), &fs) != 0) {
        return 0;
    }
    if ((fs.f_flag & ST_RDONLY) != 0) {
        return EROFS;
    }
    return fs.f_bavail == 0 ? ENOSPC : 0;
}

}  // namespace

int WriteBlocker(const std::string& path, bool folder)
{
    if (path.empty()) {
        return ENOENT;
    }
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode) != folder) {
            return folder ? ENOTDIR : EISDIR;
        }
        if (::access(path.c_str(), folder ? (W_OK | X_OK) : W_OK) != 0) {
            return errno;
        }
        return FileSystemBlocker(path);
    }
    // ENOTDIR also means climbing on: the loop then reaches the plain file itself and returns
    // ENOTDIR for it.
    if (errno != ENOENT && errno != ENOTDIR) {
        return errno;
    }
    // The file is missing: the nearest item above it that exists tells whether it can be made.
    std::string above = ParentOf(path);
    for (;;) {
        if (::stat(above.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) {
                return ENOTDIR;
            }
            if (::access(above.c_str(), W_OK | X_OK) != 0) {
                return errno;
            }
            return FileSystemBlocker(above);
        }
        if (errno != ENOENT && errno != ENOTDIR) {
            return errno;
        }
        const std::string up = ParentOf(above);
        if (up == above) {
            return 0;
        }
        above = up;
    }
}

}  // namespace platform
