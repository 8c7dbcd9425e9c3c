#pragma once

#include "engine/ChannelReading.hpp"
#include "engine/KM7Device.hpp"
#include "engine/LoopEndWatcher.hpp"
#include "engine/PacerAudioPlayback.hpp"
#include "utils/RealTimePacer.hpp"

#include <cstdint>
#include <memory>
#include <mutex>

// The single-value device that a screen runs without the engine: measures the peak level of one
// AC channel per block and keeps the current value, the largest since the screen last took it
// and the largest of the run. File sources are kept in real time by its pacer when the global
// real-time setting asks for it. The screen thread calls the operations; the measuring-loop
// thread runs the hooks; both under the device's own lock.
class AcqCoreValue : public KM7Device {
public:
    // `sleep`: the pacer's wait (tests pass one that moves their clock).
    explicit AcqCoreValue(RealTimePacer::SleepFunction sleep = {});
    ~AcqCoreValue() override;

    // `channelNumber`: the instrument's global AC channel number; its module slot's source is
    // made and asked for that channel alone. False with the error text added.
    bool Init(std::uint32_t channelNumber, ErrorList& errors);
    // Starts the loop and the thread that reports its end (1 s after it); false when no loop
    // thread was made.
    bool Start();
    void Stop();
    // The largest level since the last call; the next one starts from the current level.
    void TakeValue(ChannelReading& out);
    void GetOverallMax(ChannelReading& out) const;
    ChannelReading GetCurrent() const;
    std::uint32_t GetChannel() const { return m_channel; }
    const RealTimePacer& GetPacer() const { return m_pacer; }

    void OnSetupDone() override;
    void OnBlockComplete() override;
    void OnLoopEnd() override;

    static constexpr std::uint32_t END_NOTICE_DELAY_MS = 1000;

private:
    PacerPlayback* PacedPlayback();

    mutable std::recursive_mutex m_deviceLock;
    std::uint32_t m_channel = 0;
    bool m_stopping = false;
    ChannelReading m_currentMax;
    ChannelReading m_current;
    ChannelReading m_overallMax;
    // acqcore: the measured slot's channel 0 to the speakers while paced (before the pacer, which
    // releases its output when it goes).
    std::unique_ptr<PacerAudioPlayback> m_playback;
    RealTimePacer m_pacer;
    LoopEndWatcher m_watcher;
};
