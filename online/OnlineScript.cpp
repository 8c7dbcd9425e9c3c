/*
 * Turns the script files of the data folder into module setups for the instrument and a list of
 * measurements that may run. Load() drives it: it clears the old state, reads the script file,
 * lets ReadTarvelFile() merge the Tarvel points, derives the module setups and, on request, hands
 * them to the instrument. m_result carries the outcome between Load() and ReadTarvelFile(), which
 * can turn a missing script file into a success. The channel check comes after the merge, so it
 * covers the Tarvel points too.
 */
#include "online/OnlineScript.hpp"

#include "instrument/Instrument.hpp"
#include "params/MeasLimits.hpp"
#include "platform/WideText.hpp"
#include "storage/FileErrorCode.hpp"
#include "units/ChannelTexts.hpp"
#include "units/CodeTexts.hpp"
#include "utils/Logger.hpp"
#include "utils/PathHelpers.hpp"

#include <json/json.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace k6120 {

namespace {

// The error_code overload makes a missing folder or a refused access answer false instead of
// throwing. A directory of that name does not count as a file either.
bool FileExists(const std::wstring& path)
{
    std::error_code ec;
    return std::filesystem::is_regular_file(std::filesystem::path(platform::WideToUtf8(path)), ec);
}

// Mode of a module setup driven by the script's measuring interval.
constexpr std::uint32_t SCRIPT_RUN_MODE = 3;

}  // namespace

OnlineScript::OnlineScript(std::wstring dataFolder, Instrument& instrument, LoadConfigFile loadConfigFile)
    : m_dataFolder(std::move(dataFolder)), m_instrument(instrument), m_loadConfigFile(std::move(loadConfigFile))
{
}

OnlineScript::~OnlineScript() = default;

void OnlineScript::Clear()
{
    m_loaded = false;
    m_script.Release();
    m_script.Init();
    // Drops only the reference held here: whoever took the map through PointNames() keeps it
    // alive.
    m_pointNames.reset();
    // A failed load must not leave the setups of an earlier script to apply.
    m_moduleSetups.clear();
}

bool OnlineScript::Load(std::vector<std::wstring>* errors, bool apply)
{
    Clear();
    const std::wstring scriptPath = utils::JoinPath(m_dataFolder, TARVEL_SCRIPT_FILE_NAME);
    // A missing script file gets the same code as one that cannot be opened, so the next step
    // treats both alike.
    m_result = FileExists(scriptPath) ? m_script.Load(scriptPath) : FileErrorCode::FileDescriptor;
    // Other errors mean that a script exists but is unusable, and Tarvel points do not make up for
    // that. With no script file but a good Tarvel file, m_result goes from 26 to 0 here and the
    // load succeeds.
    if (m_result == 0 || m_result == FileErrorCode::FileDescriptor) {
        ReadTarvelFile();
    }
    if (m_result != 0) {
        const std::wstring text = GetInterfaceErrorText(m_result);
        if (errors != nullptr) {
            errors->push_back(text);
        }
        appLog.WriteFormatted(0, L"Cannot load script %s\\%s (%s).", m_dataFolder, std::wstring(TARVEL_SCRIPT_FILE_NAME),
                              text);
        // Drops whatever the failed read has already put into the script.
        Clear();
        return false;
    }
    BuildModuleSetups();
    appLog.WriteFormatted(1, L"Script loaded succesfully (%d meases).",
                          static_cast<int>(m_script.definitions.size()));
    // The configuration file is read after the setups are applied, so its keys are laid over them.
    // The channels are logged last and show what the instrument then holds.
    if (apply) {
        ApplyModuleSetups();
        const std::wstring configPath = utils::JoinPath(m_dataFolder, SCRIPT_CONFIG_FILE_NAME);
        if (FileExists(configPath)) {
            if (m_loadConfigFile) {
                m_loadConfigFile(configPath);
            } else {
                appLog.WriteFormatted(1, L"OnlineScript::Load: no configuration reader for %s", configPath);
            }
        }
        LogChannels();
    }
    CheckAllChannels();
    m_loaded = true;
    return true;
}

// Reads the whole file into memory, parses it and fills the definitions, giving each stage its own
// error code. An empty file passes the read stage and is refused by the parser. On failure the
// definitions may be partly filled, so the caller discards them.
int OnlineScript::ReadTarvelDefinitions(const std::wstring& path, TarvelDefinitions& definitions)
{
    std::ifstream in(std::filesystem::path(platform::WideToUtf8(path)), std::ios::binary);
    if (!in) {
        return FileErrorCode::FileDescriptor;
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) {
        return FileErrorCode::Read;
    }
    const std::string document = text.str();
    Json::CharReaderBuilder builder;
    // Lets the parser accept NaN and Infinity as numbers, which plain JSON forbids.
    builder["allowSpecialFloats"] = true;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value top;
    std::string parseErrors;
    try {
        if (!reader->parse(document.data(), document.data() + document.size(), &top, &parseErrors)) {
            appLog.WriteFormatted(0, L"Tarvel: %hs", parseErrors);
            return FileErrorCode::CompatibilityError;
        }
    } catch (const Json::Exception& e) {
        // Nesting beyond the parser's stack limit.
        appLog.WriteFormatted(0, L"Tarvel: %hs", std::string(e.what()));
        return FileErrorCode::CompatibilityError;
    }
    try {
        TarvelDefinitionReader(definitions).Read(top);
    } catch (const Json::Exception& e) {
        // "sensors" or "tachos" of a type that is neither an object nor null.
        appLog.WriteFormatted(0, L"Tarvel: %hs", std::string(e.what()));
        return FileErrorCode::CompatibilityError;
    }
    return 0;
}

// Returns no code but works on m_result. A missing or unreadable Tarvel file leaves m_result as
// the script file set it: a good script loads without the points, and a missing script stays an
// error.
void OnlineScript::ReadTarvelFile()
{
    const std::wstring path = utils::JoinPath(m_dataFolder, TARVEL_DEFINITIONS_FILE_NAME);
    if (!FileExists(path)) {
        appLog.WriteFormatted(1, L"Tarvel: %s not found.", path);
        return;
    }
    appLog.WriteFormatted(1, L"Tarvel: reading %s.", path);
    m_tarvelDefinitions = std::make_unique<TarvelDefinitions>();
    const int code = ReadTarvelDefinitions(path, *m_tarvelDefinitions);
    if (code != 0) {
        m_tarvelDefinitions.reset();
        appLog.WriteFormatted(0, L"Tarvel: err while reading script - %s", GetInterfaceErrorText(code));
        return;
    }
    // A set made only of Tarvel points is a valid script.
    m_result = 0;
    m_tarvelSetName = m_tarvelDefinitions->name;
    m_pointNames = std::make_shared<PointNameMap>();
    for (const TarvelMeasDefinition& definition : m_tarvelDefinitions->definitions) {
        // The map stores the address of m_tarvelSetName, not a copy, so its values are usable only
        // while this object lives. A repeated id keeps its first entry, which holds the same
        // pointer.
        m_pointNames->emplace(static_cast<std::int32_t>(definition.id), &m_tarvelSetName);
    }
    appLog.WriteFormatted(1, L"Tarvel: succesfully read (%d meases)",
                          static_cast<int>(m_tarvelDefinitions->definitions.size()));
    std::vector<TarvelGroupSettings> moduleDefaults;
    for (std::uint32_t module = 0; module < m_instrument.GetModuleCount(); ++module) {
        const ChannelGroupSettings* setup = m_instrument.GetModuleSetup(module);
        // A module without a setup gets the default one instead of being skipped, so that the
        // index in the list stays the module number.
        moduleDefaults.emplace_back(setup != nullptr ? *setup : ChannelGroupSettings::Default());
    }
    m_script.Merge(m_tarvelDefinitions->PointSet(), moduleDefaults);
}

// ChannelsEnabled() and LogChannels() both take a null group as enabled.
const TarvelChannelGroup* OnlineScript::GroupOf(std::size_t slot) const
{
    return slot < m_script.groups.size() ? &m_script.groups[slot] : nullptr;
}

void OnlineScript::BuildModuleSetups()
{
    m_moduleSetups.clear();
    // Only slots known to both sides get a setup: 4 modules and a script of 2 groups give 2
    // setups, and modules 3 and 4 keep what they have.
    const std::size_t slots = std::min<std::size_t>(m_instrument.GetModuleCount(), m_script.groups.size());
    // An interval of 0 in the script becomes 1 second, so the run-up time is never zero.
    const float period = static_cast<float>(std::max<std::uint32_t>(MeasuringInterval(), 1));
    for (std::size_t slot = 0; slot < slots; ++slot) {
        // Works on a copy: the script's own group keeps its sensors when those of the instrument
        // are put in below.
        ChannelGroupSettings setup = m_script.groups[slot].settings;
        // The channels' sensors, machine classes and bearings are the instrument's own.
        if (const ChannelGroupSettings* current = m_instrument.GetModuleSetup(static_cast<std::uint32_t>(slot))) {
            setup.acSensors = current->acSensors;
            setup.machineClasses = current->machineClasses;
            setup.bearings = current->bearings;
        }
        setup.trigger.runupMode = SCRIPT_RUN_MODE;
        setup.trigger.runupTime = period;
        m_moduleSetups.push_back(std::move(setup));
    }
}

std::size_t OnlineScript::ApplyModuleSetups()
{
    // The index serves as slot number because BuildModuleSetups() fills the list from slot 0
    // without gaps.
    for (std::size_t slot = 0; slot < m_moduleSetups.size(); ++slot) {
        m_instrument.SetModuleSetup(static_cast<std::uint32_t>(slot), m_moduleSetups[slot]);
    }
    return m_moduleSetups.size();
}

void OnlineScript::LogChannels() const
{
    const std::uint32_t modules = m_instrument.GetModuleCount();
    for (std::uint32_t module = 0; module < modules; ++module) {
        const TarvelChannelGroup* group = GroupOf(module);
        const ChannelGroupSettings* setup = m_instrument.GetModuleSetup(module);
        // The limit of 4 matches the channel numbering, module * 4 + i: input 2 of module 1 is
        // channel 6. A larger count from the instrument would run into the numbers of the next
        // module.
        for (std::uint32_t i = 0; i < m_instrument.GetAcPerModule() && i < 4; ++i) {
            const int on = group == nullptr || group->acEnabled[i] == 1 ? 1 : 0;
            const std::wstring unit = setup != nullptr ? setup->acSensors[i].GetDescription() : std::wstring();
            appLog.WriteFormatted(1, L"%s: %s , enbaled: %d", GetChannelName(static_cast<int>(module * 4 + i)), unit, on);
        }
        for (std::uint32_t i = 0; i < m_instrument.GetDcPerModule() && i < 4; ++i) {
            const int on = group == nullptr || group->dcEnabled[i] == 1 ? 1 : 0;
            const std::wstring text =
                setup != nullptr ? platform::Utf8ToWide(setup->dcSensors[i].GetText()) : std::wstring();
            appLog.WriteFormatted(1, L"%s: %s , enbaled: %d",
                                  GetDcChannelLabel(static_cast<int>(i), static_cast<int>(module)), text, on);
        }
        const int on = group == nullptr || group->tachoEnabled == 1 ? 1 : 0;
        appLog.WriteFormatted(1, L"%s: %s , enbaled: %d", L"Module " + std::to_wstring(module + 1),
                              std::wstring(L"speed input"), on);
    }
}

bool OnlineScript::ChannelsEnabled(const MeasSettings& settings) const
{
    const DataCellTypeParam& param = settings.definition;
    const std::int32_t kind = param.GetEffectiveKind();
    const bool ac = IsAcKind(kind);
    const bool dc = IsDcKind(kind);
    const bool speed = IsSpeedKind(kind);
    // A kind that uses neither channels nor speed inputs has nothing to be disabled by.
    if (!ac && !dc && !speed) {
        return true;
    }
    // A measurement may use two channels. A null one is skipped, and a single disabled one is
    // enough to refuse the measurement.
    for (const std::uint8_t* channel : {param.GetChannelConst(), param.GetChannel2Const()}) {
        if (channel == nullptr) {
            continue;
        }
        // Speed inputs are numbered by module; channels by 4 per module.
        const std::size_t slot = speed ? *channel : *channel / 4u;
        // For AC and DC, channel 6 is slot 1, position 2. For speed, number 1 is slot 1 and the
        // position is not used.
        const std::size_t position = *channel % 4u;
        const TarvelChannelGroup* group = GroupOf(slot);
        if (group == nullptr) {
            continue;
        }
        const std::uint8_t state =
            speed ? group->tachoEnabled : (ac ? group->acEnabled[position] : group->dcEnabled[position]);
        if (state != 1) {
            return false;
        }
    }
    return true;
}

// Only ever clears the valid flag. A measurement switched off here does not come back when its
// channel is enabled later; that takes a new load.
void OnlineScript::CheckMeasChannels(MeasDefinition& definition) const
{
    if (ChannelsEnabled(definition.content.settings)) {
        return;
    }
    appLog.WriteFormatted(1, L"meas %s invalidated, channels are not enabled",
                          platform::Utf8ToWide(definition.GetKeyNameString()));
    definition.content.settings.valid = false;
}

void OnlineScript::CheckAllChannels()
{
    for (auto& entry : m_script.entries) {
        CheckMeasChannels(entry.definition);
    }
    for (auto& element : m_script.definitions) {
        CheckMeasChannels(element.definition);
    }
}

}  // namespace k6120
