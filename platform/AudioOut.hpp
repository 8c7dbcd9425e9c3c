#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Sound output through SDL2's audio: 16-bit signed samples, interleaved by channel. The writer
// queues bytes into a ring; SDL's audio thread takes them in its callback and plays silence where
// the ring runs dry. One AudioOut owns one open device and its reference on SDL's audio subsystem.
namespace platform {

// The bytes between the writer and the sound card. Thread-safe: Write and the queries come from
// the measuring thread or the screen, Pull from the audio thread.
class AudioRing {
public:
    // Empties the ring and sizes it to `capacity` bytes.
    void Reset(std::uint32_t capacity);
    void Clear();
    // Appends all `bytes` or nothing; false when they do not fit.
    bool Write(const void* data, std::uint32_t bytes);
    // The sound card's side: moves up to `bytes` into `out`, oldest first, and fills the rest
    // with silence (zeros). Returns the bytes of real data moved.
    std::uint32_t Pull(void* out, std::uint32_t bytes);
    // Bytes written and not yet pulled.
    std::uint32_t Queued() const;
    std::uint32_t Capacity() const;

private:
    mutable std::mutex m_lock;
    std::vector<std::uint8_t> m_bytes;
    std::uint32_t m_read = 0;
    std::uint32_t m_queued = 0;
};

// What the sound output of a listening device writes to. The real one is AudioOut; tests give
// their own to see what would be played.
class AudioSink {
public:
    virtual ~AudioSink() = default;
    // Opens paused, with a ring of `ringBytes`. An empty text on success, otherwise the reason.
    virtual std::wstring Open(int rate, int channels, std::uint32_t ringBytes) = 0;
    virtual void Close() = 0;
    // Queues whole bytes; false when the ring has no room for them.
    virtual bool Write(const void* data, std::uint32_t bytes) = 0;
    virtual std::uint32_t Queued() const = 0;
    virtual void Play() = 0;
    virtual void Pause() = 0;
    // Drops what is queued.
    virtual void Clear() = 0;
};

class AudioOut final : public AudioSink {
public:
    AudioOut() = default;
    ~AudioOut() override;
    AudioOut(const AudioOut&) = delete;
    AudioOut& operator=(const AudioOut&) = delete;

    // The default playback device. SDL's "dummy" and "disk" drivers play to nowhere: they count
    // as no sound device, so the caller keeps its own pace instead.
    std::wstring Open(int rate, int channels, std::uint32_t ringBytes) override;
    void Close() override;
    bool Write(const void* data, std::uint32_t bytes) override;
    std::uint32_t Queued() const override { return m_ring.Queued(); }
    void Play() override;
    void Pause() override;
    void Clear() override { m_ring.Clear(); }
    bool IsOpen() const { return m_device != 0; }

private:
    static void Callback(void* self, std::uint8_t* stream, int length);

    AudioRing m_ring;
    std::uint32_t m_device = 0;
    bool m_subsystem = false;
};

}  // namespace platform
