#pragma once

#include "instrument/Instrument.hpp"
#include "platform/Clock.hpp"
#include "sources/RecordInfo.hpp"
#include "sources/SyntheticSource.hpp"
#include "storage/SampleEncoder.hpp"
#include "storage/WavHeader.hpp"

#include <array>
#include <cstdint>
#include <fstream>
#include <istream>
#include <memory>
#include <string>
#include <vector>

// A WAV file opened for playback: its samples become instrument sample blocks of 8192 frames, the
// first four channels of the file as AC channels 1 to 4 (further channels are skipped). A channel
// description chunk "adch" gives each channel's full scale, sensitivity and unit; without it a
// channel is 13800 mV at full scale with sensitivity 1. Each channel's codes are re-coded to the
// record's 3-byte codes of full scale 13800: at equal full scale a 24-bit sample is the block's
// code unchanged, 16-bit samples are shifted up, 32-bit ones down. 8-bit samples are unsigned
// around 128, and floats scale ±1.0 to the 24-bit range. Only the instrument's sampling rates are
// played. The module slot shares the object; the WAV source reads it on its reading thread.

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
// The chunks are walked by WavHeader::Read; `header`, when given, receives what it read (with the
// channel descriptions). `fileSize` is not needed any more: the stream's own length bounds them.
std::wstring ParseWavHeader(std::istream& in, std::uint64_t fileSize, WavFormat& format, WavHeader* header = nullptr);

// The 24-bit block code of one sample at `p`.
std::int32_t WavSampleToCode(const std::uint8_t* p, WavSampleFormat format);

class RecordWav : public ModuleWavFile {
public:
    // Frames of one instrument block.
    static constexpr std::uint32_t FRAMES_PER_BLOCK = RECORD_GROUPS_PER_BLOCK * 8;

    ~RecordWav() override;

    // Opens the file and reads its header; an empty text on success, otherwise the error's lines
    // ("Cannont open wav (name)", then the reason). A file of less than one block of frames is
    // refused.
    std::wstring Open(const std::wstring& fileName);
    // The sensor of AC channel i (0 to 3), null above; SetSensor copies one in (ignored for null
    // or i above 3).
    k6120::SensorSettings* GetSensor(std::uint32_t i) { return GetAcChannel(i); }
    void SetSensor(std::uint32_t i, const k6120::SensorSettings* sensor);
    // Frames × 10,000,000 / rate in 100-ns units.
    std::int64_t GetDuration() const { return m_wavHeader.GetDuration(); }
    const WavHeader& GetWavHeader() const { return m_wavHeader; }

    // ---- what the module slot asks
    std::wstring GetFileName() const override { return m_fileName; }
    k6120::SensorSettings* GetAcChannel(std::uint32_t channel) override;
    k6120::DcSensorSettings* GetDcChannel(std::uint32_t channel) override;
    k6120::TachoSettings* GetTacho() override { return &m_header.tacho; }
    bool IsAcChannelOn(std::uint32_t channel) const override;

    // ---- playback
    const ::RecordInfo& GetHeader() const { return m_header; }
    const WavFormat& GetFormat() const { return m_format; }
    // Modification time of the file as local FILETIME, and the time-zone bias in minutes.
    void GetFileTime(platform::FileTime& time, std::int32_t& bias) const;
    // Resets the trailer (counter 0) and goes to the first frame; true when the file can be read.
    bool Restart();
    bool Start() { return Restart(); }
    // Clears the stream state and goes to the first frame.
    bool Rewind();
    // One instrument block of the next 8192 frames; false when fewer remain, when `length` is
    // not the header's block size, or when the file cannot be read.
    bool ReadBlock(std::uint8_t* buffer, std::uint32_t length);
    void OnBlockTaken() {}
    void Close() {}

private:
    bool SeekToData();
    // One sample of channel c from `in` as the next 3 record bytes.
    void ConvertSample(int c, const std::uint8_t* in, std::uint8_t*& out) const;

    std::wstring m_fileName;
    std::ifstream m_file;
    WavFormat m_format;
    WavHeader m_wavHeader;
    // Per played channel: the re-coding of a file sample (PCM 16 to 32 bit), or of its 24-bit
    // code (8 bit, float) when the channel's full scale is not 13800; null: the code as it is.
    std::array<std::unique_ptr<k6120::SampleConverter>, RECORD_AC_CHANNELS> m_converters;
    std::array<bool, RECORD_AC_CHANNELS> m_convertsFile{};
    ::RecordInfo m_header;
    platform::FileTime m_fileTime{};
    std::int32_t m_fileBias = 0;
    std::uint64_t m_framesRead = 0;
    BlockTrailer m_trailer;
    std::vector<std::uint8_t> m_group;  // 8 frames of the file
};

// The WAV file for a Wav slot; null when it cannot be opened (the reason is logged).
std::shared_ptr<RecordWav> MakeRecordWav(const std::wstring& fileName);
