/*
 * Fills this buffer from another one by way of a temporary DataBufferOld. The source writes its
 * values into that object, then this buffer takes over header and channels, sizes its arrays and
 * reads the values back. The copied block counts as unsaved here.
 */
#include "buffers/DataBuffer.hpp"

#include "buffers/DataBufferOld.hpp"
#include "utils/Logger.hpp"

#include <mutex>
#include <new>

// Moving the current block of one buffer into another buffer of the same kind, through the flat
// block object both kinds read and write.
namespace k6120 {

bool DataBuffer::CopyDataFrom(DataBuffer& other)
{
    if (&other == this)
        return true;
    const DataCellTypeParam& mine = GetLiveSettings();
    const DataCellTypeParam& theirs = other.GetLiveSettings();
    if (mine.dataType != theirs.dataType || mine.GetEffectiveKind() != theirs.GetEffectiveKind())
        return false;
    // std::scoped_lock takes both locks without deadlock, even when two threads copy in opposite
    // directions.
    std::scoped_lock guard(m_lock, other.m_lock);
    if (other.m_filled == 0) {
        Clear();
        return true;
    }
    const auto legacy = DataBufferOld::Create(static_cast<std::uint32_t>(theirs.dataType),
        static_cast<std::uint32_t>(theirs.baseDataType));
    if (legacy == nullptr) {
        appLog.WriteFormatted(1, L"DataBuffer::CopyDataFrom: point %u: the kind's data cannot be copied", GetPointId());
        return false;
    }
    const std::int32_t lines = other.GetCurrentHeader().lineCount;
    try {
        other.CopyTo(*legacy);
        // The source has been read out by now; the arrays must have their new size before CopyFrom
        // fills them.
        PointAtLive();
        m_liveHeader = other.GetCurrentHeader();
        m_liveChannels = other.GetCurrentChannels();
        Resize(lines);
        CopyFrom(*legacy);
    } catch (const std::bad_alloc&) {
        appLog.WriteFormatted(1, L"DataBuffer::CopyDataFrom: point %u: no memory for %d lines", GetPointId(), lines);
        // The header may already describe the other block while the values do not, so the buffer
        // is emptied.
        Clear();
        return false;
    }
    m_filled = 1;
    m_unsaved = 1;
    m_changed = 1;
    return true;
}

}  // namespace k6120
