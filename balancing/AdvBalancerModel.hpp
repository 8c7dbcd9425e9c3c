#pragma once

#include "units/Unit.hpp"

#include <cstdint>
#include <string>
#include <vector>

// The multi-plane balancer's project: settings, every reading of every run, the trial weights
// and the solver's results per run, with the plausibility checks of the runs and the change of
// settings that converts stored values. A plain value type: the screen owns one, the window edits
// it and the solver computes on a copy. The model file is "script" in the project folder.
namespace k6120 {

class BalancerSettings;
class Stream;

// One measured vibration vector of one point in one run (amplitude RMS in the model's vibration
// unit, phase in degrees, speed in its frequency unit).
struct PointReading {
    std::uint32_t tag = 0;
    double amplitude = 1.7976931348623157e308;
    double phase = 1.7976931348623157e308;
    double speed = 1.7976931348623157e308;
};

// A mass with its angle (trial and correction weights) or an amplitude with its phase (residuals).
struct PolarValue {
    std::uint32_t tag = 0;
    double magnitude = 1.7976931348623157e308;
    double angle = 0.0;

    PolarValue() = default;
    PolarValue(double magnitudeOf, double angleOf) : magnitude(magnitudeOf), angle(angleOf) {}
    // Both values undefined: what accessors answer for a missing result.
    static PolarValue Undefined();
};

// The largest residual amplitude of each point when every weight is off by `percent`.
struct ToleranceEntry {
    std::uint32_t tag = 0;
    float percent = 0.0f;
    std::vector<double> values;
};

struct SolutionTolerances {
    std::uint32_t tag = 0;
    std::vector<ToleranceEntry> entries;
};

// Flag bits of the checks.
inline constexpr std::uint32_t ADV_BAL_UNDEFINED_VALUES = 0x01;
inline constexpr std::uint32_t ADV_BAL_SPEED_CHANGE = 0x02;
inline constexpr std::uint32_t ADV_BAL_TRIAL_NOT_DEFINED = 0x04;
inline constexpr std::uint32_t ADV_BAL_TRIAL_LOW_EFFECT = 0x08;
inline constexpr std::uint32_t ADV_BAL_SPEED_ERROR = 0x10;
inline constexpr std::uint32_t ADV_BAL_DYNAMIC_FACTOR = 0x20;
inline constexpr std::uint32_t ADV_BAL_UNDEFINED_PHASE = 0x40;
inline constexpr std::uint32_t ADV_BAL_AMPLITUDE_ERROR = 0x80;
inline constexpr std::uint32_t ADV_BAL_SOLVER_FAILED = 0x80000000u;

// Limits shared with the one- and two-plane balancer.
namespace BalancingLimits {
inline constexpr double SPEED_TOLERANCE_PERCENT = 5.0;
inline constexpr double LOWEST_REFERENCE_SPEED = 0.01;
inline constexpr double TRIAL_EFFECT_ERROR = 0.01;
inline constexpr double TRIAL_EFFECT_WARNING = 0.2;
}  // namespace BalancingLimits

class AdvBalancerSettings {
public:
    std::uint32_t reserved = 0;  // neither stored nor compared
    std::uint32_t planes = 1;
    std::uint32_t points = 1;
    std::vector<std::int32_t> channels{0};
    Unit vibrationUnit{UNIT_ID_METER_PER_SECOND, PREFIX_MILLI};
    std::uint32_t amplitudeType = 0;  // 0 the caller's default, 1 peak, 2 peak-peak, 3 RMS
    Unit massUnit{UNIT_ID_GRAM, PREFIX_NONE};
    Unit frequencyUnit{UNIT_ID_HZ, PREFIX_NONE};
    std::uint32_t measMode = 1;  // 0 online meter, 1 single reading
    std::uint32_t averages = 1;
    std::int32_t revolutions = 4;
    std::vector<std::uint8_t> removeTrial{1};
    std::uint8_t anglesCounting = 0;
    std::vector<std::uint8_t> keepTrialTemporarily{0};
    std::uint32_t sampling = 0;  // 0 standard, 1 fast

    // Every field but `reserved`.
    bool operator!=(const AdvBalancerSettings& other) const;
    bool operator==(const AdvBalancerSettings& other) const { return !(*this != other); }

    // points >= planes; channels sized to points (new 0), the trial lists to planes (new 1 / 0).
    void Normalize();

    // Units, amplitude type, angles counting and sampling from and to the balancer's settings.
    void TakeGlobalSettings(const BalancerSettings& global);
    void PutGlobalSettings(BalancerSettings& global) const;

    // The settings chunk at the stream's position (layout in AdvBalancerModel_File.cpp).
    std::uint32_t ChunkLength() const;
    // More planes or measuring points than any installation measures mark a damaged file.
    static constexpr std::uint32_t MAX_PLANES_OR_POINTS = 4096;
    bool Write(Stream& stream) const;
    // Over the defaults; false with the stream's code on a failure (20: the chunk holds less
    // than a count announces, or a field crosses its end).
    bool Read(Stream& stream);
};

class AdvBalancerModel {
public:
    AdvBalancerModel();
    explicit AdvBalancerModel(const AdvBalancerSettings& settings);

    // ---- folder and file: core file error codes, 0 success ----
    // Resets the model first. A file that ends early after complete settings loads with 0 and
    // WasCutShort(); a copy of it is then kept as "script.damaged" beside it.
    int Load(const std::wstring& folder);
    // Crash-safe: after a kill at any moment the folder holds the old or the new file.
    int Save();
    int SaveAs(const std::wstring& folder);
    std::wstring GetFilePath() const;
    const std::wstring& GetFolder() const { return m_folder; }
    void ClearFolder() { m_folder.clear(); }
    // The last Load stopped early in the lists (the file was cut short or a count overran it).
    bool WasCutShort() const { return m_cutShort; }
    // The model file's bytes; ReadFrom answers the code Load would (the model is reset first).
    int WriteTo(Stream& stream) const;
    int ReadFrom(Stream& stream);

    // ---- settings ----
    AdvBalancerSettings& GetSettings() { return m_settings; }
    const AdvBalancerSettings& GetSettings() const { return m_settings; }
    std::uint32_t GetPlanes() const { return m_settings.planes; }
    std::uint32_t GetPoints() const { return m_settings.points; }
    std::int32_t GetChannel(std::uint32_t point) const;
    void SetChannel(std::uint32_t point, std::int32_t channel);
    void SetRemoveTrial(std::uint32_t plane, std::uint8_t value);           // plane from 1
    void SetKeepTrialTemporarily(std::uint32_t plane, std::uint8_t value);  // plane from 0
    void SetAnglesCountingIfEmpty(std::uint8_t value);
    // Takes over edited settings and converts the stored values; see AdvBalancerModel_Apply.cpp.
    void ApplySettings(AdvBalancerSettings settings, bool& vibrationUnitOk, bool& frequencyUnitOk, bool& massUnitOk,
                       bool& valuesOk);

    // ---- trial-weight handling by plane ----
    bool IsTrialWeightKept(std::uint32_t plane) const;         // plane from 0
    bool IsTrialWeightInLaterRuns(std::uint32_t plane) const;  // plane from 0
    bool IsTrialWeightRemoved(std::uint32_t plane) const;      // plane from 1
    // The first plane (from 1) whose trial handling differs from that of `settings`, or -1.
    int FirstChangedTrialPlane(const AdvBalancerSettings& settings) const;
    bool SettingsChangeClearsRuns(const AdvBalancerSettings& settings) const;

    // ---- runs ----
    std::uint32_t GetRunCount() const { return static_cast<std::uint32_t>(m_readings.size()); }
    bool HasRuns() const { return !m_readings.empty(); }
    std::uint32_t GetLastRun() const { return HasRuns() ? GetRunCount() - 1 : 0; }
    bool IsRunIndexValid(std::uint32_t run) const { return run < GetRunCount(); }
    bool HasReadings(std::uint32_t run) const;
    bool IsTrialRun(std::uint32_t run) const { return run >= 1 && run <= m_settings.planes; }
    bool IsLastTrialRun(std::uint32_t run) const { return run == m_settings.planes; }
    bool IsAtOrPastLastTrialRun(std::uint32_t run) const { return run >= m_settings.planes; }
    bool IsOverdetermined() const { return m_settings.planes < m_settings.points; }
    static std::uint32_t TrialRunOfPlane(std::uint32_t plane) { return plane + 1; }
    static std::uint32_t PlaneOfTrialRun(std::uint32_t run) { return run - 1; }
    static bool IsInRange(std::uint32_t value, std::uint32_t first, std::uint32_t end)
    {
        return first <= value && value < end;
    }
    void TruncateRuns(std::uint32_t count);
    void ClearRuns();
    void ClearRunResults(std::uint32_t run);

    // ---- readings ----
    PointReading GetReading(std::uint32_t run, std::uint32_t point) const;
    PointReading GetReadingForDisplay(std::uint32_t run, std::uint32_t point, int defaultType) const;
    void SetReading(std::uint32_t run, std::uint32_t point, const PointReading& reading);
    bool IsRunDefined(std::uint32_t run) const;
    bool AreAmplitudesDefined(std::uint32_t run) const;
    bool AreReadingsDefined(std::uint32_t run, std::uint32_t from, std::uint32_t to) const;
    bool HasDefinedReading(std::uint32_t run, std::uint32_t from, std::uint32_t to) const;
    double GetReferenceSpeed() const;

    // ---- trial weights ----
    PolarValue GetTrialWeight(std::uint32_t plane) const;  // plane from 0
    PolarValue GetTrialWeightOfRun(std::uint32_t run) const { return GetTrialWeight(run - 1); }
    void SetTrialWeight(std::uint32_t plane, double mass, double angle);  // plane from 1
    void SetTrialWeight(std::uint32_t plane, const PolarValue& value);

    // ---- results ----
    PolarValue GetCorrectionWeight(std::uint32_t run, std::uint32_t solution, std::uint32_t plane) const;
    std::vector<PolarValue> GetCorrectionWeights(std::uint32_t run, std::uint32_t solution) const;
    std::uint32_t GetSolutionCount(std::uint32_t run) const;
    bool AreCorrectionWeightsDefined(std::uint32_t run) const;
    bool IsRunSolved(std::uint32_t run) const;
    std::vector<PolarValue> GetResiduals(std::uint32_t run, std::uint32_t solution) const;
    PolarValue GetResidualForDisplay(std::uint32_t run, std::uint32_t solution, std::uint32_t point,
                                     int defaultType) const;
    SolutionTolerances GetTolerancesForDisplay(std::uint32_t run, std::uint32_t solution, int defaultType) const;
    void StoreResults(std::uint32_t run, std::vector<std::vector<PolarValue>> weights,
                      std::vector<std::vector<PolarValue>> residuals, std::vector<SolutionTolerances> tolerances);

    // ---- flags ----
    std::uint32_t GetErrorFlags() const { return m_errorFlags; }
    std::uint32_t GetWarningFlags() const { return m_warningFlags; }
    bool HasErrors() const { return m_errorFlags != 0; }
    void ClearFlags() { m_errorFlags = m_warningFlags = 0; }
    void SetErrorFlags(std::uint32_t value) { m_errorFlags = value; }

    // ---- checks: they only set flag bits ----
    void CheckSpeed(std::uint32_t run);
    void CheckTrialEffect(std::uint32_t run);
    void CheckRun(std::uint32_t run, bool allowUndefined);
    void CheckRuns(std::uint32_t lastRun);

    // ---- batches: points measured together, each on its own channel ----
    std::uint32_t BatchEnd(std::uint32_t start) const;
    void GetBatchOfPoint(std::uint32_t point, std::uint32_t& first, std::uint32_t& end) const;
    bool FirstBatch(std::uint32_t& first, std::uint32_t& end) const;
    bool StepBatch(std::uint32_t& first, std::uint32_t& position) const;
    bool StepBatchWrapped(std::uint32_t& first, std::uint32_t& position) const;
    bool HasSeveralBatches() const;

    // The raw lists, for the solver, the file and the tests.
    const std::vector<std::vector<PointReading>>& Readings() const { return m_readings; }
    const std::vector<PolarValue>& TrialWeights() const { return m_trialWeights; }
    const std::vector<std::vector<std::vector<PolarValue>>>& CorrectionWeights() const { return m_correctionWeights; }
    const std::vector<std::vector<std::vector<PolarValue>>>& Residuals() const { return m_residuals; }
    const std::vector<std::vector<SolutionTolerances>>& Tolerances() const { return m_tolerances; }

private:
    double DisplayFactor(int defaultType) const;
    bool IsPointDefined(std::uint32_t run, std::uint32_t point) const;
    int KeepDamagedCopy() const;

    std::wstring m_folder;
    AdvBalancerSettings m_settings;
    std::uint32_t m_errorFlags = 0;
    std::uint32_t m_warningFlags = 0;
    std::vector<std::vector<PointReading>> m_readings;
    std::vector<PolarValue> m_trialWeights;
    std::vector<std::vector<std::vector<PolarValue>>> m_correctionWeights;
    std::vector<std::vector<std::vector<PolarValue>>> m_residuals;
    std::vector<std::vector<SolutionTolerances>> m_tolerances;
    bool m_cutShort = false;
};

// Trial-handling answers of a settings record alone (the model's answer for its own settings).
bool IsTrialWeightKeptIn(const AdvBalancerSettings& settings, std::uint32_t plane);
bool IsTrialWeightInLaterRunsIn(const AdvBalancerSettings& settings, std::uint32_t plane);

}  // namespace k6120
