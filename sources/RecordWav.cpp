/*
 * Plays a WAV file as a signal source with blocks in the common record layout. Open reads and
 * checks the header, describes up to four channels in m_header, picks a converter for each and
 * goes to the first sample; it must succeed before blocks can be read. ReadBlock then takes groups
 * of 8 frames, brings each sample to a 24-bit code through ConvertSample and closes the block with
 * the trailer. The file position and m_framesRead belong together and go back to the start
 * together in SeekToData.
 */
#include "sources/RecordWav.hpp"

#include "platform/Format.hpp"
#include "platform/WideText.hpp"
#include "text/TextCatalogue.hpp"
#include "units/UnitFromText.hpp"
#include "utils/UtilsError.hpp"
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
// 2^23 − 1, the largest 24-bit code.
constexpr std::int32_t CODE_MAX = 0x7FFFFF;

// WAV numbers are little-endian; joining them byte by byte gives the same result on any host: 34
// 12 reads as 0x1234.
std::uint16_t U16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t U32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// After a short read the result is false, but the stream has moved and out holds the bytes that
// did come.
bool ReadBytes(std::istream& in, std::uint8_t* out, std::size_t n)
{
    in.read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(n));
    return static_cast<std::size_t>(in.gcount()) == n;
}

// The sample format of a tag and bit count; false for one we do not play.
bool SampleFormatOf(std::uint16_t tag, std::uint16_t bits, WavSampleFormat& format)
{
    // The bit count must match exactly, so PCM of 12 or 20 bits is refused.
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

// What is wrong with the sample format of a read header; empty when it can be played.
std::wstring CheckFormat(const WavHeader& header, WavFormat& format)
{
    // format is filled along the way and can be half set when an error text comes back.
    const std::uint16_t tag = header.SampleTag();
    if (!SampleFormatOf(tag, header.wBitsPerSample, format.sample)) {
        return platform::FormatWide(L"unsupported sample format (tag %d, %d bits)", static_cast<int>(tag),
                                    static_cast<int>(header.wBitsPerSample));
    }
    if (header.nChannels == 0) {
        return L"no channels";
    }
    if (header.nSamplesPerSec == 0) {
        return L"sample rate 0";
    }
    format.channels = header.nChannels;
    format.sampleRate = header.nSamplesPerSec;
    format.bytesPerSample = header.wBitsPerSample / 8u;
    // ReadBlock steps from frame to frame by FrameBytes and from channel to channel by
    // bytesPerSample, so frames with padding would be read at the wrong offsets.
    if (header.nBlockAlign != format.FrameBytes()) {
        return platform::FormatWide(L"block align %d does not match %d channels of %d bits",
                                    static_cast<int>(header.nBlockAlign), static_cast<int>(header.nChannels),
                                    static_cast<int>(header.wBitsPerSample));
    }
    return {};
}

}  // namespace

// An empty text means success. format is reset first and gets its data range only after the checks
// have passed.
std::wstring ParseWavHeader(std::istream& in, std::uint64_t /*fileSize*/, WavFormat& format, WavHeader* parsed)
{
    format = WavFormat{};
    WavHeader header;
    switch (header.Read(in)) {
    case WavHeader::OK: break;
    case WavHeader::NO_RIFF:
    case WavHeader::NO_WAVE: return L"not a RIFF WAVE file";
    case WavHeader::NO_FMT: return L"no format chunk";
    case WavHeader::NO_DATA: return L"no data chunk";
    default: return L"truncated or damaged header";
    }
    // Copied before the sample format is checked, so that Open can still name the bit count and
    // rate of a refused file. When the header cannot be read, the caller's copy stays untouched.
    if (parsed != nullptr) {
        *parsed = header;
    }
    if (std::wstring error = CheckFormat(header, format); !error.empty()) {
        return error;
    }
    format.dataOffset = header.dataOffset;
    format.dataBytes = header.subchunk2Size;
    return {};
}

// Brings a sample of any playable format to the signed 24-bit range, so that full scale means the
// same for all. It reads as many bytes from p as the format has.
std::int32_t WavSampleToCode(const std::uint8_t* p, WavSampleFormat format)
{
    switch (format) {
    case WavSampleFormat::Pcm8:
        // 8-bit WAV samples are unsigned with 128 as zero: 0 gives −8388608 and 255 gives 8323072.
        return (static_cast<std::int32_t>(p[0]) - 128) * 65536;
    case WavSampleFormat::Pcm16:
        // The cast to a signed 16-bit value brings in the sign: 0x8000 becomes −32768 and then
        // −8388608.
        return static_cast<std::int16_t>(U16(p)) * 256;
    case WavSampleFormat::Pcm24: {
        const std::int32_t v = p[0] | p[1] << 8 | p[2] << 16;
        // Bit 23 is the sign: 0xFFFFFF becomes 16777215 − 16777216 = −1.
        return (v & 0x800000) != 0 ? v - 0x1000000 : v;
    }
    case WavSampleFormat::Pcm32:
        // Drops the lowest 8 bits and keeps the sign, so 0x80000000 gives −8388608.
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
        // Sorted out first, because the clamp would let it through and it has no integer value.
        // Infinities are caught by the clamp.
        if (std::isnan(v)) {
            return 0;
        }
        // ±1.0 is full scale; the code range is held symmetric so that both ends read as overload.
        const double scaled = std::clamp(v * 8388608.0, -static_cast<double>(CODE_MAX), static_cast<double>(CODE_MAX));
        // 0.5 gives 4194304; 1.0 would give 8388608 and is held at 8388607.
        return static_cast<std::int32_t>(std::lround(scaled));
    }
    }
    return 0;
}

RecordWav::~RecordWav() = default;

namespace {

// Thrown inside Open and wrapped there.
struct OpenFailure {
    utils::UtilsError error;
};

// The reason becomes the cause beneath the general message; the handler in Open then puts the file
// name around both.
[[noreturn]] void FailUnknownFormat(const std::wstring& reason)
{
    const utils::UtilsError cause(reason, reason);
    throw OpenFailure{utils::UtilsError(texts::Messages.UnknownFormat, L"Unknown format", cause)};
}

bool IsPlayableBits(const WavHeader& header)
{
    const int bits = header.wBitsPerSample;
    // 64-bit floats are played too.
    return bits == 8 || bits == 16 || bits == 24 || bits == 32 || (bits == 64 && header.SampleTag() == WAV_TAG_FLOAT);
}

}  // namespace

// Returns an empty text on success and the full error text otherwise. Failures inside are thrown
// as OpenFailure and meet in one handler, which closes the file, so that ReadBlock, Rewind and
// Restart then give false.
std::wstring RecordWav::Open(const std::wstring& fileName)
{
    m_fileName = fileName;
    try {
        const std::filesystem::path path(platform::WideToUtf8(fileName));
        m_file.open(path, std::ios::binary);
        if (!m_file) {
            throw OpenFailure{utils::UtilsError(texts::Messages.ErrOpenFile, L"Error while opening file")};
        }
        WavFormat format;
        WavHeader header;
        // A refused header goes on past this block only when its bit count or rate is unsupported,
        // and then the checks below are sure to throw. So an unfinished format does not reach
        // m_format.
        if (std::wstring reason = ParseWavHeader(m_file, 0, format, &header); !reason.empty()) {
            // The sample size and rate are told in the user's words even when the rest is wrong too.
            if (header.nChannels == 0 || (IsPlayableBits(header) && k6120::IsValidSampleRate(header.nSamplesPerSec))) {
                FailUnknownFormat(reason);
            }
        }
        std::wstring message;
        std::wstring detail;
        // Both checks add to the same message, so a file with a wrong bit count and a wrong rate
        // is told about both, one per line.
        if (!IsPlayableBits(header)) {
            message = platform::FormatWide(L"%s (%d).", texts::Messages.UnsuportedValueBitsPerSample,
                                           static_cast<int>(header.wBitsPerSample));
            detail = platform::FormatWide(L"Unsuported value for bits per sample (%d). ",
                                          static_cast<int>(header.wBitsPerSample));
        }
        if (!k6120::IsValidSampleRate(header.nSamplesPerSec)) {
            message += (message.empty() ? L"" : L"\n") +
                       platform::FormatWide(L"%s (%d).", texts::Messages.UnsuportedValueSampleRate,
                                            static_cast<std::int64_t>(header.nSamplesPerSec));
            detail += platform::FormatWide(L"Unsuported value for sample rate (%d). ",
                                           static_cast<std::int64_t>(header.nSamplesPerSec));
        }
        if (!message.empty()) {
            throw OpenFailure{utils::UtilsError(message, detail)};
        }
        m_format = format;
        m_wavHeader = std::move(header);
        // Playback goes by whole blocks: a shorter file would start a run that ends at once, silently.
        if (m_format.FrameCount() < FRAMES_PER_BLOCK) {
            FailUnknownFormat(
                platform::FormatWide(L"shorter than one block of %d frames", static_cast<int>(FRAMES_PER_BLOCK)));
        }
        m_header = RecordInfo{};
        m_header.sampleRate = m_format.sampleRate;
        // A new RecordInfo has channel 0 on; with all off, just the channels of the file are
        // switched on below.
        m_header.acOn.fill(0);
        // These hold for a channel without an entry in chInfo: its values are then plain
        // millivolts.
        for (k6120::SensorSettings& sensor : m_header.sensors) {
            sensor.icp = false;
            sensor.sensitivity = 1.0f;
            sensor.unit = k6120::UNIT_MV;
        }
        // Of a file with 6 channels the first 4 are played. The others stay part of each frame and
        // are skipped when reading.
        const auto played = std::min<std::uint16_t>(m_format.channels, RECORD_AC_CHANNELS);
        for (std::uint16_t c = 0; c < played; ++c) {
            m_header.acOn[c] = 1;
            double scale = k6120::RECORD_FULL_SCALE;
            // The list of channel details can be shorter than the channel count.
            if (c < m_wavHeader.chInfo.size()) {
                const WavChannelInfo& info = m_wavHeader.chInfo[c];
                scale = info.scale;
                k6120::SensorSettings& sensor = m_header.sensors[c];
                sensor.sensitivity = static_cast<float>(info.sensitivity);
                const std::wstring unitText = info.GetUnit();
                // A unit text that is not recognised is kept as a user unit, so that it can still
                // be shown.
                if (!k6120::UnitFromText(unitText, sensor.unit)) {
                    sensor.unit = k6120::UNIT_USER;
                    sensor.unit.SetUser(unitText);
                }
            }
            // The scale goes into the converter, where zero, a negative value or no number makes
            // no usable ratio.
            if (!std::isfinite(scale) || scale <= 0.0) {
                FailUnknownFormat(platform::FormatWide(L"channel %d has the full scale %g", static_cast<int>(c + 1), scale));
            }
            // PCM of 16, 24 or 32 bits goes from the file's bytes straight through a converter
            // that changes scale and width in one step. 8-bit and float samples go through
            // WavSampleToCode first and need a converter only for a scale other than
            // RECORD_FULL_SCALE.
            const bool pcm = m_format.sample == WavSampleFormat::Pcm16 || m_format.sample == WavSampleFormat::Pcm24 ||
                             m_format.sample == WavSampleFormat::Pcm32;
            m_convertsFile[c] = pcm;
            m_converters[c].reset();
            if (pcm) {
                m_converters[c] = k6120::MakeSampleConverter(scale, static_cast<int>(m_format.bytesPerSample),
                                                             k6120::RECORD_FULL_SCALE, 3);
            } else if (scale != k6120::RECORD_FULL_SCALE) {
                m_converters[c] = k6120::MakeSampleConverter(scale, 3, k6120::RECORD_FULL_SCALE, 3);
            }
        }
        // Sets just the gains and channel codes; the sensors and channel flags from above stay.
        // Gains of 1.0 fit because the converters have already applied the file's scale.
        m_header.Reset();
        // Room for one group of 8 frames with all channels of the file, reused by each ReadBlock.
        m_group.assign(static_cast<std::size_t>(m_format.FrameBytes()) * 8, 0);
        std::error_code ec;
        const auto modified = std::filesystem::last_write_time(path, ec);
        // The current time serves when the file's modification time cannot be read.
        platform::FileTime utc = platform::GetSystemTimeAsFileTime();
        if (!ec) {
            const auto system = std::chrono::file_clock::to_sys(modified);
            utc = platform::FileTimeFromUnix(std::chrono::time_point_cast<platform::SystemClockPoint::duration>(system));
        }
        // Local time one hour ahead of UTC gives a bias of −60.
        m_fileTime = platform::FileTimeToLocalFileTime(utc);
        // UTC = local time + bias, in minutes.
        m_fileBias = static_cast<std::int32_t>((static_cast<std::int64_t>(utc.ticks) - static_cast<std::int64_t>(m_fileTime.ticks)) /
                                               static_cast<std::int64_t>(60 * platform::FILETIME_TICKS_PER_SECOND));
        if (!SeekToData()) {
            throw OpenFailure{utils::UtilsError(texts::Messages.ErrReadFile, L"Error while reading file")};
        }
    } catch (const OpenFailure& failure) {
        m_file.close();
        const utils::UtilsError wrapped(platform::FormatWide(L"%s (%s)", texts::Messages.CannotOpenWav, fileName),
                                        platform::FormatWide(L"Cannot open wav (%s)", fileName), failure.error);
        return wrapped.GetText(L"\n");
    }
    return {};
}

// Copies the settings; a null pointer or a channel beyond the fourth is ignored.
void RecordWav::SetSensor(std::uint32_t i, const k6120::SensorSettings* sensor)
{
    if (sensor != nullptr && i < RECORD_AC_CHANNELS) {
        m_header.sensors[i] = *sensor;
    }
}

// Points into m_header, so changes through it take effect there and it must not outlive this
// object. Null for a channel out of range.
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
    // A read that hit the end leaves the stream in a failed state, in which the seek would fail
    // too.
    m_file.clear();
    m_file.seekg(static_cast<std::streamoff>(m_format.dataOffset), std::ios::beg);
    m_framesRead = 0;
    return static_cast<bool>(m_file);
}

bool RecordWav::Restart()
{
    // This reset is the difference from Rewind, which goes back to the first sample and leaves the
    // trailer's state running on.
    m_trailer.Reset();
    return m_file.is_open() && SeekToData();
}

bool RecordWav::Rewind() { return m_file.is_open() && SeekToData(); }

// Writes one 3-byte sample and leaves out behind it; ReadBlock relies on that to pack samples
// without gaps.
void RecordWav::ConvertSample(int c, const std::uint8_t* in, std::uint8_t*& out) const
{
    const k6120::SampleConverter* converter = m_converters[static_cast<std::size_t>(c)].get();
    if (converter != nullptr && m_convertsFile[static_cast<std::size_t>(c)]) {
        converter->Convert(in, out);
        return;
    }
    if (converter == nullptr) {
        PutSample(out, WavSampleToCode(in, m_format.sample));
        out += 3;
        return;
    }
    // The remaining case, 8-bit or float with a scale of its own: the 24-bit code is made first
    // and then rescaled by the 3-byte converter.
    std::uint8_t code[3];
    PutSample(code, WavSampleToCode(in, m_format.sample));
    const std::uint8_t* source = code;
    converter->Convert(source, out);
}

bool RecordWav::ReadBlock(std::uint8_t* buffer, std::uint32_t length)
{
    // The first comparison keeps the unsigned subtraction from wrapping. A rest shorter than a
    // block is not played.
    if (!m_file.is_open() || m_framesRead > m_format.FrameCount() ||
        m_format.FrameCount() - m_framesRead < FRAMES_PER_BLOCK) {
        return false;
    }
    const int channels = RecordFormat::GetChannelCount(m_header);
    // The buffer must fit the layout exactly: two channels need (2 · 24 + 1) · 1024 + 16 = 50192
    // bytes.
    if (length != static_cast<std::uint32_t>(RecordFormat::GetBlockSize(m_header))) {
        return false;
    }
    const std::uint32_t frameBytes = m_format.FrameBytes();
    std::uint8_t* out = buffer;
    for (int group = 0; group < RECORD_GROUPS_PER_BLOCK; ++group) {
        // A failure here leaves the buffer partly written and the file position ahead of
        // m_framesRead; Rewind or Restart brings the two together again.
        if (!ReadBytes(m_file, m_group.data(), m_group.size())) {
            return false;
        }
        for (std::uint32_t frame = 0; frame < 8; ++frame) {
            const std::uint8_t* in = m_group.data() + frame * frameBytes;
            // The channels that are on are the first ones of the file, so c counts both the
            // header's channels and the samples in a frame.
            for (int c = 0; c < channels; ++c) {
                ConvertSample(c, in + static_cast<std::size_t>(c) * m_format.bytesPerSample, out);
            }
        }
        *out++ = 0;  // no tacho
    }
    // Counted only once all groups are read and converted.
    m_framesRead += FRAMES_PER_BLOCK;
    m_trailer.AppendTo(out);
    return true;
}

// Gives null when the file cannot be played; the reason goes to the log and not to the caller.
std::shared_ptr<RecordWav> MakeRecordWav(const std::wstring& fileName)
{
    auto wav = std::make_shared<RecordWav>();
    if (const std::wstring error = wav->Open(fileName); !error.empty()) {
        appLog.WriteFormatted(0, L"RecordWav: %s: %s", fileName, error);
        return nullptr;
    }
    return wav;
}
