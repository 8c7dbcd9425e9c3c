/*
 * Controls the speakers through short-lived mixers. The mute and volume functions get theirs from
 * OpenMixer, use it and let the unique_ptr destroy it on return, so no mixer is kept between
 * calls. All but StepSpeakersVolume work on card 0 and pass on the mixer's code.
 * WavExportRange::GetText stands apart and only picks a text.
 */
#include "engine/Speakers.hpp"

#include "text/TextCatalogue.hpp"
#include "units/NumberText.hpp"
#include "utils/Logger.hpp"

#include <cerrno>

namespace {

// More cards than a machine has: the volume step stops at the first missing one anyway.
constexpr int MAX_CARDS = 32;

// A registered maker replaces the system's mixers altogether, also when it returns null. A null
// mixer without a code becomes -ENODEV, so a caller returning `error` cannot report success for a
// missing card.
std::unique_ptr<platform::SpeakerMixer> OpenMixer(int index, int& error)
{
    error = 0;
    std::unique_ptr<platform::SpeakerMixer> mixer;
    if (const auto maker = SpeakerMixerMaker().Get()) {
        mixer = maker(index, error);
    } else {
        mixer = platform::OpenSpeakerMixer(index, error);
    }
    if (!mixer && error == 0) {
        error = -ENODEV;
    }
    return mixer;
}

}  // namespace

utils::Hook<std::unique_ptr<platform::SpeakerMixer>(int index, int& error)>& SpeakerMixerMaker()
{
    // Built on the first call, so a maker can be registered during static initialisation whatever
    // the order of the source files.
    static utils::Hook<std::unique_ptr<platform::SpeakerMixer>(int index, int& error)> hook;
    return hook;
}

int GetSpeakersMute(bool& muted)
{
    int error = 0;
    auto mixer = OpenMixer(0, error);
    if (!mixer) {
        return error;
    }
    // Read into a local first, so that a failed read cannot touch the caller's flag.
    bool value = false;
    const int code = mixer->GetMute(value);
    if (code == 0) {
        muted = value;
    }
    return code;
}

bool IsSpeakersMuted()
{
    bool muted = false;
    return GetSpeakersMute(muted) == 0 && muted;
}

int SetSpeakersMute(bool mute)
{
    int error = 0;
    auto mixer = OpenMixer(0, error);
    if (!mixer) {
        appLog.WriteFormatted(1, L"Speakers: no mixer (%d)", error);
        return error;
    }
    return mixer->SetMute(mute);
}

int UnmuteSpeakers() { return SetSpeakersMute(false); }

int SetSpeakersMasterVolume(std::uint32_t value)
{
    int error = 0;
    auto mixer = OpenMixer(0, error);
    if (!mixer) {
        return error;
    }
    return mixer->SetVolume(static_cast<long>(value));
}

int StepSpeakersVolume()
{
    for (int index = 0; index < MAX_CARDS; ++index) {
        int error = 0;
        auto mixer = OpenMixer(index, error);
        if (!mixer) {
            break;
        }
        if (mixer->Name().empty()) {
            continue;
        }
        long value = 0;
        long minimum = 0;
        long maximum = 0;
        if (mixer->GetVolume(value, minimum, maximum) != 0) {
            continue;
        }
        // With a range of 0 to 87 the step is 8: 72 goes to 80, and 80 would give 88, so it wraps
        // to 0.
        value += (maximum - minimum) / 10;
        if (value > maximum) {
            value = minimum;
        }
        mixer->SetVolume(value);
    }
    return 0;
}

int SetWaveOutVolume(std::uint32_t volume)
{
    int error = 0;
    auto mixer = OpenMixer(0, error);
    if (!mixer) {
        return error;
    }
    // The high word is masked off: 0xFFFF gives exactly 1.0, and 0x12348000 gives 32768 / 65535,
    // about half.
    return mixer->SetWaveVolume(static_cast<double>(volume & 0xFFFFu) / 65535.0);
}

std::wstring WavExportRange::GetText() const
{
    // A mode 0 without a positive voltage falls through to the automatic text.
    if (mode == 0 && volts > 0.0) {
        return k6120::FormatNumber(volts, 3, true);
    }
    return mode == 1 ? texts::Recorder.RangeMax : texts::Recorder.RangeAuto;
}
