#pragma once

#include "instrument/Config.hpp"
#include "instrument/ConfigRecords.hpp"
#include "instrument/InstrumentConfigRecords.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "utils/Hook.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct InstrumentHooks;

// A setting stored under its own name as a value text: the parameters of [SPEC SETTINGS]. The
// owner of the global spectrum settings record registers its eight parameters through this.
class ConfigParam {
public:
    virtual ~ConfigParam() = default;
    virtual std::wstring GetName() const = 0;
    virtual std::wstring GetValueText() const = 0;
    // Throws when the text is refused.
    virtual void SetFromText(const std::wstring& text) = 0;
    virtual void ResetToDefault() = 0;
};

// The configuration object: the base file "KM7.cfg", the profiles folder, the current file and
// its document, and every setting that the file fills besides InstrumentGlobals (which lives in
// `globals`). Loading reads the sections in a fixed order; saving writes them back. Used on the
// user-interface thread only; no locks.
class InstrumentConfig {
public:
    InstrumentConfig();

    // ---- files -----------------------------------------------------------------------------
    // Once at start: opens (creating or converting) the base file, reads [PROFILE] "name" and
    // writes it back. When the base file can be neither converted nor created, both paths are
    // cleared and the document is empty.
    bool Init(const std::wstring& baseFile, const std::wstring& profilesFolder);
    // Makes `path` the current file with a fresh document; a file in UTF-8 or UTF-16BE is
    // rewritten as UTF-16LE with the mark, a missing one created holding only the mark. False
    // only when the path is not empty and that fails.
    bool Open(const std::wstring& path);
    // Every section in the load order; with `reset` each group first takes its factory defaults.
    void Load(bool reset);
    // Reads all settings from another file (when it exists), then returns to the current file.
    void LoadFile(const std::wstring& path, bool reset);
    // Reads the profile with factory defaults for what it lacks and saves everything into the
    // base file. No name: every setting takes its factory default.
    bool SelectProfile(const std::wstring& name);
    std::wstring GetProfilePath(const std::wstring& name) const;
    std::shared_ptr<Tools::Config> GetCurrentFile() const { return m_config; }
    // The one-time override ("km7ex.cfg"): loaded over the settings, saved into the base file,
    // then deleted. Kept when the save fails, so that its values are not lost. True when applied.
    bool ApplyOverrideFile(const std::wstring& path);

    const std::wstring& GetProfileName() const { return m_profileName; }
    const std::wstring& GetProfilesFolder() const { return m_profilesFolder; }
    const std::wstring& GetBaseFile() const { return m_baseFile; }
    const std::wstring& GetCurrentFileName() const { return m_currentFile; }
    bool IsWriteThrough() const { return m_writeThrough; }
    void SetWriteThrough(bool on) { m_writeThrough = on; }

    // ---- loading, one group each ------------------------------------------------------------
    void LoadGlobals(bool reset);   // [globals] "minimal coherence" to "dB refs"
    void LoadGlobals2(bool reset);  // [globals] "modul offset" to "battery show status", [SPEC EVALUATION]
    void LoadRecordSource();
    void LoadKeyShortcuts(bool reset);
    void LoadBalancerUnits(bool reset);
    void LoadInstrument();
    void LoadLog();
    void LoadAcChannels(bool reset);
    void LoadMachineSettings(bool reset);
    void LoadBearings(bool reset);
    void LoadDcChannels(bool reset);
    void LoadTachos(bool reset);
    void LoadMeasSettings(bool reset);
    void LoadSpecSettings(bool reset);
    void LoadRunupGlobals();
    void LoadRecentBearings();
    void LoadVerdix(bool reset);
    void LoadLubri(bool reset);
    void LoadMultiplexer();
    void LoadPhaseShiftFrequencies();
    void LoadSpeedCheck(bool reset);
    void LoadWavExport(bool reset);
    void LoadUltrasound(bool reset);
    void LoadIrCamera(bool reset);
    void LoadStethoscope();
    void LoadMca(bool reset);
    void LoadLongTermAvg();
    // Outside Load: the screen layout (then written back), the bump test, the battery levels
    // (then written back).
    void LoadLayout();
    void LoadBumpTest(bool reset);
    void LoadBatteryLevels();

    // ---- saving ----------------------------------------------------------------------------
    // Every setting that Load reads, written into the current file, then the file saved once.
    // False when the file could not be written.
    bool Save();
    void SaveGlobals();
    void SaveGlobalsFirstHalf();
    void SaveLayout();
    void SaveProfileName();
    void SaveBatteryLevels();
    void SaveBumpTest();
    void SaveAcChannels();
    void SaveDcChannels();
    void SaveMca();
    void SaveStethoscope();
    // The instrument's brand changed to `newCode`: a code 1..6 other than `oldCode` sets "angles
    // counting" by the brand rule and saves the first half of [globals].
    void OnBrandChanged(int oldCode, int newCode);

    // ---- typed getters (the path is not used: values come from the current file) -------------
    bool GetBool(const std::wstring& section, const std::wstring& key, bool def, const std::wstring& path = {}) const;
    int GetInt(const std::wstring& section, const std::wstring& key, int def, const std::wstring& path = {}) const;
    float GetFloat(const std::wstring& section, const std::wstring& key, float def, const std::wstring& path = {}) const;
    double GetDouble(const std::wstring& section, const std::wstring& key, double def, const std::wstring& path = {}) const;
    int GetEnum(const std::wstring& section, const std::wstring& key, int def, const std::wstring& path, int count) const;
    std::uint32_t GetColour(const std::wstring& section, const std::wstring& key, std::uint32_t def,
                            const std::wstring& path = {}) const;
    std::wstring GetString(const std::wstring& section, const std::wstring& key, const std::wstring& def,
                           const std::wstring& path = {}) const;
    // UTF-8 into a fixed buffer (at most size - 1 bytes and a zero); empty or missing copies the default.
    void GetText(const std::wstring& section, const std::wstring& key, char* buffer, std::size_t size,
                 const std::string& def, const std::wstring& path = {}) const;

    // ---- settings held here ------------------------------------------------------------------
    Tools::LogSettings log;
    Tools::InstrumentSettings instrument;
    Tools::RunupGlobals runupGlobals;
    Tools::VerdixSettings verdix;
    Tools::LubriSettings lubri;
    Tools::MultiplexerSettings multiplexer;
    Tools::SpeedCheckSettings speedCheck;
    Tools::WavExportSettings wavExport;
    Tools::UltrasoundSettings ultrasound;
    Tools::IrCameraSettings irCamera;
    Tools::StethoscopeSettings stethoscope;
    Tools::McaSettings mca;
    Tools::LongTermAvgSettings longTermAvg;
    Tools::BumpTestSettings bumpTest;
    Tools::BatteryLevels batteryLevels;
    Tools::LayoutKeys layout;

    // ---- seams -------------------------------------------------------------------------------
    // The instrument's records; by default those of the instrument's module slots (InstrumentRecords).
    void SetRecords(std::shared_ptr<InstrumentConfigRecords> records);
    InstrumentConfigRecords& GetRecords() { return *m_records; }
    // The eight parameters of [SPEC SETTINGS] ("detect", "metric x", ...), in field order.
    void SetSpecSettingsParams(std::vector<std::shared_ptr<ConfigParam>> params) { m_specSettings = std::move(params); }
    // [ONLINE] is read and written only by the online program.
    void SetOnlineSection(bool on) { m_onlineSection = on; }
    // Called by LoadLayout with the layout keys read, to compute the screen layout.
    static utils::Hook<void(const Tools::LayoutKeys&)> ApplyLayout;

    // The instrument's questions to the configuration: "virtual use window", the multiplexer's
    // "port" and "dc and tacho multiplexed", the interface style, and a brand change (which sets
    // "angles counting" and saves). The start-up adds them to the hooks it gives the instrument.
    void FillInstrumentHooks(InstrumentHooks& hooks);

    // Counts of the numbered sections, by the instrument's counts and the multiplexer switch.
    int AcChannelCount() const;
    int DcChannelCount() const;
    int TachoCount() const;

private:
    bool IsBaseFile() const { return !m_baseFile.empty() && m_currentFile == m_baseFile; }
    // Saves the document when writing through.
    void Commit();
    bool SaveDocument();
    void WriteGlobalsFirstHalf();
    void WriteGlobalsSecondHalf();
    void WriteAll();

    std::wstring m_profileName;
    std::wstring m_profilesFolder;
    std::wstring m_baseFile;
    std::wstring m_currentFile;
    std::shared_ptr<Tools::Config> m_config;
    bool m_writeThrough = true;
    bool m_onlineSection = false;
    std::shared_ptr<InstrumentConfigRecords> m_records;
    std::vector<std::shared_ptr<ConfigParam>> m_specSettings;
};

extern InstrumentConfig instrumentConfig;
