// The analyser project's extras document "scriptex" (limits, alarm levels, border names) as a
// project folder opens it, the alarm parameter over any JSON, and the project's "info" file.
#include "support/FuzzSupport.hpp"

#include "projects/ProjectAlarms.hpp"
#include "projects/ProjectAnalyser.hpp"
#include "storage/FileSystem.hpp"

#include <json/reader.h>

#include <memory>

namespace {

// A root, a point and two measurements (identifiers 1 to 4) saved once into the scratch folder.
void WriteSmallProject(const std::wstring& folder)
{
    k6120::ProjectAnalyser project;
    auto root = std::make_unique<k6120::MeasDefinition>();
    root->id = 1;
    root->parentId = 1;
    root->content.itemKind = k6120::ProjectAnalyser::LEVEL_MACHINE;
    project.AppendRecord(std::move(root));
    k6120::MeasDefinition* created = nullptr;
    project.InsertItem(1, -1, "P", 0, true, &created);
    project.InsertItem(2, -1, "A", 0, true, &created);
    project.InsertItem(2, -1, "B", 0, true, &created);
    project.SaveTo(k6120::ParentDir(folder), k6120::FileNameOf(folder));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    km7fuzz::InputCursor cursor(data, size);
    const std::uint8_t choice = cursor.Byte();
    const auto rest = cursor.Rest();
    const std::wstring& folder = km7fuzz::ScratchFolder();

    if ((choice & 1) != 0) {
        km7fuzz::ClearScratch();
        km7fuzz::WriteScratchFile(L"info", rest);
        k6120::ProjectInfoRecord info;
        k6120::ReadInfo(folder, info);
        k6120::GetProjectInfo(k6120::ParentDir(folder), k6120::FileNameOf(folder), info);
        return 0;
    }

    Json::Value parsed;
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    const char* text = reinterpret_cast<const char*>(rest.data());
    std::string errors;
    bool read = false;
    // A document nested deeper than the JSON layer's limit throws: the program's file reader
    // takes that as a bad document, as here.
    try {
        read = reader->parse(text, text + rest.size(), &parsed, &errors);
    } catch (const Json::Exception&) {
        read = false;
    }
    if (read) {
        const k6120::Ex::ParamAlarm alarm(parsed);
        for (const Json::Value& value : alarm.GetValidValues()) {
            alarm.GetValueText(value);
        }
        k6120::SortByKey(parsed, "id", 3);
    }

    km7fuzz::ClearScratch();
    WriteSmallProject(folder);
    km7fuzz::WriteScratchFile(L"scriptex", rest);
    k6120::ProjectAnalyser project;
    if (project.Open(k6120::ParentDir(folder), k6120::FileNameOf(folder), true) != 0) {
        return 0;
    }
    const k6120::Ex::ParamAlarm alarm(project.GetAlarms());
    alarm.GetValueText(alarm.GetDefault());
    for (std::int32_t id = 1; id <= 4; ++id) {
        project.BorderFiles(id);
        const Json::Value limits = project.GetLimits(id);
        project.SetLimits(id % 4 + 1, limits, project.GetAlarms());
        project.SetLimits(id, parsed, k6120::DefaultAlarms());
    }
    // The graph's reload of the limits file, which tells the line of a fault.
    int line = 0;
    project.ReloadLimits(line);
    project.DuplicateItem(1, 2, "copy", 0, nullptr);
    project.DeleteItem(2, 3);
    project.SaveExtras();
    return 0;
}
