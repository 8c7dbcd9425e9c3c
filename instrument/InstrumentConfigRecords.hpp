#pragma once

#include "instrument/ConfigRecords.hpp"

#include <map>
#include <memory>
#include <optional>
#include <vector>

// What the configuration exchanges with the instrument: its channel counts and the
// records kept in its module slots (sensors, DC channels, tacho inputs, machine settings,
// bearings, module set-ups, recently used lists), in their configuration key images.
// InstrumentRecords (the instrument's own records) is the configuration's default; tests use the
// in-memory InstrumentRecordStore.
class InstrumentConfigRecords {
public:
    virtual ~InstrumentConfigRecords() = default;

    virtual int GetModuleCount() const = 0;
    virtual int GetModuleColumns() const = 0;
    virtual int GetAcChannelsPerModule() const = 0;
    virtual int GetDcChannelsPerModule() const = 0;

    // Channel n from 0 in the instrument's numbering; nullopt when it keeps none for that number.
    virtual std::optional<Tools::SensorKeys> GetAcChannel(int n) const = 0;
    virtual void SetAcChannel(int n, const Tools::SensorKeys& keys) = 0;
    virtual std::optional<Tools::DcChannelKeys> GetDcChannel(int n) const = 0;
    virtual void SetDcChannel(int n, const Tools::DcChannelKeys& keys) = 0;
    virtual std::optional<Tools::TachoKeys> GetTacho(int n) const = 0;
    virtual void SetTacho(int n, const Tools::TachoKeys& keys) = 0;
    virtual Tools::MachineKeys GetMachineSettings(int n) const = 0;
    virtual void SetMachineSettings(int n, const Tools::MachineKeys& keys) = 0;
    virtual Tools::BearingKeys GetBearing(int n) const = 0;
    virtual void SetBearing(int n, const Tools::BearingKeys& keys) = 0;
    // The module set-up of "meas settings"; the default is a new module set-up's.
    virtual std::optional<Tools::MeasSettingsKeys> GetModuleSetup(int module) const = 0;
    virtual void SetModuleSetup(int module, const Tools::MeasSettingsKeys& keys) = 0;
    virtual Tools::MeasSettingsKeys DefaultMeasSettings() const = 0;

    // Oldest first.
    virtual std::vector<Tools::BearingKeys> GetRecentBearings() const = 0;
    virtual void SetRecentBearings(const std::vector<Tools::BearingKeys>& list) = 0;
    virtual std::vector<double> GetPhaseShiftFrequencies() const = 0;
    virtual void SetPhaseShiftFrequencies(const std::vector<double>& list) = 0;
    // The name of the record a record module has open; nullopt when none is.
    virtual std::optional<std::wstring> GetOpenRecordName() const = 0;
};

// The records kept in memory, with counts set by the owner (default: one module of four AC
// channels, four DC channels, one column).
class InstrumentRecordStore : public InstrumentConfigRecords {
public:
    int moduleCount = 1;
    int moduleColumns = 1;
    int acChannelsPerModule = 4;
    int dcChannelsPerModule = 4;
    Tools::MeasSettingsKeys defaultMeasSettings;

    std::map<int, Tools::SensorKeys> acChannels;
    std::map<int, Tools::DcChannelKeys> dcChannels;
    std::map<int, Tools::TachoKeys> tachos;
    std::map<int, Tools::MachineKeys> machines;
    std::map<int, Tools::BearingKeys> bearings;
    std::map<int, Tools::MeasSettingsKeys> moduleSetups;
    std::vector<Tools::BearingKeys> recentBearings;
    std::vector<double> phaseShiftFrequencies;
    std::optional<std::wstring> openRecordName;

    int GetModuleCount() const override { return moduleCount; }
    int GetModuleColumns() const override { return moduleColumns; }
    int GetAcChannelsPerModule() const override { return acChannelsPerModule; }
    int GetDcChannelsPerModule() const override { return dcChannelsPerModule; }
    std::optional<Tools::SensorKeys> GetAcChannel(int n) const override { return Find(acChannels, n); }
    void SetAcChannel(int n, const Tools::SensorKeys& keys) override { acChannels[n] = keys; }
    std::optional<Tools::DcChannelKeys> GetDcChannel(int n) const override { return Find(dcChannels, n); }
    void SetDcChannel(int n, const Tools::DcChannelKeys& keys) override { dcChannels[n] = keys; }
    std::optional<Tools::TachoKeys> GetTacho(int n) const override { return Find(tachos, n); }
    void SetTacho(int n, const Tools::TachoKeys& keys) override { tachos[n] = keys; }
    Tools::MachineKeys GetMachineSettings(int n) const override { return Find(machines, n).value_or(Tools::MachineKeys{}); }
    void SetMachineSettings(int n, const Tools::MachineKeys& keys) override { machines[n] = keys; }
    Tools::BearingKeys GetBearing(int n) const override { return Find(bearings, n).value_or(Tools::BearingKeys{}); }
    void SetBearing(int n, const Tools::BearingKeys& keys) override { bearings[n] = keys; }
    std::optional<Tools::MeasSettingsKeys> GetModuleSetup(int module) const override { return Find(moduleSetups, module); }
    void SetModuleSetup(int module, const Tools::MeasSettingsKeys& keys) override { moduleSetups[module] = keys; }
    Tools::MeasSettingsKeys DefaultMeasSettings() const override { return defaultMeasSettings; }
    std::vector<Tools::BearingKeys> GetRecentBearings() const override { return recentBearings; }
    void SetRecentBearings(const std::vector<Tools::BearingKeys>& list) override { recentBearings = list; }
    std::vector<double> GetPhaseShiftFrequencies() const override { return phaseShiftFrequencies; }
    void SetPhaseShiftFrequencies(const std::vector<double>& list) override { phaseShiftFrequencies = list; }
    std::optional<std::wstring> GetOpenRecordName() const override { return openRecordName; }

private:
    template <class M>
    static std::optional<typename M::mapped_type> Find(const M& map, int n)
    {
        const auto it = map.find(n);
        return it == map.end() ? std::nullopt : std::optional<typename M::mapped_type>(it->second);
    }
};

// Adds an entry to a recently used list: an equal entry moves to the end; a new one is appended,
// the oldest dropped first when the list is full.
template <class T>
void AddRecentlyUsed(std::vector<T>& list, const T& entry, size_t capacity)
{
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (*it == entry) {
            list.erase(it);
            list.push_back(entry);
            return;
        }
    }
    if (capacity == 0) {
        return;
    }
    if (list.size() >= capacity) {
        list.erase(list.begin());
    }
    list.push_back(entry);
}
