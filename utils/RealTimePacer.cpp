/*
 * Holds back the caller of WaitNextBlock until the next block is due, timed by the playback's
 * play-out when it reports one and by a tick-based period otherwise. Start sets source, playback,
 * period and start time, and clears the stopped state. Stop silences the playback but leaves the
 * pacing on. A recursive mutex guards the shared state in most methods, while the enabled flag is
 * atomic and read without it.
 */
#include "utils/RealTimePacer.hpp"

#include "utils/Logger.hpp"

#include <chrono>
#include <thread>

RealTimePacer::RealTimePacer(SleepFunction sleep) : m_sleep(std::move(sleep))
{
    // Calling an empty std::function throws, so a missing sleep function is replaced by a real one
    // here.
    if (!m_sleep) {
        m_sleep = [](std::uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
    }
}

// Calls into the playback, so a playback still set must be alive at this point.
RealTimePacer::~RealTimePacer() { ReleaseOutput(); }

std::uint32_t RealTimePacer::PeriodMs(std::uint32_t sampleRate, std::uint32_t blockLength)
{
    if (sampleRate == 0) {
        return 0;
    }
    // The product needs 64 bits. 1024 samples at 48000/s give 213333 tenths of a microsecond, then
    // 21 ms.
    const std::uint64_t tenthsOfMicroseconds = static_cast<std::uint64_t>(blockLength) * 10'000'000ULL / sampleRate;
    return static_cast<std::uint32_t>(tenthsOfMicroseconds / 10'000ULL);
}

void RealTimePacer::Start(const PacedSource& source, PacerPlayback* playback, bool enabled)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (m_playback != nullptr) {
        m_playback->ReleaseOutput();
    }
    m_source = source;
    m_playback = playback;
    m_enabled = enabled;
    if (m_playback != nullptr) {
        m_playback->ClearFailure();
    }
    // Counting starts here, so the first block also waits a full period.
    m_lastBlockTime = platform::GetTickCount();
    m_period = PeriodMs(source.sampleRate, source.blockLength);
    if (enabled && source.sampleRate == 0) {
        appLog.WriteFormatted(0, L"RealTimePacer::Start: sample rate 0, blocks are not paced");
    }
    m_stopped = false;
}

void RealTimePacer::WaitPeriod()
{
    platform::Tick now = platform::GetTickCount();
    // Unsigned difference: correct across the wrap of the 32-bit tick after 49.7 days.
    while (platform::TickElapsed(now, m_lastBlockTime) < m_period) {
        m_sleep(SLEEP_STEP_MS);
        now = platform::GetTickCount();
    }
    // The next period counts from the end of this wait; time lost in processing is not made up.
    m_lastBlockTime = now;
}

void RealTimePacer::WaitNextBlock()
{
    if (!m_enabled.load()) {
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    const platform::Tick now = platform::GetTickCount();
    if (m_playback != nullptr && m_playback->WaitPlayed()) {
        // The output's own pace sets the time; its play-out wait replaces the period.
        m_lastBlockTime = now;
    } else {
        WaitPeriod();
    }
    // After Stop the blocks are still paced but no longer played.
    if (!m_stopped && m_playback != nullptr) {
        m_playback->PlayBlock();
    }
}

void RealTimePacer::WaitNextBlockUnlocked()
{
    if (m_enabled.load()) {
        WaitPeriod();
    }
}

void RealTimePacer::Stop()
{
    // A WaitNextBlock in progress holds this lock, so Stop returns only after that wait has ended.
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (m_playback != nullptr) {
        m_playback->ReleaseOutput();
    }
    m_stopped = true;
}

void RealTimePacer::Resume()
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_stopped = false;
}

void RealTimePacer::ReleaseOutput()
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (m_playback != nullptr) {
        m_playback->ReleaseOutput();
    }
}

bool RealTimePacer::IsStopped() const
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_stopped;
}

std::uint32_t RealTimePacer::GetPeriod() const
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_period;
}
