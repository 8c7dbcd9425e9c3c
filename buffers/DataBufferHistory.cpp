/*
 * Indexes the blocks of a buffer's data file in memory and writes the header and records that
 * introduce a block. A scan walks the file from its start, carrying settings and channel records
 * forward from block to block, and leaves one entry per block. The time queries then run binary
 * searches over those entries, so they depend on strictly rising time stamps. Bulk data stays in
 * the file: an entry holds its offset, and BlockReader fetches the bytes later. The writer leaves
 * out records equal to the previous block's, which is why a block can only be understood after
 * those before it.
 */
#include "buffers/DataBufferHistory.hpp"

#include "storage/FileErrorCode.hpp"
#include "storage/Stream.hpp"

#include <algorithm>

namespace k6120 {

utils::Hook<void(const DataCellTypeParam&, HistoryKind&)> DescribeHistoryKind;

SharedSettings::SharedSettings()
{
    // Built once and shared by default-constructed objects, so creating an empty entry does not
    // allocate a settings record.
    static const auto defaults = std::make_shared<const DataCellTypeParam>();
    m_record = defaults;
}

SharedSettings::SharedSettings(const DataCellTypeParam& settings)
    : m_record(std::make_shared<const DataCellTypeParam>(settings))
{
}

SharedSettings& SharedSettings::operator=(const DataCellTypeParam& settings)
{
    // Installs a new record instead of changing the old one, which other entries may still share.
    m_record = std::make_shared<const DataCellTypeParam>(settings);
    return *this;
}

HistoryKind GetHistoryKind(const DataCellTypeParam& settings)
{
    // The settings' own kind queries (through the underlying kind of density and min/max); a
    // registered hook may still override them.
    HistoryKind kind;
    kind.channelCount = settings.GetChannelCount();
    kind.dcKind = settings.IsDcKind();
    kind.binaryInput = settings.IsBinaryInputKind();
    kind.speedKind = settings.IsSpeedKind();
    // The hook receives the fields already filled in, so it needs to change only those it
    // overrides.
    if (auto describe = DescribeHistoryKind.Get())
        describe(settings, kind);
    return kind;
}

// For a kind that gives 0, the scan keeps the data part's offset and no values; a binary input
// still keeps its one byte.
std::int32_t ValuesPerHistoryBlock(std::int32_t typeId)
{
    switch (typeId) {
    case 1: case 6: case 12: case 15: case 17: case 20: case 21: case 26: case 50: case 51: case 53:
        return 1;
    case 10: case 16: case 27: case 33:
        return 2;
    case 24:
        return 3;
    default:
        return 0;
    }
}

std::int32_t RecordChannelCount(const DataCellTypeParam& settings, const HistoryKind& kind)
{
    if (kind.speedKind || kind.binaryInput || settings.dataType == 26)
        return 0;
    // Other channel counts store no channel records at all: a count of 3 gives 0, not 2.
    return (kind.channelCount == 1 || kind.channelCount == 2) ? kind.channelCount : 0;
}

namespace {

// Writes one channel record and adds its length to `written`, measured from the stream positions
// before and after. A channel missing from the set-up is first created with default values, so
// `channels` may grow.
bool WriteChannel(Stream& stream, ChannelSetup& channels, std::size_t index, bool dcKind,
    std::uint32_t& written)
{
    const std::int64_t before = stream.Position();
    bool ok = false;
    if (dcKind) {
        if (channels.dcChannels.size() <= index)
            channels.dcChannels.resize(index + 1);
        ok = channels.dcChannels[index].Write(stream);
    } else {
        if (channels.sensors.size() <= index)
            channels.sensors.resize(index + 1);
        ok = channels.sensors[index].Write(stream);
    }
    const std::int64_t after = stream.Position();
    // The positions are checked before the subtraction, because a negative difference would turn
    // into a huge unsigned count.
    if (!ok || before < 0 || after < before)
        return false;
    written += static_cast<std::uint32_t>(after - before);
    return true;
}

bool ChannelDiffers(const ChannelSetup& now, const ChannelSetup& before, std::size_t index, bool dcKind)
{
    if (dcKind) {
        // A channel missing on either side counts as different, so its record is written rather
        // than assumed known.
        if (index >= now.dcChannels.size() || index >= before.dcChannels.size())
            return true;
        return !now.dcChannels[index].Equals(before.dcChannels[index]);
    }
    if (index >= now.sensors.size() || index >= before.sensors.size())
        return true;
    return !now.sensors[index].Equals(before.sensors[index]);
}

}  // namespace

bool WriteDataBlock(Stream& stream, BlockHeader& header, const DataCellTypeParam& settings,
    ChannelSetup& channels, const BlockEntry* previous, std::uint32_t& written)
{
    written = 0;
    // The one-byte copy saturates: 300 averages are stored here as 255, while `averages` keeps
    // 300.
    header.averagesShort = static_cast<std::uint8_t>(std::clamp(header.averages, 0, 255));
    const HistoryKind kind = GetHistoryKind(settings);
    const std::int32_t records = RecordChannelCount(settings, kind);
    // Flags for the settings, channel 1 and channel 2, in that order. They must be settled before
    // the header is written, since the header carries them and a reader uses them to know which
    // records come next.
    std::uint8_t follows[3] = {1, 0, 0};
    if (previous == nullptr) {
        // Without a previous block there is nothing to inherit, so the settings and each channel
        // record of the kind are written.
        follows[1] = records > 0 ? 1 : 0;
        follows[2] = records == 2 ? 1 : 0;
    } else {
        follows[0] = settings.IsSameDefinition(previous->settings.Get()) ? 0 : 1;
        for (std::int32_t i = 0; i < records; ++i)
            follows[i + 1] = ChannelDiffers(channels, previous->channels, static_cast<std::size_t>(i), kind.dcKind) ? 1 : 0;
    }
    header.settingsFollow = follows[0];
    header.channel1Follows = follows[1];
    header.channel2Follows = follows[2];
    if (!header.Write(stream))
        return false;
    written = BLOCK_HEADER_SIZE;
    if (follows[0] != 0) {
        DataCellTypeParam copy = settings;  // Write refreshes the record's legacy copies
        if (!copy.Write(stream))
            return false;
        written += copy.GetStoredSize();
    }
    // Flags beyond the kind's record count are still 0, so the loop can run over both channels.
    for (std::size_t i = 0; i < 2; ++i) {
        if (follows[i + 1] != 0 && !WriteChannel(stream, channels, i, kind.dcKind, written))
            return false;
    }
    return true;
}

bool ReadBlockHeader(Stream& stream, BlockHeader& header, DataCellTypeParam& settings)
{
    if (!header.Read(stream))
        return false;
    // Also false when the header was read but no settings follow it; `header` is filled in that
    // case.
    return header.settingsFollow != 0 && settings.Read(stream);
}

void DataBufferHistory::SetProgress(std::uint64_t position)
{
    std::lock_guard<std::mutex> guard(m_progressLock);
    m_scanPosition = position;
}

std::uint32_t DataBufferHistory::Progress() const
{
    std::lock_guard<std::mutex> guard(m_progressLock);
    // The divisor is at least 1: Clear sets it to 1 and a scan stores 1 for an empty file.
    // Position 50 of 200 bytes gives 25.
    return static_cast<std::uint32_t>(m_scanPosition * 100 / m_fileSize);
}

void DataBufferHistory::Clear()
{
    m_entries.clear();
    m_found = false;
    m_foundIndex = -1;
    m_lower = -1;
    m_upper = 0;
    m_scanEnd = ScanEnd::Complete;
    m_goodEnd = 0;
    std::lock_guard<std::mutex> guard(m_progressLock);
    m_scanPosition = 0;
    m_fileSize = 1;
}

void DataBufferHistory::AssignFrom(const DataBufferHistory& other)
{
    if (&other == this)
        return;
    m_entries = other.m_entries;
    m_found = other.m_found;
    m_foundIndex = other.m_foundIndex;
    m_lower = other.m_lower;
    m_upper = other.m_upper;
    m_scanEnd = other.m_scanEnd;
    m_goodEnd = other.m_goodEnd;
    std::uint64_t position = 0;
    std::uint64_t size = 1;
    {
        // The other history's lock is released before this one's is taken. Holding both could
        // deadlock two histories that are being assigned to each other.
        std::lock_guard<std::mutex> guard(other.m_progressLock);
        position = other.m_scanPosition;
        size = other.m_fileSize;
    }
    std::lock_guard<std::mutex> guard(m_progressLock);
    m_scanPosition = position;
    m_fileSize = size;
}

void DataBufferHistory::RemoveLast()
{
    if (m_entries.empty())
        return;
    m_entries.pop_back();
    // A search result may name the removed entry; searches start again.
    m_found = false;
    m_foundIndex = -1;
    m_lower = -1;
    m_upper = 0;
}

namespace {

// Skips `count` bytes that the caller knows are in the stream. Short skips are read into a
// scratch buffer instead: seeking a buffered file stream drops its read-ahead, so a scan of
// small blocks would pay a system call per block.
bool SkipBytes(Stream& stream, std::int64_t count, std::vector<std::uint8_t>& scratch)
{
    constexpr std::int64_t READ_LIMIT = 64 * 1024;
    if (count <= 0)
        return true;
    // At most 65536 bytes are read into the scratch buffer and anything longer is sought over, so
    // the count below also fits 32 bits.
    if (count > READ_LIMIT)
        return stream.SeekCurrent(count);
    scratch.resize(static_cast<std::size_t>(count));
    return stream.Read(scratch.data(), static_cast<std::uint32_t>(count));
}

}  // namespace

bool DataBufferHistory::ReadDataPart(Stream& stream, BlockEntry& entry, const HistoryKind& kind,
    std::int32_t values, std::int64_t fileSize)
{
    // Every count from the file is checked against the bytes left before it drives a read.
    const std::int64_t position = stream.Position();
    const std::int32_t bytes = entry.header.dataBytes;
    // Comparing with the bytes left, instead of adding to the position, also rejects a position
    // already past the file's end.
    if (position < 0 || bytes < 0 || bytes > fileSize - position)
        return false;
    entry.dataOffset = position;
    if (values > 0) {
        // The entry is reused from block to block, so the previous block's values are replaced
        // with zeros first.
        entry.values.assign(static_cast<std::size_t>(values), 0.0);
        std::int32_t remaining = bytes;
        // With 3 expected values and 20 bytes, two values are read, the third stays 0 and the
        // remaining 4 bytes are skipped.
        for (std::int32_t i = 0; i < values && remaining >= 8; ++i, remaining -= 8) {
            if (!stream.Read(&entry.values[static_cast<std::size_t>(i)], 8))
                return false;
        }
        // Values past a shorter data part stay 0; bytes past the last value are skipped.
        return SkipBytes(stream, remaining, m_skipBytes);
    }
    if (kind.binaryInput) {
        if (bytes < 1 || !stream.Read(&entry.binaryValue, 1))
            return false;
        return SkipBytes(stream, bytes - 1, m_skipBytes);
    }
    return SkipBytes(stream, bytes, m_skipBytes);
}

bool DataBufferHistory::Scan(Stream& stream, const DataCellTypeParam& settings,
    const ChannelSetup& channels, std::uint32_t pointId)
{
    return ScanBlocks(stream, settings, channels, pointId, true);
}

bool DataBufferHistory::FindGoodEnd(Stream& stream, const DataCellTypeParam& settings,
    const ChannelSetup& channels, std::uint32_t pointId)
{
    return ScanBlocks(stream, settings, channels, pointId, false);
}

// Reads block after block into one working entry. Fields that a block does not store keep what the
// preceding block left there, and a copy of the entry joins the history. A file that ends inside a
// header still counts as success, since the blocks before it are whole; a bad header, record or
// data part ends the scan as damaged and returns false.
bool DataBufferHistory::ScanBlocks(Stream& stream, const DataCellTypeParam& settings,
    const ChannelSetup& channels, std::uint32_t pointId, bool keepEntries)
{
    // Also resets the scan end to Complete and the good end to 0, which the loop relies on when it
    // stops at the exact end of the file.
    Clear();
    const HistoryKind kind = GetHistoryKind(settings);
    // The channel records a block carries follow the settings it was stored with (its own, or
    // the last stored before it), not the caller's: a setting changed since (a spectrum made
    // two-sided, an overall entered by hand) leaves the older blocks as they were written.
    std::int32_t records = RecordChannelCount(settings, kind);
    const std::int32_t values = ValuesPerHistoryBlock(settings.dataType);

    BlockEntry working;
    working.header.Init();
    working.settings = settings;
    working.channels = channels;
    // Stored settings are read over this copy (as over the caller's settings at first); the
    // entries share each record read until the next one.
    DataCellTypeParam record = settings;

    const std::int64_t fileSize = stream.Size();
    {
        std::lock_guard<std::mutex> guard(m_progressLock);
        m_fileSize = fileSize > 0 ? static_cast<std::uint64_t>(fileSize) : 1;
    }
    if (fileSize < 0 || !stream.SeekBegin(0)) {
        m_scanEnd = ScanEnd::Damaged;
        return false;
    }
    bool unsorted = false;
    std::int64_t offset = 0;
    std::int64_t plainBytes = 0;  // header and data bytes of the blocks read, records left out
    for (;;) {
        const std::int64_t left = fileSize - offset;
        if (left == 0)
            break;
        if (left < BLOCK_HEADER_SIZE) {
            m_scanEnd = ScanEnd::CutHeader;
            break;
        }
        working.blockOffset = offset;
        bool good = working.header.Read(stream);
        // Takes the larger of the two counts: averages 0 with a short copy of 40 becomes 40, while
        // 300 with the saturated 255 stays 300.
        if (good && working.header.averagesShort > working.header.averages)
            working.header.averages = working.header.averagesShort;
        // A block of another point is treated as damage, as is a settings record of another data
        // type below.
        good = good && working.header.pointId == pointId;
        if (good && working.header.settingsFollow != 0) {
            good = record.Read(stream) && record.dataType == settings.dataType;
            if (good) {
                // Makes a new shared record, so entries already stored keep the older settings.
                // The record count is renewed at once because it decides which channel records
                // follow in this very block.
                working.settings = record;
                records = RecordChannelCount(record, GetHistoryKind(record));
            }
        }
        for (std::int32_t i = 0; good && i < records; ++i) {
            const std::uint8_t follows = i == 0 ? working.header.channel1Follows : working.header.channel2Follows;
            // No record is stored for this channel, so the one from an earlier block, or the
            // caller's, stays in force.
            if (follows == 0)
                continue;
            const auto index = static_cast<std::size_t>(i);
            if (kind.dcKind) {
                if (working.channels.dcChannels.size() <= index)
                    working.channels.dcChannels.resize(index + 1);
                good = working.channels.dcChannels[index].Read(stream);
            } else {
                if (working.channels.sensors.size() <= index)
                    working.channels.sensors.resize(index + 1);
                good = working.channels.sensors[index].Read(stream);
            }
        }
        good = good && ReadDataPart(stream, working, kind, values, fileSize);
        if (!good) {
            m_scanEnd = ScanEnd::Damaged;
            return false;
        }
        offset = stream.Position();
        // Moves only after a whole block has been read, so after damage it still marks the end of
        // the last good one.
        m_goodEnd = offset;
        SetProgress(static_cast<std::uint64_t>(offset));
        if (!keepEntries)
            continue;
        // An equal stamp counts as unsorted too, because SortByTime also pulls duplicates apart.
        if (!m_entries.empty() && working.header.timeStamp <= m_entries.back().header.timeStamp)
            unsorted = true;
        plainBytes += BLOCK_HEADER_SIZE + working.header.dataBytes;
        // Must come before the push: the estimate counts the working block as already read, and
        // reserving here avoids the vector's own growth step.
        if (m_entries.size() == m_entries.capacity())
            ReserveForRest(offset, plainBytes, fileSize);
        m_entries.push_back(working);
    }
    if (unsorted)
        SortByTime();
    return true;
}

void DataBufferHistory::ReserveForRest(std::int64_t scanned, std::int64_t plainBytes, std::int64_t fileSize)
{
    // Entries are large; growing the vector by doubling moves every entry again and again. The
    // blocks read so far give an average size, and the rest of the file at that size the count
    // still to come. The average leaves out settings and channel records: the first block always
    // carries them and most later ones none, so counting them would make the first estimate far
    // too small. A block is never shorter than its header, which bounds the estimate.
    const std::size_t have = m_entries.size() + 1;
    const std::int64_t average =
        std::max<std::int64_t>(plainBytes / static_cast<std::int64_t>(have), static_cast<std::int64_t>(BLOCK_HEADER_SIZE));
    const auto more = static_cast<std::size_t>(std::max<std::int64_t>(fileSize - scanned, 0) / average);
    // If the first block has 869 data bytes, the average is 131 + 869 = 1000; with 50000 bytes
    // left that gives 50 more blocks and a reserve of 1 + 50 + 0 + 16 = 67. The extra 16 also
    // guarantee room for the pending push when no bytes are left.
    m_entries.reserve(have + more + have / 8 + 16);
}

void DataBufferHistory::SortByTime()
{
    std::sort(m_entries.begin(), m_entries.end(), [](const BlockEntry& a, const BlockEntry& b) {
        return a.header.timeStamp < b.header.timeStamp;
    });
    // Equal stamps become one tick apart, so an exact time names exactly one block.
    for (std::size_t i = 1; i < m_entries.size(); ++i) {
        // Compares with the stamp already adjusted, so a shift carries on: 5, 5, 6 becomes 5, 6,
        // 7. Only the entries in memory change.
        if (m_entries[i].header.timeStamp <= m_entries[i - 1].header.timeStamp)
            m_entries[i].header.timeStamp = m_entries[i - 1].header.timeStamp + 1;
    }
}

// Binary search for an exact time. A hit sets only the found index and a miss sets only the
// neighbours, so ask Found() before using either.
void DataBufferHistory::Find(std::uint64_t time)
{
    std::int32_t low = 0;
    std::int32_t high = static_cast<std::int32_t>(m_entries.size()) - 1;
    while (high >= low) {
        const std::int32_t mid = (low + high) / 2;
        const std::uint64_t at = m_entries[static_cast<std::size_t>(mid)].header.timeStamp;
        if (at > time) {
            high = mid - 1;
        } else if (at < time) {
            low = mid + 1;
        } else {
            m_found = true;
            m_foundIndex = mid;
            return;
        }
    }
    m_found = false;
    // The bounds have crossed, so they enclose the gap. With stamps 10, 20, 30 and time 25 the
    // lower neighbour is 1 and the upper 2. Before the first entry the lower one is -1; past the
    // last, the upper one equals the count.
    m_lower = high;
    m_upper = low;
}

// Strictly later: an entry at exactly `time` is passed over. Gives -1 when none is later.
std::int32_t DataBufferHistory::FirstAfter(std::uint64_t time) const
{
    const auto it = std::upper_bound(m_entries.begin(), m_entries.end(), time,
        [](std::uint64_t t, const BlockEntry& e) { return t < e.header.timeStamp; });
    return it == m_entries.end() ? -1 : static_cast<std::int32_t>(it - m_entries.begin());
}

std::int32_t DataBufferHistory::LastBefore(std::uint64_t time) const
{
    const auto it = std::lower_bound(m_entries.begin(), m_entries.end(), time,
        [](const BlockEntry& e, std::uint64_t t) { return e.header.timeStamp < t; });
    // The lower bound is the first entry not before `time`, so the one in front of it is the
    // answer; at the beginning there is none.
    return it == m_entries.begin() ? -1 : static_cast<std::int32_t>(it - m_entries.begin()) - 1;
}

// Steps up to 10 are used as given; larger ones grow with the history. A stride of 100 over 30000
// entries becomes 30000 / 100 = 300, while over 3000 entries it stays 100. From 199 upwards the
// divisor is held at 1, so the step is at least the whole count.
std::int32_t DataBufferHistory::Stride(std::int32_t stride) const
{
    if (stride <= 10)
        return stride;
    const auto count = static_cast<std::int32_t>(m_entries.size());
    return std::max(stride, count / std::max(200 - stride, 1));
}

// Only ever lowers `candidate`, so one variable can be passed through several histories and ends
// as the earliest proposal. It must therefore start at a high value.
void DataBufferHistory::NextTime(std::uint64_t time, std::uint64_t& candidate, std::int32_t stride) const
{
    std::int32_t index = FirstAfter(time);
    if (index < 0)
        return;
    const auto last = static_cast<std::int64_t>(m_entries.size()) - 1;
    // The stride counts from the next entry, so 0 means that entry itself. With stamps 10, 20, 30,
    // 40, time 10 and stride 1 the result is 30. The sum is made in 64 bits and stops at the last
    // entry.
    index = static_cast<std::int32_t>(std::min<std::int64_t>(static_cast<std::int64_t>(index) + Stride(stride), last));
    const std::uint64_t at = m_entries[static_cast<std::size_t>(index)].header.timeStamp;
    if (at < candidate)
        candidate = at;
}

// The mirror of NextTime: it only raises `candidate`, so that must start low, and the step back
// stops at the first entry.
void DataBufferHistory::PrevTime(std::uint64_t time, std::uint64_t& candidate, std::int32_t stride) const
{
    std::int32_t index = LastBefore(time);
    if (index < 0)
        return;
    index = std::max(index - Stride(stride), 0);
    const std::uint64_t at = m_entries[static_cast<std::size_t>(index)].header.timeStamp;
    if (at > candidate)
        candidate = at;
}

// Widens the caller's range rather than replacing it, and leaves it alone when there are no
// entries. Reading just the two ends relies on the time order.
void DataBufferHistory::TimeRange(std::uint64_t& earliest, std::uint64_t& latest) const
{
    if (m_entries.empty())
        return;
    earliest = std::min(earliest, m_entries.front().header.timeStamp);
    latest = std::max(latest, m_entries.back().header.timeStamp);
}

bool BlockReader::Read(const BlockEntry& entry, StreamFile& stream)
{
    // Keeps a pointer, not a copy, so Entry() is usable only while the caller's entry stays where
    // it is.
    m_entry = &entry;
    if (entry.header.dataBytes < 0) {
        stream.error = FileErrorCode::StructSizeError;
        return false;
    }
    m_size = static_cast<std::uint32_t>(entry.header.dataBytes);
    // The buffer only grows. After a block of 1000 bytes and then one of 200, Data() still holds
    // 1000 bytes, so Size() must be used for the valid length.
    if (m_data.size() < m_size)
        m_data.resize(m_size);
    return m_size == 0 || stream.ReadAt(m_data.data(), m_size, entry.dataOffset);
}

}  // namespace k6120
