/*
 * Translates in both directions between the key structs of the configuration sections and the
 * instrument's records. Simple sections are copied field by field, with casts where sign or width
 * differs. Bearings also map eight named numbers to array positions, and the speed source and
 * diameter travel as one-line JSON texts inside the measurement keys. ApplyMeasSettingsKeys parses
 * those two texts and logs the ones it can't read. The functions share no state, so they can be
 * called in any order.
 */
#include "instrument/ConfigRecordMapping.hpp"

#include "platform/WideText.hpp"
#include "units/ValueWithUnit.hpp"
#include "utils/Logger.hpp"

#include <json/reader.h>
#include <json/writer.h>

#include <cstdint>
#include <memory>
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
    // For example, 4294967295 becomes -1 here, and ToSensorSettings turns -1 back into 4294967295.
    keys.sourceSn = static_cast<int>(sensor.sourceSn);
    keys.sourceChannel = static_cast<int>(sensor.sourceChannel);
    keys.sourceSensitivity = sensor.sourceSensitivity;
    return keys;
}

// Starts from a copy of `base` and overwrites only what the keys carry. The applied flag is
// settled last, because it depends on how the new source compares with the old one.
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
        // The flag is only ever cleared here. With type, serial number and channel all unchanged
        // it keeps the value from `base`, even when sourceSensitivity differs.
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

// Inverse of ToDcChannelKeys: a copy of `base` with five fields replaced, so a field added to the
// record survives a load even before it gets a key.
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

// ---- machine settings and bearings ----------------------------------------------------------

MachineKeys ToMachineKeys(const k6120::MachineClass& machine)
{
    MachineKeys keys;
    keys.group = machine.machineGroup;
    keys.foundation = machine.foundation;
    return keys;
}

k6120::MachineClass ToMachineClass(const MachineKeys& keys)
{
    // No base record is needed, since both fields come from the keys. The casts keep only the low
    // eight bits, so 256 would become 0: range limits belong before this call.
    k6120::MachineClass machine;
    machine.machineGroup = static_cast<std::uint8_t>(keys.group);
    machine.foundation = static_cast<std::uint8_t>(keys.foundation);
    return machine;
}

namespace {

// The position in the array is the only link between a number and its name. This order must stay
// the same as the list in ToBearingRecord, or a save and load would swap coefficients without any
// error.
void CopyCoefficients(const k6120::BearingRecord& bearing, BearingKeys& keys)
{
    const auto& c = bearing.coefficients;
    keys.nb = c[0];
    keys.bd = c[1];
    keys.pd = c[2];
    keys.ca = c[3];
    keys.ftf = c[4];
    keys.bsf = c[5];
    keys.bpfo = c[6];
    keys.bpfi = c[7];
}

}  // namespace

BearingKeys ToRecentBearingKeys(const k6120::BearingRecord& bearing)
{
    BearingKeys keys;
    keys.ident = bearing.kind;
    // Only the first StoredNameUnits() UTF-16 units are converted, so the key never holds more of
    // the name than the record counts as stored.
    keys.type = platform::Utf16ToWide(std::u16string_view(bearing.name).substr(0, bearing.StoredNameUnits()));
    keys.flags = static_cast<int>(bearing.extra);
    CopyCoefficients(bearing, keys);
    return keys;
}

// Inverse of ToRecentBearingKeys. It ignores `source` and `rotatingOuter`, which belong to the
// selection around the bearing; ToBearingSelection handles those two.
k6120::BearingRecord ToBearingRecord(const BearingKeys& keys)
{
    k6120::BearingRecord bearing;
    bearing.kind = keys.ident;
    bearing.SetName(platform::WideToUtf16(keys.type));
    bearing.extra = static_cast<std::uint32_t>(keys.flags);
    // Same order as the indexes in CopyCoefficients: `nb` is element 0 and `bpfi` element 7.
    bearing.coefficients = {keys.nb, keys.bd, keys.pd, keys.ca, keys.ftf, keys.bsf, keys.bpfo, keys.bpfi};
    return bearing;
}

// Lets ToRecentBearingKeys fill the bearing part, then adds the two selection fields, so both
// sections describe a bearing in the same way.
BearingKeys ToBearingKeys(const k6120::BearingSelection& selection)
{
    BearingKeys keys = ToRecentBearingKeys(selection.bearing);
    keys.source = selection.kind;
    // Only option 1 counts as true. Any other value, say 2, reads as false and comes back from
    // ToBearingSelection as 0.
    keys.rotatingOuter = selection.option == 1;
    return keys;
}

k6120::BearingSelection ToBearingSelection(const BearingKeys& keys)
{
    k6120::BearingSelection selection;
    selection.kind = static_cast<std::uint8_t>(keys.source);
    selection.option = keys.rotatingOuter ? 1 : 0;
    selection.bearing = ToBearingRecord(keys);
    return selection;
}

// ---- module set-up ---------------------------------------------------------------------------

namespace {

// One line of JSON: a configuration value cannot span lines.
std::wstring CompactJson(const Json::Value& value)
{
    Json::StreamWriterBuilder builder;
    // An empty indentation makes the jsoncpp writer leave out line breaks between members.
    builder["indentation"] = "";
    return platform::Utf8ToWide(Json::writeString(builder, value));
}

// False for malformed text. True says only that some JSON value was read, perhaps a number or an
// array, so callers that need an object must check for it. The parser's error text is dropped;
// callers report the failure themselves.
bool ParseJson(std::wstring_view text, Json::Value& value)
{
    // The parser is given pointers into this string, so it must stay alive until parse returns.
    const std::string utf8 = platform::WideToUtf8(text);
    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    // jsoncpp throws for a text nested deeper than its limit: that too is a bad text.
    try {
        return reader->parse(utf8.data(), utf8.data() + utf8.size(), &value, &errors);
    } catch (const Json::Exception&) {
        return false;
    }
}

}  // namespace

std::wstring SpeedSourceText(const k6120::SpeedSourceParam* source)
{
    const Json::Value value = k6120::WriteSpeedSourceJson(source);
    // Anything but an object gives the empty text, which ReadSpeedSourceText turns back into no
    // source.
    return value.isObject() ? CompactJson(value) : std::wstring();
}

// Tries the legacy number, then blank text, then JSON. An object text can't be mistaken for a
// number because it starts with a brace. A number too large for int, such as 3000000000, fails the
// legacy test, parses as JSON, and is then refused because it is not an object.
bool ReadSpeedSourceText(std::wstring_view text, int dcChannel, std::unique_ptr<k6120::SpeedSourceParam>& source)
{
    if (const std::optional<int> kind = ParseLegacySpeedSourceKind(text)) {
        // Kinds outside 1..8 give the common source, as the type ids do.
        const std::uint32_t type = *kind < 0 ? k6120::SPEED_SOURCE_COMMON : static_cast<std::uint32_t>(*kind);
        std::unique_ptr<k6120::SpeedSourceParam> made = k6120::SpeedSourceParam::CreateByType(type);
        // Only a DC source has a channel to set; for other kinds `dcChannel` is ignored.
        if (auto* dc = dynamic_cast<k6120::SpeedSourceDcParam*>(made.get())) {
            dc->channel = static_cast<std::uint32_t>(dcChannel);
        }
        source = std::move(made);
        return true;
    }
    // These are the same blanks that ParseLegacySpeedSourceKind skips. Empty text also gives npos,
    // so it clears the source as well.
    if (text.find_first_not_of(L" \t\r\n\v\f") == std::wstring_view::npos) {
        source.reset();
        return true;
    }
    Json::Value value;
    // Both checks come before `source` is touched, which is what keeps the caller's source intact
    // on failure.
    if (!ParseJson(text, value) || !value.isObject()) {
        return false;
    }
    k6120::ReadSpeedSourceJson(value, source);
    return true;
}

std::wstring DiameterText(const k6120::blocks::ValueWithUnitRecord& diameter)
{
    Json::Value value(Json::objectValue);
    k6120::ValueWithUnit(diameter.value, diameter.unit).WriteJson(value);
    return CompactJson(value);
}

bool ReadDiameterText(std::wstring_view text, k6120::blocks::ValueWithUnitRecord& diameter)
{
    Json::Value value;
    // Parsing goes into this local copy, and the record is assigned only after both steps succeed,
    // so a failure can't leave a new value beside an old unit.
    k6120::ValueWithUnit read(diameter.value, diameter.unit);
    if (!ParseJson(text, value) || !read.ReadJson(value)) {
        return false;
    }
    diameter.value = read.GetValue();
    diameter.unit = read.GetUnit();
    return true;
}

MeasSettingsKeys ToMeasSettingsKeys(const k6120::ChannelGroupSettings& group)
{
    const k6120::TriggerParam& t = group.trigger;
    MeasSettingsKeys keys;
    keys.trig = static_cast<int>(t.trig);
    keys.trigMode = static_cast<int>(t.trigMode);
    keys.pretrig = static_cast<int>(t.pretrig);
    keys.tresholdLevel = t.tresholdLevel;
    keys.tresholdChannel = t.tresholdChanel;
    keys.useAmplTacho = t.useAmplTacho;
    keys.amplTachoHysteresis = t.amplTachoHysteresis;
    keys.runupMode = static_cast<int>(t.runupMode);
    keys.runupSpeed = t.runupSpeed;
    keys.runupTime = t.runupTime;
    keys.runupMinSpeedHz = t.runupMinSpeed;
    keys.runupMaxSpeedHz = t.runupMaxSpeed;
    keys.negAveraging = t.negAveraging;
    keys.settlingProlongation = static_cast<int>(group.settlingProlongation);
    keys.speedSource = SpeedSourceText(group.speedSource.get());
    // The channel gets its own key because the legacy number form has no room for it. With no
    // source, or one of another kind, the cast gives null and the key keeps its default.
    if (const auto* dc = dynamic_cast<const k6120::SpeedSourceDcParam*>(group.speedSource.get())) {
        keys.speedSourceDcChannel = static_cast<int>(dc->channel);
    }
    keys.saveStreamSpeed = group.saveStreamSpeed;
    keys.routeTrigMode = group.routeTrigMode;
    keys.mpxIntervalSeconds = static_cast<int>(group.mpxInterval);
    keys.mpxWaitTrigTimeoutSeconds = static_cast<int>(group.mpxWaitTrigTimeout);
    keys.waitTrigTimeoutSeconds = static_cast<int>(group.waitTrigTimeout);
    keys.diameter = DiameterText(group.diameter);
    return keys;
}

void ApplyMeasSettingsKeys(const MeasSettingsKeys& keys, k6120::ChannelGroupSettings& group)
{
    k6120::TriggerParam& t = group.trigger;
    // The casts mirror those in ToMeasSettingsKeys: a key of -1 is stored as 4294967295 and saved
    // as -1 again.
    t.trig = static_cast<std::uint32_t>(keys.trig);
    t.trigMode = static_cast<std::uint32_t>(keys.trigMode);
    t.pretrig = static_cast<std::uint32_t>(keys.pretrig);
    t.tresholdLevel = keys.tresholdLevel;
    t.tresholdChanel = keys.tresholdChannel;
    t.useAmplTacho = keys.useAmplTacho;
    t.amplTachoHysteresis = keys.amplTachoHysteresis;
    t.runupMode = static_cast<std::uint32_t>(keys.runupMode);
    t.runupSpeed = keys.runupSpeed;
    t.runupTime = keys.runupTime;
    t.runupMinSpeed = keys.runupMinSpeedHz;
    t.runupMaxSpeed = keys.runupMaxSpeedHz;
    t.negAveraging = keys.negAveraging;
    group.settlingProlongation = static_cast<std::uint32_t>(keys.settlingProlongation);
    // The DC channel key matters only when the text is a legacy number; for a JSON text it is not
    // used. An unreadable text does not stop the fields below from being applied.
    if (!ReadSpeedSourceText(keys.speedSource, keys.speedSourceDcChannel, group.speedSource)) {
        appLog.WriteFormatted(0, L"ApplyMeasSettingsKeys: speed source \"%s\" not readable, kept", keys.speedSource);
    }
    group.saveStreamSpeed = keys.saveStreamSpeed;
    // Only the low eight bits are kept, so 256 would be stored as 0.
    group.routeTrigMode = static_cast<std::uint8_t>(keys.routeTrigMode);
    group.mpxInterval = static_cast<std::uint32_t>(keys.mpxIntervalSeconds);
    group.mpxWaitTrigTimeout = static_cast<std::uint32_t>(keys.mpxWaitTrigTimeoutSeconds);
    group.waitTrigTimeout = static_cast<std::uint32_t>(keys.waitTrigTimeoutSeconds);
    if (!ReadDiameterText(keys.diameter, group.diameter)) {
        appLog.WriteFormatted(0, L"ApplyMeasSettingsKeys: diameter \"%s\" not readable, kept", keys.diameter);
    }
}

}  // namespace Tools
