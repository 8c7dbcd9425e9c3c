#pragma once

#include "params/LimitValue.hpp"
#include "projects/Project.hpp"
#include "settings/BalancingRecords.hpp"
#include "storage/Stream.hpp"

#include <array>
#include <complex>
#include <cstdint>
#include <string>
#include <vector>

// One field-balancing job in one binary file: the balancing settings, the measuring point of
// each correction plane and the runs (one record per run and plane), with the influence
// coefficient arithmetic that turns measured vibration vectors into correction weights.
// Run 0 is the initial run, runs 1..P the trial runs of planes 1..P, later runs correction runs.
namespace k6120 {

// Which measuring point serves a plane.
struct BalancerPlane {
    std::int32_t assigned = 1;
    std::uint8_t point = 0;
};

// Status bits of a run record (0 = valid).
inline constexpr std::uint8_t BALANCER_MISSING_VECTOR = 0x01;
inline constexpr std::uint8_t BALANCER_SPEED_TOLERANCE = 0x02;
inline constexpr std::uint8_t BALANCER_NO_TRIAL_WEIGHT = 0x04;
inline constexpr std::uint8_t BALANCER_SMALL_EFFECT = 0x08;  // also the warning bit
inline constexpr std::uint8_t BALANCER_SPEED_MISSING = 0x10;
inline constexpr std::uint8_t BALANCER_SINGULAR = 0x20;
inline constexpr std::uint8_t BALANCER_PHASE_MISSING = 0x40;
inline constexpr std::uint8_t BALANCER_AMPLITUDE_MISSING = 0x80;

// Correction modes.
inline constexpr std::uint8_t BALANCER_MODE_ADD = 0;
inline constexpr std::uint8_t BALANCER_MODE_REMOVE = 1;
inline constexpr std::uint8_t BALANCER_MODE_SLIDING = 2;

// How a correction weight is put on the rotor.
struct BalancerCorrection {
    static constexpr std::int32_t KIND_PLAIN = 0;
    static constexpr std::int32_t KIND_POSITIONS = 1;
    static constexpr std::int32_t KIND_COMPONENTS = 2;
    static constexpr std::int32_t KIND_SLIDING = 3;

    std::int32_t kind = KIND_PLAIN;
    double mass = 1.7976931348623157e308;   // settings' weight unit (sliding: blocks)
    double angle = 1.7976931348623157e308;  // degrees
    double position1 = 1.7976931348623157e308;
    double position2 = 1.7976931348623157e308;
    std::int32_t component1 = 0;  // 1-based
    std::int32_t component2 = 0;
    double mass1 = 1.7976931348623157e308;
    double mass2 = 1.7976931348623157e308;
    std::vector<double> blockAngles;  // sorted ascending
    // Correction the blocks do not reach: positive when they fall short, negative when even the
    // closest placement overshoots.
    double remainder = 1.7976931348623157e308;
};

// N / D by Smith's method; both parts NaN for a D with an infinite or NaN part or a zero or
// non-finite denominator.
std::complex<double> DivideComplex(std::complex<double> n, std::complex<double> d);

class ProjectBalancer : public Project {
public:
    ProjectBalancer();
    ~ProjectBalancer() override;

    // Meaning of the settings' fields in this job (their block order: image, rotation, look,
    // measuring mode, detection in optionE, ..., averages in count, sampling, sliding blocks in optionG).
    static std::uint32_t RotationOf(const BalancerSettings& s) { return s.optionB; }
    static std::uint32_t ValueTypeOf(const BalancerSettings& s) { return s.optionE == 0 ? 3 : s.optionE; }
    static std::uint8_t TrialFlagsOf(const BalancerSettings& s) { return s.switchC; }
    static std::uint8_t CorrectionModeOf(const BalancerSettings& s) { return s.switchD; }
    static bool AngleConventionOf(const BalancerSettings& s) { return s.switchF; }
    static bool KeepFirstOf(const BalancerSettings& s) { return s.switchG; }
    static std::uint32_t SlidingBlocksOf(const BalancerSettings& s) { return s.optionG; }

    const BalancerSettings& GetSettings() const { return m_settings; }
    int GetPlaneCount() const { return static_cast<int>(m_settings.PlaneCount()); }
    bool IsOpen() const { return m_flags[0] != 0; }
    bool IsSliding() const { return CorrectionModeOf(m_settings) == BALANCER_MODE_SLIDING; }

    // Files: 0 or a file error code (3 newer version, 4 older version, 18 no folder or name).
    int Open(const std::wstring& folder, const std::wstring& name);
    int Save();
    int Write(Stream& stream);
    // Reads a project file's content from a stream (the body of Open).
    int Read(Stream& stream);
    void Close();
    void SetLocation(const std::wstring& folder, const std::wstring& name);

    // Runs and records.
    int GetRunCount() const;
    int GetLastRunIndex() const { return GetRunCount() - 1; }
    int GetLastCompleteRun() const;
    BalancingRunRecord* GetRecord(int run, int plane);
    const BalancingRunRecord* GetRecord(int run, int plane) const;
    // (class, trim flag) of a run.
    void GetRunKind(int run, std::uint32_t& runClass, std::uint32_t& trim) const;
    bool IsRunComplete(int run) const;
    bool IsTrialRun(int run) const { return run >= 1 && run <= GetPlaneCount(); }
    bool IsCorrectionRun(int run) const { return run >= GetPlaneCount(); }
    bool RunHasData(int run) const;
    bool HasAnyRunData() const;
    bool IsMeasurementValid(const BalancingRunRecord& r) const;
    bool IsInfluenceValid(const BalancingRunRecord& r) const;
    bool IsCorrectionValid(const BalancingRunRecord& r) const;
    bool IsTrialWeightDefined(int plane) const;
    bool IsTrialWeightKept(int plane) const;
    bool IsTrialWeightStillOn(int plane) const;
    bool HasStoredInfluences() const;
    bool AreTrialRunsMeasured() const;
    int GetRotationOfPlane(int plane) const;
    std::uint8_t GetRunFlags(int run, int plane) const;
    std::uint8_t GetRunWarnings(int run, int plane) const;

    // Values in the settings' amplitude unit, speed unit and value type.
    bool GetRunValue(int run, int plane, double& amplitude, double& phase, double& speed) const;
    bool GetRunValueChecked(int run, int plane, double& amplitude, double& phase, double& speed) const;
    // Trial weight of a plane from the initial run, in the settings' weight unit (angle 0 when missing).
    bool GetTrialWeight(int plane, double& mass, double& angle) const;
    // The stored influence of trial i on plane j (mm/s RMS per kg), and converted into the
    // settings' amplitude unit and value type at `speed` (settings' speed unit).
    bool GetInfluence(int trial, int plane, double& amplitude, double& phase) const;
    bool GetInfluenceConverted(int trial, int plane, double speed, double& amplitude, double& phase) const;

    // Changing the data; each drops the runs that depend on the change.
    void SetSettings(const BalancerSettings& settings);
    void SetPlaneCount(int planes);
    bool AddRun();
    void RefreshRuns(bool evaluate);
    void ClearRuns() { m_runs.clear(); }
    void TruncateRuns(int runs);
    bool SetRunValue(int run, int plane, std::uint64_t time, bool entered, double amplitude, double phase,
                     double speed);
    bool SetTrialWeight(int plane, double mass, double angle);
    bool EnterInfluence(int trial, int plane, std::uint64_t time, double amplitude, double phase);
    bool SetSlidingBlocks(int run, int plane, const std::vector<double>& angles);
    bool SetSplitPositions(int run, int plane, double angle1, double angle2);
    bool SetSplitComponents(int run, int plane, std::uint8_t index1, std::uint8_t index2);
    void InvalidateRunPlane(int run, int plane, bool clearBlocks);
    void InvalidateRun(int run, bool clearBlocks);
    void RejectRun(int run);
    void RejectRunPlane(int run, int plane);

    // The computation.
    bool EvaluateRun(int run, bool useInitialState);
    bool SolveOnePlane(BalancingRunRecord& r, std::complex<double> v, std::complex<double> h);
    bool SolveTwoPlanes(BalancingRunRecord& r1, BalancingRunRecord& r2, std::complex<double> v1,
                        std::complex<double> v2, std::complex<double> h11, std::complex<double> h21,
                        std::complex<double> h12, std::complex<double> h22);
    bool GetCorrectionWeight(int run, int plane, double& mass, double& angle) const;
    bool ComputeCorrection(int run, int plane, BalancerCorrection& result) const;
    bool ComputeTotalWeight(int plane, BalancerCorrection& result) const;
    double GetTrialEffectPercent(int run, int plane) const;
    double GetPermissibleUnbalance(int run, int plane) const;  // g·m
    double GetSuggestedTrialWeight(int plane) const;            // settings' weight unit
    double GetImprovementPercent(int run, int plane) const;
    double GetBalancingSpeed(int run, int plane) const;         // Hz
    // Correction mass in kg; for a trial run while a trial weight stays on, the correction
    // against the initial state (computed on a copy).
    double GetCorrectionMass(int run, int plane) const;
    // Achieved grade and the plane's (or all planes') residual unbalance in g·m.
    bool GetPlaneResidualQuality(int run, int plane, double& grade, double& unbalance) const;
    bool GetResidualUnbalance(int run, double& grade, double& unbalance) const;
    // One hint per plane: 0 none, 1 leave the trial weight on, 2 remove it, 3 remove it now.
    std::vector<int> GetTrialWeightHints(int run) const;
    double GetQualityGrade() const;

    // Settings changes.
    void ApplySettings(const BalancerSettings& settings);
    bool CompareSettings(const BalancerSettings& settings) const;
    int FindChangedTrialPlane(const BalancerSettings& settings) const;
    void SetKeepFirstTrialWeight(bool keep);
    void SetAngleConvention(bool flag);
    bool Equals(const ProjectBalancer& other) const;
    // Smaller queries of the screens.
    int GetPlaneIndex(int planeNumber) const;
    int GetPlaneNumber(int planeIndex) const;
    double GetTrialWeightAngle(int plane) const;
    std::vector<double> GetSlidingBlocks(int run, int plane) const;
    const std::array<std::vector<double>, 5>* GetMeasuredData(int run, int plane) const;
    double GetMaxAmplitudeAll() const;
    bool RunHasErrors(int run) const;
    bool HasCorrection(int run) const;
    bool HasInfluence(int run) const;
    bool HasComponents(int plane) const;
    bool HasSplitPositions(int run, int plane) const;
    bool HasSplitComponents(int run, int plane) const;
    bool AreSlidingBlocksComplete(int run, int plane) const;
    bool UsesEnteredInfluence(int run, int plane) const;
    bool RunUsesEnteredInfluence(int run) const;
    bool AreTrialRunsComplete() const;
    bool IsRunMeasured(int run) const;
    bool RecordHasData(const BalancingRunRecord& r) const;
    static bool IsRecordFlagged(const BalancingRunRecord& r) { return r.state != 0; }
    // Amplitude, phase, speed, result.
    std::array<bool, 4> GetInvalidFields(int run, int plane) const;
    const std::vector<BalancerPlane>& GetPlaneTable() const { return m_planes; }
    void SetPlaneTable(const std::vector<BalancerPlane>& planes);
    int GetPlaneChannel(int plane) const;
    int GetPointCount() const;
    bool GetMaxAmplitude(int run, double& amplitude) const;

    // Bounds of typed values: mass, angle, speed, positive values and component numbers.
    static ExtremeList GetPositiveLimits() { return MakePositiveLimits(); }
    static ExtremeList GetAngleLimits() { return MakePhaseLimits(); }
    static ExtremeList GetSpeedLimits(const Unit& speedUnit) { return MakeFrequencyLimits(5000.0, speedUnit); }
    static ExtremeList GetMassLimits(const Unit& weightUnit) { return MakeMassLimits(1000000.0, weightUnit); }
    ExtremeList GetComponentLimits(int plane) const;

    // One series per plane of the run values (A·cos φ, A·sin φ) in the settings' amplitude unit,
    // each ending at the first run without amplitude, phase or speed; the last run index.
    int FillPolarGraph(PlaneValueLists& graph) const;

    // The report as ";"-separated lines of code page 1252 text; `labels` are the 23 caller texts
    // ("plane", "point", "name", ... "in", "out").
    bool WriteCsvReport(Stream& stream, const std::string& dateText, const std::vector<std::string>& labels) const;

private:
    void CopyFrom(const ProjectBalancer& other);
    // The plane's point from the plane table, the plane index without one.
    std::uint8_t PointOf(int plane) const;
    int PlaneCount() const { return GetPlaneCount(); }
    BalancingRunRecord NewRecord(int run, int plane) const;
    void ResetRecord(BalancingRunRecord& r, bool clearBlocks, bool clearMeasured) const;
    static void ClearCorrection(BalancingRunRecord& r);
    static void ClearInfluence(BalancingRunRecord& r);
    bool HasMeasuredValue(const BalancingRunRecord& r) const;
    bool AllTrialWeightsDefined() const;
    bool RunVector(int run, int plane, bool checked, std::complex<double>& v, double* speed = nullptr) const;
    bool TrialVector(int plane, std::complex<double>& t) const;
    bool InfluenceVector(int trial, int plane, double speed, std::complex<double>& h) const;
    void StoreInfluence(int trial, int plane, std::complex<double> h);
    std::complex<double> SlidingSum(const BalancingRunRecord& r) const;
    double ToHz(double speed, const Unit& unit) const;
    void DataCheck(BalancingRunRecord& r) const;
    void FullCheck(BalancingRunRecord& r, int run, bool checkTrialWeight) const;
    bool RunStaysOn(int run) const;
    void EvaluateOnePlane(int run, bool useInitialState);
    void EvaluateTwoPlanes(int run, bool useInitialState);
    bool TrialWeightStaysForReference(int plane) const;

    BalancerSettings m_settings;
    std::vector<BalancerPlane> m_planes;
    std::vector<BalancingRunRecord> m_runs;
};

// File version written: 4, or 5 in sliding-block mode; 3 to 5 are read.
inline constexpr std::int32_t BALANCER_VERSION = 4;
inline constexpr std::int32_t BALANCER_VERSION_SLIDING = 5;

int CreateBalancerProject(const std::wstring& folder, const std::wstring& name, const BalancerSettings& settings);
int CopyBalancerProject(const std::wstring& folder, const std::wstring& newName, const std::wstring& source);
int ClearBalancerProjectRuns(const std::wstring& folder, const std::wstring& name);
int DeleteBalancerProject(const std::wstring& folder, const std::wstring& name);
bool BalancerProjectHasData(const std::wstring& folder, const std::wstring& name);

}  // namespace k6120
