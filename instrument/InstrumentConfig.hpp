#pragma once

#include "instrument/Config.hpp"
#include "instrument/ConfigRecords.hpp"
#include "instrument/InstrumentConfigRecords.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "utils/Hook.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

struct InstrumentHooks;

// Something the start found wrong with the configuration file and what it did about it, for the
// person at the instrument: the start-up logs it and the desktop program shows it in a box.
struct ConfigNotice {
    std::wstring heading;
    std::wstring message;
};

// Why the bytes of a configuration file are not one: "empty", "cut short" (half a mark, half a
// UTF-16 code unit) or "not text"; empty when they read. A last line without its line end (an
// editor's file) reads as it stands.
std::wstring ConfigFileDamage(std::span<const std::uint8_t> bytes);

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
    // First a base file that does not read (ConfigFileDamage, or no file to read) is moved aside
    // to the first free "<file>.damaged", "<file>.damaged01", … and "<file>.backup" takes its place when the backup reads; without a
    // readable backup the file starts anew with the factory settings. When the damaged file
    // cannot be moved aside or the backup cannot be copied, the damaged file keeps its name and
    // the run has no file (nothing is saved, the backup stays).
    // Each of these leaves a notice (TakeNotices). For the rest of the run after any of them the
    // saves of the base file leave "<file>.backup" as it is: it holds the user's settings.
    bool Init(const std::wstring& baseFile, const std::wstring& profilesFolder);
    // The notices of the base file's recovery not yet taken, oldest first.
    const std::vector<ConfigNotice>& GetNotices() const { return m_notices; }
    std::vector<ConfigNotice> TakeNotices();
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
    // Every operation does nothing while no file is open (false). With the auto-save flag set
    // (IsWriteThrough) it writes the image to the file once at its end (false when that write
    // failed); the operations it calls then only change the image.
    // Every setting, section by section, then the file once. The recently used bearings and the
    // phase-shift frequencies go only into the base file, never into a profile.
    bool Save();
    // [globals] general keys and screen geometry, [SPEC EVALUATION] (and [ONLINE] in the online program).
    bool SaveGlobals();
    // [globals] display, unit and route keys.
    bool SaveDisplayGlobals();
    bool SaveAllAcChannels();
    bool SaveMachineSettings();
    bool SaveBearings();
    // "sensorDC<n+1>" for DC channel n.
    bool SaveDcChannel(int n);
    bool SaveAllDcChannels();
    bool SaveTachoSensors();
    bool SaveModuleSettings();
    // [globals] "record": the open record's name, "live" without one; also the current record setting.
    bool SaveRecordSource();
    bool SaveSpecSettings();
    bool SaveRunupGlobals();
    // "BEARING RECENTLY USED <n>" for each list entry; the sections past the list are removed.
    bool SaveRecentBearings();
    bool SaveVerdix();
    bool SaveLubri();
    // The ultrasound app's dB limits and its sensor ("ULTRASOUND", "Ultrasound Sensor"), written
    // when the app changes them rather than only with the whole file at the program's end.
    bool SaveUltrasound();
    bool SaveBalancer();
    bool SaveSpeedCheck();
    bool SaveWavExport();
    bool SaveStethoscope();
    bool SaveShortcuts();
    bool SaveMca();
    bool SaveBumpTest();
    // These two change the image only; the next flushing save writes them.
    void SaveUiStyle();
    void SaveScreenGeometry();
    // Outside the whole save: the layout keys as read (after LoadLayout), the profile name into
    // the base file, the battery levels.
    void SaveLayout();
    void SaveProfileName();
    void SaveBatteryLevels();
    // The instrument's brand changed to `newCode`: a code 1..6 other than `oldCode` sets "angles
    // counting" by the brand rule and saves the display keys of [globals].
    void OnBrandChanged(int oldCode, int newCode);

    // ---- target file and profiles ------------------------------------------------------------
    // Re-reads the image from the target file.
    void Reload();
    // Makes `path` the target with a fresh image read from it (the old image writes itself when
    // released, if modified). False when the file is missing (nothing is created) or cannot be
    // converted to UTF-16LE; true for an empty path.
    bool SetFile(const std::wstring& path);
    // Stores the name and [PROFILE] "name" in the image.
    void SetProfileName(const std::wstring& name);
    // Writes every setting into the existing profile file "<profiles folder>/<name>.cfg", then
    // returns to the base file. False when the name is not a plain file name (empty, a path
    // separator, "..", a control character), when there is no profiles folder, when the profile
    // file does not exist (nothing is created) or when it could not be written.
    bool SaveToProfile(const std::wstring& name);
    bool SaveToCurrentProfile();
    // A name that stays inside the profiles folder: not empty, no "/" or "\", not "." or "..",
    // no ".." anywhere, no control characters.
    static bool IsValidProfileName(const std::wstring& name);

    // ---- typed setters: change the image only --------------------------------------------------
    void SetBool(const std::wstring& section, const std::wstring& key, bool value);      // "on"/"off"
    void SetColor(const std::wstring& section, const std::wstring& key, std::uint32_t colour);
    void SetDouble(const std::wstring& section, const std::wstring& key, double value);  // shortest exact
    void SetFloat(const std::wstring& section, const std::wstring& key, float value);
    void SetInt(const std::wstring& section, const std::wstring& key, int value);
    void SetUnsigned(const std::wstring& section, const std::wstring& key, std::uint32_t value);
    void SetString(const std::wstring& section, const std::wstring& key, const std::wstring& value);
    void SetUtf8String(const std::wstring& section, const std::wstring& key, const std::string& utf8);
    // prefix + "UnitId", "Prefix", "UserUnit", "UserUnit Code Page"; batched like a save.
    void WriteUnit(const k6120::Unit& unit, const std::wstring& section, const std::wstring& prefix);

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
    std::uint32_t GetUnsigned(const std::wstring& section, const std::wstring& key, std::uint32_t def) const;
    std::uint32_t GetColor(const std::wstring& section, const std::wstring& key, std::uint32_t def) const
    {
        return GetColour(section, key, def);
    }
    // 0..count-1; a number outside gives 0 (not the default), no number the default.
    int GetIndex(const std::wstring& section, const std::wstring& key, int def, int count) const
    {
        return GetEnum(section, key, def, {}, count);
    }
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
    // The eight parameters of [SPEC SETTINGS] ("detect", "metric x", ...) in the file's order; by
    // default those of the graph template, globalGraphProperties.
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
    // Init's first step; false when the run must go on without a file.
    bool RecoverBaseFile(const std::wstring& baseFile);
    // Saves the document when writing through.
    void Commit();
    bool SaveDocument();
    // Runs `write` with the auto-save flag cleared, then writes the file once when it was set.
    template <class F>
    bool Batched(F&& write);
    void WriteGlobalsGeneral();
    void WriteScreenGeometry();
    void WriteSpecEvaluation();
    void WriteDisplayGlobals();
    void WritePhaseShiftFrequencies();

    std::wstring m_profileName;
    std::wstring m_profilesFolder;
    std::wstring m_baseFile;
    std::wstring m_currentFile;
    std::shared_ptr<Tools::Config> m_config;
    bool m_writeThrough = true;
    bool m_onlineSection = false;
    std::shared_ptr<InstrumentConfigRecords> m_records;
    std::vector<std::shared_ptr<ConfigParam>> m_specSettings;
    std::vector<ConfigNotice> m_notices;
    // Off once the base file did not read: its backup is then the user's last good settings.
    bool m_keepBaseBackup = true;
};

extern InstrumentConfig instrumentConfig;

// One key of a named INI file, read or written straight on disc without the global image. The
// readers give the default for a missing, empty or unreadable value; the writers return false
// when the file could not be written.
std::string ReadProfileUtf8(const std::wstring& section, const std::wstring& key, std::size_t size,
                            const std::string& def, const std::wstring& file);
std::wstring ReadProfileText(const std::wstring& section, const std::wstring& key, const std::wstring& def,
                             const std::wstring& file);
// Only "on"/"true" and "off"/"false" (any case); "1" and "0" give the default.
bool ReadProfileBool(const std::wstring& section, const std::wstring& key, bool def, const std::wstring& file);
std::uint32_t ReadProfileColor(const std::wstring& section, const std::wstring& key, std::uint32_t def,
                               const std::wstring& file);
double ReadProfileDouble(const std::wstring& section, const std::wstring& key, double def, const std::wstring& file);
float ReadProfileFloat(const std::wstring& section, const std::wstring& key, float def, const std::wstring& file);
int ReadProfileInt(const std::wstring& section, const std::wstring& key, int def, const std::wstring& file);
// Outside 0..count-1 gives 0.
int ReadProfileIndex(const std::wstring& section, const std::wstring& key, int def, int count, const std::wstring& file);
int ReadProfileHex(const std::wstring& section, const std::wstring& key, int def, const std::wstring& file);
bool WriteProfileBool(const std::wstring& section, const std::wstring& key, bool value, const std::wstring& file);
bool WriteProfileColor(const std::wstring& section, const std::wstring& key, std::uint32_t colour,
                       const std::wstring& file);
// Doubles and floats in their shortest exact form.
bool WriteProfileDouble(const std::wstring& section, const std::wstring& key, double value, const std::wstring& file);
bool WriteProfileFloat(const std::wstring& section, const std::wstring& key, float value, const std::wstring& file);
bool WriteProfileInt(const std::wstring& section, const std::wstring& key, int value, const std::wstring& file);
bool WriteProfileHex(const std::wstring& section, const std::wstring& key, int value, const std::wstring& file);
bool WriteProfileUtf8(const std::wstring& section, const std::wstring& key, const std::string& utf8,
                      const std::wstring& file);

// A whole number from the text, or the default.
int ParseIntOr(const std::wstring& text, int def);
// [BATTERY LEVELS] "critical" and "shutdown" of the global image, read over the record's texts
// and written back, so that both keys exist; not flushed.
void EnsureBatteryLevels(Tools::BatteryLevels& levels);
