#pragma once

#include <array>
#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

// The WAV files of this system: RIFF/WAVE with an extensible PCM format chunk, the channel
// description chunk "adch" (full scale, sensor sensitivity and unit of every channel) and
// interleaved little-endian integer samples. Layout as written (n channels):
//    0 "RIFF", 4 u32 size of all that follows, 8 "WAVE",
//   12 "fmt ", 16 u32 40, 20 u16 0xFFFE, 22 u16 n, 24 u32 rate, 28 u32 bytes per second,
//   32 u16 block align, 34 u16 bits, 36 u16 22, 38 u16 valid bits, 40 u32 channel mask 0,
//   44 PCM sub-format GUID (16),
//   60 "adch", 64 u32 56n, 68 n × [f64 scale, f64 sensitivity, 20 UTF-16 unit characters],
//   68+56n "data", 72+56n u32 sample bytes, 76+56n samples.

// One channel's description: the value the largest positive code stands for, the sensitivity that
// turns it into the unit, and the unit text (at most 19 characters).
struct WavChannelInfo {
    static constexpr int UNIT_CHARS = 20;
    static constexpr int STORED_SIZE = 56;

    double scale = 13800.0;
    double sensitivity = 1.0;
    std::array<char16_t, UNIT_CHARS> unit{u'm', u'V'};

    WavChannelInfo() = default;
    // A longer unit text is cut to 19 characters.
    WavChannelInfo(double scale, double sensitivity, const std::wstring& unitText);

    void SetUnit(const std::wstring& text);
    // Up to the terminator; never more than 20 characters.
    std::wstring GetUnit() const;

    void ToBytes(std::uint8_t* out) const;
    static WavChannelInfo FromBytes(const std::uint8_t* in);
};

struct WavHeader {
    // Results of Read.
    enum Result { OK = 0, NO_RIFF = 1, NO_WAVE = 2, NO_FMT = 3, NO_DATA = 4, DAMAGED = 5 };
    static constexpr std::uint16_t TAG_PCM = 1;
    static constexpr std::uint16_t TAG_FLOAT = 3;
    static constexpr std::uint16_t TAG_EXTENSIBLE = 0xFFFE;

    std::uint32_t chunkSize = 0;
    std::uint32_t subchunk1Size = 40;
    std::uint16_t formatTag = TAG_EXTENSIBLE;
    std::uint16_t nChannels = 0;
    std::uint32_t nSamplesPerSec = 0;
    std::uint32_t nAvgBytesPerSec = 0;
    std::uint16_t nBlockAlign = 0;
    std::uint16_t wBitsPerSample = 0;
    std::uint16_t cbSize = 0;
    std::uint16_t wValidBitsPerSample = 0;
    std::uint32_t dwChannelMask = 0;
    std::array<std::uint8_t, 16> subFormat{};
    // Empty when the file has no "adch" chunk.
    std::vector<WavChannelInfo> chInfo;
    std::uint32_t subchunk2Size = 0;
    // Read only: where the samples start, from the start of the stream.
    std::uint64_t dataOffset = 0;

    // The header of `channels.size()` channels at `bytesPerSample` (2 or 3) holding
    // `dataBytes` sample bytes.
    void Build(const std::vector<WavChannelInfo>& channels, std::uint32_t sampleRate, int bytesPerSample,
               std::uint32_t dataBytes);
    // 76 + 56n bytes.
    std::vector<std::uint8_t> ToBytes() const;
    bool Write(std::ostream& out) const;
    // From the current position. Reads "fmt " (16 bytes or more), an "adch" chunk (its entries
    // bounded by its size and the channel count) and skips any other chunk until "data" (NO_FMT
    // when "data" comes first or no "fmt " is found); a size
    // that reaches beyond the stream, a cut header or an "adch" chunk that is not a whole number
    // of entries gives DAMAGED. The stream stands at the first sample on OK.
    int Read(std::istream& in);
    // The sample tag: the format tag, or the one of the extensible sub-format.
    std::uint16_t SampleTag() const;
    // Frames × 10,000,000 / rate in 100-ns units, integer division; 0 for rate or align 0.
    std::int64_t GetDuration() const;
};

// Codes of one channel in a WAV file: encoding 0 is 24 bit, 1 is 16 bit (others throw
// std::invalid_argument). A value is code × q with q = full scale / largest code, rounded half away
// from zero, clipped at both ends with the overload flag set.
class WavSampleCoder {
public:
    // The record full scale 13800.
    explicit WavSampleCoder(int encoding = 0);
    // A full scale ≤ 0 or not finite is taken as 1 (a silent waveform proposes 0).
    WavSampleCoder(double fullScale, int encoding);

    int BytesPerSample() const { return m_bytes; }
    double FullScale() const { return m_fullScale; }
    double Factor() const { return m_factor; }
    std::int32_t MaxCode() const { return m_maxCode; }
    std::int32_t MinCode() const { return m_minCode; }
    std::int32_t Code(double value, bool& overload) const;
    void Encode(double value, std::uint8_t* out, bool& overload) const;
    // A marked sample is the largest code, an unmarked one 0.
    void EncodeMark(bool mark, std::uint8_t* out) const;
    double Decode(const std::uint8_t* in) const;

private:
    void Init(double fullScale, int encoding);

    double m_fullScale = 13800.0;
    std::int32_t m_maxCode = 0x7FFFFF;
    std::int32_t m_minCode = -0x800000;
    std::uint32_t m_signBit = 0x800000;
    std::uint32_t m_signExtension = 0xFF000000u;
    double m_factor = 1.0;
    int m_bytes = 3;
};

// "PCM, 24 bit" for 0, "PCM, 16 bit" for 1, "???" otherwise (and for null).
std::wstring WavEncodingName(int encoding);
std::wstring WavEncodingName(const int* encoding);
