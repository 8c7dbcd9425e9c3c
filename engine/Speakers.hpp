#pragma once

#include "platform/SpeakerMixer.hpp"
#include "utils/Hook.hpp"

#include <cstdint>
#include <memory>
#include <string>

// The speakers' mute switch and volume, on the speakers' line of the sound cards' mixers. Each
// call opens the mixer, reads or writes one value and closes it again. A card without a mixer, or
// no card at all, leaves the speakers as they are: the set functions give the error code, the
// get functions leave their flag unchanged and IsSpeakersMuted answers false. Results: 0 or a
// negative error code.

// Reads the mute switch of the first card; `muted` stays unchanged when any step fails.
int GetSpeakersMute(bool& muted);
bool IsSpeakersMuted();
int SetSpeakersMute(bool mute);
int UnmuteSpeakers();
int SetSpeakersMasterVolume(std::uint32_t value);
// For every card with a name: the volume one tenth of its range (integer division) up, past the
// maximum back to the minimum. Always 0.
int StepSpeakersVolume();
// The wave output's volume: the low word (0..0xFFFF) is the part of the range.
int SetWaveOutVolume(std::uint32_t volume);

// Opens the mixer of card `index` for the functions above; unset, the system's sound cards
// (platform::OpenSpeakerMixer). Tests register their own mixers.
utils::Hook<std::unique_ptr<platform::SpeakerMixer>(int index, int& error)>& SpeakerMixerMaker();

// The range of the WAV export: a value in volts (mode 0), the maximum (1) or automatic (others).
struct WavExportRange {
    std::int32_t mode = 2;
    double volts = 0.0;

    // The value text of the export dialog's range row: "2.5", "max" or "auto" (also for a value
    // of 0 V or less).
    std::wstring GetText() const;
};
