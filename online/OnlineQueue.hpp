#pragma once

#include "online/OnlinePacketSource.hpp"

#include "utils/Thread.hpp"
#include "utils/Win32File.hpp"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

// The store-and-forward queue between the regulators, which push saved reading records, and the
// database program, which fetches one whole packet at a time (PopFront) and acknowledges it
// (Return). Records are packed into packets of about the "optimal packet" size; a packet lives in
// memory while a memory packet is free, else in a file "file.packet.<n>" of the folder "queue".
// Files survive a restart and are sent first, in their old order; so are the memory packets left
// when the queue is destroyed, which are written out as files then.
//
// Locks: the send lock (PopFront, Return) before the fill lock before the queue lock before a
// pool's lock, never the other way round. Producers write into the current packet under the fill
// lock and take the queue lock only to move packets, so a record written into a file holds up no
// hand-out. The sending packet is read and released under the send lock alone, so a long read
// never holds up a push, and a Return from the other service waits until the read is over before
// it clears the packet.

// Packet files hold readings: the owner and its group may read them, nobody else.
inline constexpr unsigned PACKET_FILE_MODE = 0640;

// One packet: memory or file. Sizes are byte counts.
class OnlineQueuePacket {
public:
    virtual ~OnlineQueuePacket() = default;
    OnlineQueuePacket(const OnlineQueuePacket&) = delete;
    OnlineQueuePacket& operator=(const OnlineQueuePacket&) = delete;

    virtual bool IsMemory() const = 0;
    // An empty packet of about `limit` bytes.
    virtual bool Open(std::uint32_t limit) = 0;
    // The count written, 0 when the packet is full (nothing written), -1 on an error.
    virtual int Write(std::span<const std::uint8_t> bytes) = 0;
    // The packet's bytes replace the vector's content.
    virtual bool Read(std::vector<std::uint8_t>& out) = 0;
    // Reads the bytes ahead for the next Read, where that saves work (a file); false when not.
    virtual bool ReadAhead() { return false; }
    // Opens an empty packet in the released file `path` (open as `file`) instead of a new one,
    // where the kind keeps files; false when it cannot (the released file is then deleted).
    virtual bool Reuse(const std::wstring& path, platform::FileHandle& file, std::uint32_t limit)
    {
        (void)path;
        (void)file;
        (void)limit;
        return false;
    }
    // Empties the packet; a file packet deletes its file.
    virtual void Clear() = 0;
    virtual std::uint32_t Size() const = 0;
    virtual void SetSize(std::uint32_t size) = 0;

    const std::wstring& GetName() const { return m_name; }
    void SetName(std::wstring name) { m_name = std::move(name); }
    std::uint32_t GetLimit() const { return m_limit; }

protected:
    OnlineQueuePacket() = default;

    std::uint32_t m_limit = 0;
    std::wstring m_name;
};

// A packet in a byte vector that reserves its limit when opened and keeps it when cleared, so
// writing into it allocates nothing. It stays below its limit.
class OnlineQueuePacketMem final : public OnlineQueuePacket {
public:
    bool IsMemory() const override { return true; }
    bool Open(std::uint32_t limit) override;
    int Write(std::span<const std::uint8_t> bytes) override;
    bool Read(std::vector<std::uint8_t>& out) override;
    void Clear() override;
    std::uint32_t Size() const override { return static_cast<std::uint32_t>(m_data.size()); }
    void SetSize(std::uint32_t size) override;

private:
    std::vector<std::uint8_t> m_data;
};

// Keeps the files of released packets for later packets and deletes them on a thread of its own,
// so that an acknowledgement does not wait for the file system. A packet marks its file before it
// hands it over (see OnlineQueuePacketFile::Clear), so a file that a crash leaves behind is never
// sent again. A kept file is reused by the next new packet (renamed, its old bytes overwritten by
// the new records), which costs the file system less than a new file and a deletion. The newest
// kept files stay open for that; the others are closed at once.
// Deleting is the costliest step of all, so it waits while a drain goes on: a kept file is
// deleted once the queue is empty (or nothing was released for a while) and the file has waited a
// period. A drain then ends with no file and no handle of its left behind. Destruction and Settle
// delete every kept file.
class PacketFileRemover {
public:
    PacketFileRemover();
    ~PacketFileRemover();
    PacketFileRemover(const PacketFileRemover&) = delete;
    PacketFileRemover& operator=(const PacketFileRemover&) = delete;

    // `file`: the file's handle when it is still open.
    void Remove(std::wstring path, platform::FileHandle file = {});
    // A kept file (its path and an open handle) for reuse, the newest first; false when none is
    // kept (or none can be opened).
    bool TakeKept(std::wstring& path, platform::FileHandle& file);
    // The queue holds no packet: kept files may go.
    void SetQueueEmpty(bool empty) { m_queueEmpty.store(empty, std::memory_order_relaxed); }
    // Waits until every file handed over so far is deleted, the kept ones too.
    void Settle();
    std::size_t KeptCount() const;

    // Kept files that stay open: a client that drains a backlog the producers refill finds an
    // open file for nearly every new packet. With the open full files (OnlineQueue::OPEN_FULL_FILES)
    // that makes at most about 260 handles in the queue's folder, and none once it is empty.
    static constexpr std::size_t KEPT_OPEN = 128;
    // Woken for this many handles to close; else once a period.
    static constexpr std::size_t BATCH = 64;
    static constexpr int PERIOD_MS = 50;
    // Without any release for this long the queue counts as idle, empty or not.
    static constexpr int IDLE_MS = 10000;
    // More kept files than this are deleted also during a drain, the oldest first.
    static constexpr std::size_t KEPT_MAX = 1U << 16;

private:
    struct Kept {
        std::wstring path;
        platform::FileHandle file;
        std::uint64_t releasedMs = 0;
    };
    void Loop();
    static std::uint64_t NowMs();

    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    // Oldest first.
    std::deque<Kept> m_kept;
    // Kept entries from the front whose handles are closed already.
    std::size_t m_closedFront = 0;
    std::uint64_t m_lastReleaseMs = 0;
    std::atomic<bool> m_queueEmpty{true};
    bool m_busy = false;
    bool m_stop = false;
    bool m_settling = false;
    std::thread m_thread;
};

// The memory that file packets may use to hold their bytes besides their files, so that a small
// packet goes out without reading its file. Taken while the packet is written, given back when it
// is read, released or closed.
class PacketCacheBudget {
public:
    explicit PacketCacheBudget(std::size_t limit) : m_limit(limit) {}
    bool Take(std::size_t bytes);
    void Give(std::size_t bytes) { m_used.fetch_sub(bytes, std::memory_order_relaxed); }
    std::size_t Used() const { return m_used.load(std::memory_order_relaxed); }

private:
    std::atomic<std::size_t> m_used{0};
    std::size_t m_limit;
};

// A packet in the file named by its name. It may pass its limit by the last record written. A
// packet of at most READ_AHEAD_LIMIT bytes keeps a copy of what it wrote while the budget allows.
class OnlineQueuePacketFile final : public OnlineQueuePacket {
public:
    // Released files go to the remover (none: deleted at once).
    explicit OnlineQueuePacketFile(PacketFileRemover* remover = nullptr, PacketCacheBudget* cache = nullptr)
        : m_remover(remover), m_cache(cache)
    {
    }
    ~OnlineQueuePacketFile() override { DropAhead(); }
    bool IsMemory() const override { return false; }
    bool Open(std::uint32_t limit) override;
    int Write(std::span<const std::uint8_t> bytes) override;
    bool Read(std::vector<std::uint8_t>& out) override;
    void Clear() override;
    std::uint32_t Size() const override { return m_size; }
    void SetSize(std::uint32_t size) override
    {
        m_size = size;
        DropAhead();
    }
    bool ReadAhead() override;
    bool Reuse(const std::wstring& path, platform::FileHandle& file, std::uint32_t limit) override;
    // Closes the file (kept on disc).
    void CloseFile() { m_file.Close(); }
    // True while every byte written is also held in memory.
    bool HoldsCopy() const { return m_caching && m_ahead.size() == m_size && m_size > 0; }

    // The first record length of a released file: longer than any file, so the start-up finds no
    // whole record in it and deletes it.
    static constexpr std::uint32_t RELEASED_MARK = 0xFFFFFFFFu;
    // The largest packet held in memory besides its file (also the largest read ahead).
    static constexpr std::uint32_t READ_AHEAD_LIMIT = 1U << 20;

private:
    bool MarkReleased();
    bool ReadFile(std::vector<std::uint8_t>& out);
    void DropAhead();
    void StartCopy();
    void KeepCopy(std::span<const std::uint8_t> bytes);

    Win32File m_file;
    std::uint32_t m_size = 0;
    // The bytes read ahead or kept while writing (empty: none); valid while they are all of it.
    std::vector<std::uint8_t> m_ahead;
    // The part of m_ahead taken from the budget.
    std::size_t m_aheadCharged = 0;
    // Every byte written so far is in m_ahead too.
    bool m_caching = false;
    PacketFileRemover* m_remover = nullptr;
    PacketCacheBudget* m_cache = nullptr;
    // A reused file beginning with the release mark, until the first record replaces it; the old
    // bytes after the mark (not cut yet) end at m_markedEnd.
    bool m_marked = false;
    std::uint64_t m_markedEnd = 4;
};

// The fixed set of packets of one kind, all made at once and reused. A packet taken is named
// with the prefix and the next number. A pool of file packets may hold one spare: the next
// packet, named and its empty file created ahead by PrepareSpare outside the queue's lock, so
// that taking it costs no file creation. The spare holds its number: Take waits while a spare is
// being made and hands it out first, so packets are still taken in number order.
class OnlineQueuePacketPool {
public:
    OnlineQueuePacketPool(bool memory, std::size_t count, std::wstring prefix, std::uint32_t limit,
                          PacketFileRemover* remover = nullptr, PacketCacheBudget* cache = nullptr);
    OnlineQueuePacketPool(const OnlineQueuePacketPool&) = delete;
    OnlineQueuePacketPool& operator=(const OnlineQueuePacketPool&) = delete;

    // The spare when there is one, else the last free packet, named and opened; null when none is
    // free. A packet whose Open fails is lost to the pool.
    OnlineQueuePacket* Take();
    // Makes the spare when there is none and a packet is free (its Open outside every lock but
    // the pool's own, which it does not hold while opening). False when no spare was made.
    bool PrepareSpare();
    // The spare (waited for while it is being made); null when there is none.
    OnlineQueuePacket* TakeSpare();
    // Empties and frees the spare (its file goes).
    void DropSpare();
    bool HasSpare() const;
    // The last free packet, named but not opened (adoption of a file at start); null when none.
    OnlineQueuePacket* TakeNamed();
    // Back to the end of the free list.
    void Release(OnlineQueuePacket* packet);

    std::size_t Total() const { return m_packets.size(); }
    std::size_t FreeCount() const;
    std::uint64_t GetNextNumber() const;
    void SetNextNumber(std::uint64_t number);
    const std::wstring& GetPrefix() const { return m_prefix; }

private:
    OnlineQueuePacket* TakeLast();

    std::vector<std::unique_ptr<OnlineQueuePacket>> m_packets;
    std::wstring m_prefix;
    std::uint32_t m_limit = 0;
    PacketFileRemover* m_remover = nullptr;
    PacketCacheBudget* m_cache = nullptr;
    std::uint64_t m_nextNumber = 0;
    std::deque<OnlineQueuePacket*> m_free;
    // Opened and waiting to be taken.
    OnlineQueuePacket* m_spare = nullptr;
    // Out of the free list while its Open runs.
    OnlineQueuePacket* m_spareOpening = nullptr;
    std::condition_variable m_spareDone;
    mutable std::mutex m_lock;
};

class OnlineQueue : public OnlinePacketSource {
public:
    static constexpr std::uint64_t NO_PACKET_NUMBER = ~std::uint64_t{0};
    static constexpr std::uint32_t LOSS_THRESHOLD_FIRST = 1000000;
    static constexpr std::uint32_t LOSS_THRESHOLD_DOUBLING_END = 500000000;

    // Sizes from the online configuration; adopts the packet files of the folder ("queue" in the
    // data folder when empty) and starts the report task.
    explicit OnlineQueue(bool dataLogger, const std::wstring& folder = {});
    // Stops the report task and writes every packet still held (sending, full, current) out as
    // files numbered after all others in queue order, so the next start sends them first.
    ~OnlineQueue();
    OnlineQueue(const OnlineQueue&) = delete;
    OnlineQueue& operator=(const OnlineQueue&) = delete;

    void Push(std::span<const std::uint8_t> record);
    // The sending packet's bytes (empty: nothing to send); noCurrent: no packet is being filled;
    // lost: records were lost since the last call.
    void PopFront(std::vector<std::uint8_t>& out, bool& noCurrent, bool& lost);
    void Return();
    // The bytes of the full packets and the current packet.
    std::uint64_t TotalSize() const;

    // The servers' view: the sending packet carries a number of its own for as long as it is the
    // sending one, and only an acknowledgement of that number releases it.
    void PopFront(std::vector<std::uint8_t>& out, bool& noCurrent, bool& lost, std::uint64_t& packetId) override;
    bool Return(std::uint64_t packetId) override;
    bool IsSending(std::uint64_t packetId) override;
    std::uint64_t TotalSize() override { return static_cast<const OnlineQueue&>(*this).TotalSize(); }
    // True while a packet is being sent, waits full or holds records.
    bool HasData() override;
    // Reads the oldest full packet ahead when nothing is sending, if it is small (a file packet's
    // bytes then come from memory when it is sent).
    void PrepareNext() override;
    static constexpr std::uint32_t READ_AHEAD_LIMIT = OnlineQueuePacketFile::READ_AHEAD_LIMIT;
    // The memory all file packets together may hold besides their files.
    static constexpr std::size_t CACHE_BYTES = 8U << 20;
    // A full file packet keeps its file open while no more than this many packets wait before it
    // and itself (so its hand-out and release open nothing); the files of a longer backlog are
    // closed, so that a long queue holds few handles.
    static constexpr std::size_t OPEN_FULL_FILES = 128;

    // The packet number of a path: the decimal digits at the start of the text after its last
    // "."; NO_PACKET_NUMBER when there are none or they do not fit.
    static std::uint64_t PacketNumber(std::wstring_view path);
    // The length of the whole records at the start of a packet file (each a u32 length of the
    // bytes that follow, then those bytes); -1 when the file cannot be read.
    static std::int64_t WholeRecordsLength(const std::wstring& path, std::uint64_t size);

    const std::wstring& GetFolder() const { return m_folder; }
    std::uint32_t GetPacketLimit() const { return m_packetLimit; }
    std::size_t FullCount() const;
    // Waits until the files of released packets are deleted (they go on a thread of their own).
    void SettleFileRemovals() { m_remover.Settle(); }
    // The files of released packets kept for reuse (not deleted yet).
    std::size_t KeptFileCount() const { return m_remover.KeptCount(); }
    // The totals line ("... ok" or "... error").
    std::wstring TotalsText() const;

private:
    OnlineQueuePacket* NewPacket(std::uint32_t recordSize);
    // True when the records go to a file packet (a spare file is then wanted).
    bool PushLocked(std::span<const std::uint8_t> record);
    // A new current packet, empty, for a record of the size; none (the record lost, and
    // counted so) when neither memory nor a file is left.
    OnlineQueuePacket* NextPacketLocked(std::uint32_t recordSize);
    void LoseLocked(std::uint32_t bytes);
    void PopFrontNumbered(std::vector<std::uint8_t>& out, bool& noCurrent, bool& lost, std::uint64_t& id);
    // Releases the sending packet (only when it was handed out as `packetId`, unless that is 0).
    bool ReleaseSending(std::uint64_t packetId);
    void ReleaseLocked(OnlineQueuePacket* packet);
    void LogTotalsLocked() const;
    // Tells the remover whether the queue holds any packet.
    void NoteEmptyLocked();
    std::wstring TotalsTextLocked() const;
    void AdoptFiles();
    bool Adopt(const std::wstring& path, std::uint64_t number, std::uint64_t size);
    void SpillToFiles();
    void ReportLoop(const StopSignal& stop);

    std::wstring m_folder;
    bool m_dataLogger = false;
    std::uint32_t m_packetLimit = 0;
    std::mutex m_sendLock;
    // Held by a producer while it writes into the current packet (after the send lock, before
    // the queue lock).
    std::mutex m_fillLock;
    // Keeps a numbered hand-out or acknowledgement whole (taken before the send lock).
    std::mutex m_idLock;
    mutable std::mutex m_lock;
    // Before the pools: they outlive every file packet that hands them a file or holds memory.
    PacketFileRemover m_remover;
    PacketCacheBudget m_cache{CACHE_BYTES};
    std::unique_ptr<OnlineQueuePacketPool> m_memoryPool;
    std::unique_ptr<OnlineQueuePacketPool> m_filePool;
    std::deque<OnlineQueuePacket*> m_full;
    // Its length, for readers without the lock.
    std::atomic<std::size_t> m_fullCount{0};
    OnlineQueuePacket* m_current = nullptr;
    // The bytes the current packet holds, as its producer last left it (read under the queue lock
    // while a producer may be writing into it).
    std::uint32_t m_currentSize = 0;
    // Packets being released outside the queue lock.
    std::uint32_t m_releasing = 0;
    OnlineQueuePacket* m_sending = nullptr;
    // The number the sending packet was handed out under; 0 while none is sending.
    std::uint64_t m_sendingId = 0;
    std::uint64_t m_nextSendingId = 1;
    bool m_lost = false;
    std::uint32_t m_lostBytes = 0;
    std::uint32_t m_lossThreshold = 0;
    std::uint32_t m_reportPeriodMs = 0;
    std::uint32_t m_bytesIn = 0;
    std::atomic<std::uint32_t> m_bytesOut{0};
    ThreadControl m_reportTask;
};
