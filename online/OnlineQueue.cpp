#include "online/OnlineQueue.hpp"

#include "online/OnlineQueueCfg.hpp"
#include "platform/FileHandle.hpp"
#include "platform/SystemError.hpp"
#include "platform/WideText.hpp"
#include "storage/FileSteps.hpp"
#include "storage/FileSystem.hpp"
#include "utils/FileUtils.hpp"
#include "utils/Logger.hpp"
#include "utils/ProgramPaths.hpp"
#include "utils/UtilsError.hpp"

#include <algorithm>
#include <cerrno>
#include <cwctype>
#include <filesystem>
#include <limits>

namespace {

constexpr const wchar_t* FILE_PACKET_NAME = L"file.packet.";
constexpr std::uint32_t REPORT_STOP_WAIT_MS = 5000;

std::wstring Lower(std::wstring_view text)
{
    std::wstring lower(text);
    for (wchar_t& c : lower) {
        c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    }
    return lower;
}

std::wstring FileNameOfPath(const std::wstring& path)
{
    const std::size_t slash = path.find_last_of(L"/\\");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

std::uint32_t ReadU32(const std::uint8_t* bytes)
{
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

// True when the file begins with the mark of a released packet (acknowledged before a crash).
bool IsReleasedPacketFile(const std::wstring& path)
{
    Win32File file;
    std::uint8_t first[4] = {};
    return file.Open(path, platform::GENERIC_READ, platform::FILE_SHARE_READ, platform::OPEN_EXISTING) &&
           file.Read(first, sizeof first) && ReadU32(first) == OnlineQueuePacketFile::RELEASED_MARK;
}

}  // namespace

std::uint64_t OnlineQueue::PacketNumber(std::wstring_view path)
{
    const std::size_t dot = path.rfind(L'.');
    if (dot == std::wstring_view::npos) {
        return NO_PACKET_NUMBER;
    }
    const std::wstring_view text = path.substr(dot + 1);
    if (text.empty() || text[0] < L'0' || text[0] > L'9') {
        return NO_PACKET_NUMBER;
    }
    std::uint64_t number = 0;
    for (const wchar_t c : text) {
        if (c < L'0' || c > L'9') {
            break;
        }
        const auto digit = static_cast<std::uint64_t>(c - L'0');
        if (number > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
            return NO_PACKET_NUMBER;
        }
        number = number * 10 + digit;
    }
    return number;
}

std::int64_t OnlineQueue::WholeRecordsLength(const std::wstring& path, std::uint64_t size)
{
    Win32File file;
    if (!file.Open(path, platform::GENERIC_READ, platform::FILE_SHARE_READ, platform::OPEN_EXISTING)) {
        return -1;
    }
    // Records are read in chunks; a record longer than what is left of a chunk is skipped by
    // seeking past it.
    constexpr std::size_t CHUNK = 1U << 16;
    // One buffer for every file of a start-up, made only as large as the files need.
    thread_local std::vector<std::uint8_t> chunk;
    if (chunk.size() < std::min<std::uint64_t>(CHUNK, size)) {
        chunk.resize(static_cast<std::size_t>(std::min<std::uint64_t>(CHUNK, size)));
    }
    std::uint64_t whole = 0;
    while (whole + 4 <= size) {
        const std::uint64_t left = size - whole;
        const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), left));
        if (!file.ReadAt(whole, chunk.data(), count)) {
            return -1;
        }
        std::size_t at = 0;
        bool progressed = false;
        while (at + 4 <= count) {
            const std::uint64_t next = whole + 4 + ReadU32(chunk.data() + at);
            if (next > size) {
                return static_cast<std::int64_t>(whole);
            }
            progressed = true;
            const std::uint64_t step = next - whole;
            whole = next;
            if (at + step > count) {
                break;
            }
            at += static_cast<std::size_t>(step);
        }
        if (!progressed) {
            break;
        }
    }
    return static_cast<std::int64_t>(whole);
}

OnlineQueue::OnlineQueue(bool dataLogger, const std::wstring& folder)
    : m_folder(folder.empty() ? JoinFolder(GetPaths().dataFolder, L"queue") : folder), m_dataLogger(dataLogger)
{
    const OnlineQueueCfg& cfg = GetOnlineQueueCfg();
    m_packetLimit = cfg.optimalPacket;
    const std::uint64_t periodMs = std::uint64_t{cfg.reportingInterval} * 1000;
    m_reportPeriodMs = static_cast<std::uint32_t>(std::min<std::uint64_t>(periodMs, INFINITE - 1));
    m_memoryPool = std::make_unique<OnlineQueuePacketPool>(true, dataLogger ? 0 : cfg.memoryPackets, L"mem.packet.",
                                                           m_packetLimit);
    AdoptFiles();
    m_reportTask.StartWithSignal([this](const StopSignal& stop) { ReportLoop(stop); });
    std::lock_guard guard(m_lock);
    NoteEmptyLocked();
    LogTotalsLocked();
}

OnlineQueue::~OnlineQueue()
{
    m_reportTask.Stop(REPORT_STOP_WAIT_MS);
    std::lock_guard sendGuard(m_sendLock);
    std::lock_guard fill(m_fillLock);
    std::lock_guard guard(m_lock);
    // The spare's file is empty: it goes, and its number stays unused.
    m_filePool->DropSpare();
    SpillToFiles();
}

void OnlineQueue::AdoptFiles()
{
    const OnlineQueueCfg& cfg = GetOnlineQueueCfg();
    std::vector<k6120::FindData> entries;
    k6120::ListDir(entries, m_folder, L"*");
    struct Entry {
        std::wstring path;
        std::uint64_t number;
        std::uint64_t size;
        bool isDir;
    };
    std::vector<Entry> list;
    list.reserve(entries.size());
    for (const k6120::FindData& entry : entries) {
        if (entry.name == L"." || entry.name == L"..") {
            continue;
        }
        list.push_back({JoinFolder(m_folder, entry.name), PacketNumber(entry.name), entry.size, entry.isDir});
    }
    std::stable_sort(list.begin(), list.end(), [](const Entry& a, const Entry& b) { return a.number < b.number; });
    const std::size_t fileCount = std::max<std::size_t>(cfg.filePackets, list.size());
    m_filePool = std::make_unique<OnlineQueuePacketPool>(false, fileCount, JoinFolder(m_folder, FILE_PACKET_NAME),
                                                         m_packetLimit, &m_remover, &m_cache);
    for (const Entry& entry : list) {
        if (!entry.isDir && Adopt(entry.path, entry.number, entry.size)) {
            continue;
        }
        try {
            utils::DeletePath(entry.path);
        } catch (const utils::UtilsError&) {
            // Logged by the error itself; the entry stays and is met again at the next start.
        }
    }
}

bool OnlineQueue::Adopt(const std::wstring& path, std::uint64_t number, std::uint64_t size)
{
    if (number == NO_PACKET_NUMBER || size == 0) {
        return false;
    }
    // A file left by an older program, or copied in, may be readable by anyone: queued readings are
    // the owner's and its group's only, here as in the files this program makes. A link is no
    // packet: writing its release mark would change the file it points to.
    const int modeCode = platform::SetRegularFileMode(platform::WideToUtf8(path), PACKET_FILE_MODE);
    if (modeCode == ELOOP || modeCode == EINVAL) {
        appLog.WriteFormatted(0, L"OnlineQueue: %s is no regular file", path);
        return false;
    }
    if (modeCode != 0) {
        appLog.WriteFormatted(0, L"OnlineQueue: %s keeps its access rights (%d %s)", path, modeCode,
                              platform::ErrnoText(modeCode));
    }
    // A file cut short by a power loss ends in part of a record: keep the whole records only.
    const std::int64_t whole = WholeRecordsLength(path, size);
    if (whole < 0) {
        // Not readable now: adopted by its size as it stands, never deleted for that.
        appLog.WriteFormatted(0, L"OnlineQueue: %s could not be checked for whole records", path);
    } else if (whole == 0 && IsReleasedPacketFile(path)) {
        // Acknowledged, but the program ended before it was deleted.
        return false;
    } else if (static_cast<std::uint64_t>(whole) != size) {
        std::error_code ec;
        std::filesystem::resize_file(std::filesystem::path(platform::WideToUtf8(path)),
                                     static_cast<std::uintmax_t>(whole), ec);
        appLog.WriteFormatted(0, L"OnlineQueue: %s cut from %llu to %lld bytes after its last whole record%s", path,
                              static_cast<unsigned long long>(size), static_cast<long long>(whole),
                              std::wstring(ec ? L" (failed)" : L""));
        // Even when the cut failed the packet reads only up to its size: the whole records.
        size = static_cast<std::uint64_t>(whole);
        if (size == 0) {
            return false;
        }
    }
    if (size > std::numeric_limits<std::uint32_t>::max()) {
        return false;
    }
    OnlineQueuePacket* packet = m_filePool->TakeNamed();
    if (packet == nullptr) {
        return false;
    }
    if (Lower(FileNameOfPath(path)) != Lower(FileNameOfPath(packet->GetName()))) {
        try {
            utils::MoveFile(path, packet->GetName());
        } catch (const utils::UtilsError&) {
            packet->SetName(path);
            m_filePool->SetNextNumber(number + 1);
        }
    }
    packet->SetSize(static_cast<std::uint32_t>(size));
    m_full.push_back(packet);
    m_fullCount.store(m_full.size(), std::memory_order_relaxed);
    return true;
}

OnlineQueuePacket* OnlineQueue::NewPacket(std::uint32_t recordSize)
{
    if (recordSize < m_packetLimit) {
        if (OnlineQueuePacket* packet = m_memoryPool->Take()) {
            return packet;
        }
    }
    // The spare's file is made already: its folder is there.
    if (OnlineQueuePacket* spare = m_filePool->TakeSpare()) {
        return spare;
    }
    if (k6120::EnsureDirCode(m_folder) != 0) {
        const int code = platform::LastErrno();
        appLog.WriteFormatted(0, L"OnlineQueue: could not create directory %s (%d %s)", m_folder, code,
                              platform::ErrnoText(code));
        return nullptr;
    }
    return m_filePool->Take();
}

void OnlineQueue::Push(std::span<const std::uint8_t> record)
{
    // An empty record is refused: it would read as a length prefix of nothing.
    if (record.empty()) {
        return;
    }
    if (PushLocked(record)) {
        // The next file packet's file is made here, outside the queue's lock, so that neither the
        // service's hand-out nor the next push waits for the file system.
        m_filePool->PrepareSpare();
    }
}

bool OnlineQueue::PushLocked(std::span<const std::uint8_t> record)
{
    const auto size = static_cast<std::uint32_t>(record.size());
    // Producers write one at a time under the fill lock; the queue lock is held only while the
    // packets change places, so writing a record into a file holds up no hand-out or release.
    std::lock_guard fill(m_fillLock);
    OnlineQueuePacket* packet = nullptr;
    {
        std::lock_guard guard(m_lock);
        m_bytesIn += size;
        // Released files wait for the packets to come (a record lost leaves it as it was).
        m_remover.SetQueueEmpty(false);
        packet = m_current != nullptr ? m_current : NextPacketLocked(size);
        if (packet == nullptr) {
            return false;
        }
    }
    for (;;) {
        // The current packet stays ours meanwhile: only a producer or a hand-out holding the
        // fill lock takes it out of the current slot.
        const int written = packet->Write(record);
        std::lock_guard guard(m_lock);
        if (written > 0) {
            m_currentSize = packet->Size();
            m_lostBytes = 0;
            m_lossThreshold = 0;
            // Records go to files: the next one will be wanted.
            return !packet->IsMemory();
        }
        m_full.push_back(packet);
        m_fullCount.store(m_full.size(), std::memory_order_relaxed);
        if (!packet->IsMemory() && m_full.size() > OPEN_FULL_FILES) {
            // Sent long after the others: opened again then.
            static_cast<OnlineQueuePacketFile*>(packet)->CloseFile();
        }
        m_current = nullptr;
        m_currentSize = 0;
        if (written < 0) {
            LoseLocked(size);
            NoteEmptyLocked();
            return false;
        }
        packet = NextPacketLocked(size);
        if (packet == nullptr) {
            return false;
        }
    }
}

OnlineQueuePacket* OnlineQueue::NextPacketLocked(std::uint32_t recordSize)
{
    m_current = NewPacket(recordSize);
    m_currentSize = 0;
    LogTotalsLocked();
    if (m_current == nullptr) {
        LoseLocked(recordSize);
        NoteEmptyLocked();
    }
    return m_current;
}

void OnlineQueue::LoseLocked(std::uint32_t bytes)
{
    m_lostBytes += bytes;
    m_lost = true;
    if (m_lostBytes >= m_lossThreshold) {
        appLog.WriteFormatted(0, L"OnlineQueue: memory lost %u bytes", m_lostBytes);
        if (m_lossThreshold == 0) {
            m_lossThreshold = LOSS_THRESHOLD_FIRST;
        } else if (m_lossThreshold < LOSS_THRESHOLD_DOUBLING_END) {
            m_lossThreshold *= 2;
        }
        m_lostBytes = 0;
    }
}

void OnlineQueue::ReleaseLocked(OnlineQueuePacket* packet)
{
    packet->Clear();
    (packet->IsMemory() ? *m_memoryPool : *m_filePool).Release(packet);
}

void OnlineQueue::PopFront(std::vector<std::uint8_t>& out, bool& noCurrent, bool& lost)
{
    std::uint64_t id = 0;
    PopFrontNumbered(out, noCurrent, lost, id);
}

void OnlineQueue::PopFrontNumbered(std::vector<std::uint8_t>& out, bool& noCurrent, bool& lost, std::uint64_t& id)
{
    out.clear();
    id = 0;
    std::lock_guard sendGuard(m_sendLock);
    OnlineQueuePacket* sending = nullptr;
    {
        std::unique_lock fill(m_fillLock, std::defer_lock);
        std::unique_lock guard(m_lock);
        if (m_sending == nullptr && m_full.empty() && m_currentSize > 0) {
            // The packet being filled goes out: after the record being written (fill lock before
            // the queue lock).
            guard.unlock();
            fill.lock();
            guard.lock();
        }
        if (m_sending == nullptr) {
            if (!m_full.empty()) {
                m_sending = m_full.front();
                m_full.pop_front();
                m_fullCount.store(m_full.size(), std::memory_order_relaxed);
                m_sendingId = m_nextSendingId++;
                if (appLog.IsEnabled(1)) {
                    appLog.WriteFormatted(1, L"OnlineQueue: pop front %s %u bytes", m_sending->GetName(),
                                          m_sending->Size());
                }
            } else if (fill.owns_lock() && m_current != nullptr && m_currentSize > 0) {
                m_sending = m_current;
                m_current = nullptr;
                m_currentSize = 0;
                m_sendingId = m_nextSendingId++;
                if (appLog.IsEnabled(1)) {
                    appLog.WriteFormatted(1, L"OnlineQueue: pop actual %s %u bytes", m_sending->GetName(),
                                          m_sending->Size());
                }
            }
        }
        noCurrent = m_current == nullptr;
        lost = m_lost;
        m_lost = false;
        sending = m_sending;
        id = m_sendingId;
    }
    if (sending == nullptr) {
        id = 0;
        return;
    }
    // Outside the queue lock: producers never touch a packet that left the current slot, and
    // a release waits for the send lock.
    if (!sending->Read(out)) {
        id = 0;
        return;
    }
    if (!out.empty()) {
        m_bytesOut.fetch_add(static_cast<std::uint32_t>(out.size()), std::memory_order_relaxed);
        return;
    }
    id = 0;
    std::lock_guard guard(m_lock);
    if (sending->Size() != 0) {
        LoseLocked(sending->Size());
    }
    ReleaseLocked(sending);
    m_sending = nullptr;
    m_sendingId = 0;
    NoteEmptyLocked();
}

void OnlineQueue::Return() { ReleaseSending(0); }

bool OnlineQueue::ReleaseSending(std::uint64_t packetId)
{
    std::lock_guard sendGuard(m_sendLock);
    OnlineQueuePacket* packet = nullptr;
    {
        std::lock_guard guard(m_lock);
        if (packetId != 0 && (m_sending == nullptr || m_sendingId != packetId)) {
            appLog.WriteFormatted(1, L"OnlineQueue: acknowledgement of packet %llu ignored (sending %llu)",
                                  static_cast<unsigned long long>(packetId),
                                  static_cast<unsigned long long>(m_sendingId));
            return false;
        }
        if (m_sending == nullptr) {
            return false;
        }
        if (appLog.IsEnabled(1)) {
            appLog.WriteFormatted(1, L"OnlineQueue: return %s", m_sending->GetName());
        }
        packet = m_sending;
        m_sending = nullptr;
        m_sendingId = 0;
        ++m_releasing;
    }
    // Marked and handed over without the queue lock: the send lock keeps every other hand-out and
    // release away, and the producers go on meanwhile.
    packet->Clear();
    std::lock_guard guard(m_lock);
    (packet->IsMemory() ? *m_memoryPool : *m_filePool).Release(packet);
    --m_releasing;
    NoteEmptyLocked();
    LogTotalsLocked();
    return true;
}

void OnlineQueue::PopFront(std::vector<std::uint8_t>& out, bool& noCurrent, bool& lost, std::uint64_t& packetId)
{
    // The id lock keeps the hand-out and its number together against a numbered Return from the
    // other service.
    std::lock_guard idGuard(m_idLock);
    PopFrontNumbered(out, noCurrent, lost, packetId);
}

bool OnlineQueue::Return(std::uint64_t packetId)
{
    if (packetId == 0) {
        appLog.WriteFormatted(1, L"OnlineQueue: acknowledgement of packet 0 ignored");
        return false;
    }
    std::lock_guard idGuard(m_idLock);
    return ReleaseSending(packetId);
}

bool OnlineQueue::IsSending(std::uint64_t packetId)
{
    std::lock_guard guard(m_lock);
    return packetId != 0 && m_sending != nullptr && m_sendingId == packetId;
}

void OnlineQueue::PrepareNext()
{
    // Under the send lock, as a hand-out: the full packets are no producer's any more.
    std::lock_guard sendGuard(m_sendLock);
    OnlineQueuePacket* next = nullptr;
    {
        std::lock_guard guard(m_lock);
        if (m_sending != nullptr || m_full.empty() || m_full.front()->Size() > READ_AHEAD_LIMIT) {
            return;
        }
        next = m_full.front();
    }
    // A failed read ahead leaves nothing behind: the hand-out reads the file as usual.
    next->ReadAhead();
}

bool OnlineQueue::HasData()
{
    std::lock_guard guard(m_lock);
    return m_sending != nullptr || !m_full.empty() || m_currentSize > 0;
}

std::uint64_t OnlineQueue::TotalSize() const
{
    std::lock_guard guard(m_lock);
    std::uint64_t total = 0;
    for (const OnlineQueuePacket* packet : m_full) {
        total += packet->Size();
    }
    return total + m_currentSize;
}

std::size_t OnlineQueue::FullCount() const
{
    // Without the queue lock: a producer that asks for it while it fills holds up no hand-out.
    return m_fullCount.load(std::memory_order_relaxed);
}

std::wstring OnlineQueue::TotalsText() const
{
    std::lock_guard guard(m_lock);
    return TotalsTextLocked();
}

std::wstring OnlineQueue::TotalsTextLocked() const
{
    const auto totalMem = static_cast<int>(m_memoryPool->Total());
    const auto totalFile = static_cast<int>(m_filePool ? m_filePool->Total() : 0);
    const int total = totalMem + totalFile;
    const int used = (m_sending != nullptr ? 1 : 0) + (m_current != nullptr ? 1 : 0) + static_cast<int>(m_full.size()) +
                     static_cast<int>(m_releasing);
    const auto freeMem = static_cast<int>(m_memoryPool->FreeCount());
    const auto freeFile = static_cast<int>(m_filePool ? m_filePool->FreeCount() : 0);
    const int free = freeMem + freeFile;
    const int total2 = used + free;
    return platform::FormatWide(
        L"OnlineQueue: totalMem = %d, totalFile = %d, total = %d, used = %d, freeMem = %d, freeFile = %d, "
        L"free = %d, total2 = %d, %s",
        totalMem, totalFile, total, used, freeMem, freeFile, free, total2,
        std::wstring(total == total2 ? L"ok" : L"error"));
}

void OnlineQueue::NoteEmptyLocked()
{
    m_remover.SetQueueEmpty(m_sending == nullptr && m_full.empty() && m_currentSize == 0 && m_releasing == 0);
}

void OnlineQueue::LogTotalsLocked() const
{
    // Formatted only when it is written: this runs for every packet taken and returned.
    if (!appLog.IsEnabled(0)) {
        return;
    }
    if (!appLog.IsEnabled(1)) {
        const std::size_t total = m_memoryPool->Total() + (m_filePool ? m_filePool->Total() : 0);
        const std::size_t used =
            (m_sending != nullptr ? 1 : 0) + (m_current != nullptr ? 1 : 0) + m_full.size() + m_releasing;
        const std::size_t free = m_memoryPool->FreeCount() + (m_filePool ? m_filePool->FreeCount() : 0);
        if (total == used + free) {
            return;
        }
    }
    const std::wstring text = TotalsTextLocked();
    const int level = text.ends_with(L"ok") ? 1 : 0;
    if (appLog.IsEnabled(level)) {
        appLog.WriteFormatted(level, text);
    }
}

void OnlineQueue::ReportLoop(const StopSignal& stop)
{
    while (stop.KeepRunning()) {
        std::uint32_t in = 0;
        std::uint32_t out = 0;
        {
            std::lock_guard guard(m_lock);
            in = m_bytesIn;
            m_bytesIn = 0;
            out = m_bytesOut.exchange(0, std::memory_order_relaxed);
        }
        appLog.WriteFormatted(0, L"OnlineQueue: bytes in = %d, bytes out = %d", static_cast<int>(in),
                              static_cast<int>(out));
        stop.WaitForStop(m_reportPeriodMs);
    }
}

void OnlineQueue::SpillToFiles()
{
    // Queue order: the unacknowledged packet, the full packets oldest first, the one being filled.
    std::vector<OnlineQueuePacket*> order;
    if (m_sending != nullptr) {
        order.push_back(m_sending);
    }
    order.insert(order.end(), m_full.begin(), m_full.end());
    if (m_current != nullptr) {
        order.push_back(m_current);
    }
    m_sending = nullptr;
    m_current = nullptr;
    m_currentSize = 0;
    m_full.clear();
    m_fullCount.store(0, std::memory_order_relaxed);
    if (order.empty()) {
        return;
    }
    // Numbered after every file of this run, so the next start, which sorts by number, sends
    // them in this order and after nothing else.
    std::uint64_t next = m_filePool->GetNextNumber();
    for (const OnlineQueuePacket* packet : order) {
        const std::uint64_t number = PacketNumber(packet->GetName());
        if (!packet->IsMemory() && number != NO_PACKET_NUMBER && number >= next) {
            next = number + 1;
        }
    }
    if (k6120::EnsureDirCode(m_folder) != 0) {
        appLog.WriteFormatted(0, L"OnlineQueue: could not create directory %s, %u packets lost", m_folder,
                              static_cast<unsigned>(order.size()));
        return;
    }
    // File packets already hold their place when they come in number order before every memory
    // packet; otherwise all are numbered again in queue order.
    bool renumberFiles = false;
    bool memorySeen = false;
    std::uint64_t lastFileNumber = 0;
    bool anyFile = false;
    for (const OnlineQueuePacket* packet : order) {
        if (packet->IsMemory()) {
            memorySeen = true;
            continue;
        }
        const std::uint64_t number = PacketNumber(packet->GetName());
        if (memorySeen || number == NO_PACKET_NUMBER || (anyFile && number <= lastFileNumber)) {
            renumberFiles = true;
        }
        anyFile = true;
        lastFileNumber = number;
    }
    std::vector<std::uint8_t> bytes;
    for (OnlineQueuePacket* packet : order) {
        if (packet->Size() == 0) {
            ReleaseLocked(packet);
            continue;
        }
        if (!packet->IsMemory()) {
            auto* file = static_cast<OnlineQueuePacketFile*>(packet);
            file->CloseFile();
            // Cut to what the packet holds: a failed last write may have left part of a record.
            std::error_code ec;
            std::filesystem::resize_file(std::filesystem::path(platform::WideToUtf8(packet->GetName())),
                                         packet->Size(), ec);
            if (!renumberFiles) {
                continue;
            }
            const std::wstring target = JoinFolder(m_folder, FILE_PACKET_NAME + std::to_wstring(next++));
            try {
                utils::MoveFile(packet->GetName(), target);
            } catch (const utils::UtilsError&) {
                appLog.WriteFormatted(0, L"OnlineQueue: %s kept under its name", packet->GetName());
            }
            continue;
        }
        const std::wstring target = JoinFolder(m_folder, FILE_PACKET_NAME + std::to_wstring(next++));
        // A memory packet goes to a file of a name without a number first, so a power loss in the
        // middle leaves nothing that would be sent cut short.
        const std::wstring part = target + L".part";
        Win32File file;
        bool written = packet->Read(bytes) &&
                       file.Open(part, platform::GENERIC_WRITE, 0, platform::CREATE_ALWAYS, PACKET_FILE_MODE) &&
                       file.Write(bytes.data(), bytes.size()) && file.Flush();
        file.Close();
        if (written) {
            try {
                utils::MoveFile(part, target);
            } catch (const utils::UtilsError&) {
                written = false;
            }
        }
        if (written) {
            appLog.WriteFormatted(0, L"OnlineQueue: %s written to %s", packet->GetName(), target);
        } else {
            appLog.WriteFormatted(0, L"OnlineQueue: %s lost, %u bytes could not be written", packet->GetName(),
                                  packet->Size());
            std::remove(platform::WideToUtf8(part).c_str());
        }
        packet->Clear();
    }
}
