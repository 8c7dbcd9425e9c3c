#pragma once

#include "settings/MeasSettings.hpp"
#include "units/NoValue.hpp"
#include "units/Unit.hpp"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The last single values of the measurements of a route point for the route preview: value,
// alarm result, reference value and unit, read once per measurement and then kept (the preview
// makes a new object for each project it shows).
namespace k6120 {

class ProjectAnalyser;

struct PreviewEntry {
    std::int32_t valid = 0;
    std::string name;
    std::uint32_t codePage = 0;
    std::int32_t id = 0;
    TimedValues lastValue{};
    TimedValues alarmResult{};
    double referenceValue = NoValue();
    Unit unit{};
};

class RoutePreviewData {
public:
    explicit RoutePreviewData(ProjectAnalyser& project) : m_project(project) {}

    PreviewEntry GetEntry(std::int32_t id);
    // A measurement: its entry when valid; another node: the valid entries of its children.
    std::vector<PreviewEntry> GetEntries(std::int32_t id);

    // The kinds whose result is one value (1, 6, 10, 12, 15, 16, 17, 20, 21, 24, 26, 27, 33, 50,
    // 51, 53).
    static bool IsSingleValueKind(std::int32_t kind);

private:
    PreviewEntry MakeEntry(std::int32_t id);

    ProjectAnalyser& m_project;
    std::map<std::int32_t, PreviewEntry> m_cache;
};

}  // namespace k6120
