/*
 * Keeps the playback position of a record and passes the data access on to the reader's overrides.
 * Reading and rewinding leave the position alone; AdvancePosition moves it as the consumer takes
 * blocks, so it can lag behind the file. The lock guards the positions and the stop flag.
 */
#include "sources/RecordPlayback.hpp"

#include <algorithm>

bool RecordPlayback::StartPlayback(int count)
{
    if (!OpenData()) {
        return false;
    }
    std::uint64_t position = 0;
    {
        // Released before the seek. GetPlaybackBlockCount runs under this lock, so an override
        // must not call GetPosition or another locking method.
        std::lock_guard guard(m_lock);
        if (m_mode == StartMode::Continue) {
            position = m_position < GetPlaybackBlockCount() ? m_position : 0;
        } else {
            position = m_mode == StartMode::SavedPosition ? m_startPosition : 0;
            if (position >= GetPlaybackBlockCount()) {
                position = 0;
            }
            m_startPosition = position;
            const auto back = static_cast<std::uint64_t>(count > 0 ? count : 0);
            // A start of 10 with count 2 plays from 8 while the saved start stays 10; a start of 1
            // with count 3 plays from 0.
            position = back > position ? 0 : position - back;
        }
        m_position = position;
        m_stopped = false;
    }
    return SeekDataBlock(position);
}

bool RecordPlayback::ReadNextBlock(std::uint8_t* buffer, std::uint32_t length)
{
    return ReadData(buffer, length);
}

bool RecordPlayback::Rewind()
{
    return SeekDataBlock(0);
}

void RecordPlayback::Stop()
{
    CloseData();
    std::lock_guard guard(m_lock);
    m_stopped = true;
}

void RecordPlayback::AdvancePosition()
{
    std::lock_guard guard(m_lock);
    ++m_position;
    if (m_position >= GetPlaybackBlockCount()) {
        m_position = 0;
    }
}

void RecordPlayback::SetPosition(std::uint64_t position)
{
    std::lock_guard guard(m_lock);
    // The block count itself can be stored here; StartPlayback turns it into 0.
    m_startPosition = std::min(position, GetPlaybackBlockCount());
    m_position = m_startPosition;
}

std::uint64_t RecordPlayback::GetPosition() const
{
    std::lock_guard guard(m_lock);
    return m_position;
}

std::uint64_t RecordPlayback::GetStartPosition() const
{
    std::lock_guard guard(m_lock);
    return m_startPosition;
}

bool RecordPlayback::IsStopped() const
{
    std::lock_guard guard(m_lock);
    return m_stopped;
}
