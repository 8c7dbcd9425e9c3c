#pragma once

#include "buffers/ProjectAnalyserLink.hpp"
#include "expr/LimitsDocument.hpp"
#include "units/Unit.hpp"

#include <json/json.h>

#include <cstdint>
#include <vector>

// A project that gives a buffer's point its alarm limits; graph command 26 takes the next document.
namespace k6120::graphtest {

class LimitsProject : public ProjectAnalyserLink {
public:
    Json::Value limits;
    Json::Value fileLimits;
    int reloads = 0;
    std::int32_t UpdateRecord(const MeasDefinition&, std::int32_t) override { return 0; }
    std::int32_t ClearPointData(MeasDefinition&, bool, bool) override { return 0; }
    Json::Value GetPointLimits(std::uint32_t) const override { return limits; }
    int ReloadLimits(int& line) override
    {
        line = 0;
        ++reloads;
        limits = fileLimits;
        return 0;
    }
};

// User thresholds in the given unit, with the default alarm levels.
inline Json::Value Thresholds(const Unit& unit, std::vector<double> values)
{
    Json::Value doc(Json::objectValue);
    Json::Value& point = doc[LimitsKeys::LIMITS]["0"];
    point["type"] = "user";
    for (std::size_t i = 0; i <= values.size(); ++i) {
        if (i < values.size()) {
            point["lim_vals"].append(values[i]);
        }
        point["alarm_ids"].append(static_cast<int>(i + 1));
    }
    unit.WriteJson(point[LimitsKeys::LIM_UNIT]);
    DefaultAlarmDefinitions(doc[LimitsKeys::LIMITS][LimitsKeys::ALARMS]);
    return doc;
}

}  // namespace k6120::graphtest
