#include "platform/InstanceLock.hpp"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <sys/file.h>
#include <unistd.h>
#include <utility>

namespace platform {

InstanceLock::~InstanceLock() { Release(); }

InstanceLock::InstanceLock(InstanceLock&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_error(other.m_error)
{
}

InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept
{
    if (this != &other) {
        Release();
        m_fd = std::exchange(other.m_fd, -1);
        m_error = other.m_error;
    }
    return *this;
}

bool InstanceLock::IsPrivateFolder(const std::filesystem::path& folder, unsigned uid)
{
    struct stat st {};
    return !folder.empty() && folder.is_absolute() && ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
           st.st_uid == uid && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::filesystem::path InstanceLock::DefaultFolder()
{
    std::string passedOver;
    return DefaultFolder(passedOver);
}

std::filesystem::path InstanceLock::DefaultFolder(std::string& passedOver)
{
    // Never a folder that others may write (such as /tmp): another user could make the file
    // first and hold its lock, and no program of ours would start.
    passedOver.clear();
    const unsigned uid = ::geteuid();
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/' && IsPrivateFolder(runtime, uid)) {
        return runtime;
    }
    if (runtime != nullptr && runtime[0] != '/') {
        // The specification of the variable wants it absolute; a relative one names a folder of
        // wherever the program happens to start.
        passedOver = std::string("$XDG_RUNTIME_DIR \"") + runtime + "\" is not an absolute path";
    } else if (runtime != nullptr) {
        passedOver = std::string("$XDG_RUNTIME_DIR \"") + runtime +
                     "\" is not a folder of this user that nobody else may write";
    }
    if (uid == 0) {
        return "/run";
    }
    const std::filesystem::path user = "/run/user/" + std::to_string(uid);
    if (IsPrivateFolder(user, uid)) {
        return user;
    }
    if (const passwd* entry = ::getpwuid(uid); entry != nullptr && entry->pw_dir != nullptr &&
                                               IsPrivateFolder(entry->pw_dir, uid)) {
        return entry->pw_dir;
    }
    return {};
}

InstanceLock::Result InstanceLock::Acquire(const std::string& name, const std::filesystem::path& folder)
{
    Release();
    m_error = 0;
    if (folder.empty()) {
        m_error = EACCES;
        return Result::Failed;
    }
    const std::string path = (folder / name).string();
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        m_error = errno;
        return Result::Failed;
    }
    // A file someone else made there is not ours to trust.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        m_error = EPERM;
        ::close(fd);
        return Result::Failed;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        m_error = errno;
        ::close(fd);
        return m_error == EWOULDBLOCK ? Result::Busy : Result::Failed;
    }
    m_fd = fd;
    return Result::Acquired;
}

void InstanceLock::Release()
{
    if (m_fd >= 0) {
        // Closing the only descriptor of the open file drops the lock.
        ::close(m_fd);
        m_fd = -1;
    }
}

}  // namespace platform
