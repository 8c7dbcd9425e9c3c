#pragma once

#include "instrument/InstrumentConfigRecords.hpp"

// The configuration's view of the instrument's own records: counts, channel settings, machine
// classes, bearings and module set-ups come from the module slots of GetInstrument(), the
// recently used bearings and phase-shift frequencies from its recent lists. The channel fields
// that the file does not hold keep their values in the slots.
class InstrumentRecords : public InstrumentConfigRecords {
public:
    int GetModuleCount() const override;
    int GetModuleColumns() const override;
    int GetAcChannelsPerModule() const override;
    int GetDcChannelsPerModule() const override;

    std::optional<Tools::SensorKeys> GetAcChannel(int n) const override;
    void SetAcChannel(int n, const Tools::SensorKeys& keys) override;
    std::optional<Tools::DcChannelKeys> GetDcChannel(int n) const override;
    void SetDcChannel(int n, const Tools::DcChannelKeys& keys) override;
    std::optional<Tools::TachoKeys> GetTacho(int n) const override;
    void SetTacho(int n, const Tools::TachoKeys& keys) override;
    Tools::MachineKeys GetMachineSettings(int n) const override;
    void SetMachineSettings(int n, const Tools::MachineKeys& keys) override;
    Tools::BearingKeys GetBearing(int n) const override;
    void SetBearing(int n, const Tools::BearingKeys& keys) override;
    std::optional<Tools::MeasSettingsKeys> GetModuleSetup(int module) const override;
    void SetModuleSetup(int module, const Tools::MeasSettingsKeys& keys) override;
    // Those of a new channel group.
    Tools::MeasSettingsKeys DefaultMeasSettings() const override;

    std::vector<Tools::BearingKeys> GetRecentBearings() const override;
    void SetRecentBearings(const std::vector<Tools::BearingKeys>& list) override;
    std::vector<double> GetPhaseShiftFrequencies() const override;
    void SetPhaseShiftFrequencies(const std::vector<double>& list) override;
    std::optional<std::wstring> GetOpenRecordName() const override;
};
