#pragma once

#include "instrument/ConfigRecords.hpp"
#include "settings/ChannelGroupSettings.hpp"
#include "settings/SensorSettings.hpp"
#include "settings/SpeedSourceParam.hpp"

#include <memory>
#include <string>
#include <string_view>

// Conversions between the configuration's key images of the channel records and the
// instrument's own records. The key images hold only what the configuration file stores; the
// record fields it does not store (a sensor's kind and output, a tacho's legacy pulse count)
// are taken from the `base` record, so that saving and loading a channel never resets them.
// A module set-up is the channel group of its module slot: "meas settings" fills its trigger,
// speed source, timings and diameter; the sensor, machine and bearing sections fill its channels.
namespace Tools {

SensorKeys ToSensorKeys(const k6120::SensorSettings& sensor);
// Names longer than 127 bytes are cut at a UTF-8 character start.
k6120::SensorSettings ToSensorSettings(const SensorKeys& keys,
                                       const k6120::SensorSettings& base = k6120::SensorSettings::Default());

DcChannelKeys ToDcChannelKeys(const k6120::DcSensorSettings& sensor);
k6120::DcSensorSettings ToDcSensorSettings(const DcChannelKeys& keys,
                                           const k6120::DcSensorSettings& base = k6120::DcSensorSettings::Default());

TachoKeys ToTachoKeys(const k6120::TachoSettings& tacho);
k6120::TachoSettings ToTachoSettings(const TachoKeys& keys,
                                     const k6120::TachoSettings& base = k6120::TachoSettings::Default());

// "MACHINE SETTINGS<n>": machine group and foundation of one AC channel.
MachineKeys ToMachineKeys(const k6120::MachineClass& machine);
k6120::MachineClass ToMachineClass(const MachineKeys& keys);

// "BEARING<n>": "source" is the selection's kind, "rot out" its option (1: the outer ring
// turns), "ident" the bearing's kind, "type" its name, "flags" its extra word and "Nb" to "BPFI"
// its eight coefficients.
BearingKeys ToBearingKeys(const k6120::BearingSelection& selection);
k6120::BearingSelection ToBearingSelection(const BearingKeys& keys);
// "BEARING RECENTLY USED <n>": the bearing alone (type, ident, flags and the eight numbers).
BearingKeys ToRecentBearingKeys(const k6120::BearingRecord& bearing);
k6120::BearingRecord ToBearingRecord(const BearingKeys& keys);

// "meas settings": the module-wide fields of a channel group. Times stay in seconds both ways.
MeasSettingsKeys ToMeasSettingsKeys(const k6120::ChannelGroupSettings& group);
// Sets those fields of `group` from the keys and leaves its channels and chain alone. A speed
// source or diameter text that cannot be read keeps the group's present one (logged).
void ApplyMeasSettingsKeys(const MeasSettingsKeys& keys, k6120::ChannelGroupSettings& group);

// "speed source": the JSON object of the source on one line, or the empty text for none.
std::wstring SpeedSourceText(const k6120::SpeedSourceParam* source);
// The legacy form (a kind number; kind 2 takes `dcChannel`) or the JSON form; the empty text
// is no source. False, with `source` unchanged, for a text that is neither.
bool ReadSpeedSourceText(std::wstring_view text, int dcChannel, std::unique_ptr<k6120::SpeedSourceParam>& source);

// "diameter": the JSON object of a value with its unit ("value", "unit") on one line.
std::wstring DiameterText(const k6120::blocks::ValueWithUnitRecord& diameter);
// False, with `diameter` unchanged, for a text that is not such an object.
bool ReadDiameterText(std::wstring_view text, k6120::blocks::ValueWithUnitRecord& diameter);

}  // namespace Tools
