#pragma once

#include <cstdint>
#include <memory>

// Samples are doubles in physical units in memory and signed integer codes of 1 to 4 bytes
// (two's complement, little-endian, no padding) in records, WAV files and sensor packets.
// A coder converts one width at one full scale with clipping and an overload flag; a converter
// re-codes one sample from one width and full scale to another.
namespace k6120 {

class SampleEncoder {
public:
    virtual ~SampleEncoder() = default;
    virtual int BytesPerSample() const = 0;
    // The overload flag belongs to the caller; the coders only ever set it to 1.
    virtual void EncodeBool(bool flag, std::uint8_t* destination) const = 0;
    virtual void EncodeFloat(float value, std::uint8_t* destination, std::uint8_t& overload) const = 0;
    virtual void EncodeDouble(double value, std::uint8_t* destination, std::uint8_t& overload) const = 0;
    virtual void DecodeBool(const std::uint8_t* source, bool& flag) const = 0;
    virtual void DecodeFloat(const std::uint8_t* source, float& value, std::uint8_t& overload) const = 0;
    virtual void DecodeDouble(const std::uint8_t* source, double& value, std::uint8_t& overload) const = 0;
};

class SampleEncoderPcm : public SampleEncoder {
public:
    // n: code width in bytes, 1 to 4 (clamped into that range).
    SampleEncoderPcm(double fullScale, int n);

    int BytesPerSample() const override { return m_bytes; }
    void EncodeBool(bool flag, std::uint8_t* destination) const override;
    void EncodeFloat(float value, std::uint8_t* destination, std::uint8_t& overload) const override;
    void EncodeDouble(double value, std::uint8_t* destination, std::uint8_t& overload) const override;
    void DecodeBool(const std::uint8_t* source, bool& flag) const override;
    void DecodeFloat(const std::uint8_t* source, float& value, std::uint8_t& overload) const override;
    void DecodeDouble(const std::uint8_t* source, double& value, std::uint8_t& overload) const override;

    // 2^(8n-1) - 1, -2^(8n-1), 0x7E * 2^(8n-8) (decoded codes beyond it count as overloaded),
    // and the value of one code step (full scale / maxCode).
    std::int64_t MaxCode() const { return m_maxCode; }
    std::int64_t MinCode() const { return m_minCode; }
    std::int64_t OverloadCode() const { return m_overloadCode; }
    double Factor() const { return m_factor; }

private:
    int m_bytes;
    std::int64_t m_maxCode;
    std::int64_t m_minCode;
    std::int64_t m_overloadCode;
    double m_factor;
};

// Sample type codes where a format stores the width as a small number: 0 = 4 bytes, 1 = 3,
// 2 = 2, 3 = 1.
bool IsValidSampleType(int type);
int SampleTypeBytes(int type);
std::unique_ptr<SampleEncoder> MakeSampleEncoder(double fullScale, int type);

class SampleConverter {
public:
    virtual ~SampleConverter() = default;
    // Re-codes one sample and advances both positions by their sample widths.
    virtual void Convert(const std::uint8_t*& source, std::uint8_t*& destination) const = 0;
};

// Same full scale on both sides: the code only changes its width (low bytes added as zeros or
// dropped).
class SampleConverterPcm : public SampleConverter {
public:
    SampleConverterPcm(int sourceBytes, int destinationBytes);
    void Convert(const std::uint8_t*& source, std::uint8_t*& destination) const override;

private:
    int m_sourceBytes;
    int m_destinationBytes;
};

// Different full scales: decode to a value, encode again (clipped at the destination's scale).
class SampleConverterGeneral : public SampleConverter {
public:
    SampleConverterGeneral(std::shared_ptr<const SampleEncoder> decoder, std::shared_ptr<const SampleEncoder> encoder);
    void Convert(const std::uint8_t*& source, std::uint8_t*& destination) const override;

private:
    std::shared_ptr<const SampleEncoder> m_decoder;
    std::shared_ptr<const SampleEncoder> m_encoder;
};

std::unique_ptr<SampleConverter> MakeSampleConverter(double sourceFullScale, int sourceBytes,
                                                     double destinationFullScale, int destinationBytes);
// None when either type is invalid.
std::unique_ptr<SampleConverter> MakeSampleConverterByType(double sourceFullScale, int sourceType,
                                                           double destinationFullScale, int destinationType);

// The value of one stored code, without the overload flag.
double DecodePcmSample(const std::uint8_t* source, double fullScale, int n);

// Full scale of the recorder's 3-byte record codes.
inline constexpr double RECORD_FULL_SCALE = 13800.0;
// The value of the 3-byte overload code 00 00 7E at the record full scale (13584.3766...).
double RecordOverloadLevel();

// 8, 16, 24 or 32.
bool IsValidPcmBits(int bits);
// The 13 sampling rates a WAV file may have: 2^5 .. 2^16 and 196608.
bool IsValidSampleRate(std::uint32_t rate);

}  // namespace k6120
