#pragma once

#include "analysis/SpeedDetectionGroup.hpp"
#include "buffers/TarvelValueRecord.hpp"
#include "processors/DataProcessorDependent.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace k6120 {
class DataBuffer;
class DataBufferTarvel;
class MeasSettings;
struct TarvelPointSettings;
}
namespace SignalAnalysis {
class TrendStore;
}

// The processor of a Tarvel monitoring point. It reads no samples: it measures through hidden
// measurements of its module (velocity spectrum, acceleration spectrum, VFD bearing value,
// velocity RMS and, when no speed source can give the speed, an order spectrum) and, after
// each reading of all of them, fills the point's value record (speed, overall values, six fault
// indicators fed through their long-term trend stores) and the Verdix record of its buffer.

// Weights of the unbalance and looseness indicators by K = H5 / H1 (share of the harmonics above
// the running speed in the 1× energy): unbalance 1 below 0.2, 1.8 − 4K up to 0.4, then 0.2;
// looseness 0 below 0.1, 10K − 1 up to 0.2, then 1.
double TarvelUnbalanceFactor(double k);
double TarvelLoosenessFactor(double k);

// The speed (Hz) around which the machine's speed detection group looks for a point's running
// speed: the middle of the point's speed window when it has a usable one (both ends finite and
// above 0, minimum not above maximum), else the fixed speed its speed source names, else 0 (the
// group then passes the point over).
double TarvelNominalSpeed(const k6120::MeasSettings& settings);
// A point's spectrum takes part in the speed detection when the point has no speed source of its
// own (none, the common one or "no speed") and a nominal speed above 0.
bool TarvelSpeedDetectionOn(const k6120::MeasSettings& settings);

// The point is a member of its machine's speed detection group (through its velocity spectrum)
// and, through a small member of its own over the threshold measurement, of the machine's
// threshold group. The groups read a member under the Tarvel buffer's lock; the result step asks
// the groups before it takes that lock, so the only order is group first, then one member.
class DataProcessorTarvel : public DataProcessorDependentEx, public SignalAnalysis::SpeedGroupMember {
public:
    // The status of a value that has not been measured (a missing dependency or no block yet).
    static constexpr std::uint32_t STATUS_NO_VALUE = 0x2000;
    // The record's speed status while no speed is known.
    static constexpr std::uint32_t SPEED_STATUS_NONE = 128;

    DataProcessorTarvel();
    ~DataProcessorTarvel() override;

    std::uint32_t GetMachineId() const override;
    void SetTresholdGroup(std::shared_ptr<SignalAnalysis::TresholdGroup> group) override;
    void SetSpeedDetectionGroup(std::shared_ptr<SignalAnalysis::SpeedDetectionGroup> group) override;
    void AddToTresholdGroup(const std::shared_ptr<SignalAnalysis::TresholdGroup>& group) override;
    void AddToSpeedDetectionGroup(const std::shared_ptr<SignalAnalysis::SpeedDetectionGroup>& group) override;
    void OnBind(k6120::DataBuffer& buffer) override;
    void OnInitFailed() override;
    void OnNamesSet(k6120::DataBuffer& buffer) override;
    bool Attach(k6120::DataBuffer& buffer, int& status, ErrorList& errors, ErrorList& warnings) override;
    bool Initialise(const DataProcessorTiming* timing, int& status, ErrorList& errors, bool flag) override;

    // The module's processor of the point's velocity spectrum; null before the module is known.
    DataProcessor* FindSpecVelProcessor() const;
    // The working value record (the measuring thread writes it; read it between readings).
    const k6120::TarvelValueRecord& GetValueRecord() const { return m_record; }
    // H0..H6 of the last combination (see OnDependenciesUpdated).
    const std::array<double, 7>& GetSpectrumValues() const { return m_h; }
    k6120::DataBuffer* GetVelSpecBuffer() const { return m_velSpec; }
    k6120::DataBuffer* GetAccSpecBuffer() const { return m_accSpec; }
    k6120::DataBuffer* GetVelRmsBuffer() const { return m_velRms; }
    k6120::DataBuffer* GetVfdBuffer() const { return m_vfd; }
    k6120::DataBuffer* GetOrderSpecBuffer() const { return m_orderSpec; }
    bool HasTrend(std::size_t block) const { return block < m_trends.size() && m_trends[block] != nullptr; }
    const std::shared_ptr<SignalAnalysis::SpeedDetectionGroup>& GetSpeedDetectionGroup() const { return m_speedGroup; }
    const std::shared_ptr<SignalAnalysis::TresholdGroup>& GetTresholdGroup() const { return m_tresholdGroup; }

    // SignalAnalysis::SpeedGroupMember: the velocity spectrum's reading and the point's settings.
    void LockMember() override;
    void UnlockMember() override;
    bool HasResult() const override;
    double GetNominalSpeed() const override;
    bool IsSpeedDetectionOn() const override;
    bool DataStatusHasFault(bool thirdFlag) const override;
    const double* GetSpectrum(int& count, double& step) const override;
    double GetSpeedRatio() const override;
    // The threshold values: the point's threshold level (0 without one: the machine's threshold
    // group is then switched off), the check is on with a level, the threshold measurement's status.
    double GetGroupThreshold() const override;
    int GetThresholdCheck() const override;
    int GetResultStatus() const override;
    bool ResultStatusHasFault() const override;

protected:
    void OnDependenciesUpdated() override;

private:
    class ThresholdMember;

    const k6120::TarvelPointSettings* Point() const;
    // The measurement the point's threshold level judges: the acceleration spectrum or the velocity RMS.
    k6120::DataBuffer* ThresholdBuffer() const;
    // Leaves every group joined that still exists (groups may outlive their members).
    void LeaveGroups();
    bool ThresholdOnAcceleration() const;
    // Neither the point nor its module names a speed source (and the speed is taken as it is):
    // the point measures its own order spectrum.
    bool NeedsOwnOrderSpectrum() const;
    bool OrderSpectrumHarmonics(bool& speedFound);
    int ChannelNumber() const;
    void CreateTrendStores();
    void ComputeSpeedAndHarmonics(bool& speedFound);
    // The RMS of the acceleration spectrum's band; no value without a block.
    double AccelerationValue() const;
    void FeedTrends(std::uint32_t status, std::uint32_t velStatus, std::uint32_t accStatus, std::uint32_t vfdStatus,
                    std::uint32_t speedStatus, bool speedFound);
    void FillVerdixRecord();

    k6120::DataBufferTarvel* m_tarvel = nullptr;
    k6120::DataBuffer* m_velSpec = nullptr;
    k6120::DataBuffer* m_accSpec = nullptr;
    k6120::DataBuffer* m_velRms = nullptr;
    k6120::DataBuffer* m_vfd = nullptr;
    k6120::DataBuffer* m_orderSpec = nullptr;
    std::shared_ptr<SignalAnalysis::TresholdGroup> m_tresholdGroup;
    std::shared_ptr<SignalAnalysis::SpeedDetectionGroup> m_speedGroup;
    std::unique_ptr<ThresholdMember> m_thresholdMember;
    std::vector<std::weak_ptr<SignalAnalysis::SpeedDetectionGroup>> m_joinedSpeedGroups;
    std::vector<std::weak_ptr<SignalAnalysis::TresholdGroup>> m_joinedTresholdGroups;
    std::array<std::unique_ptr<SignalAnalysis::TrendStore>, k6120::TARVEL_BLOCK_COUNT> m_trends;
    k6120::TarvelValueRecord m_record;
    std::array<double, 7> m_h{};
    bool m_finalizeReported = false;
};
