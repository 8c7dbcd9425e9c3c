/*
 * Holds the storage, JSON form, comparison and display text of the sensor, DC sensor and tacho
 * settings, and of the named descriptions kept in a sensor list. Stream readers start from the
 * defaults and take the fields in the order the writers put them, so both sides must change
 * together with the block size. JSON readers instead change only what is present and leave the
 * rest alone. Descriptions pass between the sensor kinds through From and AssignFrom, which copy
 * only the fields both sides share. For a Sorbit source the getters derive unit and sensitivity
 * from the source fields, and ApplySorbitSource makes those derived values the stored ones.
 */
#include "settings/SensorSettings.hpp"

#include "platform/Format.hpp"
#include "platform/WideText.hpp"
#include "settings/BoundedRead.hpp"
#include "settings/JsonFields.hpp"
#include "settings/NestedRecords.hpp"
#include "storage/FileErrorCode.hpp"
#include "storage/StreamChunk.hpp"
#include "text/TextCatalogue.hpp"

#include <algorithm>
#include <cstring>

namespace k6120 {

namespace {

// The unit a non-wired sensor stores first while its channel's values are not applied.
Unit InvalidSensorUnit()
{
    Unit unit(0, PREFIX_NONE);
    // The cast turns the all-ones pattern into the id -1.
    unit.SetId(static_cast<int>(0xFFFFFFFFu));
    return unit;
}

// Counts bytes, not characters. The block sizes use this and WriteName takes its length from the
// same Get(), which keeps the announced and the written length equal.
std::uint32_t NameBytes(const SensorName& name) { return static_cast<std::uint32_t>(name.Get().size()); }

// Stores a 32-bit byte count and then the bytes without a terminator. An empty name is the count 0
// alone.
bool WriteName(StreamChunkWriter& writer, const SensorName& name)
{
    const std::string_view bytes = name.Get();
    return writer.WriteValue(static_cast<std::uint32_t>(bytes.size())) &&
           (bytes.empty() || writer.WriteRaw(bytes.data(), static_cast<std::uint32_t>(bytes.size())));
}

// s2 lies within ±10 % of s1, computed in single precision.
bool WithinTenPercent(float s1, float s2)
{
    // The margin comes from s1 only, so the order of the arguments matters: s1 = 100 accepts 90 to
    // 110, but s1 = 90 accepts 81 to 99 and refuses 100. With s1 = 0 only 0 matches.
    const float margin = s1 * 10.0f / 100.0f;
    return s2 >= s1 - margin && s2 <= s1 + margin;
}

// NaN is the one value that differs from itself, so the second part makes two NaNs equal.
bool SameDouble(double a, double b) { return a == b || (a != a && b != b); }

// The default decimal form of a float: up to six significant digits.
std::wstring FloatText(float value) { return platform::FormatWide(L"%g", static_cast<double>(value)); }

// A missing key or a member that is not a string leaves the name as it was. `value` must be an
// object, which the callers check first.
void GetNameIfPresent(const Json::Value& value, const char* key, SensorName& name)
{
    const Json::Value& member = value[key];
    if (member.isString()) {
        name.Set(member.asString(), SENSOR_JSON_NAME_MAX);
    }
}

// Reads the common tail of a block reader: the chunk end, with the read's own answer first.
bool Finish(StreamChunkReader& reader, bool ok)
{
    if (!ok) {
        return false;
    }
    return reader.End();
}

}  // namespace

// ---- name ----

std::string_view SensorName::Get() const { return bounded::FixedTextView(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()); }

// `text` must not view this name's own bytes, because they are zeroed before the copy.
void SensorName::Set(std::string_view text, std::size_t limit)
{
    std::size_t n = std::min({text.size(), limit, bytes.size()});
    // text[n] is the first byte left out. If it is a continuation byte, the cut lies inside a
    // character and moves back to that character's lead byte. For "a" followed by a two-byte
    // character and a limit of 2, n goes from 2 to 1 and only "a" is kept.
    if (n < text.size()) {
        // Never leave half a UTF-8 character at the end.
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0u) == 0x80u) {
            --n;
        }
    }
    // Clearing the whole array removes the rest of a longer earlier name. A text that fills the
    // array has no zero behind it, so readers must go by the array size as well.
    bytes.fill(0);
    std::memcpy(bytes.data(), text.data(), n);
}

bool ReadSensorName(StreamChunkReader& reader, Stream& stream, SensorName& name)
{
    const std::int64_t position = stream.Position();
    if (position < 0) {
        return false;
    }
    // A block that ends before the name is accepted, and the name keeps the value it had.
    if (position >= reader.EndPosition()) {
        return true;
    }
    std::uint32_t count = 0;
    if (!reader.ReadValue(count)) {
        return false;
    }
    const std::int64_t remaining = bounded::RemainingBytes(reader, stream);
    if (remaining < 0) {
        return false;
    }
    // The count may not reach past the enclosing block; such a block is refused before the old
    // name is touched.
    if (count > remaining) {
        stream.error = FileErrorCode::StructSizeError;
        return false;
    }
    const std::uint32_t kept = std::min<std::uint32_t>(count, SENSOR_NAME_SIZE);
    name.bytes.fill(0);
    if (kept > 0 && !reader.ReadRaw(name.bytes.data(), kept)) {
        // The block promised these bytes, so a stream that ends here is reported as a wrong block
        // size and not as a plain end of file.
        if (stream.error == FileErrorCode::Eof) {
            stream.error = FileErrorCode::StructSizeError;
        }
        return false;
    }
    if (count > kept) {
        // The writer never stores more than 128 bytes; the excess of a damaged block is skipped
        // so that it is not taken for the fields behind the name.
        appLog.WriteFormatted(0, L"SensorSettings::Read: name of %u bytes cut to %u", count, kept);
        // A count of 200 keeps 128 bytes and skips 72. The subtraction cannot wrap because count
        // is larger than kept here.
        return stream.SeekCurrent(count - kept);
    }
    return true;
}

// ---- SensorSettings ----

const SensorSettings& SensorSettings::Default()
{
    // Built once on the first call and then shared by all callers, who get a reference to the same
    // constant object.
    static const SensorSettings defaults{};
    return defaults;
}

const SensorSettings& SensorSettings::UltrasoundPreset()
{
    // The lambda runs once, on the first call; everything it does not set keeps its default.
    static const SensorSettings preset = [] {
        SensorSettings sensor;
        sensor.icp = false;
        sensor.sensitivity = 200.0f;
        sensor.unit = Unit(UNIT_ID_PASCAL, PREFIX_NONE);
        return sensor;
    }();
    return preset;
}

// The 42 bytes cover the length word, the fixed fields and the name's count. To these come the
// name's bytes and one unit record, or two for a non-wired source. The sum must match what Write
// puts out, since the length is written first.
std::uint32_t SensorSettings::GetBlockSize() const
{
    return 42 + NameBytes(name) + UNIT_RECORD_SIZE + (sourceType != SENSOR_SOURCE_WIRED ? UNIT_RECORD_SIZE : 0);
}

// Resetting to the defaults also clears anything that is not stored, such as `sourceApplied`.
bool SensorSettings::Read(Stream& stream)
{
    *this = Default();
    if (stream.Position() < 0) {
        return false;
    }
    StreamChunkReader reader;
    if (!reader.Begin(stream)) {
        return false;
    }
    // Used for both unit positions, so a second unit simply overwrites the first in the same
    // member.
    const auto readUnit = [this](Stream& s) { return ReadUnitBlock(s, unit); };
    // The && chain fixes the stored order and stops at the first failure; fields behind that point
    // keep their defaults.
    bool ok = reader.ReadValue(kind) && bounded::ReadU8(reader, icp) && reader.ReadValue(sensitivity) &&
              reader.ReadValue(angle) && reader.ReadNested(readUnit) && reader.ReadValue(dcChannel) &&
              ReadSensorName(reader, stream, name) && reader.ReadValue(output) && reader.ReadValue(sourceType) &&
              reader.ReadValue(sourceSn) && reader.ReadValue(sourceChannel);
    if (ok && sourceType != SENSOR_SOURCE_WIRED) {
        // The real unit of a non-wired sensor replaces the one stored first.
        ok = reader.ReadNested(readUnit);
    }
    // This field lies behind the optional second unit, so it can be read only after the source
    // type has decided whether that unit is there.
    ok = ok && reader.ReadValue(sourceSensitivity);
    return Finish(reader, ok);
}

bool SensorSettings::Write(Stream& stream) const
{
    StreamChunkWriter writer;
    // A non-wired sensor stores two units. Until its source values are applied, the first is the
    // invalid unit and only the second is the real one; afterwards both are the same. A wired
    // sensor stores its unit once.
    const bool deferUnit = sourceType != SENSOR_SOURCE_WIRED && !sourceApplied;
    const std::uint8_t icpByte = icp ? 1 : 0;
    bool ok = writer.Begin(stream, GetBlockSize()) && writer.WriteValue(kind) && writer.WriteValue(icpByte) &&
              writer.WriteValue(sensitivity) && writer.WriteValue(angle) &&
              WriteUnitBlock(stream, deferUnit ? InvalidSensorUnit() : unit) && writer.WriteValue(dcChannel) &&
              WriteName(writer, name) && writer.WriteValue(output) && writer.WriteValue(sourceType) &&
              writer.WriteValue(sourceSn) && writer.WriteValue(sourceChannel);
    if (ok && sourceType != SENSOR_SOURCE_WIRED) {
        ok = WriteUnitBlock(stream, unit);
    }
    return ok && writer.WriteValue(sourceSensitivity) && writer.End();
}

// `kind` and `sourceApplied` do not take part, so records that differ only there are equal. The
// numbers are compared exactly, without the tolerance of Matches.
bool SensorSettings::Equals(const SensorSettings& other) const
{
    return icp == other.icp && sensitivity == other.sensitivity && angle == other.angle && unit == other.unit &&
           dcChannel == other.dcChannel && name == other.name && output == other.output &&
           sourceType == other.sourceType && sourceSn == other.sourceSn && sourceChannel == other.sourceChannel &&
           sourceSensitivity == other.sourceSensitivity;
}

// A looser comparison than Equals that looks only at what counts for the source type. A wired
// sensor may differ by 10 % in sensitivity, measured from this object's value, while the Sorbit
// branch wants serial, channel and source sensitivity to be exact.
bool SensorSettings::Matches(const SensorSettings& other) const
{
    if (sourceType != other.sourceType) {
        return false;
    }
    bool same = true;
    if (sourceType == SENSOR_SOURCE_WIRED) {
        same = icp == other.icp && WithinTenPercent(sensitivity, other.sensitivity) && angle == other.angle &&
               unit == other.unit && dcChannel == other.dcChannel && name == other.name;
    } else if (sourceType == SENSOR_SOURCE_SORBIT) {
        same = sourceSn == other.sourceSn && sourceChannel == other.sourceChannel &&
               sourceSensitivity == other.sourceSensitivity && name == other.name;
    } else {
        // For other source types the same type is enough; not even `output` is compared.
        return true;
    }
    return same && output == other.output;
}

// A serial of 0 in `other` counts as not given: a previous 1234 survives a 0 but is replaced by
// 77. The old serial must be saved first because the assignment overwrites it.
void SensorSettings::AssignKeepSerial(const SensorSettings& other)
{
    const std::uint32_t previous = sourceSn;
    *this = other;
    if (sourceSn == 0) {
        sourceSn = previous;
    }
}

// Copies the derived values into the stored members. The source fields stay untouched and the
// getters work from them alone, so a second call gives the same result. Setting `sourceApplied`
// makes Write store the real unit in both places.
void SensorSettings::ApplySorbitSource()
{
    if (!IsSorbit()) {
        return;
    }
    icp = false;
    sensitivity = GetSensitivity();
    unit = GetUnit();
    angle = SENSOR_NO_ANGLE;
    dcChannel = SENSOR_NO_DC_CHANNEL;
    sourceApplied = true;
}

// For a Sorbit source the channel alone decides and the `unit` member is ignored; a channel above
// 5 gives the empty unit.
Unit SensorSettings::GetUnit() const
{
    if (!IsSorbit()) {
        return unit;
    }
    switch (sourceChannel) {
    case 0:
    case 1:
    case 2:
        return Unit(UNIT_ID_G, PREFIX_NONE);
    case 3:
        return Unit(UNIT_ID_PASCAL, PREFIX_NONE);
    case 4:
        return Unit(UNIT_ID_TESLA, PREFIX_NONE);
    case 5:
        return Unit(UNIT_ID_HZ, PREFIX_NONE);
    default:
        return Unit(UNIT_ID_NONE, PREFIX_NONE);
    }
}

// Channels 1 and 2 share one scale, about 3.18 times (489 / 154) that of channel 0. Other channels
// and other sources are not scaled.
double SensorSettings::GetSorbitScale() const
{
    if (!IsSorbit()) {
        return 1.0;
    }
    switch (sourceChannel) {
    case 0:
        return SORBIT_REFERENCE_LEVEL / 489.0;
    case 1:
    case 2:
        return SORBIT_REFERENCE_LEVEL / 154.0;
    default:
        return 1.0;
    }
}

float SensorSettings::GetSensitivity() const
{
    if (!IsSorbit()) {
        return sensitivity;
    }
    // Only channels 0 to 2 use the source sensitivity; the rest report 1 whatever is stored.
    if (sourceChannel > 2) {
        return 1.0f;
    }
    double k = 1.0;
    // The factor converts between the channel's unit and metres per second squared. If there is no
    // conversion it is set back to 1, so that only the scale applies.
    if (!GetConversion(GetUnit(), Unit(UNIT_ID_METER_PER_SECOND2, PREFIX_NONE), k)) {
        k = 1.0;
    }
    return sourceSensitivity * static_cast<float>(k * GetSorbitScale());
}

// These getters replace the wired-only settings by fixed values for a Sorbit source without
// changing the members, so they answer correctly even before ApplySorbitSource.
float SensorSettings::GetAngle() const { return IsSorbit() ? SENSOR_NO_ANGLE : angle; }
std::uint8_t SensorSettings::GetDcChannel() const { return IsSorbit() ? SENSOR_NO_DC_CHANNEL : dcChannel; }
bool SensorSettings::GetIcp() const { return IsSorbit() ? false : icp; }
std::uint32_t SensorSettings::GetSorbitChannel() const { return IsSorbit() ? sourceChannel : 0xFFFFFFFFu; }

// `serial` is filled in even when the answer is false, so the caller must look at the answer
// before using it.
bool SensorSettings::GetSorbitSerial(std::uint32_t& serial) const
{
    serial = sourceSn;
    return IsSorbit();
}

// A wired sensitivity of 100 reads "100 mV / " and the unit; a Sorbit source shows its serial and
// axis letter, such as "1234 / Z" behind the wireless text. Other source types give an empty text.
std::wstring SensorSettings::GetDescription() const
{
    if (sourceType == SENSOR_SOURCE_WIRED) {
        return FloatText(sensitivity) + L" mV / " + unit.ToText();
    }
    if (sourceType == SENSOR_SOURCE_SORBIT) {
        return texts::SensorDlg.wireless + L" " + std::to_wstring(sourceSn) + L" / " + SorbitAxisLetter(sourceChannel);
    }
    return {};
}

std::string SensorSettings::GetText() const { return JoinNameAndDescription(name.Get(), GetDescription()); }

// Keys that are missing keep the current values, so the caller decides what they start from.
// Angle, DC channel and output have no key here and are never changed.
void SensorSettings::ReadJson(const Json::Value& value)
{
    if (!value.isObject()) {
        return;
    }
    GetNameIfPresent(value, "name", name);
    GetIfPresent(value, "icp", icp);
    GetIfPresent(value, "sensitivity", sensitivity);
    if (value.isMember("unit") && value["unit"].isObject()) {
        GetIfPresent(value, "unit", unit);
    }
    // This key is spelled with a space, unlike its neighbours, and must stay the same in reader
    // and writer or the source type of saved data is lost.
    GetIfPresent(value, "source type", sourceType);
    GetIfPresent(value, "source_sn", sourceSn);
    GetIfPresent(value, "source_channel", sourceChannel);
    GetIfPresent(value, "source_sensitivity", sourceSensitivity);
}

void SensorSettings::WriteJson(Json::Value& value) const
{
    value["name"] = std::string(name.Get());
    SetJson(value, "icp", icp);
    SetJson(value, "sensitivity", sensitivity);
    SetJson(value, "unit", unit);
    SetJson(value, "source type", sourceType);
    SetJson(value, "source_sn", sourceSn);
    SetJson(value, "source_channel", sourceChannel);
    SetJson(value, "source_sensitivity", sourceSensitivity);
}

// The description's offset has no counterpart here and is dropped. Angle, DC channel, output and
// `sourceApplied` keep their present values.
void SensorSettings::AssignFrom(const SensorDescription& description)
{
    icp = description.icp;
    sensitivity = description.sensitivity;
    unit = description.unit;
    name = description.name;
    sourceType = description.sourceType;
    sourceSn = description.sourceSn;
    sourceChannel = description.sourceChannel;
    sourceSensitivity = description.sourceSensitivity;
}

// ---- DcSensorSettings ----

const DcSensorSettings& DcSensorSettings::Default()
{
    static const DcSensorSettings defaults{};
    return defaults;
}

// The 24 bytes are the length word, the fixed fields and the name's count; name bytes and the
// single unit record come on top.
std::uint32_t DcSensorSettings::GetBlockSize() const { return 24 + NameBytes(name) + UNIT_RECORD_SIZE; }

bool DcSensorSettings::Read(Stream& stream)
{
    *this = Default();
    if (stream.Position() < 0) {
        return false;
    }
    StreamChunkReader reader;
    if (!reader.Begin(stream)) {
        return false;
    }
    const bool ok = reader.ReadValue(sensitivity) && reader.ReadValue(offset) && reader.ReadValue(angle) &&
                    reader.ReadNested([this](Stream& s) { return ReadUnitBlock(s, unit); }) &&
                    ReadSensorName(reader, stream, name) && reader.ReadValue(output);
    return Finish(reader, ok);
}

bool DcSensorSettings::Write(Stream& stream) const
{
    StreamChunkWriter writer;
    return writer.Begin(stream, GetBlockSize()) && writer.WriteValue(sensitivity) && writer.WriteValue(offset) &&
           writer.WriteValue(angle) && WriteUnitBlock(stream, unit) && WriteName(writer, name) &&
           writer.WriteValue(output) && writer.End();
}

bool DcSensorSettings::Equals(const DcSensorSettings& other) const
{
    return sensitivity == other.sensitivity && offset == other.offset && angle == other.angle && unit == other.unit &&
           name == other.name && output == other.output;
}

// Sensitivity and offset are both measured from this object's values, so an offset of 0 here
// matches only 0 there.
bool DcSensorSettings::Matches(const DcSensorSettings& other) const
{
    return WithinTenPercent(sensitivity, other.sensitivity) && WithinTenPercent(offset, other.offset) &&
           angle == other.angle && unit == other.unit && name == other.name && output == other.output;
}

std::wstring DcSensorSettings::GetDescription() const
{
    std::wstring text = FloatText(sensitivity) + L" mV / " + unit.ToText();
    // The offset is shown only when there is one: 2.5 adds ", 2.5 mV".
    if (offset != 0.0f) {
        text += L", " + FloatText(offset) + L" mV";
    }
    return text;
}

std::string DcSensorSettings::GetText() const { return JoinNameAndDescription(name.Get(), GetDescription()); }

// Takes only what a DC sensor has in common with a description; ICP and the source fields are
// ignored, and angle and output stay as they are.
void DcSensorSettings::AssignFrom(const SensorDescription& description)
{
    sensitivity = description.sensitivity;
    offset = description.offset;
    unit = description.unit;
    name = description.name;
}

// ---- TachoSettings ----

const TachoSettings& TachoSettings::Default()
{
    static const TachoSettings defaults{};
    return defaults;
}

bool TachoSettings::Read(Stream& stream)
{
    *this = Default();
    if (stream.Position() < 0) {
        return false;
    }
    StreamChunkReader reader;
    if (!reader.Begin(stream)) {
        return false;
    }
    const bool ok = reader.ReadValue(trigTh) && reader.ReadValue(legacyPulseCount) && reader.ReadValue(ppr) &&
                    reader.ReadValue(minSpeedHz) && reader.ReadValue(trigEdge);
    // A ppr of exactly 1 leaves the decision to the whole-number count: a stored count of 4 gives
    // 4.0, while 1 changes nothing. Any other ppr wins over the count.
    if (ppr == 1.0) {
        ppr = static_cast<double>(legacyPulseCount);
    }
    return Finish(reader, ok);
}

bool TachoSettings::Write(Stream& stream)
{
    // Read would let an old count replace a ppr of 1: with 4 left here, a ppr set to 1.0 would
    // come back as 4.0. This assignment is why Write is not const.
    legacyPulseCount = 1;
    StreamChunkWriter writer;
    return writer.Begin(stream, GetBlockSize()) && writer.WriteValue(trigTh) && writer.WriteValue(legacyPulseCount) &&
           writer.WriteValue(ppr) && writer.WriteValue(minSpeedHz) && writer.WriteValue(trigEdge) && writer.End();
}

// `legacyPulseCount` is left out, so a write, which sets it to 1, does not make a record differ
// from its copy.
bool TachoSettings::Equals(const TachoSettings& other) const
{
    return trigTh == other.trigTh && SameDouble(ppr, other.ppr) && SameDouble(minSpeedHz, other.minSpeedHz) &&
           trigEdge == other.trigEdge;
}

// The legacy count has no key and is not folded into ppr here, unlike in Read.
void TachoSettings::ReadJson(const Json::Value& value)
{
    if (!value.isObject()) {
        return;
    }
    GetIfPresent(value, "trig_th", trigTh);
    GetIfPresent(value, "ppr", ppr);
    GetIfPresent(value, "min_speed_hz", minSpeedHz);
    GetIfPresent(value, "trig_edge", trigEdge);
}

void TachoSettings::WriteJson(Json::Value& value) const
{
    SetJson(value, "trig_th", trigTh);
    SetJson(value, "ppr", ppr);
    SetJson(value, "min_speed_hz", minSpeedHz);
    SetJson(value, "trig_edge", trigEdge);
}

// ---- SensorDescription ----

bool SensorDescription::Equals(const SensorDescription& other) const
{
    // Every number must be exactly equal, the offset included, so a NaN makes a description differ
    // even from its own copy.
    return icp == other.icp && sensitivity == other.sensitivity && offset == other.offset && unit == other.unit &&
           name == other.name && sourceType == other.sourceType && sourceSn == other.sourceSn &&
           sourceChannel == other.sourceChannel && sourceSensitivity == other.sourceSensitivity;
}

void SensorDescription::ReadJson(const Json::Value& value)
{
    if (!value.isObject()) {
        return;
    }
    GetNameIfPresent(value, "name", name);
    GetIfPresent(value, "icp", icp);
    GetIfPresent(value, "sensitivity", sensitivity);
    GetIfPresent(value, "offset", offset);
    // A "unit" that is present but not an object is passed over, and the present unit stays.
    if (value.isMember("unit") && value["unit"].isObject()) {
        GetIfPresent(value, "unit", unit);
    }
    GetIfPresent(value, "source type", sourceType);
    GetIfPresent(value, "source_sn", sourceSn);
    GetIfPresent(value, "source_channel", sourceChannel);
    GetIfPresent(value, "source_sensitivity", sourceSensitivity);
}

void SensorDescription::WriteJson(Json::Value& value) const
{
    value["name"] = std::string(name.Get());
    SetJson(value, "icp", icp);
    SetJson(value, "sensitivity", sensitivity);
    SetJson(value, "offset", offset);
    SetJson(value, "unit", unit);
    SetJson(value, "source type", sourceType);
    SetJson(value, "source_sn", sourceSn);
    SetJson(value, "source_channel", sourceChannel);
    SetJson(value, "source_sensitivity", sourceSensitivity);
}

// The offset is set to 0 because nothing in the sensor supplies it. Angle, DC channel and output
// are not carried over.
SensorDescription SensorDescription::From(const SensorSettings& sensor)
{
    SensorDescription description;
    description.icp = sensor.icp;
    description.sensitivity = sensor.sensitivity;
    description.offset = 0.0f;
    description.unit = sensor.unit;
    description.name = sensor.name;
    description.sourceType = sensor.sourceType;
    description.sourceSn = sensor.sourceSn;
    description.sourceChannel = sensor.sourceChannel;
    description.sourceSensitivity = sensor.sourceSensitivity;
    return description;
}

// The source fields are not touched, so a reused description keeps the source it had before.
void SensorDescription::AssignFrom(const DcSensorSettings& sensor)
{
    icp = false;
    sensitivity = sensor.sensitivity;
    offset = sensor.offset;
    unit = sensor.unit;
    name = sensor.name;
}

// ---- SensorList, SorbitCommonParams ----

SensorDescription& SensorList::Get(const std::string& name)
{
    // An unknown name creates a default entry, so asking for a name adds it to the list. The
    // returned reference is the entry itself, and changes through it change the list.
    const auto [entry, inserted] = m_entries.try_emplace(name);
    if (inserted) {
        // The entry carries its own name, so that it is written under it and read back.
        entry->second.name.Set(name, SENSOR_JSON_NAME_MAX);
    }
    return entry->second;
}

void SensorList::ReadJson(const Json::Value& value)
{
    // Anything other than an object is treated like a missing "sensors" member, and the list stays
    // as it is.
    const Json::Value& sensors = value.isObject() ? value["sensors"] : Json::Value::nullSingleton();
    if (!sensors.isArray()) {
        return;
    }
    for (const Json::Value& element : sensors) {
        SensorDescription description;
        description.ReadJson(element);
        const std::string_view name = description.name.Get();
        // Entries are merged into the present list without clearing it. A nameless element is
        // dropped because it has no key, and of several elements with the same name the last one
        // wins.
        if (!name.empty()) {
            m_entries[std::string(name)] = description;
        }
    }
}

void SensorList::WriteJson(Json::Value& value) const
{
    Json::Value sensors(Json::arrayValue);
    // The map key is not written, only the name inside the description, so an entry whose name was
    // changed is read back under the new one.
    for (const auto& [name, description] : m_entries) {
        Json::Value element(Json::objectValue);
        description.WriteJson(element);
        sensors.append(element);
    }
    value["sensors"] = sensors;
}

void SorbitCommonParams::ReadJson(const Json::Value& value)
{
    // Without "sns" the present serials stay; with an "sns" that is not an array they are emptied.
    if (!value.isObject() || !value.isMember("sns")) {
        return;
    }
    const Json::Value& sns = value["sns"];
    serials.clear();
    if (!sns.isArray()) {
        return;
    }
    for (const Json::Value& element : sns) {
        // An unusable element becomes 0 instead of being left out, so later serials keep their
        // positions: 12, "x", 7 gives 12, 0, 7.
        serials.push_back(element.isUInt() ? element.asUInt() : 0u);
    }
}

void SorbitCommonParams::WriteJson(Json::Value& value) const
{
    Json::Value sns(Json::arrayValue);
    for (const std::uint32_t serial : serials) {
        sns.append(Json::Value(serial));
    }
    value["sns"] = sns;
}

// ---- helpers ----

bool IsValidAngle(float angle) { return angle >= -360.0f && angle <= 360.0f; }

std::wstring SorbitAxisLetter(std::uint32_t channel)
{
    switch (channel) {
    case 0:
        return L"Z";
    case 1:
        return L"Y";
    case 2:
        return L"X";
    default:
        return L"???";
    }
}

// The name "Motor" with "100 mV / g" gives "Motor (100 mV / g)"; without a name the description
// stands alone, without brackets.
std::string JoinNameAndDescription(std::string_view name, std::wstring_view description)
{
    if (name.empty()) {
        return platform::WideToUtf8(description);
    }
    return std::string(name) + " (" + platform::WideToUtf8(description) + ")";
}

}  // namespace k6120
