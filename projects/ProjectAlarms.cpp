/*
 * Turns a project's JSON list of alarm levels into a sorted list and a parameter whose valid
 * values are the ids in it. SortByKey puts the definitions in order of severity, ValidIds takes
 * the ids from the result, and an id-to-index map serves the later lookups. Elements that lack a
 * usable id stay in the sorted list but cannot be chosen or looked up.
 */
#include "projects/ProjectAlarms.hpp"

#include <algorithm>
#include <vector>

namespace k6120 {

namespace {

// Leaves out untouched on failure, which lets SortByKey preset its fallback. The object test comes
// first because JsonCpp's find does not accept values such as numbers or strings. A negative
// number or a text like "3" is refused.
bool ReadUnsigned(const Json::Value& object, const char* key, unsigned int& out)
{
    if (!object.isObject()) {
        return false;
    }
    const Json::Value* member = object.find(key, key + std::char_traits<char>::length(key));
    if (member == nullptr || !member->isUInt()) {
        return false;
    }
    out = member->asUInt();
    return true;
}

std::vector<unsigned int> ValidIds(const Json::Value& sorted)
{
    std::vector<unsigned int> ids;
    for (const Json::Value& alarm : sorted) {
        unsigned int id = 0;
        if (ReadUnsigned(alarm, "id", id)) {
            ids.push_back(id);
        }
    }
    return ids;
}

}  // namespace

Json::Value SortByKey(const Json::Value& array, const std::string& key, unsigned int fallback)
{
    Json::Value sorted(Json::arrayValue);
    if (!array.isArray()) {
        return sorted;
    }
    // Pointers are sorted instead of JSON values, so each element is copied just once, into the
    // result. With fallback 0, severities 3, missing, 1 come out as missing, 1, 3.
    std::vector<std::pair<unsigned int, const Json::Value*>> items;
    for (const Json::Value& element : array) {
        unsigned int value = fallback;
        ReadUnsigned(element, key.c_str(), value);
        items.emplace_back(value, &element);
    }
    std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& item : items) {
        sorted.append(*item.second);
    }
    return sorted;
}

Json::Value MakeAlarm(unsigned int id, unsigned int severity, const std::string& color, const std::string& name)
{
    Json::Value alarm(Json::objectValue);
    Ex::ParamId().Write(alarm, Json::Value(id));
    Ex::ParamSeverity().Write(alarm, Json::Value(severity));
    Ex::ParamColor().Write(alarm, Json::Value(color));
    Ex::ParamName().Write(alarm, Json::Value(name));
    return alarm;
}

// Colours are "#BBGGRR": Danger "#0000FF" is red.
Json::Value DefaultAlarms()
{
    Json::Value list(Json::arrayValue);
    list.append(MakeAlarm(1, 1, "#009900", "Ok"));
    list.append(MakeAlarm(2, 2, "#00F0FF", "Warning"));
    list.append(MakeAlarm(3, 3, "#0099FF", "Alert"));
    list.append(MakeAlarm(4, 4, "#0000FF", "Danger"));
    return list;
}

namespace Ex {

ParamAlarm::ParamAlarm(const Json::Value& alarms) : ParamAlarm(Sorted{}, SortByKey(alarms, "severity", 0)) {}

// The ids must exist before the base class is constructed, which is why construction is delegated
// in steps. std::move is only a cast here and the next constructor takes a reference, so ValidIds
// still reads the full list whatever the order of evaluation.
ParamAlarm::ParamAlarm(Sorted, Json::Value&& sorted) : ParamAlarm(ValidIds(sorted), std::move(sorted)) {}

ParamAlarm::ParamAlarm(std::vector<unsigned int> ids, Json::Value&& sorted)
    : ParamTemplate<unsigned int>("alarm_ids", ids.empty() ? 0u : ids.front(), ids), m_sorted(std::move(sorted))
{
    for (Json::ArrayIndex i = 0; i < m_sorted.size(); ++i) {
        unsigned int id = 0;
        if (ReadUnsigned(m_sorted[i], "id", id)) {
            // emplace keeps the entry already there, so a repeated id refers to its definition of
            // lowest severity.
            m_byId.emplace(id, i);
        }
    }
}

Json::Value ParamAlarm::GetAlarm(unsigned int id) const
{
    const auto hit = m_byId.find(id);
    return hit != m_byId.end() ? m_sorted[hit->second] : Json::Value();
}

std::wstring ParamAlarm::ToText(const unsigned int& value) const
{
    const auto hit = m_byId.find(value);
    if (hit == m_byId.end()) {
        return L"???";
    }
    return GetKeyText(ParamName().GetStringValue(m_sorted[hit->second]));
}

}  // namespace Ex

}  // namespace k6120
