#pragma once

#include "projects/ProjectAnalyser.hpp"
#include "support/TempDir.hpp"

#include <platform/WideText.hpp>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

// Small analyser projects written through the project's own editing and saving.
namespace km7apptest {

inline std::wstring W(const std::filesystem::path& p) { return platform::Utf8ToWide(p.string()); }

struct Measurement {
    const char* name;
    int channel;
    bool measured = false;
    bool marked = false;
};

class ProjectBuilder {
public:
    // A project whose top item has the node type.
    ProjectBuilder(std::uint32_t topType, const char* topName)
    {
        k6120::MeasDefinition root;
        if (topType == k6120::ProjectAnalyser::LEVEL_POINT) {
            k6120::MeasDefinition::MakeMeasuringPlace(root);
        }
        root.id = 1;
        root.parentId = 1;
        root.content.itemKind = topType;
        root.SetName(topName, 0);
        m_project.AppendRecord(std::make_unique<k6120::MeasDefinition>(root));
    }
    // A child of `parent`; its identifier.
    std::int32_t Add(std::int32_t parent, const char* name)
    {
        k6120::MeasDefinition* node = nullptr;
        m_project.InsertItem(parent, -1, name, 0, true, &node);
        return node ? static_cast<std::int32_t>(node->id) : -1;
    }
    void AddMeasurements(std::int32_t point, std::initializer_list<Measurement> list)
    {
        for (const Measurement& m : list) {
            const std::int32_t id = Add(point, m.name);
            const k6120::MeasDefinition* added = m_project.GetRecord(id);
            if (added == nullptr) {
                ADD_FAILURE() << "measurement " << m.name << " not added";
                return;
            }
            k6120::MeasDefinition record(*added);
            record.content.settings.definition.block.wideband.channel = static_cast<std::uint8_t>(m.channel);
            record.content.settings.flags =
                static_cast<std::uint8_t>((m.measured ? 1 : 0) | (m.marked ? 2 : 0));
            m_project.UpdateRecord(record, true);
        }
    }
    int Save(const std::filesystem::path& folder, const std::string& name)
    {
        std::filesystem::create_directories(folder / name);
        return m_project.SaveTo(W(folder), platform::Utf8ToWide(name));
    }
    k6120::ProjectAnalyser& Project() { return m_project; }

private:
    k6120::ProjectAnalyser m_project;
};

// A folder whose "script" is of the old format (version 3).
inline void WriteOldProject(const std::filesystem::path& folder, const std::string& name)
{
    std::filesystem::create_directories(folder / name);
    const char bytes[8] = {3, 0, 0, 0, 0, 0, 0, 0};
    km7test::WriteAllText(folder / name / "script", std::string(bytes, sizeof bytes));
}

// An old project with a tree: the 8-byte head (version 4), then 1024-byte records of id (0),
// name (4), parent (54), node kind (58: 0 root, 1 machine, 2 place, 3 measurement) and, for a
// measurement, the flag at 74 and its type at 76.
inline void WriteOldTreeProject(const std::filesystem::path& folder, const std::string& name)
{
    std::string script(8, '\0');
    script[0] = 4;
    auto record = [&](std::int32_t id, const std::string& text, std::int32_t parent, std::int32_t node,
                      std::int32_t type) {
        std::string r(1024, '\0');
        std::memcpy(r.data(), &id, 4);
        std::memcpy(r.data() + 4, text.data(), text.size());
        std::memcpy(r.data() + 54, &parent, 4);
        std::memcpy(r.data() + 58, &node, 4);
        if (node == 3) {
            r[74] = 1;
            std::memcpy(r.data() + 76, &type, 4);
        }
        script += r;
    };
    record(1, name, 1, 0, 0);
    record(2, "Pump", 1, 1, 0);
    record(3, "Bearing", 2, 2, 0);
    record(4, "Spectrum", 3, 3, 4);
    std::filesystem::create_directories(folder / name);
    km7test::WriteAllText(folder / name / "script", script);
}

}  // namespace km7apptest
