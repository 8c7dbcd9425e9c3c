#pragma once

#include "storage/Stream.hpp"
#include "units/Unit.hpp"

#include <json/value.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// The sensor descriptions of the input channels: an AC sensor (wired, or one channel of a Sorbit
// wireless sensor), a DC sensor, a tacho input, and the exchange form of a named sensor with the
// named sensor list. Plain values, copied whole; their settings blocks are embedded by the
// channel group, buffer and project records.
namespace k6120 {

// The largest float: no mounting angle.
inline constexpr float SENSOR_NO_ANGLE = 3.4028235e38f;
inline constexpr std::uint8_t SENSOR_NO_DC_CHANNEL = 255;
inline constexpr std::size_t SENSOR_NAME_SIZE = 128;
// Names from JSON keep at most this many bytes, so that a terminator always fits.
inline constexpr std::size_t SENSOR_JSON_NAME_MAX = 127;

enum SensorOutput : std::uint32_t {
    SENSOR_OUTPUT_NONE = 0,
    SENSOR_OUTPUT_A = 1,
    SENSOR_OUTPUT_B = 2,
    SENSOR_OUTPUT_X = 3,
    SENSOR_OUTPUT_Y = 4,
    SENSOR_OUTPUT_Z = 5,
};

enum SensorSourceType : std::int32_t {
    SENSOR_SOURCE_WIRED = 0,
    SENSOR_SOURCE_SORBIT = 1,
};

// The value of the three-byte sample 0x7E0000 at the full scale 13800 (13800 × 8257536 / 8388607):
// the level a Sorbit channel's sensitivity is derived from.
inline constexpr double SORBIT_REFERENCE_LEVEL = 13800.0 * 8257536.0 / 8388607.0;

// A sensor name: up to 128 bytes of UTF-8. A name read from a block may fill all 128 bytes with
// no terminator, so it is always read through Get(), which stops at the field's width.
struct SensorName {
    std::array<char, SENSOR_NAME_SIZE> bytes{};

    std::string_view Get() const;
    // Keeps at most `limit` bytes (never more than the field), cut at a UTF-8 character start.
    void Set(std::string_view text, std::size_t limit = SENSOR_NAME_SIZE);
    bool operator==(const SensorName& other) const { return Get() == other.Get(); }
};

// Name block part: u32 byte count n, then n bytes. Reading keeps the first 128 bytes and skips
// the rest of a longer stored name (it is never read as the following fields); a count beyond
// the block fails with 20.
class StreamChunkReader;
bool ReadSensorName(StreamChunkReader& reader, Stream& stream, SensorName& name);

struct SensorDescription;

struct SensorSettings {
    std::uint32_t size = 212;
    std::uint32_t kind = 0;  // carried, never interpreted or compared
    bool icp = true;
    float sensitivity = 100.0f;  // mV per unit
    float angle = SENSOR_NO_ANGLE;
    Unit unit{UNIT_ID_G, PREFIX_NONE};
    std::uint8_t dcChannel = SENSOR_NO_DC_CHANNEL;
    SensorName name{};
    std::uint32_t output = SENSOR_OUTPUT_NONE;
    std::int32_t sourceType = SENSOR_SOURCE_WIRED;
    std::uint32_t sourceSn = 0;
    std::uint32_t sourceChannel = 0;
    float sourceSensitivity = 1.0f;
    bool sourceApplied = false;  // memory only

    static const SensorSettings& Default();
    // icp off, 200 mV/Pa: the default sensor of the ultrasound module.
    static const SensorSettings& UltrasoundPreset();

    // Block:
    //   offset 0 u32 length (42 + n + 36, plus 36 when the source is not wired), 4 u32 kind,
    //          8 u8 icp, 9 f32 sensitivity, 13 f32 angle, 17 Unit chunk (36),
    //          53 u8 dcChannel, 54 u32 n, 58 n name bytes, then u32 output, i32 source type,
    //          u32 source_sn, u32 source_channel, [Unit chunk (36): source not wired],
    //          f32 source_sensitivity
    // The first unit of a non-wired sensor not yet applied is the invalid unit (id 0xFFFFFFFF)
    // and its real unit follows the channel, so an older reader never takes it for real.
    bool Read(Stream& stream);
    bool Write(Stream& stream) const;
    std::uint32_t GetBlockSize() const;

    bool Equals(const SensorSettings& other) const;
    bool Matches(const SensorSettings& other) const;
    bool SameName(const SensorSettings& other) const { return name == other.name; }
    bool SameSensor(const SensorSettings& other) const { return SameName(other) && output == other.output; }
    void AssignKeepSerial(const SensorSettings& other);

    bool IsSorbit() const { return sourceType == SENSOR_SOURCE_SORBIT; }
    bool IsWired() const { return sourceType == SENSOR_SOURCE_WIRED; }
    bool HasAngle() const { return !IsSorbit(); }
    bool HasDcChannel() const { return !IsSorbit(); }
    bool HasVoltageScale() const { return !IsSorbit(); }

    // Effective values: a Sorbit sensor's come from its channel, not from the stored fields.
    void ApplySorbitSource();
    Unit GetUnit() const;
    float GetSensitivity() const;
    float GetAngle() const;
    std::uint8_t GetDcChannel() const;
    bool GetIcp() const;
    std::int32_t GetSourceType() const { return sourceType; }
    std::uint32_t GetSorbitChannel() const;
    bool GetSorbitSerial(std::uint32_t& serial) const;
    double GetSorbitScale() const;

    // "sensitivity mV / unit", or "wireless <sn> / <axis>" for a Sorbit sensor.
    std::wstring GetDescription() const;
    // UTF-8: name (description), or the description alone.
    std::string GetText() const;

    // JSON: "name", "icp", "sensitivity", "unit", "source type", "source_sn", "source_channel",
    // "source_sensitivity"; a missing key or one of another type leaves the field.
    void ReadJson(const Json::Value& value);
    void WriteJson(Json::Value& value) const;

    void AssignFrom(const SensorDescription& description);
};

struct DcSensorSettings {
    std::uint32_t size = 184;
    float sensitivity = 1.0f;
    float offset = 0.0f;  // mV
    float angle = SENSOR_NO_ANGLE;
    Unit unit{UNIT_ID_VOLT, PREFIX_MILLI};
    SensorName name{};
    std::uint32_t output = SENSOR_OUTPUT_NONE;

    static const DcSensorSettings& Default();

    // Block:
    //   offset 0 u32 length (24 + n + 36), 4 f32 sensitivity, 8 f32 offset, 12 f32 angle,
    //          16 Unit chunk (36), 52 u32 n, 56 n name bytes, then u32 output
    bool Read(Stream& stream);
    bool Write(Stream& stream) const;
    std::uint32_t GetBlockSize() const;

    bool Equals(const DcSensorSettings& other) const;
    bool Matches(const DcSensorSettings& other) const;
    bool SameName(const DcSensorSettings& other) const { return name == other.name; }
    bool SameSensor(const DcSensorSettings& other) const { return SameName(other) && output == other.output; }

    std::wstring GetDescription() const;
    std::string GetText() const;

    void AssignFrom(const SensorDescription& description);
};

struct TachoSettings {
    std::uint32_t size = 40;
    float trigTh = 1.0f;
    std::int32_t legacyPulseCount = 1;
    double ppr = 1.0;
    double minSpeedHz = 0.5;
    std::int32_t trigEdge = 0;

    static const TachoSettings& Default();

    // Block, 32 bytes:
    //   offset 0 u32 length 32, 4 f32 trig_th, 8 i32 legacy pulse count (written as 1),
    //          12 f64 ppr, 20 f64 min_speed_hz, 28 i32 trig_edge
    // A stored ppr of exactly 1.0 is replaced by the legacy count (blocks from before ppr).
    bool Read(Stream& stream);
    bool Write(Stream& stream);
    static constexpr std::uint32_t GetBlockSize() { return 32; }

    bool Equals(const TachoSettings& other) const;
    void ReadJson(const Json::Value& value);
    void WriteJson(Json::Value& value) const;
};

struct SensorDescription {
    bool icp = false;
    float sensitivity = 1.0f;
    float offset = 0.0f;
    Unit unit{UNIT_ID_NONE, PREFIX_NONE};
    SensorName name{};
    std::int32_t sourceType = SENSOR_SOURCE_WIRED;
    std::uint32_t sourceSn = 0;
    std::uint32_t sourceChannel = 0;
    float sourceSensitivity = 1.0f;

    bool Equals(const SensorDescription& other) const;
    bool operator==(const SensorDescription& other) const { return Equals(other); }
    bool operator!=(const SensorDescription& other) const { return !Equals(other); }

    void ReadJson(const Json::Value& value);
    void WriteJson(Json::Value& value) const;

    // Offset 0, the other shared fields copied.
    static SensorDescription From(const SensorSettings& sensor);
    // icp off, sensitivity, offset, unit and name; the source fields stay as they are.
    void AssignFrom(const DcSensorSettings& sensor);
};

// Named sensors, one per name, ordered by the name's bytes.
class SensorList {
public:
    // The entry of `name`; a default entry bearing that name is inserted when there is none.
    SensorDescription& Get(const std::string& name);
    const std::map<std::string, SensorDescription>& Entries() const { return m_entries; }
    void Clear() { m_entries.clear(); }

    // "sensors": array of descriptions; unnamed ones are dropped, a later one of the same name
    // replaces an earlier one. Does not clear the list first.
    void ReadJson(const Json::Value& value);
    void WriteJson(Json::Value& value) const;

private:
    std::map<std::string, SensorDescription> m_entries;
};

// Serial numbers of the Sorbit sensors in use, in order; JSON key "sns".
struct SorbitCommonParams {
    std::vector<std::uint32_t> serials;

    void ReadJson(const Json::Value& value);
    void WriteJson(Json::Value& value) const;
};

bool IsValidAngle(float angle);
// 0 "Z", 1 "Y", 2 "X", else "???".
std::wstring SorbitAxisLetter(std::uint32_t channel);
// UTF-8: "name (description)", or the description alone when the name is empty.
std::string JoinNameAndDescription(std::string_view name, std::wstring_view description);

}  // namespace k6120
