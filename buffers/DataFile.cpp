/*
 * Manages one point's data file, a sequence of blocks that grows at the end. Opening scans the
 * stored blocks, and bytes behind the last whole one are moved to a side file before new blocks
 * may follow. From then on m_end is the offset for the next block, and the writing methods keep it
 * equal to the end of the good data. m_lastBlockStart remembers the latest append so that it can
 * be taken back once. A file opened for reading only refuses appending, deleting and truncating.
 */
#include "buffers/DataFile.hpp"

#include "buffers/IntervalClock.hpp"
#include "platform/WideText.hpp"
#include "storage/FileErrorCode.hpp"
#include "utils/Logger.hpp"
#include "utils/PathHelpers.hpp"

#include <algorithm>
#include <cwchar>
#include <filesystem>

namespace k6120 {

std::wstring DataFile::FileName(std::uint32_t pointId)
{
    // Five digits are a minimum: point 42 gives Data_00042.bin and point 123456 keeps all six
    // digits. The longest 32-bit number makes 19 characters, which fits the array.
    wchar_t name[32];
    std::swprintf(name, 32, L"Data_%05u.bin", pointId);
    return name;
}

std::wstring DataFile::DamagedPath(const std::wstring& path) { return path + L".damaged"; }

namespace {

const wchar_t* ScanEndText(DataBufferHistory::ScanEnd end)
{
    switch (end) {
    case DataBufferHistory::ScanEnd::Complete: return L"complete";
    case DataBufferHistory::ScanEnd::CutHeader: return L"a block header is cut short";
    case DataBufferHistory::ScanEnd::Damaged: return L"a block does not read whole";
    }
    return L"";
}

}  // namespace

// Fills history with the whole blocks. A missing file is a success that leaves the stream closed
// and creates nothing. A damaged file whose tail was moved aside also returns true, with complete
// set to false in the report. False after damage in a file that cannot be written still leaves the
// stream open, so the blocks found can be read.
bool DataFile::Open(const std::wstring& folder, std::uint32_t pointId, const DataCellTypeParam& settings,
    const ChannelSetup& channels, DataBufferHistory& history, OpenReport* report)
{
    OpenReport local;
    OpenReport& result = report != nullptr ? *report : local;
    result = OpenReport{};
    Close();
    history.Clear();
    m_path = utils::JoinPath(folder, FileName(pointId));
    result.path = m_path;
    if (!std::filesystem::exists(std::filesystem::path(platform::WideToUtf8(m_path))))
        return true;
    result.existed = true;
    m_readOnly = false;
    if (!m_stream.OpenReadWrite(m_path)) {
        // The cause is kept before the second attempt, so the log can say why the file is not
        // writable.
        const int code = MapFileError(FileErrorCode::FileDescriptor);
        // A file that only reads (a write-protected project) still shows its blocks; writing
        // it fails later where a block is stored.
        if (!m_stream.OpenRead(m_path)) {
            result.error = MapFileError(FileErrorCode::FileDescriptor);
            appLog.WriteFormatted(1, L"DataFile::Open: cannot open %s (%s)", m_path, FileErrorText(result.error));
            return false;
        }
        appLog.WriteFormatted(1, L"DataFile::Open: %s opened for reading only (%s)", m_path, FileErrorText(code));
        m_readOnly = true;
    }
    // The scan reads through its own buffered stream, so headers come with read-ahead. A scan
    // that stops keeps the whole blocks before the damage; how it ended is in the history.
    {
        // The inner scope ends the scan stream before the tail may be cut off through m_stream.
        StreamFileBuffered scanStream;
        if (!scanStream.OpenRead(m_path)) {
            // Nothing was read, so nothing may be taken for damaged.
            result.error = MapFileError(FileErrorCode::FileDescriptor);
            appLog.WriteFormatted(1, L"DataFile::Open: cannot read %s (%s)", m_path, FileErrorText(result.error));
            Close();
            return false;
        }
        history.Scan(scanStream, settings, channels, pointId);
    }
    const std::int64_t size = m_stream.Size();
    m_end = size;
    if (m_readOnly) {
        result.scanEnd = history.LastScanEnd();
        result.keptBytes = history.GoodEnd();
        // A tail cannot be moved out of a read-only file, so it is only reported: with 5000 bytes
        // and a good end of 4200, keptBytes is 4200.
        if (size > result.keptBytes) {
            result.complete = false;
            result.error = FileErrorCode::CorruptedData;
            appLog.WriteFormatted(1, L"DataFile::Open: %s is damaged (%s) at offset %lld and cannot be written",
                m_path, std::wstring(ScanEndText(result.scanEnd)), static_cast<long long>(result.keptBytes));
        }
        return result.complete;
    }
    if (!SetDamagedTailAside(history, size, result, L"DataFile::Open")) {
        // Keep every byte where it is; appending behind the damage would lose the new blocks.
        Close();
        // Close keeps m_path, so the same file can be opened again here. The read-only mark then
        // stops AppendBlock from writing behind the damage.
        m_stream.OpenRead(m_path);
        m_readOnly = true;
        return false;
    }
    m_end = result.keptBytes;
    return true;
}

// Compares the scan's good end with the file size: 5000 bytes with a good end of 4200 leave a tail
// of 800 to move. True means that the file now ends with a whole block. m_end is not set here;
// both callers take it from keptBytes afterwards.
bool DataFile::SetDamagedTailAside(const DataBufferHistory& history, std::int64_t size, OpenReport& report,
    const wchar_t* caller)
{
    const std::int64_t goodEnd = history.GoodEnd();
    report.scanEnd = history.LastScanEnd();
    report.keptBytes = goodEnd;
    if (size <= goodEnd)
        return true;
    report.complete = false;
    report.error = FileErrorCode::CorruptedData;
    appLog.WriteFormatted(1, L"%s: %s is damaged (%s) at offset %lld; %lld bytes follow the last whole block",
        std::wstring(caller), m_path, std::wstring(ScanEndText(report.scanEnd)), static_cast<long long>(goodEnd),
        static_cast<long long>(size - goodEnd));
    if (!MoveTailAside(goodEnd, size, report)) {
        appLog.WriteFormatted(1, L"%s: the damaged bytes of %s could not be moved to %s; the file is left as it is",
            std::wstring(caller), m_path, DamagedPath(m_path));
        return false;
    }
    return true;
}

// Copies the tail to the side file, commits the copy and only then shortens the data file, so the
// bytes exist in at least one place at each moment. The caller makes sure that size is greater
// than goodEnd.
bool DataFile::MoveTailAside(std::int64_t goodEnd, std::int64_t size, OpenReport& report)
{
    const std::wstring side = DamagedPath(m_path);
    StreamFile sideFile;
    if (!sideFile.OpenAppend(side))
        return false;
    // Tails of earlier damage stay in front; a copy that fails half-way is taken back.
    const std::int64_t sideStart = sideFile.Size();
    // Cutting the side file back to its earlier length keeps a repeated attempt from storing the
    // same tail twice. A negative start means that the length is unknown, so nothing is cut.
    const auto giveUp = [&]() {
        if (sideStart >= 0)
            sideFile.Resize(sideStart);
        return false;
    };
    // Damaged tails are mostly a cut block: copy them through a buffer no larger than they are.
    constexpr std::int64_t CHUNK_LIMIT = 1 << 20;
    // A tail of 300 bytes gets a 300-byte buffer; one of 2.5 MiB is copied in pieces of 1, 1 and
    // 0.5 MiB.
    std::vector<std::uint8_t> chunk(static_cast<std::size_t>(std::min<std::int64_t>(size - goodEnd, CHUNK_LIMIT)));
    for (std::int64_t at = goodEnd; at < size;) {
        const auto count = static_cast<std::uint32_t>(std::min<std::int64_t>(size - at, static_cast<std::int64_t>(chunk.size())));
        if (!m_stream.ReadAt(chunk.data(), count, at) || !sideFile.Write(chunk.data(), count))
            return giveUp();
        at += count;
    }
    // The copy must be on the disc before the original is cut.
    if (sideFile.Commit() != 0 || !m_stream.Resize(goodEnd))
        return giveUp();
    sideFile.Close();
    report.movedBytes = size - goodEnd;
    report.sidePath = side;
    appLog.WriteFormatted(1, L"DataFile: moved %lld damaged bytes of %s to %s", static_cast<long long>(size - goodEnd),
        m_path, side);
    return true;
}

bool DataFile::Create(const std::wstring& folder, std::uint32_t pointId)
{
    Close();
    m_path = utils::JoinPath(folder, FileName(pointId));
    if (!m_stream.OpenWrite(m_path))
        return false;
    m_readOnly = false;
    m_end = 0;
    return true;
}

// Opens the file without looking at its contents: m_end is simply its size. The overload with
// settings builds on this and checks the stored blocks as well.
bool DataFile::OpenAppend(const std::wstring& folder, std::uint32_t pointId)
{
    Close();
    m_path = utils::JoinPath(folder, FileName(pointId));
    if (!m_stream.OpenAppend(m_path)) {
        m_stream.error = MapFileError(FileErrorCode::FileDescriptor);
        appLog.WriteFormatted(1, L"DataFile::OpenAppend: cannot open %s (%s)", m_path, FileErrorText(m_stream.error));
        return false;
    }
    m_readOnly = false;
    m_end = m_stream.Size();
    if (m_end < 0) {
        Close();
        return false;
    }
    return true;
}

bool DataFile::OpenAppend(const std::wstring& folder, std::uint32_t pointId, const DataCellTypeParam& settings,
    const ChannelSetup& channels, OpenReport* report)
{
    OpenReport local;
    OpenReport& result = report != nullptr ? *report : local;
    result = OpenReport{};
    result.path = utils::JoinPath(folder, FileName(pointId));
    // This has to be asked before opening, since opening for append can create the file.
    result.existed = std::filesystem::exists(std::filesystem::path(platform::WideToUtf8(result.path)));
    if (!OpenAppend(folder, pointId)) {
        result.error = m_stream.error;
        return false;
    }
    result.keptBytes = m_end;
    // An empty or new file has no blocks to check.
    if (m_end == 0)
        return true;
    DataBufferHistory history;
    {
        StreamFileBuffered scanStream;
        if (!scanStream.OpenRead(m_path)) {
            result.error = MapFileError(FileErrorCode::FileDescriptor);
            appLog.WriteFormatted(1, L"DataFile::OpenAppend: cannot read %s (%s)", m_path, FileErrorText(result.error));
            Close();
            return false;
        }
        // The local history serves only to find the good end and is dropped afterwards.
        history.FindGoodEnd(scanStream, settings, channels, pointId);
    }
    // Unlike Open, this does not fall back to reading: if the tail cannot be moved, the file is
    // closed and the call fails.
    if (!SetDamagedTailAside(history, m_end, result, L"DataFile::OpenAppend")) {
        Close();
        return false;
    }
    m_end = result.keptBytes;
    return true;
}

// Gives a reader its own stream on the same file. If this object is closed, the clone is closed
// too; null means that the file could not be opened a second time.
std::unique_ptr<DataFile> DataFile::CloneForReading() const
{
    auto clone = std::make_unique<DataFile>();
    clone->m_path = m_path;
    clone->m_readOnly = true;
    clone->m_end = m_end;
    if (!m_path.empty() && IsOpen() && !clone->m_stream.OpenRead(m_path))
        return nullptr;
    return clone;
}

// m_path and m_readOnly keep their values; Open relies on the kept path when it reopens a file for
// reading.
void DataFile::Close()
{
    if (IsOpen())
        m_stream.Close();
    m_end = 0;
    m_lastBlockStart = -1;
}

// Sets header.dataBytes from the size of data before the header is written. On success the clock,
// if given, is told the number of bytes added.
bool DataFile::AppendBlock(BlockHeader& header, const DataCellTypeParam& settings, ChannelSetup& channels,
    const BlockEntry* previous, std::span<const std::uint8_t> data, IntervalClock* clock)
{
    if (!IsOpen() || m_readOnly) {
        m_stream.error = FileErrorCode::FileDescriptor;
        return false;
    }
    header.dataBytes = static_cast<std::int32_t>(data.size());
    // The whole block is built in memory and written with one positioned write at the recorded
    // end: no read of a stored block can move it, and a failure leaves no partial block.
    m_blockBytes.clear();
    StreamMem image;
    image.AttachVector(&m_blockBytes);
    std::uint32_t recordBytes = 0;
    bool good = WriteDataBlock(image, header, settings, channels, previous, recordBytes);
    // The stream must let go of the vector before the data part is added to it directly.
    image.Detach();
    if (good) {
        m_blockBytes.insert(m_blockBytes.end(), data.begin(), data.end());
        good = m_stream.WriteAt(m_blockBytes.data(), static_cast<std::uint32_t>(m_blockBytes.size()), m_end);
        if (!good)
            m_stream.error = MapFileError(FileErrorCode::Write);  // a full disc says so
    }
    if (!good) {
        // Bytes of a half-written block are cut off, so the file ends at m_end again and a later
        // append can start there.
        m_stream.Resize(m_end);
        if (clock != nullptr)
            clock->SetWriteFailed(true);
        appLog.WriteFormatted(1, L"DataFile::AppendBlock: writing %s failed (%d)", m_path, m_stream.error);
        return false;
    }
    // With m_end at 4200, a block of 800 bytes sets the start to 4200 and the end to 5000;
    // DeleteLastBlock would go back to 4200.
    m_lastBlockStart = m_end;
    m_end += static_cast<std::int64_t>(m_blockBytes.size());
    if (clock != nullptr)
        clock->AddWritten(static_cast<std::uint32_t>(m_blockBytes.size()));
    return true;
}

bool DataFile::DeleteLastBlock()
{
    if (!IsOpen() || m_readOnly || m_lastBlockStart < 0)
        return false;
    if (!m_stream.Resize(m_lastBlockStart))
        return false;
    // The next block goes where the deleted one began, so no gap is left behind.
    m_end = m_lastBlockStart;
    // Only one block can be taken back; a second call fails until another append.
    m_lastBlockStart = -1;
    return true;
}

bool DataFile::Truncate(std::int64_t end)
{
    if (!IsOpen() || m_readOnly || end < 0 || end > m_end)
        return false;
    if (!m_stream.Resize(end))
        return false;
    m_end = end;
    // The last block may have been cut away, so its start no longer counts and DeleteLastBlock
    // refuses until the next append.
    m_lastBlockStart = -1;
    return true;
}

bool DataFile::ReadAt(void* data, std::uint32_t count, std::int64_t offset)
{
    // Reading leaves m_end alone, so reads and appends can alternate freely.
    return m_stream.ReadAt(data, count, offset);
}

}  // namespace k6120
