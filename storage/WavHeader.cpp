/*
 * Converts a WAV header between its fields and little-endian bytes, and single sample values
 * between doubles and 16 or 24 bit codes. On writing, Build derives the sizes and rates, ToBytes
 * lays the fields out in file order, and Write sends that buffer in one call. On reading, Read
 * walks the chunks and stops at the samples, after which SampleTag and GetDuration work from the
 * stored fields. Sample coding does not depend on the header: Init picks the code range and
 * factor, which Encode and Decode then apply to one sample at a time.
 */
#include "storage/WavHeader.hpp"

#include "text/TextCatalogue.hpp"

#include <cmath>
#include <cstring>
#include <stdexcept>

namespace {

// The PCM sub-format 00000001-0000-0010-8000-00AA00389B71.
constexpr std::array<std::uint8_t, 16> PCM_SUBFORMAT{0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                                     0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
// Chunks other than "data" that we read into memory are never larger than this.
constexpr std::uint32_t MAX_FORMAT_CHUNK = 1024;

std::uint16_t U16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t U32(const std::uint8_t* p)
{
    // Each byte is widened before its shift, because p[3] << 24 on a promoted int would reach the
    // sign bit for bytes of 0x80 and above.
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint64_t U64(const std::uint8_t* p) { return U32(p) | static_cast<std::uint64_t>(U32(p + 4)) << 32; }

// The Put helpers take the pointer by reference and leave it behind the bytes written, so
// consecutive calls lay out consecutive fields. The caller provides the room; nothing is checked
// here.
void Put16(std::uint8_t*& p, std::uint16_t v)
{
    *p++ = static_cast<std::uint8_t>(v);
    *p++ = static_cast<std::uint8_t>(v >> 8);
}
void Put32(std::uint8_t*& p, std::uint32_t v)
{
    Put16(p, static_cast<std::uint16_t>(v));
    Put16(p, static_cast<std::uint16_t>(v >> 16));
}
void Put64(std::uint8_t*& p, std::uint64_t v)
{
    Put32(p, static_cast<std::uint32_t>(v));
    Put32(p, static_cast<std::uint32_t>(v >> 32));
}
void PutId(std::uint8_t*& p, const char* id)
{
    std::memcpy(p, id, 4);
    p += 4;
}

// The byte count decides, not the stream state: a short read returns false and leaves the bytes
// after the last one read unset.
bool ReadBytes(std::istream& in, std::uint8_t* out, std::size_t n)
{
    in.read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(n));
    return static_cast<std::size_t>(in.gcount()) == n;
}

}  // namespace

WavChannelInfo::WavChannelInfo(double scale_, double sensitivity_, const std::wstring& unitText)
    : scale(scale_), sensitivity(sensitivity_)
{
    SetUnit(unitText);
}

void WavChannelInfo::SetUnit(const std::wstring& text)
{
    // Clearing the whole field first removes the rest of a longer earlier text and supplies the
    // terminator, since the loop stops with the last unit still 0.
    unit.fill(0);
    std::size_t n = 0;
    for (wchar_t c : text) {
        if (n + 1 >= unit.size()) {
            break;
        }
        // Characters beyond the 16-bit plane do not fit one code unit; they become '?'.
        unit[n++] = static_cast<std::uint32_t>(c) > 0xFFFF ? u'?' : static_cast<char16_t>(c);
    }
}

std::wstring WavChannelInfo::GetUnit() const
{
    std::wstring text;
    for (char16_t c : unit) {
        if (c == 0) {
            break;
        }
        text.push_back(static_cast<wchar_t>(c));
    }
    return text;
}

void WavChannelInfo::ToBytes(std::uint8_t* out) const
{
    std::uint64_t bits = 0;
    // The double goes through a 64-bit integer by memcpy, which keeps its exact bit pattern
    // without breaking the aliasing rules.
    std::memcpy(&bits, &scale, 8);
    Put64(out, bits);
    std::memcpy(&bits, &sensitivity, 8);
    Put64(out, bits);
    for (char16_t c : unit) {
        Put16(out, static_cast<std::uint16_t>(c));
    }
}

// Reads exactly STORED_SIZE bytes: the scale at 0, the sensitivity at 8 and the 20 unit characters
// from 16 to 55. The caller must have that many available.
WavChannelInfo WavChannelInfo::FromBytes(const std::uint8_t* in)
{
    WavChannelInfo info;
    const std::uint64_t scaleBits = U64(in);
    const std::uint64_t sensitivityBits = U64(in + 8);
    std::memcpy(&info.scale, &scaleBits, 8);
    std::memcpy(&info.sensitivity, &sensitivityBits, 8);
    for (int i = 0; i < UNIT_CHARS; ++i) {
        info.unit[static_cast<std::size_t>(i)] = static_cast<char16_t>(U16(in + 16 + 2 * i));
    }
    // The text always ends within its field.
    info.unit[UNIT_CHARS - 1] = 0;
    return info;
}

void WavHeader::Build(const std::vector<WavChannelInfo>& channels, std::uint32_t sampleRate, int bytesPerSample,
                      std::uint32_t dataBytes)
{
    chInfo = channels;
    nChannels = static_cast<std::uint16_t>(channels.size());
    subchunk1Size = 40;
    formatTag = TAG_EXTENSIBLE;
    nSamplesPerSec = sampleRate;
    // Bytes of one frame over all channels: 2 channels of 3 bytes give 6, and at 48000 Hz the next
    // line gets 288000 bytes per second.
    nBlockAlign = static_cast<std::uint16_t>(nChannels * bytesPerSample);
    nAvgBytesPerSec = sampleRate * nBlockAlign;
    wBitsPerSample = static_cast<std::uint16_t>(8 * bytesPerSample);
    cbSize = 22;
    wValidBitsPerSample = wBitsPerSample;
    dwChannelMask = 0;
    subFormat = PCM_SUBFORMAT;
    subchunk2Size = dataBytes;
    // The RIFF size leaves out its own first 8 bytes, hence 68 here against 76 in dataOffset. With
    // 2 channels the samples start at 76 + 112 = 188 and chunkSize is dataBytes + 180.
    chunkSize = static_cast<std::uint32_t>(channels.size() * WavChannelInfo::STORED_SIZE) + dataBytes + 68;
    dataOffset = 76 + channels.size() * WavChannelInfo::STORED_SIZE;
}

std::vector<std::uint8_t> WavHeader::ToBytes() const
{
    std::vector<std::uint8_t> bytes(76 + chInfo.size() * WavChannelInfo::STORED_SIZE);
    std::uint8_t* p = bytes.data();
    PutId(p, "RIFF");
    Put32(p, chunkSize);
    PutId(p, "WAVE");
    PutId(p, "fmt ");
    // The size is the fixed 40 and not subchunk1Size, because the body below is 40 bytes even if
    // Read took the header from a file with a shorter format chunk.
    Put32(p, 40);
    Put16(p, formatTag);
    Put16(p, nChannels);
    Put32(p, nSamplesPerSec);
    Put32(p, nAvgBytesPerSec);
    Put16(p, nBlockAlign);
    Put16(p, wBitsPerSample);
    Put16(p, cbSize);
    Put16(p, wValidBitsPerSample);
    Put32(p, dwChannelMask);
    std::memcpy(p, subFormat.data(), 16);
    p += 16;
    PutId(p, "adch");
    Put32(p, static_cast<std::uint32_t>(chInfo.size() * WavChannelInfo::STORED_SIZE));
    for (const WavChannelInfo& info : chInfo) {
        info.ToBytes(p);
        // WavChannelInfo::ToBytes advances only its own copy of the pointer, so the step to the
        // next entry is made here.
        p += WavChannelInfo::STORED_SIZE;
    }
    PutId(p, "data");
    Put32(p, subchunk2Size);
    return bytes;
}

bool WavHeader::Write(std::ostream& out) const
{
    const std::vector<std::uint8_t> bytes = ToBytes();
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

int WavHeader::Read(std::istream& in)
{
    // Cleared before anything can fail, so channels of an earlier Read do not survive. The other
    // fields are overwritten as their chunks are met and may be partly new after an error.
    chInfo.clear();
    const std::streampos start = in.tellg();
    if (start < 0) {
        return DAMAGED;
    }
    in.seekg(0, std::ios::end);
    const std::streampos end = in.tellg();
    in.seekg(start);
    if (end < start || !in) {
        return DAMAGED;
    }
    // Counted from the starting position, as pos is below; only dataOffset adds start back in.
    const std::uint64_t length = static_cast<std::uint64_t>(end - start);

    std::uint8_t riff[12];
    if (!ReadBytes(in, riff, 12)) {
        // With fewer than 12 bytes the first four are still valid if length is at least 4, so a
        // short file of another kind gives NO_RIFF and a cut RIFF file gives DAMAGED.
        return length >= 4 && std::memcmp(riff, "RIFF", 4) != 0 ? NO_RIFF : DAMAGED;
    }
    if (std::memcmp(riff, "RIFF", 4) != 0) {
        return NO_RIFF;
    }
    chunkSize = U32(riff + 4);
    if (std::memcmp(riff + 8, "WAVE", 4) != 0) {
        return NO_WAVE;
    }
    std::uint64_t pos = 12;
    bool haveFormat = false;
    bool haveChannels = false;
    // Every chunk moves pos forward by at least 8 bytes, so the loop ends at the stream's end.
    while (pos + 8 <= length) {
        std::uint8_t head[8];
        if (!ReadBytes(in, head, 8)) {
            return DAMAGED;
        }
        pos += 8;
        const std::uint32_t size = U32(head + 4);
        // Cannot wrap, since the loop condition left room for the 8 header bytes just added to
        // pos.
        const std::uint64_t remaining = length - pos;
        if (!haveFormat && std::memcmp(head, "fmt ", 4) == 0) {
            // The upper bound also protects the fixed buffer below, which holds MAX_FORMAT_CHUNK
            // bytes.
            if (size < 16 || size > MAX_FORMAT_CHUNK || size > remaining) {
                return DAMAGED;
            }
            std::uint8_t body[MAX_FORMAT_CHUNK];
            if (!ReadBytes(in, body, size)) {
                return DAMAGED;
            }
            subchunk1Size = size;
            formatTag = U16(body);
            nChannels = U16(body + 2);
            nSamplesPerSec = U32(body + 4);
            nAvgBytesPerSec = U32(body + 8);
            nBlockAlign = U16(body + 12);
            wBitsPerSample = U16(body + 14);
            cbSize = 0;
            wValidBitsPerSample = 0;
            dwChannelMask = 0;
            subFormat.fill(0);
            // A body of 16 to 39 bytes is read as the plain format only. The extensible tag needs
            // the sub-format at 24 to 39, so it is refused without it.
            if (size >= 40) {
                cbSize = U16(body + 16);
                wValidBitsPerSample = U16(body + 18);
                dwChannelMask = U32(body + 20);
                std::memcpy(subFormat.data(), body + 24, 16);
            } else if (formatTag == TAG_EXTENSIBLE) {
                return DAMAGED;
            }
            haveFormat = true;
        } else if (!haveFormat && std::memcmp(head, "data", 4) == 0) {
            return NO_FMT;
        } else if (std::memcmp(head, "data", 4) == 0) {
            if (size > remaining) {
                return DAMAGED;
            }
            subchunk2Size = size;
            dataOffset = static_cast<std::uint64_t>(start) + pos;
            // Returning here passes by the skip at the loop's end, which would move on past the
            // samples.
            return OK;
        } else if (haveFormat && std::memcmp(head, "adch", 4) == 0 && !haveChannels) {
            // The entry count must match nChannels, which is known only after "fmt "; an "adch"
            // met earlier, or a second one, falls through to the skipping branch.
            if (size > remaining || size % WavChannelInfo::STORED_SIZE != 0 ||
                size / WavChannelInfo::STORED_SIZE != nChannels) {
                return DAMAGED;
            }
            chInfo.resize(nChannels);
            std::uint8_t entry[WavChannelInfo::STORED_SIZE];
            for (WavChannelInfo& info : chInfo) {
                if (!ReadBytes(in, entry, sizeof entry)) {
                    return DAMAGED;
                }
                info = WavChannelInfo::FromBytes(entry);
            }
            haveChannels = true;
        } else {
            // Other chunks ("LIST", "fact", ...) are skipped, with their pad byte.
            if (size > remaining) {
                return DAMAGED;
            }
            in.seekg(static_cast<std::streamoff>(size), std::ios::cur);
            if (!in) {
                return DAMAGED;
            }
        }
        // RIFF chunks are padded to even length: a size of 5 moves pos by 6. The pad byte is
        // skipped in the stream only if it exists, so a file ending right after an odd chunk ends
        // the loop normally.
        const std::uint64_t skip = size + (size % 2);
        if (size % 2 != 0 && pos + size < length) {
            in.seekg(1, std::ios::cur);
        }
        pos += skip;
    }
    return haveFormat ? NO_DATA : NO_FMT;
}

// The first two bytes of the sub-format hold the tag; those of PCM_SUBFORMAT give 1, which is
// TAG_PCM.
std::uint16_t WavHeader::SampleTag() const { return formatTag == TAG_EXTENSIBLE ? U16(subFormat.data()) : formatTag; }

std::int64_t WavHeader::GetDuration() const
{
    if (nSamplesPerSec == 0 || nBlockAlign == 0) {
        return 0;
    }
    // An incomplete last frame is dropped. Frames stay below 2^32, so the product with 10,000,000
    // fits 64 bits; 24000 frames at 48000 Hz give 5,000,000.
    const std::int64_t frames = subchunk2Size / nBlockAlign;
    return frames * 10000000 / nSamplesPerSec;
}

WavSampleCoder::WavSampleCoder(int encoding) : WavSampleCoder(13800.0, encoding)
{
    m_factor = 13800.0 / m_maxCode;
}

WavSampleCoder::WavSampleCoder(double fullScale, int encoding) { Init(fullScale, encoding); }

void WavSampleCoder::Init(double fullScale, int encoding)
{
    if (encoding == 0) {
        m_maxCode = 0x7FFFFF;
        m_minCode = -0x800000;
        m_signExtension = 0xFF000000u;
        m_bytes = 3;
    } else if (encoding == 1) {
        m_maxCode = 0x7FFF;
        m_minCode = -0x8000;
        m_signExtension = 0xFFFF0000u;
        m_bytes = 2;
    } else {
        throw std::invalid_argument("WavSampleCoder: unknown encoding");
    }
    // One above the largest code is the sign bit of the stored width: 0x7FFF gives 0x8000.
    m_signBit = static_cast<std::uint32_t>(m_maxCode) + 1;
    m_fullScale = std::isfinite(fullScale) && fullScale > 0.0 ? fullScale : 1.0;
    m_factor = m_fullScale / m_maxCode;
}

// The overload flag is set but not cleared, so one flag can gather a whole run of samples if the
// caller starts it as false. With factor 1, 2.5 gives 3 and -2.5 gives -3.
std::int32_t WavSampleCoder::Code(double value, bool& overload) const
{
    const double c = value / m_factor;
    // Reaching an end code already counts as overload, and both checks come before the cast, which
    // is undefined for values outside the int range.
    if (c >= m_maxCode) {
        overload = true;
        return m_maxCode;
    }
    if (c <= m_minCode) {
        overload = true;
        return m_minCode;
    }
    // NaN fails both comparisons above and arrives here; it is stored as 0 with the flag set.
    if (std::isnan(c)) {
        overload = true;
        return 0;
    }
    return static_cast<std::int32_t>(std::round(c));
}

void WavSampleCoder::Encode(double value, std::uint8_t* out, bool& overload) const
{
    const auto code = static_cast<std::uint32_t>(Code(value, overload));
    // Writes the low bytes of the two's complement code, lowest first; -2 in 16 bit becomes FE FF.
    for (int i = 0; i < m_bytes; ++i) {
        out[i] = static_cast<std::uint8_t>(code >> (8 * i));
    }
}

void WavSampleCoder::EncodeMark(bool mark, std::uint8_t* out) const
{
    const auto code = mark ? static_cast<std::uint32_t>(m_maxCode) : 0u;
    for (int i = 0; i < m_bytes; ++i) {
        out[i] = static_cast<std::uint8_t>(code >> (8 * i));
    }
}

double WavSampleCoder::Decode(const std::uint8_t* in) const
{
    std::uint32_t code = 0;
    for (int i = 0; i < m_bytes; ++i) {
        code |= static_cast<std::uint32_t>(in[i]) << (8 * i);
    }
    // Fills the bits above the stored width so that negative codes survive the cast: 16-bit FE FF
    // reads as 0xFFFE, becomes 0xFFFFFFFE and gives -2 times the factor.
    if ((code & m_signBit) != 0) {
        code |= m_signExtension;
    }
    return static_cast<std::int32_t>(code) * m_factor;
}

std::wstring WavEncodingName(int encoding)
{
    switch (encoding) {
    case 0: return texts::GlobalDlg.PCM24b;
    case 1: return texts::GlobalDlg.PCM16b;
    default: return L"???";
    }
}

std::wstring WavEncodingName(const int* encoding) { return encoding == nullptr ? L"???" : WavEncodingName(*encoding); }
