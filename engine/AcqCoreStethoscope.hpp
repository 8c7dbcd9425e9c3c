#pragma once

#include "engine/AudioOutput.hpp"
#include "engine/ChannelReading.hpp"
#include "engine/KM7Device.hpp"
#include "engine/LoopEndWatcher.hpp"
#include "engine/UltrasoundDemodulator.hpp"
#include "utils/RealTimePacer.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

// The listening device that a screen runs without the engine: plays one or two AC channels of the
// instrument's first module through the sound output (in ultrasound mode the 30..50 kHz band
// mixed down by 35 kHz) and keeps per-channel levels for the screen. When the sound output does
// not open on a file source, a real-time pacer keeps the blocks in real time instead. The screen
// thread calls the operations; the measuring-loop thread runs the hooks; both under the device's
// own lock.
class AcqCoreStethoscope : public KM7Device {
public:
    static constexpr std::uint32_t CHANNELS = 4;

    // `sleep`: the pacer's wait (tests pass one that moves their clock).
    explicit AcqCoreStethoscope(bool ultrasound, RealTimePacer::SleepFunction sleep = {});
    ~AcqCoreStethoscope() override;

    // Makes the source of the first module slot and asks it for the channels; false with the
    // error text added.
    bool Init(ErrorList& errors, const std::vector<std::uint8_t>& selection);
    // Starts the loop and the thread that reports its end; false when no loop thread was made.
    bool Start();
    void Stop();
    void SetSetup(const std::vector<std::uint8_t>& selection);
    // The playback speed of a paced source (a record, a file, a generator); a live source plays
    // in real time whatever it is. A new speed sets playback up again.
    void SetPlaybackSpeed(double speed);
    double GetPlaybackSpeed() const;
    // The first failure of the sound output since Start (step 0: none); listening goes on without
    // sound after it.
    AudioError GetAudioError() const;
    void GetResult(UltrasoundResult& out) const;
    // Copies up to `count` channels' largest levels since the last call and restarts each from
    // the channel's current level.
    void GetChannelValues(ChannelReading* out, std::size_t count);
    // -1 for a file source or without a sound output, else the output's state (0..100 filling).
    int GetPlayerDelay() const;

    // For the screen and tests.
    bool IsPlaying() const;
    bool IsPaced() const;
    std::vector<std::uint8_t> GetPlayingChannels() const;

    void OnSetupDone() override;
    void OnBlockComplete() override;
    void OnLoopEnd() override;

private:
    // Drops the pacer and the sound output; the next block sets playback up again.
    void ResetPlayback();
    void SetUpPlayback(std::uint32_t samples);
    bool SourceRestartsItself() const;

    const bool m_ultrasound;
    RealTimePacer::SleepFunction m_sleep;
    mutable std::recursive_mutex m_deviceLock;
    bool m_stopping = false;
    std::vector<std::uint8_t> m_playing;
    std::vector<std::uint8_t> m_selected;
    double m_speed = 1.0;
    AudioError m_audioError;
    std::array<ChannelReading, CHANNELS> m_maximum;
    std::array<ChannelReading, CHANNELS> m_current;
    std::unique_ptr<UltrasoundDemodulator> m_demodulator;
    UltrasoundResult m_result;
    std::unique_ptr<RealTimePacer> m_pacer;
    std::unique_ptr<AudioOutput> m_audio;
    bool m_needsSetup = false;
    // The samples handed to the sound output, copied per block.
    std::array<std::vector<double>, 2> m_playBuffers;
    LoopEndWatcher m_watcher;
};
