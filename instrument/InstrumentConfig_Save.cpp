/*
 * Carries the settings from memory into the configuration image and from there to the disc. Values
 * come from three places: the members of InstrumentConfig, the shared `globals`, and the
 * instrument's records, which are fetched through m_records at the moment of the save. Key tables
 * pair the fields with key names, and the writers put them into m_config section by section.
 * SaveDocument then writes the image to its file, normally once, when the outermost batch ends.
 * The operations near the end work without a batch and expect a document to be set.
 */
#include "instrument/InstrumentConfig.hpp"

#include "utils/Logger.hpp"

#include <string>

using namespace Tools;

// What each save operation writes, in the file's section order. Every operation is batched: with
// the auto-save flag set it writes the image to the file once at its end; the operations it calls
// see the flag cleared and only change the image.

namespace {

// Restores the caller's auto-save flag whatever happens in between.
class AutoSavePause {
public:
    // The flag is read in the initialiser list, before the body clears it; read afterwards, it
    // would give false and the batch would never write the file. The configuration is held by
    // reference and must outlive the pause.
    explicit AutoSavePause(InstrumentConfig& config) : m_config(config), m_was(config.IsWriteThrough())
    {
        m_config.SetWriteThrough(false);
    }
    // Restores what this pause found, not simply true. A pause nested in another one found false
    // and puts false back, so the outer batch stays paused until its own end. Being a destructor,
    // it also runs when a writer throws.
    ~AutoSavePause() { m_config.SetWriteThrough(m_was); }
    AutoSavePause(const AutoSavePause&) = delete;
    AutoSavePause& operator=(const AutoSavePause&) = delete;
    bool WasSet() const { return m_was; }

private:
    InstrumentConfig& m_config;
    bool m_was;
};

// The texts of "screen x" and "screen y" are numbers; one that is not stays as it is.
void WriteIntText(Config& config, const std::wstring& key, const std::wstring& text)
{
    if (const auto value = ParseConfigInt(text)) {
        config.Write(key, *value);
    } else {
        config.Write(key, text);
    }
}

}  // namespace

// False means that nothing reached the file: no document, a document without a path (as after a
// start that could create no base file), or a failed write.
bool InstrumentConfig::SaveDocument()
{
    if (!m_config || m_config->GetPath().empty()) {
        return false;
    }
    return m_config->Save();
}

// For the void operations that run outside a batch. They have no result to hand on, so the outcome
// of the write ends here.
void InstrumentConfig::Commit()
{
    if (m_writeThrough) {
        SaveDocument();
    }
}

// Returns false when no file is open or the final write failed. True with the auto-save flag off
// says only that the image was changed. When `write` throws, the flag is restored and the file is
// not written, though the image keeps the keys changed so far.
template <class F>
bool InstrumentConfig::Batched(F&& write)
{
    if (m_currentFile.empty() || !m_config) {
        return false;
    }
    bool flush = false;
    {
        // The inner block ends the pause before the file is written, so the caller's flag is back
        // in place whatever the write returns. The pause itself is gone by then, hence the
        // separate `flush`.
        AutoSavePause pause(*this);
        flush = pause.WasSet();
        write();
    }
    // Example: Save with the flag set gets flush = true here, while SaveGlobals called inside it
    // found the flag cleared, gets flush = false and returns true without touching the disc. The
    // whole save thus costs one file write.
    return flush ? SaveDocument() : true;
}

void InstrumentConfig::WriteUnit(const k6120::Unit& unit, const std::wstring& section, const std::wstring& prefix)
{
    Batched([&] { WriteUnitKeys(*m_config, section, prefix, unit); });
}

// ---- [globals] ---------------------------------------------------------------------------------

void InstrumentConfig::WriteGlobalsGeneral()
{
    // The list chooses which keys of the table are written here; a key added to the table must
    // also be named in a list like this one to be saved by this function.
    WriteNamedKeys(*m_config, SECTION_GLOBALS, GlobalsSecondHalfKeyTable(), globals,
                   {L"modul offset", L"dummy", L"ask save data", L"always all channels", L"use flash",
                    L"try external flash", L"show cursor", L"exit button", L"precision graph", L"precision status",
                    L"precision params", L"phase stability coef", L"minimum static height",
                    L"minimum dynamic height", L"band lines", L"band hz", L"obsolete project space",
                    L"obsolete project days", L"max update files", L"export question",
                    L"minimal meas count down graph", L"minimal meas count down global",
                    L"minimal sensor angles difference (sinus)", L"zero env lines", L"remeasuring",
                    L"virtual use window", L"virtual use standard bmp", L"virtual title", L"fast multiple channels",
                    L"enable speed check", L"enable change speed", L"txt export", L"open", L"floating avg",
                    L"pascal ref"});
    // These keys belong to the other half's table, so they need a call of their own between the
    // two for the second half.
    WriteNamedKeys(*m_config, SECTION_GLOBALS, GlobalsFirstHalfKeyTable(), globals,
                   {L"csv extension", L"csv trend files", L"csv in view unit"});
    WriteNamedKeys(*m_config, SECTION_GLOBALS, GlobalsSecondHalfKeyTable(), globals, {L"screenshot on battery"});
}

void InstrumentConfig::WriteScreenGeometry()
{
    // Through the image's current-section writers.
    m_config->SetSection(SECTION_GLOBALS);
    // Write is given only a key, so the section chosen above must stay selected through all these
    // lines. The values come from `layout`, which is filled by LoadLayout and not by Load; a save
    // made before that puts the record's initial values into the image.
    WriteIntText(*m_config, L"screen x", layout.screenX);
    WriteIntText(*m_config, L"screen y", layout.screenY);
    m_config->Write(L"screen width", layout.screenWidth);
    m_config->Write(L"screen height", layout.screenHeight);
    m_config->Write(L"side buttons tops", layout.sideButtonsTops);
    m_config->Write(L"bottom buttons lefts", layout.bottomButtonsLefts);
    m_config->Write(L"side buttons height", layout.sideButtonsHeight);
    m_config->Write(L"bottom buttons width", layout.bottomButtonsWidth);
    m_config->Write(L"bottom buttons height", layout.bottomButtonsHeight);
    m_config->Write(L"left buttons width", layout.leftButtonsWidth);
    m_config->Write(L"right buttons width", layout.rightButtonsWidth);
    m_config->Write(L"keyboard pen width", layout.keyboardPenWidth);
    m_config->Write(L"keyboard x", layout.keyboardX);
    m_config->Write(L"keyboard y", layout.keyboardY);
    m_config->Write(L"splited keyboard y", layout.splitedKeyboardY);
}

void InstrumentConfig::WriteSpecEvaluation()
{
    WriteKeys(*m_config, SECTION_SPEC_EVALUATION, SpecEvaluationKeyTable(), globals);
    // With the switch off, an [ONLINE] section already in the file is left as it stands.
    if (m_onlineSection) {
        WriteKeys(*m_config, SECTION_ONLINE, OnlineKeyTable(), globals);
    }
}

void InstrumentConfig::WriteDisplayGlobals()
{
    // "angles counting" is in this list, which OnBrandChanged relies on to get its new value
    // saved.
    WriteNamedKeys(*m_config, SECTION_GLOBALS, GlobalsFirstHalfKeyTable(), globals,
                   {L"minimal coherence", L"route graph visibility", L"small num visible", L"route save",
                    L"route forward", L"check route settings", L"check off route settings", L"units type",
                    L"stop if icp error", L"cascade spectra", L"date format", L"language",
                    L"dc hibernate timeout [min]", L"frequency unit", L"speed unit", L"utility freq", L"phase range",
                    L"show cursor values", L"align graphs", L"graph grid", L"color scheme", L"color scheme name",
                    L"button text color", L"cursor type", L"rec play speed", L"rec play start", L"wav encoding",
                    L"turn off display after [minutes]", L"angles counting", L"enable touchscreen",
                    L"ext usb def setup", L"dB refs"});
}

bool InstrumentConfig::SaveGlobals()
{
    return Batched([this] {
        WriteGlobalsGeneral();
        WriteScreenGeometry();
        WriteSpecEvaluation();
    });
}

bool InstrumentConfig::SaveDisplayGlobals()
{
    return Batched([this] { WriteDisplayGlobals(); });
}

void InstrumentConfig::SaveScreenGeometry()
{
    // The same condition as in Batched, tested here because this operation never flushes and so
    // needs no pause.
    if (!m_currentFile.empty() && m_config) {
        WriteScreenGeometry();
    }
}

void InstrumentConfig::SaveUiStyle()
{
    if (!m_currentFile.empty() && m_config) {
        m_config->SetSection(SECTION_GLOBALS);
        m_config->Write(L"facelift", layout.facelift);
        m_config->Write(L"use right buttons", layout.useRightButtons);
    }
}

// ---- channels ------------------------------------------------------------------------------------

bool InstrumentConfig::SaveAllAcChannels()
{
    return Batched([this] {
        for (int n = 0; n < AcChannelCount(); ++n) {
            // A channel without a record is skipped and its section keeps the keys it had. Records
            // count from 0 and sections from 1, so channel 0 goes into section number 1.
            if (const auto keys = m_records->GetAcChannel(n)) {
                WriteKeys(*m_config, NumberedSection(SECTION_SENSOR, n + 1), SensorKeyTable(), *keys);
            }
        }
    });
}

bool InstrumentConfig::SaveMachineSettings()
{
    return Batched([this] {
        for (int n = 0; n < AcChannelCount(); ++n) {
            // Machine settings, like the bearings below, are returned without an optional, so a
            // section is written for each AC channel, even one whose record was never set.
            WriteKeys(*m_config, NumberedSection(SECTION_MACHINE_SETTINGS, n + 1), MachineKeyTable(),
                      m_records->GetMachineSettings(n));
        }
    });
}

bool InstrumentConfig::SaveBearings()
{
    return Batched([this] {
        for (int n = 0; n < AcChannelCount(); ++n) {
            WriteKeys(*m_config, NumberedSection(SECTION_BEARING, n + 1), BearingKeyTable(), m_records->GetBearing(n));
        }
    });
}

bool InstrumentConfig::SaveDcChannel(int n)
{
    return Batched([this, n] {
        // Without a record for n nothing changes in the image, yet the result is still that of the
        // batch, so true does not prove that the channel exists.
        if (const auto keys = m_records->GetDcChannel(n)) {
            WriteKeys(*m_config, NumberedSection(SECTION_SENSOR_DC, n + 1), DcChannelKeyTable(), *keys);
        }
    });
}

bool InstrumentConfig::SaveAllDcChannels()
{
    return Batched([this] {
        for (int n = 0; n < DcChannelCount(); ++n) {
            // A batch inside a batch: the flag is already cleared, so the channels do not each
            // write the file.
            SaveDcChannel(n);
        }
    });
}

bool InstrumentConfig::SaveTachoSensors()
{
    return Batched([this] {
        for (int n = 0; n < TachoCount(); ++n) {
            if (const auto keys = m_records->GetTacho(n)) {
                WriteKeys(*m_config, NumberedSection(SECTION_TACHO_SENSOR, n + 1), TachoKeyTable(), *keys);
            }
        }
    });
}

bool InstrumentConfig::SaveModuleSettings()
{
    return Batched([this] {
        for (int m = 0; m < m_records->GetModuleCount(); ++m) {
            if (const auto keys = m_records->GetModuleSetup(m)) {
                // The module index is passed as it is, without the + 1 of the channel sections.
                // Only the keys named here are written; others in the table keep their value in
                // the file.
                WriteNamedKeys(*m_config, MeasSettingsSection(m), MeasSettingsKeyTable(), *keys,
                               {L"trig", L"TrigMode", L"pretrig", L"treshold_level", L"treshold_chanel",
                                L"use ampl tacho", L"ampl tacho hysteresis", L"RunupMode", L"RunupSpeed", L"RunupTime",
                                L"runup min speed [Hz]", L"runup max speed [Hz]", L"neg averaging",
                                L"settling prolongation", KEY_SPEED_SOURCE, L"save stream speed", L"route trig mode",
                                L"mpx interval [seconds]", L"wait trig timeout [seconds]",
                                L"mpx wait trig timeout [seconds]", L"diameter"});
            }
        }
    });
}

// ---- other sections ------------------------------------------------------------------------------

bool InstrumentConfig::SaveRecordSource()
{
    return Batched([this] {
        const std::optional<std::wstring> open = m_records->GetOpenRecordName();
        // The setting in memory is changed along with the image, so the two agree. The choice
        // depends on whether a record is open, not on its name: an open record with an empty name
        // is stored as empty, not as "live".
        globals.recordSource = open ? *open : std::wstring(L"live");
        m_config->SetValue(SECTION_GLOBALS, KEY_RECORD, globals.recordSource);
    });
}

bool InstrumentConfig::SaveSpecSettings()
{
    return Batched([this] {
        // WriteParams takes no section, so it must be selected first.
        m_config->SetSection(SECTION_SPEC_SETTINGS);
        m_config->WriteParams(m_specSettings);
    });
}

bool InstrumentConfig::SaveRunupGlobals()
{
    return Batched([this] { WriteKeys(*m_config, SECTION_RUNUP_GLOBALS, RunupGlobalsKeyTable(), runupGlobals); });
}

bool InstrumentConfig::SaveRecentBearings()
{
    return Batched([this] {
        const std::vector<BearingKeys> recent = m_records->GetRecentBearings();
        // The list is oldest first, so section 1 holds the oldest entry. The limit keeps the
        // numbers within the range that the second loop clears.
        const int count = std::min(static_cast<int>(recent.size()), RECENT_BEARINGS);
        for (int n = 0; n < count; ++n) {
            WriteKeys(*m_config, NumberedSection(SECTION_BEARING_RECENT, n + 1), RecentBearingKeyTable(),
                      recent[static_cast<size_t>(n)]);
        }
        // Entries the list no longer holds go with their sections.
        for (int n = count + 1; n <= RECENT_BEARINGS; ++n) {
            // With three entries, the loop above wrote sections 1 to 3 and this one removes 4 up
            // to RECENT_BEARINGS. Without it a shortened list would leave its old entries in the
            // file.
            m_config->RemoveSection(NumberedSection(SECTION_BEARING_RECENT, n));
        }
    });
}

bool InstrumentConfig::SaveVerdix()
{
    return Batched([this] { WriteKeys(*m_config, SECTION_VERDIX, VerdixKeyTable(), verdix); });
}

bool InstrumentConfig::SaveLubri()
{
    return Batched([this] { WriteKeys(*m_config, SECTION_LUBRI, LubriKeyTable(), lubri); });
}

bool InstrumentConfig::SaveUltrasound()
{
    return Batched([this] {
        WriteKeys(*m_config, SECTION_ULTRASOUND, UltrasoundKeyTable(), ultrasound);
        // The sensor has the same keys as an AC channel but a section of its own.
        WriteKeys(*m_config, SECTION_ULTRASOUND_SENSOR, SensorKeyTable(), ultrasound.sensor);
    });
}

bool InstrumentConfig::SaveBalancer()
{
    return Batched([this] { WriteKeys(*m_config, SECTION_BALANCER, BalancerUnitsKeyTable(), globals.balancerUnits); });
}

void InstrumentConfig::WritePhaseShiftFrequencies()
{
    // The section holds exactly the list: keys "1".."n", nothing else.
    const std::vector<double> frequencies = m_records->GetPhaseShiftFrequencies();
    // Keys are collected first and removed afterwards, because removing them inside the loop would
    // change the entries being walked.
    std::vector<std::wstring> stale;
    if (m_config->HasSection(SECTION_PHASE_SHIFT_FREQUENCIES)) {
        for (const auto& [key, value] : m_config->GetSection(SECTION_PHASE_SHIFT_FREQUENCIES).Entries()) {
            const auto position = ParseConfigInt(key);
            // A key stays only if it is the plain spelling of a position in the list. With three
            // frequencies "2" stays, while "0", "4", "02" and "abc" go; comparing the text again
            // is what catches "02", which could otherwise pass as 2.
            if (!position || std::to_wstring(*position) != key || *position < 1 ||
                *position > static_cast<int>(frequencies.size())) {
                stale.push_back(key);
            }
        }
    }
    for (const std::wstring& key : stale) {
        m_config->RemoveKey(SECTION_PHASE_SHIFT_FREQUENCIES, key);
    }
    for (size_t n = 0; n < frequencies.size(); ++n) {
        // Index 0 becomes key "1". Keys that survived the removal are overwritten, and with an
        // empty list the section ends up without keys.
        m_config->SetValue(SECTION_PHASE_SHIFT_FREQUENCIES, std::to_wstring(n + 1), ConfigReal(frequencies[n]));
    }
}

bool InstrumentConfig::SaveSpeedCheck()
{
    return Batched([this] { WriteKeys(*m_config, SECTION_SPEED_CHECK, SpeedCheckKeyTable(), speedCheck); });
}

bool InstrumentConfig::SaveWavExport()
{
    return Batched([this] { WriteKeys(*m_config, SECTION_WAV_EXPORT, WavExportKeyTable(), wavExport); });
}

bool InstrumentConfig::SaveStethoscope()
{
    return Batched([this] { WriteKeys(*m_config, SECTION_STETHOSCOPE, StethoscopeKeyTable(), stethoscope); });
}

bool InstrumentConfig::SaveShortcuts()
{
    return Batched([this] {
        for (int i = 0; i < SHORTCUT_COUNT; ++i) {
            // Shortcuts are stored as numbers under the keys "1" to SHORTCUT_COUNT, one above
            // their index.
            m_config->SetValue(SECTION_SHORTCUTS, std::to_wstring(i + 1), std::to_wstring(globals.shortcuts[i]));
        }
    });
}

bool InstrumentConfig::SaveMca()
{
    return Batched([this] {
        WriteKeys(*m_config, SECTION_MCA, McaKeyTable(), mca);
        for (int n = 0; n < MCA_SENSORS; ++n) {
            WriteKeys(*m_config, NumberedSection(SECTION_MCA_SENSOR, n + 1), SensorKeyTable(), mca.sensors[n]);
        }
    });
}

bool InstrumentConfig::SaveBumpTest()
{
    // Not part of Save, so a changed bump test needs this call to reach the image.
    return Batched([this] { WriteKeys(*m_config, SECTION_BUMP_TEST, BumpTestKeyTable(), bumpTest); });
}

// ---- the whole configuration ---------------------------------------------------------------------

bool InstrumentConfig::Save()
{
    return Batched([this] {
        // The results of the nested operations can be dropped: inside the batch they would be
        // false only when no file is open, and that has been checked already.
        SaveGlobals();
        SaveDisplayGlobals();
        WriteKeys(*m_config, SECTION_INSTRUMENT, InstrumentKeyTable(), instrument);
        // The level is taken from the running logger, not from the `log` record, so a level
        // changed during the run is what gets saved.
        m_config->SetValue(SECTION_LOG, KEY_LOG_LEVEL, std::to_wstring(appLog.GetLevel()));
        // "log density" and "dump results" are read, never written: a value set in the file
        // stays as it is.
        WriteNamedKeys(*m_config, SECTION_LOG, LogKeyTable(), log,
                       {L"use sending logs", L"log data heads", L"log data", L"log opc saves", L"log loops",
                        L"log loops files", L"log loops lines", L"log alive"});
        SaveAllAcChannels();
        SaveMachineSettings();
        SaveBearings();
        SaveAllDcChannels();
        SaveTachoSensors();
        SaveModuleSettings();
        SaveRecordSource();
        SaveSpecSettings();
        SaveRunupGlobals();
        // The recent lists belong to the base file; a profile never takes them.
        if (IsBaseFile()) {
            SaveRecentBearings();
        }
        SaveVerdix();
        SaveLubri();
        SaveBalancer();
        WriteKeys(*m_config, SECTION_MULTIPLEXER, MultiplexerKeyTable(), multiplexer);
        // IsBaseFile compares the path texts exactly, so the same file opened under another
        // spelling counts as a profile. It is also false while no base file is set.
        if (IsBaseFile()) {
            WritePhaseShiftFrequencies();
        }
        SaveSpeedCheck();
        SaveWavExport();
        SaveUltrasound();
        WriteKeys(*m_config, SECTION_IR_CAMERA, IrCameraKeyTable(), irCamera);
        SaveStethoscope();
        SaveShortcuts();
        SaveMca();
    });
}

// ---- outside the whole save ------------------------------------------------------------------------

void InstrumentConfig::SaveLayout()
{
    // Needs a document, since m_config is used without a check. If that document has no path, the
    // image changes but Commit writes nothing.
    WriteKeys(*m_config, SECTION_GLOBALS, LayoutKeyTable(), layout);
    Commit();
}

void InstrumentConfig::SaveProfileName()
{
    // The name belongs to the base file. When that is the current file, or none is set, the
    // current image takes it.
    if (IsBaseFile() || m_baseFile.empty()) {
        m_config->SetValue(SECTION_PROFILE, KEY_PROFILE_NAME, m_profileName);
        Commit();
        return;
    }
    // A profile is the current file, so the base file is opened beside it; the name would
    // otherwise land in the profile. It is saved at once, whatever the auto-save flag says, and
    // m_config stays on the profile.
    Config base(m_baseFile);
    base.SetValue(SECTION_PROFILE, KEY_PROFILE_NAME, m_profileName);
    base.Save();
}

void InstrumentConfig::SaveBatteryLevels()
{
    WriteKeys(*m_config, SECTION_BATTERY_LEVELS, BatteryLevelsKeyTable(), batteryLevels);
    Commit();
}

void InstrumentConfig::OnBrandChanged(int oldCode, int newCode)
{
    // An unchanged code must not go further, or it would overwrite an "angles counting" the user
    // chose. From 2 to 2 or from 2 to 7 nothing happens; from 0 to 3 the rule applies, since the
    // old code is not checked for its range.
    if (newCode < 1 || newCode > 6 || newCode == oldCode) {
        return;
    }
    globals.anglesCounting = InstrumentGlobals::AnglesCountingForBrand(newCode);
    // Writes the whole group of display keys, not just the changed one, and flushes only with the
    // auto-save flag set.
    SaveDisplayGlobals();
}
