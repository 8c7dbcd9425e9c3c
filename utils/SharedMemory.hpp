#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <system_error>

#include "platform/SharedMemoryBlock.hpp"

// A named block of memory shared by the processes of the machine (the online supervisor, the
// measuring drivers and the outside watchdog), guarded by a named mutex. The block starts with a
// 12-byte header; its data belong to the block's users. Operations report by their result.
//
// On Linux a block is the file "/dev/shm/SharedKelvoData-<name>" and its mutex the object
// "/dev/shm/SharedKelvoMutex-<name>". A process that maps a block holds a shared flock on it for
// as long as it does, and the last holder removes the name when it closes; a block nobody holds
// counts as gone. The exception is a block made with AcceptUnheldWriters (the stop request): an
// outside writer may simply create the file with the header and data below and end.
//
// Header (32-bit little-endian signed integers):
//   offset 0  valid     1 while the block is in use, 0 after Clear
//   offset 4  capacity  data bytes after the header, fixed at creation
//   offset 8  length    bytes stored by the last write
//   offset 12 data      capacity bytes
class SharedMemory {
public:
    static constexpr int MODE_READ = 0;
    static constexpr int MODE_WRITE = 1;
    static constexpr int MODE_READ_WRITE = 2;
    static constexpr int MODE_NONE = 3;
    static constexpr int HEADER_SIZE = 12;
    // The longest block name: the names are built in buffers of 128 (mutex) and 512 bytes.
    static constexpr std::size_t MAX_BLOCK_NAME = 103;
    static constexpr std::uint32_t PUBLISH_LOCK_TIMEOUT_MS = 20;

    explicit SharedMemory(const std::string& blockName);
    ~SharedMemory();
    SharedMemory(const SharedMemory&) = delete;
    SharedMemory& operator=(const SharedMemory&) = delete;

    // Creates the block, or opens an existing one of the same capacity (marking it valid again).
    bool Create(int capacity);
    // Opens an existing block: mode 0 read, 1 write, 2 read and write.
    bool Open(int mode, bool markValid);
    bool Close();
    bool Exists() const;
    bool IsValid();
    int GetCapacity();
    int GetLength();
    // The data area of the view, or null; a caller working through it holds the lock itself.
    std::uint8_t* GetData();
    // Copies min(length, stored length) bytes and sets length to that count.
    bool Read(void* buffer, int& length);
    bool Write(const void* data, int length);
    bool Clear();
    // The writers' publish step: (re)opens the block for writing when it is not, then writes the
    // record, waiting at most `lockTimeoutMs` for the block's mutex; a busy or missing block skips
    // this publication (false), so a writer's data loop never stalls on a reader.
    bool Publish(const void* data, int length, std::uint32_t lockTimeoutMs = PUBLISH_LOCK_TIMEOUT_MS);
    // Marks the block as gone (valid 0) for readers that still map it, then closes it.
    void CloseAndClear();
    bool Lock();
    // Lock with a time-out; false when it passed.
    bool LockFor(std::uint32_t timeoutMs);
    bool Unlock();

    // For a block that outside programs write (the stop request): a writer may create the block,
    // write it and end without holding it; such a block counts as there while its name exists.
    void AcceptUnheldWriters() { m_acceptsUnheld = true; }
    // A block that outside programs post (create, write and leave, as the stop request), read
    // afresh from the object its name refers to now: one removed and made again meanwhile is the
    // new one, and nothing stays mapped, so a writer that cuts it cannot hurt. True when an object
    // of the name was there (`who` tells which and who made it); `length` becomes the number of
    // data bytes copied, at most the asked length, 0 when the block is not valid or its header
    // does not fit its size.
    bool ReadPosted(void* buffer, int& length, platform::PostedObjectInfo& who);
    // Removes the block's name while it still is the object `who` describes.
    std::error_code RemovePosted(const platform::PostedObjectInfo& who);
    // Removes a block of the name that nobody holds (left by a writer or a run that has ended);
    // true when one was removed.
    static bool RemoveUnheld(const std::string& blockName);

    int GetMode() const { return m_mode; }
    const std::string& GetMappingName() const { return m_mappingName; }
    // Kernel object names built from a block name ("SharedKelvoData-%s", "SharedKelvoMutex-%s").
    static std::string MappingNameOf(const std::string& blockName);
    // The name of one of the program's state blocks ("K1180_..."), with the suffix that keeps test
    // runs apart from an installation (empty in a normal run; acqcore takes KM7_SHARED_SUFFIX).
    static std::string StateBlockName(const std::string& block);
    static void SetStateBlockSuffix(const std::string& suffix);
    static std::string MutexNameOf(const std::string& blockName);

private:
    class LockGuard;
    bool MapExisting(platform::SharedMemoryBlock::Access access);
    bool HeaderFits() const;
    std::int32_t Field(int offset) const;
    void SetField(int offset, std::int32_t value);
    bool IsWritable() const;
    void CloseView();

    std::unique_ptr<platform::SharedMutex> m_mutex;
    std::string m_mappingName;
    platform::SharedMemoryBlock m_block;
    int m_mode = MODE_NONE;
    bool m_acceptsUnheld = false;
};
