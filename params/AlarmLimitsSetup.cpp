/*
 * Keeps limit values and their alarms in a JSON document and turns them into the parameters a user
 * edits. The constructor brings stored user limits to the measurement's unit; GetParams then
 * repairs the document for the chosen type and builds rows whose actions later change a document
 * through the free functions. One rule ties this together: n limits split the scale into n + 1
 * ranges, with alarm i below limit i and alarm i + 1 above it, so adding or deleting a limit has
 * to change both lists.
 */
#include "params/AlarmLimitsSetup.hpp"

#include "utils/Logger.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace k6120::Ex {

namespace {

constexpr const char* KEY_TYPE = "type";
constexpr const char* KEY_UNIT = "lim_unit";
constexpr const char* KEY_LIMITS = "lim_vals";
constexpr const char* KEY_ALARMS = "alarm_ids";
constexpr const char* KEY_GROUP = "mach_grp";
constexpr const char* KEY_FOUNDATION = "mach_fnd";

// Reading through this adds nothing to the document, whereas operator[] on a non-const value would
// create a null member for a missing key.
const Json::Value& Member(const Json::Value& document, const char* key)
{
    if (!document.isObject()) {
        return Json::Value::nullSingleton();
    }
    const Json::Value* member = document.find(key, key + std::char_traits<char>::length(key));
    return member != nullptr ? *member : Json::Value::nullSingleton();
}

// A limit as float; an element that is no number gives nothing.
bool LimitAt(const Json::Value& limits, Json::ArrayIndex i, float& value)
{
    return i < limits.size() && ParamTemplate<float>::FromJson(limits[i], value);
}

// The alarm that follows `current` in the project's list; the last one when `current` is the
// last or not listed; 0 with no alarms.
unsigned int NextAlarm(const std::vector<unsigned int>& alarms, const Json::Value& current)
{
    if (alarms.empty()) {
        return 0;
    }
    if (!current.isUInt()) {
        return alarms.back();
    }
    // With the list 10, 20, 30 a current 10 gives 20, while 30 and an unlisted 99 both give 30.
    const auto it = std::find(alarms.begin(), alarms.end(), current.asUInt());
    if (it == alarms.end() || it + 1 == alarms.end()) {
        return alarms.back();
    }
    return *(it + 1);
}

void AddLimitTo(Json::Value& document, std::wstring_view text, const ParamTemplate<unsigned int>& alarm)
{
    const float x = ParseFloatText(text);
    Json::Value& limits = document[KEY_LIMITS];
    if (!limits.isArray()) {
        limits = Json::Value(Json::arrayValue);
    }
    // Finds the first limit above x, stepping over unreadable elements. With limits 2, 5, 8 and x
    // = 6, i becomes 2. An equal value does not stop the search, so x = 5 gives 2 as well, and a
    // NaN runs to the end.
    Json::ArrayIndex i = 0;
    float value = 0.0f;
    while (i < limits.size() && !(LimitAt(limits, i, value) && value > x)) {
        ++i;
    }
    // The limits stay strictly increasing and inside the first and last limit's bounds (the
    // rules of the limit rows): a duplicate, a 0 or a NaN would break the ranges.
    float previous = FLT_MIN;
    // Walks back to the nearest readable limit before the place: 5 for x = 6, and also for x = 5,
    // which then fails as not greater. FLT_MIN is the smallest normal positive float, so with no
    // limit before it a zero or negative x fails too.
    for (Json::ArrayIndex k = i; k > 0; --k) {
        if (LimitAt(limits, k - 1, previous)) {
            break;
        }
        previous = FLT_MIN;
    }
    if (!(x > previous) || !(x < FLT_MAX)) {
        throw Error(GetKeyText("MsgNotSortLimits"));
    }
    if (!limits.insert(i, Json::Value(static_cast<double>(x)))) {
        return;
    }
    Json::Value& alarms = document[KEY_ALARMS];
    if (!alarms.isArray()) {
        alarms = Json::Value(Json::arrayValue);
    }
    const auto& list = alarm.GetValidValueList();
    unsigned int added = 0;
    // The new limit splits range i: the lower part keeps alarm i, the upper part gets the alarm
    // that follows it in the list. For 6 between 5 and 8, alarm 2 stays for 5 to 6 and the one
    // inserted as alarm 3 covers 6 to 8.
    if (alarms.size() != 0) {
        added = NextAlarm(list, i < alarms.size() ? alarms[i] : Json::Value());
    } else if (!list.empty()) {
        added = list.front();
    }
    while (alarms.size() < i + 1) {
        alarms.append(alarm.GetDefault());
    }
    alarms.insert(i + 1, Json::Value(added));
}

// Joins the two ranges around the limit under the alarm of the lower one: when 5 goes out of 2, 5,
// 8, alarm 2 goes with it and the range from 2 to 8 keeps alarm 1. A negative index is ignored.
void DeleteLimitFrom(Json::Value& document, std::int32_t index)
{
    if (index < 0) {
        return;
    }
    const auto i = static_cast<Json::ArrayIndex>(index);
    Json::Value removed;
    Json::Value& limits = document[KEY_LIMITS];
    if (limits.isArray()) {
        limits.removeIndex(i, &removed);
    }
    Json::Value& alarms = document[KEY_ALARMS];
    if (alarms.isArray()) {
        alarms.removeIndex(i + 1, &removed);
    }
}

}  // namespace

const std::vector<Unit>& LimitsSetup::GetLimitUnitCandidates()
{
    static const std::vector<Unit> candidates = {
        UNIT_RPM, UNIT_HZ,    UNIT_CPM,   UNIT_CPS, UNIT_G, UNIT_M_S2, UNIT_MM_S,   UNIT_M_S,
        UNIT_IPS, UNIT_UM,    UNIT_MM,    UNIT_MIL, UNIT_DEG_C, UNIT_DEG_F, UNIT_K, UNIT_N,
        UNIT_PA,  UNIT_W,     UNIT_T,     UNIT_PERCENT, UNIT_MA, UNIT_A, UNIT_MV, UNIT_V,
    };
    return candidates;
}

LimitsSetup::LimitsSetup(const Json::Value& limits, std::shared_ptr<const ParamTemplate<unsigned int>> alarm,
                         LimitsMeasurement measurement, std::optional<bool> machineGroupDefined)
    : Setup(limits.isObject() ? limits : Json::Value(Json::objectValue)),
      m_alarm(std::move(alarm)),
      m_measurement(std::move(measurement)),
      m_machineGroupDefined(machineGroupDefined)
{
    if (m_alarm == nullptr) {
        throw std::invalid_argument("LimitsSetup: no alarm parameter");
    }
    if (ParamLimitsType().GetStringValue(m_document) == "user") {
        ConvertStoredLimits();
    }
}

// The user limits are presented in the measurement's unit. A stored unit that cannot be
// converted keeps the limits as they are together with their unit: rewriting only the unit
// would make them read in another unit.
void LimitsSetup::ConvertStoredLimits()
{
    const Json::Value& stored = Member(m_document, KEY_UNIT);
    if (!m_measurement.unit) {
        return;
    }
    const Unit& target = *m_measurement.unit;
    if (stored.isNull()) {
        m_document[KEY_UNIT] = ParamTemplate<Unit>::ToJson(target);
        return;
    }
    Unit from;
    ParamTemplate<Unit>::FromJson(stored, from);
    double factor = 1.0;
    double offset = 0.0;
    if (!GetConversion(from, target, factor, offset)) {
        m_unconvertibleUnit = true;
        appLog.WriteFormatted(-1, L"LimitsSetup::LimitsSetup: limits in %s kept, no conversion to %s",
                              from.ToText(), target.ToText());
        return;
    }
    Json::Value& limits = m_document[KEY_LIMITS];
    if (limits.isArray()) {
        for (Json::ArrayIndex i = 0; i < limits.size(); ++i) {
            float value = 0.0f;
            if (ParamTemplate<float>::FromJson(limits[i], value) && std::isfinite(value)) {
                // Calculated in double, then rounded to float, the precision in which the limits
                // are read. With factor 1.8 and offset 32 a limit of 100 becomes 212.
                limits[i] = static_cast<double>(static_cast<float>(value * factor + offset));
            }
        }
    } else {
        m_document.removeMember(KEY_LIMITS);
    }
    // Has to change together with the values: with the old unit left in place, the next
    // LimitsSetup on this document would convert them a second time.
    m_document[KEY_UNIT] = ParamTemplate<Unit>::ToJson(target);
}

std::vector<Unit> LimitsSetup::GetOfferedUnits() const
{
    std::vector<Unit> units;
    for (const Unit& candidate : GetLimitUnitCandidates()) {
        if (AreConvertible(&candidate, &*m_measurement.unit, false, false)) {
            units.push_back(candidate);
        }
    }
    if (units.empty()) {
        units.push_back(*m_measurement.unit);
    }
    return units;
}

std::vector<std::shared_ptr<Param>> LimitsSetup::GetParams(bool readOnly)
{
    if (!m_document.isObject()) {
        m_document = Json::Value(Json::objectValue);
    }
    auto type = std::make_shared<ParamLimitsType>();
    std::string chosen = type->GetStringValue(m_document);
    // Leaving the user type discards its limits and alarms from the document, so choosing it again
    // starts with no limits. The stored unit stays.
    if (chosen != "user") {
        m_document.removeMember(KEY_LIMITS);
        m_document.removeMember(KEY_ALARMS);
    }
    std::set<std::string> allowed = {"none", "user"};
    if (m_measurement.fitsIsoLimits) {
        allowed.insert("iso10816");
    }
    if (m_measurement.fitsKelvoLimits) {
        allowed.insert("kelvo");
    }
    type->SetValidValues(std::move(allowed), GetKeyText("invalid_value"));
    if (m_machineGroupDefined.has_value() && !*m_machineGroupDefined) {
        type->SetWarningValues({"iso10816"}, GetKeyText("MsgIsoSelGrpWrn"));
    }
    if (!type->IsValid(Json::Value(chosen))) {
        chosen = "none";
        m_document[KEY_TYPE] = chosen;
    }

    std::vector<std::shared_ptr<Param>> params = {type};
    if (chosen == "kelvo") {
        params.push_back(std::make_shared<ParamKelvoLimitsCoef>());
    } else if (chosen == "iso10816") {
        const bool both = !Member(m_document, KEY_GROUP).isNull() && !Member(m_document, KEY_FOUNDATION).isNull();
        // Both rows appear when the document already holds both members or when
        // m_machineGroupDefined is empty. Once that is set, to true or false, a single missing
        // member leaves both rows out.
        if (both || !m_machineGroupDefined.has_value()) {
            auto group = std::make_shared<ParamMachineGroup>();
            auto foundation = std::make_shared<ParamMachineFoundation>();
            if (!both) {
                if (Member(m_document, KEY_GROUP).isNull()) {
                    m_document[KEY_GROUP] = group->GetDefault();
                }
                if (Member(m_document, KEY_FOUNDATION).isNull()) {
                    m_document[KEY_FOUNDATION] = foundation->GetDefault();
                }
            }
            params.push_back(group);
            params.push_back(foundation);
        }
    } else if (chosen == "user") {
        AddUserParams(params, readOnly);
    }
    return params;
}

void LimitsSetup::AddUserParams(std::vector<std::shared_ptr<Param>>& params, bool readOnly)
{
    // A damaged member that is no array cannot be edited as one.
    if (!Member(m_document, KEY_LIMITS).isNull() && !Member(m_document, KEY_LIMITS).isArray()) {
        appLog.WriteFormatted(-1, L"LimitsSetup::GetParams: damaged limit list dropped");
        m_document.removeMember(KEY_LIMITS);
    }
    Json::Value& alarms = m_document[KEY_ALARMS];
    if (!alarms.isArray()) {
        alarms = Json::Value(Json::arrayValue);
    }
    if (alarms.size() == 0) {
        alarms.append(m_alarm->GetDefault());
    }
    const Json::Value& limits = Member(m_document, KEY_LIMITS);
    // One alarm per range: a shorter list would let an added limit lose its alarm.
    while (alarms.size() < limits.size() + 1) {
        alarms.append(m_alarm->GetDefault());
    }

    if (m_measurement.unit) {
        auto unit = std::make_shared<ParamLimUnit>(GetOfferedUnits());
        Unit stored;
        ParamTemplate<Unit>::FromJson(Member(m_document, KEY_UNIT), stored);
        // A unit the constructor could not convert is kept, because the limits beside it are still
        // in that unit. Otherwise a missing or inconvertible unit gives way to the measurement's.
        if (Member(m_document, KEY_UNIT).isNull() ||
            (!m_unconvertibleUnit && !AreConvertible(&stored, &*m_measurement.unit, false, false))) {
            m_document[KEY_UNIT] = ParamTemplate<Unit>::ToJson(*m_measurement.unit);
        }
        params.push_back(unit);
    }

    // Rows alternate from low to high: two limits give alarm 0, limit 0, alarm 1, limit 1, alarm
    // 2.
    params.push_back(std::make_shared<ParamInArray>(m_alarm, 0));
    const Json::ArrayIndex count = limits.size();
    for (Json::ArrayIndex i = 0; i < count; ++i) {
        // A limit may move between its neighbours: of 2, 5, 8 the middle one gets the interval 2
        // to 8, the first FLT_MIN to 5 and the last 5 to FLT_MAX. An unreadable neighbour leaves
        // that side open.
        float low = FLT_MIN;
        float high = FLT_MAX;
        float neighbour = 0.0f;
        if (i > 0 && LimitAt(limits, i - 1, neighbour)) {
            low = neighbour;
        }
        if (i + 1 < count && LimitAt(limits, i + 1, neighbour)) {
            high = neighbour;
        }
        auto limit = std::make_shared<ParamLimVal>();
        limit->SetValidInterval(low, high, GetKeyText("MsgNotSortLimits"));
        auto row = std::make_shared<ParamInArray>(limit, static_cast<std::int32_t>(i));
        // Captured by value, since the action runs after this loop has ended. It is the position
        // at build time: once a limit is added or deleted, rows built earlier may point at another
        // one and have to be built anew.
        const auto index = static_cast<std::int32_t>(i);
        row->AddAction(ParamAction{GetKeyText("delete_limit"),
                                   [index](Json::Value& document) { DeleteLimitFrom(document, index); }});
        row->SetTextEntry(true, GetKeyText("edit_limit"));
        params.push_back(row);
        params.push_back(std::make_shared<ParamInArray>(m_alarm, index + 1));
    }
    if (!readOnly) {
        // The action holds its own share of the alarm parameter and works on the document passed
        // to it, so it does not need this object to stay alive.
        auto add = std::make_shared<ActionOnUserEntry>(
            "add_limit", [alarm = m_alarm](Json::Value& document, std::wstring_view text) {
                AddLimitTo(document, text, *alarm);
            });
        add->SetTextEntry(true);
        params.push_back(add);
    }
}

void LimitsSetup::AddLimit(Json::Value& document, std::wstring_view text) const { AddLimitTo(document, text, *m_alarm); }

void LimitsSetup::DeleteLimit(Json::Value& document, std::int32_t index) const { DeleteLimitFrom(document, index); }

}  // namespace k6120::Ex
