#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <system_error>

// Named memory shared between processes: POSIX shared-memory objects ("/name") with access for
// the owner and the group only (mode 0660), and a robust, recursive, process-shared mutex kept in
// a companion object. A process that holds a block's mapping (or a mutex) holds a shared flock on
// the object; the last holder to close removes the name, so a block and its mutex live as long as
// some process holds them, and a block left by a process that died is treated as gone.
// A block may also be posted by a writer that does not hold it (an outside program that writes
// the block and ends): OpenPosted maps such a block, and from then on this process holds it.
// Objects that another user made (neither this process's user nor root) are refused (EPERM):
// /dev/shm is open to every user, and a foreign object could be changed or cut under us.
namespace platform {

inline constexpr unsigned SHARED_OBJECT_MODE = 0660;

class SharedMutex {
public:
    enum class LockResult { Locked, Recovered, Failed, TimedOut };

    // Opens the mutex object "/<objectName>", creating and initialising it when missing. The
    // object is held until destruction; the last holder removes its name.
    explicit SharedMutex(const std::string& objectName);
    ~SharedMutex();
    SharedMutex(const SharedMutex&) = delete;
    SharedMutex& operator=(const SharedMutex&) = delete;

    bool IsOpen() const { return m_mutex != nullptr; }
    // Waits without a time-out; may be taken again by the thread that holds it. Recovered: the
    // previous owner died while holding it; the mutex was made consistent and is now ours.
    LockResult Lock();
    // As Lock, giving up after the time-out (TimedOut).
    LockResult LockFor(std::uint32_t timeoutMs);
    // False when there is no mutex or this thread does not hold it.
    bool Unlock();
    const std::error_code& OpenError() const { return m_openError; }

private:
    bool OpenObject();

    std::string m_path;
    int m_fd = -1;
    void* m_map = nullptr;
    std::size_t m_mapSize = 0;
    void* m_mutex = nullptr;
    std::error_code m_openError;
};

class SharedMemoryBlock {
public:
    enum class Access { Read, Write, ReadWrite };

    SharedMemoryBlock() = default;
    ~SharedMemoryBlock();
    SharedMemoryBlock(const SharedMemoryBlock&) = delete;
    SharedMemoryBlock& operator=(const SharedMemoryBlock&) = delete;

    // Creates a new zero-filled object of `size` bytes and maps it read-write. Fails with
    // errc::file_exists when a block of the name is held by some process.
    std::error_code Create(const std::string& objectName, std::size_t size);
    // Opens a held block and maps all of it with the access asked. errc::no_such_file_or_directory
    // when there is none.
    std::error_code Open(const std::string& objectName, Access access);
    // As Open, and also maps a block that nobody holds (written by a program that has ended);
    // this process holds it from then on.
    std::error_code OpenPosted(const std::string& objectName, Access access);
    // Unmaps, releases the holder lock and removes the name when this was the last holder.
    void Close();

    bool IsOpen() const { return m_map != nullptr; }
    std::uint8_t* Data() const { return static_cast<std::uint8_t*>(m_map); }
    // The mapped size: the object's real size, whatever its contents claim.
    std::size_t Size() const { return m_size; }
    Access GetAccess() const { return m_access; }

    // True when a block of the name exists and some process holds it.
    static bool Exists(const std::string& objectName);
    // True when an object of the name with some bytes is there, held or not.
    static bool IsPosted(const std::string& objectName);

private:
    std::error_code OpenObject(const std::string& objectName, Access access, bool posted);

    int m_fd = -1;
    void* m_map = nullptr;
    std::size_t m_size = 0;
    Access m_access = Access::Read;
    std::string m_name;
};

// Removes a shared object's name (tests and clean-up tools); false when it was not there.
bool UnlinkSharedObject(const std::string& objectName);

// The object a name referred to when it was read, and who made it.
struct PostedObjectInfo {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    unsigned owner = 0;
    unsigned group = 0;
    // The access bits (07777).
    unsigned mode = 0;
    std::uint64_t size = 0;

    bool SameObject(const PostedObjectInfo& other) const { return device == other.device && inode == other.inode; }
};

// Reads up to `count` bytes from the start of the object the name refers to now, without mapping
// it (its writer may cut it meanwhile) and without waiting (what is not a plain object, such as a
// FIFO of that name, is refused with EINVAL). `read` tells how many bytes came. ENOENT when there
// is none.
std::error_code ReadPostedObject(const std::string& objectName, void* buffer, std::size_t count, std::size_t& read,
                                 PostedObjectInfo& info);
// Removes the name while it still refers to the object `info` describes (ESTALE when it refers to
// another now, ENOENT when it is gone).
std::error_code UnlinkPostedObject(const std::string& objectName, const PostedObjectInfo& info);

}  // namespace platform
