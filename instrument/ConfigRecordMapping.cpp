#include "instrument/ConfigRecordMapping.hpp"

#include <cstdint>
#include <string>

namespace Tools {

// The serial number and channel of the source are 32-bit signed keys in the file and unsigned
// fields in the record: the bits are carried unchanged both ways.
SensorKeys ToSensorKeys(const k6120::SensorSettings& sensor)
{
    SensorKeys keys;
    keys.icp = sensor.icp;
    keys.sensitivity = sensor.sensitivity;
    keys.angle = sensor.angle;
    keys.gapChannel = sensor.dcChannel;
    keys.name = std::string(sensor.name.Get());
    keys.unit = sensor.unit;
    keys.sourceType = sensor.sourceType;
    keys.sourceSn = static_cast<int>(sensor.sourceSn);
    keys.sourceChannel = static_cast<int>(sensor.sourceChannel);
    keys.sourceSensitivity = sensor.sourceSensitivity;
    return keys;
}

k6120::SensorSettings ToSensorSettings(const SensorKeys& keys, const k6120::SensorSettings& base)
{
    k6120::SensorSettings sensor = base;
    sensor.icp = keys.icp;
    sensor.sensitivity = keys.sensitivity;
    sensor.angle = keys.angle;
    sensor.dcChannel = keys.gapChannel;
    sensor.name.Set(keys.name, k6120::SENSOR_JSON_NAME_MAX);
    sensor.unit = keys.unit;
    sensor.sourceType = keys.sourceType;
    sensor.sourceSn = static_cast<std::uint32_t>(keys.sourceSn);
    sensor.sourceChannel = static_cast<std::uint32_t>(keys.sourceChannel);
    sensor.sourceSensitivity = keys.sourceSensitivity;
    // A different source has not had its effective values taken yet.
    if (sensor.sourceType != base.sourceType || sensor.sourceSn != base.sourceSn ||
        sensor.sourceChannel != base.sourceChannel) {
        sensor.sourceApplied = false;
    }
    return sensor;
}

DcChannelKeys ToDcChannelKeys(const k6120::DcSensorSettings& sensor)
{
    DcChannelKeys keys;
    keys.dcSensitivity = sensor.sensitivity;
    keys.dcOffset = sensor.offset;
    keys.angle = sensor.angle;
    keys.name = std::string(sensor.name.Get());
    keys.unit = sensor.unit;
    return keys;
}

k6120::DcSensorSettings ToDcSensorSettings(const DcChannelKeys& keys, const k6120::DcSensorSettings& base)
{
    k6120::DcSensorSettings sensor = base;
    sensor.sensitivity = keys.dcSensitivity;
    sensor.offset = keys.dcOffset;
    sensor.angle = keys.angle;
    sensor.name.Set(keys.name, k6120::SENSOR_JSON_NAME_MAX);
    sensor.unit = keys.unit;
    return sensor;
}

TachoKeys ToTachoKeys(const k6120::TachoSettings& tacho)
{
    TachoKeys keys;
    keys.trigThreshold = tacho.trigTh;
    keys.trigEdge = tacho.trigEdge;
    keys.pulsesPerRotation = tacho.ppr;
    keys.minSpeedHz = tacho.minSpeedHz;
    return keys;
}

k6120::TachoSettings ToTachoSettings(const TachoKeys& keys, const k6120::TachoSettings& base)
{
    k6120::TachoSettings tacho = base;
    tacho.trigTh = keys.trigThreshold;
    tacho.trigEdge = keys.trigEdge;
    tacho.ppr = keys.pulsesPerRotation;
    tacho.minSpeedHz = keys.minSpeedHz;
    return tacho;
}

}  // namespace Tools
