#include "platform/SharedMemoryBlock.hpp"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

std::error_code Errno(int e) { return std::error_code(e, std::generic_category()); }
std::error_code LastErrno() { return Errno(errno); }

bool IsValidObjectName(const std::string& name)
{
    // shm_open takes "/name" with no further slash; NAME_MAX bounds the whole name.
    return !name.empty() && name.size() < 250 && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

std::string ObjectPath(const std::string& name) { return "/" + name; }

int Flock(int fd, int op)
{
    int r;
    do {
        r = ::flock(fd, op);
    } while (r != 0 && errno == EINTR);
    return r;
}

// The companion object of a mutex. Initialised once under an exclusive flock; a zero magic
// means the initialiser died half-way, and the next opener initialises it again.
struct MutexLayout {
    std::uint32_t magic;
    std::uint32_t reserved;
    pthread_mutex_t mutex;
};
constexpr std::uint32_t MUTEX_MAGIC = 0x4B4D3758u;  // "X7MK"

bool InitMutex(pthread_mutex_t* m)
{
    pthread_mutexattr_t attr;
    if (pthread_mutexattr_init(&attr) != 0) {
        return false;
    }
    bool ok = pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED) == 0 &&
              pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST) == 0 &&
              pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE) == 0 && pthread_mutex_init(m, &attr) == 0;
    pthread_mutexattr_destroy(&attr);
    return ok;
}

// An object of this process's user or of root; another user's could be changed under us.
bool OwnerTrusted(const struct stat& st) { return st.st_uid == ::geteuid() || st.st_uid == 0; }

// Opens without waiting: a FIFO put in place of an object would block an open for reading.
int OpenExisting(const std::string& path, int flags) { return ::shm_open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0); }

// True when the name still refers to the object open as fd (no one removed or replaced it).
bool NameRefersTo(const std::string& path, int fd)
{
    const int probe = OpenExisting(path, O_RDONLY);
    if (probe < 0) {
        return false;
    }
    struct stat a {};
    struct stat b {};
    const bool same = ::fstat(probe, &a) == 0 && ::fstat(fd, &b) == 0 && a.st_ino == b.st_ino && a.st_dev == b.st_dev;
    ::close(probe);
    return same;
}

}  // namespace

// ---- SharedMutex -----------------------------------------------------------------------------

SharedMutex::SharedMutex(const std::string& objectName)
{
    if (!IsValidObjectName(objectName)) {
        m_openError = Errno(EINVAL);
        return;
    }
    m_path = ObjectPath(objectName);
    for (int attempt = 0; attempt < 1000; ++attempt) {
        if (OpenObject() || m_openError != Errno(EAGAIN)) {
            return;
        }
        // A last holder is removing the name: let it finish.
        ::sched_yield();
    }
}

// A holder of a mutex object keeps a read lock on its first byte (an open-file-description lock,
// which does not meet the flock that serialises initialisation). Only a process that can take the
// write lock is the last holder.
static bool HoldLock(int fd, short type)
{
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 1;
    int r;
    do {
        r = ::fcntl(fd, F_OFD_SETLK, &lock);
    } while (r != 0 && errno == EINTR);
    return r == 0;
}

// One try at opening the object: EAGAIN when its last holder is removing the name meanwhile, so
// that the caller opens (or creates) the name again.
bool SharedMutex::OpenObject()
{
    m_openError = {};
    const int fd = ::shm_open(m_path.c_str(), O_RDWR | O_CREAT | O_NONBLOCK | O_CLOEXEC, SHARED_OBJECT_MODE);
    if (fd < 0) {
        m_openError = LastErrno();
        return false;
    }
    const auto fail = [&](std::error_code ec) {
        ::close(fd);
        m_openError = ec;
        return false;
    };
    // Another user's object is not ours to trust: a mutex it could write is no lock, and worse.
    struct stat own {};
    if (::fstat(fd, &own) != 0 || !S_ISREG(own.st_mode) || !OwnerTrusted(own)) {
        return fail(Errno(EPERM));
    }
    // The umask may have narrowed the mode; only the owner can change it, others keep theirs.
    ::fchmod(fd, SHARED_OBJECT_MODE);
    if (Flock(fd, LOCK_EX) != 0) {
        return fail(LastErrno());
    }
    if (!NameRefersTo(m_path, fd)) {
        return fail(Errno(EAGAIN));
    }
    struct stat st {};
    const std::size_t need = sizeof(MutexLayout);
    bool ok = ::fstat(fd, &st) == 0;
    if (ok && (st.st_mode & S_IWOTH) != 0) {
        // Root's, left writable for everybody, and not ours to narrow.
        Flock(fd, LOCK_UN);
        return fail(Errno(EPERM));
    }
    if (ok && static_cast<std::size_t>(st.st_size) < need) {
        ok = ::ftruncate(fd, static_cast<off_t>(need)) == 0;
    }
    void* map = ok ? ::mmap(nullptr, need, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0) : MAP_FAILED;
    if (map == MAP_FAILED) {
        return fail(LastErrno());
    }
    auto* layout = static_cast<MutexLayout*>(map);
    if (layout->magic != MUTEX_MAGIC) {
        if (!InitMutex(&layout->mutex)) {
            ::munmap(map, need);
            return fail(Errno(EPROTO));
        }
        __atomic_store_n(&layout->magic, MUTEX_MAGIC, __ATOMIC_RELEASE);
    }
    // Refused only while a last holder is about to remove the name: open it again then.
    if (!HoldLock(fd, F_RDLCK)) {
        ::munmap(map, need);
        return fail(Errno(EAGAIN));
    }
    Flock(fd, LOCK_UN);
    m_fd = fd;
    m_map = map;
    m_mapSize = need;
    m_mutex = &layout->mutex;
    return true;
}

SharedMutex::~SharedMutex()
{
    if (m_map != nullptr) {
        ::munmap(m_map, m_mapSize);
    }
    if (m_fd >= 0) {
        // The last holder removes the name. The flock waits for an opener that is initialising
        // the object; that opener then finds the name gone or the object held and tries again.
        if (HoldLock(m_fd, F_WRLCK) && Flock(m_fd, LOCK_EX) == 0 && NameRefersTo(m_path, m_fd)) {
            ::shm_unlink(m_path.c_str());
        }
        ::close(m_fd);
    }
}

SharedMutex::LockResult SharedMutex::Lock()
{
    if (m_mutex == nullptr) {
        return LockResult::Failed;
    }
    auto* m = static_cast<pthread_mutex_t*>(m_mutex);
    const int r = pthread_mutex_lock(m);
    if (r == 0) {
        return LockResult::Locked;
    }
    if (r == EOWNERDEAD) {
        // The owner died while holding it: the mutex is ours now; mark it usable again.
        if (pthread_mutex_consistent(m) == 0) {
            return LockResult::Recovered;
        }
        pthread_mutex_unlock(m);
    }
    return LockResult::Failed;
}

SharedMutex::LockResult SharedMutex::LockFor(std::uint32_t timeoutMs)
{
    if (m_mutex == nullptr) {
        return LockResult::Failed;
    }
    // pthread_mutex_timedlock takes an absolute CLOCK_REALTIME time.
    timespec until{};
    clock_gettime(CLOCK_REALTIME, &until);
    until.tv_sec += static_cast<time_t>(timeoutMs / 1000U);
    until.tv_nsec += static_cast<long>(timeoutMs % 1000U) * 1000000L;
    if (until.tv_nsec >= 1000000000L) {
        until.tv_sec += 1;
        until.tv_nsec -= 1000000000L;
    }
    auto* m = static_cast<pthread_mutex_t*>(m_mutex);
    const int r = pthread_mutex_timedlock(m, &until);
    if (r == 0) {
        return LockResult::Locked;
    }
    if (r == ETIMEDOUT) {
        return LockResult::TimedOut;
    }
    if (r == EOWNERDEAD) {
        if (pthread_mutex_consistent(m) == 0) {
            return LockResult::Recovered;
        }
        pthread_mutex_unlock(m);
    }
    return LockResult::Failed;
}

bool SharedMutex::Unlock()
{
    return m_mutex != nullptr && pthread_mutex_unlock(static_cast<pthread_mutex_t*>(m_mutex)) == 0;
}

// ---- SharedMemoryBlock -----------------------------------------------------------------------

SharedMemoryBlock::~SharedMemoryBlock() { Close(); }

std::error_code SharedMemoryBlock::Create(const std::string& objectName, std::size_t size)
{
    Close();
    if (!IsValidObjectName(objectName) || size == 0) {
        return Errno(EINVAL);
    }
    const std::string path = ObjectPath(objectName);
    for (int attempt = 0; attempt < 4; ++attempt) {
        const int fd = ::shm_open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, SHARED_OBJECT_MODE);
        if (fd < 0 && errno == EEXIST) {
            if (Exists(objectName)) {
                return Errno(EEXIST);
            }
            // Left by a process that died: nobody holds it, so the name is free again.
            ::shm_unlink(path.c_str());
            continue;
        }
        if (fd < 0) {
            return LastErrno();
        }
        // Access for owner and group only, whatever the umask; refuse to go on without it.
        if (Flock(fd, LOCK_SH) != 0 || ::fchmod(fd, SHARED_OBJECT_MODE) != 0 ||
            ::ftruncate(fd, static_cast<off_t>(size)) != 0) {
            const std::error_code ec = LastErrno();
            ::shm_unlink(path.c_str());
            ::close(fd);
            return ec;
        }
        void* map = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (map == MAP_FAILED) {
            const std::error_code ec = LastErrno();
            ::shm_unlink(path.c_str());
            ::close(fd);
            return ec;
        }
        m_fd = fd;
        m_map = map;
        m_size = size;
        m_access = Access::ReadWrite;
        m_name = objectName;
        return {};
    }
    return Errno(EEXIST);
}

std::error_code SharedMemoryBlock::Open(const std::string& objectName, Access access)
{
    return OpenObject(objectName, access, false);
}

std::error_code SharedMemoryBlock::OpenPosted(const std::string& objectName, Access access)
{
    return OpenObject(objectName, access, true);
}

std::error_code SharedMemoryBlock::OpenObject(const std::string& objectName, Access access, bool posted)
{
    Close();
    if (!IsValidObjectName(objectName)) {
        return Errno(EINVAL);
    }
    const std::string path = ObjectPath(objectName);
    const int fd = OpenExisting(path, access == Access::Read ? O_RDONLY : O_RDWR);
    if (fd < 0) {
        return LastErrno();
    }
    struct stat own {};
    if (::fstat(fd, &own) != 0 || !S_ISREG(own.st_mode) || !OwnerTrusted(own) || (own.st_mode & S_IWOTH) != 0) {
        ::close(fd);
        return Errno(EPERM);
    }
    if (!posted && Flock(fd, LOCK_EX | LOCK_NB) == 0) {
        // Nobody holds it: a block whose last holder died. It no longer exists.
        ::shm_unlink(path.c_str());
        ::close(fd);
        return Errno(ENOENT);
    }
    struct stat st {};
    if (Flock(fd, LOCK_SH) != 0 || ::fstat(fd, &st) != 0) {
        const std::error_code ec = LastErrno();
        ::close(fd);
        return ec;
    }
    if (!NameRefersTo(path, fd) || st.st_size <= 0) {
        // Its last holder closed it while we were opening.
        ::close(fd);
        return Errno(ENOENT);
    }
    const int prot = access == Access::Read ? PROT_READ : PROT_READ | PROT_WRITE;
    const auto size = static_cast<std::size_t>(st.st_size);
    void* map = ::mmap(nullptr, size, prot, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED) {
        const std::error_code ec = LastErrno();
        ::close(fd);
        return ec;
    }
    m_fd = fd;
    m_map = map;
    m_size = size;
    m_access = access;
    m_name = objectName;
    return {};
}

void SharedMemoryBlock::Close()
{
    if (m_map != nullptr) {
        ::munmap(m_map, m_size);
        m_map = nullptr;
    }
    if (m_fd >= 0) {
        // Turning our shared lock into an exclusive one succeeds only when no one else holds it.
        const std::string path = ObjectPath(m_name);
        if (Flock(m_fd, LOCK_EX | LOCK_NB) == 0 && NameRefersTo(path, m_fd)) {
            ::shm_unlink(path.c_str());
        }
        ::close(m_fd);
        m_fd = -1;
    }
    m_size = 0;
    m_name.clear();
}

bool SharedMemoryBlock::Exists(const std::string& objectName)
{
    if (!IsValidObjectName(objectName)) {
        return false;
    }
    const int fd = OpenExisting(ObjectPath(objectName), O_RDONLY);
    if (fd < 0) {
        return false;
    }
    const bool held = Flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

bool SharedMemoryBlock::IsPosted(const std::string& objectName)
{
    if (!IsValidObjectName(objectName)) {
        return false;
    }
    const int fd = OpenExisting(ObjectPath(objectName), O_RDONLY);
    if (fd < 0) {
        return false;
    }
    struct stat st {};
    const bool some = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
    ::close(fd);
    return some;
}

bool UnlinkSharedObject(const std::string& objectName)
{
    return IsValidObjectName(objectName) && ::shm_unlink(ObjectPath(objectName).c_str()) == 0;
}

std::error_code ReadPostedObject(const std::string& objectName, void* buffer, std::size_t count, std::size_t& read,
                                 PostedObjectInfo& info)
{
    read = 0;
    info = {};
    if (!IsValidObjectName(objectName)) {
        return Errno(EINVAL);
    }
    const int fd = OpenExisting(ObjectPath(objectName), O_RDONLY);
    if (fd < 0) {
        return LastErrno();
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const std::error_code ec = LastErrno();
        ::close(fd);
        return ec;
    }
    info.device = static_cast<std::uint64_t>(st.st_dev);
    info.inode = static_cast<std::uint64_t>(st.st_ino);
    info.owner = st.st_uid;
    info.group = st.st_gid;
    info.mode = static_cast<unsigned>(st.st_mode) & 07777U;
    info.size = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return Errno(EINVAL);
    }
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    while (read < count) {
        const ssize_t n = ::pread(fd, bytes + read, count - read, static_cast<off_t>(read));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            const std::error_code ec = LastErrno();
            ::close(fd);
            return ec;
        }
        if (n == 0) {
            break;
        }
        read += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return {};
}

std::error_code UnlinkPostedObject(const std::string& objectName, const PostedObjectInfo& info)
{
    if (!IsValidObjectName(objectName)) {
        return Errno(EINVAL);
    }
    const std::string path = ObjectPath(objectName);
    const int fd = OpenExisting(path, O_RDONLY);
    if (fd < 0) {
        return LastErrno();
    }
    struct stat st {};
    const bool same = ::fstat(fd, &st) == 0 && static_cast<std::uint64_t>(st.st_dev) == info.device &&
                      static_cast<std::uint64_t>(st.st_ino) == info.inode;
    ::close(fd);
    if (!same) {
        return Errno(ESTALE);
    }
    return ::shm_unlink(path.c_str()) == 0 ? std::error_code{} : LastErrno();
}

}  // namespace platform
