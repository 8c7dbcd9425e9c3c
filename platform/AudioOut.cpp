#include "platform/AudioOut.hpp"

#include "platform/WideText.hpp"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstring>

namespace platform {

namespace {

std::wstring PlaybackSdlErrorText(const wchar_t* step)
{
    const char* error = SDL_GetError();
    std::wstring text = step;
    if (error != nullptr && *error != '\0') {
        text += L": " + Utf8ToWide(error);
    }
    return text;
}

}  // namespace

void AudioRing::Reset(std::uint32_t capacity)
{
    std::lock_guard guard(m_lock);
    m_bytes.assign(capacity, 0);
    m_read = 0;
    m_queued = 0;
}

void AudioRing::Clear()
{
    std::lock_guard guard(m_lock);
    m_read = 0;
    m_queued = 0;
}

bool AudioRing::Write(const void* data, std::uint32_t bytes)
{
    std::lock_guard guard(m_lock);
    const auto capacity = static_cast<std::uint32_t>(m_bytes.size());
    if (bytes > capacity - m_queued) {
        return false;
    }
    if (bytes == 0) {
        return true;
    }
    const auto* in = static_cast<const std::uint8_t*>(data);
    const std::uint32_t write = capacity == 0 ? 0 : (m_read + m_queued) % capacity;
    const std::uint32_t first = std::min(bytes, capacity - write);
    std::memcpy(m_bytes.data() + write, in, first);
    std::memcpy(m_bytes.data(), in + first, bytes - first);
    m_queued += bytes;
    return true;
}

std::uint32_t AudioRing::Pull(void* out, std::uint32_t bytes)
{
    std::lock_guard guard(m_lock);
    auto* target = static_cast<std::uint8_t*>(out);
    const auto capacity = static_cast<std::uint32_t>(m_bytes.size());
    const std::uint32_t moved = std::min(bytes, m_queued);
    const std::uint32_t first = std::min(moved, capacity - m_read);
    if (moved > 0) {
        std::memcpy(target, m_bytes.data() + m_read, first);
        std::memcpy(target + first, m_bytes.data(), moved - first);
        m_read = (m_read + moved) % capacity;
        m_queued -= moved;
    }
    std::memset(target + moved, 0, bytes - moved);
    return moved;
}

std::uint32_t AudioRing::Queued() const
{
    std::lock_guard guard(m_lock);
    return m_queued;
}

std::uint32_t AudioRing::Capacity() const
{
    std::lock_guard guard(m_lock);
    return static_cast<std::uint32_t>(m_bytes.size());
}

AudioOut::~AudioOut() { Close(); }

void AudioOut::Callback(void* self, std::uint8_t* stream, int length)
{
    static_cast<AudioOut*>(self)->m_ring.Pull(stream, static_cast<std::uint32_t>(std::max(length, 0)));
}

std::wstring AudioOut::Open(int rate, int channels, std::uint32_t ringBytes)
{
    Close();
    if (channels <= 0 || channels > 8 || rate <= 0 || ringBytes == 0) {
        return L"invalid playback format";
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        return PlaybackSdlErrorText(L"no audio driver");
    }
    m_subsystem = true;
    const char* driver = SDL_GetCurrentAudioDriver();
    if (driver != nullptr && (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "disk") == 0)) {
        Close();
        return L"no sound device (audio driver \"" + Utf8ToWide(driver) + L"\")";
    }
    m_ring.Reset(ringBytes);
    SDL_AudioSpec want{};
    want.freq = rate;
    want.format = AUDIO_S16SYS;
    want.channels = static_cast<Uint8>(channels);
    want.samples = 1024;
    want.callback = &AudioOut::Callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    // SDL converts rate and channel count to what the device takes.
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device == 0) {
        const std::wstring text = PlaybackSdlErrorText(L"cannot open the playback device");
        Close();
        return text;
    }
    m_device = device;
    return {};
}

void AudioOut::Close()
{
    if (m_device != 0) {
        // Waits for a running callback: the ring stays valid until then.
        SDL_CloseAudioDevice(m_device);
        m_device = 0;
    }
    if (m_subsystem) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        m_subsystem = false;
    }
    m_ring.Clear();
}

bool AudioOut::Write(const void* data, std::uint32_t bytes)
{
    return m_device != 0 && m_ring.Write(data, bytes);
}

void AudioOut::Play()
{
    if (m_device != 0) {
        SDL_PauseAudioDevice(m_device, 0);
    }
}

void AudioOut::Pause()
{
    if (m_device != 0) {
        SDL_PauseAudioDevice(m_device, 1);
    }
}

}  // namespace platform
