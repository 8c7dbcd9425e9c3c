#pragma once

#include "buffers/BlockHeader.hpp"
#include "settings/DataCellTypeParam.hpp"
#include "settings/SensorSettings.hpp"
#include "storage/Stream.hpp"
#include "utils/Hook.hpp"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

// The time-ordered index of the blocks stored in a buffer's data file, the writer of one block's
// header and records, and the reader of one block's data part. A data file is a plain sequence of
// blocks: 131-byte header, the settings when flagged, up to two channel records when flagged, then
// exactly `dataBytes` bytes of data. The buffer's lock guards the entries; the history's own lock
// guards only the scan progress.
namespace k6120 {

class StreamFile;

// The channel records in force for a block.
struct ChannelSetup {
    std::vector<SensorSettings> sensors;
    std::vector<DcSensorSettings> dcChannels;
};

// What the scanner and writer need to know of a measurement kind.
struct HistoryKind {
    std::int32_t channelCount = 0;  // the settings' channel count
    bool dcKind = false;
    bool binaryInput = false;
    bool speedKind = false;
};

// Overrides the kind queries of a settings record; unset, the settings' own queries (channel
// count, DC, binary-input and speed kind) stand.
extern utils::Hook<void(const DataCellTypeParam&, HistoryKind&)> DescribeHistoryKind;

HistoryKind GetHistoryKind(const DataCellTypeParam& settings);
// Values kept in the history per block for the values-in-history kinds; 0 for the others.
std::int32_t ValuesPerHistoryBlock(std::int32_t typeId);
// Channel records stored per block: 0, 1 or 2.
std::int32_t RecordChannelCount(const DataCellTypeParam& settings, const HistoryKind& kind);

// The settings record in force for a block. Entries of consecutive blocks that store no settings
// of their own share one unchangeable record, so a history of many blocks holds few copies.
class SharedSettings {
public:
    SharedSettings();  // the default record
    SharedSettings(const DataCellTypeParam& settings);
    SharedSettings& operator=(const DataCellTypeParam& settings);

    const DataCellTypeParam& Get() const { return *m_record; }
    operator const DataCellTypeParam&() const { return *m_record; }
    const DataCellTypeParam* operator->() const { return m_record.get(); }

private:
    std::shared_ptr<const DataCellTypeParam> m_record;
};

struct BlockEntry {
    std::int64_t blockOffset = 0;
    BlockHeader header;
    SharedSettings settings;
    ChannelSetup channels;
    std::int64_t dataOffset = 0;
    std::vector<double> values;
    std::uint8_t binaryValue = 0;
};

// Writes header, settings and changed channel records (no data part) at the stream position and
// sets header fields 24, 29, 30 and 31. Success is the result; `written` gets the byte count.
// `channels` grows to hold the records the kind stores.
bool WriteDataBlock(Stream& stream, BlockHeader& header, const DataCellTypeParam& settings,
    ChannelSetup& channels, const BlockEntry* previous, std::uint32_t& written);

// A header at the stream position whose settings follow, with those settings.
bool ReadBlockHeader(Stream& stream, BlockHeader& header, DataCellTypeParam& settings);

class DataBufferHistory {
public:
    // How the last scan ended.
    enum class ScanEnd {
        Complete,   // the file ended after a whole block
        CutHeader,  // the file ended inside a header
        Damaged,    // a block could not be read whole or belongs elsewhere
    };

    DataBufferHistory() = default;
    DataBufferHistory(const DataBufferHistory&) = delete;
    DataBufferHistory& operator=(const DataBufferHistory&) = delete;

    // Rebuilds the history from the stream's start. False when a damaged block stopped the scan;
    // the entries before it are kept.
    bool Scan(Stream& stream, const DataCellTypeParam& settings, const ChannelSetup& channels,
        std::uint32_t pointId);
    // Reads the stream's blocks as Scan does but keeps no entries: afterwards LastScanEnd and
    // GoodEnd tell where the whole blocks end. The history is left empty.
    bool FindGoodEnd(Stream& stream, const DataCellTypeParam& settings, const ChannelSetup& channels,
        std::uint32_t pointId);
    ScanEnd LastScanEnd() const { return m_scanEnd; }
    // Offset just after the last whole block the scan read (0 for none).
    std::int64_t GoodEnd() const { return m_goodEnd; }

    void SortByTime();
    void Clear();
    // A deep copy of another history: entries, search result and scan state.
    void AssignFrom(const DataBufferHistory& other);
    // Removes the newest entry (the last one).
    void RemoveLast();

    void Find(std::uint64_t time);
    bool Found() const { return m_found; }
    std::int32_t FoundIndex() const { return m_foundIndex; }
    std::int32_t LowerNeighbour() const { return m_lower; }
    std::int32_t UpperNeighbour() const { return m_upper; }

    void NextTime(std::uint64_t time, std::uint64_t& candidate, std::int32_t stride) const;
    void PrevTime(std::uint64_t time, std::uint64_t& candidate, std::int32_t stride) const;
    void TimeRange(std::uint64_t& earliest, std::uint64_t& latest) const;
    std::int32_t FirstAfter(std::uint64_t time) const;
    std::int32_t LastBefore(std::uint64_t time) const;
    // Percent of the file scanned; safe from any thread.
    std::uint32_t Progress() const;

    std::size_t Count() const { return m_entries.size(); }
    const BlockEntry& At(std::size_t index) const { return m_entries.at(index); }
    const std::vector<BlockEntry>& Entries() const { return m_entries; }

private:
    bool ScanBlocks(Stream& stream, const DataCellTypeParam& settings, const ChannelSetup& channels,
        std::uint32_t pointId, bool keepEntries);
    bool ReadDataPart(Stream& stream, BlockEntry& entry, const HistoryKind& kind, std::int32_t values,
        std::int64_t fileSize);
    void SetProgress(std::uint64_t position);
    void ReserveForRest(std::int64_t scanned, std::int64_t plainBytes, std::int64_t fileSize);
    std::int32_t Stride(std::int32_t stride) const;

    mutable std::mutex m_progressLock;
    std::vector<BlockEntry> m_entries;
    bool m_found = false;
    std::int32_t m_foundIndex = -1;
    std::int32_t m_lower = -1;
    std::int32_t m_upper = 0;
    std::uint64_t m_scanPosition = 0;
    std::uint64_t m_fileSize = 1;
    ScanEnd m_scanEnd = ScanEnd::Complete;
    std::int64_t m_goodEnd = 0;
    std::vector<std::uint8_t> m_skipBytes;  // scratch of the scan's short skips
};

// Reads the data part of one stored block with a positioned read; keeps its buffer between reads.
class BlockReader {
public:
    bool Read(const BlockEntry& entry, StreamFile& stream);
    const BlockEntry* Entry() const { return m_entry; }
    const std::vector<std::uint8_t>& Data() const { return m_data; }
    std::uint32_t Size() const { return m_size; }

private:
    const BlockEntry* m_entry = nullptr;
    std::vector<std::uint8_t> m_data;
    std::uint32_t m_size = 0;
};

}  // namespace k6120
