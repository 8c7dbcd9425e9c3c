#pragma once

#include "instrument/ConfigRecords.hpp"
#include "settings/SensorSettings.hpp"

// Conversions between the configuration's key images of the channel records and the
// instrument's own records. The key images hold only what the configuration file stores; the
// record fields it does not store (a sensor's kind and output, a tacho's legacy pulse count)
// are taken from the `base` record, so that saving and loading a channel never resets them.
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

}  // namespace Tools
