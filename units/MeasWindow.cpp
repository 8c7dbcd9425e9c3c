/*
 * Holds the comparison, field access and three storage forms of a time window: stream chunk, raw
 * 20-byte record and JSON. Shift and length are handed out only for the types that use them, yet
 * each storage form carries them for every type, so values survive a change of type. Read starts
 * again from the defaults, while ReadJson changes only the fields it finds.
 */
#include "units/MeasWindow.hpp"

#include "storage/StreamChunk.hpp"
#include "units/Unit.hpp"

#include <cstring>

namespace k6120 {

// The size word and the reserved field are left out, so windows that differ only there are equal.
// Floats are compared exactly.
bool MeasWindow::operator==(const MeasWindow& other) const
{
    return m_type == other.m_type && m_shiftMs == other.m_shiftMs && m_lengthMs == other.m_lengthMs;
}

// Null is decided by the type at the time of the call, so ask again after changing the type.
float* MeasWindow::GetShift() { return UsesShiftAndLength() ? &m_shiftMs : nullptr; }
float* MeasWindow::GetLength() { return UsesShiftAndLength() ? &m_lengthMs : nullptr; }
const float* MeasWindow::GetShift() const { return UsesShiftAndLength() ? &m_shiftMs : nullptr; }
const float* MeasWindow::GetLength() const { return UsesShiftAndLength() ? &m_lengthMs : nullptr; }

bool MeasWindow::Write(Stream& stream) const
{
    StreamChunkWriter chunk;
    // The chain stops at the first failure. The order of the fields is the stored layout, and Read
    // must use the same one.
    return chunk.Begin(stream, GetStoredSize()) && chunk.WriteValue(m_type) && chunk.WriteValue(m_reserved) &&
           chunk.WriteValue(m_shiftMs) && chunk.WriteValue(m_lengthMs) && chunk.End();
}

bool MeasWindow::Read(Stream& stream)
{
    *this = MeasWindow();
    StreamChunkReader chunk;
    return (chunk.Begin(stream) && chunk.ReadValue(m_type) && chunk.ReadValue(m_reserved) &&
           chunk.ReadValue(m_shiftMs) && chunk.ReadValue(m_lengthMs) && chunk.End()) || FailChunkRead(stream);
}

std::array<std::uint8_t, 20> MeasWindow::ToRecordBytes() const
{
    std::array<std::uint8_t, 20> bytes{};
    std::memcpy(bytes.data(), &m_size, 4);
    std::memcpy(bytes.data() + 4, &m_type, 4);
    std::memcpy(bytes.data() + 8, &m_reserved, 4);
    std::memcpy(bytes.data() + 12, &m_shiftMs, 4);
    std::memcpy(bytes.data() + 16, &m_lengthMs, 4);
    return bytes;
}

MeasWindow MeasWindow::FromRecordBytes(std::span<const std::uint8_t, 20> bytes)
{
    MeasWindow window;
    // The size word is kept as found, so ToRecordBytes returns the same 20 bytes.
    std::memcpy(&window.m_size, bytes.data(), 4);
    std::memcpy(&window.m_type, bytes.data() + 4, 4);
    std::memcpy(&window.m_reserved, bytes.data() + 8, 4);
    std::memcpy(&window.m_shiftMs, bytes.data() + 12, 4);
    std::memcpy(&window.m_lengthMs, bytes.data() + 16, 4);
    return window;
}

void MeasWindow::WriteJson(Json::Value& value) const
{
    value["type"] = m_type;
    value["shift_ms"] = m_shiftMs;
    value["length_ms"] = m_lengthMs;
}

void MeasWindow::ReadJson(const Json::Value& value)
{
    // Looking up a key is only valid on an object or null, hence the early return, which leaves
    // the window unchanged.
    if (!value.isObject()) {
        return;
    }
    // A missing key yields a null value, which fails the test and keeps the current type. A number
    // such as 2.5 is refused too.
    if (const Json::Value& type = value["type"]; type.isIntegral() && type.isInt()) {
        m_type = type.asInt();
    }
    if (const Json::Value& shift = value["shift_ms"]; shift.isNumeric()) {
        m_shiftMs = shift.asFloat();
    }
    if (const Json::Value& length = value["length_ms"]; length.isNumeric()) {
        m_lengthMs = length.asFloat();
    }
}

}  // namespace k6120
