#pragma once

#include "storage/Stream.hpp"

#include <json/value.h>

#include <cstdint>

// The severity limits of a Tarvel point (one for the machine, one for the bearing): absolute
// limits, or limits that follow the running speed. Owned by the online monitoring; kept here
// because the measurement definition embeds it. The value blocks of the Tarvel value record
// hold it under the name TarvelSeverity (buffers/TarvelValueBlock.hpp).
namespace k6120 {

// SeverityType: 0 absolute, 1 by speed.
using SeverityType = std::int32_t;
inline constexpr SeverityType SEVERITY_ABSOLUTE = 0;
inline constexpr SeverityType SEVERITY_BY_SPEED = 1;

struct AdaptiveTolerance {
    std::uint32_t size = sizeof(AdaptiveTolerance);
    SeverityType severityType = SEVERITY_ABSOLUTE;
    double warning = 1.0;
    double danger = 2.0;
    double ref100 = 3.0;
    double multiplier = 1.0;

    // Block, 40 bytes:
    //   offset 0 u32 length 40, 4 i32 severityType, 8 f64 warning, 16 f64 danger,
    //          24 f64 ref100, 32 f64 multiplier
    static constexpr std::uint32_t STORED_SIZE = 40;
    static constexpr std::uint32_t SerializedSize = STORED_SIZE;
    // All fields 0, the size field included: what a value block holds until it gets a severity.
    static AdaptiveTolerance Zero();

    // Starts from the defaults, so a short chunk is completed from them.
    bool Read(Stream& stream);
    bool Write(Stream& stream) const;
    static constexpr std::uint32_t GetStoredSize() { return STORED_SIZE; }
    // Field by field; two NaN limits count as equal; `size` is not compared.
    bool Equals(const AdaptiveTolerance& other) const;
    friend bool operator==(const AdaptiveTolerance& a, const AdaptiveTolerance& b) { return a.Equals(b); }

    // By-speed limits only: m = (lower + upper) / 2, base = m × 0.022 held between 0.22 and 1.1,
    // warning = base × multiplier, danger = ref100 = 2 × warning; the limits become absolute.
    void Update(double lowerFrequency, double upperFrequency);
    // As Update with m = speed; the type stays by speed.
    void UpdateForSpeed(double speed);

    // Keys "type", "warning", "danger", "ref100", "multiplier"; a missing or unusable key keeps
    // its field. False when the value is not an object.
    bool ReadJson(const Json::Value& value);
    void WriteJson(Json::Value& value) const;
};

}  // namespace k6120
