/*
 * Shares a named block of memory between processes, behind a small header and a named recursive
 * mutex. A writer goes through Create or Open and then Write, or through Publish, which joins
 * locking, reopening and writing in one step. A reader opens and reads a mapped view, while
 * ReadPosted copies a block left by an outside program without mapping it. Create, Open and Clear
 * map an existing block through MapExisting, which refuses a header that does not fit the mapped
 * size. CloseView resets the view and m_mode together, so a writing mode implies that a block is
 * mapped.
 */
#include "utils/SharedMemory.hpp"

#include "utils/Logger.hpp"

#include <algorithm>
#include <climits>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

// Byte offsets of the header fields, four bytes each, so the data start at 8 + 4 = 12, which is
// HEADER_SIZE. Other processes read the same layout, so these values cannot change on one side
// alone.
constexpr int OFFSET_VALID = 0;
constexpr int OFFSET_CAPACITY = 4;
constexpr int OFFSET_LENGTH = 8;

// Every mode other than read and write ends as ReadWrite, MODE_NONE (3) included, so Open checks
// the range before it calls this.
platform::SharedMemoryBlock::Access AccessOf(int mode)
{
    using A = platform::SharedMemoryBlock::Access;
    return mode == SharedMemory::MODE_READ ? A::Read : mode == SharedMemory::MODE_WRITE ? A::Write : A::ReadWrite;
}

}  // namespace

// Holds the block's mutex for one operation; the operations nest (the mutex is recursive).
class SharedMemory::LockGuard {
public:
    // A lock that fails is remembered, not thrown: the caller tests the guard before it touches
    // the block.
    explicit LockGuard(SharedMemory& owner) : m_owner(owner), m_locked(owner.Lock()) {}
    ~LockGuard()
    {
        // Only a hold this guard took is given back. Unlocking after a failed lock could release
        // the hold of an outer operation of the same thread.
        if (m_locked) {
            m_owner.Unlock();
        }
    }
    LockGuard(const LockGuard&) = delete;
    LockGuard& operator=(const LockGuard&) = delete;
    explicit operator bool() const { return m_locked; }

private:
    SharedMemory& m_owner;
    bool m_locked;
};

namespace {

std::mutex& SuffixLock()
{
    // A local static is made at the first call, so code that runs during static initialisation can
    // use the suffix too.
    static std::mutex lock;
    return lock;
}

// Returns a bare reference, so it is read and written only while SuffixLock is held.
std::string& StateSuffix()
{
    static std::string suffix;
    return suffix;
}

}  // namespace

// Affects only names built afterwards: StateBlockName returns a finished string, so the suffix has
// to be set before the first block name is asked for.
void SharedMemory::SetStateBlockSuffix(const std::string& suffix)
{
    std::lock_guard guard(SuffixLock());
    StateSuffix() = suffix;
}

std::string SharedMemory::StateBlockName(const std::string& block)
{
    std::lock_guard guard(SuffixLock());
    return block + StateSuffix();
}

// The two prefixes differ, so a block and its mutex can share one block name and still be separate
// objects.
std::string SharedMemory::MappingNameOf(const std::string& blockName) { return "SharedKelvoData-" + blockName; }
std::string SharedMemory::MutexNameOf(const std::string& blockName) { return "SharedKelvoMutex-" + blockName; }

// Failure is not thrown: m_mutex stays null, Lock then returns false and the guarded operations
// refuse to work. The longest accepted name gives a mutex name of 17 + 103 = 120 characters.
SharedMemory::SharedMemory(const std::string& blockName) : m_mappingName(MappingNameOf(blockName))
{
    if (blockName.size() > MAX_BLOCK_NAME) {
        // Without a mutex every operation fails, as when the mutex cannot be made.
        appLog.WriteFormatted(0, L"SharedMemory::SharedMemory: block name too long (%d characters)",
                              static_cast<int>(blockName.size()));
        return;
    }
    // Built in a local pointer and moved into the member only once it is open, so a non-null
    // m_mutex always stands for an open mutex.
    auto mutex = std::make_unique<platform::SharedMutex>(MutexNameOf(blockName));
    if (!mutex->IsOpen()) {
        appLog.WriteFormatted(0, L"SharedMemory::SharedMemory: no mutex for %hs (%hs)", blockName,
                              mutex->OpenError().message());
        return;
    }
    m_mutex = std::move(mutex);
}

SharedMemory::~SharedMemory()
{
    {
        // The close runs under the mutex because closing may remove the name, which must not cross
        // another process creating or opening it. It goes ahead even when the lock fails.
        LockGuard guard(*this);
        m_block.Close();
    }
    // Gives back a hold this thread may still have; no effect otherwise.
    Unlock();
}

// A recovered mutex counts as held, so every true result, that one included, needs a matching
// Unlock.
bool SharedMemory::Lock()
{
    if (!m_mutex) {
        return false;
    }
    switch (m_mutex->Lock()) {
    case platform::SharedMutex::LockResult::Locked:
        return true;
    case platform::SharedMutex::LockResult::Recovered:
        // A process ended while holding the block; its last write may be incomplete, which the
        // block's users tell from their own contents. The operation goes on and unlocks as usual.
        appLog.WriteFormatted(0, L"SharedMemory::Lock: %hs was held by a process that ended", m_mappingName);
        return true;
    case platform::SharedMutex::LockResult::TimedOut:
    case platform::SharedMutex::LockResult::Failed:
        break;
    }
    return false;
}

// Treats the results as Lock does, but gives up after the time-out; false means nothing is held
// and there is nothing to unlock.
bool SharedMemory::LockFor(std::uint32_t timeoutMs)
{
    if (!m_mutex) {
        return false;
    }
    switch (m_mutex->LockFor(timeoutMs)) {
    case platform::SharedMutex::LockResult::Locked:
        return true;
    case platform::SharedMutex::LockResult::Recovered:
        appLog.WriteFormatted(0, L"SharedMemory::Lock: %hs was held by a process that ended", m_mappingName);
        return true;
    case platform::SharedMutex::LockResult::TimedOut:
    case platform::SharedMutex::LockResult::Failed:
        break;
    }
    return false;
}

bool SharedMemory::Publish(const void* data, int length, std::uint32_t lockTimeoutMs)
{
    // The mutex first, with its time-out; the reopening and the write take it again (it is
    // recursive) without waiting.
    if (!LockFor(lockTimeoutMs)) {
        return false;
    }
    // There is no early return between here and Unlock, because no guard releases the hold taken
    // by LockFor.
    bool written = false;
    // A view already in a writing mode is used as it is. Otherwise the old view is dropped and the
    // block is opened for both directions, then for writing alone if that fails. Both opens mark
    // the block valid, so one that was cleared comes back into use; a missing block is not
    // created.
    if (m_mode == MODE_WRITE || m_mode == MODE_READ_WRITE || (Close(), Open(MODE_READ_WRITE, true)) ||
        Open(MODE_WRITE, true)) {
        written = Write(data, length);
    }
    Unlock();
    return written;
}

void SharedMemory::CloseAndClear()
{
    // Cleared while still held, so that the block exists to be marked and a reader that maps it
    // sees valid 0; then given up.
    Clear();
    // Clear returns early, with the view still mapped, when the name is gone or the lock fails;
    // this drops the view in those cases too.
    Close();
}

bool SharedMemory::Unlock() { return m_mutex && m_mutex->Unlock(); }

// Takes no lock, so the answer can be out of date at once. Create and Open therefore ask while
// they hold the mutex.
bool SharedMemory::Exists() const
{
    return platform::SharedMemoryBlock::Exists(m_mappingName) ||
           (m_acceptsUnheld && platform::SharedMemoryBlock::IsPosted(m_mappingName));
}

bool SharedMemory::RemoveUnheld(const std::string& blockName)
{
    // A name that is posted but does not pass Exists has no holder. The unlink comes last in the
    // chain, so it is not reached for a block found in use.
    const std::string name = MappingNameOf(blockName);
    return platform::SharedMemoryBlock::IsPosted(name) && !platform::SharedMemoryBlock::Exists(name) &&
           platform::UnlinkSharedObject(name);
}

// Builds the value byte by byte, so the machine's byte order and alignment play no part: 00 01 00
// 00 gives 256, FF FF FF FF gives -1. There is no check here; the caller must have a view that
// covers the header.
std::int32_t SharedMemory::Field(int offset) const
{
    const std::uint8_t* p = m_block.Data() + offset;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                                     static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24);
}

// The reverse of Field: 1024 is stored as 00 04 00 00. The view must be mapped with write access,
// as a store into a read-only mapping ends the process.
void SharedMemory::SetField(int offset, std::int32_t value)
{
    std::uint8_t* p = m_block.Data() + offset;
    const auto v = static_cast<std::uint32_t>(value);
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}

// The capacity is written by a peer: it must describe bytes that really are mapped.
bool SharedMemory::HeaderFits() const
{
    // The size test has to come first: Field reads inside the header, and the unsigned subtraction
    // below would wrap round for a block under 12 bytes.
    if (!m_block.IsOpen() || m_block.Size() < static_cast<std::size_t>(HEADER_SIZE)) {
        return false;
    }
    const std::int32_t capacity = Field(OFFSET_CAPACITY);
    // With 112 bytes mapped, a capacity of 100 passes and 101 is refused.
    return capacity >= 0 && static_cast<std::size_t>(capacity) <= m_block.Size() - HEADER_SIZE;
}

// Asks the view and not m_mode, because opening for reading can reuse a view that was mapped for
// writing.
bool SharedMemory::IsWritable() const
{
    return m_block.IsOpen() && m_block.GetAccess() != platform::SharedMemoryBlock::Access::Read;
}

// Takes no lock itself. View and mode must change together, since Publish judges by m_mode alone
// whether it can write straight away.
void SharedMemory::CloseView()
{
    m_block.Close();
    m_mode = MODE_NONE;
}

// Reuses an open view when its access suffices and maps the block otherwise. The caller holds the
// mutex and sets m_mode after success; on failure no view is left open.
bool SharedMemory::MapExisting(platform::SharedMemoryBlock::Access access)
{
    // A read-only view cannot serve a writer: map again with write access.
    if (m_block.IsOpen() && access != platform::SharedMemoryBlock::Access::Read && !IsWritable()) {
        CloseView();
    }
    // Both open calls give a result that tests true on failure. Neither runs when a view is
    // already there.
    if (!m_block.IsOpen() &&
        (m_acceptsUnheld ? m_block.OpenPosted(m_mappingName, access) : m_block.Open(m_mappingName, access))) {
        return false;
    }
    // Reused views are checked again as well, since a peer can change the capacity after the block
    // was mapped.
    if (!HeaderFits()) {
        appLog.WriteFormatted(0, L"SharedMemory::Open: %hs has a header that does not fit its size", m_mappingName);
        CloseView();
        return false;
    }
    return true;
}

bool SharedMemory::Create(int capacity)
{
    // Keeps capacity + HEADER_SIZE within an int: the largest accepted value is INT_MAX - 12.
    if (capacity < 0 || capacity > INT_MAX - HEADER_SIZE) {
        return false;
    }
    // Creating, opening and closing of the name are serialised by the block's mutex.
    LockGuard guard(*this);
    if (!guard) {
        return false;
    }
    if (Exists()) {
        if (MapExisting(platform::SharedMemoryBlock::Access::ReadWrite)) {
            if (Field(OFFSET_VALID) == 0) {
                SetField(OFFSET_VALID, 1);
            }
            m_mode = MODE_READ_WRITE;
            // The capacity must match exactly: asking for 100 bytes refuses a block of 200 as well
            // as one of 50.
            if (Field(OFFSET_CAPACITY) == capacity) {
                return true;
            }
            CloseView();
            return false;
        }
        // Mapping failed although the name was there a moment ago. If it still is, the block is
        // unusable and must not be replaced under its holders.
        if (Exists()) {
            return false;
        }
        // Its last holder ended meanwhile: make a new one.
    }
    // A view of a block whose name has gone may still be open; it is dropped before m_block takes
    // the new object.
    CloseView();
    const std::error_code ec = m_block.Create(m_mappingName, static_cast<std::size_t>(capacity) + HEADER_SIZE);
    if (ec) {
        appLog.WriteFormatted(0, L"SharedMemory::Create: %hs: %hs", m_mappingName, ec.message());
        return false;
    }
    // A new object reads as zero bytes: only the header needs writing.
    SetField(OFFSET_VALID, 1);
    SetField(OFFSET_CAPACITY, capacity);
    SetField(OFFSET_LENGTH, 0);
    m_mode = MODE_READ_WRITE;
    return true;
}

// On success the view is mapped and m_mode is the asked mode. Without markValid a cleared block is
// refused, so a reader does not attach to one its writer has given up.
bool SharedMemory::Open(int mode, bool markValid)
{
    if (mode < MODE_READ || mode > MODE_READ_WRITE) {
        return false;
    }
    LockGuard guard(*this);
    if (!guard || !Exists()) {
        return false;
    }
    if (!MapExisting(AccessOf(mode))) {
        return false;
    }
    // Marking needs a writable view. With a read-only one markValid has no effect, and a cleared
    // block is refused below.
    if (markValid && IsWritable()) {
        if (Field(OFFSET_VALID) == 0) {
            SetField(OFFSET_VALID, 1);
        }
    } else if (Field(OFFSET_VALID) == 0) {
        CloseView();
        return false;
    }
    m_mode = mode;
    return true;
}

// Closes even when the mutex cannot be had, and so reports true in every case.
bool SharedMemory::Close()
{
    LockGuard guard(*this);
    CloseView();
    return true;
}

// Not a pure query: a view whose block was cleared is closed here, so the caller has to open again
// before using it.
bool SharedMemory::IsValid()
{
    if (!Exists()) {
        return false;
    }
    LockGuard guard(*this);
    if (!guard) {
        return false;
    }
    if (m_block.IsOpen()) {
        const bool valid = Field(OFFSET_VALID) != 0;
        if (!valid) {
            CloseView();
        }
        return valid;
    }
    // Opened without marking, so that asking about a cleared block does not bring it back to life.
    const bool valid = Open(MODE_READ, false);
    CloseView();
    return valid;
}

int SharedMemory::GetCapacity()
{
    // Answers without waiting for the mutex when there is no block.
    if (!Exists()) {
        return 0;
    }
    LockGuard guard(*this);
    if (!guard) {
        return 0;
    }
    // An open view gives its capacity even after the block was cleared. Without a view, Open
    // refuses a cleared block and the answer is 0.
    if (m_block.IsOpen()) {
        return Field(OFFSET_CAPACITY);
    }
    int capacity = 0;
    if (Open(MODE_READ, false)) {
        capacity = Field(OFFSET_CAPACITY);
    }
    CloseView();
    return capacity;
}

int SharedMemory::GetLength()
{
    if (!Exists()) {
        return 0;
    }
    LockGuard guard(*this);
    if (!guard) {
        return 0;
    }
    // Remembers whether this call mapped the block, so that a view the caller had open stays open.
    const bool temporary = !m_block.IsOpen();
    if (temporary && !Open(MODE_READ, false)) {
        CloseView();
        return 0;
    }
    // The length is peer data: never more than the block holds.
    const int length = std::clamp(Field(OFFSET_LENGTH), 0, Field(OFFSET_CAPACITY));
    if (temporary) {
        CloseView();
    }
    return length;
}

// The pointer lasts only as long as the view, which Close, Clear, Publish and IsValid can all end.
std::uint8_t* SharedMemory::GetData()
{
    if (!m_block.IsOpen() || Field(OFFSET_VALID) == 0) {
        return nullptr;
    }
    return m_block.Data() + HEADER_SIZE;
}

bool SharedMemory::Read(void* buffer, int& length)
{
    if (!m_block.IsOpen()) {
        return false;
    }
    // IsValid also closes the view of a cleared block. Length 0 is set only on this failure; the
    // other two leave it untouched.
    if (!IsValid()) {
        length = 0;
        return false;
    }
    LockGuard guard(*this);
    if (!guard || !m_block.IsOpen()) {
        return false;
    }
    const int stored = std::clamp(Field(OFFSET_LENGTH), 0, Field(OFFSET_CAPACITY));
    // Room for 50 with 80 stored copies 50, room for 100 copies 80, and a negative length copies
    // nothing.
    const int n = std::min(std::max(length, 0), stored);
    if (n > 0) {
        std::memcpy(buffer, m_block.Data() + HEADER_SIZE, static_cast<std::size_t>(n));
    }
    length = n;
    return true;
}

bool SharedMemory::Write(const void* data, int length)
{
    if (!IsWritable() || length < 0) {
        return false;
    }
    LockGuard guard(*this);
    // A cleared block takes no data until it is opened again with markValid.
    if (!guard || Field(OFFSET_CAPACITY) < length || Field(OFFSET_VALID) == 0) {
        return false;
    }
    // Length and data change under one hold of the mutex, so a Read, which takes the same mutex,
    // does not fall between them.
    SetField(OFFSET_LENGTH, length);
    // With length 0 data is not touched and may be null.
    if (length > 0) {
        std::memcpy(m_block.Data() + HEADER_SIZE, data, static_cast<std::size_t>(length));
    }
    return true;
}

bool SharedMemory::Clear()
{
    if (!Exists()) {
        return false;
    }
    LockGuard guard(*this);
    if (!guard) {
        return false;
    }
    // A writable view is cleared in place, and the result is true even if the block was already
    // marked 0.
    if (IsWritable()) {
        SetField(OFFSET_VALID, 0);
        CloseView();
        return true;
    }
    // A read-only view cannot carry the mark, so the block is mapped afresh for writing. On this
    // path the result tells whether the block was still valid.
    CloseView();
    if (!MapExisting(platform::SharedMemoryBlock::Access::Write)) {
        CloseView();
        return false;
    }
    const bool valid = Field(OFFSET_VALID) != 0;
    if (valid) {
        m_mode = MODE_WRITE;
        SetField(OFFSET_VALID, 0);
    }
    CloseView();
    return valid;
}

bool SharedMemory::ReadPosted(void* buffer, int& length, platform::PostedObjectInfo& who)
{
    const int wanted = std::max(length, 0);
    // Set to 0 at the start, so every early return below reports no data.
    length = 0;
    // Header and data come in one read: 20 wanted bytes need a buffer of 32.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(HEADER_SIZE) + static_cast<std::size_t>(wanted));
    std::size_t got = 0;
    // Writers need not lock; one that does is waited for a moment, never for long.
    const bool locked = LockFor(PUBLISH_LOCK_TIMEOUT_MS);
    const std::error_code ec = platform::ReadPostedObject(m_mappingName, bytes.data(), bytes.size(), got, who);
    if (locked) {
        Unlock();
    }
    if (ec) {
        // A missing object gives false. After another error the result is true if `who` identifies
        // the object, so the caller can still remove it with RemovePosted.
        return ec != std::errc::no_such_file_or_directory && who.inode != 0;
    }
    if (got < static_cast<std::size_t>(HEADER_SIZE)) {
        return true;
    }
    // Decodes as Field does, but from the private copy, which a writer can no longer change.
    const auto field = [&](int offset) {
        const std::uint8_t* p = bytes.data() + offset;
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                                         static_cast<std::uint32_t>(p[2]) << 16 |
                                         static_cast<std::uint32_t>(p[3]) << 24);
    };
    const std::int32_t capacity = field(OFFSET_CAPACITY);
    // The header is the writer's: its capacity must describe bytes that are there.
    if (field(OFFSET_VALID) == 0 || capacity < 0 ||
        static_cast<std::uint64_t>(capacity) + static_cast<std::uint64_t>(HEADER_SIZE) > who.size) {
        return true;
    }
    const int stored = std::clamp(field(OFFSET_LENGTH), 0, capacity);
    // Bounded by the room, the stored length and the bytes really read: 50 wanted, 30 stored and
    // 52 read give min(50, 30, 40) = 30.
    const int n = std::min({wanted, stored, static_cast<int>(got) - HEADER_SIZE});
    if (n > 0) {
        std::memcpy(buffer, bytes.data() + HEADER_SIZE, static_cast<std::size_t>(n));
    }
    length = n;
    return true;
}

std::error_code SharedMemory::RemovePosted(const platform::PostedObjectInfo& who)
{
    return platform::UnlinkPostedObject(m_mappingName, who);
}
