#pragma once

#include "storage/Stream.hpp"

#include <json/value.h>

#include <cstdint>
#include <memory>
#include <string_view>

// Where a measurement takes the machine's running speed from: nine small polymorphic settings
// records, owned through one pointer and cloned with their owner, stored as a typed block and
// exchanged as JSON objects with "type". The measuring engine turns them into running sources.
namespace k6120 {

class StreamChunkReader;

enum SpeedSourceType : std::uint32_t {
    SPEED_SOURCE_COMMON = 0,
    SPEED_SOURCE_NO_SPEED = 1,
    SPEED_SOURCE_DC = 2,
    SPEED_SOURCE_VALUE = 3,
    SPEED_SOURCE_AC_SIGNAL = 4,
    SPEED_SOURCE_SPECTRUM = 5,
    SPEED_SOURCE_SPECTRUM_WITH_LINE_FREQ = 6,
    SPEED_SOURCE_TACHO = 7,
    SPEED_SOURCE_SERVER = 8,
};
inline constexpr std::uint32_t SPEED_SOURCE_TYPE_COUNT = 9;

// A line-frequency source may hold another source; deeper nesting than this in a block or a
// JSON document is refused, so a damaged or hostile input cannot exhaust the stack.
inline constexpr int SPEED_SOURCE_MAX_DEPTH = 8;

struct SpeedSourceParam {
    virtual ~SpeedSourceParam() = default;
    virtual std::unique_ptr<SpeedSourceParam> Clone() const = 0;
    virtual std::uint32_t GetType() const = 0;
    virtual std::uint32_t GetPayloadSize() const = 0;
    virtual bool Write(Stream& stream) const = 0;
    // Reads the payload inside the chunk the caller opened; fields past its end keep their
    // values; `depth` counts the enclosing sources.
    virtual bool Read(StreamChunkReader& reader, Stream& stream, int depth = 0) = 0;
    virtual void ReadJson(const Json::Value& object, int depth = 0) = 0;
    virtual void WriteJson(Json::Value& object) const = 0;
    virtual bool Equals(const SpeedSourceParam& other) const = 0;

    // Ids 1 to 8 give their kind with its defaults; 0 and any other value the common kind.
    static std::unique_ptr<SpeedSourceParam> CreateByType(std::uint32_t type);
};

struct SpeedSourceCommonParam final : SpeedSourceParam {
    std::unique_ptr<SpeedSourceParam> Clone() const override;
    std::uint32_t GetType() const override { return SPEED_SOURCE_COMMON; }
    std::uint32_t GetPayloadSize() const override { return 0; }
    bool Write(Stream& stream) const override;
    bool Read(StreamChunkReader& reader, Stream& stream, int depth = 0) override;
    void ReadJson(const Json::Value& object, int depth = 0) override;
    void WriteJson(Json::Value& object) const override;
    bool Equals(const SpeedSourceParam& other) const override;
};

struct SpeedSourceNoSpeedParam final : SpeedSourceParam {
    std::unique_ptr<SpeedSourceParam> Clone() const override;
    std::uint32_t GetType() const override { return SPEED_SOURCE_NO_SPEED; }
    std::uint32_t GetPayloadSize() const override { return 0; }
    bool Write(Stream& stream) const override;
    bool Read(StreamChunkReader& reader, Stream& stream, int depth = 0) override;
    void ReadJson(const Json::Value& object, int depth = 0) override;
    void WriteJson(Json::Value& object) const override;
    bool Equals(const SpeedSourceParam& other) const override;
};

// Payload: u32 channel.
struct SpeedSourceDcParam final : SpeedSourceParam {
    std::uint32_t channel = 0;
    std::unique_ptr<SpeedSourceParam> Clone() const override;
    std::uint32_t GetType() const override { return SPEED_SOURCE_DC; }
    std::uint32_t GetPayloadSize() const override { return 4; }
    bool Write(Stream& stream) const override;
    bool Read(StreamChunkReader& reader, Stream& stream, int depth = 0) override;
    void ReadJson(const Json::Value& object, int depth = 0) override;
    void WriteJson(Json::Value& object) const override;
    bool Equals(const SpeedSourceParam& other) const override;
};

// Payload: f64 value.
struct SpeedSourceValueParam final : SpeedSourceParam {
    double value = 0.0;
    std::unique_ptr<SpeedSourceParam> Clone() const override;
    std::uint32_t GetType() const override { return SPEED_SOURCE_VALUE; }
    std::uint32_t GetPayloadSize() const override { return 8; }
    bool Write(Stream& stream) const override;
    bool Read(StreamChunkReader& reader, Stream& stream, int depth = 0) override;
    void ReadJson(const Json::Value& object, int depth = 0) override;
    void WriteJson(Json::Value& object) const override;
    bool Equals(const SpeedSourceParam& other) const override;
};

// Payload: u32 channel.
struct SpeedSourceAcSignalParam final : SpeedSourceParam {
    std::uint32_t channel = 0;
    std::unique_ptr<SpeedSourceParam> Clone() const override;
    std::uint32_t GetType() const override { return SPEED_SOURCE_AC_SIGNAL; }
    std::uint32_t GetPayloadSize() const override { return 4; }
    bool Write(Stream& stream) const override;
    bool Read(StreamChunkReader& reader, Stream& stream, int depth = 0) override;
    void ReadJson(const Json::Value& object, int depth = 0) override;
    void WriteJson(Json::Value& object) const override;
    bool Equals(const SpeedSourceParam& other) const override;
};

// Payload, 28 bytes: 0 u32 channel, 4 f64 minimum_speed, 12 f64 maximum_speed,
// 20 f64 minimum_peak_rms.
struct SpeedSourceSpectrumParam final : SpeedSourceParam {
    std::uint32_t channel = 0;
    double minimumSpeed = 0.0;
    double maximumSpeed = 1.7976931348623157e308;
    double minimumPeakRms = 0.0;
    std::unique_ptr<SpeedSourceParam> Clone() const override;
    std::uint32_t GetType() const override { return SPEED_SOURCE_SPECTRUM; }
    std::uint32_t GetPayloadSize() const override { return 28; }
    bool Write(Stream& stream) const override;
    bool Read(StreamChunkReader& reader, Stream& stream, int depth = 0) override;
    void ReadJson(const Json::Value& object, int depth = 0) override;
    void WriteJson(Json::Value& object) const override;
    bool Equals(const SpeedSourceParam& other) const override;
};

// Payload: 0 u32 channel, 4 f64 minimum_peak_rms, 12 optional speed-source block (4, or
// 8 + nested payload), then f64 line_freq_coef.
struct SpeedSourceSpectrumWithLineFreqParam final : SpeedSourceParam {
    std::uint32_t channel = 0;
    double minimumPeakRms = 0.0;
    std::unique_ptr<SpeedSourceParam> lineFreqSpeedSource;
    double lineFreqCoef = 0.0;

    SpeedSourceSpectrumWithLineFreqParam() = default;
    SpeedSourceSpectrumWithLineFreqParam(const SpeedSourceSpectrumWithLineFreqParam& other);
    SpeedSourceSpectrumWithLineFreqParam& operator=(const SpeedSourceSpectrumWithLineFreqParam& other);

    std::unique_ptr<SpeedSourceParam> Clone() const override;
    std::uint32_t GetType() const override { return SPEED_SOURCE_SPECTRUM_WITH_LINE_FREQ; }
    std::uint32_t GetPayloadSize() const override;
    bool Write(Stream& stream) const override;
    bool Read(StreamChunkReader& reader, Stream& stream, int depth = 0) override;
    void ReadJson(const Json::Value& object, int depth = 0) override;
    void WriteJson(Json::Value& object) const override;
    bool Equals(const SpeedSourceParam& other) const override;
};

// Payload: u32 board.
struct SpeedSourceTachoParam final : SpeedSourceParam {
    std::uint32_t board = 0;
    std::unique_ptr<SpeedSourceParam> Clone() const override;
    std::uint32_t GetType() const override { return SPEED_SOURCE_TACHO; }
    std::uint32_t GetPayloadSize() const override { return 4; }
    bool Write(Stream& stream) const override;
    bool Read(StreamChunkReader& reader, Stream& stream, int depth = 0) override;
    void ReadJson(const Json::Value& object, int depth = 0) override;
    void WriteJson(Json::Value& object) const override;
    bool Equals(const SpeedSourceParam& other) const override;
};

// Payload: u32 id.
struct SpeedSourceServerParam final : SpeedSourceParam {
    std::uint32_t id = 0;
    std::unique_ptr<SpeedSourceParam> Clone() const override;
    std::uint32_t GetType() const override { return SPEED_SOURCE_SERVER; }
    std::uint32_t GetPayloadSize() const override { return 4; }
    bool Write(Stream& stream) const override;
    bool Read(StreamChunkReader& reader, Stream& stream, int depth = 0) override;
    void ReadJson(const Json::Value& object, int depth = 0) override;
    void WriteJson(Json::Value& object) const override;
    bool Equals(const SpeedSourceParam& other) const override;
};

// The "type" names, indexed by the type id; empty beyond the table.
std::string_view GetSpeedSourceTypeName(std::uint32_t type);
// False for a name not in the table.
bool FindSpeedSourceType(std::string_view name, std::uint32_t& type);

// Optional speed-source block:
//   offset 0 u32 length (4: no source), [4 u32 type id, 8 payload]
// Reading replaces `source`; a source created for the block stays attached even when its payload
// fails, with the fields read so far. Nesting past SPEED_SOURCE_MAX_DEPTH fails with 20.
bool ReadSpeedSourceBlock(Stream& stream, std::unique_ptr<SpeedSourceParam>& source, int depth = 0);
bool WriteSpeedSourceBlock(Stream& stream, const SpeedSourceParam* source);
std::uint32_t GetSpeedSourceBlockSize(const SpeedSourceParam* source);

// JSON object with "type" and the kind's keys; null for no source. Reading replaces `source`;
// an unknown or missing "type", or nesting past the cap, leaves none.
void ReadSpeedSourceJson(const Json::Value& value, std::unique_ptr<SpeedSourceParam>& source, int depth = 0);
Json::Value WriteSpeedSourceJson(const SpeedSourceParam* source);

// Both absent, or both present and equal.
bool EqualSpeedSources(const SpeedSourceParam* a, const SpeedSourceParam* b);

}  // namespace k6120
