#pragma once

#include "instrument/Instrument.hpp"
#include "platform/Clock.hpp"
#include "sources/RecordInfo.hpp"
#include "sources/SyntheticSource.hpp"

#include <array>
#include <cstdint>
#include <fstream>
#include <istream>
#include <memory>
#include <string>
#include <vector>

// A WAV file opened for playback: its samples become instrument sample blocks of 8192 frames, the
// first four channels of the file as AC channels 1 to 4 (further channels are skipped). Samples
// keep their full-scale meaning: a 24-bit sample is the block's code unchanged, 8- and 16-bit
// samples are shifted up, 32-bit ones down, and floats scale ±1.0 to the 24-bit range. The
// module slot shares the object; the WAV source reads it on its reading thread.

enum class WavSampleFormat { Pcm8, Pcm16, Pcm24, Pcm32, Float32, Float64 };

// What the header of a WAV file says about its sample data.
struct WavFormat {
    std::uint16_t channels = 0;
    std::uint32_t sampleRate = 0;  // Hz
    WavSampleFormat sample = WavSampleFormat::Pcm16;
    std::uint32_t bytesPerSample = 2;
    std::uint64_t dataOffset = 0;  // bytes from the start of the file
    std::uint64_t dataBytes = 0;

    std::uint32_t FrameBytes() const { return channels * bytesPerSample; }
    std::uint64_t FrameCount() const { return FrameBytes() == 0 ? 0 : dataBytes / FrameBytes(); }
};

// Reads the RIFF chunks of a WAV file up to its "data" chunk; `fileSize` is the length of the
// whole file. Returns an empty text on success, otherwise what is wrong with the file.
//   RIFF header: 0 "RIFF", 4 u32 size, 8 "WAVE"; then chunks: 0 id (4 chars), 4 u32 size, data,
//   a pad byte after an odd size.
//   "fmt " (at least 16 bytes): 0 u16 tag (1 PCM, 3 float, 0xFFFE extensible), 2 u16 channels,
//   4 u32 rate, 8 u32 bytes per second, 12 u16 block align, 14 u16 bits per sample; extensible
//   adds 16 u16 extra size, 18 u16 valid bits, 20 u32 channel mask, 24 GUID whose first u16 is
//   the tag of the samples.
std::wstring ParseWavHeader(std::istream& in, std::uint64_t fileSize, WavFormat& format);

// The 24-bit block code of one sample at `p`.
std::int32_t WavSampleToCode(const std::uint8_t* p, WavSampleFormat format);

class RecordWav : public ModuleWavFile {
public:
    // Frames of one instrument block.
    static constexpr std::uint32_t FRAMES_PER_BLOCK = RECORD_GROUPS_PER_BLOCK * 8;

    ~RecordWav() override;

    // Opens the file and reads its header; an empty text on success. A file of less than one
    // block of frames is refused.
    std::wstring Open(const std::wstring& fileName);

    // ---- what the module slot asks
    std::wstring GetFileName() const override { return m_fileName; }
    k6120::SensorSettings* GetAcChannel(std::uint32_t channel) override;
    k6120::DcSensorSettings* GetDcChannel(std::uint32_t channel) override;
    k6120::TachoSettings* GetTacho() override { return &m_header.tacho; }
    bool IsAcChannelOn(std::uint32_t channel) const override;

    // ---- playback
    const RecordInfo& GetHeader() const { return m_header; }
    const WavFormat& GetFormat() const { return m_format; }
    // Modification time of the file as local FILETIME, and the time-zone bias in minutes.
    void GetFileTime(platform::FileTime& time, std::int32_t& bias) const;
    // Resets the trailer and goes to the first frame; true when the file can be read.
    bool Start();
    // Clears the stream state and goes to the first frame.
    bool Rewind();
    // One instrument block of the next 8192 frames; false when fewer remain, when `length` is
    // not the header's block size, or when the file cannot be read.
    bool ReadBlock(std::uint8_t* buffer, std::uint32_t length);
    void OnBlockTaken() {}
    void Close() {}

private:
    bool SeekToData();

    std::wstring m_fileName;
    std::ifstream m_file;
    WavFormat m_format;
    RecordInfo m_header;
    platform::FileTime m_fileTime{};
    std::int32_t m_fileBias = 0;
    std::uint64_t m_framesRead = 0;
    BlockTrailer m_trailer;
    std::vector<std::uint8_t> m_group;  // 8 frames of the file
};

// The WAV file for a Wav slot; null when it cannot be opened (the reason is logged).
std::shared_ptr<RecordWav> MakeRecordWav(const std::wstring& fileName);
