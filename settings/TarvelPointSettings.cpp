// JSON forms of the Tarvel point settings and of the spectrum specification they embed. The
// point objects come from the monitoring configuration; a member is taken only when it is
// present and fits its field, otherwise the field keeps its value.

#include "settings/DataCellTypeParam.hpp"
#include "settings/JsonFields.hpp"

namespace k6120 {

namespace {

// One byte from a JSON value (an array element): an integral number 0..255.
bool ByteFromJson(const Json::Value& value, std::uint8_t& field)
{
    // The lookup helper works on a named member, so the bare element is wrapped in a one-member
    // object; array elements then pass the same check as ordinary members.
    Json::Value holder(Json::objectValue);
    holder["v"] = value;
    return GetIfPresent(holder, "v", field);
}

void WindowFromJson(const Json::Value& value, WindowParam& window)
{
    // A value that is not an object leaves the window as it was, so one bad array element does not
    // disturb the other.
    if (value.isObject()) {
        window.ReadJson(value);
    }
}

// A member that may be an array (element 0 to the first field, element 1 to the second) or a
// single value (to the first field).
template <class T, class ReadOne>
void ReadPair(const Json::Value& object, const char* key, T& first, T& second, ReadOne readOne)
{
    // The object test has to come first, because JsonCpp's isMember may only be asked of an object
    // or null.
    if (!object.isObject() || !object.isMember(key)) {
        return;
    }
    const Json::Value& member = object[key];
    // With [3, 5] the first field becomes 3 and the second 5; [3] leaves the second alone, []
    // leaves both, and elements past the second are ignored.
    if (member.isArray()) {
        if (member.size() > 0) {
            readOne(member[0u], first);
        }
        if (member.size() > 1) {
            readOne(member[1u], second);
        }
    } else {
        readOne(member, first);
    }
}

// A signed identifier kept in an unsigned field (the stored form is the same 32 bits).
void GetSignedIfPresent(const Json::Value& object, const char* key, std::uint32_t& field)
{
    // Seeding with the current bits makes this a read in the signed range: -1 in the JSON ends up
    // as 0xFFFFFFFF in the field.
    std::int32_t value = static_cast<std::int32_t>(field);
    if (GetIfPresent(object, key, value)) {
        field = static_cast<std::uint32_t>(value);
    }
}

}  // namespace

// Nothing is reset here, so absent members keep what the caller had set. The result says only
// whether "fs" was taken; the other fields are filled in either case.
bool SpectrumSpec::ReadJson(const Json::Value& object)
{
    GetIfPresent(object, "fmin", highpass);
    GetIfPresent(object, "fmax", range);

    // The numbered keys are read after the combined one and therefore win: "channel": [1, 2]
    // together with "channel2": 4 gives channels 1 and 4. The windows below follow the same order.
    ReadPair(object, "channel", channel, channel2, ByteFromJson);
    GetIfPresent(object, "channel1", channel);
    GetIfPresent(object, "channel2", channel2);

    ReadPair(object, "window", window, window2, WindowFromJson);
    GetIfPresent(object, "window1", window);
    GetIfPresent(object, "window2", window2);

    GetIfPresent(object, "lines", lines);
    GetIfPresent(object, "overlap", overlap);
    GetIfPresent(object, "unit", unit);
    GetIfPresent(object, "avgtype", specAvgEx);
    GetIfPresent(object, "truezoom", zoomSpectrum);
    GetIfPresent(object, "avgnum", numAvg);
    GetIfPresent(object, "fcenter", centerFreq);
    GetIfPresent(object, "full", fullSpectrum);
    const bool hasFs = GetIfPresent(object, "fs", fs);
    // Set on every read, whatever the JSON holds.
    numAvgLegacy = 1;
    return hasFs;
}

void SpectrumSpec::WriteJson(Json::Value& object) const
{
    SetJson(object, "fmin", highpass);
    SetJson(object, "fmax", range);
    // Only a full spectrum writes both channels and windows, under the numbered keys. Otherwise
    // single values go out under the plain keys, which ReadPair puts in the first field, so the
    // second channel and window are not carried over.
    if (fullSpectrum) {
        SetJson(object, "channel1", channel);
        SetJson(object, "channel2", channel2);
        SetJson(object, "window1", window);
        SetJson(object, "window2", window2);
    } else {
        SetJson(object, "channel", channel);
        SetJson(object, "window", window);
    }
    SetJson(object, "lines", static_cast<std::uint32_t>(lines));
    SetJson(object, "overlap", overlap);
    SetJson(object, "unit", unit);
    SetJson(object, "avgtype", specAvgEx);
    SetJson(object, "avgnum", numAvg);
    SetJson(object, "truezoom", zoomSpectrum);
    // The centre frequency is written only with zoom on; a reader of the other form keeps its own
    // value.
    if (zoomSpectrum) {
        SetJson(object, "fcenter", centerFreq);
    }
    SetJson(object, "full", fullSpectrum);
    SetJson(object, "fs", fs);
}

// Unlike the spectrum's reader, this one starts from the defaults, so nothing of the previous
// point survives when a member is missing.
void TarvelPointSettings::ReadJson(const Json::Value& object)
{
    *this = TarvelPointSettings{};
    GetSignedIfPresent(object, "machine_id", machineId);
    GetSignedIfPresent(object, "machine_part_id", machinePartId);
    GetIfPresent(object, "channel", channel);
    GetIfPresent(object, "direction", direction);
    GetSignedIfPresent(object, "bearing_type", bearingType);
    GetSignedIfPresent(object, "machine_type", machineType);
    GetIfPresent(object, "machine_severity", machineSeverity);
    GetIfPresent(object, "bearing_severity", bearingSeverity);
    // A missing spectrum keeps its defaults. The result of its ReadJson is not used, so a
    // specification without "fs" is accepted too.
    if (object.isObject() && object.isMember("vel_spec")) {
        velSpec.ReadJson(object["vel_spec"]);
    }
    if (object.isObject() && object.isMember("acc_spec")) {
        accSpec.ReadJson(object["acc_spec"]);
    }
    GetSignedIfPresent(object, "diagnostic_type", diagnosticType);
    GetIfPresent(object, "vel_th", velTh);
    GetIfPresent(object, "acc_th", accTh);
}

void TarvelPointSettings::WriteJson(Json::Value& object) const
{
    // Identifiers go out signed to match GetSignedIfPresent: a stored 0xFFFFFFFF is written as -1
    // and reads back to the same bits.
    SetJson(object, "machine_id", static_cast<std::int32_t>(machineId));
    SetJson(object, "machine_part_id", static_cast<std::int32_t>(machinePartId));
    SetJson(object, "channel", channel);
    SetJson(object, "direction", direction);
    SetJson(object, "bearing_type", static_cast<std::int32_t>(bearingType));
    SetJson(object, "machine_type", static_cast<std::int32_t>(machineType));
    SetJson(object, "machine_severity", machineSeverity);
    SetJson(object, "bearing_severity", bearingSeverity);
    // Each specification is built in its own object and then attached, which keeps its "channel"
    // apart from the point's member of that name.
    Json::Value vel(Json::objectValue);
    velSpec.WriteJson(vel);
    object["vel_spec"] = vel;
    Json::Value acc(Json::objectValue);
    accSpec.WriteJson(acc);
    object["acc_spec"] = acc;
    SetJson(object, "diagnostic_type", static_cast<std::int32_t>(diagnosticType));
    SetJson(object, "vel_th", velTh);
    SetJson(object, "acc_th", accTh);
}

}  // namespace k6120
