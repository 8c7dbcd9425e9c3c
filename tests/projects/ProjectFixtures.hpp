#pragma once

#include "projects/ProjectAnalyser.hpp"
#include "support/TempDir.hpp"

#include <platform/WideText.hpp>

#include <filesystem>
#include <string>
#include <vector>

// A small route built through the editing operations: root "Route" (1) → machine "M1" (2) →
// point "P1" (3) with measurements "A" (4), "B" (5), "C" (6), and point "P2" (7) with "D" (8).
namespace km7projtest {

inline std::wstring W(const std::filesystem::path& p) { return platform::Utf8ToWide(p.string()); }

inline k6120::MeasDefinition MakeRoot()
{
    k6120::MeasDefinition root;
    root.id = 1;
    root.parentId = 1;
    root.content.itemKind = k6120::ProjectAnalyser::LEVEL_ROOT;
    root.SetName("Route", 0);
    return root;
}

inline void BuildRoute(k6120::ProjectAnalyser& project)
{
    k6120::MeasDefinition root = MakeRoot();
    project.AppendRecord(std::make_unique<k6120::MeasDefinition>(root));
    k6120::MeasDefinition* node = nullptr;
    project.InsertItem(1, -1, "M1", 0, true, &node);
    project.InsertItem(2, -1, "P1", 0, true, &node);
    project.InsertItem(3, -1, "A", 0, true, &node);
    project.InsertItem(3, -1, "B", 0, true, &node);
    project.InsertItem(3, -1, "C", 0, true, &node);
    project.InsertItem(2, -1, "P2", 0, true, &node);
    project.InsertItem(7, -1, "D", 0, true, &node);
}

// "id:parent:level:name" of every record in list order.
inline std::vector<std::string> Shape(const k6120::ProjectAnalyser& project)
{
    std::vector<std::string> shape;
    for (const auto& r : project.GetRecords()) {
        shape.push_back(std::to_string(r->id) + ":" + std::to_string(r->parentId) + ":" +
                        std::to_string(r->content.itemKind) + ":" + std::string(r->Name()));
    }
    return shape;
}

// The saved route in folder/name, opened again.
inline std::vector<std::string> ShapeOnDisc(const std::wstring& folder, const std::wstring& name)
{
    k6120::ProjectAnalyser project;
    if (project.Open(folder, name, true) != 0) {
        return {"open failed"};
    }
    return Shape(project);
}

}  // namespace km7projtest
