#include "instrument/InstrumentConfig.hpp"

#include "utils/Logger.hpp"

using namespace Tools;

namespace {

// Writes through, then restores the caller's write-through setting.
class WriteThroughPause {
public:
    explicit WriteThroughPause(InstrumentConfig& config) : m_config(config), m_was(config.IsWriteThrough())
    {
        m_config.SetWriteThrough(false);
    }
    ~WriteThroughPause() { m_config.SetWriteThrough(m_was); }
    WriteThroughPause(const WriteThroughPause&) = delete;
    WriteThroughPause& operator=(const WriteThroughPause&) = delete;

private:
    InstrumentConfig& m_config;
    bool m_was;
};

}  // namespace

bool InstrumentConfig::SaveDocument()
{
    if (!m_config || m_config->GetPath().empty()) {
        return false;
    }
    return m_config->Save();
}

void InstrumentConfig::Commit()
{
    if (m_writeThrough) {
        SaveDocument();
    }
}

void InstrumentConfig::WriteGlobalsFirstHalf()
{
    WriteKeys(*m_config, SECTION_GLOBALS, GlobalsFirstHalfKeyTable(), globals);
}

void InstrumentConfig::WriteGlobalsSecondHalf()
{
    WriteKeys(*m_config, SECTION_GLOBALS, GlobalsSecondHalfKeyTable(), globals);
    WriteKeys(*m_config, SECTION_SPEC_EVALUATION, SpecEvaluationKeyTable(), globals);
    if (m_onlineSection) {
        WriteKeys(*m_config, SECTION_ONLINE, OnlineKeyTable(), globals);
    }
}

void InstrumentConfig::WriteAll()
{
    WriteGlobalsFirstHalf();
    WriteGlobalsSecondHalf();
    WriteKeys(*m_config, SECTION_INSTRUMENT, InstrumentKeyTable(), instrument);
    m_config->SetValue(SECTION_LOG, KEY_LOG_LEVEL, std::to_wstring(appLog.GetLevel()));
    WriteKeys(*m_config, SECTION_LOG, LogKeyTable(), log);
    SaveAcChannels();
    for (int n = 0; n < AcChannelCount(); ++n) {
        WriteKeys(*m_config, NumberedSection(SECTION_MACHINE_SETTINGS, n + 1), MachineKeyTable(),
                  m_records->GetMachineSettings(n));
        WriteKeys(*m_config, NumberedSection(SECTION_BEARING, n + 1), BearingKeyTable(), m_records->GetBearing(n));
    }
    SaveDcChannels();
    for (int n = 0; n < TachoCount(); ++n) {
        WriteKeys(*m_config, NumberedSection(SECTION_TACHO_SENSOR, n + 1), TachoKeyTable(),
                  m_records->GetTacho(n).value_or(TachoKeys{}));
    }
    const MeasSettingsKeys factory = m_records->DefaultMeasSettings();
    for (int m = 0; m < m_records->GetModuleCount(); ++m) {
        WriteKeys(*m_config, MeasSettingsSection(m), MeasSettingsKeyTable(), m_records->GetModuleSetup(m).value_or(factory));
    }
    m_config->SetValue(SECTION_GLOBALS, KEY_RECORD, globals.recordSource.empty() ? L"live" : globals.recordSource);
    m_config->SetSection(SECTION_SPEC_SETTINGS);
    m_config->WriteParams(m_specSettings);
    WriteKeys(*m_config, SECTION_RUNUP_GLOBALS, RunupGlobalsKeyTable(), runupGlobals);
    if (IsBaseFile()) {
        // Slots beyond the list get an empty type, which the loading skips.
        const std::vector<BearingKeys> recent = m_records->GetRecentBearings();
        for (int n = 0; n < RECENT_BEARINGS; ++n) {
            const BearingKeys entry = n < static_cast<int>(recent.size()) ? recent[n] : BearingKeys{};
            WriteKeys(*m_config, NumberedSection(SECTION_BEARING_RECENT, n + 1), RecentBearingKeyTable(), entry);
        }
    }
    WriteKeys(*m_config, SECTION_VERDIX, VerdixKeyTable(), verdix);
    WriteKeys(*m_config, SECTION_LUBRI, LubriKeyTable(), lubri);
    WriteKeys(*m_config, SECTION_BALANCER, BalancerUnitsKeyTable(), globals.balancerUnits);
    WriteKeys(*m_config, SECTION_MULTIPLEXER, MultiplexerKeyTable(), multiplexer);
    if (IsBaseFile()) {
        const std::vector<double> frequencies = m_records->GetPhaseShiftFrequencies();
        for (int n = 0; n < PHASE_SHIFT_FREQUENCIES; ++n) {
            const double f = n < static_cast<int>(frequencies.size()) ? frequencies[n] : 0.0;
            m_config->SetValue(SECTION_PHASE_SHIFT_FREQUENCIES, std::to_wstring(n + 1), ConfigReal(f));
        }
    }
    WriteKeys(*m_config, SECTION_SPEED_CHECK, SpeedCheckKeyTable(), speedCheck);
    WriteKeys(*m_config, SECTION_WAV_EXPORT, WavExportKeyTable(), wavExport);
    WriteKeys(*m_config, SECTION_ULTRASOUND, UltrasoundKeyTable(), ultrasound);
    WriteKeys(*m_config, SECTION_ULTRASOUND_SENSOR, SensorKeyTable(), ultrasound.sensor);
    WriteKeys(*m_config, SECTION_IR_CAMERA, IrCameraKeyTable(), irCamera);
    SaveStethoscope();
    for (int i = 0; i < SHORTCUT_COUNT; ++i) {
        m_config->SetValue(SECTION_SHORTCUTS, std::to_wstring(i + 1), std::to_wstring(globals.shortcuts[i]));
    }
    SaveMca();
    WriteKeys(*m_config, SECTION_LONG_TERM_AVG, LongTermAvgKeyTable(), longTermAvg);
}

bool InstrumentConfig::Save()
{
    if (!m_config) {
        return false;
    }
    {
        WriteThroughPause pause(*this);
        WriteAll();
    }
    if (!m_config->IsModified()) {
        return true;
    }
    return SaveDocument();
}

void InstrumentConfig::SaveGlobals()
{
    {
        WriteThroughPause pause(*this);
        WriteGlobalsFirstHalf();
        WriteGlobalsSecondHalf();
    }
    Commit();
}

void InstrumentConfig::SaveGlobalsFirstHalf()
{
    WriteGlobalsFirstHalf();
    Commit();
}

void InstrumentConfig::SaveLayout()
{
    WriteKeys(*m_config, SECTION_GLOBALS, LayoutKeyTable(), layout);
    Commit();
}

void InstrumentConfig::SaveProfileName()
{
    if (IsBaseFile() || m_baseFile.empty()) {
        m_config->SetValue(SECTION_PROFILE, KEY_PROFILE_NAME, m_profileName);
        Commit();
        return;
    }
    Config base(m_baseFile);
    base.SetValue(SECTION_PROFILE, KEY_PROFILE_NAME, m_profileName);
    base.Save();
}

void InstrumentConfig::SaveBatteryLevels()
{
    WriteKeys(*m_config, SECTION_BATTERY_LEVELS, BatteryLevelsKeyTable(), batteryLevels);
    Commit();
}

void InstrumentConfig::SaveBumpTest()
{
    WriteKeys(*m_config, SECTION_BUMP_TEST, BumpTestKeyTable(), bumpTest);
    Commit();
}

void InstrumentConfig::SaveAcChannels()
{
    for (int n = 0; n < AcChannelCount(); ++n) {
        WriteKeys(*m_config, NumberedSection(SECTION_SENSOR, n + 1), SensorKeyTable(),
                  m_records->GetAcChannel(n).value_or(SensorKeys{}));
    }
    Commit();
}

void InstrumentConfig::SaveDcChannels()
{
    for (int n = 0; n < DcChannelCount(); ++n) {
        WriteKeys(*m_config, NumberedSection(SECTION_SENSOR_DC, n + 1), DcChannelKeyTable(),
                  m_records->GetDcChannel(n).value_or(DcChannelKeys{}));
    }
    Commit();
}

void InstrumentConfig::SaveMca()
{
    WriteKeys(*m_config, SECTION_MCA, McaKeyTable(), mca);
    for (int n = 0; n < MCA_SENSORS; ++n) {
        WriteKeys(*m_config, NumberedSection(SECTION_MCA_SENSOR, n + 1), SensorKeyTable(), mca.sensors[n]);
    }
    Commit();
}

void InstrumentConfig::SaveStethoscope()
{
    WriteKeys(*m_config, SECTION_STETHOSCOPE, StethoscopeKeyTable(), stethoscope);
    Commit();
}

void InstrumentConfig::OnBrandChanged(int oldCode, int newCode)
{
    if (newCode < 1 || newCode > 6 || newCode == oldCode) {
        return;
    }
    globals.anglesCounting = InstrumentGlobals::AnglesCountingForBrand(newCode);
    SaveGlobalsFirstHalf();
}
