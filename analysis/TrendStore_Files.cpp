#include "analysis/TrendStore.hpp"

#include "instrument/InstrumentConfig.hpp"
#include "platform/FileReplace.hpp"
#include "platform/WideText.hpp"
#include "storage/DirIterator.hpp"
#include "storage/FileErrorCode.hpp"
#include "storage/FileSystem.hpp"
#include "storage/FileTimes.hpp"
#include "storage/Stream.hpp"
#include "storage/StreamChunk.hpp"
#include "utils/FileUtils.hpp"
#include "utils/ProgramPaths.hpp"
#include "utils/UtilsError.hpp"

#include <algorithm>
#include <limits>
#include <mutex>

// Backup file, little-endian, every block a chunk whose u32 length counts itself:
//
//   offset  size  field
//   0       4     u32 total length = 416 + sum of the window chunk lengths
//   4       354   the point's value block (its own chunk)
//   358     54    interval chunk:
//                   0 u32 54, 4 u64 begin, 12 u64 end, 20 u32 cnt, 24 f64 sum (DBL_MAX: no
//                   value yet), 32 f64 minimum, 40 f64 maximum, 48 u8 completed, 49 u8 started,
//                   50 u32 num_samples
//   412     4     u32 window count (3)
//   416     ...   window chunks, fine to coarse:
//                   0 u32 25 + 57 n, 4 u64 begin, 12 u64 end, 20 u32 n,
//                   24 n results of 57 bytes (oldest first), 24 + 57 n u8 full
//
// Readers stop at each chunk's end (missing fields keep their empty values) and skip what a
// chunk holds beyond the known fields, so a fourth window is ignored.
namespace SignalAnalysis {

using k6120::LongTermAverage;
using k6120::StreamChunkReader;
using k6120::StreamChunkWriter;
using platform::FileTime;

namespace {

constexpr std::uint32_t INTERVAL_CHUNK_SIZE = 54;
constexpr std::uint32_t WINDOW_CHUNK_BASE = 25;
constexpr std::uint32_t BACKUP_BASE = 416;
constexpr std::uint32_t WINDOW_COUNT = 3;
// The smallest stored result: a chunk of its length field alone.
constexpr std::uint32_t MIN_RESULT_BYTES = 4;

std::uint64_t WindowChunkSize(const TrendWindow& w)
{
    return WINDOW_CHUNK_BASE + static_cast<std::uint64_t>(LongTermAverage::SerializedSize) * w.Samples().size();
}

bool ReadFlag(StreamChunkReader& r, bool& flag)
{
    std::uint8_t byte = flag ? 1 : 0;
    if (!r.ReadValue(byte)) {
        return false;
    }
    flag = byte != 0;
    return true;
}

std::wstring WithoutSeparators(std::wstring text)
{
    std::replace_if(text.begin(), text.end(), [](wchar_t c) { return c == L'/' || c == L'\\' || c == L'\0'; }, L'_');
    return text;
}

}  // namespace

// ---- load and save -------------------------------------------------------------------------

void TrendStore::LoadBackup()
{
    auto& settings = instrumentConfig.longTermAvg;
    if (!k6120::PathExists(m_name)) {
        m_createTrend = settings.createTrend;
        return;
    }
    // One store with a history is enough to know that the installation has one.
    settings.createTrend = false;
    std::vector<std::uint8_t> bytes;
    if (!utils::ReadWholeFile(m_name, bytes, TREND_MAX_BACKUP_BYTES)) {
        appLog.WriteFormatted(0, L"TrendStore::LoadBackup: %s cannot be read, starting empty", m_name);
        return;
    }
    k6120::StreamMem stream;
    stream.Attach(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    if (!ReadBackup(stream)) {
        appLog.WriteFormatted(0, L"TrendStore::LoadBackup: %s is damaged (error %d), starting empty", m_name,
                              stream.error);
        Reset();
    }
}

bool TrendStore::ReadBackup(k6120::Stream& stream)
{
    StreamChunkReader outer;
    if (!outer.Begin(stream) || !outer.ReadNested([&](k6120::Stream& s) { return m_point->Read(s); }) ||
        !outer.ReadNested([&](k6120::Stream& s) { return ReadInterval(s); })) {
        return false;
    }
    std::uint32_t count = 0;
    if (!outer.ReadValue(count)) {
        return false;
    }
    for (std::uint32_t i = 0; i < std::min(count, WINDOW_COUNT); ++i) {
        if (!outer.ReadNested([&](k6120::Stream& s) { return ReadWindow(s, m_windows[i]); })) {
            return false;
        }
    }
    return outer.End();
}

bool TrendStore::ReadInterval(k6120::Stream& stream)
{
    TrendInterval& in = m_interval;
    StreamChunkReader r;
    return r.Begin(stream) && r.ReadValue(in.begin.ticks) && r.ReadValue(in.end.ticks) && r.ReadValue(in.cnt) &&
           r.ReadValue(in.sum) && r.ReadValue(in.minimum) && r.ReadValue(in.maximum) && ReadFlag(r, in.completed) &&
           ReadFlag(r, in.started) && r.ReadValue(in.numSamples) && r.End();
}

bool TrendStore::ReadWindow(k6120::Stream& stream, TrendWindow& window)
{
    FileTime begin = window.Begin();
    FileTime end = window.End();
    bool full = window.Full();
    std::uint32_t n = 0;
    StreamChunkReader r;
    if (!r.Begin(stream) || !r.ReadValue(begin.ticks) || !r.ReadValue(end.ticks) || !r.ReadValue(n)) {
        return false;
    }
    // Each stored result takes at least its length field: a count beyond that is damage, not
    // a reason to make millions of empty results.
    const std::int64_t position = stream.Position();
    const std::int64_t remaining = std::max<std::int64_t>(0, r.EndPosition() - position);
    if (position < 0 || n > remaining / MIN_RESULT_BYTES) {
        stream.error = k6120::FileErrorCode::StructSizeError;
        return false;
    }
    std::deque<LongTermAverage> samples;
    for (std::uint32_t i = 0; i < n; ++i) {
        LongTermAverage result;
        if (!r.ReadNested([&](k6120::Stream& s) { return result.Read(s); })) {
            return false;
        }
        samples.push_back(result);
    }
    if (!ReadFlag(r, full) || !r.End()) {
        return false;
    }
    window.Restore(begin, end, full, std::move(samples));
    return true;
}

bool TrendStore::WriteBackup(k6120::Stream& stream) const
{
    std::uint64_t total = BACKUP_BASE;
    for (const auto& w : m_windows) {
        total += WindowChunkSize(w);
    }
    if (total > std::numeric_limits<std::uint32_t>::max()) {
        stream.error = k6120::FileErrorCode::StructSizeError;
        return false;
    }
    StreamChunkWriter outer;
    if (!outer.Begin(stream, static_cast<std::uint32_t>(total)) || !m_point->Write(stream) || !WriteInterval(stream) ||
        !outer.WriteValue(WINDOW_COUNT)) {
        return false;
    }
    for (const auto& w : m_windows) {
        if (!WriteWindow(stream, w)) {
            return false;
        }
    }
    return outer.End();
}

bool TrendStore::WriteInterval(k6120::Stream& stream) const
{
    const TrendInterval& in = m_interval;
    StreamChunkWriter w;
    return w.Begin(stream, INTERVAL_CHUNK_SIZE) && w.WriteValue(in.begin.ticks) && w.WriteValue(in.end.ticks) &&
           w.WriteValue(in.cnt) && w.WriteValue(in.sum) && w.WriteValue(in.minimum) && w.WriteValue(in.maximum) &&
           w.WriteValue(static_cast<std::uint8_t>(in.completed ? 1 : 0)) &&
           w.WriteValue(static_cast<std::uint8_t>(in.started ? 1 : 0)) && w.WriteValue(in.numSamples) && w.End();
}

bool TrendStore::WriteWindow(k6120::Stream& stream, const TrendWindow& window) const
{
    StreamChunkWriter w;
    const auto n = static_cast<std::uint32_t>(window.Samples().size());
    if (!w.Begin(stream, static_cast<std::uint32_t>(WindowChunkSize(window))) || !w.WriteValue(window.Begin().ticks) ||
        !w.WriteValue(window.End().ticks) || !w.WriteValue(n)) {
        return false;
    }
    for (const auto& s : window.Samples()) {
        if (!s.Write(stream)) {
            return false;
        }
    }
    return w.WriteValue(static_cast<std::uint8_t>(window.Full() ? 1 : 0)) && w.End();
}

// The whole backup is made in memory, then replaces the file through a synced temporary file
// and a rename: a crash or a full disc leaves the previous backup, never a short one.
bool TrendStore::SaveBackup()
{
    std::vector<std::uint8_t> bytes;
    std::uint64_t total = BACKUP_BASE;
    for (const auto& w : m_windows) {
        total += WindowChunkSize(w);
    }
    bytes.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(total, std::numeric_limits<std::uint32_t>::max())));
    k6120::StreamMem stream;
    stream.AttachVector(&bytes);
    if (!WriteBackup(stream)) {
        appLog.LogOncePerHour(0, L"TrendStore::SaveBackup: " + m_name + L": the backup could not be made");
        return false;
    }
    stream.Detach();
    const std::error_code ec = platform::ReplaceFileContents(platform::WideToUtf8(m_name), bytes, false);
    if (ec) {
        appLog.LogOncePerHour(0, L"TrendStore::SaveBackup: " + m_name + L": " + platform::Utf8ToWide(ec.message()));
        return false;
    }
    return true;
}

// ---- names and purge -----------------------------------------------------------------------

std::wstring BuildTrendFileName(const std::wstring& name, int pointId, int channel, const std::wstring& kind)
{
    static std::mutex folderLock;
    const std::wstring folder = GetAveragingPath();
    {
        const std::lock_guard<std::mutex> lock(folderLock);
        try {
            utils::CreateDirectories(folder);
        } catch (const utils::UtilsError&) {
            // Logged by the error itself; the backup save will report again.
        }
    }
    return JoinFolder(folder, WithoutSeparators(name) + L"_id" + std::to_wstring(pointId) + L"_ch" +
                                  std::to_wstring(channel) + L"_" + WithoutSeparators(kind) + L".bck");
}

void PurgeTrendFiles(const std::wstring& keep) { PurgeTrendFolder(GetAveragingPath(), keep, k6120::GetLocalFileTime()); }

void PurgeTrendFolder(const std::wstring& folder, const std::wstring& keep, FileTime now)
{
    k6120::DirIterator it(folder);
    while (it.Next()) {
        if (it.Name().find(keep) != std::wstring::npos) {
            continue;
        }
        FileTime written;
        Tools::GetFileLocalTime(it.Path(), written);
        if (now > written && now.ticks - written.ticks > TREND_PURGE_AGE) {
            try {
                utils::DeletePath(it.Path());
            } catch (const utils::UtilsError&) {
                // Logged by the error; the walk goes on.
            }
        }
    }
    if (!folder.empty() && k6120::PathExists(folder) && k6120::IsDirEmpty(folder)) {
        try {
            utils::DeletePath(folder);
        } catch (const utils::UtilsError&) {
        }
    }
}

}  // namespace SignalAnalysis
