#pragma once

#include <memory>
#include <string>

// The speakers' line of a sound card's mixer (ALSA simple mixer): its mute switch and its volume,
// and the wave (PCM) volume. Each call works on the open mixer; results are 0 or a negative
// error code. Not thread-safe: one user at a time.
namespace platform {

class SpeakerMixer {
public:
    virtual ~SpeakerMixer() = default;
    // The card's name; empty when it has none.
    virtual std::wstring Name() const = 0;
    virtual int GetMute(bool& muted) = 0;
    virtual int SetMute(bool muted) = 0;
    virtual int GetVolume(long& value, long& minimum, long& maximum) = 0;
    virtual int SetVolume(long value) = 0;
    // The wave output's volume as a part 0..1 of its range (both sides).
    virtual int SetWaveVolume(double part) = 0;
};

// The mixer of sound card `index` (0 the first) with its speakers' line; null with the error
// code in `error` when there is no such card or it has no playback line.
std::unique_ptr<SpeakerMixer> OpenSpeakerMixer(int index, int& error);

}  // namespace platform
