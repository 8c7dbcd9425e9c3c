#pragma once

#include "graphs/BalancingPolarDiagram.hpp"
#include "projects/ProjectBalancer.hpp"
#include "units/Unit.hpp"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

// The working object of the one- and two-plane balancing screen: the open balancing project, the
// run the user is on, and the amplitude-and-phase measurements of that run while it is measured
// (one definition and one data buffer per measuring channel, owned here and lent to the screen's
// engine). The readings of a run's measurement are collected as a trace per plane and finally
// stored into the project. User-interface thread only; the engine writes the buffers under their
// locks and is stopped before the measurements are deleted.
namespace k6120 {

class DataBuffer;
class MeasDefinition;

// The reading series of one plane during one run: one entry per reading of the measurement, in
// the measurement's unit, and the same readings in the project's display unit and amplitude type.
struct BalancerTrace {
    std::vector<double> amplitude;
    std::vector<double> phase;           // degrees
    std::vector<double> speedFrequency;  // Hz
    Unit unit;
    std::vector<double> displayAmplitude;
    std::vector<double> displayPhase;
    // The largest valid display amplitude above 0; 0 when there is none.
    double largestDisplayAmplitude = 0.0;
};

// The (status word, channel) pairs of the buffers read during a refresh.
class BlockStatusCollector {
public:
    void Add(std::uint32_t status, int channel) { m_entries.emplace_back(status, channel); }
    void Clear() { m_entries.clear(); }
    const std::vector<std::pair<std::uint32_t, int>>& Entries() const { return m_entries; }
    // Every status bit collected.
    std::uint32_t Combined() const;

private:
    std::vector<std::pair<std::uint32_t, int>> m_entries;
};

// What a run's measurement takes from the balancing settings: the display unit and amplitude
// type (1 peak, 2 peak-peak, 3 RMS), the speed unit, the averages, the revolutions index (4 << it
// revolutions) and the rate mode.
struct BalancerRunMeasuring {
    Unit amplitudeUnit;
    int amplitudeType = 3;
    Unit speedUnit;
    std::uint32_t averages = 1;
    std::uint32_t revolutionsIndex = 0;
    std::uint8_t rateMode = 0;
};
BalancerRunMeasuring BalancerRunMeasuringOf(const BalancerSettings& settings);

// Sizes `destination` to `count` entries (reserving exactly `capacity` when it holds less) and
// copies them from `source`; a source shorter than count leaves the rest 0.
void CopySeries(std::span<const double> source, std::vector<double>& destination, std::size_t capacity,
                std::size_t count);

// Fills the display series of a trace for the target unit and amplitude type: the unit factor and
// offset, then for an integration (order 1, 2) a division by 2πf, 2πf squared, for a derivation
// (order -1, -2) a multiplication, with the phase moved by 90° per order and wrapped into
// (-180, 180]. An entry without a usable frequency (none, no value, not above 0 where it divides)
// has no display value.
void ConvertTrace(BalancerTrace* trace, const Unit& target, int amplitudeType);

// The value a plane's polar graph scales by: its current amplitude (0 when none or negative),
// raised to the trace's largest display amplitude when a trace is given.
double BalancerPolarGraphScaleValue(double amplitude, const BalancerTrace* trace);

class BalancerRunSet {
public:
    BalancerRunSet();
    ~BalancerRunSet();
    BalancerRunSet(const BalancerRunSet&) = delete;
    BalancerRunSet& operator=(const BalancerRunSet&) = delete;

    // ---- project -------------------------------------------------------------------------------
    // Opens a balancing project file; on failure oldFormat tells a project of an older version and
    // the code's text is appended to `errors` (when given).
    bool OpenProject(const std::wstring& folder, const std::wstring& name, bool& oldFormat,
                     std::vector<std::wstring>* errors);
    void Close();
    ProjectBalancer& Project() { return m_project; }
    const ProjectBalancer& Project() const { return m_project; }
    bool IsModified() const { return m_modified; }
    void SetModified(bool modified) { m_modified = modified; }
    int GetCurrentRun() const { return m_currentRun; }
    int GetPlaneCount() const { return m_project.GetPlaneCount(); }

    // The checks before measuring and of the balancer's settings dialogs: nothing to object.
    bool CheckMeasurementSettings(bool flag, std::vector<std::wstring>& errors) const;
    bool CheckBalancerSettings(const BalancerSettings& settings, bool flag, std::vector<std::wstring>& errors) const;

    // ---- measurements of the current run --------------------------------------------------------
    // One amplitude-and-phase measurement per measuring channel (only the solo plane when the
    // planes share a channel); the buffers are appended to `buffers` and stay owned here.
    void PrepareMeasurements(std::vector<DataBuffer*>& buffers);
    void DeleteMeasurements();
    const std::vector<std::unique_ptr<DataBuffer>>& Buffers() const { return m_buffers; }
    // The newest reading of a plane's measurement and its trace; false (outputs untouched) for a
    // plane not measured now or a buffer without a new block.
    bool TakeReading(int plane, double& amplitude, double& phase, double& speed, BlockStatusCollector* collector,
                     std::int32_t& averagesDone, std::int32_t& averagesWanted);
    // Stores the last reading of every measurement into the current run and saves the project.
    // The measurements are deleted only when the project was saved: after a failed save they stay
    // for another try. Result: the save's code (0 saved).
    int StoreRunReadings();
    std::wstring GetStatusText() const;
    bool HasStatusError() const;

    // ---- settings ------------------------------------------------------------------------------
    // Applies confirmed settings (and, when given, one channel entry per plane); the traces are
    // converted when the display unit or amplitude type changed. False without a change when a
    // channel table is given but the project has none for a plane.
    bool ApplySettings(const BalancerSettings& settings, const std::vector<BalancerPlane>* channels);
    void SetPhaseSign(bool flag);
    void SetKeepTrialWeight(bool flag);

    // ---- runs ----------------------------------------------------------------------------------
    void GoToFirstRun();
    bool NextRun();
    bool PreviousRun();
    // -1 while every plane has a channel of its own, else the plane measured now.
    int GetSoloPlane() const { return m_soloPlane; }
    void SetSoloPlane(int plane) { m_soloPlane = plane; }
    void UpdateSoloPlane();
    bool ArePlaneValueListsComplete() const;

    // ---- the current run in the project ---------------------------------------------------------
    void ClearRun(bool clearValueLists);
    void DeleteFollowingRuns();
    bool GetRunValue(int plane, double& amplitude, double& phase, double& speed) const;
    bool GetTrialWeight(int plane, int& trialIndex, int& planeOut, double& mass, double& angle) const;
    double GetRecommendedTrialWeight() const;
    bool ComputeCorrection(int plane, BalancerCorrection& result, int& direction) const;
    std::vector<double> GetPlaneValueList(int plane) const;
    BalancerTrace* GetReadingTrace(int plane) { return GetReadingTrace(m_currentRun, plane); }
    BalancerTrace* GetReadingTrace(int run, int plane);
    bool GetPlannedTrialWeight(int plane, double& mass, double& angle) const;
    double GetPlannedTrialAngle(int plane) const;
    int StoreRunValue(int plane, std::uint64_t time, bool entered, double amplitude, double phase, double speed);
    // The trial weight carried by the current (trial) run; a refused weight gives BadArg.
    int SetTrialWeight(int plane, std::uint64_t time, double mass, double angle);
    int SetComponentAngles(int plane, double first, double second);
    int SetComponentPositions(int plane, int first, int second);
    int SetPlaneValueList(int plane, const std::vector<double>& values);
    // A typed dynamic factor of the current (trial) run at a point, already in the stored form
    // (mm/s RMS per kg); later runs are dropped. A refused factor gives BadArg.
    int SetInfluenceFactor(int point, std::uint64_t time, double amplitude, double phase);
    int SetPlannedTrialWeight(int plane, double mass, double angle);
    double GetLargestTraceAmplitude();

    // ---- pictures --------------------------------------------------------------------------------
    // The runs of every plane as vectors for the runs plot (a run without a value is left out of
    // its plane's list only when no later run has one), and the plot's settings.
    std::vector<BalancingPlaneData> GetRunsPlotData() const;
    BalancingSettings GetRunsPlotSettings() const;

private:
    int SaveAndMark();
    // Traces follow the project's runs: those of runs after `lastKept` are dropped, then the list
    // is sized to the project's runs.
    void SyncTraces(int lastKept);
    void ClearTrace(int run, int plane);
    // The index of a plane's measurement, or -1 when it is not measured now.
    int MeasurementIndex(int plane) const;

    bool m_modified = false;
    ProjectBalancer m_project;
    int m_currentRun = 0;
    int m_soloPlane = -1;
    std::vector<std::unique_ptr<MeasDefinition>> m_definitions;
    std::vector<std::unique_ptr<DataBuffer>> m_buffers;
    std::vector<BalancerTrace> m_traces;  // run × planes + plane
    int m_tracePlanes = 0;
};

}  // namespace k6120
