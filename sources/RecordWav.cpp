#include "sources/RecordWav.hpp"

#include "platform/Format.hpp"
#include "platform/WideText.hpp"
#include "utils/Logger.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

constexpr std::uint16_t WAV_TAG_PCM = 1;
constexpr std::uint16_t WAV_TAG_FLOAT = 3;
constexpr std::uint16_t WAV_TAG_EXTENSIBLE = 0xFFFE;
constexpr std::int32_t CODE_MAX = 0x7FFFFF;

std::uint16_t U16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t U32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

bool ReadBytes(std::istream& in, std::uint8_t* out, std::size_t n)
{
    in.read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(n));
    return static_cast<std::size_t>(in.gcount()) == n;
}

// The sample format of a tag and bit count; false for one we do not play.
bool SampleFormatOf(std::uint16_t tag, std::uint16_t bits, WavSampleFormat& format)
{
    if (tag == WAV_TAG_PCM) {
        switch (bits) {
        case 8: format = WavSampleFormat::Pcm8; return true;
        case 16: format = WavSampleFormat::Pcm16; return true;
        case 24: format = WavSampleFormat::Pcm24; return true;
        case 32: format = WavSampleFormat::Pcm32; return true;
        default: return false;
        }
    }
    if (tag == WAV_TAG_FLOAT) {
        switch (bits) {
        case 32: format = WavSampleFormat::Float32; return true;
        case 64: format = WavSampleFormat::Float64; return true;
        default: return false;
        }
    }
    return false;
}

std::wstring ParseFmt(const std::uint8_t* p, std::uint32_t size, WavFormat& format)
{
    if (size < 16) {
        return L"format chunk too short";
    }
    std::uint16_t tag = U16(p);
    const std::uint16_t channels = U16(p + 2);
    const std::uint32_t rate = U32(p + 4);
    const std::uint16_t align = U16(p + 12);
    const std::uint16_t bits = U16(p + 14);
    if (tag == WAV_TAG_EXTENSIBLE) {
        if (size < 40) {
            return L"extensible format chunk too short";
        }
        tag = U16(p + 24);
    }
    if (!SampleFormatOf(tag, bits, format.sample)) {
        return platform::FormatWide(L"unsupported sample format (tag %d, %d bits)", static_cast<int>(tag),
                                    static_cast<int>(bits));
    }
    if (channels == 0) {
        return L"no channels";
    }
    if (rate == 0) {
        return L"sample rate 0";
    }
    format.channels = channels;
    format.sampleRate = rate;
    format.bytesPerSample = bits / 8u;
    if (align != format.FrameBytes()) {
        return platform::FormatWide(L"block align %d does not match %d channels of %d bits", static_cast<int>(align),
                                    static_cast<int>(channels), static_cast<int>(bits));
    }
    return {};
}

}  // namespace

std::wstring ParseWavHeader(std::istream& in, std::uint64_t fileSize, WavFormat& format)
{
    format = WavFormat{};
    std::uint8_t riff[12];
    if (fileSize < 12 || !ReadBytes(in, riff, 12)) {
        return L"file too short for a WAV header";
    }
    if (std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0) {
        return L"not a RIFF WAVE file";
    }
    std::uint64_t pos = 12;
    bool haveFormat = false;
    // Every chunk moves pos forward by at least 8 bytes, so the loop ends at the file's end.
    while (pos + 8 <= fileSize) {
        std::uint8_t head[8];
        if (!ReadBytes(in, head, 8)) {
            break;
        }
        pos += 8;
        const std::uint32_t size = U32(head + 4);
        const std::uint64_t remaining = fileSize - pos;
        if (std::memcmp(head, "data", 4) == 0) {
            if (!haveFormat) {
                return L"data chunk before the format chunk";
            }
            if (size > remaining) {
                return platform::FormatWide(L"truncated: the data chunk holds %d bytes, the file %d more",
                                            static_cast<std::int64_t>(size), static_cast<std::int64_t>(remaining));
            }
            format.dataOffset = pos;
            format.dataBytes = size;
            return {};
        }
        if (size > remaining) {
            return L"truncated chunk";
        }
        if (std::memcmp(head, "fmt ", 4) == 0) {
            if (size > 1024) {
                return L"format chunk too long";
            }
            std::vector<std::uint8_t> body(size);
            if (!ReadBytes(in, body.data(), size)) {
                return L"format chunk cannot be read";
            }
            if (std::wstring error = ParseFmt(body.data(), size, format); !error.empty()) {
                return error;
            }
            haveFormat = true;
            if (size % 2 != 0) {
                in.seekg(1, std::ios::cur);
            }
        } else {
            in.seekg(static_cast<std::streamoff>(size + (size % 2)), std::ios::cur);
        }
        pos += size + (size % 2);
        if (!in) {
            break;
        }
    }
    return haveFormat ? L"no data chunk" : L"no format chunk";
}

std::int32_t WavSampleToCode(const std::uint8_t* p, WavSampleFormat format)
{
    switch (format) {
    case WavSampleFormat::Pcm8:
        return (static_cast<std::int32_t>(p[0]) - 128) * 65536;
    case WavSampleFormat::Pcm16:
        return static_cast<std::int16_t>(U16(p)) * 256;
    case WavSampleFormat::Pcm24: {
        const std::int32_t v = p[0] | p[1] << 8 | p[2] << 16;
        return (v & 0x800000) != 0 ? v - 0x1000000 : v;
    }
    case WavSampleFormat::Pcm32:
        return static_cast<std::int32_t>(U32(p)) >> 8;
    case WavSampleFormat::Float32:
    case WavSampleFormat::Float64: {
        double v = 0.0;
        if (format == WavSampleFormat::Float32) {
            v = std::bit_cast<float>(U32(p));
        } else {
            const std::uint64_t bits = static_cast<std::uint64_t>(U32(p)) | static_cast<std::uint64_t>(U32(p + 4)) << 32;
            v = std::bit_cast<double>(bits);
        }
        if (std::isnan(v)) {
            return 0;
        }
        // ±1.0 is full scale; the code range is held symmetric so that both ends read as overload.
        const double scaled = std::clamp(v * 8388608.0, -static_cast<double>(CODE_MAX), static_cast<double>(CODE_MAX));
        return static_cast<std::int32_t>(std::lround(scaled));
    }
    }
    return 0;
}

RecordWav::~RecordWav() = default;

std::wstring RecordWav::Open(const std::wstring& fileName)
{
    m_fileName = fileName;
    const std::filesystem::path path(platform::WideToUtf8(fileName));
    std::error_code ec;
    const std::uint64_t size = std::filesystem::file_size(path, ec);
    if (ec) {
        return L"cannot be opened";
    }
    m_file.open(path, std::ios::binary);
    if (!m_file) {
        return L"cannot be opened";
    }
    if (std::wstring error = ParseWavHeader(m_file, size, m_format); !error.empty()) {
        return error;
    }
    // Playback goes by whole blocks: a shorter file would start a run that ends at once, silently.
    if (m_format.FrameCount() < FRAMES_PER_BLOCK) {
        return platform::FormatWide(L"shorter than one block of %d frames", static_cast<int>(FRAMES_PER_BLOCK));
    }
    m_header = RecordInfo{};
    m_header.sampleRate = m_format.sampleRate;
    m_header.acOn.fill(0);
    for (std::uint16_t c = 0; c < std::min<std::uint16_t>(m_format.channels, RECORD_AC_CHANNELS); ++c) {
        m_header.acOn[c] = 1;
    }
    m_header.Reset();
    m_group.assign(static_cast<std::size_t>(m_format.FrameBytes()) * 8, 0);
    const auto modified = std::filesystem::last_write_time(path, ec);
    platform::FileTime utc = platform::GetSystemTimeAsFileTime();
    if (!ec) {
        const auto system = std::chrono::file_clock::to_sys(modified);
        utc = platform::FileTimeFromUnix(std::chrono::time_point_cast<platform::SystemClockPoint::duration>(system));
    }
    m_fileTime = platform::FileTimeToLocalFileTime(utc);
    // UTC = local time + bias, in minutes.
    m_fileBias = static_cast<std::int32_t>((static_cast<std::int64_t>(utc.ticks) - static_cast<std::int64_t>(m_fileTime.ticks)) /
                                           static_cast<std::int64_t>(60 * platform::FILETIME_TICKS_PER_SECOND));
    return SeekToData() ? std::wstring{} : L"cannot be read";
}

k6120::SensorSettings* RecordWav::GetAcChannel(std::uint32_t channel)
{
    return channel < RECORD_AC_CHANNELS ? &m_header.sensors[channel] : nullptr;
}

k6120::DcSensorSettings* RecordWav::GetDcChannel(std::uint32_t channel)
{
    return channel < RECORD_DC_CHANNELS ? &m_header.dcChannels[channel] : nullptr;
}

bool RecordWav::IsAcChannelOn(std::uint32_t channel) const
{
    return channel < RECORD_AC_CHANNELS && m_header.acOn[channel] != 0;
}

void RecordWav::GetFileTime(platform::FileTime& time, std::int32_t& bias) const
{
    time = m_fileTime;
    bias = m_fileBias;
}

bool RecordWav::SeekToData()
{
    m_file.clear();
    m_file.seekg(static_cast<std::streamoff>(m_format.dataOffset), std::ios::beg);
    m_framesRead = 0;
    return static_cast<bool>(m_file);
}

bool RecordWav::Start()
{
    m_trailer.Reset();
    return m_file.is_open() && SeekToData();
}

bool RecordWav::Rewind() { return m_file.is_open() && SeekToData(); }

bool RecordWav::ReadBlock(std::uint8_t* buffer, std::uint32_t length)
{
    if (!m_file.is_open() || m_framesRead > m_format.FrameCount() ||
        m_format.FrameCount() - m_framesRead < FRAMES_PER_BLOCK) {
        return false;
    }
    const int channels = RecordFormat::GetChannelCount(m_header);
    if (length != static_cast<std::uint32_t>(RecordFormat::GetBlockSize(m_header))) {
        return false;
    }
    const std::uint32_t frameBytes = m_format.FrameBytes();
    std::uint8_t* out = buffer;
    for (int group = 0; group < RECORD_GROUPS_PER_BLOCK; ++group) {
        if (!ReadBytes(m_file, m_group.data(), m_group.size())) {
            return false;
        }
        for (std::uint32_t frame = 0; frame < 8; ++frame) {
            const std::uint8_t* in = m_group.data() + frame * frameBytes;
            for (int c = 0; c < channels; ++c) {
                PutSample(out, WavSampleToCode(in + static_cast<std::size_t>(c) * m_format.bytesPerSample, m_format.sample));
                out += 3;
            }
        }
        *out++ = 0;  // no tacho
    }
    m_framesRead += FRAMES_PER_BLOCK;
    m_trailer.AppendTo(out);
    return true;
}

std::shared_ptr<RecordWav> MakeRecordWav(const std::wstring& fileName)
{
    auto wav = std::make_shared<RecordWav>();
    if (const std::wstring error = wav->Open(fileName); !error.empty()) {
        appLog.WriteFormatted(0, L"RecordWav: %s: %s", fileName, error);
        return nullptr;
    }
    return wav;
}
