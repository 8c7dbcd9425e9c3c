#pragma once

#include "settings/ChannelGroupSettings.hpp"
#include "settings/MeasDefinition.hpp"
#include "settings/TarvelDefinitions.hpp"
#include "settings/TarvelScript.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class Instrument;

// The measuring script of an online installation, loaded from the data folder: "script.k20"
// (the script proper), "script.tarvel" (the Tarvel points, merged into the script) and
// "scriptEx.cfg" (configuration keys that hold while the script is used). Derives one module
// setup per module slot the script describes and disables measurements on channels the script
// does not enable. Owned by the online supervisor (applied) and by the main dialog (not applied).
namespace k6120 {

inline constexpr std::wstring_view TARVEL_DEFINITIONS_FILE_NAME = L"script.tarvel";
inline constexpr std::wstring_view SCRIPT_CONFIG_FILE_NAME = L"scriptEx.cfg";

class OnlineScript {
public:
    // Reads a configuration file over the current configuration (the program registers the
    // instrument configuration's LoadFile); unset, "scriptEx.cfg" is only logged.
    using LoadConfigFile = std::function<void(const std::wstring& path)>;
    using PointNameMap = std::map<std::int32_t, const std::wstring*>;

    OnlineScript(std::wstring dataFolder, Instrument& instrument, LoadConfigFile loadConfigFile = {});
    ~OnlineScript();
    OnlineScript(const OnlineScript&) = delete;
    OnlineScript& operator=(const OnlineScript&) = delete;

    // Loads the script files of the data folder; a failure appends the code's text to `errors`
    // (when given), logs it and leaves the state cleared. With `apply` the module setups go to
    // the instrument and "scriptEx.cfg" is read.
    bool Load(std::vector<std::wstring>* errors, bool apply);
    bool Reload() { return Load(nullptr, true); }
    void Clear();
    // Every module setup to the instrument in slot order; their number.
    std::size_t ApplyModuleSetups();
    // Whether the channels (or speed inputs) of a measurement are enabled in the script; a
    // channel whose slot has no group in the script counts as enabled.
    bool ChannelsEnabled(const MeasSettings& settings) const;
    // Disables a measurement whose channels are not enabled.
    void CheckMeasChannels(MeasDefinition& definition) const;

    bool IsLoaded() const { return m_loaded; }
    const TarvelScript& Script() const { return m_script; }
    TarvelScript& Script() { return m_script; }
    const std::vector<ChannelGroupSettings>& ModuleSetups() const { return m_moduleSetups; }
    const std::wstring& TarvelSetName() const { return m_tarvelSetName; }
    // Point id → the Tarvel set name, for the engine; null when no Tarvel points were read.
    std::shared_ptr<const PointNameMap> PointNames() const { return m_pointNames; }
    const TarvelDefinitions* Definitions() const { return m_tarvelDefinitions.get(); }
    // The measuring interval of the script (seconds).
    std::uint32_t MeasuringInterval() const { return m_script.headerWord; }

private:
    // 0, or 25 read error, 26 cannot open, 27 not a valid document.
    int ReadTarvelDefinitions(const std::wstring& path, TarvelDefinitions& definitions);
    void ReadTarvelFile();
    void BuildModuleSetups();
    void LogChannels() const;
    void CheckAllChannels();
    // The script's channel group of a slot, or null.
    const TarvelChannelGroup* GroupOf(std::size_t slot) const;

    std::wstring m_dataFolder;
    Instrument& m_instrument;
    LoadConfigFile m_loadConfigFile;

    bool m_loaded = false;
    TarvelScript m_script;
    std::vector<ChannelGroupSettings> m_moduleSetups;
    std::wstring m_tarvelSetName;
    std::shared_ptr<PointNameMap> m_pointNames;
    std::unique_ptr<TarvelDefinitions> m_tarvelDefinitions;
    // Result of the script file while loading.
    int m_result = 0;
};

}  // namespace k6120
