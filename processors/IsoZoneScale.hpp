#pragma once

#include "units/Unit.hpp"

#include <cstdint>
#include <vector>

namespace k6120 {
struct DataCellTypeParam;
struct MachineClass;
}

// Classifies an overall vibration velocity into the four evaluation zones of ISO 10816-3 (1 = A
// to 4 = D) by the machine group and foundation of the measured channel. The boundaries are kept
// in the measurement's unit and detection, so a value is classified as it is displayed.
struct IsoZoneScale {
    std::uint8_t valid = 0;
    double boundaryAB = 0.0;
    double boundaryBC = 0.0;
    double boundaryCD = 0.0;

    void Reset() { valid = 0; }
    void OnChange() {}
    // Valid only for an overall value (kind 1) with detection RMS, scaled 0-P or scaled P-P, a
    // band of exactly 10 to 1000 Hz and a velocity unit that mm/s converts into without
    // integration; with a machine group of 1 to 4.
    void Setup(const k6120::DataCellTypeParam* definition, const k6120::MachineClass* machine);
    // The same from the parts of a definition (foundation 1 = flexible, any other rigid).
    void Setup(std::int32_t kind, std::int32_t detection, double fminHz, double fmaxHz, const k6120::Unit& unit,
               int machineGroup, int foundation);
    // Zone of |value| and the boundary it exceeds (0 in zone 1); a value on a boundary is in the
    // lower zone. Not valid: boundary 0, zone unchanged.
    void Convert(double value, std::uint32_t& zone, double& boundary) const;
    // A/B, B/C, C/D when valid, else empty.
    std::vector<double> GetLimits() const;
};
