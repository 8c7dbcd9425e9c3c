#pragma once

#include "buffers/BlockHeader.hpp"
#include "buffers/DataBufferHistory.hpp"
#include "buffers/DataFile.hpp"
#include "buffers/LineWindow.hpp"
#include "buffers/MarkerLine.hpp"
#include "buffers/ProjectAnalyserLink.hpp"
#include "settings/DataCellTypeParam.hpp"
#include "settings/MeasDefinition.hpp"
#include "settings/MeasSettings.hpp"
#include "settings/SensorSettings.hpp"
#include "units/Unit.hpp"

#include <json/value.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <iosfwd>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The result buffer of one measurement point: a copy of the point's definition (whose settings
// are the live settings), the current block (header, channel records, the kind's arrays), its own
// data file with the history of stored blocks, value records, reference and view state. The
// processors write blocks under the buffer's lock; graphs, apps, exports and the online server
// read under the same lock (re-entrant: a graph may take it again, linked graphs hold two).
// Kinds derive from it and own their arrays; the base only names them.
//
// Bodies: DataBuffer.cpp (base, data file, condition checks), DataBuffer_Settings.cpp (settings,
// channel records, block intake, summaries), DataBuffer_Navigation.cpp (selection, navigation,
// clearing), the factory, value record, reference, import and helper files of this folder.
namespace k6120 {

class DataBufferOld;
class Reference;
class ValueTrend;
class BorderList;
class BufferAlarmLimits;
class SignalSet;
class SignalTransform;
class GraphPropertiesGlobals;

// The short summary of a point's last reading kept in its settings: state 3 once filled, time
// stamp, values[0] = speed (header field 41), values[1..3] = value 1 to 3 (no value: DBL_MAX),
// tailWord = status flags (header field 61).
using ReadingSummary = TimedValues;

// The rule that tells whether a buffer's value satisfies a condition. kind: 0 always; 1 at most
// the threshold; 2 at least the threshold; 4 within threshold and upper bound; other kinds never.
struct ConditionRecord {
    std::int32_t kind = 0;
    double threshold = 0.0;
    double upperBound = 0.0;
};

// Condition tests of one value: a double (no value never satisfies 1, 2 or 4) and a state byte.
bool ConditionHolds(const ConditionRecord& condition, double value);
bool ConditionHoldsForByte(const ConditionRecord& condition, std::uint8_t value);

// Status flags of a block header (field 61).
inline constexpr std::uint32_t STATUS_NOT_AVAILABLE = 0x2000;
inline constexpr std::uint32_t STATUS_MACHINE_NOT_RUNNING = 0x20000;
inline constexpr std::uint32_t STATUS_CONDITION_NOT_MET = 0x40000;
inline constexpr std::uint32_t STATUS_NO_TRIGGER = 0x80000;
inline constexpr std::uint32_t STATUS_WAITING_FOR_BUTTON = 0x100000;
inline constexpr std::uint32_t STATUS_SPEED_CONDITION = 0x200000;
inline constexpr std::uint32_t STATUS_CONTROL_CELL_ERROR = 0x400000;
inline constexpr std::uint32_t STATUS_BLOCKING_BITS = 0x7e0000;

// Whether a status holds a measurement error: ICP error bits 0x2c cleared when ignoreIcp, overload
// bits 0x13 when ignoreOverloads, then any bit outside the blocking bits.
bool StatusBlocks(bool ignoreIcp, bool ignoreOverloads, std::uint32_t status);

// The line count of one block of the settings (1 for density).
std::int32_t SettingsLineCount(const DataCellTypeParam& settings);

// A filled summary of a block: time stamp, speed and status from the header, and three values
// (NoValue() for values the kind does not have).
ReadingSummary MakeReadingSummary(const BlockHeader& header, double value1, double value2, double value3);

// The limit value that applies to the shown block: its value in the measurement's unit and the
// limit's name; it holds a value only when both flags are set.
struct BufferLimitValue {
    bool valid = false;
    bool validForBlock = false;
    double value = 0.0;
    std::wstring name;
    bool HasValue() const { return valid && validForBlock; }
};

// A reading's value as a point of the plane: a single value v is (v, 0), an amplitude a with
// phase p is (a cos p, a sin p).
struct ThresholdValue {
    double x = 0.0;
    double y = 0.0;
};

// An array the online server sends for spectrum and order kinds.
struct ExportedArray {
    double* data = nullptr;
    std::int32_t count = 0;
};

// The online fields of a measurement: whether it comes from the online measuring script and that
// script's log level (used only then), whether the online regulator decides on its readings, and
// the bit set of control buttons acting on it (0: none).
struct OnlineMeasFields {
    bool fromScript = false;
    std::int32_t scriptLogLevel = 0;
    std::uint8_t regulated = 1;
    std::uint32_t buttonMask = 0;
};

class DataBuffer {
public:
    // Abscissa kinds: the x axis of the kind's arrays.
    enum AbscissaKind : std::int32_t {
        ABSCISSA_NONE = 0,
        ABSCISSA_TIME = 1,
        ABSCISSA_FREQUENCY = 2,
        ABSCISSA_ORDERS = 3,
        ABSCISSA_OCTAVE = 4,
        ABSCISSA_QUEFRENCY = 5,
    };
    static constexpr std::int32_t ABSCISSA_KIND_COUNT = 6;
    // The unit of an abscissa kind (none, s, Hz, Hz, Hz, s); kinds outside the table: none.
    static const Unit& AbscissaUnit(std::int32_t abscissaKind);

    DataBuffer(const DataBuffer&) = delete;
    DataBuffer& operator=(const DataBuffer&) = delete;

    // ---- virtual operations, in slot order ----
    virtual bool IsFrequencyResponse() const;
    virtual std::vector<SignalSet*> GetComponents();
    virtual std::vector<SignalSet*> GetTransforms();
    // Closes the data file. A kind's destructor calls CloseDataFile() first, while its Save and
    // summary still work, so a pending block reaches the file and the project.
    virtual ~DataBuffer();
    virtual bool IsBinary() const;
    virtual std::vector<double*> GetValueArrays() const;
    virtual std::uint32_t ExtraRecordSize() const;
    virtual bool WriteExtraRecord(Stream& stream);
    // The unit of the current settings' kind, or none.
    virtual const Unit* GetUnit() const;
    // One entry per threshold value from a shorter list: the last entry repeated.
    virtual std::vector<double> ExpandToThresholds(std::span<const double> list) const;
    // Sizes the kind's arrays for n lines (grow only).
    virtual void Resize(std::int32_t n) = 0;
    // Data bytes of a block with n lines.
    virtual std::int32_t DataSize(std::int32_t n) const = 0;
    virtual void CopyTo(DataBufferOld& legacy) = 0;
    virtual void CopyFrom(const DataBufferOld& legacy) = 0;
    virtual std::uint32_t LegacyByteSize(const DataBufferOld& legacy) const;
    virtual double* GetPrimaryArray();
    virtual void Recompute();
    virtual void ResetKind();
    // Writes the data part of the current block. Success is the result, the byte count goes to
    // `written` (a kind may store no bytes and still succeed).
    virtual bool Save(Stream& stream, std::uint32_t& written) = 0;
    // Loads stored block `index`; false when it cannot be read whole (the arrays then hold no
    // stale values).
    virtual bool LoadBlock(std::size_t index) = 0;
    // Takes over the other buffer's view state when both have the same measurement type.
    virtual void CopyViewState(const DataBuffer* other);
    virtual void SetupUnits(bool highPrecision);
    virtual void SetupDisplay(const GraphPropertiesGlobals& globals);
    virtual bool HasBlockData() const;
    virtual std::uint32_t HasValueRecord() const;
    virtual void UpdateValueRecord();
    virtual std::uint32_t ValueRecordSize() const;
    virtual void FillValueRecord();
    virtual bool LoadReference(const std::wstring& pointFolder);
    virtual bool CreateReference(Stream& stream, bool floatsForm);
    virtual SignalSet* GetMainSignalSet();
    // Kinds that accept a condition store it (StoreCondition) and answer true.
    virtual bool SetCondition(const ConditionRecord& condition);
    virtual bool CheckCondition(bool ignoreIcp, bool ignoreOverloads, std::uint32_t& flags);
    virtual void FillSummaryFrom(ReadingSummary& summary, const BlockEntry& entry) const;
    virtual void FillSummary(ReadingSummary& summary) const;
    virtual double* GetMainArray();
    virtual std::int32_t GetMainArrayLength() const;
    virtual bool HasLines() const;
    virtual std::int32_t GetLineCount() const;
    virtual double GetLineStep() const;
    virtual double GetXOrigin() const;
    virtual bool HasDistribution() const;
    virtual void WriteTextReport(std::ostream& out);
    virtual void ImportFolder(const std::wstring& destination, const std::wstring& source);
    virtual void ImportFile(const std::wstring& destination, const std::wstring& source, const std::wstring& name);
    virtual bool IsValueKind() const;
    virtual std::uint32_t GetHistoryValueCount() const;
    virtual const std::uint64_t* GetHistoryValueTimes() const;
    virtual bool HasValueRange() const;
    virtual double GetRangeMin() const;
    virtual double GetRangeMax() const;
    virtual double GetBlockDuration() const;
    // The time N overlapping blocks cover, with the averaging mode of `settings` / of `mode`.
    virtual double GetAveragingSpan(const DataCellTypeParam& settings) const;
    virtual double GetAveragingSpan(std::int32_t mode) const;
    // The time from one block to the next.
    virtual double GetReadingStep(std::int32_t mode) const;
    virtual bool HasExtraSeries() const;

    // ---- factory ----
    // A new buffer of the kind of `definition` holding a copy of it, linked to `analyser`.
    static std::unique_ptr<DataBuffer> Create(const MeasDefinition* definition, ProjectAnalyserLink* analyser);
    static std::unique_ptr<DataBuffer> CreateByType(std::int32_t typeId, std::int32_t secondTypeId,
        const DataCellTypeParam& settings);

    // A buffer of the same kind that reads this buffer's data file through its own read-only
    // descriptor and holds a copy of its history; its current block is empty.
    std::unique_ptr<DataBuffer> Clone() const;
    // Clone's second half: makes `target` (a fresh buffer of the same kind) read this buffer's
    // data file and history.
    void ShareStoredBlocks(DataBuffer& target) const;

    // ---- lock ----
    void Lock() { m_lock.lock(); }
    std::int32_t Unlock()
    {
        m_lock.unlock();
        return 0;
    }
    // For std::lock_guard and std::scoped_lock (two linked buffers).
    std::recursive_mutex& Mutex() const { return m_lock; }

    // ---- channel records and current block ----
    const SensorSettings& GetSensor(std::uint32_t index) const;
    const DcSensorSettings& GetChannel(std::uint32_t index) const;
    Unit GetSensorUnit(std::uint32_t index) const;
    double* GetLiveSpeed() { return &m_liveHeader.speed; }
    // Array k of the value arrays followed by the second value arrays, past the leading values.
    double* GetValueArray(std::uint32_t index) const;
    std::int32_t GetAbscissaKind() const { return m_abscissaKind; }

    // ---- condition and status checks ----
    bool CheckStatus(bool ignoreIcp, bool ignoreOverloads, std::uint32_t& flags) const;
    bool CheckOwnStatus(bool ignoreIcp, bool ignoreOverloads, std::uint32_t& flags) const;
    bool CheckLinked(bool ignoreIcp, bool ignoreOverloads, std::uint32_t& flags) const;
    bool IsReadingDone() const;
    bool GetNewBlockTime(std::uint64_t& time) const;

    // ---- data file ----
    // Reopens the point's data file in `dataFolder` and rebuilds the history; a missing file
    // gives true and an empty history. The whole blocks before a damaged one stay in the
    // history and a damaged tail is moved aside (GetDataFileReport); the result is false when a
    // block did not read whole or the file could not be opened, true for a header cut short
    // by the end of the file.
    bool OpenDataFile(const std::wstring& dataFolder, const std::wstring& filesFolder);
    // Writes a pending block, records the stored state, closes the data file; the history stays.
    void CloseDataFile();
    // Appends the live block to the open data file (now, or pending when `writeNow` is false).
    bool WriteLiveBlock(bool writeNow);
    // Appends an unsaved live block with `timeStamp` through a stream of its own, after the last
    // whole block of the file (a damaged tail is moved aside first). False, with the block still
    // unsaved, when the file cannot be opened or written (GetDataFileError).
    bool SaveBlock(const std::wstring& dataFolder, std::uint64_t timeStamp, const std::wstring& filesFolder);
    // Removes the newest stored block when its time stamp is `time`; no gap is left in the file.
    bool DeleteLastBlock(std::uint64_t time, const std::wstring& projectFolder);
    bool ClearStoredData();
    bool ReadStoredBlock(std::size_t index, BlockReader& reader);
    void TimeRange(std::uint64_t& earliest, std::uint64_t& latest) const;

    // ---- selection, navigation, clearing ----
    bool SelectBlock(std::size_t index);
    void SelectTime(std::uint64_t time);
    void NextBlockTime(std::uint64_t time, std::uint64_t& candidate) const;
    void PrevBlockTime(std::uint64_t time, std::uint64_t& candidate) const;
    bool GetHistoryPosition(std::int32_t& index, std::int32_t& lower, std::int32_t& upper) const;
    void Clear();
    void ResetChannels();
    bool BeginDataFile(const std::wstring& dataFolder);

    // ---- settings and channel records ----
    void SetSettings(const DataCellTypeParam& settings, bool keepData);
    void UpdateDefinition(std::string_view name, std::uint32_t codePage);
    void SetExtraSettings(const GraphSettings& settings);
    // Takes over the current block of a buffer of the same kind: header, channel records and the
    // kind's data; the block is then unsaved here. False (nothing changed) for another kind or a
    // kind whose data cannot be moved between buffers.
    bool CopyDataFrom(DataBuffer& other);
    void ReloadDefinition();
    void MarkMeasured();
    void SetAlarmLimits(const Json::Value& pointLimits, const Json::Value& projectLimits);
    void SetSensor(std::uint32_t index, SensorSettings sensor);
    void SetChannel(std::uint32_t index, DcSensorSettings channel);
    bool SetLinked(DataBuffer* conditionBuffer);
    bool SetStatusSource(DataBuffer* thresholdBuffer);
    bool SetBlockHeader(const BlockHeader& header, bool counting, bool counted);
    void MarkNewBlock();
    void SummarizeBlock();

    // ---- value records ----
    void CreateValueRecord(std::uint32_t keep, std::uint32_t capacity, std::uint8_t resetTrendOnClear);
    void CreateHistoryValueRecord(std::uint64_t origin);
    void GetValueRecordWindow(std::uint64_t& start, std::uint64_t& end, double& startSeconds, double& endSeconds,
        std::int64_t window) const;

    // ---- helpers for graphs, processors and projects ----
    std::int32_t DefaultLineCount() const;
    void TrackMinMax(double value);
    void TrackMinMaxAps(double value);
    bool IsBlockedBySpeed(double speed) const;
    bool IsForceAccelerationPair() const;
    std::uint32_t GetValueId(std::uint32_t index) const;
    std::uint32_t GetValueCount(bool all) const;
    const double* GetValueSeries(std::uint32_t index) const;
    std::uint8_t* GetFirstByteArray() const;
    ReadingSummary GetShownSummary() const;
    Json::Value GetPointLimits() const;
    Json::Value GetProjectAlarms() const;
    void LoadBorders();
    MarkerLine* GetKeyedItem(std::int32_t page, std::int32_t kind);

    // ---- marker lines (created empty and shown on first access) ----
    MarkerLineList& MarkerLines(std::int32_t page) { return m_markerLines[page]; }
    FrequencyMarkList& FrequencyMarks(std::int32_t page) { return m_frequencyMarks[page]; }
    const std::map<std::int32_t, MarkerLineList>& AllMarkerLines() const { return m_markerLines; }
    const std::map<std::int32_t, FrequencyMarkList>& AllFrequencyMarks() const { return m_frequencyMarks; }
    // The marked lines: line indices at which the graphs show a table of values. A run-time list
    // of the graphs, empty at construction, never stored.
    std::vector<std::int32_t>& MarkedLines() { return m_markedLines; }
    const std::vector<std::int32_t>& MarkedLines() const { return m_markedLines; }

    // ---- arrays of the online reading records ----
    // The current block's double arrays: the value arrays, then the second value arrays. Each
    // holds the line count plus GetExtraEntryCount() entries from its first element (a null
    // entry: the kind has no values for that array now).
    std::vector<double*> GetArrays() const;
    const std::vector<std::uint8_t*>& GetByteArrays() const { return m_byteArrays; }
    // Records stored once per block: Verdix's 79-byte value record, motor current's 56-byte one.
    const std::vector<std::int32_t*>& GetRecords79() const { return m_intArrays; }
    const std::vector<std::uint32_t*>& GetRecords56() const { return m_unsignedArrays; }
    std::int32_t GetExtraEntryCount() const { return m_leadingValues; }
    OnlineMeasFields& GetOnlineFields() { return m_onlineFields; }
    const OnlineMeasFields& GetOnlineFields() const { return m_onlineFields; }

    // ---- state and members ----
    bool IsFilled() const { return m_filled != 0; }
    bool IsUnsaved() const { return m_unsaved != 0; }
    // Marks the current block for the next save (or takes the mark away); an empty buffer has
    // nothing to save and keeps no mark.
    void SetUnsaved(bool unsaved) { m_unsaved = unsaved && m_filled != 0 ? 1 : 0; }
    bool IsPending() const { return m_pending != 0; }
    bool IsChanged() const { return m_changed != 0; }
    void SetChanged(bool changed) { m_changed = changed ? 1 : 0; }
    bool IsCounting() const { return m_counting != 0; }
    // A long measurement: its processor marks the buffer when binding finds the reading long
    // enough for a countdown, and publishes the countdown after every block (both under the
    // buffer's lock); the graphs show it in their header while the reading goes on.
    bool IsLongMeasurement() const { return m_longMeasurement != 0; }
    void SetLongMeasurement(bool on) { m_longMeasurement = on ? 1 : 0; }
    std::int32_t GetProgressValue() const { return m_progressValue; }
    void SetProgressValue(std::int32_t value) { m_progressValue = value; }
    std::int32_t GetBlockCounter() const { return m_blockCounter; }
    bool FileHasSettings() const { return m_fileHasSettings != 0; }
    bool SharesDataFile() const { return m_sharesDataFile != 0; }
    bool HasSpeedOverride() const { return m_speedOverride != 0; }
    double GetSpeedOverride() const { return m_speedOverrideValue; }
    void SetSpeedOverride(bool on, double value)
    {
        m_speedOverride = on ? 1 : 0;
        m_speedOverrideValue = value;
    }
    bool GetResetTrendOnClear() const { return m_resetTrendOnClear != 0; }
    // Run state the engine keeps on the buffer (not stored): the retrigger group whose members
    // begin their readings together (0 = none), and, for a measurement that carries a start
    // condition, whether its reading has begun in the current step.
    void SetRetrigGroup(std::uint32_t group) { m_retrigGroup = group; }
    std::uint32_t GetRetrigGroup() const { return m_retrigGroup; }
    void SetReadingStarted(bool on) { m_readingStarted.store(on); }
    bool IsReadingStarted() const { return m_readingStarted.load(); }
    // The readings one measuring of this point takes before it counts as done: the count its
    // measurement settings ask for (1 by default; 0 and 1 both mean one reading).
    std::uint32_t GetReadingCount() const { return GetMeasSettings().auxCount; }
    // Run state (not stored): the overall value the monitoring values report (1: the peak of a
    // spectrum) and whether the monitoring values are on; off, the processors use their default.
    void SetOverallKind(std::uint32_t kind, bool monitoringValuesOn)
    {
        m_overallKind = kind;
        m_monitoringValuesOn = monitoringValuesOn ? 1 : 0;
    }
    std::uint32_t GetOverallKind() const { return m_overallKind; }
    bool AreMonitoringValuesOn() const { return m_monitoringValuesOn != 0; }

    MeasDefinition& GetDefinition() { return m_definition; }
    const MeasDefinition& GetDefinition() const { return m_definition; }
    MeasSettings& GetMeasSettings() { return m_definition.content.settings; }
    const MeasSettings& GetMeasSettings() const { return m_definition.content.settings; }
    // The live settings (those of the definition).
    DataCellTypeParam& GetLiveSettings() { return m_definition.content.settings.definition; }
    const DataCellTypeParam& GetLiveSettings() const { return m_definition.content.settings.definition; }
    std::uint32_t GetPointId() const { return m_definition.id; }
    BlockHeader& GetLiveHeader() { return m_liveHeader; }
    const BlockHeader& GetLiveHeader() const { return m_liveHeader; }
    ChannelSetup& GetLiveChannels() { return m_liveChannels; }
    const ChannelSetup& GetLiveChannels() const { return m_liveChannels; }
    // The current block: the live members or one history entry's.
    const BlockHeader& GetCurrentHeader() const { return *m_currentHeader; }
    const DataCellTypeParam& GetCurrentSettings() const { return *m_currentSettings; }
    const ChannelSetup& GetCurrentChannels() const { return *m_currentChannels; }
    bool ShowsLiveBlock() const { return m_currentHeader == &m_liveHeader; }

    DataBufferHistory& GetHistory() { return m_history; }
    const DataBufferHistory& GetHistory() const { return m_history; }
    DataFile& GetDataFile() { return *m_dataFile; }
    const DataFile& GetDataFile() const { return *m_dataFile; }
    // What the last OpenDataFile or SaveBlock found: the data file, a damaged tail and where it
    // went, and the error (0, FileErrorCode::CorruptedData for a damaged file, or the file error
    // that kept the file from being opened or written).
    const DataFile::OpenReport& GetDataFileReport() const { return m_dataFileReport; }
    int GetDataFileError() const { return m_dataFileReport.error; }
    const std::wstring& GetFilesFolder() const { return m_filesFolder; }
    const std::wstring& GetSourceName() const { return m_sourceName; }
    void SetSourceName(std::wstring name) { m_sourceName = std::move(name); }

    LineWindow& GetViewState() { return m_viewState; }
    const LineWindow& GetViewState() const { return m_viewState; }
    std::vector<ThresholdValue>& GetThresholdValues() { return m_thresholdValues; }
    const std::vector<ThresholdValue>& GetThresholdValues() const { return m_thresholdValues; }
    const std::array<ExportedArray, 2>& GetExportedArrays() const { return m_exportedArrays; }

    ProjectAnalyserLink* GetAnalyser() const { return m_analyser; }
    void SetAnalyser(ProjectAnalyserLink* analyser) { m_analyser = analyser; }
    const ConditionRecord* GetCondition() const { return m_condition.get(); }
    DataBuffer* GetConditionBuffer() const { return m_conditionBuffer; }
    DataBuffer* GetThresholdBuffer() const { return m_thresholdBuffer; }
    const std::shared_ptr<Reference>& GetReference() const { return m_reference; }
    const std::shared_ptr<BorderList>& GetBorderList() const { return m_borderList; }
    // The alarm-limits definition read for this point, or none.
    const std::shared_ptr<BufferAlarmLimits>& GetAlarmLimits() const { return m_alarmLimits; }
    void SetAlarmLimitsDefinition(std::shared_ptr<BufferAlarmLimits> limits) { m_alarmLimits = std::move(limits); }
    const BufferLimitValue& GetLimitValue() const { return m_limitValue; }
    void SetLimitValue(BufferLimitValue limit) { m_limitValue = std::move(limit); }
    const std::shared_ptr<ValueTrend>& GetLiveValueRecord() const { return m_liveValueRecord; }
    const std::shared_ptr<ValueTrend>& GetHistoryValueRecord() const { return m_historyValueRecord; }

protected:
    // An empty buffer: default definition, closed data file, empty history, cleared block with
    // default channel records. The kind's constructor then sets its axis, value ids and arrays.
    DataBuffer();

    // For kinds that accept a condition.
    void StoreCondition(const ConditionRecord& condition);
    // The condition test of the value kinds: `test` runs under the lock on a filled block whose
    // status holds no measurement error, and gives whether the value satisfies the condition.
    template <class Test>
    bool CheckConditionWith(bool ignoreIcp, bool ignoreOverloads, std::uint32_t& flags, Test test);
    // The three current pointers back on the live members.
    void PointAtLive();
    // The three current pointers on history entry `index` (which must exist).
    void PointAtEntry(std::size_t index);
    // Empties the live value record (its sample count becomes 0).
    void EmptyLiveValueRecord();

    std::int32_t m_abscissaKind = ABSCISSA_NONE;
    std::vector<std::uint32_t> m_valueIds;
    std::vector<double*> m_valueArrays;        // owned by the kind; rebuilt when it reallocates
    std::vector<double*> m_secondValueArrays;  // only the Orbit kind has any
    std::vector<std::uint8_t*> m_byteArrays;
    std::vector<std::int32_t*> m_intArrays;
    std::vector<std::uint32_t*> m_unsignedArrays;
    std::int32_t m_leadingValues = 0;
    std::map<std::int32_t, MarkerLineList> m_markerLines;
    std::map<std::int32_t, FrequencyMarkList> m_frequencyMarks;
    std::vector<std::int32_t> m_markedLines;
    std::uint8_t m_filled = 0;
    std::uint8_t m_unsaved = 0;
    std::uint8_t m_pending = 0;
    std::uint8_t m_changed = 1;
    std::uint8_t m_counting = 0;
    std::uint8_t m_longMeasurement = 0;
    std::int32_t m_progressValue = 0;
    std::int32_t m_blockCounter = 0;
    std::uint8_t m_speedOverride = 0;
    double m_speedOverrideValue = 0.0;
    std::vector<ThresholdValue> m_thresholdValues;
    std::array<ExportedArray, 2> m_exportedArrays{};
    mutable std::recursive_mutex m_lock;
    std::unique_ptr<ConditionRecord> m_condition;
    DataBuffer* m_conditionBuffer = nullptr;
    DataBuffer* m_thresholdBuffer = nullptr;
    std::uint8_t m_fileHasSettings = 0;
    std::unique_ptr<DataFile> m_dataFile;
    DataBufferHistory m_history;
    std::shared_ptr<Reference> m_reference;
    std::shared_ptr<BorderList> m_borderList;
    std::shared_ptr<BufferAlarmLimits> m_alarmLimits;
    BufferLimitValue m_limitValue;
    std::uint8_t m_resetTrendOnClear = 0;
    std::uint32_t m_retrigGroup = 0;
    std::uint32_t m_overallKind = 0;
    std::uint8_t m_monitoringValuesOn = 0;
    std::atomic<bool> m_readingStarted{false};
    std::shared_ptr<ValueTrend> m_liveValueRecord;
    std::shared_ptr<ValueTrend> m_historyValueRecord;
    ProjectAnalyserLink* m_analyser = nullptr;
    BlockHeader m_liveHeader;
    MeasDefinition m_definition;
    ChannelSetup m_liveChannels;
    const BlockHeader* m_currentHeader = nullptr;
    const DataCellTypeParam* m_currentSettings = nullptr;
    const ChannelSetup* m_currentChannels = nullptr;
    std::wstring m_sourceName;
    LineWindow m_viewState;
    std::uint8_t m_sharesDataFile = 0;
    DataFile::OpenReport m_dataFileReport;
    // Where kinds that keep files beside the data file put them (set by OpenDataFile, SaveBlock).
    std::wstring m_filesFolder;
    // Settings and channel records of the block appended last to the open data file: a later
    // block stores its settings or records again only when they differ.
    std::unique_ptr<BlockEntry> m_lastWritten;
    // The kind's data part of the current block into m_saveBytes; false when the kind failed or
    // wrote another length than it reported.
    bool BuildDataImage();
    std::vector<std::uint8_t> m_saveBytes;  // reused image of a block's data part
    OnlineMeasFields m_onlineFields;
};

// The live settings of a held buffer.
const DataCellTypeParam& GetBufferSettings(const DataBuffer& buffer);

template <class Test>
bool DataBuffer::CheckConditionWith(bool ignoreIcp, bool ignoreOverloads, std::uint32_t& flags, Test test)
{
    if (!m_condition || m_condition->kind == 0)
        return true;
    std::lock_guard guard(m_lock);
    if (m_filled == 0) {
        flags |= STATUS_NOT_AVAILABLE;
        return false;
    }
    if (StatusBlocks(ignoreIcp, ignoreOverloads, m_currentHeader->status)) {
        flags |= STATUS_CONTROL_CELL_ERROR;
        return false;
    }
    if (!test(*m_condition)) {
        flags |= STATUS_CONDITION_NOT_MET;
        return false;
    }
    return true;
}

}  // namespace k6120
