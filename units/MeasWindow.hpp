#pragma once

#include "storage/Stream.hpp"

#include <json/value.h>

#include <array>
#include <cstdint>
#include <span>

// The time window of a measurement (a settings record holds two). Kinds 2 and 3 use shift and
// length; the meaning of the kinds belongs to the measurement settings.
namespace k6120 {

class MeasWindow {
public:
    bool operator==(const MeasWindow& other) const;
    bool operator!=(const MeasWindow& other) const { return !(*this == other); }

    std::int32_t GetType() const { return m_type; }
    void SetType(std::int32_t type) { m_type = type; }
    // The type field itself, for a parameter that edits it in place.
    std::int32_t* GetTypeField() { return &m_type; }
    const std::int32_t* GetTypeField() const { return &m_type; }
    std::int32_t GetReserved() const { return m_reserved; }
    // The fields for kinds 2 and 3; null for other kinds.
    float* GetShift();
    float* GetLength();
    const float* GetShift() const;
    const float* GetLength() const;

    // Chunk form, 20 bytes:
    //   offset 0 u32 chunk length (20), 4 i32 type, 8 i32 reserved, 12 f32 shift_ms, 16 f32 length_ms
    bool Write(Stream& stream) const;
    bool Read(Stream& stream);
    static constexpr int GetStoredSize() { return 20; }

    // Raw record form, the chunk form with the size word in place of the length:
    //   offset 0 i32 size (20), 4 i32 type, 8 i32 reserved, 12 f32 shift, 16 f32 length
    // Readers of other stream kinds go through it; every field is kept whatever the type.
    std::array<std::uint8_t, 20> ToRecordBytes() const;
    static MeasWindow FromRecordBytes(std::span<const std::uint8_t, 20> bytes);

    // JSON: "type", "shift_ms", "length_ms" (the reserved field is not in JSON).
    void WriteJson(Json::Value& value) const;
    void ReadJson(const Json::Value& value);

private:
    bool UsesShiftAndLength() const { return m_type == 2 || m_type == 3; }

    std::int32_t m_size = 20;
    std::int32_t m_type = 0;
    std::int32_t m_reserved = 0;
    float m_shiftMs = 0.0f;
    float m_lengthMs = 100.0f;
};

}  // namespace k6120
