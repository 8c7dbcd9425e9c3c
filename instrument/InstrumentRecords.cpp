/*
 * Translates between the instrument's own settings objects and the key records of the
 * configuration. A getter fetches an object from the instrument and converts it to keys; a setter
 * converts keys back and stores the result there. Channels, tachos and module setups are checked
 * against the instrument's slots first: reading outside them gives no value and writing does
 * nothing. Machines and bearings have no such check here and rely on the instrument's handling of
 * the index.
 */
#include "instrument/InstrumentRecords.hpp"

#include "instrument/ConfigRecordMapping.hpp"
#include "instrument/Instrument.hpp"

using namespace Tools;

namespace {

// Channel numbers from the configuration are never negative; one that is stays out of range.
std::uint32_t Index(int n) { return n < 0 ? UINT32_MAX : static_cast<std::uint32_t>(n); }

// Within the slots: the getters of the instrument clamp to module 0, the configuration must not.
bool AcInRange(int n)
{
    const Instrument& instrument = GetInstrument();
    // The test for zero channels comes before the division that needs it. With 4 channels per
    // module and 2 modules, channel 7 falls in module 1 and passes, while 8 would need module 2
    // and fails.
    return n >= 0 && instrument.GetAcPerModule() > 0 &&
           Index(n) / instrument.GetAcPerModule() < instrument.GetModuleCount();
}

// DC channels are numbered on their own, so the same number can be valid here and out of range for
// AC.
bool DcInRange(int n)
{
    const Instrument& instrument = GetInstrument();
    return n >= 0 && instrument.GetDcPerModule() > 0 &&
           Index(n) / instrument.GetDcPerModule() < instrument.GetModuleCount();
}

// Serves the tachos as well as the module setups, since both are numbered by module.
bool ModuleInRange(int module) { return module >= 0 && Index(module) < GetInstrument().GetModuleCount(); }

}  // namespace

int InstrumentRecords::GetModuleCount() const { return static_cast<int>(GetInstrument().GetModuleCount()); }
int InstrumentRecords::GetModuleColumns() const { return static_cast<int>(GetInstrument().GetColumnCount()); }
int InstrumentRecords::GetAcChannelsPerModule() const { return static_cast<int>(GetInstrument().GetAcPerModule()); }
int InstrumentRecords::GetDcChannelsPerModule() const { return static_cast<int>(GetInstrument().GetDcPerModule()); }

std::optional<SensorKeys> InstrumentRecords::GetAcChannel(int n) const
{
    // Two cases end in no value: a number outside the slots, for which the instrument's getter is
    // not called, and a null answer from it.
    const k6120::SensorSettings* sensor = AcInRange(n) ? GetInstrument().GetOwnAcChannel(Index(n)) : nullptr;
    return sensor == nullptr ? std::nullopt : std::optional<SensorKeys>(ToSensorKeys(*sensor));
}

void InstrumentRecords::SetAcChannel(int n, const SensorKeys& keys)
{
    // Dropped silently, so a configuration that names more channels than this instrument has can
    // still be applied.
    if (!AcInRange(n)) {
        return;
    }
    Instrument& instrument = GetInstrument();
    const k6120::SensorSettings* present = instrument.GetOwnAcChannel(Index(n));
    // The present settings go into the conversion along with the keys; the defaults stand in when
    // the channel has none.
    const k6120::SensorSettings sensor = ToSensorSettings(keys, present ? *present : k6120::SensorSettings::Default());
    instrument.SetOwnAcChannel(Index(n), &sensor);
}

std::optional<DcChannelKeys> InstrumentRecords::GetDcChannel(int n) const
{
    const k6120::DcSensorSettings* sensor = DcInRange(n) ? GetInstrument().GetOwnDcChannel(Index(n)) : nullptr;
    return sensor == nullptr ? std::nullopt : std::optional<DcChannelKeys>(ToDcChannelKeys(*sensor));
}

// Works like SetAcChannel, with the DC range and the DC defaults.
void InstrumentRecords::SetDcChannel(int n, const DcChannelKeys& keys)
{
    if (!DcInRange(n)) {
        return;
    }
    Instrument& instrument = GetInstrument();
    const k6120::DcSensorSettings* present = instrument.GetOwnDcChannel(Index(n));
    const k6120::DcSensorSettings sensor =
        ToDcSensorSettings(keys, present ? *present : k6120::DcSensorSettings::Default());
    instrument.SetOwnDcChannel(Index(n), &sensor);
}

std::optional<TachoKeys> InstrumentRecords::GetTacho(int n) const
{
    const k6120::TachoSettings* tacho = ModuleInRange(n) ? GetInstrument().GetOwnTacho(Index(n)) : nullptr;
    return tacho == nullptr ? std::nullopt : std::optional<TachoKeys>(ToTachoKeys(*tacho));
}

// n is a module number, not a channel number.
void InstrumentRecords::SetTacho(int n, const TachoKeys& keys)
{
    if (!ModuleInRange(n)) {
        return;
    }
    Instrument& instrument = GetInstrument();
    const k6120::TachoSettings* present = instrument.GetOwnTacho(Index(n));
    const k6120::TachoSettings tacho = ToTachoSettings(keys, present ? *present : k6120::TachoSettings::Default());
    instrument.SetOwnTacho(Index(n), &tacho);
}

MachineKeys InstrumentRecords::GetMachineSettings(int n) const
{
    const k6120::MachineClass* machine = GetInstrument().GetMachineSettings(Index(n));
    // A missing machine gives a default record, so unlike with the channels the caller cannot tell
    // it from a stored one with default values.
    return machine == nullptr ? MachineKeys{} : ToMachineKeys(*machine);
}

void InstrumentRecords::SetMachineSettings(int n, const MachineKeys& keys)
{
    // Built from the keys alone, without the present machine. A negative n reaches the instrument
    // as the largest 32-bit number.
    GetInstrument().SetMachineSettings(Index(n), ToMachineClass(keys));
}

BearingKeys InstrumentRecords::GetBearing(int n) const
{
    const k6120::BearingSelection* bearing = GetInstrument().GetBearing(Index(n));
    // As with machines, a missing bearing reads as a default record.
    return bearing == nullptr ? BearingKeys{} : ToBearingKeys(*bearing);
}

void InstrumentRecords::SetBearing(int n, const BearingKeys& keys)
{
    GetInstrument().SetBearing(Index(n), ToBearingSelection(keys));
}

std::optional<MeasSettingsKeys> InstrumentRecords::GetModuleSetup(int module) const
{
    const k6120::ChannelGroupSettings* setup = ModuleInRange(module) ? GetInstrument().GetModuleSetup(Index(module)) : nullptr;
    return setup == nullptr ? std::nullopt : std::optional<MeasSettingsKeys>(ToMeasSettingsKeys(*setup));
}

void InstrumentRecords::SetModuleSetup(int module, const MeasSettingsKeys& keys)
{
    if (!ModuleInRange(module)) {
        return;
    }
    Instrument& instrument = GetInstrument();
    // The keys are applied to a copy that is written back in one call, so the instrument never
    // holds a half-changed setup.
    k6120::ChannelGroupSettings setup = *instrument.GetModuleSetup(Index(module));
    ApplyMeasSettingsKeys(keys, setup);
    instrument.SetModuleSetup(Index(module), setup);
}

MeasSettingsKeys InstrumentRecords::DefaultMeasSettings() const
{
    // Uses the same conversion as GetModuleSetup, so the two records can be compared key by key.
    return ToMeasSettingsKeys(k6120::ChannelGroupSettings::Default());
}

std::vector<BearingKeys> InstrumentRecords::GetRecentBearings() const
{
    std::vector<BearingKeys> list;
    for (const k6120::BearingRecord& bearing : GetInstrument().GetRecentBearings()) {
        // Recent bearings are another type than the selected ones and need their own conversion in
        // both directions. The order is kept.
        list.push_back(ToRecentBearingKeys(bearing));
    }
    return list;
}

void InstrumentRecords::SetRecentBearings(const std::vector<BearingKeys>& list)
{
    std::vector<k6120::BearingRecord> records;
    for (const BearingKeys& keys : list) {
        records.push_back(ToBearingRecord(keys));
    }
    // The list is handed over as a whole, even when empty, and moved because it is not used again
    // here.
    GetInstrument().SetRecentBearings(std::move(records));
}

// The instrument keeps these frequencies under the name of recent values; both methods pass the
// list on without conversion.
std::vector<double> InstrumentRecords::GetPhaseShiftFrequencies() const { return GetInstrument().GetRecentValues(); }

void InstrumentRecords::SetPhaseShiftFrequencies(const std::vector<double>& list)
{
    GetInstrument().SetRecentValues(list);
}

std::optional<std::wstring> InstrumentRecords::GetOpenRecordName() const { return GetInstrument().GetOpenRecordName(); }
