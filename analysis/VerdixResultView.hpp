#pragma once

#include "units/Unit.hpp"

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace k6120 {
class DataBufferVerdixVal;
}

// What the Verdix result graph shows of the Verdix buffer's shown block: the four fault shares,
// the six levels on the 0..20 scale, the overall velocity and acceleration with their units and
// the ISO 20816 evaluation (machine class, velocity mark and zone). The view copies what it needs
// when it takes the buffer, so that reading it later needs no lock. User-interface thread.
namespace SignalAnalysis {

class VerdixResultView {
public:
    VerdixResultView();

    // The shown block of the buffer (the caller holds its lock); `isoClass` is the ISO class
    // byte of the measured channel's machine (bits 0-5 group, bit 6 foundation). A buffer that
    // is not filled, or none, leaves the view empty.
    void Take(k6120::DataBufferVerdixVal* buffer, std::uint8_t isoClass);
    // The same from the parts: the stored record (79 bytes; fewer leave the view empty), the
    // header's zone (`scaleClass`) and velocity mark (`scaleMark`, in the record's velocity unit).
    void Take(bool filled, std::span<const std::uint8_t> record, std::int32_t zone, double isoValue,
              std::uint8_t isoClass);
    void Clear();
    // The units the texts are written in; the record holds g and mm/s. A unit these do not
    // convert to keeps the factor 1.
    void SetUnits(const k6120::Unit& acceleration, const k6120::Unit& velocity);

    bool HasResult() const { return m_filled; }
    // Unbalance, misalignment, looseness and other in percent of their sum (the last 100 less the
    // others, at least 0); all 0 when empty or when the sum is not positive.
    std::array<double, 4> Shares() const;
    // Motor, bearing, unbalance, misalignment, looseness, other on the 0..20 scale.
    std::array<int, 6> Levels() const;
    // The level bytes (0..255) behind them, in the same order; all 0 when empty.
    std::array<std::uint8_t, 6> LevelBytes() const;
    // The value and its unit, or "-" and the unit when the value is not above 0 or the view empty.
    std::wstring VelocityText() const;
    std::wstring AccelerationText() const;
    // The machine class ("Group2, Flexible"), the velocity mark with its unit and the zone
    // (1 A to 4 D); "-" and zone 0 when empty.
    std::wstring IsoClassText() const;
    std::wstring IsoValueText() const;
    int IsoZone() const;

    const std::wstring& VelocityUnitText() const { return m_velocityUnit; }
    const std::wstring& AccelerationUnitText() const { return m_accelerationUnit; }

private:
    bool m_filled = false;
    std::array<std::uint8_t, 79> m_bytes{};
    std::int32_t m_zone = 0;
    double m_isoValue = 0;
    std::uint8_t m_isoClass = 0;
    double m_accelerationFactor = 1;
    double m_velocityFactor = 1;
    std::wstring m_accelerationUnit;
    std::wstring m_velocityUnit;
};

}  // namespace SignalAnalysis
