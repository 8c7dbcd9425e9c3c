#pragma once

#include "sources/SignalSource.hpp"

#include <array>
#include <atomic>
#include <cstdint>
#include <string>

// What the sources that compute their signal share (demo, generator and built-in test signal):
// the header set-up, the sample and DC codes of the block format, the block trailer and the
// stop handling. They produce as fast as the consumer takes blocks, up to the ring.

// Status error of a generator source whose file is missing or cannot be read.
inline constexpr int SOURCE_STATUS_GENERATOR_FILE = 10;

// 24-bit sample code of a value in mV (13800 mV = 2^23): the whole part of v × 2^22 / 6900.
// Beyond ±12000 mV the code is ±0x7FFFFF, the full-scale code that the block decoder flags as
// an overload on either side. NaN gives 0.
std::int32_t SampleCodeFromMv(double mv);
// 16-bit DC word of a value in mV (24100 mV = 2^15): the whole part of v × 32768 / 24100,
// held inside the signed 16-bit range (0x7FFF is the decoder's overload mark). NaN gives 0.
std::int16_t DcCodeFromMv(double mv);

// Writes 3 bytes, least significant first.
inline void PutSample(std::uint8_t* out, std::int32_t code)
{
    const auto bits = static_cast<std::uint32_t>(code);
    out[0] = static_cast<std::uint8_t>(bits);
    out[1] = static_cast<std::uint8_t>(bits >> 8);
    out[2] = static_cast<std::uint8_t>(bits >> 16);
}

// The 16-byte block trailer: "KM7", byte 3 the block counter, bytes 7..14 four big-endian DC
// words, byte 15 the XOR of bytes 0..14.
class BlockTrailer {
public:
    static constexpr std::size_t SIZE = 16;
    // "KM7" and zeros: the counter starts at 0.
    void Reset();
    // Fills bytes 4..15 for these DC words.
    void SetDcWords(const std::array<std::int16_t, 4>& words);
    // Copies the trailer to `out`, then counts the block (byte 3, wrapping at 256).
    void AppendTo(std::uint8_t* out);
    const std::array<std::uint8_t, SIZE>& Bytes() const { return m_bytes; }

private:
    std::array<std::uint8_t, SIZE> m_bytes{};
};

class SyntheticSource : public SignalSource {
public:
    // Rates the computed signal runs at; the first not below the setup's rate is taken.
    static constexpr std::uint32_t RATE_STEPS[] = {32768, 65536, 196608};
    // Ring of the computed sources: 15 block lengths of buffer, so 18 blocks.
    static constexpr std::uint32_t RING_BLOCKS_OF_BUFFER = 15;

    // The base's binding, then the name "KM7_%d" with the slot's column.
    bool Configure(ModuleSlot* slot) override;
    // Keeps the setup and writes it into the header; the channels are not checked.
    bool SetSetup(const DeviceSetup& setup) override;
    bool Disconnect() override;
    // Ends the reading loop; GetBlock refuses from now until the next start.
    bool StopTransfer() override;
    bool GetBlock(const std::uint8_t*& block, std::uint32_t& length) override;

protected:
    // Block layout, rate step, the slot's sensors, channel 1 when none is on, gains 1, channel
    // codes 0..3 and the setup time.
    void SetupHeader();
    // Sizes the ring for the header's block and starts the reading thread.
    bool StartRing();
    // The AC channels that are on, in channel order, and their count.
    int ActiveChannels(std::array<int, 4>& channels) const;
    // Lays out one block: RECORD_GROUPS_PER_BLOCK groups of 8 frames of `samplesPerFrame` 3-byte
    // samples and a tacho byte (bit n: the pulse came in frame n), then the trailer, which counts
    // the block. `writeFrame(out)` writes one frame at `out` and answers whether the tacho pulsed.
    // False when the groups and trailer do not fill exactly `length` bytes.
    template <class WriteFrame>
    bool WriteSampleGroups(std::uint8_t* block, std::uint32_t length, int samplesPerFrame, BlockTrailer& trailer,
                           WriteFrame&& writeFrame)
    {
        const std::size_t frameBytes = static_cast<std::size_t>(samplesPerFrame) * 3;
        std::size_t pos = 0;
        for (int group = 0; group < RECORD_GROUPS_PER_BLOCK; ++group) {
            if (pos + frameBytes * 8 + 1 > length) {
                return false;
            }
            std::uint8_t tacho = 0;
            for (int frame = 0; frame < 8; ++frame) {
                if (writeFrame(block + pos)) {
                    tacho = static_cast<std::uint8_t>(tacho | (1u << frame));
                }
                pos += frameBytes;
            }
            block[pos++] = tacho;
        }
        if (pos + BlockTrailer::SIZE != length) {
            return false;
        }
        trailer.AppendTo(block + pos);
        return true;
    }

    void OnReadingStop() override {}
    bool WaitWhenFull() override { return true; }

private:
    std::atomic<bool> m_transferStopped{false};
};
