#pragma once

#include "instrument/SorbitDevice.hpp"
#include "settings/ChannelGroupSettings.hpp"
#include "settings/DataCellTypeParam.hpp"
#include "settings/SensorSettings.hpp"
#include "units/ValueWithUnit.hpp"
#include "utils/HookRegistration.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct DeviceInfo;
class FieldIdSet;

// The one instrument object of the run: how many input modules the emulated instrument has and
// how they are numbered (columns = measuring devices side by side, rows = multiplexer steps),
// which signal source feeds each module slot, its brand, identity texts and the device
// information made from them. Channels are reached by a global number: AC channel n lives in
// module n / GetAcPerModule(), channel n % GetAcPerModule() within it (DC likewise).
// No lock: slots are rebuilt only between measuring runs, from the user-interface thread.

// The source of a module slot; the numbers are those of the configuration.
enum class SourceKind : std::int32_t {
    Hardware = 0,
    Record = 1,
    Demo = 2,
    Generator = 3,
    Wav = 4,
    SoundCard = 5,
    Math = 6
};

// What a module slot asks of a record file opened for playback. The recorder's reader implements
// it; the instrument reaches it through InstrumentHooks::OpenRecordFile. Channels are 0..3; a
// getter gives null where the record holds no such channel.
class ModuleRecordFile {
public:
    virtual ~ModuleRecordFile() = default;
    virtual std::uint64_t GetBlockCount() const = 0;
    // The module the record was made on.
    virtual std::uint32_t GetModuleNumber() const = 0;
    virtual const std::wstring& GetFolder() const = 0;
    virtual const std::wstring& GetName() const = 0;
    // The record's file name as the source name shows it.
    virtual std::wstring GetFileName() const = 0;
    virtual k6120::SensorSettings* GetAcChannel(std::uint32_t channel) = 0;
    virtual k6120::DcSensorSettings* GetDcChannel(std::uint32_t channel) = 0;
    virtual k6120::TachoSettings* GetTacho() = 0;
    virtual bool IsAcChannelOn(std::uint32_t channel) const = 0;
    // Neither of the two playback positions is set.
    virtual bool IsAtStart() const = 0;
    // The reader's option byte.
    virtual bool HasFlag() const = 0;
    // Where the next playback starts: 0 where the last one stopped, 1 the first block, 2 the
    // part played last again. A record that does not play ignores it.
    virtual void SetPlaybackStart(int mode) { (void)mode; }
};

// What a module slot asks of a WAV file opened for playback.
class ModuleWavFile {
public:
    virtual ~ModuleWavFile() = default;
    virtual std::wstring GetFileName() const = 0;
    virtual k6120::SensorSettings* GetAcChannel(std::uint32_t channel) = 0;
    virtual k6120::DcSensorSettings* GetDcChannel(std::uint32_t channel) = 0;
    virtual k6120::TachoSettings* GetTacho() = 0;
    virtual bool IsAcChannelOn(std::uint32_t channel) const = 0;
};

// The module's working copy of its trigger record while measuring, with what the engine keeps
// beside it: the speed mode (3 = fixed speed), the speed flag, the fixed speed in Hz with the
// channel within the module it belongs to, and the stop byte.
inline constexpr std::uint32_t SPEED_MODE_FIXED = 3;
struct ModuleRunBlock {
    k6120::TriggerParam trigger;
    std::uint32_t speedMode = 0;
    std::uint32_t speedFlag = 0;
    float fixedSpeed = 0.0f;
    std::uint8_t speedChannel = 0;
    std::uint8_t stopFlag = 0;
    std::uint32_t triggerWord = 0;
};

// The running speed a start hands to every module (Hz) with whether it is valid. A speed that
// the Verdix method estimated is kept for the Verdix measurements only (`verdixOnly`).
struct ModuleSpeed {
    double value = 0.0;
    bool valid = false;
    bool verdixOnly = false;
};

// One module slot with its own channel settings (`channels`: four AC sensors, four DC inputs,
// tacho, trigger, machine classes, bearings and the module's measuring set-up), the record or
// WAV file of a Record or Wav slot, and the run state the engine reads while measuring.
struct ModuleSlot {
    SourceKind kind = SourceKind::Hardware;
    std::int32_t acCount = 4;
    std::int32_t dcCount = 4;
    std::int32_t column = 0;
    std::int32_t row = 0;
    std::int32_t index = 0;
    // Sound device of a SoundCard slot.
    std::int32_t deviceId = -1;
    // Demo or generator file of a Demo or Generator slot.
    std::wstring fileName;
    std::int64_t stateValue = 0;
    std::int64_t startRecordTime = 0;
    std::uint8_t startRecordFlag = 0;
    // 100 ns units.
    std::int64_t startTime = 0;
    std::int32_t startMode = 0;
    // Whole seconds the module's device settles on top of what its filters need (not stored).
    std::uint32_t extraSettleSeconds = 0;
    k6120::ChannelGroupSettings channels;
    // Whether each AC channel takes part in measuring; cleared in a new slot.
    std::array<bool, k6120::ChannelGroupSettings::AC_CHANNELS> acEnabled{};
    // Owned by a Record slot; dropped on every kind change.
    std::unique_ptr<ModuleRecordFile> record;
    std::shared_ptr<ModuleWavFile> wav;
    ModuleRunBlock runBlock;
    // The speed of the measured point and the second speed value (Hz) for this run; the
    // point's diameter, which turns a linear speed into a rotational one, is `channels.diameter`.
    ModuleSpeed speed;
    double secondSpeed = 0.0;
    // Per AC channel, the correction filter of the front-end's input ("coefficient file AC1" ..
    // "AC4" of [SIGNAL SOURCE n]) and the filter a played record is measured through ("record
    // coefficient file AC1" .. "AC4"): full paths, a name given there being one of the program's
    // coefficient folder; empty: none. Records hold what the front-end's filter gave, so only
    // their own keys filter them on playback.
    std::array<std::wstring, 4> coefficientFiles{};
    std::array<std::wstring, 4> recordCoefficientFiles{};
    // The four channel-flag bytes of RefreshChannelFlags; empty until then.
    std::vector<std::uint8_t> workBuffer;

    // The wireless sensor a measurement on these channels (numbers modulo 4) reads: for a
    // Hardware slot the first listed AC channel fed by a Sorbit sensor gives (true, its serial
    // number), or (true, 0) while the wireless sensors are not enabled; else (false, 0).
    std::pair<bool, std::uint32_t> GetWirelessSensorOf(const std::vector<std::uint8_t>& channels,
                                                        bool sorbitEnabled) const;
    // The settings that describe what the slot's source delivers: a Record slot's come from its
    // record, a Wav slot's from its WAV file (null without the file, or for a DC channel the file
    // does not hold), the others' are the slot's own. A channel above 3 gives channel 0.
    const k6120::SensorSettings* GetAcChannel(std::uint32_t channel) const;
    const k6120::DcSensorSettings* GetDcChannel(std::uint32_t channel) const;
    const k6120::TachoSettings* GetTacho() const;
};

// What the instrument takes from other parts of the program, registered at start-up. Unset
// hooks give the harmless answer noted beside each.
struct InstrumentHooks {
    // [globals] "virtual use window": the desktop program (false).
    std::function<bool()> IsVirtualUseWindow{};
    // [MULTIPLEXER] "port"; below 0 means no multiplexer (-1).
    std::function<int()> GetMultiplexerPort{};
    // [MULTIPLEXER] "dc and tacho multiplexed" (false).
    std::function<bool()> IsDcAndTachoMultiplexed{};
    // The main window's interface style, the model variant 0, 1, 2… (0).
    std::function<int()> GetInterfaceStyle{};
    // The program's version text (empty).
    std::function<std::wstring()> GetProgramVersion{};
    // The narrow name of an app id from the app-name table (no names: the app list is empty).
    std::function<std::string(int appId)> GetAppName{};
    // The screens' name of the hardware source (empty).
    std::function<std::wstring()> GetHardwareSourceName{};
    // The measuring limits keep the AC total, DC total and DC group count (nothing).
    std::function<void(int acTotal, int dcTotal, int dcGroupCount)> PublishChannelCounts{};
    // A brand 1..6 was set: the global settings follow "angles counting" and save (nothing).
    std::function<void(int brand)> OnBrandChanged{};
    // Opens a record for playback; null when it cannot be opened (no record can be opened).
    std::function<std::unique_ptr<ModuleRecordFile>(const std::wstring& folder, const std::wstring& name, bool flag)>
        OpenRecordFile{};
    // Opens a WAV file for playback; null when it cannot be opened (null).
    std::function<std::shared_ptr<ModuleWavFile>(const std::wstring& file)> OpenWavFile{};
    // The recorder's records folder (empty).
    std::function<std::wstring()> GetRecordsFolder{};
    // Whether the entry of the records folder opens as a recorder project whose data file holds
    // at least one byte (false).
    std::function<bool(const std::wstring& folder, const std::wstring& name)> RecordHasData{};
    // The hardware variant offers the project lock (false).
    std::function<bool()> IsLockAvailable{};
    // Makes the wireless-sensor pool on its first start (null: the build has none).
    std::function<std::unique_ptr<SorbitPoolControl>()> MakeSorbitPool{};
};

inline constexpr int BRAND_COUNT = 7;
inline constexpr std::size_t MAX_RECENT_VALUES = 5;
inline constexpr std::size_t MAX_RECENT_BEARINGS = 10;

// App ids as the home screen opens them.
enum AppId : int {
    APP_HOME = 0,
    APP_ANALYSER = 1,
    APP_ROUTE = 2,
    APP_RUNUP = 3,
    APP_BALANCER = 4,
    APP_RECORDER = 5,
    APP_STETHOSCOPE = 6,
    APP_LUBRICATION = 7,
    APP_VERDIX = 8,
    APP_OCTAVE = 9,
    APP_CALIBRATION = 10,
    APP_BUMP_TEST = 11,
    APP_ZDM = 12,
    APP_TESTS = 13,
    APP_ULTRASOUND = 14,
    APP_THERMAL_CAMERA = 15,
    APP_CAMERA = 16,
    APP_GALLERY = 17,
    APP_MCA = 18,
    APP_ADVANCED_BALANCER = 19,
    APP_WAVEFORM_ANIMATION = 20
};

class Instrument {
public:
    Instrument();
    ~Instrument();
    Instrument(Instrument&&) noexcept;
    Instrument& operator=(Instrument&&) noexcept;
    Instrument(const Instrument&) = delete;
    Instrument& operator=(const Instrument&) = delete;

    // ---- counts and slots
    // Rebuilds the slots unless both counts are those in use (then every slot stays as it is).
    void InitCnt(std::uint32_t columns, std::uint32_t modules);
    // AC and DC channels per module: taken (1..3) only with a single module, else 4 and 4.
    void InitChannelsCnt(int ac, int dc);
    // Drops all slots; no modules and no columns.
    void Clear();

    std::uint32_t GetModuleCount() const { return m_moduleCount; }
    std::uint32_t GetColumnCount() const { return m_columnCount; }
    std::uint32_t GetAcPerModule() const { return m_acPerModule; }
    std::uint32_t GetDcPerModule() const { return m_dcPerModule; }
    // All AC channels: modules × AC per module.
    int GetAcTotal() const;
    // DC inputs and tacho exist per module when multiplexed with the AC channels, else per device.
    int GetDcGroupCount() const;
    int GetDcTotal() const;

    // Slot i, or null beyond the module count.
    ModuleSlot* GetModule(std::size_t i);
    const ModuleSlot* GetModule(std::size_t i) const;
    // The channel set the measurement-settings dialogs offer (Instrument_ChannelList.cpp): the AC
    // sensors of every module, module by module, the DC sensors, one speed input per module and
    // the channel grouping. `flag` picks the sound-level kind of the set (3) over the plain one (4).
    std::shared_ptr<k6120::DataCellTypeParam::ParamsConditions> MakeChannelList(int flag) const;
    // The first Hardware slot.
    bool FindHwModule(std::size_t& index) const;
    bool HasRecordModule() const;

    // Where a global channel number lives; a module beyond the count becomes module 0 (the
    // channel within the module is kept).
    struct ChannelPlace {
        std::uint32_t module = 0;
        std::uint32_t channel = 0;
    };
    ChannelPlace GetAcChannelPlace(std::uint32_t n) const;
    ChannelPlace GetDcChannelPlace(std::uint32_t n) const;
    // The global AC channel numbers of module i.
    std::vector<std::uint32_t> GetAcChannelsOf(std::uint32_t module) const;

    // ---- channel settings kept in the slots themselves
    // AC channel n, DC channel n and the tacho of module i: a module beyond the count reads
    // module 0; null only while there are no slots. The setters ignore a null record and a
    // channel or module beyond the count.
    const k6120::SensorSettings* GetOwnAcChannel(std::uint32_t n) const;
    void SetOwnAcChannel(std::uint32_t n, const k6120::SensorSettings* settings);
    const k6120::DcSensorSettings* GetOwnDcChannel(std::uint32_t n) const;
    void SetOwnDcChannel(std::uint32_t n, const k6120::DcSensorSettings* settings);
    const k6120::TachoSettings* GetOwnTacho(std::uint32_t module) const;
    void SetOwnTacho(std::uint32_t module, const k6120::TachoSettings* settings);
    // Machine group and foundation, and the bearing, of AC channel n; null beyond the modules.
    const k6120::MachineClass* GetMachineSettings(std::uint32_t n) const;
    void SetMachineSettings(std::uint32_t n, const k6120::MachineClass& machine);
    const k6120::BearingSelection* GetBearing(std::uint32_t n) const;
    void SetBearing(std::uint32_t n, const k6120::BearingSelection& bearing);
    // The whole channel group of module i (module 0 beyond the count; null without slots).
    // The 8-byte option record and the 216-byte channel record of AC channel n: null when the
    // module or the channel within it is out of range. Setters ignore a null record.
    const k6120::MachineClass* GetChannelOptions(std::uint32_t n) const { return GetMachineSettings(n); }
    const k6120::BearingSelection* GetChannelStatusRecord(std::uint32_t n) const { return GetBearing(n); }
    void SetChannelOptions(std::uint32_t n, const k6120::MachineClass* record);
    void SetChannelExtra(std::uint32_t n, const k6120::BearingSelection* record);

    const k6120::ChannelGroupSettings* GetModuleSetup(std::uint32_t module) const;
    // `out` reset to the defaults, then one group per module (in slot order) from each slot's own
    // channel settings, chained.
    void GetSetup(k6120::ChannelGroupSettings& out) const;
    void SetModuleSetup(std::uint32_t module, const k6120::ChannelGroupSettings& settings);

    // Recently used bearings of the bearing search, oldest first: a known one moves to the end,
    // a full list drops its oldest.
    void AddRecentBearing(const k6120::BearingRecord& bearing);
    const std::vector<k6120::BearingRecord>& GetRecentBearings() const { return m_recentBearings; }
    // Replaces the list; only the newest MAX_RECENT_BEARINGS are kept.
    void SetRecentBearings(std::vector<k6120::BearingRecord> list);

    // ---- source kinds of all modules
    void SetModulesHardware();
    void SetModulesDemoFile(const std::wstring& file);
    void SetModulesGeneratorFile(const std::wstring& file);
    void SetModulesSoundCard();
    void SetModulesMath();
    void SetModuleDeviceId(std::size_t module, std::int32_t deviceId);
    // Display name of the current source: the first record held by a Record slot, else the first
    // slot decides; "???" for an unusable one.
    std::wstring GetSourceName() const;
    // Every slot becomes a Record slot without a record, then the record opened on folder and
    // name becomes the record of slot 0 (one module) or of the slot of its module number. When
    // it cannot be opened or holds no block, every slot goes back to Hardware: false.
    bool OpenRecord(const std::wstring& folder, const std::wstring& name, bool flag);
    // Null: false, nothing changes. Else every slot becomes a Record slot without a record and
    // slot 0 plays the WAV file.
    bool WavOpen(std::shared_ptr<ModuleWavFile> wav);
    // Each slot's source from the configuration's "SIGNAL SOURCE <i>" sections; a start-up record
    // ("record:" on the command line) wins. The result tells only on the record paths whether a
    // record opened.
    bool LoadSources();
    // The first record held by a slot, or null.
    ModuleRecordFile* FindRecord() const;
    std::optional<std::wstring> GetOpenRecordName() const;
    bool AllRecordsAtStart() const;
    bool AnyRecordWithoutFlag() const;
    bool ModuleUsesRecord(const std::wstring& folder, const std::wstring& name) const;

    // ---- channels forwarded by slot kind: a Record slot's go to its record, a Wav slot's to its
    // WAV file (null without one), the others' to the slot's own settings.
    const k6120::SensorSettings* GetAcChannel(std::uint32_t n) const;
    void SetAcChannel(std::uint32_t n, const k6120::SensorSettings* settings);
    const k6120::DcSensorSettings* GetDcChannel(std::uint32_t n) const;
    void SetDcChannel(std::uint32_t n, const k6120::DcSensorSettings* settings);
    const k6120::TachoSettings* GetTacho(std::uint32_t module) const;
    void SetTacho(std::uint32_t module, const k6120::TachoSettings* settings);
    void SetAllAcChannels(const k6120::SensorSettings& settings);
    const k6120::TriggerParam* GetTriggerBlock(std::uint32_t module) const;
    // The trigger settings of every module slot (all modules trigger alike).
    void SetTriggerBlocks(const k6120::TriggerParam& trigger);
    // False for a channel within the module above 3; a Record or Wav slot asks its file.
    bool IsAcChannelActive(std::uint32_t n) const;
    bool IsAcChannelEnabled(std::uint32_t n) const;
    void SetAcChannelEnabled(std::uint32_t n, bool on);
    bool AnyAcChannelEnabled() const;
    bool HasWirelessHardwareModule() const;
    bool HasWiredHardwareModule() const;
    bool AnyTachoFractional() const;
    // A tacho's pulses per rotation must be a whole number of at least 1 (the tacho of the slot's
    // source: its own, or its record's or WAV file's). The first form tests every slot.
    bool HasInvalidTachoPpr() const;
    static bool HasInvalidTachoPpr(const ModuleSlot& slot);
    std::vector<const k6120::SensorSettings*> GetAcChannelPtrs() const;
    std::vector<const k6120::DcSensorSettings*> GetDcChannelPtrs() const;
    std::vector<const k6120::TachoSettings*> GetTachoPtrs() const;
    // The first non-null entry of the same walks, or null.
    const k6120::SensorSettings* FindFirstAcChannel() const;
    const k6120::DcSensorSettings* FindFirstDcChannel() const;
    const k6120::TachoSettings* FindFirstTacho() const;
    // The AC settings of the listed channels; channels without settings are left out.
    std::vector<const k6120::SensorSettings*> GetAcChannels(const std::vector<std::uint8_t>& channels) const;
    // The global AC numbers of the module holding AC channel n.
    std::vector<std::uint32_t> GetAcChannelsOfChannel(std::uint32_t n) const;
    // The sensor of AC channel n measures a current (its unit converts to the ampere).
    bool IsCurrentChannel(std::uint32_t n) const;
    // mA with "dc input in mA" on, else mV.
    k6120::Unit GetDcInputUnit() const;

    // Channels a measurement definition measures on: the AC total for AC kinds, the DC total for
    // DC kinds, the DC group count for speed kinds, 8 binary inputs, else 0.
    int GetChannelCountForKind(const k6120::DataCellTypeParam& definition) const;
    // The units of the definition's AC channels, then its DC channels, then Hz per speed input;
    // channels without settings are left out.
    std::vector<k6120::Unit> GetChannelsOfDefinition(const k6120::DataCellTypeParam& definition) const;
    // 0 without channels; else the largest integration rank of those units against the
    // definition's own unit.
    int GetMaxUnitRank(const k6120::DataCellTypeParam& definition) const;
    // The input module that measures the definition: the module of its first AC channel, else of
    // its first DC channel, else its first speed input's module. Channels beyond the instrument
    // count as none (they are not folded onto module 0 here): no module then.
    std::optional<std::uint32_t> GetModuleIndexFor(const k6120::DataCellTypeParam& definition) const;
    const ModuleSlot* GetModuleFor(const k6120::DataCellTypeParam& definition) const;
    // The PC's name, at most 16 characters.
    static std::wstring GetComputerName();

    // ---- one setting on all channels at once (multi-channel dialogs)
    // Marks each field id whose field is equal on all channels of the kind (all marked with one
    // channel or none).
    void CompareAcChannels(FieldIdSet& equal) const;
    void CompareDcChannels(FieldIdSet& equal) const;
    void CompareTachos(FieldIdSet& equal) const;
    void CompareChannelExtras(FieldIdSet& equal) const;
    void CompareChannelOptions(FieldIdSet& equal) const;
    // Copies the fields whose ids are in `fields` from `from` into every channel of the kind (by
    // the forwarding rule); the other fields keep their values.
    void SetAcChannelsFrom(const FieldIdSet& fields, const k6120::SensorSettings& from, bool enabled);
    void SetDcChannelsFrom(const FieldIdSet& fields, const k6120::DcSensorSettings& from);
    void SetTachosFrom(const FieldIdSet& fields, const k6120::TachoSettings& from);
    // The two copy only the chosen fields; `handled` (when given) gets the ids they own marked.
    void SetChannelExtrasFrom(const FieldIdSet& fields, const k6120::BearingSelection& from,
                              FieldIdSet* handled = nullptr);
    void SetChannelOptionsFrom(const FieldIdSet& fields, const k6120::MachineClass& from,
                               FieldIdSet* handled = nullptr);

    // ---- vibration channel of a default measurement
    // False when channel n has no settings or its unit converts to neither; else `micrometres`
    // tells whether it converts only to µm (false: to mm/s).
    bool FindVibrationChannel(std::uint32_t n, bool& micrometres) const;
    // Over the active AC channels of the module holding n, in channel order: the first one that
    // converts to mm/s, else the first that converts to µm (second: true). Throws
    // std::runtime_error when none does.
    std::pair<std::uint32_t, bool> SelectVibrationChannel(std::uint32_t n) const;
    // The same over the listed channels (those of modules beyond the count are skipped).
    std::pair<std::uint32_t, bool> SelectVibrationChannelOf(const std::vector<std::uint32_t>& channels) const;

    // ---- run state for the engine (every slot)
    void SetModulesStartMode(std::int32_t code);
    // The trigger kind gives the start mode: 1→5, 2→4, 3→3, 4→7, 5→1, any other →2.
    void SetModulesStartModeFromTrigger();
    // 1 when the trigger mode word is not 0, else 0.
    void SetModulesStartModeFromFlag();
    void SetModulesSpeedMode(std::uint32_t mode);
    // The pretrigger (percent) of every slot's run; a negative value counts as 0.
    void SetModulesPretrigger(std::int32_t value);
    void SetModulesSpeedFlag(std::uint32_t value);
    void SetModulesSpeed(double hz, bool valid, bool verdixOnly = false);
    void SetModulesSecondSpeed(double hz);
    // The measured point's diameter into every slot's channel settings.
    void SetModulesDiameter(const k6120::ValueWithUnit& diameter);
    // The module of AC channel `channel` runs at a fixed speed (Hz) taken on that channel.
    void SetFixedSpeed(float value, std::uint32_t channel);
    // Start mode 0 and the run block from the trigger record; a fixed speed only with one module.
    std::uint32_t ResetModulesRunState();
    // Before an online run: each slot's run block starts afresh from the trigger record's mode
    // words (trigger mode and trigger), every other run setting cleared, so a fixed speed, a
    // stop byte or a trigger word of an earlier run does not carry over.
    void PrepareModuleRuns();
    void ClearFixedSpeed();
    void SetModulesStopFlag(std::uint8_t value);
    void SetModulesStartTime(std::int64_t time);
    void SetModulesStartRecord(std::int64_t time, std::uint8_t flag);
    void SetModulesTriggerWord(std::uint32_t value);
    void ClearChannelStates();
    void ClearModuleBuffers();
    // Forgets every slot's channel-flag map (RefreshChannelFlags builds it again when needed).
    void ClearModuleMaps();
    std::int32_t* GetModuleRunState(std::uint32_t module);
    ModuleRunBlock* GetModuleRunBlock(std::uint32_t module);
    // Each slot's four channel flags: the enabled flag, 0 for a wireless channel.
    void RefreshChannelFlags();
    bool ChannelFlagsChanged(std::uint32_t module) const;

    // ---- wireless sensors (the pool exists only where MakeSorbitPool is registered)
    void StartSorbitPool(bool start);
    void StopSorbitPool();
    // The pool's lookup of a sensor; without a pool false with STATUS_STATE_DISCONNECTED.
    bool GetSorbitDevice(std::uint32_t sensorId, SorbitDeviceInfo& info, std::int32_t& code) const;
    void ResetSorbitDevice(std::uint32_t sensorId) const;
    void RemoveSorbitDevice(std::uint32_t sensorId) const;
    // Stops the pool unless a Hardware slot still has a channel fed by a Sorbit sensor.
    void RefreshSorbitPool();
    SorbitPoolControl* GetSorbitPool() const { return m_sorbitPool.get(); }

    // ---- brand (0 = none, 1..6 the brand editions)
    // Reads the first word of "brand.txt" (default: its place in the data folder) and sets that
    // brand; an unknown word asks for brand 0, a missing file changes nothing.
    void LoadBrand();
    void LoadBrand(const std::wstring& brandFile);
    // Ignored when equal to the brand in use or not 0..6.
    void SetBrand(int brand);
    int GetBrand() const { return m_brand; }
    std::string GetBrandName() const;
    // Empty for brand 0.
    std::wstring GetBrandText() const;
    // The short brand word of brands 2 and 3 that the main window shows; empty for the others.
    std::wstring GetBrandWord() const;
    bool IsBrandWithAngles() const;

    // ---- apps
    void SetAcqcoreBuild(bool acqcore) { m_acqcoreBuild = acqcore; }
    bool IsAcqcoreBuild() const { return m_acqcoreBuild; }
    bool IsLockAvailable() const { return m_hooks.IsLockAvailable && m_hooks.IsLockAvailable(); }
    std::vector<int> GetAvailableApps() const;
    std::vector<std::string> GetAvailableAppNames() const;
    std::int32_t GetCurrentApp() const { return m_currentApp; }
    void SetCurrentApp(std::int32_t app) { m_currentApp = app; }

    // ---- identity texts
    // The processor name and the maker and model of the computer are read when the object is
    // made (empty when the machine does not tell).
    // The serial number ("-" until known) and its narrow form for the device information.
    void SetSerialNumber(const std::wstring& serial);
    const std::wstring& GetSerialNumber() const { return m_serialNumber; }
    const std::string& GetSerialText() const { return m_serialText; }
    void SetProcessorName(const std::wstring& name) { m_processorName = name; }
    const std::wstring& GetProcessorName() const { return m_processorName; }
    void SetComputerModel(const std::wstring& model) { m_computerModel = model; }
    const std::wstring& GetComputerModel() const { return m_computerModel; }
    void SetHardwareVersion(const std::wstring& text) { m_hardwareVersion = text; }
    void SetChargerText(const std::wstring& text) { m_chargerText = text; }

    // ---- flags of the engine and the main window
    bool IsMultiplexerRetrying() const { return m_multiplexerRetrying; }
    void SetMultiplexerRetrying(bool on) { m_multiplexerRetrying = on; }
    bool IsMultiplexerActive() const { return m_multiplexerActive; }
    void SetMultiplexerActive(bool on) { m_multiplexerActive = on; }
    bool IsRemoteBatchPresent() const { return m_remoteBatchPresent; }
    void SetRemoteBatchPresent(bool on) { m_remoteBatchPresent = on; }
    bool GetRecordFallback() const { return m_recordFallback; }
    void SetRecordFallback(bool on) { m_recordFallback = on; }

    // Most recently used values of the graph settings: a known value moves to the end, a full
    // list drops its oldest.
    void AddRecentValue(double value);
    const std::vector<double>& GetRecentValues() const { return m_recentValues; }
    // Replaces the list; only the newest MAX_RECENT_VALUES are kept.
    void SetRecentValues(std::vector<double> list);

    // ---- device information
    // Model type, serial number, version, counts (multiplexer positions = slots per board, 0
    // without boards), processor and hardware texts and the app names.
    void FillDeviceInfo(DeviceInfo& out) const;
    void BuildDeviceInfo(DeviceInfo& out) const { FillDeviceInfo(out); }

    // Replaces all hooks; the registration puts back the previous ones when it ends.
    [[nodiscard]] HookRegistration SetHooks(InstrumentHooks hooks);
    const InstrumentHooks& GetHooks() const { return m_hooks; }

private:
    void PublishCounts() const;
    // The slot holding global AC (DC) channel n, module 0 beyond the count; null without slots.
    const ModuleSlot* AcSlot(std::uint32_t n) const;
    const ModuleSlot* DcSlot(std::uint32_t n) const;
    // The module of global AC (DC) channel n without the clamp: false beyond the slots.
    bool AcModuleInRange(std::uint32_t n, std::size_t& module) const;
    bool DcModuleInRange(std::uint32_t n, std::size_t& module) const;
    void SetAllKinds(SourceKind kind, const std::wstring* file);
    int InterfaceStyle() const;

    std::uint8_t m_brand = 0;
    bool m_multiplexerRetrying = false;
    bool m_multiplexerActive = false;
    bool m_remoteBatchPresent = false;
    std::wstring m_processorName;
    std::wstring m_computerModel;
    std::wstring m_hardwareVersion;
    std::wstring m_chargerText;
    std::vector<double> m_recentValues;
    std::vector<k6120::BearingRecord> m_recentBearings;
    std::uint32_t m_moduleCount = 0;
    std::uint32_t m_columnCount = 0;
    std::uint32_t m_acPerModule = 0;
    std::uint32_t m_dcPerModule = 0;
    std::vector<ModuleSlot> m_modules;
    bool m_recordFallback = false;
    std::wstring m_serialNumber = L"-";
    std::string m_serialText = "-";
    std::int32_t m_currentApp = 0;
    bool m_acqcoreBuild = false;
    InstrumentHooks m_hooks;
    std::unique_ptr<SorbitPoolControl> m_sorbitPool;
};

// The instrument of the run, made at first use.
Instrument& GetInstrument();
// Test-only: a fresh instrument (no slots, brand 0, no hooks).
void ResetInstrumentForTest();
