#pragma once

#include <filesystem>
#include <string>

// One running program per user: an exclusive flock on a named file. The kernel drops the lock when
// the process ends however it ends; the descriptor is close-on-exec, so a program started by us
// never keeps it.
namespace platform {

class InstanceLock {
public:
    enum class Result { Acquired, Busy, Failed };

    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(InstanceLock&& other) noexcept;
    InstanceLock& operator=(InstanceLock&& other) noexcept;
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // A folder where no other user can make the lock file first: $XDG_RUNTIME_DIR when it is a
    // private folder of this user; for root /run; else /run/user/<uid> or the home folder when
    // private. Empty when there is none (Acquire then fails with EACCES).
    static std::filesystem::path DefaultFolder();
    // As above; `passedOver` tells why a set $XDG_RUNTIME_DIR was not taken (empty when it was,
    // or when it is not set).
    static std::filesystem::path DefaultFolder(std::string& passedOver);
    // A folder, not a link, owned by `uid`, that neither its group nor others may write.
    static bool IsPrivateFolder(const std::filesystem::path& folder, unsigned uid);

    // Creates (mode 0600, links not followed) and locks folder/name without waiting. Busy when
    // another process holds it; Failed with LastError() set when the file cannot be used, also
    // when it is not a plain file of this user (EPERM).
    Result Acquire(const std::string& name, const std::filesystem::path& folder = DefaultFolder());
    bool Held() const { return m_fd >= 0; }
    int LastError() const { return m_error; }
    // Lets the next process take the lock (before a restart).
    void Release();

private:
    int m_fd = -1;
    int m_error = 0;
};

}  // namespace platform
