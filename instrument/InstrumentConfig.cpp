#include "instrument/InstrumentConfig.hpp"

#include "instrument/Instrument.hpp"
#include "instrument/InstrumentRecords.hpp"
#include "platform/WideText.hpp"
#include "text/TextFileStream.hpp"
#include "utils/Logger.hpp"

#include <filesystem>

using namespace Tools;

utils::Hook<void(const LayoutKeys&)> InstrumentConfig::ApplyLayout;

InstrumentConfig instrumentConfig;

namespace {

// Reads a section into `target` over `defaults` (factory values with reset, else the present ones).
template <class R>
void ReadSection(const Config& config, const std::wstring& section, std::span<const ConfigKey<R>> keys, R& target,
                 const R& defaults)
{
    R result = defaults;
    ReadKeys(config, section, keys, result, defaults);
    target = std::move(result);
}

// The same for a record that only part of the table fills: unlisted fields stay.
template <class R>
void ReadOver(const Config& config, const std::wstring& section, std::span<const ConfigKey<R>> keys, R& target, bool reset)
{
    const R defaults = reset ? R{} : target;
    ReadSection(config, section, keys, target, defaults);
}

}  // namespace

InstrumentConfig::InstrumentConfig() : m_records(std::make_shared<InstrumentRecords>()) {}

void InstrumentConfig::SetRecords(std::shared_ptr<InstrumentConfigRecords> records)
{
    m_records = records ? std::move(records) : std::make_shared<InstrumentRecords>();
}

void InstrumentConfig::FillInstrumentHooks(InstrumentHooks& hooks)
{
    hooks.IsVirtualUseWindow = [] { return globals.virtualUseWindow; };
    hooks.GetMultiplexerPort = [this] { return multiplexer.port; };
    hooks.IsDcAndTachoMultiplexed = [this] { return multiplexer.dcAndTachoMultiplexed; };
    hooks.GetInterfaceStyle = [this] { return layout.InterfaceStyle(); };
    hooks.OnBrandChanged = [this](int brand) { OnBrandChanged(-1, brand); };
}

// ---- files -----------------------------------------------------------------------------------

bool InstrumentConfig::Open(const std::wstring& path)
{
    m_currentFile = path;
    if (path.empty()) {
        m_config = Config::Create(path);
        return true;
    }
    // Convert first, so that the document is read from the file as it stays on disc.
    const bool converted = ConvertTextFileToUnicode(std::filesystem::path(platform::WideToUtf8(path)));
    if (!converted) {
        appLog.WriteFormatted(0, L"InstrumentConfig::Open: %s cannot be converted or created", path);
    }
    m_config = Config::Create(path);
    return converted;
}

bool InstrumentConfig::Init(const std::wstring& baseFile, const std::wstring& profilesFolder)
{
    bool ok = Open(baseFile);
    if (ok && !baseFile.empty()) {
        m_baseFile = baseFile;
        m_profilesFolder = profilesFolder;
    } else {
        m_baseFile.clear();
        m_profilesFolder.clear();
        Open(std::wstring());
        ok = false;
    }
    m_profileName = m_config->ReadString(SECTION_PROFILE, KEY_PROFILE_NAME, std::wstring());
    SaveProfileName();
    return ok;
}

std::wstring InstrumentConfig::GetProfilePath(const std::wstring& name) const
{
    if (m_profilesFolder.empty() || name.empty()) {
        return {};
    }
    std::wstring path = m_profilesFolder;
    if (path.back() != L'/' && path.back() != L'\\') {
        path += L'/';
    }
    return path + name + L".cfg";
}

void InstrumentConfig::LoadFile(const std::wstring& path, bool reset)
{
    std::error_code ec;
    if (path.empty() || !std::filesystem::exists(std::filesystem::path(platform::WideToUtf8(path)), ec)) {
        return;
    }
    const std::wstring previousFile = m_currentFile;
    const std::shared_ptr<Config> previous = m_config;
    Open(path);
    Load(reset);
    m_currentFile = previousFile;
    m_config = previous;
}

bool InstrumentConfig::SelectProfile(const std::wstring& name)
{
    m_profileName = name;
    SaveProfileName();
    const std::wstring previousFile = m_currentFile;
    const std::shared_ptr<Config> previous = m_config;
    Open(GetProfilePath(name));
    Load(true);
    m_currentFile = previousFile;
    m_config = previous;
    Save();
    return true;
}

bool InstrumentConfig::ApplyOverrideFile(const std::wstring& path)
{
    const std::filesystem::path file(platform::WideToUtf8(path));
    std::error_code ec;
    if (path.empty() || !std::filesystem::exists(file, ec)) {
        return false;
    }
    appLog.WriteFormatted(0, L"Loading km7ex.cfg");
    LoadFile(path, false);
    if (!Save()) {
        appLog.WriteFormatted(0, L"InstrumentConfig::ApplyOverrideFile: settings not saved, %s kept", path);
        return false;
    }
    if (!std::filesystem::remove(file, ec)) {
        appLog.WriteFormatted(0, L"InstrumentConfig::ApplyOverrideFile: %s not deleted (%hs)", path, ec.message());
    }
    // Reading it converted the file to UTF-16 and kept the original beside it: that copy would
    // leave the applied values on the disc.
    std::filesystem::path backup = file;
    backup += ".backup";
    std::filesystem::remove(backup, ec);
    return true;
}

// ---- loading ---------------------------------------------------------------------------------

void InstrumentConfig::Load(bool reset)
{
    LoadGlobals2(reset);
    LoadGlobals(reset);
    LoadInstrument();
    LoadLog();
    LoadAcChannels(reset);
    LoadMachineSettings(reset);
    LoadBearings(reset);
    // Before [MULTIPLEXER] is read: these use "dc and tacho multiplexed" from before this load.
    LoadDcChannels(reset);
    LoadTachos(reset);
    LoadMeasSettings(reset);
    LoadRecordSource();
    LoadSpecSettings(reset);
    LoadRunupGlobals();
    if (IsBaseFile()) {
        LoadRecentBearings();
    }
    LoadVerdix(reset);
    LoadLubri(reset);
    LoadBalancerUnits(reset);
    LoadMultiplexer();
    if (IsBaseFile()) {
        LoadPhaseShiftFrequencies();
    }
    LoadSpeedCheck(reset);
    LoadWavExport(reset);
    LoadUltrasound(reset);
    LoadIrCamera(reset);
    LoadStethoscope();
    LoadKeyShortcuts(reset);
    LoadMca(reset);
    LoadLongTermAvg();
}

void InstrumentConfig::LoadGlobals(bool reset)
{
    const InstrumentGlobals defaults = reset ? InstrumentGlobals() : globals;
    ReadKeys(*m_config, SECTION_GLOBALS, GlobalsFirstHalfKeyTable(), globals, defaults);
    if (globals.cascadeSpectra < 0) {
        globals.cascadeSpectra = 32;
    }
    for (int* unit : {&globals.speedUnit, &globals.frequencyUnit}) {
        if (*unit < 0 || *unit >= k6120::UNIT_COUNT || k6120::GetUnitInfo(*unit).quantity != k6120::QUANTITY_FREQUENCY) {
            *unit = k6120::UNIT_ID_HZ;
        }
    }
    k6120::SetDbReferenceTable(ParseDbRefs(globals.dbRefs));
}

void InstrumentConfig::LoadGlobals2(bool reset)
{
    const InstrumentGlobals defaults = reset ? InstrumentGlobals() : globals;
    ReadKeys(*m_config, SECTION_GLOBALS, GlobalsSecondHalfKeyTable(), globals, defaults);
    ReadKeys(*m_config, SECTION_SPEC_EVALUATION, SpecEvaluationKeyTable(), globals, defaults);
    if (m_onlineSection) {
        ReadKeys(*m_config, SECTION_ONLINE, OnlineKeyTable(), globals, defaults);
    }
    globals.obsoleteProjectSpace = std::clamp(globals.obsoleteProjectSpace, 10, 90);
    globals.obsoleteProjectDays = std::max(globals.obsoleteProjectDays, 5);
    globals.modulOffset &= 0xFF;
}

void InstrumentConfig::LoadRecordSource()
{
    globals.recordSource = m_config->ReadString(SECTION_GLOBALS, KEY_RECORD, L"live");
}

void InstrumentConfig::LoadKeyShortcuts(bool reset)
{
    if (reset) {
        globals.shortcuts = InstrumentGlobals().shortcuts;
    }
    for (int i = 0; i < SHORTCUT_COUNT; ++i) {
        globals.shortcuts[i] = m_config->GetShortcut(SECTION_SHORTCUTS, std::to_wstring(i + 1), globals.shortcuts[i]);
    }
}

void InstrumentConfig::LoadBalancerUnits(bool reset)
{
    ReadOver(*m_config, SECTION_BALANCER, BalancerUnitsKeyTable(), globals.balancerUnits, reset);
}

void InstrumentConfig::LoadInstrument() { ReadOver(*m_config, SECTION_INSTRUMENT, InstrumentKeyTable(), instrument, false); }

void InstrumentConfig::LoadLog()
{
    appLog.SetLevel(m_config->ReadInt(SECTION_LOG, KEY_LOG_LEVEL, appLog.GetLevel()));
    ReadOver(*m_config, SECTION_LOG, LogKeyTable(), log, false);
}

int InstrumentConfig::AcChannelCount() const
{
    return std::max(0, m_records->GetModuleCount()) * std::max(0, m_records->GetAcChannelsPerModule());
}

int InstrumentConfig::DcChannelCount() const
{
    const int groups = multiplexer.dcAndTachoMultiplexed ? m_records->GetModuleCount() : m_records->GetModuleColumns();
    return std::max(0, m_records->GetDcChannelsPerModule()) * std::max(0, groups);
}

int InstrumentConfig::TachoCount() const
{
    return std::max(0, multiplexer.dcAndTachoMultiplexed ? m_records->GetModuleCount() : m_records->GetModuleColumns());
}

void InstrumentConfig::LoadAcChannels(bool reset)
{
    for (int n = 0; n < AcChannelCount(); ++n) {
        const SensorKeys defaults = reset ? SensorKeys{} : m_records->GetAcChannel(n).value_or(SensorKeys{});
        SensorKeys keys;
        ReadSection(*m_config, NumberedSection(SECTION_SENSOR, n + 1), SensorKeyTable(), keys, defaults);
        m_records->SetAcChannel(n, keys);
    }
}

void InstrumentConfig::LoadMachineSettings(bool reset)
{
    for (int n = 0; n < AcChannelCount(); ++n) {
        const MachineKeys defaults = reset ? MachineKeys{} : m_records->GetMachineSettings(n);
        MachineKeys keys;
        ReadSection(*m_config, NumberedSection(SECTION_MACHINE_SETTINGS, n + 1), MachineKeyTable(), keys, defaults);
        m_records->SetMachineSettings(n, keys);
    }
}

void InstrumentConfig::LoadBearings(bool reset)
{
    for (int n = 0; n < AcChannelCount(); ++n) {
        BearingKeys defaults = reset ? BearingKeys{} : m_records->GetBearing(n);
        // A missing source or type means the factory values, also without reset.
        defaults.source = BearingKeys{}.source;
        defaults.type.clear();
        BearingKeys keys;
        ReadSection(*m_config, NumberedSection(SECTION_BEARING, n + 1), BearingKeyTable(), keys, defaults);
        m_records->SetBearing(n, keys);
    }
}

void InstrumentConfig::LoadDcChannels(bool reset)
{
    for (int n = 0; n < DcChannelCount(); ++n) {
        const DcChannelKeys defaults = reset ? DcChannelKeys{} : m_records->GetDcChannel(n).value_or(DcChannelKeys{});
        DcChannelKeys keys;
        ReadSection(*m_config, NumberedSection(SECTION_SENSOR_DC, n + 1), DcChannelKeyTable(), keys, defaults);
        m_records->SetDcChannel(n, keys);
    }
}

void InstrumentConfig::LoadTachos(bool reset)
{
    for (int n = 0; n < TachoCount(); ++n) {
        const TachoKeys defaults = reset ? TachoKeys{} : m_records->GetTacho(n).value_or(TachoKeys{});
        TachoKeys keys;
        ReadSection(*m_config, NumberedSection(SECTION_TACHO_SENSOR, n + 1), TachoKeyTable(), keys, defaults);
        m_records->SetTacho(n, keys);
    }
}

void InstrumentConfig::LoadMeasSettings(bool reset)
{
    const int modules = std::max(0, m_records->GetModuleCount());
    for (int m = 0; m < modules; ++m) {
        const MeasSettingsKeys factory = m_records->DefaultMeasSettings();
        const MeasSettingsKeys defaults = reset ? factory : m_records->GetModuleSetup(m).value_or(factory);
        MeasSettingsKeys keys;
        ReadSection(*m_config, MeasSettingsSection(m), MeasSettingsKeyTable(), keys, defaults);
        m_records->SetModuleSetup(m, keys);
    }
}

void InstrumentConfig::LoadSpecSettings(bool reset)
{
    m_config->SetSection(SECTION_SPEC_SETTINGS);
    m_config->ReadParams(m_specSettings, reset);
}

void InstrumentConfig::LoadRunupGlobals()
{
    ReadOver(*m_config, SECTION_RUNUP_GLOBALS, RunupGlobalsKeyTable(), runupGlobals, false);
}

void InstrumentConfig::LoadRecentBearings()
{
    std::vector<BearingKeys> list;
    for (int n = 1; n <= RECENT_BEARINGS; ++n) {
        BearingKeys entry;
        ReadSection(*m_config, NumberedSection(SECTION_BEARING_RECENT, n), RecentBearingKeyTable(), entry, BearingKeys{});
        if (!entry.type.empty()) {
            AddRecentlyUsed(list, entry, RECENT_BEARINGS);
        }
    }
    m_records->SetRecentBearings(list);
}

void InstrumentConfig::LoadVerdix(bool reset) { ReadOver(*m_config, SECTION_VERDIX, VerdixKeyTable(), verdix, reset); }
void InstrumentConfig::LoadLubri(bool reset) { ReadOver(*m_config, SECTION_LUBRI, LubriKeyTable(), lubri, reset); }

void InstrumentConfig::LoadMultiplexer()
{
    ReadOver(*m_config, SECTION_MULTIPLEXER, MultiplexerKeyTable(), multiplexer, false);
}

void InstrumentConfig::LoadPhaseShiftFrequencies()
{
    std::vector<double> list;
    for (int n = 1; n <= PHASE_SHIFT_FREQUENCIES; ++n) {
        const double f = m_config->ReadDouble(SECTION_PHASE_SHIFT_FREQUENCIES, std::to_wstring(n), 0.0);
        if (f != 0.0) {
            AddRecentlyUsed(list, f, PHASE_SHIFT_FREQUENCIES);
        }
    }
    m_records->SetPhaseShiftFrequencies(list);
}

void InstrumentConfig::LoadSpeedCheck(bool reset)
{
    ReadOver(*m_config, SECTION_SPEED_CHECK, SpeedCheckKeyTable(), speedCheck, reset);
}

void InstrumentConfig::LoadWavExport(bool reset)
{
    ReadOver(*m_config, SECTION_WAV_EXPORT, WavExportKeyTable(), wavExport, reset);
}

void InstrumentConfig::LoadUltrasound(bool reset)
{
    ReadOver(*m_config, SECTION_ULTRASOUND, UltrasoundKeyTable(), ultrasound, reset);
    ReadOver(*m_config, SECTION_ULTRASOUND_SENSOR, SensorKeyTable(), ultrasound.sensor, reset);
}

void InstrumentConfig::LoadIrCamera(bool reset)
{
    ReadOver(*m_config, SECTION_IR_CAMERA, IrCameraKeyTable(), irCamera, reset);
}

void InstrumentConfig::LoadStethoscope()
{
    ReadOver(*m_config, SECTION_STETHOSCOPE, StethoscopeKeyTable(), stethoscope, false);
}

void InstrumentConfig::LoadMca(bool reset)
{
    ReadOver(*m_config, SECTION_MCA, McaKeyTable(), mca, reset);
    for (int n = 0; n < MCA_SENSORS; ++n) {
        ReadOver(*m_config, NumberedSection(SECTION_MCA_SENSOR, n + 1), SensorKeyTable(), mca.sensors[n], reset);
    }
}

void InstrumentConfig::LoadLongTermAvg()
{
    ReadOver(*m_config, SECTION_LONG_TERM_AVG, LongTermAvgKeyTable(), longTermAvg, false);
}

void InstrumentConfig::LoadLayout()
{
    LayoutKeys defaults = layout;
    defaults.facelift = -1;
    defaults.useRightButtons = false;
    ReadSection(*m_config, SECTION_GLOBALS, LayoutKeyTable(), layout, defaults);
    if (const auto apply = ApplyLayout.Get()) {
        apply(layout);
    }
    SaveLayout();
}

void InstrumentConfig::LoadBumpTest(bool reset)
{
    ReadOver(*m_config, SECTION_BUMP_TEST, BumpTestKeyTable(), bumpTest, reset);
}

void InstrumentConfig::LoadBatteryLevels()
{
    ReadOver(*m_config, SECTION_BATTERY_LEVELS, BatteryLevelsKeyTable(), batteryLevels, false);
    SaveBatteryLevels();
}

// ---- getters ---------------------------------------------------------------------------------

bool InstrumentConfig::GetBool(const std::wstring& section, const std::wstring& key, bool def, const std::wstring&) const
{
    return m_config ? m_config->ReadBool(section, key, def) : def;
}

int InstrumentConfig::GetInt(const std::wstring& section, const std::wstring& key, int def, const std::wstring&) const
{
    return m_config ? m_config->ReadInt(section, key, def) : def;
}

float InstrumentConfig::GetFloat(const std::wstring& section, const std::wstring& key, float def, const std::wstring&) const
{
    return m_config ? m_config->ReadFloat(section, key, def) : def;
}

double InstrumentConfig::GetDouble(const std::wstring& section, const std::wstring& key, double def,
                                   const std::wstring&) const
{
    return m_config ? m_config->ReadDouble(section, key, def) : def;
}

int InstrumentConfig::GetEnum(const std::wstring& section, const std::wstring& key, int def, const std::wstring&,
                              int count) const
{
    return m_config ? m_config->ReadEnum(section, key, def, count) : def;
}

std::uint32_t InstrumentConfig::GetColour(const std::wstring& section, const std::wstring& key, std::uint32_t def,
                                          const std::wstring&) const
{
    return m_config ? m_config->ReadColour(section, key, def) : def;
}

std::wstring InstrumentConfig::GetString(const std::wstring& section, const std::wstring& key, const std::wstring& def,
                                         const std::wstring&) const
{
    return m_config ? m_config->ReadString(section, key, def) : def;
}

void InstrumentConfig::GetText(const std::wstring& section, const std::wstring& key, char* buffer, std::size_t size,
                               const std::string& def, const std::wstring&) const
{
    if (buffer == nullptr || size == 0) {
        return;
    }
    const std::wstring value = GetString(section, key, std::wstring());
    const std::string text = value.empty() ? def : ToByteText(value, static_cast<int>(std::min<std::size_t>(size, 1u << 30)));
    const std::size_t n = std::min(text.size(), size - 1);
    text.copy(buffer, n);
    buffer[n] = '\0';
}
