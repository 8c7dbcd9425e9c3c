#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

// The one clock of continuous saving: it decides when the analyser starts a new part of the
// saved data, from the block times the measuring side reports and the bytes the buffers write.
// Every operation holds the clock's own lock; the write-failed flag is atomic and lock-free.
namespace k6120 {

class IntervalClock {
public:
    static constexpr std::int32_t BLOCK_LIMIT = 3225806;
    static constexpr std::int64_t TICKS_PER_MINUTE = 600000000LL;
    static constexpr std::int64_t TICKS_PER_HOUR = 36000000000LL;
    static constexpr std::int64_t TICKS_PER_DAY = 864000000000LL;

    IntervalClock() = default;
    IntervalClock(const IntervalClock&) = delete;
    IntervalClock& operator=(const IntervalClock&) = delete;

    // Starts (enabled) or stops the clock; period in 100-ns ticks, 0 or less for no time cuts.
    void Start(bool enabled, std::uint64_t byteLimit, std::int64_t period, bool align);
    void SetMode(std::uint8_t liveTime);
    // The first block time after a start always makes a cut due and places the first mark.
    void Update(std::uint64_t blockTime);
    // Fires once the block time reaches the next mark; marks passed meanwhile are skipped.
    void Advance(std::uint64_t blockTime);
    // Counts one written block; fires at the byte or block limit.
    void AddWritten(std::uint32_t bytes);
    void Acknowledge();

    void SetWriteFailed(bool failed) { m_writeFailed.store(failed); }
    bool WriteFailed() const { return m_writeFailed.load(); }

    bool IsEnabled() const;
    bool IsFired() const;
    std::uint8_t GetMode() const;
    std::uint64_t NextMark() const;
    std::uint64_t CutTime() const;
    std::uint64_t LastTime() const;
    std::uint64_t Bytes() const;
    std::int32_t Blocks() const;

private:
    mutable std::mutex m_lock;
    bool m_enabled = false;
    std::uint64_t m_byteLimit = 0;
    std::int64_t m_period = 0;
    bool m_hasPeriod = false;
    bool m_align = false;
    std::uint8_t m_liveTime = 0;
    std::int32_t m_blocks = 0;
    std::atomic<bool> m_writeFailed{false};
    bool m_fired = false;
    bool m_pendingStart = false;
    std::uint64_t m_bytes = 0;
    std::uint64_t m_nextMark = 0;
    std::uint64_t m_lastTime = 0;
    std::uint64_t m_cutTime = 0;
};

// The program's clock of continuous saving.
IntervalClock& GetIntervalClock();

}  // namespace k6120
