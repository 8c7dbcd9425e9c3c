#pragma once

#include "platform/Clock.hpp"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

// Slows the blocks of a source that is not live (generators, demo, formulas, record and WAV
// files) down to real time: each block waits until one block period has passed since the last.
// In acqcore the measuring apps add playback of one channel through PacerPlayback.

// What the pacer needs of the paced source's record.
struct PacedSource {
    std::uint32_t sampleRate = 0;   // samples per second
    std::uint32_t blockLength = 0;  // samples per block
};

// acqcore's audio output of the paced source (one channel), provided by the measuring apps.
// Called under the pacer's lock on the measuring thread or the engine's control thread.
class PacerPlayback {
public:
    virtual ~PacerPlayback() = default;
    // At start: forget an earlier failure of the output.
    virtual void ClearFailure() = 0;
    // Before a block: when an output exists, wait until it has played what it holds (dropping it
    // on an error) and return true; false when there is none.
    virtual bool WaitPlayed() = 0;
    // After the wait while not stopped: choose the channel, keep an output for it, feed the block.
    virtual void PlayBlock() = 0;
    // Deletes the output.
    virtual void ReleaseOutput() = 0;
};

class RealTimePacer {
public:
    // `sleep` waits the given milliseconds (tests pass one that moves their clock).
    using SleepFunction = std::function<void(std::uint32_t milliseconds)>;
    explicit RealTimePacer(SleepFunction sleep = {});
    ~RealTimePacer();
    RealTimePacer(const RealTimePacer&) = delete;
    RealTimePacer& operator=(const RealTimePacer&) = delete;

    // `playback` (acqcore only) is not owned and may be null; it must outlive the next Start or
    // the pacer.
    void Start(const PacedSource& source, PacerPlayback* playback, bool enabled);
    // Returns at once when disabled; otherwise waits for the next block time (lock held).
    void WaitNextBlock();
    void Stop();
    void Resume();
    void ReleaseOutput();
    // The waiting part alone: no lock, no playing.
    void WaitNextBlockUnlocked();

    bool IsEnabled() const { return m_enabled.load(); }
    bool IsStopped() const;
    std::uint32_t GetPeriod() const;

    // ⌊⌊blockLength × 10,000,000 / sampleRate⌋ / 10,000⌋ ms, never slower than real time;
    // 0 (no pacing) for a rate of 0.
    static std::uint32_t PeriodMs(std::uint32_t sampleRate, std::uint32_t blockLength);

    // Step of the wait, in milliseconds.
    static constexpr std::uint32_t SLEEP_STEP_MS = 10;

private:
    void WaitPeriod();

    SleepFunction m_sleep;
    std::atomic<bool> m_enabled{false};
    bool m_stopped = true;
    PacerPlayback* m_playback = nullptr;
    PacedSource m_source;
    platform::Tick m_lastBlockTime = 0;
    std::uint32_t m_period = 0;
    mutable std::recursive_mutex m_lock;
};
