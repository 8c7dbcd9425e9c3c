/*
 * Converts samples between doubles and little-endian signed codes of 1 to 4 bytes, and from one
 * code format to another. SampleEncoderPcm derives its limits and step size once from full scale
 * and width; encoding divides by the step, clips and rounds, and decoding multiplies by it.
 * StoreCode and LoadCode do the byte work beneath. MakeSampleConverter picks a plain byte copy
 * when both full scales are equal, and otherwise a decode followed by an encode.
 */
#include "storage/SampleEncoder.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace k6120 {

namespace {

// Writes the low n bytes, lowest first: -2 in 2 bytes becomes FE FF. Higher bits are dropped, so
// the code must already fit the width.
void StoreCode(std::int64_t code, std::uint8_t* destination, int n)
{
    const auto bits = static_cast<std::uint32_t>(static_cast<std::int32_t>(code));
    for (int i = 0; i < n; ++i) {
        destination[i] = static_cast<std::uint8_t>(bits >> (8 * i));
    }
}

std::int32_t LoadCode(const std::uint8_t* source, int n)
{
    std::uint32_t bits = 0;
    for (int i = 0; i < n; ++i) {
        bits |= static_cast<std::uint32_t>(source[i]) << (8 * i);
    }
    // Sign extension: FE FF loads as 0xFFFE, bit 15 is set, and filling the upper 16 bits gives
    // -2. Four bytes already carry their sign, and a shift by 32 would be undefined.
    if (n < 4 && (bits & (1U << (8 * n - 1))) != 0) {
        bits |= ~((1U << (8 * n)) - 1U);
    }
    return static_cast<std::int32_t>(bits);
}

}  // namespace

// The limits use the clamped m_bytes, so it must stay declared first. For 2 bytes they are 32767,
// -32768 and 0x7E00 = 32256, and the step is fullScale / 32767. The 64-bit type is needed for 4
// bytes, where 2^31 does not fit an int.
SampleEncoderPcm::SampleEncoderPcm(double fullScale, int n)
    : m_bytes(std::clamp(n, 1, 4)),
      m_maxCode((std::int64_t{1} << (8 * m_bytes - 1)) - 1),
      m_minCode(-(std::int64_t{1} << (8 * m_bytes - 1))),
      m_overloadCode(std::int64_t{0x7E} << (8 * m_bytes - 8)),
      m_factor(fullScale / static_cast<double>(m_maxCode))
{
}

void SampleEncoderPcm::EncodeBool(bool flag, std::uint8_t* destination) const
{
    StoreCode(flag ? m_maxCode : 0, destination, m_bytes);
}

void SampleEncoderPcm::EncodeFloat(float value, std::uint8_t* destination, std::uint8_t& overload) const
{
    EncodeDouble(static_cast<double>(value), destination, overload);
}

void SampleEncoderPcm::EncodeDouble(double value, std::uint8_t* destination, std::uint8_t& overload) const
{
    // Limits are tested before rounding, so the cast stays in range. With 1 byte and full scale
    // 127 the step is 1: 126.6 rounds to 127 unflagged, while 127 itself counts as overload.
    const double q = value / m_factor;
    std::int64_t code;
    if (q >= static_cast<double>(m_maxCode)) {
        overload = 1;
        code = m_maxCode;
    } else if (q <= static_cast<double>(m_minCode)) {
        overload = 1;
        code = m_minCode;
    } else if (std::isnan(q)) {
        // A value that is not a number has no code; it is stored as 0 and flagged, never cast.
        overload = 1;
        code = 0;
    } else {
        code = static_cast<std::int64_t>(std::round(q));  // halves away from zero
    }
    StoreCode(code, destination, m_bytes);
}

void SampleEncoderPcm::DecodeBool(const std::uint8_t* source, bool& flag) const
{
    flag = std::any_of(source, source + m_bytes, [](std::uint8_t b) { return b != 0; });
}

void SampleEncoderPcm::DecodeFloat(const std::uint8_t* source, float& value, std::uint8_t& overload) const
{
    double v = 0.0;
    DecodeDouble(source, v, overload);
    value = static_cast<float>(v);
}

void SampleEncoderPcm::DecodeDouble(const std::uint8_t* source, double& value, std::uint8_t& overload) const
{
    const std::int64_t code = LoadCode(source, m_bytes);
    // Stricter than the clipping limits: in 2 bytes 32257 is flagged, 32256 is not.
    if (code > m_overloadCode || code < -m_overloadCode) {
        overload = 1;
    }
    value = static_cast<double>(code) * m_factor;
}

bool IsValidSampleType(int type) { return type >= 0 && type <= 3; }

int SampleTypeBytes(int type) { return IsValidSampleType(type) ? 4 - type : 0; }

std::unique_ptr<SampleEncoder> MakeSampleEncoder(double fullScale, int type)
{
    // Tested here because the width 0 of an invalid type would be clamped to 1 byte by the
    // constructor.
    if (!IsValidSampleType(type)) {
        return nullptr;
    }
    return std::make_unique<SampleEncoderPcm>(fullScale, SampleTypeBytes(type));
}

SampleConverterPcm::SampleConverterPcm(int sourceBytes, int destinationBytes)
    : m_sourceBytes(std::clamp(sourceBytes, 1, 4)), m_destinationBytes(std::clamp(destinationBytes, 1, 4))
{
}

// The sign sits in the highest byte, so the high ends are aligned: 34 12 widens to 00 34 12, and
// narrowing that drops the 00 again. The two samples must not overlap, as memcpy requires.
void SampleConverterPcm::Convert(const std::uint8_t*& source, std::uint8_t*& destination) const
{
    const int s = m_sourceBytes;
    const int d = m_destinationBytes;
    if (d > s) {
        // Zero low bytes below the source code: the code times 256^(d-s), the same value.
        std::memset(destination, 0, static_cast<std::size_t>(d - s));
        std::memcpy(destination + (d - s), source, static_cast<std::size_t>(s));
    } else {
        // The d high-order bytes: the code divided by 256^(s-d), rounded toward minus infinity.
        std::memcpy(destination, source + (s - d), static_cast<std::size_t>(d));
    }
    source += s;
    destination += d;
}

SampleConverterGeneral::SampleConverterGeneral(std::shared_ptr<const SampleEncoder> decoder,
                                               std::shared_ptr<const SampleEncoder> encoder)
    : m_decoder(std::move(decoder)), m_encoder(std::move(encoder))
{
}

// Both overload flags are dropped, since the interface cannot report them, but clipping still
// applies: 8 units from a scale of 10 become the maximum code at a scale of 5.
void SampleConverterGeneral::Convert(const std::uint8_t*& source, std::uint8_t*& destination) const
{
    double value = 0.0;
    std::uint8_t ignored = 0;
    m_decoder->DecodeDouble(source, value, ignored);
    std::uint8_t clipped = 0;
    m_encoder->EncodeDouble(value, destination, clipped);
    source += m_decoder->BytesPerSample();
    destination += m_encoder->BytesPerSample();
}

std::unique_ptr<SampleConverter> MakeSampleConverter(double sourceFullScale, int sourceBytes,
                                                     double destinationFullScale, int destinationBytes)
{
    // An exact comparison: scales that differ even slightly take the path through doubles.
    if (sourceFullScale == destinationFullScale) {
        return std::make_unique<SampleConverterPcm>(sourceBytes, destinationBytes);
    }
    return std::make_unique<SampleConverterGeneral>(std::make_shared<SampleEncoderPcm>(sourceFullScale, sourceBytes),
                                                    std::make_shared<SampleEncoderPcm>(destinationFullScale, destinationBytes));
}

std::unique_ptr<SampleConverter> MakeSampleConverterByType(double sourceFullScale, int sourceType,
                                                           double destinationFullScale, int destinationType)
{
    // As in MakeSampleEncoder, an invalid type would otherwise pass as a 1-byte width.
    if (!IsValidSampleType(sourceType) || !IsValidSampleType(destinationType)) {
        return nullptr;
    }
    return MakeSampleConverter(sourceFullScale, SampleTypeBytes(sourceType), destinationFullScale,
                               SampleTypeBytes(destinationType));
}

double DecodePcmSample(const std::uint8_t* source, double fullScale, int n)
{
    const SampleEncoderPcm coder(fullScale, n);
    double value = 0.0;
    std::uint8_t ignored = 0;
    coder.DecodeDouble(source, value, ignored);
    return value;
}

// The bytes load as 0x7E0000 = 8257536, which is multiplied by 13800 / 8388607. DecodeDouble flags
// only codes beyond this level, not the level itself.
double RecordOverloadLevel()
{
    static constexpr std::uint8_t OVERLOAD_CODE[3] = {0x00, 0x00, 0x7E};
    return DecodePcmSample(OVERLOAD_CODE, RECORD_FULL_SCALE, 3);
}

bool IsValidPcmBits(int bits) { return bits == 8 || bits == 16 || bits == 24 || bits == 32; }

bool IsValidSampleRate(std::uint32_t rate)
{
    // 196608 is 3 * 65536, not a power of two, so the bit test below would reject it.
    if (rate == 196608) {
        return true;
    }
    // A power of two has a single bit set: 64 & 63 is 0, but 48 & 47 is 32. The lower bound also
    // keeps out 0, which would pass the bit test.
    return rate >= 32 && rate <= 65536 && (rate & (rate - 1)) == 0;
}

}  // namespace k6120
