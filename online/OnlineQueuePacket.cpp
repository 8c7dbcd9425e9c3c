#include "online/OnlineQueue.hpp"

#include "platform/FileHandle.hpp"
#include "platform/SystemError.hpp"
#include "platform/WideText.hpp"
#include "utils/Logger.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <new>
#include <utility>

namespace {

void LogStorageError(const wchar_t* withText, const wchar_t* withoutText, const std::wstring& name,
                     std::uint32_t bytes, const std::exception* error)
{
    if (error != nullptr && error->what() != nullptr && error->what()[0] != '\0') {
        appLog.WriteFormatted(0, withText, name, bytes, std::string(error->what()));
    } else {
        appLog.WriteFormatted(0, withoutText, name, bytes);
    }
}

}  // namespace

// ---- memory packet

bool OnlineQueuePacketMem::Open(std::uint32_t limit)
{
    m_limit = limit;
    m_data.clear();
    try {
        m_data.reserve(limit);
    } catch (const std::exception& e) {
        LogStorageError(L"OnlineQueue: %s error - could not open %u bytes (%hs)",
                        L"OnlineQueue: %s error - could not open %u bytes", m_name, limit, &e);
        return false;
    }
    if (appLog.IsEnabled(1)) {
        appLog.WriteFormatted(1, L"OnlineQueue: %s opened", m_name);
    }
    return true;
}

int OnlineQueuePacketMem::Write(std::span<const std::uint8_t> bytes)
{
    const auto count = static_cast<std::uint64_t>(bytes.size());
    if (m_data.size() + count >= m_limit) {
        return 0;
    }
    try {
        // Within the reserved storage: no allocation.
        m_data.insert(m_data.end(), bytes.begin(), bytes.end());
    } catch (const std::exception& e) {
        LogStorageError(L"OnlineQueue: %s error - could not write %u bytes (%hs)",
                        L"OnlineQueue: %s error - could not write %u bytes", m_name,
                        static_cast<std::uint32_t>(count), &e);
        return -1;
    }
    return static_cast<int>(count);
}

bool OnlineQueuePacketMem::Read(std::vector<std::uint8_t>& out)
{
    try {
        out.assign(m_data.begin(), m_data.end());
    } catch (const std::exception& e) {
        LogStorageError(L"OnlineQueue: %s error - could not read %u bytes (%hs)",
                        L"OnlineQueue: %s error - could not read %u bytes", m_name, Size(), &e);
        out.clear();
        return false;
    }
    return true;
}

void OnlineQueuePacketMem::Clear() { m_data.clear(); }

void OnlineQueuePacketMem::SetSize(std::uint32_t size)
{
    try {
        m_data.resize(size);
    } catch (const std::bad_alloc&) {
        m_data.clear();
    }
}

// ---- file packet

bool PacketCacheBudget::Take(std::size_t bytes)
{
    std::size_t used = m_used.load(std::memory_order_relaxed);
    do {
        if (bytes > m_limit || used > m_limit - bytes) {
            return false;
        }
    } while (!m_used.compare_exchange_weak(used, used + bytes, std::memory_order_relaxed));
    return true;
}

void OnlineQueuePacketFile::StartCopy()
{
    DropAhead();
    m_caching = m_cache != nullptr;
}

void OnlineQueuePacketFile::KeepCopy(std::span<const std::uint8_t> bytes)
{
    if (!m_caching) {
        return;
    }
    if (m_ahead.size() + bytes.size() > READ_AHEAD_LIMIT || !m_cache->Take(bytes.size())) {
        // Too large or no memory left for it: sent from its file.
        DropAhead();
        return;
    }
    m_aheadCharged += bytes.size();
    try {
        m_ahead.insert(m_ahead.end(), bytes.begin(), bytes.end());
    } catch (const std::bad_alloc&) {
        DropAhead();
    }
}

bool OnlineQueuePacketFile::Open(std::uint32_t limit)
{
    m_limit = limit;
    m_size = 0;
    m_marked = false;
    StartCopy();
    if (!m_file.Open(m_name, platform::GENERIC_READ | platform::GENERIC_WRITE, platform::FILE_SHARE_READ,
                     platform::CREATE_ALWAYS, PACKET_FILE_MODE)) {
        const int code = platform::LastErrno();
        appLog.WriteFormatted(0, L"OnlineQueue: %s error - could not open (%d %s)", m_name, code,
                              platform::ErrnoText(code));
        DropAhead();
        return false;
    }
    if (appLog.IsEnabled(1)) {
        appLog.WriteFormatted(1, L"OnlineQueue: %s opened", m_name);
    }
    return true;
}

bool OnlineQueuePacketFile::Reuse(const std::wstring& path, platform::FileHandle& file, std::uint32_t limit)
{
    m_limit = limit;
    m_size = 0;
    m_marked = false;
    DropAhead();
    m_file.Close();
    const std::string from = platform::WideToUtf8(path);
    if (std::rename(from.c_str(), platform::WideToUtf8(m_name).c_str()) != 0) {
        const int code = platform::LastErrno();
        appLog.WriteFormatted(0, L"OnlineQueue: %s error - could not rename to %s (%d %s)", path, m_name, code,
                              platform::ErrnoText(code));
        file.Close();
        std::remove(from.c_str());
        return false;
    }
    // Not cut here: the first record overwrites the old bytes and cuts only what lies beyond it
    // (a packet of one record as long as the last one needs no cut at all). Until its length
    // replaces the release mark, a crash finds a released file whatever follows the mark.
    std::uint64_t end = 0;
    if (file.Size(end) != 0 || end < 4) {
        end = 4;
        m_file.Adopt(std::move(file), m_name);
        if (!m_file.Cut(4)) {
            m_file.Close();
            std::remove(platform::WideToUtf8(m_name).c_str());
            return false;
        }
    } else {
        m_file.Adopt(std::move(file), m_name);
    }
    m_markedEnd = end;
    m_marked = true;
    StartCopy();
    if (appLog.IsEnabled(1)) {
        appLog.WriteFormatted(1, L"OnlineQueue: %s opened in %s", m_name, path);
    }
    return true;
}

int OnlineQueuePacketFile::Write(std::span<const std::uint8_t> bytes)
{
    if (!m_caching) {
        // What was read ahead no longer holds all of it.
        DropAhead();
    }
    if (m_size >= m_limit) {
        // The file stays open for its hand-out and release; the queue closes those of a long
        // backlog (see OnlineQueue::OPEN_FULL_FILES).
        return 0;
    }
    const auto count = static_cast<std::uint32_t>(bytes.size());
    bool written = m_file.IsOpen();
    if (written && m_marked) {
        // The mark goes last: until the record's length replaces it the file reads as released.
        // The old bytes after the record are cut before, so that no old record follows it.
        written = count > 4 ? m_file.WriteAt(4, bytes.data() + 4, count - 4) &&
                                  (m_markedEnd <= count || m_file.Cut(count)) && m_file.WriteAt(0, bytes.data(), 4)
                            : m_file.WriteAt(0, bytes.data(), count) && m_file.Cut(count);
        m_marked = !written;
    } else if (written) {
        written = m_file.WriteAt(m_size, bytes.data(), bytes.size());
    }
    if (!written) {
        const int code = platform::LastErrno();
        appLog.WriteFormatted(0, L"OnlineQueue: %s error - could not write %u bytes (%d %s)", m_name, count, code,
                              platform::ErrnoText(code));
        DropAhead();
        return -1;
    }
    m_size += count;
    KeepCopy(bytes);
    return static_cast<int>(count);
}

bool OnlineQueuePacketFile::Read(std::vector<std::uint8_t>& out)
{
    if (!m_ahead.empty() && m_ahead.size() == m_size) {
        // Handed over: a second hand-out of the same packet reads its file.
        out = std::move(m_ahead);
        DropAhead();
        return true;
    }
    DropAhead();
    return ReadFile(out);
}

bool OnlineQueuePacketFile::ReadAhead()
{
    if (HoldsCopy()) {
        return true;
    }
    DropAhead();
    if (m_size == 0 || !ReadFile(m_ahead)) {
        DropAhead();
        return false;
    }
    return true;
}

// Its storage goes too: a packet keeps no memory between hand-outs.
void OnlineQueuePacketFile::DropAhead()
{
    std::vector<std::uint8_t>().swap(m_ahead);
    if (m_aheadCharged != 0 && m_cache != nullptr) {
        m_cache->Give(m_aheadCharged);
    }
    m_aheadCharged = 0;
    m_caching = false;
}

bool OnlineQueuePacketFile::ReadFile(std::vector<std::uint8_t>& out)
{
    if (m_size == 0) {
        out.clear();
        return true;
    }
    try {
        out.resize(m_size);
    } catch (const std::bad_alloc&) {
        out.clear();
        appLog.WriteFormatted(0, L"OnlineQueue: %s error - could not read %u bytes (%d %s)", m_name, m_size, 0,
                              std::wstring(L"no memory"));
        return false;
    }
    if (!m_file.IsOpen()) {
        // Read-write when it may be, so that its release can mark it without opening it again.
        if (!m_file.Open(m_name, platform::GENERIC_READ | platform::GENERIC_WRITE, platform::FILE_SHARE_READ,
                         platform::OPEN_EXISTING) &&
            !m_file.Open(m_name, platform::GENERIC_READ, platform::FILE_SHARE_READ, platform::OPEN_EXISTING)) {
            const int code = platform::LastErrno();
            appLog.WriteFormatted(0, L"OnlineQueue: %s error - could not open for reading (%d %s)", m_name, code,
                                  platform::ErrnoText(code));
            out.clear();
            return false;
        }
        if (appLog.IsEnabled(1)) {
            appLog.WriteFormatted(1, L"OnlineQueue: %s opened for reading", m_name);
        }
    }
    if (!m_file.ReadAt(0, out.data(), out.size())) {
        const int code = platform::LastErrno();
        appLog.WriteFormatted(0, L"OnlineQueue: %s error - could not read %u bytes (%d %s)", m_name, m_size, code,
                              platform::ErrnoText(code));
        out.clear();
        return false;
    }
    if (appLog.IsEnabled(1)) {
        appLog.WriteFormatted(1, L"OnlineQueue: %s %d bytes was read", m_name, m_size);
    }
    return true;
}

bool OnlineQueuePacketFile::MarkReleased()
{
    const std::uint8_t mark[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    static_assert(RELEASED_MARK == 0xFFFFFFFFu);
    return m_file.IsOpen() && m_file.WriteAt(0, mark, sizeof mark);
}

void OnlineQueuePacketFile::Clear()
{
    m_size = 0;
    m_marked = false;
    DropAhead();
    // Marked before the acknowledgement is answered, deleted afterwards: a file still there after
    // a crash holds no whole record and goes at the next start instead of being sent again.
    if (m_remover != nullptr && MarkReleased()) {
        // Closed by the remover too: the acknowledgement waits for the mark alone. The name goes
        // with the file; the packet gets its next one when it is taken again.
        m_remover->Remove(std::exchange(m_name, std::wstring()), m_file.TakeHandle());
        return;
    }
    m_file.Close();
    if (std::remove(platform::WideToUtf8(m_name).c_str()) != 0) {
        const int code = platform::LastErrno();
        appLog.WriteFormatted(0, L"OnlineQueue: %s error - could not delete file (%d %s)", m_name, code,
                              platform::ErrnoText(code));
        return;
    }
    if (appLog.IsEnabled(1)) {
        appLog.WriteFormatted(1, L"OnlineQueue: %s deleted", m_name);
    }
}

// ---- keeper and remover of released files

PacketFileRemover::PacketFileRemover() : m_thread([this] { Loop(); }) {}

PacketFileRemover::~PacketFileRemover()
{
    {
        std::lock_guard guard(m_lock);
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

std::uint64_t PacketFileRemover::NowMs()
{
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

void PacketFileRemover::Remove(std::wstring path, platform::FileHandle file)
{
    bool wake = false;
    {
        std::lock_guard guard(m_lock);
        const std::uint64_t now = NowMs();
        m_kept.push_back({std::move(path), std::move(file), now});
        m_lastReleaseMs = now;
        // Handles beyond the open ones are closed in batches, off the acknowledging thread.
        wake = m_kept.size() - m_closedFront >= KEPT_OPEN + BATCH || m_stop;
    }
    if (wake) {
        m_wake.notify_one();
    }
}

bool PacketFileRemover::TakeKept(std::wstring& path, platform::FileHandle& file)
{
    // A kept file that cannot be opened again is deleted and the next one tried.
    for (int attempt = 0; attempt < 8; ++attempt) {
        Kept entry;
        {
            std::lock_guard guard(m_lock);
            if (m_kept.empty()) {
                return false;
            }
            // The newest: its pages are the likeliest still in memory, and it is still open.
            entry = std::move(m_kept.back());
            m_kept.pop_back();
            m_closedFront = std::min(m_closedFront, m_kept.size());
        }
        const std::string utf8 = platform::WideToUtf8(entry.path);
        if (!entry.file.IsOpen() &&
            entry.file.Open(utf8, platform::GENERIC_READ | platform::GENERIC_WRITE, platform::FILE_SHARE_READ,
                            platform::OPEN_EXISTING) != 0) {
            const int code = platform::LastErrno();
            appLog.WriteFormatted(0, L"OnlineQueue: %s error - could not open for reuse (%d %s)", entry.path, code,
                                  platform::ErrnoText(code));
            std::remove(utf8.c_str());
            continue;
        }
        path = std::move(entry.path);
        file = std::move(entry.file);
        return true;
    }
    return false;
}

std::size_t PacketFileRemover::KeptCount() const
{
    std::lock_guard guard(m_lock);
    return m_kept.size();
}

void PacketFileRemover::Settle()
{
    std::unique_lock guard(m_lock);
    m_settling = true;
    m_wake.notify_one();
    m_idle.wait(guard, [this] { return m_kept.empty() && !m_busy; });
    m_settling = false;
}

void PacketFileRemover::Loop()
{
    std::unique_lock guard(m_lock);
    for (;;) {
        m_wake.wait_for(guard, std::chrono::milliseconds(PERIOD_MS), [this] {
            return m_stop || (m_settling && !m_kept.empty()) || m_kept.size() - m_closedFront >= KEPT_OPEN + BATCH;
        });
        const std::uint64_t now = NowMs();
        std::vector<platform::FileHandle> closing;
        while (m_kept.size() - m_closedFront > KEPT_OPEN) {
            closing.push_back(std::move(m_kept[m_closedFront].file));
            ++m_closedFront;
        }
        // Whatever is kept goes at the end and when asked to settle. While a drain goes on (the
        // queue holds packets and releases them) the files wait, unless there are very many.
        const bool all = m_stop || m_settling;
        const bool idle = m_queueEmpty.load(std::memory_order_relaxed) || now - m_lastReleaseMs >= IDLE_MS;
        std::vector<Kept> doomed;
        while (!m_kept.empty() && (all || m_kept.size() > KEPT_MAX ||
                                   (idle && now - m_kept.front().releasedMs >= static_cast<std::uint64_t>(PERIOD_MS)))) {
            doomed.push_back(std::move(m_kept.front()));
            m_kept.pop_front();
            m_closedFront = m_closedFront > 0 ? m_closedFront - 1 : 0;
        }
        m_busy = !closing.empty() || !doomed.empty();
        guard.unlock();
        for (platform::FileHandle& file : closing) {
            file.Close();
        }
        for (Kept& entry : doomed) {
            entry.file.Close();
            if (std::remove(platform::WideToUtf8(entry.path).c_str()) != 0) {
                const int code = platform::LastErrno();
                appLog.WriteFormatted(0, L"OnlineQueue: %s error - could not delete file (%d %s)", entry.path, code,
                                      platform::ErrnoText(code));
            } else if (appLog.IsEnabled(1)) {
                appLog.WriteFormatted(1, L"OnlineQueue: %s deleted", entry.path);
            }
        }
        guard.lock();
        m_busy = false;
        if (m_kept.empty()) {
            m_idle.notify_all();
            if (m_stop) {
                return;
            }
        }
    }
}

// ---- pool

OnlineQueuePacketPool::OnlineQueuePacketPool(bool memory, std::size_t count, std::wstring prefix,
                                             std::uint32_t limit, PacketFileRemover* remover, PacketCacheBudget* cache)
    : m_prefix(std::move(prefix)), m_limit(limit), m_remover(remover), m_cache(cache)
{
    m_packets.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        if (memory) {
            m_packets.push_back(std::make_unique<OnlineQueuePacketMem>());
        } else {
            m_packets.push_back(std::make_unique<OnlineQueuePacketFile>(remover, cache));
        }
        m_free.push_back(m_packets.back().get());
    }
}

OnlineQueuePacket* OnlineQueuePacketPool::TakeLast()
{
    std::lock_guard guard(m_lock);
    if (m_free.empty()) {
        return nullptr;
    }
    OnlineQueuePacket* packet = m_free.back();
    m_free.pop_back();
    packet->SetName(m_prefix + std::to_wstring(m_nextNumber));
    ++m_nextNumber;
    return packet;
}

OnlineQueuePacket* OnlineQueuePacketPool::TakeNamed() { return TakeLast(); }

OnlineQueuePacket* OnlineQueuePacketPool::TakeSpare()
{
    std::unique_lock guard(m_lock);
    // A spare being made holds the next number: it goes first.
    m_spareDone.wait(guard, [this] { return m_spareOpening == nullptr; });
    OnlineQueuePacket* packet = m_spare;
    m_spare = nullptr;
    return packet;
}

OnlineQueuePacket* OnlineQueuePacketPool::Take()
{
    OnlineQueuePacket* packet = nullptr;
    {
        // The spare and the next number are decided under one hold of the lock: a spare made
        // between the two would take a lower number than the packet handed out here.
        std::unique_lock guard(m_lock);
        // A spare being made holds the next number: it goes first.
        m_spareDone.wait(guard, [this] { return m_spareOpening == nullptr; });
        if (m_spare != nullptr) {
            packet = m_spare;
            m_spare = nullptr;
            return packet;
        }
        if (m_free.empty()) {
            return nullptr;
        }
        packet = m_free.back();
        m_free.pop_back();
        packet->SetName(m_prefix + std::to_wstring(m_nextNumber));
        ++m_nextNumber;
    }
    if (!packet->Open(m_limit)) {
        return nullptr;
    }
    return packet;
}

bool OnlineQueuePacketPool::PrepareSpare()
{
    OnlineQueuePacket* packet = nullptr;
    {
        std::lock_guard guard(m_lock);
        if (m_spare != nullptr || m_spareOpening != nullptr || m_free.empty()) {
            return false;
        }
        packet = m_free.back();
        m_free.pop_back();
        packet->SetName(m_prefix + std::to_wstring(m_nextNumber));
        ++m_nextNumber;
        m_spareOpening = packet;
    }
    // A released file kept open is reused where there is one. A packet whose Open fails is lost
    // to the pool, as one taken; its number stays unused.
    std::wstring keptPath;
    platform::FileHandle kept;
    bool opened = m_remover != nullptr && m_remover->TakeKept(keptPath, kept) && packet->Reuse(keptPath, kept, m_limit);
    if (!opened) {
        opened = packet->Open(m_limit);
    }
    {
        std::lock_guard guard(m_lock);
        m_spareOpening = nullptr;
        if (opened) {
            m_spare = packet;
        }
    }
    m_spareDone.notify_all();
    return opened;
}

void OnlineQueuePacketPool::DropSpare()
{
    OnlineQueuePacket* packet = nullptr;
    {
        std::unique_lock guard(m_lock);
        m_spareDone.wait(guard, [this] { return m_spareOpening == nullptr; });
        packet = m_spare;
        m_spare = nullptr;
    }
    if (packet != nullptr) {
        packet->Clear();
        Release(packet);
    }
}

bool OnlineQueuePacketPool::HasSpare() const
{
    std::lock_guard guard(m_lock);
    return m_spare != nullptr;
}

void OnlineQueuePacketPool::Release(OnlineQueuePacket* packet)
{
    std::lock_guard guard(m_lock);
    m_free.push_back(packet);
}

std::size_t OnlineQueuePacketPool::FreeCount() const
{
    // The spare is free: nobody holds it yet.
    std::lock_guard guard(m_lock);
    return m_free.size() + (m_spare != nullptr ? 1 : 0) + (m_spareOpening != nullptr ? 1 : 0);
}

std::uint64_t OnlineQueuePacketPool::GetNextNumber() const
{
    std::lock_guard guard(m_lock);
    return m_nextNumber;
}

void OnlineQueuePacketPool::SetNextNumber(std::uint64_t number)
{
    std::lock_guard guard(m_lock);
    m_nextNumber = number;
}
