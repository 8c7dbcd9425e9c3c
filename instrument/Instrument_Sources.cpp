/*
 * Decides which signal source stands behind each module slot and routes channel settings to
 * wherever that source keeps them. LoadSources reads the configuration and sends records and WAV
 * files through OpenRecord and WavOpen, which first call SetAllKinds for the whole instrument. The
 * channel getters and setters go through Forward, so a Record or Wav slot answers from its file
 * and the other kinds from the slot's own settings. The channel setters and WavOpen end in
 * RefreshSorbitPool, which stops the wireless pool once no Hardware slot has a wireless channel.
 */
#include "instrument/Instrument.hpp"

#include "instrument/InstrumentConfig.hpp"
#include "platform/WideText.hpp"
#include "utils/ProgramPaths.hpp"
#include "utils/Logger.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

// Where each module slot's signal comes from (records, WAV files, the configuration's source
// sections), the channel settings forwarded by source kind, and the wireless-sensor pool.

namespace {

// An index past the AC channels falls back to channel 0 instead of failing: AC_CHANNELS itself
// gives 0, AC_CHANNELS - 1 stays as it is.
std::uint32_t SourceInModule(std::uint32_t channel)
{
    return channel < k6120::ChannelGroupSettings::AC_CHANNELS ? channel : 0;
}

// A slot's channel settings as its kind forwards them; null for a Record or Wav slot without
// its file.
template <class T, class Own, class File>
T* Forward(const ModuleSlot& slot, Own own, File file)
{
    // Only the callable of the chosen branch runs. `file` gets a reference, so the null test has
    // to come first; record and WAV files differ in type, so callers pass a generic lambda.
    switch (slot.kind) {
    case SourceKind::Record:
        return slot.record ? file(*slot.record) : nullptr;
    case SourceKind::Wav:
        return slot.wav ? file(*slot.wav) : nullptr;
    default:
        return own();
    }
}

}  // namespace

// ---- records and WAV files -----------------------------------------------------------------------

bool Instrument::OpenRecord(const std::wstring& folder, const std::wstring& name, bool flag)
{
    // The kinds change before the file is opened. Slots the record does not fill thus stay of kind
    // Record, and Forward gives null for one without a file rather than live settings.
    SetAllKinds(SourceKind::Record, nullptr);
    std::unique_ptr<ModuleRecordFile> record;
    if (m_hooks.OpenRecordFile) {
        record = m_hooks.OpenRecordFile(folder, name, flag);
    }
    if (record && record->GetBlockCount() > 0) {
        // A single-module instrument plays a record of whatever module in slot 0; otherwise the
        // record's module number picks the slot, so module 2 of three goes to m_modules[2].
        const std::size_t target = m_modules.size() == 1 ? 0 : record->GetModuleNumber();
        if (target < m_modules.size()) {
            m_modules[target].record = std::move(record);
        }
        return true;
    }
    appLog.WriteFormatted(1, L"Instrument::OpenRecord: %s not opened", name);
    // The earlier sources do not come back after a failed open: the slots end as Hardware.
    SetAllKinds(SourceKind::Hardware, nullptr);
    RefreshSorbitPool();
    return false;
}

bool Instrument::WavOpen(std::shared_ptr<ModuleWavFile> wav)
{
    // Tested before SetAllKinds, so a WAV file that failed to load leaves the present sources
    // alone.
    if (!wav) {
        return false;
    }
    SetAllKinds(SourceKind::Record, nullptr);
    if (!m_modules.empty()) {
        m_modules[0].kind = SourceKind::Wav;
        m_modules[0].wav = std::move(wav);
    }
    RefreshSorbitPool();
    return true;
}

// Looks at the record alone and not at the slot's kind, unlike GetOpenRecordName. The slot keeps
// ownership, so the pointer dies with the slot's record.
ModuleRecordFile* Instrument::FindRecord() const
{
    for (const ModuleSlot& slot : m_modules) {
        if (slot.record) {
            return slot.record.get();
        }
    }
    return nullptr;
}

std::optional<std::wstring> Instrument::GetOpenRecordName() const
{
    for (const ModuleSlot& slot : m_modules) {
        if (slot.kind == SourceKind::Record && slot.record) {
            return slot.record->GetName();
        }
    }
    return std::nullopt;
}

// Slots that play no record count as being at the start, so the result is true when no record is
// open.
bool Instrument::AllRecordsAtStart() const
{
    return std::all_of(m_modules.begin(), m_modules.end(), [](const ModuleSlot& slot) {
        return slot.kind != SourceKind::Record || !slot.record || slot.record->IsAtStart();
    });
}

bool Instrument::AnyRecordWithoutFlag() const
{
    return std::any_of(m_modules.begin(), m_modules.end(), [](const ModuleSlot& slot) {
        return slot.kind == SourceKind::Record && slot.record && !slot.record->HasFlag();
    });
}

bool Instrument::ModuleUsesRecord(const std::wstring& folder, const std::wstring& name) const
{
    return std::any_of(m_modules.begin(), m_modules.end(), [&](const ModuleSlot& slot) {
        return slot.kind == SourceKind::Record && slot.record && slot.record->GetFolder() == folder &&
               slot.record->GetName() == name;
    });
}

// ---- sources from the configuration ----------------------------------------------------------------

namespace {

// Reads the slot's own settings, not those of a record or WAV file, so callers pair it with a test
// for SourceKind::Hardware.
bool AnyWirelessChannel(const ModuleSlot& slot)
{
    return std::any_of(slot.channels.acSensors.begin(), slot.channels.acSensors.end(),
                       [](const k6120::SensorSettings& sensor) { return sensor.IsSorbit(); });
}

// A coefficient file named in the configuration: a path as it stands, a bare name one of the
// program's coefficient folder.
std::wstring CoefficientFilePath(const std::wstring& name)
{
    if (name.empty() || std::filesystem::path(platform::WideToUtf8(name)).is_absolute()) {
        return name;
    }
    return JoinFolder(GetPaths().coefficientsFolder, name);
}

// Channel names count from 1 while the arrays count from 0: c = 0 reads "coefficient file AC1" and
// "record coefficient file AC1". An absent key clears the entry.
void LoadCoefficientFiles(ModuleSlot& slot, const std::wstring& section)
{
    for (std::size_t c = 0; c < slot.coefficientFiles.size(); ++c) {
        const std::wstring channel = L"AC" + std::to_wstring(c + 1);
        slot.coefficientFiles[c] =
            CoefficientFilePath(instrumentConfig.GetString(section, L"coefficient file " + channel, std::wstring()));
        slot.recordCoefficientFiles[c] =
            CoefficientFilePath(instrumentConfig.GetString(section, L"record coefficient file " + channel, std::wstring()));
    }
}

}  // namespace

// True means that a record was opened; the other kinds of source are set up but leave the result
// false. A record in globals.recordFile comes first, then the "SIGNAL SOURCE" sections, then, with
// m_recordFallback set, a record from the folder.
bool Instrument::LoadSources()
{
    SetModulesHardware();
    for (std::size_t i = 0; i < m_modules.size(); ++i) {
        LoadCoefficientFiles(m_modules[i], L"SIGNAL SOURCE " + std::to_wstring(i));
    }
    const std::wstring folder = m_hooks.GetRecordsFolder ? m_hooks.GetRecordsFolder() : std::wstring();
    // This record replaces the source sections altogether: they are not read, and no fallback
    // follows if it fails to open. The coefficient files must be loaded above, since this path
    // returns early.
    if (!globals.recordFile.empty()) {
        return OpenRecord(folder, globals.recordFile, true);
    }
    bool opened = false;
    // Sections take effect in slot order, and types 1 and 4 act on the whole instrument. With two
    // slots, Demo in section 0 followed by a record in section 1 loses the Demo source, while a
    // record for slot 0 followed by Demo in section 1 keeps both.
    for (std::size_t i = 0; i < m_modules.size(); ++i) {
        const std::wstring section = L"SIGNAL SOURCE " + std::to_wstring(i);
        const int type = instrumentConfig.GetInt(section, L"type", 0);
        const std::wstring name = instrumentConfig.GetString(section, L"name", std::wstring());
        ModuleSlot& slot = m_modules[i];
        // One slot changes kind: its record and WAV share go first.
        const auto become = [&slot](SourceKind kind, const std::wstring* file) {
            slot.record.reset();
            slot.wav.reset();
            slot.kind = kind;
            if (file != nullptr) {
                slot.fileName = *file;
            }
        };
        switch (type) {
        case 0:
            become(SourceKind::Hardware, nullptr);
            break;
        case 1:
            opened = OpenRecord(folder, name, true);
            break;
        case 2:
            become(SourceKind::Demo, &name);
            break;
        case 3:
            become(SourceKind::Generator, &name);
            break;
        case 4:
            // WavOpen puts the file in slot 0 whichever section names it, and changes nothing when
            // the hook returns null.
            if (m_hooks.OpenWavFile) {
                WavOpen(m_hooks.OpenWavFile(name));
            }
            break;
        case 5:
            slot.deviceId = instrumentConfig.GetInt(section, L"id", 0);
            become(SourceKind::SoundCard, nullptr);
            break;
        case 6:
            become(SourceKind::Math, nullptr);
            break;
        default:
            break;
        }
    }
    // `become` changes kinds without checking the pool, so one check after the loop covers all
    // slots.
    RefreshSorbitPool();
    if (!m_recordFallback) {
        return opened;
    }
    // The fallback applies only when every slot measures wired live inputs; a slot of another
    // kind, or with a wireless channel, counts as a chosen source.
    const bool plainHardware = std::all_of(m_modules.begin(), m_modules.end(), [](const ModuleSlot& slot) {
        return slot.kind == SourceKind::Hardware && !AnyWirelessChannel(slot);
    });
    if (!plainHardware) {
        return opened;
    }
    if (globals.recordSource != L"live" && OpenRecord(folder, globals.recordSource, true)) {
        return true;
    }
    // Any record of the folder, in name order.
    std::vector<std::wstring> names;
    // With the error code given, a folder that cannot be opened yields an empty range instead of
    // an exception, and the result is false.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(platform::WideToUtf8(folder)), ec)) {
        names.push_back(platform::Utf8ToWide(entry.path().filename().string()));
    }
    // directory_iterator promises no order, so sorting makes the choice repeatable.
    std::sort(names.begin(), names.end());
    // A record that does not open puts the slots back to Hardware, so running out of names leaves
    // the live inputs in place.
    for (const std::wstring& name : names) {
        if (OpenRecord(folder, name, true)) {
            return true;
        }
    }
    return false;
}

// ---- channels forwarded by kind ------------------------------------------------------------------

const k6120::SensorSettings* Instrument::GetAcChannel(std::uint32_t n) const
{
    // n counts across all modules. The result points into the slot or its file, so it must not be
    // kept past a change of source; it is null for a Record or Wav slot without its file.
    const ModuleSlot* slot = AcSlot(n);
    if (slot == nullptr) {
        return nullptr;
    }
    const std::uint32_t channel = SourceInModule(GetAcChannelPlace(n).channel);
    return Forward<const k6120::SensorSettings>(
        *slot, [&] { return &slot->channels.acSensors[channel]; },
        [&](auto& file) { return file.GetAcChannel(channel); });
}

// Copies the settings into the slot or, for a Record or Wav slot, into what its file hands out.
// Null settings or an n out of range change nothing. With m_acPerModule at 4, n = 5 gives channel
// 5 % 4 = 1.
void Instrument::SetAcChannel(std::uint32_t n, const k6120::SensorSettings* settings)
{
    std::size_t module = 0;
    if (settings == nullptr || !AcModuleInRange(n, module)) {
        return;
    }
    ModuleSlot& slot = m_modules[module];
    const std::uint32_t channel = SourceInModule(n % m_acPerModule);
    k6120::SensorSettings* target = Forward<k6120::SensorSettings>(
        slot, [&] { return &slot.channels.acSensors[channel]; }, [&](auto& file) { return file.GetAcChannel(channel); });
    if (target != nullptr) {
        *target = *settings;
    }
    // Replacing the last wireless sensor with a wired one ends the need for the pool, so the check
    // follows the write.
    RefreshSorbitPool();
}

const k6120::DcSensorSettings* Instrument::GetDcChannel(std::uint32_t n) const
{
    const ModuleSlot* slot = DcSlot(n);
    if (slot == nullptr) {
        return nullptr;
    }
    const std::uint32_t channel = SourceInModule(GetDcChannelPlace(n).channel);
    return Forward<const k6120::DcSensorSettings>(
        *slot, [&] { return &slot->channels.dcSensors[channel]; },
        [&](auto& file) { return file.GetDcChannel(channel); });
}

void Instrument::SetDcChannel(std::uint32_t n, const k6120::DcSensorSettings* settings)
{
    std::size_t module = 0;
    if (settings == nullptr || !DcModuleInRange(n, module)) {
        return;
    }
    ModuleSlot& slot = m_modules[module];
    const std::uint32_t channel = SourceInModule(n % m_dcPerModule);
    k6120::DcSensorSettings* target = Forward<k6120::DcSensorSettings>(
        slot, [&] { return &slot.channels.dcSensors[channel]; }, [&](auto& file) { return file.GetDcChannel(channel); });
    if (target != nullptr) {
        *target = *settings;
    }
    RefreshSorbitPool();
}

const k6120::TachoSettings* Instrument::GetTacho(std::uint32_t module) const
{
    if (m_modules.empty()) {
        return nullptr;
    }
    // Reads fall back to slot 0 for a module number past the end, while SetTacho ignores such a
    // number and so cannot overwrite slot 0 by mistake.
    const ModuleSlot& slot = m_modules[module < m_modules.size() ? module : 0];
    return Forward<const k6120::TachoSettings>(
        slot, [&] { return &slot.channels.tacho; }, [&](auto& file) { return file.GetTacho(); });
}

void Instrument::SetTacho(std::uint32_t module, const k6120::TachoSettings* settings)
{
    if (settings == nullptr || module >= m_modules.size()) {
        return;
    }
    ModuleSlot& slot = m_modules[module];
    k6120::TachoSettings* target = Forward<k6120::TachoSettings>(
        slot, [&] { return &slot.channels.tacho; }, [&](auto& file) { return file.GetTacho(); });
    if (target != nullptr) {
        *target = *settings;
    }
    RefreshSorbitPool();
}

void Instrument::SetAllAcChannels(const k6120::SensorSettings& settings)
{
    for (int n = 0; n < GetAcTotal(); ++n) {
        SetAcChannel(static_cast<std::uint32_t>(n), &settings);
    }
}

const k6120::TriggerParam* Instrument::GetTriggerBlock(std::uint32_t module) const
{
    const k6120::ChannelGroupSettings* setup = GetModuleSetup(module);
    return setup == nullptr ? nullptr : &setup->trigger;
}

// The trigger is not forwarded by kind: the slot's own settings are written even where a record or
// WAV file is the source.
void Instrument::SetTriggerBlocks(const k6120::TriggerParam& trigger)
{
    for (std::uint32_t m = 0; m < GetModuleCount(); ++m) {
        if (ModuleSlot* slot = GetModule(m)) {
            slot->channels.trigger = trigger;
        }
    }
}

// Tells whether the source delivers the channel, apart from the on/off switch in acEnabled. A
// channel past AC_CHANNELS is inactive here, without the getters' fallback to channel 0.
bool Instrument::IsAcChannelActive(std::uint32_t n) const
{
    const ModuleSlot* slot = AcSlot(n);
    const std::uint32_t channel = GetAcChannelPlace(n).channel;
    if (slot == nullptr || channel >= k6120::ChannelGroupSettings::AC_CHANNELS) {
        return false;
    }
    switch (slot->kind) {
    case SourceKind::Record:
        return slot->record && slot->record->IsAcChannelOn(channel);
    case SourceKind::Wav:
        return slot->wav && slot->wav->IsAcChannelOn(channel);
    default:
        return true;
    }
}

bool Instrument::IsAcChannelEnabled(std::uint32_t n) const
{
    const ModuleSlot* slot = AcSlot(n);
    return slot != nullptr && slot->acEnabled[SourceInModule(GetAcChannelPlace(n).channel)];
}

void Instrument::SetAcChannelEnabled(std::uint32_t n, bool on)
{
    std::size_t module = 0;
    if (AcModuleInRange(n, module)) {
        m_modules[module].acEnabled[SourceInModule(n % m_acPerModule)] = on;
    }
}

bool Instrument::AnyAcChannelEnabled() const
{
    return std::any_of(m_modules.begin(), m_modules.end(), [](const ModuleSlot& slot) {
        return std::any_of(slot.acEnabled.begin(), slot.acEnabled.end(), [](bool on) { return on; });
    });
}

// One wireless channel makes the whole module wireless. With one such module and one wired module,
// this and HasWiredHardwareModule are both true; with no Hardware slot both are false.
bool Instrument::HasWirelessHardwareModule() const
{
    return std::any_of(m_modules.begin(), m_modules.end(),
                       [](const ModuleSlot& slot) { return slot.kind == SourceKind::Hardware && AnyWirelessChannel(slot); });
}

bool Instrument::HasWiredHardwareModule() const
{
    return std::any_of(m_modules.begin(), m_modules.end(), [](const ModuleSlot& slot) {
        return slot.kind == SourceKind::Hardware && !AnyWirelessChannel(slot);
    });
}

// Shares the full test below, so it is true for a ppr of 0 or NaN as well as for 2.5.
bool Instrument::AnyTachoFractional() const { return HasInvalidTachoPpr(); }

bool Instrument::HasInvalidTachoPpr() const
{
    return std::any_of(m_modules.begin(), m_modules.end(),
                       [](const ModuleSlot& slot) { return HasInvalidTachoPpr(slot); });
}

bool Instrument::HasInvalidTachoPpr(const ModuleSlot& slot)
{
    const k6120::TachoSettings* tacho = slot.GetTacho();
    if (tacho == nullptr) {
        return false;
    }
    // NaN and infinity fail the comparisons too; a count below 1 gives no speed.
    const double ppr = tacho->ppr;
    // 60 passes; 2.5 differs from its floor 2; 0 and -3 equal their floors and fail the last test.
    // isfinite is what catches infinity, which equals its own floor and exceeds 1.
    return !(std::isfinite(ppr) && ppr == std::floor(ppr) && ppr >= 1.0);
}

// Entry n belongs to channel n: a null from GetAcChannel is kept in the list, so callers must test
// each pointer.
std::vector<const k6120::SensorSettings*> Instrument::GetAcChannelPtrs() const
{
    std::vector<const k6120::SensorSettings*> list;
    for (int n = 0; n < GetAcTotal(); ++n) {
        list.push_back(GetAcChannel(static_cast<std::uint32_t>(n)));
    }
    return list;
}

std::vector<const k6120::DcSensorSettings*> Instrument::GetDcChannelPtrs() const
{
    std::vector<const k6120::DcSensorSettings*> list;
    for (int n = 0; n < GetDcTotal(); ++n) {
        list.push_back(GetDcChannel(static_cast<std::uint32_t>(n)));
    }
    return list;
}

// Holds one entry per DC group; a group number past the last module gets slot 0's tacho through
// GetTacho's fallback.
std::vector<const k6120::TachoSettings*> Instrument::GetTachoPtrs() const
{
    std::vector<const k6120::TachoSettings*> list;
    for (int i = 0; i < GetDcGroupCount(); ++i) {
        list.push_back(GetTacho(static_cast<std::uint32_t>(i)));
    }
    return list;
}

// ---- wireless sensors --------------------------------------------------------------------------------

const k6120::SensorSettings* ModuleSlot::GetAcChannel(std::uint32_t channel) const
{
    const std::uint32_t c = channel < k6120::ChannelGroupSettings::AC_CHANNELS ? channel : 0;
    return Forward<const k6120::SensorSettings>(
        *this, [&] { return &channels.acSensors[c]; }, [&](auto& file) { return file.GetAcChannel(c); });
}

const k6120::DcSensorSettings* ModuleSlot::GetDcChannel(std::uint32_t channel) const
{
    const std::uint32_t c = channel < k6120::ChannelGroupSettings::DC_CHANNELS ? channel : 0;
    return Forward<const k6120::DcSensorSettings>(
        *this, [&] { return &channels.dcSensors[c]; }, [&](auto& file) { return file.GetDcChannel(c); });
}

const k6120::TachoSettings* ModuleSlot::GetTacho() const
{
    return Forward<const k6120::TachoSettings>(*this, [&] { return &channels.tacho; },
                                               [&](auto& file) { return file.GetTacho(); });
}

// The first wireless channel in list order decides. The modulo lets the list carry numbers that
// count across modules. A sensor with sourceSn 1234 gives {true, 1234}, or {true, 0} with
// sorbitEnabled false, so a 0 alone does not mean "not wireless".
std::pair<bool, std::uint32_t> ModuleSlot::GetWirelessSensorOf(const std::vector<std::uint8_t>& list,
                                                               bool sorbitEnabled) const
{
    if (kind != SourceKind::Hardware) {
        return {false, 0};
    }
    for (std::uint8_t n : list) {
        const k6120::SensorSettings& sensor = channels.acSensors[n % k6120::ChannelGroupSettings::AC_CHANNELS];
        if (sensor.IsSorbit()) {
            return {true, sorbitEnabled ? sensor.sourceSn : 0};
        }
    }
    return {false, 0};
}

// Passing false does nothing; it does not stop a running pool. The pool is made at the first start
// and kept after a stop, so a later start reuses the object.
void Instrument::StartSorbitPool(bool start)
{
    if (!start) {
        return;
    }
    if (!m_sorbitPool && m_hooks.MakeSorbitPool) {
        m_sorbitPool = m_hooks.MakeSorbitPool();
    }
    if (m_sorbitPool) {
        m_sorbitPool->Start();
    }
}

void Instrument::StopSorbitPool()
{
    if (m_sorbitPool) {
        m_sorbitPool->Stop();
    }
}

bool Instrument::GetSorbitDevice(std::uint32_t sensorId, SorbitDeviceInfo& info, std::int32_t& code) const
{
    if (!m_sorbitPool) {
        // `info` is left untouched here, so callers must test the result before reading it.
        code = STATUS_STATE_DISCONNECTED;
        return false;
    }
    return m_sorbitPool->GetDevice(sensorId, info, code);
}

void Instrument::ResetSorbitDevice(std::uint32_t sensorId) const
{
    if (m_sorbitPool) {
        m_sorbitPool->ResetDevice(sensorId);
    }
}

void Instrument::RemoveSorbitDevice(std::uint32_t sensorId) const
{
    if (m_sorbitPool) {
        m_sorbitPool->RemoveDevice(sensorId);
    }
}

// Neither starts nor destroys the pool. Setters call it after each write, so Stop may reach a pool
// already stopped; it does not wait, which keeps those calls short.
void Instrument::RefreshSorbitPool()
{
    if (m_sorbitPool && !HasWirelessHardwareModule()) {
        m_sorbitPool->Stop();
    }
}
