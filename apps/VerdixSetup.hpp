#pragma once

#include "instrument/ConfigRecords.hpp"
#include "units/Unit.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace k6120 {
class DataBuffer;
class DataBufferVerdix;
struct DataCellTypeParam;
}  // namespace k6120

// What the Verdix app measures with and shows: the Verdix buffer made from the app's settings
// record, the last speed the screen found for it, and the reading of the buffer's result (its
// speed and diagnosis text). User-interface thread; the buffer is read under its lock.

// The spectrum's upper frequency for a measured speed: the smallest of 800, 400, 200, ... Hz
// that is above five times the speed (800 when 400 is not); 0 when the speed is not above 0
// (the range stays as it was).
double VerdixSpectrumTop(double speedHz);

// The measurement definition of kind 23 that the app's settings record stands for, and back.
k6120::DataCellTypeParam VerdixDefinition(const Tools::VerdixSettings& record);
Tools::VerdixSettings VerdixRecordOf(const k6120::DataCellTypeParam& definition);

// An add of a measurement whose unit converts to g (an acceleration part) may fail without
// stopping the start.
bool VerdixIgnoresAddFailure(const k6120::Unit& unit);

// The diagnosis of one Verdix result: the condition sentence, the dominant fault and the bearing
// line, each after a line feed. `shares` holds the base share, then unbalance, misalignment,
// looseness and other sources. Empty without a valid result.
std::wstring VerdixDiagnosisText(bool valid, std::uint8_t vibrationLevel, std::uint8_t bearingLevel,
                                 const std::array<double, 5>& shares);

// The result of the shown block of a Verdix buffer, copied so that reading it needs no lock.
class VerdixResult {
public:
    // The caller holds the buffer's lock; null or an empty buffer leaves no valid result.
    void Take(k6120::DataBufferVerdix* buffer);
    bool IsValid() const { return m_valid; }
    // The measured speed in Hz of a valid result, else 0.
    double GetSpeed() const { return m_valid ? m_speedHz : 0.0; }
    std::wstring GetText() const;

private:
    bool m_valid = false;
    double m_speedHz = 0.0;
    std::uint8_t m_vibration = 0;
    std::uint8_t m_bearing = 0;
    std::array<double, 5> m_shares{};
};

struct VerdixSetup {
    // True when the last speed came from the tacho (a reference for the order strip).
    bool useTacho = false;
    double speedHz = 0.0;
    std::unique_ptr<k6120::DataBuffer> buffer;

    VerdixSetup();
    ~VerdixSetup();
    VerdixSetup(const VerdixSetup&) = delete;
    VerdixSetup& operator=(const VerdixSetup&) = delete;

    void GetBuffers(std::vector<k6120::DataBuffer*>& list) const;
    // Clears the buffer's result.
    void ResetBuffer();
    // A new buffer for the record (the old one is deleted); false when none could be made.
    bool SetSettings(const Tools::VerdixSettings& record);
    // The display unit of the buffer and of each of its sub-buffers whose values convert to it.
    void SetUnit(const k6120::Unit& unit);
    k6120::DataBufferVerdix* GetVerdix() const;
    // A sub-buffer: 0 velocity overall, 1 acceleration overall, 2 velocity spectrum, 3 orders.
    k6120::DataBuffer* GetSub(std::size_t index) const;
};
