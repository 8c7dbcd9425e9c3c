#pragma once

#include "engine/AudioOutput.hpp"
#include "utils/RealTimePacer.hpp"

#include <cstdint>
#include <functional>
#include <memory>

// acqcore's playback of a paced source: after each paced block one channel of the block goes to
// the speakers. The channel is that of the record's current entry while the entry reports status
// 0, else the one played so far; without a record channel 0. The output plays at the source's
// sampling rate divided by its time-base factor, scaled by the channel's sensitivity / 1000. An
// output that cannot be opened is not tried again before the pacer starts anew (pacing goes on
// by the pacer's own clock). Called under the pacer's lock.
struct PacerAudioSource {
    // The record's current entry: true with its channel when it reports status 0. Unset: the
    // source has no record.
    std::function<bool(int& channel)> currentEntryChannel;
    std::function<std::uint32_t()> sampleRate;
    // The time-base factor of the source's blocks; unset: 1.
    std::function<double()> timeBaseFactor;
    // Samples per channel of the current block.
    std::function<std::uint32_t()> samplesPerBlock;
    // The channel's samples of the current block (valid until the next block).
    std::function<const double*(int channel)> channelData;
    // The channel's sensor sensitivity (mV per unit); unset: 1000.
    std::function<double(int channel)> sensitivity;
};

class PacerAudioPlayback : public PacerPlayback {
public:
    explicit PacerAudioPlayback(PacerAudioSource source);
    ~PacerAudioPlayback() override;

    void ClearFailure() override;
    bool WaitPlayed() override;
    void PlayBlock() override;
    void ReleaseOutput() override;

    // Sound off for this pacer: nothing is played (the pacer still paces).
    void SetSoundOff(bool off) { m_soundOff = off; }

    bool HasOutput() const { return m_output != nullptr; }
    bool OpeningFailed() const { return m_failed; }
    int PlayedChannel() const { return m_channel; }
    // The rate the output was last opened with (0 before any).
    std::uint32_t OpenedRate() const { return m_openedRate; }

private:
    bool OpenOutput(int channel);

    PacerAudioSource m_source;
    std::unique_ptr<AudioOutput> m_output;
    bool m_failed = false;
    bool m_soundOff = false;
    int m_channel = -1;
    std::uint32_t m_openedRate = 0;
};
