#pragma once

#include "processors/DataProcessor.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <span>

namespace k6120 {
class DataBuffer;
class DataBufferVerdix;
}
class DataProcessorAps;
class DataProcessorSpec;
class DataProcessorWideband;

// The Verdix machine-fault diagnosis of one vibration channel: overall velocity, overall
// acceleration and the velocity spectrum are measured by sub-processors on the sub-buffers of the
// Verdix buffer; this processor splits the spectrum energy round the running speed into four
// fault groups and grades every value against speed-dependent limits (255 steps, the limit = 85).
// The result is the 79-byte Verdix record of the buffer.

// The Verdix record, in memory. Stored form (79 bytes, little-endian, packed):
//   0 f64 acceleration overall      8 f64 velocity overall
//   16 u8 velocity severity   17 u8 bearing   18 u8 unbalance   19 u8 looseness
//   20 u8 misalignment        21 u8 other
//   22 f64 velocity limit     30 f64 acceleration limit
//   38 f64 unbalance   46 f64 misalignment   54 f64 looseness   62 f64 other
//   70 f64 reserved (no value)   78 u8 reserved (0)
struct VerdixRecord {
    double accOverall = 0.0;
    double velOverall = 0.0;
    std::uint8_t velSeverity = 0;
    std::uint8_t bearingSeverity = 0;
    std::uint8_t unbalanceSeverity = 0;
    std::uint8_t loosenessSeverity = 0;
    std::uint8_t misalignmentSeverity = 0;
    std::uint8_t otherSeverity = 0;
    double velLimit = 0.0;
    double accLimit = 0.0;
    double unbalance = 0.0;
    double misalignment = 0.0;
    double looseness = 0.0;
    double other = 0.0;

    static constexpr std::size_t STORED_SIZE = 79;
    std::array<std::uint8_t, STORED_SIZE> ToBytes() const;
    // Reads the first 79 bytes; false (record untouched) for fewer.
    bool FromBytes(std::span<const std::uint8_t> bytes);
};

struct VerdixFaultEnergies {
    double unbalance = 0.0;
    double misalignment = 0.0;
    double looseness = 0.0;
    double other = 0.0;
};

// Energies at 1x (e1), 2x (e2), 3x..7x (e3to7) and of the whole spectrum into the four groups.
VerdixFaultEnergies VerdixSplitFaults(double e1, double e2, double e3to7, double eTotal);
// (rpm x slope + offset) x multiplier from the first row whose upper bound is at least rpm;
// table 0 velocity, 1 acceleration.
double VerdixLimit(double rpm, int table, double multiplier);
// min(255, trunc(value / scale x 255)). A scale that is not a positive finite number (a zero
// limit) or a value that is not a finite number gives 0, "not evaluated".
std::uint8_t VerdixSeverityByte(double value, double scale);
// Both limits from the speed, then the six severities.
void VerdixEvaluate(VerdixRecord& record, double rpm, double velMultiplier, double accMultiplier);
// The six severities again from the limits already in the record.
void VerdixRegrade(VerdixRecord& record);
// Unbalance, misalignment, looseness and other in percent of their sum (the last one 100 minus
// the others, at least 0); all 0 when the sum is not positive.
std::array<double, 4> VerdixShares(const VerdixRecord& record);

class DataProcessorVerdix : public DataProcessor {
public:
    DataProcessorVerdix();
    ~DataProcessorVerdix() override;

    void ProcessSample() override;
    void FreeWorkArrays() override {}
    std::uint32_t ProgressCount() const override;
    bool Attach(k6120::DataBuffer& buffer, int& status, ErrorList& errors, ErrorList& warnings) override;
    bool Prepare(ChannelRouter& router) override;
    void RestartAveraging() override;
    std::uint32_t OverallValueCount() const override { return 6; }
    void ComputeOverall() override;

    // The velocity spectrum processor (null before attach); a spectrum speed source feeds on it.
    DataProcessorSpec* GetSpecVelProcessor() const;
    bool HasAccelerationProcessor() const { return m_accOverall != nullptr; }
    bool HasApsProcessor() const { return m_aps != nullptr; }
    const VerdixRecord& GetRecord() const { return m_record; }

private:
    void DropSubProcessors();
    void ComputeResult();
    void ReadVelocity(double speed);
    void ReadSpectrum(double speed);
    void ReadAcceleration(double speed);
    void ReadAps(double speed);

    k6120::DataBufferVerdix* m_verdix = nullptr;
    std::unique_ptr<DataProcessorWideband> m_velOverall;
    std::unique_ptr<DataProcessorWideband> m_accOverall;
    std::unique_ptr<DataProcessorSpec> m_velSpec;
    std::unique_ptr<DataProcessorAps> m_aps;
    double m_windowFactor = 1.0;
    double m_firstLine = 0.0;
    double m_lineSpacing = 0.0;
    VerdixRecord m_record;
    bool m_ungradedLogged = false;  // a zero limit is logged once, not at every reading
};
