#include "settings/AdaptiveTolerance.hpp"

#include "settings/FieldTable.hpp"
#include "settings/JsonFields.hpp"
#include "storage/StreamChunk.hpp"

namespace k6120::fieldtable {

template <>
struct RecordLayout<AdaptiveTolerance> {
    using type = Fields<Field<&AdaptiveTolerance::severityType>, Field<&AdaptiveTolerance::warning>,
                        Field<&AdaptiveTolerance::danger>, Field<&AdaptiveTolerance::ref100>,
                        Field<&AdaptiveTolerance::multiplier>>;
};

}  // namespace k6120::fieldtable

namespace k6120 {

static_assert(fieldtable::StoredBlockSize<AdaptiveTolerance>() == AdaptiveTolerance::STORED_SIZE);

namespace {

double SpeedBase(double m)
{
    if (m < 10.0) {
        return 0.22;
    }
    if (m < 50.0) {
        return m * 0.022;
    }
    return 1.1;
}

}  // namespace

bool AdaptiveTolerance::Read(Stream& stream) { return fieldtable::ReadBlock(stream, *this); }
bool AdaptiveTolerance::Write(Stream& stream) const
{
    StreamChunkWriter w;
    return w.Begin(stream, STORED_SIZE) && w.WriteValue(severityType) && w.WriteValue(warning) && w.WriteValue(danger) &&
           w.WriteValue(ref100) && w.WriteValue(multiplier) && w.End();
}

AdaptiveTolerance AdaptiveTolerance::Zero()
{
    AdaptiveTolerance zero;
    zero.size = 0;
    zero.severityType = SEVERITY_ABSOLUTE;
    zero.warning = 0.0;
    zero.danger = 0.0;
    zero.ref100 = 0.0;
    zero.multiplier = 0.0;
    return zero;
}
bool AdaptiveTolerance::Equals(const AdaptiveTolerance& other) const { return fieldtable::EqualFields(*this, other); }

void AdaptiveTolerance::Update(double lowerFrequency, double upperFrequency)
{
    if (severityType != SEVERITY_BY_SPEED) {
        return;
    }
    warning = SpeedBase((lowerFrequency + upperFrequency) / 2.0) * multiplier;
    danger = 2.0 * warning;
    ref100 = danger;
    severityType = SEVERITY_ABSOLUTE;
}

void AdaptiveTolerance::UpdateForSpeed(double speed)
{
    if (severityType != SEVERITY_BY_SPEED) {
        return;
    }
    warning = SpeedBase(speed) * multiplier;
    danger = 2.0 * warning;
    ref100 = danger;
}

bool AdaptiveTolerance::ReadJson(const Json::Value& value)
{
    if (!value.isObject()) {
        return false;
    }
    GetEnumIfPresent(value, "type", severityType);
    GetIfPresent(value, "warning", warning);
    GetIfPresent(value, "danger", danger);
    GetIfPresent(value, "ref100", ref100);
    GetIfPresent(value, "multiplier", multiplier);
    return true;
}

void AdaptiveTolerance::WriteJson(Json::Value& value) const
{
    value["type"] = Json::Int(severityType);
    SetJson(value, "warning", warning);
    SetJson(value, "danger", danger);
    SetJson(value, "ref100", ref100);
    SetJson(value, "multiplier", multiplier);
}

}  // namespace k6120
