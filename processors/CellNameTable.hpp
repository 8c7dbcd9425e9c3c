#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

// The names the online cells of one engine run are made with (the cells' log files carry them):
// the run's own name and, per point id, the name its caller gave the point (an online script's
// Tarvel points carry the name of their set). The engine makes one per run and shares it with
// every processor, the online interface and the online devices.
struct CellNameTable {
    using NameMap = std::map<std::uint32_t, std::wstring>;

    // The run's name: the project's actual point, the online script's name.
    std::wstring name;
    // Point id -> name; may be null or lack a point.
    std::shared_ptr<const NameMap> names;

    // The name stored for the point, else the run's name, else the point id as text.
    std::wstring GetName(std::uint32_t pointId) const
    {
        if (names) {
            const auto it = names->find(pointId);
            if (it != names->end() && !it->second.empty()) {
                return it->second;
            }
        }
        return name.empty() ? std::to_wstring(pointId) : name;
    }
};
