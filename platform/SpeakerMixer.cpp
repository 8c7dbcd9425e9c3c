/*
 * Opens a sound card's ALSA mixer, picks the element that stands for the speakers and offers its
 * mute and volume through the SpeakerMixer interface. Opening checks the card, loads its elements
 * and takes the first usable name from a fixed list, along with the PCM element for the wave
 * volume. The resulting object owns the mixer, and the element pointers it holds are valid only
 * while that mixer is open.
 */
#include "platform/SpeakerMixer.hpp"

#include "platform/WideText.hpp"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <string>

namespace platform {

namespace {

// The line the speakers hang on, in the order the cards name it.
constexpr const char* SPEAKER_LINES[] = {"Master", "Speaker", "PCM", "Headphone"};

class AlsaSpeakerMixer final : public SpeakerMixer {
public:
    AlsaSpeakerMixer(snd_mixer_t* mixer, snd_mixer_elem_t* line, snd_mixer_elem_t* wave, std::wstring name)
        : m_mixer(mixer), m_line(line), m_wave(wave), m_name(std::move(name))
    {
    }
    ~AlsaSpeakerMixer() override { snd_mixer_close(m_mixer); }

    std::wstring Name() const override { return m_name; }

    // Reads the front left channel alone, while SetMute writes all channels, so differing sides
    // read as the left one. A line without a switch gives -ENOENT, and muted is then left as it
    // was.
    int GetMute(bool& muted) override
    {
        if (!snd_mixer_selem_has_playback_switch(m_line)) {
            return -ENOENT;
        }
        int on = 1;
        const int code = snd_mixer_selem_get_playback_switch(m_line, SND_MIXER_SCHN_FRONT_LEFT, &on);
        if (code == 0) {
            // The switch is "on" when sound passes.
            muted = on == 0;
        }
        return code;
    }

    int SetMute(bool muted) override
    {
        if (!snd_mixer_selem_has_playback_switch(m_line)) {
            return -ENOENT;
        }
        return snd_mixer_selem_set_playback_switch_all(m_line, muted ? 0 : 1);
    }

    int GetVolume(long& value, long& minimum, long& maximum) override
    {
        if (!snd_mixer_selem_has_playback_volume(m_line)) {
            return -ENOENT;
        }
        long low = 0;
        long high = 0;
        int code = snd_mixer_selem_get_playback_volume_range(m_line, &low, &high);
        long current = 0;
        if (code == 0) {
            code = snd_mixer_selem_get_playback_volume(m_line, SND_MIXER_SCHN_FRONT_LEFT, &current);
        }
        // The outputs are written together and only after both queries succeeded. The numbers are
        // the card's own steps, and SetVolume takes the same scale.
        if (code == 0) {
            value = current;
            minimum = low;
            maximum = high;
        }
        return code;
    }

    int SetVolume(long value) override
    {
        if (!snd_mixer_selem_has_playback_volume(m_line)) {
            return -ENOENT;
        }
        return snd_mixer_selem_set_playback_volume_all(m_line, value);
    }

    int SetWaveVolume(double part) override
    {
        // A card without a PCM element has its wave volume set on the speakers' line instead,
        // which then moves GetVolume's value too.
        snd_mixer_elem_t* element = m_wave != nullptr ? m_wave : m_line;
        if (!snd_mixer_selem_has_playback_volume(element)) {
            return -ENOENT;
        }
        long low = 0;
        long high = 0;
        const int code = snd_mixer_selem_get_playback_volume_range(element, &low, &high);
        if (code != 0) {
            return code;
        }
        // NaN and both infinities count as 0, so a broken value gives the lowest volume, not the
        // loudest. With a range of 0 to 255, a part of 0.5 is 127.5 and rounds to 128.
        const double clamped = std::clamp(std::isfinite(part) ? part : 0.0, 0.0, 1.0);
        return snd_mixer_selem_set_playback_volume_all(
            element, low + static_cast<long>(std::lround(clamped * static_cast<double>(high - low))));
    }

private:
    snd_mixer_t* m_mixer;
    snd_mixer_elem_t* m_line;
    snd_mixer_elem_t* m_wave;
    std::wstring m_name;
};

// The id lives on this function's stack and serves only for the lookup. The element found belongs
// to the mixer; null means the card has no such name.
snd_mixer_elem_t* FindLine(snd_mixer_t* mixer, const char* name)
{
    snd_mixer_selem_id_t* id = nullptr;
    snd_mixer_selem_id_alloca(&id);
    snd_mixer_selem_id_set_index(id, 0);
    snd_mixer_selem_id_set_name(id, name);
    return snd_mixer_find_selem(mixer, id);
}

}  // namespace

std::unique_ptr<SpeakerMixer> OpenSpeakerMixer(int index, int& error)
{
    error = 0;
    if (index < 0) {
        error = -ENODEV;
        return nullptr;
    }
    const std::string device = "hw:" + std::to_string(index);
    char* cardName = nullptr;
    if (const int code = snd_card_get_name(index, &cardName); code < 0) {
        error = code;
        return nullptr;
    }
    const std::wstring name = Utf8ToWide(cardName != nullptr ? cardName : "");
    // ALSA allocates the name with malloc and leaves freeing it to the caller.
    std::free(cardName);

    snd_mixer_t* mixer = nullptr;
    int code = snd_mixer_open(&mixer, 0);
    if (code < 0) {
        error = code;
        return nullptr;
    }
    // The order matters: attach the card, register the simple element class, then load. Elements
    // can be found only after the load, and the first failure skips the remaining steps.
    code = snd_mixer_attach(mixer, device.c_str());
    if (code >= 0) {
        code = snd_mixer_selem_register(mixer, nullptr, nullptr);
    }
    if (code >= 0) {
        code = snd_mixer_load(mixer);
    }
    if (code < 0) {
        snd_mixer_close(mixer);
        error = code;
        return nullptr;
    }
    snd_mixer_elem_t* line = nullptr;
    for (const char* candidate : SPEAKER_LINES) {
        snd_mixer_elem_t* found = FindLine(mixer, candidate);
        // A switch or a volume alone is enough, which is why the methods ask for the ability they
        // need before using it.
        if (found != nullptr && (snd_mixer_selem_has_playback_volume(found) || snd_mixer_selem_has_playback_switch(found))) {
            line = found;
            break;
        }
    }
    if (line == nullptr) {
        snd_mixer_close(mixer);
        error = -ENOENT;
        return nullptr;
    }
    // May be null, or the same element as line when PCM was the one chosen above.
    snd_mixer_elem_t* wave = FindLine(mixer, "PCM");
    return std::make_unique<AlsaSpeakerMixer>(mixer, line, wave, name);
}

}  // namespace platform
