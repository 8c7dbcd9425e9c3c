#include "buffers/DataBuffer.hpp"

#include "utils/Logger.hpp"

// Selection of stored blocks, moving through the history by time, and starting a fresh data
// file. The caller holds the buffer's lock.
namespace k6120 {

bool DataBuffer::SelectBlock(std::size_t index)
{
    if (index >= m_history.Count()) {
        m_filled = 0;
        return false;
    }
    PointAtEntry(index);
    // The line count comes from the file: it sizes the arrays only when the stored data part can
    // hold that many lines (8 bytes each at least), so a damaged header cannot claim memory.
    const BlockHeader& header = m_history.At(index).header;
    if (header.lineCount >= 0 &&
        static_cast<std::int64_t>(header.lineCount) * 8 <= static_cast<std::int64_t>(header.dataBytes) + 24)
        Resize(header.lineCount);
    // A block that cannot be read is not shown: its header is current, but the buffer holds no
    // data, so no earlier block's values appear under it.
    const bool loaded = LoadBlock(index);
    Recompute();
    m_filled = loaded ? 1 : 0;
    m_changed = 1;
    return loaded;
}

void DataBuffer::SelectTime(std::uint64_t time)
{
    m_history.Find(time);
    const std::int32_t found = m_history.FoundIndex();
    if (m_history.Found() && found >= 0 && static_cast<std::size_t>(found) < m_history.Count()) {
        SelectBlock(static_cast<std::size_t>(found));
        return;
    }
    m_filled = 0;
    PointAtLive();
    m_liveHeader.lineCount = SettingsLineCount(GetLiveSettings());
    Clear();
}

void DataBuffer::NextBlockTime(std::uint64_t time, std::uint64_t& candidate) const
{
    m_history.NextTime(time, candidate, 0);
}

void DataBuffer::PrevBlockTime(std::uint64_t time, std::uint64_t& candidate) const
{
    m_history.PrevTime(time, candidate, 0);
}

bool DataBuffer::GetHistoryPosition(std::int32_t& index, std::int32_t& lower, std::int32_t& upper) const
{
    if (m_history.Found()) {
        index = m_history.FoundIndex();
        return true;
    }
    index = -1;
    lower = m_history.LowerNeighbour();
    upper = m_history.UpperNeighbour();
    return false;
}

bool DataBuffer::BeginDataFile(const std::wstring& dataFolder)
{
    // A block still pending belongs to the folder that is left: it is dropped, not written.
    m_pending = 0;
    m_fileHasSettings = 0;
    m_lastWritten.reset();
    if (!m_dataFile || m_sharesDataFile != 0 || m_dataFile->IsReadOnly()) {
        m_dataFile = std::make_unique<DataFile>();
        m_sharesDataFile = 0;
    }
    m_dataFile->Close();
    // New blocks follow the last whole block of a file already there; a damaged tail goes aside.
    const bool opened =
        m_dataFile->OpenAppend(dataFolder, GetPointId(), GetLiveSettings(), m_liveChannels, &m_dataFileReport);
    if (!opened)
        appLog.WriteFormatted(1, L"DataBuffer::BeginDataFile: point %u: cannot open the data file in %s", GetPointId(),
            dataFolder);
    return opened;
}

}  // namespace k6120
