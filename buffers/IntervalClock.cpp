/*
 * Decides when the saved data is cut into a new part and holds the time of that cut until it is
 * acknowledged. Start arms the clock, the first Update then makes a cut due and places the first
 * time mark, Advance compares later block times with that mark, and AddWritten checks the written
 * amount against its limits. They share the flag m_fired: while it is set, Advance and AddWritten
 * raise no further cut, until Acknowledge clears it.
 */
#include "buffers/IntervalClock.hpp"

namespace k6120 {

void IntervalClock::Start(bool enabled, std::uint64_t byteLimit, std::int64_t period, bool align)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_enabled = enabled;
    m_byteLimit = byteLimit;
    m_period = period;
    m_hasPeriod = period > 0;
    m_align = align;
    m_liveTime = 0;
    m_writeFailed.store(false);
    m_fired = false;
    m_pendingStart = enabled;
    m_bytes = 0;
    m_blocks = 0;
    m_nextMark = 0;
    m_lastTime = 0;
    m_cutTime = 0;
}

void IntervalClock::SetMode(std::uint8_t liveTime)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_liveTime = liveTime;
}

void IntervalClock::Update(std::uint64_t blockTime)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_enabled)
        return;
    // Noted for every block while enabled, not just the first, because AddWritten uses it as the
    // time of a size cut.
    m_lastTime = blockTime;
    if (!m_pendingStart)
        return;
    m_pendingStart = false;
    if (m_hasPeriod) {
        std::uint64_t mark = blockTime;
        if (m_align) {
            // Round marks: minutes for periods under an hour, hours under a day, else days.
            const std::uint64_t unit = m_period < TICKS_PER_HOUR ? TICKS_PER_MINUTE
                : m_period < TICKS_PER_DAY                       ? TICKS_PER_HOUR
                                                                 : TICKS_PER_DAY;
            // A start at 10:07:40 with a 15-minute period is rounded down to 10:07:00, so the next
            // mark is 10:22:00.
            mark -= mark % unit;
        }
        m_nextMark = mark + static_cast<std::uint64_t>(m_period);
    }
    m_fired = true;
    m_cutTime = blockTime;
    m_bytes = 0;
    m_blocks = 0;
}

void IntervalClock::Advance(std::uint64_t blockTime)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_lastTime = blockTime;
    if (m_fired || !m_hasPeriod)
        return;
    if (blockTime < m_nextMark)
        return;
    const std::uint64_t period = static_cast<std::uint64_t>(m_period);
    // With the mark at 100, a period of 10 and a block time of 125, two whole periods have passed:
    // the cut is at 120 and the next mark at 130.
    const std::uint64_t passed = (blockTime - m_nextMark) / period;
    m_fired = true;
    m_cutTime = m_nextMark + passed * period;
    m_nextMark = m_cutTime + period;
    m_bytes = 0;
    m_blocks = 0;
}

void IntervalClock::AddWritten(std::uint32_t bytes)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Bytes written while a cut is still waiting are not counted; Acknowledge restarts the count
    // from 0.
    if (m_fired)
        return;
    m_bytes += bytes;
    ++m_blocks;
    if (m_bytes >= m_byteLimit || m_blocks >= BLOCK_LIMIT) {
        m_bytes = 0;
        m_blocks = 0;
        m_fired = true;
        // A size cut takes the last reported block time and leaves m_nextMark alone, so the time
        // marks keep their rhythm.
        m_cutTime = m_lastTime;
    }
}

void IntervalClock::Acknowledge()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_fired = false;
    m_bytes = 0;
    m_blocks = 0;
}

bool IntervalClock::IsEnabled() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_enabled;
}

bool IntervalClock::IsFired() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_fired;
}

std::uint8_t IntervalClock::GetMode() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_liveTime;
}

std::uint64_t IntervalClock::NextMark() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_nextMark;
}

std::uint64_t IntervalClock::CutTime() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_cutTime;
}

std::uint64_t IntervalClock::LastTime() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_lastTime;
}

std::uint64_t IntervalClock::Bytes() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_bytes;
}

std::int32_t IntervalClock::Blocks() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_blocks;
}

IntervalClock& GetIntervalClock()
{
    static IntervalClock clock;
    return clock;
}

}  // namespace k6120
