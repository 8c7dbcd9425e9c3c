#pragma once

#include "platform/AudioCapture.hpp"
#include "sources/SignalSource.hpp"
#include "sources/SyntheticSource.hpp"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// The sound-card source of a SoundCard slot: records the PC's sound input at 65536 Hz, one
// input channel per AC channel that is on, and repacks every 8192 frames into one sample block.
// The card's samples become the block's 24-bit codes unchanged (a 32-bit capture sample keeps
// its upper 24 bits). The reading thread owns the open device from start to stop; a ring that
// fills up ends the recording, as a live input cannot wait.

// Packs `frames` (RECORD_GROUPS_PER_BLOCK × 8 frames of `channels` interleaved 32-bit samples)
// into one block: per group 8 frames of 3 bytes per channel and a tacho byte 0, then the trailer,
// which counts the block. False when the sizes do not fit `length`.
bool PackMicBlock(std::span<const std::int32_t> frames, int channels, BlockTrailer& trailer, std::uint8_t* block,
                  std::uint32_t length);

class SignalSourceMic final : public SignalSource {
public:
    static constexpr std::uint32_t SAMPLE_RATE = 65536;
    static constexpr std::uint32_t FRAMES_PER_BLOCK = RECORD_GROUPS_PER_BLOCK * 8;
    // Error of a capture that failed, in the device's status.
    static constexpr int STATUS_READ = 14;

    SignalSourceMic() = default;
    ~SignalSourceMic() override;

    bool RestartAfterEnd() const override { return false; }
    bool IsTrailerFirst() const override { return false; }
    std::wstring GetKindText() const override { return L"SOUND CARD"; }
    bool HasAcChannel(int) const override { return true; }
    bool HasDcChannel(int) const override { return false; }
    bool HasTacho(int) const override { return false; }
    bool IsRateReachable(std::uint32_t rate) const override;
    bool IsSampleRateSupported(std::uint32_t rate) const override { return rate == SAMPLE_RATE; }
    std::uint32_t GetDefaultSampleRate() const override { return SAMPLE_RATE; }

    // The base's binding, then the name "KM7_%d" with the slot's column.
    bool Configure(ModuleSlot* slot) override;
    bool Connect() override { return true; }
    bool Disconnect() override;
    // Keeps the setup and its AC channel flags.
    bool SetSetup(const DeviceSetup& setup) override;
    // The slot's sensors into the header, and the current time; false without a slot.
    bool Setup() override;
    bool StartTransfer(int skipCount) override;
    bool StopTransfer() override;

protected:
    void ReadingLoop() override;
    bool ReadBlock(std::uint8_t*, std::uint32_t) override { return true; }
    // Opens and starts the device; false (logged, error in the status) when it cannot.
    bool OnReadingStart() override;
    void OnReadingStop() override;
    bool WaitWhenFull() override;

private:
    void CloseDevice();

    platform::AudioCapture m_capture;
    std::array<std::uint8_t, RECORD_AC_CHANNELS> m_acOn{};
    int m_channels = 0;
    BlockTrailer m_trailer;
    std::vector<std::int32_t> m_frames;  // one block of captured frames
    std::size_t m_filledBytes = 0;
};
