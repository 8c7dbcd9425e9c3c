#include "platform/AudioCapture.hpp"

#include "platform/WideText.hpp"

#include <SDL2/SDL.h>

namespace platform {

namespace {

std::wstring SdlErrorText(const wchar_t* step)
{
    const char* error = SDL_GetError();
    std::wstring text = step;
    if (error != nullptr && *error != '\0') {
        text += L": " + Utf8ToWide(error);
    }
    return text;
}

}  // namespace

AudioCapture::~AudioCapture() { Close(); }

std::wstring AudioCapture::Open(int deviceIndex, int rate, int channels, int framesPerBuffer)
{
    Close();
    if (channels <= 0 || channels > 255 || rate <= 0 || framesPerBuffer <= 0) {
        return L"invalid capture format";
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        return SdlErrorText(L"no audio driver");
    }
    m_subsystem = true;
    const char* name = nullptr;
    if (deviceIndex >= 0) {
        if (deviceIndex >= SDL_GetNumAudioDevices(1)) {
            Close();
            return L"no capture device " + std::to_wstring(deviceIndex);
        }
        name = SDL_GetAudioDeviceName(deviceIndex, 1);
    }
    SDL_AudioSpec want{};
    want.freq = rate;
    want.format = AUDIO_S32SYS;
    want.channels = static_cast<Uint8>(channels);
    // SDL's buffer is a power of two; a smaller one than a block only means more reads.
    Uint16 samples = 4096;
    while (samples > 256 && samples > framesPerBuffer) {
        samples = static_cast<Uint16>(samples / 2);
    }
    want.samples = samples;
    want.callback = nullptr;  // queued capture, taken with SDL_DequeueAudio
    SDL_AudioSpec have{};
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(name, 1, &want, &have, 0);
    if (device == 0) {
        const std::wstring text = SdlErrorText(L"cannot open the capture device");
        Close();
        return text;
    }
    m_device = device;
    SDL_PauseAudioDevice(device, 0);
    return {};
}

void AudioCapture::Close()
{
    if (m_device != 0) {
        SDL_CloseAudioDevice(m_device);
        m_device = 0;
    }
    if (m_subsystem) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        m_subsystem = false;
    }
}

std::uint32_t AudioCapture::Read(void* out, std::uint32_t maxBytes)
{
    if (m_device == 0 || maxBytes == 0) {
        return 0;
    }
    return SDL_DequeueAudio(m_device, out, maxBytes);
}

std::vector<std::wstring> AudioCapture::ListDevices()
{
    std::vector<std::wstring> names;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        return names;
    }
    const int count = SDL_GetNumAudioDevices(1);
    for (int i = 0; i < count; ++i) {
        const char* name = SDL_GetAudioDeviceName(i, 1);
        names.push_back(name != nullptr ? Utf8ToWide(name) : std::wstring{});
    }
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return names;
}

}  // namespace platform
