#pragma once

#include "buffers/DataBufferHistory.hpp"
#include "storage/Stream.hpp"

#include <cstdint>
#include <memory>
#include <span>
#include <string>

// A buffer's own data file "Data_%05d.bin". Blocks are always appended at the recorded end of
// the file with one positioned write, and read with positioned reads, so reading a stored block
// never moves where the next block goes. A damaged tail found on opening is moved to a side file
// so that blocks appended later stay reachable. The owning buffer's lock serialises its use.
namespace k6120 {

class IntervalClock;

class DataFile {
public:
    // What opening found.
    struct OpenReport {
        std::wstring path;             // the data file
        bool existed = false;
        bool complete = true;          // the whole file was read as blocks
        // How the blocks ended: after a whole block, inside a header, or at a block that does
        // not read whole (a cut record or data part, another point's block).
        DataBufferHistory::ScanEnd scanEnd = DataBufferHistory::ScanEnd::Complete;
        std::int64_t keptBytes = 0;    // the length of the whole blocks kept
        std::int64_t movedBytes = 0;   // bytes moved to the side file
        std::wstring sidePath;         // where a damaged tail went
        // 0; FileErrorCode::CorruptedData for a damaged file (its tail moved aside, or kept in
        // place when that failed); the file error when the file could not be opened.
        int error = 0;
    };

    DataFile() = default;
    DataFile(const DataFile&) = delete;
    DataFile& operator=(const DataFile&) = delete;

    static std::wstring FileName(std::uint32_t pointId);
    // The side file that receives damaged tails of `path`.
    static std::wstring DamagedPath(const std::wstring& path);

    // Opens the point's existing file read-write and rebuilds the history from its whole blocks.
    // A missing file gives true with an empty history and no open file. A damaged tail is moved
    // aside and reported; when that fails the file stays untouched, opened read-only, and the
    // result is false. A write-protected file is read and stays read-only. False also when the
    // file cannot be opened at all (the report holds the file error).
    bool Open(const std::wstring& folder, std::uint32_t pointId, const DataCellTypeParam& settings,
        const ChannelSetup& channels, DataBufferHistory& history, OpenReport* report = nullptr);
    // Creates the point's file empty (an existing one is emptied).
    bool Create(const std::wstring& folder, std::uint32_t pointId);
    // Opens the point's file read-write without reading it, creating it when missing; blocks are
    // appended after its present content.
    bool OpenAppend(const std::wstring& folder, std::uint32_t pointId);
    // The same, but the present content is read first as blocks of these settings: a damaged
    // tail is moved aside and reported as Open does, so that new blocks follow the last whole
    // block. When the tail cannot be moved, nothing is changed, the file is closed and the
    // result is false.
    bool OpenAppend(const std::wstring& folder, std::uint32_t pointId, const DataCellTypeParam& settings,
        const ChannelSetup& channels, OpenReport* report = nullptr);
    // A second handle on the same file with its own read-only descriptor.
    std::unique_ptr<DataFile> CloneForReading() const;
    void Close();
    bool IsOpen() const { return m_stream.Descriptor() >= 0; }
    bool IsReadOnly() const { return m_readOnly; }

    // Appends header, records and data as one block at the recorded end. Without a previous entry
    // settings and channel records are always stored. Sets dataBytes from `data`. On failure the
    // file is cut back to its recorded end and the clock (when given) notes the failure.
    bool AppendBlock(BlockHeader& header, const DataCellTypeParam& settings, ChannelSetup& channels,
        const BlockEntry* previous, std::span<const std::uint8_t> data, IntervalClock* clock = nullptr);
    // Removes the block appended last through this handle; the next block goes where it was.
    bool DeleteLastBlock();
    // Cuts the file to `end` (not beyond the recorded end); the next block goes there.
    bool Truncate(std::int64_t end);

    bool ReadAt(void* data, std::uint32_t count, std::int64_t offset);
    bool ReadBlock(const BlockEntry& entry, BlockReader& reader) { return reader.Read(entry, m_stream); }

    std::int64_t End() const { return m_end; }
    const std::wstring& Path() const { return m_path; }
    std::int32_t Error() const { return m_stream.error; }

private:
    // Notes the damage the scan found in the report and moves the bytes after `goodEnd` aside.
    bool SetDamagedTailAside(const DataBufferHistory& history, std::int64_t size, OpenReport& report,
        const wchar_t* caller);
    bool MoveTailAside(std::int64_t goodEnd, std::int64_t size, OpenReport& report);

    StreamFile m_stream;
    std::wstring m_path;
    std::int64_t m_end = 0;
    std::int64_t m_lastBlockStart = -1;
    bool m_readOnly = false;
    std::vector<std::uint8_t> m_blockBytes;  // reused image of the block being appended
};

}  // namespace k6120
