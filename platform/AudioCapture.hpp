#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A sound input opened for capture through SDL2's audio: signed 32-bit samples, interleaved by
// channel, at a fixed rate (SDL converts from what the device gives). The captured data is
// queued by SDL and taken with Read on the owner's thread. One object owns one open device and
// its reference on SDL's audio subsystem; copying is not allowed.
namespace platform {

class AudioCapture {
public:
    AudioCapture() = default;
    ~AudioCapture();
    AudioCapture(const AudioCapture&) = delete;
    AudioCapture& operator=(const AudioCapture&) = delete;

    // deviceIndex below 0 takes the default input. Starts capturing at once. Returns an empty
    // text on success, otherwise the reason (no audio driver, no such device, ...).
    std::wstring Open(int deviceIndex, int rate, int channels, int framesPerBuffer);
    void Close();
    bool IsOpen() const { return m_device != 0; }
    // Moves up to `maxBytes` of captured data to `out`; the number of bytes moved.
    std::uint32_t Read(void* out, std::uint32_t maxBytes);

    // The names of the capture devices the audio driver offers (empty without one).
    static std::vector<std::wstring> ListDevices();

private:
    std::uint32_t m_device = 0;
    bool m_subsystem = false;
};

}  // namespace platform
