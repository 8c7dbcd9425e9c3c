#pragma once

#include "platform/Clock.hpp"
#include "sources/RecordInfo.hpp"

#include <cstdint>
#include <mutex>
#include <string>

// The playback side of a record opened for a Record slot: the record's header in the block
// format, and its data read block by block from a playback position. The position rules live
// here; the record's files are reached through the few operations a reader overrides (the
// recorder's reader implements them over its record folder, tests over memory).
class RecordPlayback {
public:
    // Where StartPlayback takes its start: where the last playback stopped (the user chose to
    // continue), the first block, or the saved start position (the same part again).
    enum class StartMode { Continue = 0, FirstBlock = 1, SavedPosition = 2 };

    virtual ~RecordPlayback() = default;

    // The record's path as the source's kind text shows it.
    virtual std::wstring GetRecordPath() const = 0;
    // The blocks carry their trailer in front of the groups.
    virtual bool IsTrailerFirst() const = 0;
    virtual const ::RecordInfo& GetRecordInfo() const = 0;
    // Local FILETIME of the first sample and the time-zone bias in minutes.
    virtual void GetRecordStartTime(platform::FileTime& time, std::int32_t& bias) const = 0;
    virtual std::uint64_t GetPlaybackBlockCount() const = 0;

    // Reopens the data, takes the start position by the mode (a position at or beyond the block
    // count becomes 0), keeps it as the saved start position, moves back by `count` blocks (not
    // before block 0) and goes there. Continuing keeps the playback position and the saved start
    // as they are and only goes there. False when the data cannot be opened or positioned.
    bool StartPlayback(int count);
    // The next whole block; false at the end of the data or on a read error.
    bool ReadNextBlock(std::uint8_t* buffer, std::uint32_t length);
    // Back to block 0.
    bool Rewind();
    // Closes the data.
    void Stop();
    // The consumer took a block: the playback position moves on, wrapping after the last block.
    void AdvancePosition();

    void SetStartMode(StartMode mode) { m_mode = mode; }
    StartMode GetStartMode() const { return m_mode; }
    // A position the user chose; clamped to the block count.
    void SetPosition(std::uint64_t position);
    std::uint64_t GetPosition() const;
    std::uint64_t GetStartPosition() const;
    bool IsStopped() const;

protected:
    virtual bool OpenData() = 0;
    virtual void CloseData() = 0;
    virtual bool SeekDataBlock(std::uint64_t block) = 0;
    // Exactly `length` bytes, or false.
    virtual bool ReadData(std::uint8_t* buffer, std::uint32_t length) = 0;

private:
    mutable std::mutex m_lock;
    StartMode m_mode = StartMode::FirstBlock;
    std::uint64_t m_position = 0;
    std::uint64_t m_startPosition = 0;
    bool m_stopped = true;
};
