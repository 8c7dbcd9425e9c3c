#pragma once

#include "jobs/MeasurementSet.hpp"
#include "projects/ProjectAnalyser.hpp"
#include "projects/SpeedInfo.hpp"
#include "utils/Hook.hpp"

#include <platform/Clock.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The state behind the analyser, route, run-up and octave apps: the open project and where in
// its tree the user stands, the measurements loaded for the actual point, the history project
// shown beside them, the trend folder written by continuous saving, and the speed of the point.
// It owns these objects; everything runs on the user-interface thread.
namespace k6120 {

// What AnalyzerData shows the user. Unset, the error only goes to the log and the question is
// answered with Cancel when offered, else No.
utils::Hook<void(const std::wstring& heading, const std::wstring& message)>& ShowProjectError();
// Answers: 6 Yes, 7 No, 2 Cancel.
utils::Hook<int(const std::wstring& heading, bool withCancel)>& AskProjectQuestion();
// Shows a notice with a percent range while a long step runs; dropping the returned holder closes
// it. Unset, nothing is shown.
utils::Hook<std::shared_ptr<void>(const std::wstring& text, std::int32_t rangeStart, std::int32_t rangeEnd)>&
ShowProjectNotice();
// Logs and shows (ShowProjectError) the data files a set found damaged or could not use; nothing
// when there are none.
void ReportDataFileProblems(const MeasurementSet& set);

class AnalyzerData {
public:
    static constexpr int ANSWER_YES = 6;
    static constexpr int ANSWER_NO = 7;
    static constexpr int ANSWER_CANCEL = 2;

    AnalyzerData() = default;
    ~AnalyzerData();
    AnalyzerData(const AnalyzerData&) = delete;
    AnalyzerData& operator=(const AnalyzerData&) = delete;

    // ---- project ----
    bool OpenActualProject(const std::wstring& folder, const std::wstring& name, int& code,
                           std::vector<std::wstring>& errors);
    bool OpenInMemory(const MeasDefinition& record);
    void CloseActualProject();
    // Saves the actual project's tree and extras where they changed, under the notice
    // "Saving..."; a failure is shown (ShowProjectError) and answered false. True when nothing
    // needed saving.
    bool SaveActual();
    void ReleaseAll();
    bool SetActualProjectName(const std::wstring& name);
    std::wstring GetActualProjectName() const;
    std::wstring GetActualProjectPath() const;
    void MarkDiscChanged() { m_discChanged = true; }
    bool IsDiscChanged() const { return m_discChanged; }
    ProjectAnalyser* GetActualProject() const { return m_treeActual.get(); }
    bool ShowsSetName() const { return m_showSetName; }
    // The app the data belongs to, for what its graphs offer.
    enum class App { Analyser, Route, Runup, Octave };
    void SetApp(App app) { m_app = app; }
    // Whether the graphs offer trends of the live values: always in the run-up app; in the route
    // app when the actual set's point is measured as a multi-record; never elsewhere.
    bool ShowsTrends() const { return m_app == App::Runup || (m_app == App::Route && IsMultiRecordPoint()); }
    // The actual set's point is measured as a multi-record (continuous measuring with continuous
    // saving): its channel group's route trigger mode is 1. False without an actual set.
    bool IsMultiRecordPoint() const;
    static bool IsMultiRecordPoint(const MeasDefinition& point);

    // ---- tree position ----
    MeasDefinition* EnterChild(std::int32_t id);
    MeasDefinition* GoUp();
    void ResetToRoot();
    bool IsAtRootLevel() const;
    void SetActualNode(MeasDefinition* node) { m_nodeActual = node; }
    MeasDefinition* GetActualNode() const { return m_nodeActual; }

    // ---- queries under the actual node ----
    MeasDefinition* GetChild(std::int32_t id) const;
    std::vector<MeasDefinition*> GetChildren() const;
    bool ChildNameExists(std::string_view name) const;
    std::string UniqueChildName(std::string_view base) const;
    std::wstring GetNodePathText(const MeasDefinition* node) const;

    // ---- tree editing under the actual node ----
    MeasDefinition* InsertItem(std::int32_t positionNode, std::string_view name, const MeasSettings* settings,
                               std::vector<std::wstring>& errors);
    MeasDefinition* DuplicateItem(std::int32_t source, std::string_view name, const MeasSettings* settings,
                                  std::vector<std::wstring>& errors);
    bool DeleteItem(std::int32_t id, std::vector<std::wstring>& errors);
    bool RenameItem(std::int32_t id, std::string_view name, std::vector<std::wstring>& errors);
    bool ClearChecksData(std::int32_t id, std::vector<std::wstring>& errors);
    bool ClearChecksItem(std::int32_t id, std::vector<std::wstring>& errors);
    // With markSet, the actual set's buffers that have data are marked for the next save.
    bool ClearAllData(bool markSet = false);

    // ---- measurement set ----
    bool OpenPointSet(std::int32_t point);
    bool OpenMeasurementSet(std::int32_t point, std::int32_t measurement);
    void CloseActualSet();
    MeasurementSet* GetActualSet() const { return m_setActual.get(); }
    const MeasDefinition* GetActualSetPoint() const;
    void CollectValidMeasurements(std::vector<DataBuffer*>& list) const;
    bool HasVerdixMeasurement() const;
    // "Save data?" for unsaved readings: true to go on (saved, or No), false when the user
    // cancelled or the save failed (shown through ShowProjectError; the readings stay unsaved).
    bool ConfirmUnsavedSet(bool withCancel);
    DataBuffer* AddMeasurement(const MeasSettings& settings, std::int32_t position, std::string_view name);
    void RemoveMeasurement(std::int32_t measurement);
    void RemoveAllMeasurements();
    void SwapMeasurements(std::int32_t a, std::int32_t b);
    bool MeasurementNameExists(std::string_view name) const;
    std::string UniqueMeasurementName(std::string_view base) const;
    // With markAll, the set's buffers that have data are marked for the next save.
    bool UpdateSetInProject(bool markAll = false);
    // A compatible definition goes to the measurement's buffer; otherwise a measurement of the new
    // kind takes its place (display settings kept, data kept when the kind stays). The buffer
    // that now stands for the measurement, or none.
    DataBuffer* ChangeMeasurementSettings(const DataCellTypeParam& definition, std::int32_t measurement, bool rename);
    void MarkUnsavedAt(std::uint64_t time);
    std::uint64_t GetSetTime(bool onlyUnsaved) const;
    bool CollectSetChannels(std::vector<std::uint8_t>& ac, std::vector<std::uint8_t>& dc,
                            std::vector<std::uint8_t>& speed, std::vector<std::int32_t>& groups) const;
    bool IsActualSetModified() const { return m_setActual != nullptr && m_setActual->IsModified(); }
    // Saves the result set; a failure is logged, and what was not stored stays unsaved in memory
    // for another try. The caller shows SaveFailureText. Data files the save found damaged (the
    // reading then follows their last whole block, the damaged bytes went to a side file) are
    // logged too and, with show, after a save that went through also shown (ShowSaveProblems).
    bool SaveActualSet(bool show = true);
    // Shows (ShowProjectError) the data files the last save of the set found damaged or could not
    // use, in one box; nothing when there were none.
    void ShowSaveProblems() const;
    // After a failed save: the folder or file that could not be written and why, one line each,
    // then the data files the save found damaged; empty when nothing failed.
    std::wstring SaveFailureText() const;
    void ClearSetBuffers();
    bool AnyMeasured() const;
    bool AllHaveData() const;
    bool SetHasStoredData(bool withRecordings) const;
    bool SetChildMeasurementSettings(std::int32_t measurement, const MeasSettings& settings);
    // A measurement starts: the point takes the channel group unless it is linked to a cell.
    void UpdatePointChannels(const ChannelGroupSettings& channels);
    std::wstring GetSetDisplayName() const;
    std::wstring GetProjectDisplayName() const;
    std::wstring GetActualPathText() const;

    // ---- extras ----
    Json::Value GetAlarms() const;
    Json::Value GetLimits(std::int32_t id) const;
    void SetLimits(std::int32_t id, const Json::Value& limits, const Json::Value& alarms);
    // An app's own document among the project's extras (null when absent or no project is open).
    Json::Value GetExtraJson(const std::string& key) const;
    // Stores the document and writes the extras file; false (logged) when it cannot be written.
    bool SetExtraJson(const std::string& key, const Json::Value& value);
    // The point takes the instrument's channel set-up and the set's measurements are written into
    // the project tree, before the set is measured.
    bool StoreActualPoints(const ChannelGroupSettings& setup);

    // ---- trend folders and history ----
    void RefreshDataFolders();
    bool HasDataFolders() const;
    std::wstring GetDataFolder(std::size_t index) const;
    std::wstring GetLastDataFolder() const;
    void ClearDataFolders() { m_dataFolders.clear(); }
    const std::vector<std::wstring>& GetDataFolders() const { return m_dataFolders; }
    bool DeleteDataFolder(const std::wstring& name, std::vector<std::wstring>& errors);
    bool OpenHistoryFolder(const std::wstring& name);
    void CloseHistoryProject();
    bool OpenHistoryOfSet();
    // The stored readings of the actual point as the history set (OpenHistoryOfSet); false when
    // there are none to show.
    bool OpenTrend() { return OpenHistoryOfSet(); }
    // Reads the stored blocks of the history set again; false without a history set. Damaged
    // data files found are reported (ReportDataFileProblems).
    bool LoadHistoryData();
    void GetHistoryTimeRange(std::uint64_t& earliest, std::uint64_t& latest) const;
    // The nearest stored block time after (before) `time` over the history set; the largest
    // time (0) when there is none.
    std::uint64_t NextHistoryTime(std::uint64_t time) const;
    std::uint64_t PrevHistoryTime(std::uint64_t time) const;
    std::wstring GetHistoryName() const;
    bool IsHistoryFolder(const std::wstring& name) const;
    MeasurementSet* GetHistorySet() const { return m_setHistory.get(); }

    // ---- continuous saving ----
    void StartContinuousSaving(bool newFolder);
    void StopContinuousSaving();
    // A cut of continuous saving (the stop and start above) in three steps, so that the measuring
    // modules are held only while the data files change folders:
    // - before the hold, the next trend folder is made and its project written (new-folder mode);
    // - under the hold, the data files are closed, the finished trend project takes its records
    //   from the buffers and the files open in the next folder: no disc sync;
    // - after the hold, the finished trend project is saved (or its folder removed when it got no
    //   data), and the actual project's script when the same folder goes on and its tree changed.
    // A crash between the steps loses no data: every folder with data has its project on disc.
    void PrepareContinuousSavingCut(bool newFolder);
    void CutContinuousSaving();
    void FinishContinuousSavingCut();
    // The run-up app (3) always; the route app (2) when the set's point asks for continuous
    // measuring (`pointContinuous`).
    bool IsContinuousSavingApp(int appNumber, bool pointContinuous) const;
    // The trend folder name for the split time: 23 characters, 47 with two time stamps.
    static std::wstring MakeTrendFolderName(platform::FileTime splitTime, bool twoTimeStamps,
                                            const platform::SystemTime& now);
    ProjectAnalyser* GetTrendProject() const { return m_treeTrend.get(); }

    // ---- speed ----
    SpeedInfo& GetSpeedInfo();

private:
    App m_app = App::Analyser;
    void StopSetAndHistory();
    bool LoadSet(std::int32_t point, std::int32_t measurement, bool single);
    bool SaveWithError(ProjectAnalyser& project, const wchar_t* scriptDetail, const wchar_t* extrasDetail);
    bool AppendResult(int code, std::vector<std::wstring>& errors) const;
    std::vector<DataBuffer*> TakingPartBuffers() const;
    void OpenContinuousFiles();
    void CloseContinuousFiles();

    // The next trend folder, made before the data files move into it.
    struct TrendCut {
        std::wstring name;
        std::wstring dataPath;
        std::unique_ptr<ProjectAnalyser> project;
        bool saved = false;
    };

    MeasDefinition* m_nodeActual = nullptr;
    std::unique_ptr<ProjectAnalyser> m_treeActual;
    std::unique_ptr<MeasurementSet> m_setActual;
    std::unique_ptr<ProjectAnalyser> m_treeHistory;
    std::unique_ptr<MeasurementSet> m_setHistory;
    std::unique_ptr<ProjectAnalyser> m_treeTrend;
    std::vector<std::wstring> m_dataFolders;
    bool m_showSetName = false;
    bool m_discChanged = false;
    SpeedInfo m_speedInfo;
    bool m_trendNewFolder = false;
    // The prepared next part of continuous saving, and the finished trend project whose save
    // waits until the modules are released.
    std::unique_ptr<TrendCut> m_trendNext;
    bool m_nextNewFolder = false;
    bool m_nextPrepared = false;
    std::unique_ptr<ProjectAnalyser> m_treeTrendDone;
    bool m_trendResave = false;
    bool m_actualSavePending = false;
};

// The name recordings take while continuous saving writes a new trend folder; empty when none.
std::wstring& CurrentTrendFolderName();
// The first failure of the continuous saving of a run, for the user ("/p/2026_…: Folder not
// created"); empty while all went well. A failure also stops the run's measuring (the
// stop-measuring request). Clearing takes back the failure, the request and the error flags.
const std::wstring& ContinuousSavingFailure();
void ClearContinuousSavingFailure();

}  // namespace k6120
