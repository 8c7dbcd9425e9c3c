#pragma once

#include "settings/ChannelGroupSettings.hpp"
#include "settings/SensorSettings.hpp"
#include "utils/HookRegistration.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct DeviceInfo;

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

// One module slot with its own channel settings (`channels`: four AC sensors, four DC inputs,
// tacho, trigger, machine classes, bearings and the module's measuring set-up). Its record and
// WAV readers, the working trigger record `runBlock` and the channel-flag buffer come with the
// file readers and the engine that define them.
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
    k6120::ChannelGroupSettings channels;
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
    const k6120::ChannelGroupSettings* GetModuleSetup(std::uint32_t module) const;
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
    // Display name of the current source: the first slot decides; "???" for an unusable one.
    std::wstring GetSourceName() const;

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
};

// The instrument of the run, made at first use.
Instrument& GetInstrument();
// Test-only: a fresh instrument (no slots, brand 0, no hooks).
void ResetInstrumentForTest();
