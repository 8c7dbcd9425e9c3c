#pragma once

#include "params/ParamJson.hpp"

#include <json/value.h>

#include <map>
#include <string>
#include <vector>

// The alarm levels of an analyser project: one JSON object per level ("id", "severity",
// "color" as "#BBGGRR", "name"), the parameters bound to those keys, the parameter that offers
// a project's levels as the valid values of "alarm_ids", and the built-in default list.
namespace k6120::Ex {

class ParamId : public ParamTemplate<unsigned int> {
public:
    ParamId() : ParamTemplate<unsigned int>("id", 0u, {}) {}
};

class ParamSeverity : public ParamTemplate<unsigned int> {
public:
    ParamSeverity() : ParamTemplate<unsigned int>("severity", 1u, {}) {}
};

class ParamColor : public ParamTemplate<std::string> {
public:
    ParamColor() : ParamTemplate<std::string>("color", "#000000", {}) {}
};

class ParamName : public ParamTemplate<std::string> {
public:
    ParamName() : ParamTemplate<std::string>("name", "", {}) {}
};

// Key "alarm_ids"; built over an array of alarm definitions (any JSON: what is no array gives
// an empty list). Valid values: the readable ids in ascending severity; default the first.
class ParamAlarm : public ParamTemplate<unsigned int> {
public:
    explicit ParamAlarm(const Json::Value& alarms);

    // A copy of the definition with that id, or the null value.
    Json::Value GetAlarm(unsigned int id) const;
    const Json::Value& GetSorted() const { return m_sorted; }
    // The translated name of the level; "???" for an id not in the list.
    std::wstring ToText(const unsigned int& value) const override;

private:
    // The list sorted once; the ids are those of its elements.
    struct Sorted {};
    ParamAlarm(Sorted, Json::Value&& sorted);
    ParamAlarm(std::vector<unsigned int> ids, Json::Value&& sorted);

    Json::Value m_sorted{Json::arrayValue};
    // The index in m_sorted of the first definition of each id.
    std::map<unsigned int, Json::ArrayIndex> m_byId;
};

}  // namespace k6120::Ex

namespace k6120 {

Json::Value DefaultAlarms();
Json::Value MakeAlarm(unsigned int id, unsigned int severity, const std::string& color, const std::string& name);
// The elements sorted (stably) by the unsigned value of `key`; `fallback` stands in where the
// member is missing or not an unsigned number. What is no array gives an empty array.
Json::Value SortByKey(const Json::Value& array, const std::string& key, unsigned int fallback);

}  // namespace k6120
