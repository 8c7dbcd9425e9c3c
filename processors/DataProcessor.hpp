#pragma once

#include "buffers/BlockHeader.hpp"
#include "processors/CellNameTable.hpp"
#include "processors/OnlineLinks.hpp"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class ChannelInput;
class ChannelRouter;
class Logger;
namespace platform {
class FileHandle;
}
namespace SignalAnalysis {
class BandEnergy;
class SpeedDetectionGroup;
class TresholdGroup;
class ProcNoiseLevel;
class WindowVector;
template <typename T>
class AvgStat;
}
struct ModuleSlot;
namespace k6120 {
class DataBuffer;
class DataBufferStatic;
class MeasWindow;
struct DataCellTypeParam;
struct DcSensorSettings;
struct SensorSettings;
class Unit;
}

// The base of every data processor: one processor serves one measurement, bound to its data
// buffer. The base owns what all kinds share: binding and checks, the reading control (when a
// reading may begin, when it is complete, with which status bits it ends) and the hand-over of
// each finished reading to the buffer under the buffer's lock. Kinds do the numbers in Prepare,
// ProcessSample, RestartAveraging and ComputeOverall. The engine module owns its processors.

// Per-channel faults of one processing block: fault A = sensor supply (ICP) fault, fault B =
// overload, per AC channel of the module; and per DC input an overload.
struct ProcessorChannelStatus {
    std::array<bool, 4> faultA{};
    std::array<bool, 4> faultB{};
    std::array<bool, 4> dcFault{};
};

// What a processor asks of the engine module that drives it (the timing context).
class DataProcessorTiming {
public:
    virtual ~DataProcessorTiming() = default;
    // Local FILETIME of the current sample position and its time-zone bias (minutes).
    virtual void GetTiming(std::uint64_t& time, std::int32_t& bias) const = 0;
    // The block's speed at a channel of the module (Hz), 0 when none is known.
    virtual double GetChannelSpeed(std::uint32_t channel) const = 0;
    virtual const ProcessorChannelStatus& GetChannelStatus() const = 0;
    // The current value of a DC input of the module.
    virtual double GetDcValue(std::uint32_t input) const = 0;
    // The 16-byte device status of the module's current block, or null when it has none.
    virtual const std::uint8_t* GetDeviceStatus() const { return nullptr; }
};

// Opens when the trigger event came, optionally after a delay of steps.
struct TriggerGate {
    std::uint8_t state = 0;
    std::uint8_t initialState = 0;
    std::uint8_t delayActive = 0;
    std::uint8_t counting = 0;
    std::uint32_t counter = 0;
    std::uint32_t delay = 0;

    void Reset();
    // A negative percent delays by -percent % of the block (at most blockLength - 1 steps).
    void Setup(bool initial, std::int32_t delayPercent, std::uint32_t blockLength);
    void Update(bool event);
    bool IsOpen() const { return state != 0; }
};

// The speed a processor reads while measuring (a speed source of the engine).
class ProcessorSpeedSource {
public:
    virtual ~ProcessorSpeedSource() = default;
    virtual double GetSpeed(std::uint32_t channel) const = 0;
    // The processor whose spectrum feeds this source, when it is one.
    virtual const DataProcessor* GetFeeder() const { return nullptr; }
};

// Told of every spectrum of the spectrum kind it registered with (a spectrum speed source): the
// set-up names the amplitude array the processor fills and its line count; each update comes
// after a new spectrum, before its hand-over to the buffer.
class DataProcessorSpecListener {
public:
    virtual ~DataProcessorSpecListener() = default;
    virtual void Setup(const double* amplitude, std::uint32_t lines) = 0;
    virtual void Update() = 0;
};

class DataProcessor : public IOnlineCellCmdListener {
public:
    // What the engine hands every processor of a run: the run's name and the names of its
    // points, through which each online cell gets its point's name.
    using InitConditions = CellNameTable;
    // Shared by the processors of one retrigger group.
    struct RetrigRecord {
        bool open = true;
        std::uint32_t group = 0;
        std::uint32_t measurement = 0;
    };
    using ErrorList = std::vector<std::wstring>;

    DataProcessor();
    ~DataProcessor() override;
    DataProcessor(const DataProcessor&) = delete;
    DataProcessor& operator=(const DataProcessor&) = delete;

    // ---- online cell commands
    void OnOneReadingButton() override;
    void OnAllReadingsButton(std::uint32_t state, std::uint64_t endTime) override;
    std::uint32_t IsAllReadingsActive() override;

    // ---- virtual operations
    virtual bool IsDependentOn(const DataProcessor& other) const;
    virtual bool HasOwnInput() const { return true; }
    virtual bool UsesAcChannel(std::uint32_t channel) const;
    virtual bool UsesDcChannel(std::uint32_t channel) const;
    virtual void BeginReading(const DataProcessorTiming* timing);
    virtual void ProcessSample() {}
    virtual void UpdateChannelStatus(const ProcessorChannelStatus& status);
    virtual void StopReading(std::uint32_t bits);
    virtual void CheckTrigger();
    virtual void Stop(bool onlyIfStarted);
    virtual void AfterBlock();
    virtual void MarkComplete();
    virtual void FreeWorkArrays() = 0;
    virtual bool IsComplete() const { return m_readingComplete != 0; }
    virtual bool IsResultReady() const;
    virtual bool IsAveragingDone() const;
    virtual bool WasBlocked() const { return m_blocked != 0; }
    virtual bool IsIdle() const { return IsComplete() || !m_triggerGate.IsOpen(); }
    virtual bool IsBackground() const { return false; }
    virtual bool IsCollectingHistory() const { return false; }
    virtual std::uint32_t ProgressCount() const { return 0; }
    virtual const DataProcessor* GetPrimary() const { return this; }
    virtual bool IsSingleValue() const { return false; }
    virtual double GetThresholdLevel() const { return m_thresholdLevel; }
    virtual void OnBind(k6120::DataBuffer&) {}
    virtual void OnInitFailed() {}
    virtual void OnNamesSet(k6120::DataBuffer&) {}
    // The text export of a measuring run: a processor that offers one writes it into the folder
    // and answers whether it did. None offers one by default.
    virtual bool OffersTextExport() const { return false; }
    virtual bool WriteTextExport(const std::wstring& folder) { (void)folder; return true; }
    // The kind keeps its view of the buffer; false (with a status and texts) refuses it.
    virtual bool Attach(k6120::DataBuffer& buffer, int& status, ErrorList& errors, ErrorList& warnings) = 0;
    virtual bool ResolveDependencies(const void*) { return true; }
    virtual bool Initialise(const DataProcessorTiming*, int&, ErrorList&, bool) { return true; }
    virtual void ResolveSources() {}
    // Input chain, work arrays, averaging and trigger gate before measuring starts.
    virtual bool Prepare(ChannelRouter& router) = 0;
    virtual void RestartAveraging() = 0;
    virtual std::uint32_t OverallValueCount() const { return 0; }
    // The kind's band view (spectrum kinds), else none.
    virtual SignalAnalysis::BandEnergy* BandEnergyOf() { return nullptr; }
    virtual void ComputeOverall() {}
    // Machine groups: a kind that measures a point of a machine names it (0: none), keeps the
    // groups of its machine and decides whether it joins a group the engine offers.
    virtual std::uint32_t GetMachineId() const { return 0; }
    virtual void SetTresholdGroup(std::shared_ptr<SignalAnalysis::TresholdGroup>) {}
    virtual void SetSpeedDetectionGroup(std::shared_ptr<SignalAnalysis::SpeedDetectionGroup>) {}
    virtual void AddToTresholdGroup(const std::shared_ptr<SignalAnalysis::TresholdGroup>&) {}
    virtual void AddToSpeedDetectionGroup(const std::shared_ptr<SignalAnalysis::SpeedDetectionGroup>&) {}

    // ---- engine and module operations
    bool Init(const DataProcessorTiming* timing, int& status, ErrorList& errors, bool flag);
    void SetInitConditions(k6120::DataBuffer& buffer, std::shared_ptr<InitConditions> conditions);
    void SetRetrigRecord(std::shared_ptr<RetrigRecord> record) { m_retrig = std::move(record); }
    void ReleaseRetrig();
    void SetSpeedSource(std::shared_ptr<ProcessorSpeedSource> source) { m_speedSource = std::move(source); }
    const ProcessorSpeedSource* GetSpeedSource() const { return m_speedSource.get(); }
    bool IsReadingComplete();
    // Spectrum kinds tell their listeners of every spectrum; other kinds never call them.
    void AddSpecListener(DataProcessorSpecListener* listener) { m_specListeners.push_back(listener); }
    // Band values of the spectrum kinds: the plain set (value 0 the band's RMS), or with speed
    // bands the running-speed harmonics set at the block's speed; the limit flag clears the
    // harmonic values of a spectrum whose harmonics above the second are below the limit.
    void EnableBandValues() { m_bandValuesOn = 1; }
    void EnableSpeedBands(bool limitFlag)
    {
        m_speedBandsOn = 1;
        m_speedBandLimitOn = limitFlag ? 1 : 0;
    }
    // The band view over the spectrum kind's amplitudes; std::runtime_error for kinds without one.
    SignalAnalysis::BandEnergy& GetBandEnergy();
    // The configured harmonics of the speed bands and the limit of value 5 / value 1.
    static void SetSpeedBandParameters(int harmonics, double limit);
    void AddResultCallback(std::function<void()> callback) { m_resultCallbacks.push_back(std::move(callback)); }
    // Noise-level procedures over the band view, run after every spectrum of a spectrum kind under
    // the buffer's lock. Not owned: the one who adds a procedure clears the list before deleting it.
    void AddNoiseLevelProc(SignalAnalysis::ProcNoiseLevel* proc);
    void ClearNoiseLevelProcs() { m_noiseLevelProcs.clear(); }
    void RunNoiseLevelProcs();
    bool HasNoiseLevelProcs() const { return !m_noiseLevelProcs.empty(); }
    // The hand-over of a result; the caller holds the buffer's lock.
    void StoreResult(bool complete, bool force);
    void FinishReading(k6120::DataBuffer& buffer, std::uint32_t status);
    void FinishWith(k6120::DataBuffer& buffer, std::uint32_t bits);
    // Kinds averaging by time call it each block; true once the averaging time is reached.
    bool UpdateTimeAveraging();
    void RefreshSpeed();
    void MergeChannelStatus();

    // Binding and the start of measuring (DataProcessor_Bind.cpp).
    bool Bind(k6120::DataBuffer& buffer, const void* context, int& status, ErrorList& errors, ErrorList& warnings,
              std::shared_ptr<InitConditions> names);
    bool VisitInputs(const DataProcessorTiming* module, ChannelRouter& router);
    void EndInitialisation(IOnlineInterface* onlineInterface);
    // The DC input that gives the gap of the proximity probe on AC channel `channel` (within the
    // module): index -1 when the sensor has none (or is no length or voltage sensor); false when
    // the DC input's unit, sensitivity or position differ from the sensor's or do not convert.
    bool FindGapChannel(std::uint32_t channel, std::int32_t& index, double& gain, double& offset) const;
    // Gain and offset that turn a DC input's value into `unit`; false when it does not convert.
    static bool ComputeDcConversion(const k6120::Unit& unit, const k6120::DcSensorSettings& dc, double& gain,
                                    double& offset);
    // Gain, offset and integration order (negative: derivations) that turn an AC sensor's samples
    // into `unit`: from the sensor's unit, else from the voltage of a wired sensor. False when
    // neither converts, or the order needs an integration or derivation the caller does not allow.
    static bool ConvertSensorUnit(const k6120::Unit& unit, const k6120::SensorSettings& sensor, double& gain,
                                  double& offset, std::int32_t& order, bool allowIntegration, bool allowDerivation);
    double GetGapGainA() const { return m_gapGainA; }
    std::int32_t GetGapChannelA() const { return m_gapChannelA; }
    std::int32_t GetGapChannelB() const { return m_gapChannelB; }

    // ---- state
    k6120::DataBuffer* GetBuffer() const { return m_buffer; }
    ModuleSlot* GetModuleSlot() const { return m_moduleSlot; }
    k6120::BlockHeader& GetHeader() { return m_header; }
    const k6120::BlockHeader& GetHeader() const { return m_header; }
    TriggerGate& GetTriggerGate() { return m_triggerGate; }
    std::uint32_t GetReadingsDone() const { return m_readingsDone; }
    std::uint32_t GetRequiredReadings() const { return m_requiredReadings; }
    std::uint32_t GetLineCount() const { return m_lineCount; }
    const std::vector<std::uint8_t>& GetAcChannels() const { return m_acChannels; }
    const std::vector<std::uint8_t>& GetDcChannels() const { return m_dcChannels; }
    double GetAcGain(std::size_t i) const { return m_acGain[i]; }
    double GetAcOffset(std::size_t i) const { return m_acOffset[i]; }
    std::int32_t GetAcOrder(std::size_t i) const { return m_acOrder[i]; }
    bool IsBlockStored() const { return m_blockStored != 0; }
    bool IsStopped() const { return m_statusStop != 0; }
    bool GetSensorOrder() const { return m_sensorOrder != 0; }
    std::uint32_t GetHeaderAverages() const { return static_cast<std::uint32_t>(m_header.averages); }
    void SetButtonControl(std::uint32_t value) { m_buttonControl = value; }
    // Averaging by time (100 ns units; 0 or less: by count) and the averages it needs at least.
    void SetAveragingTime(std::int64_t time, std::uint32_t minimumAverages)
    {
        m_averagingTime = time;
        m_minimumAverages = minimumAverages;
    }
    IOnlineCell* GetOnlineCell() const { return m_onlineCell.get(); }
    void SetOnlineCell(std::shared_ptr<IOnlineCell> cell);
    const DataProcessorTiming* GetTiming() const { return m_timing; }
    const std::vector<DataProcessor*>& GetChildren() const { return m_children; }
    // The instrument's status-check setting: a sensor-supply fault then does not end a reading.
    static void SetStatusCheckFlag(bool on) { s_statusCheck = on; }
    static bool GetStatusCheckFlag() { return s_statusCheck; }
    // A reading without an average keeps an equal stored block; with this on (the server program)
    // only while that block is less than a second older than the reading.
    static void SetFreshBlocksOnly(bool on) { s_freshBlocksOnly = on; }
    void SetRequiredReadings(std::uint32_t count) { m_requiredReadings = count == 1 ? 0 : count; }
    // The countdown of long readings for the engine's display: AfterBlock publishes the value while
    // progress is on (set up at binding for readings expected to last at least the configured
    // minimum). Off in the server program, which shows no countdown.
    std::uint32_t GetCountdownValue() const { return m_countdownValue; }
    // The engine's measuring count-down follows this processor (its owner); the buffer's
    // countdown value is published while it is on.
    void EnableProgress() { m_progressEnabled = 1; }
    bool IsProgressEnabled() const { return m_progressEnabled != 0; }
    double GetProgressRatio() const { return m_lastRatio; }
    double GetExpectedDuration() const { return m_expectedDuration; }
    // Seconds of input collected for the current block: the progress count at the
    // measurement's processing rate.
    double GetReadingTime() const;
    double GetAveragingUnit() const { return m_averagingUnit; }
    static void SetCountdownAvailable(bool on) { s_countdownAvailable = on; }
    // "%s, file: %s, line: %d" with the message, the unit name and a line number.
    static void AddError(ErrorList& errors, const std::wstring& message, const wchar_t* unit, int line);

    // ---- time windows, spectrum overall and result dump (DataProcessor_Windows.cpp)
    // Fills `window` with `count` weights for the record's type: 1 none, 2 force (gate from shift
    // to shift + length), 3 exponential (5 % after length), 4 flat top, any other Hanning. Shift
    // and length are in ms; the time origin is the header's trigger offset.
    void SetupWindow(SignalAnalysis::WindowVector& window, const k6120::MeasWindow& record, int count,
                     double samplePeriod) const;
    // Takes the measurement's current window record over (under the buffer's lock) and sets the
    // window up again only when it differs from `copy`. True when it was set up again.
    bool RefreshWindow(const k6120::MeasWindow* record, k6120::MeasWindow& copy, SignalAnalysis::WindowVector& window,
                       int count, double samplePeriod);
    // The overall value of an amplitude spectrum: its peak with overall kind 1, else `given` when
    // above 0, else the RMS over the lines corrected by the window's power factor.
    double ComputeSpectrumOverall(const double* values, std::size_t count, double given) const;
    void SetOverallKind(std::uint32_t kind) { m_overallKind = kind; }
    // Creates folder/"%05d.txt" of the point id, or "%03d_%05d.txt" of (block index + 1, point id).
    bool OpenDumpFile(const std::string& folder);
    bool IsDumpOpen() const;
    // Rewrites the dump with the current block's values, one "%-32.6g" line each (the caller holds
    // the buffer's lock).
    void DumpResult();
    void DumpValues(const double* values, std::size_t count);

protected:
    // One reading of a single-value kind: the statistic takes `raw`, and its average becomes the
    // buffer's value (with its min/max) and the stored block; a complete reading is dumped and
    // announced. The averaged value.
    double StoreSingleValue(k6120::DataBufferStatic& target, SignalAnalysis::AvgStat<double>& stat, double raw);
    // The input of the first AC channel at `sampleRate`, integrated as the measurement asks; null
    // when the router cannot make it. The caller has made sure there is an AC channel.
    ChannelInput* CreateAcInput(ChannelRouter& router, double sampleRate) const;
    // The input of the first AC channel as the measurement asks for it: its sample rate, its low
    // and upper frequency limits and the channel's integration order. The Tolvek and g-demod
    // kinds read the module's rate. The input's GetRate is the rate the processor works at.
    ChannelInput* CreateMeasurementInput(ChannelRouter& router) const;
    // Progress off and the countdown cleared; then with an averaging unit above 0 the reading's
    // expected duration (seconds) is kept, and progress goes on when it reaches the configured
    // minimum ("minimal meas count down graph"). Without a countdown only the unit is kept.
    void SetupProgress(double averagingUnit, double expectedDuration);
    // A reading-control line in the online cell's log (only when the cell keeps one).
    void LogControl(const wchar_t* format, std::uint64_t time);
    void LogControlText(const std::wstring& text);
    void ResetReadingFlags();
    // A stored reading ends: the online cell hears of the new data and averaging starts over.
    void AnnounceReadingAndRestart();
    // After a block of a reading that is not complete: the gate closes again when the router asks
    // for a trigger per block.
    void RearmAfterBlock();

    k6120::DataBuffer* m_buffer = nullptr;
    std::shared_ptr<InitConditions> m_initConditions;
    const DataProcessorTiming* m_timing = nullptr;
    ModuleSlot* m_moduleSlot = nullptr;
    ChannelRouter* m_router = nullptr;
    std::shared_ptr<ProcessorSpeedSource> m_speedSource;
    std::shared_ptr<RetrigRecord> m_retrig;
    double m_thresholdLevel = 0.0;
    std::uint32_t m_requiredReadings = 1;
    std::uint8_t m_speedFlag = 0;
    double m_speedValue = 0.0;
    double m_defaultSpeed = 0.0;
    std::shared_ptr<IOnlineCell> m_onlineCell;
    Logger* m_cellLogger = nullptr;
    std::uint32_t m_overallKind = 0;
    std::uint8_t m_oneReadingRequest = 0;
    std::uint32_t m_allReadingsState = 0;
    std::uint64_t m_allReadingsEnd = 0;
    std::uint32_t m_buttonControl = 0;
    std::uint8_t m_blockStored = 0;
    std::uint8_t m_readingComplete = 1;
    std::uint8_t m_statusStop = 0;
    std::uint8_t m_blocked = 0;
    std::uint32_t m_readingsDone = 0;
    TriggerGate m_triggerGate;
    std::uint8_t m_sensorOrder = 0;
    std::uint32_t m_lineCount = 0;
    std::vector<std::uint8_t> m_acChannels;
    std::vector<std::uint8_t> m_dcChannels;
    std::vector<std::uint8_t> m_extraInputs;
    std::vector<std::int32_t> m_acOrder;
    std::vector<double> m_acGain;
    std::vector<double> m_acOffset;
    std::vector<double> m_dcGain;
    std::vector<double> m_dcOffset;
    std::vector<double> m_extraGain;
    std::vector<double> m_extraOffset;
    std::uint32_t m_acFaultA = 0;
    std::uint32_t m_acFaultB = 0;
    std::uint32_t m_dcFault = 0;
    k6120::BlockHeader m_header;
    std::uint8_t m_progressEnabled = 0;
    double m_averagingUnit = 0.0;
    double m_expectedDuration = 0.0;
    double m_lastRatio = 0.0;
    std::uint8_t m_ratioReached = 0;
    std::int32_t m_gapChannelA = -1;
    double m_gapGainA = 1.0;
    double m_gapOffsetA = 0.0;
    std::int32_t m_gapChannelB = -1;
    double m_gapGainB = 1.0;
    double m_gapOffsetB = 0.0;
    std::int64_t m_averagingTime = 0;
    std::uint32_t m_minimumAverages = 1;
    std::vector<DataProcessor*> m_children;
    std::vector<std::function<void()>> m_resultCallbacks;
    std::vector<DataProcessorSpecListener*> m_specListeners;
    std::vector<SignalAnalysis::ProcNoiseLevel*> m_noiseLevelProcs;
    std::uint8_t m_bandValuesOn = 0;
    std::uint8_t m_speedBandsOn = 0;
    std::uint8_t m_speedBandLimitOn = 0;
    static std::atomic<int> s_speedBandHarmonics;
    static std::atomic<double> s_speedBandLimit;
    std::uint32_t m_countdownValue = 0;
    std::shared_ptr<platform::FileHandle> m_dumpFile;
    static std::atomic<bool> s_statusCheck;
    static std::atomic<bool> s_freshBlocksOnly;
    static std::atomic<bool> s_countdownAvailable;

public:
    // The measurement's inputs as global channel numbers (DataProcessor_Bind.cpp).
    struct GlobalInputs;

private:
    // The steps of Bind over the measurement's global input numbers.
    bool BuildChannelLists(const GlobalInputs& inputs, std::size_t moduleIndex, ErrorList& errors);
    bool BuildConversions(const k6120::DataCellTypeParam& settings, const GlobalInputs& inputs, ErrorList& errors);
    // The buffer's sensor and DC channel records and the sensor order flag, from the slot's source.
    void PublishInputs(const ModuleSlot& slot, k6120::DataBuffer& buffer);
};

// A processor made of child processors: their results are combined once all have a new one.
// The base's AfterBlock steps every child once per block: a second step in the same block would
// reopen a child's completed reading and store it again.
class DataProcessorCompound : public DataProcessor {
public:
    void ProcessSample() override;
    void RestartAveraging() override;
    virtual void Combine() = 0;
    // The compound owns its children.
    void AddChild(std::unique_ptr<DataProcessor> child);
    // Drops every child (before the buffers they are bound to go).
    void ClearChildren();

private:
    std::vector<std::unique_ptr<DataProcessor>> m_ownedChildren;
};
