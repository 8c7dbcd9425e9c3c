// The analyser project's extras document "scriptex" (limits, alarm levels, border names) as a
// project folder opens it, the alarm parameter over any JSON, and the project's "info" file.
// The second choice bit saves the extras and opens the project again: its limits read back.
#include "support/FuzzSupport.hpp"

#include "projects/ProjectAlarms.hpp"
#include "projects/ProjectAnalyser.hpp"
#include "platform/WideText.hpp"
#include "storage/FileSystem.hpp"
#include "storage/JsonFile.hpp"
#include "utils/FileUtils.hpp"

#include <json/reader.h>

#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

namespace {

// A root, a point and two measurements (identifiers 1 to 4), saved once by the project's writer;
// its files, laid down as bytes for each run.
using ProjectFiles = std::vector<std::pair<std::wstring, std::vector<std::uint8_t>>>;

const ProjectFiles& SmallProject()
{
    static const ProjectFiles files = [] {
        const std::wstring& folder = km7fuzz::ScratchFolder();
        km7fuzz::ClearScratch();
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
        ProjectFiles made;
        for (const auto& entry : std::filesystem::directory_iterator(platform::WideToUtf8(folder))) {
            if (entry.is_regular_file()) {
                std::vector<std::uint8_t> bytes;
                utils::ReadWholeFile(platform::Utf8ToWide(entry.path().string()), bytes, 1u << 20);
                made.emplace_back(platform::Utf8ToWide(entry.path().filename().string()), std::move(bytes));
            }
        }
        km7fuzz::ClearScratch();
        return made;
    }();
    return files;
}

void WriteSmallProject()
{
    for (const auto& [name, bytes] : SmallProject()) {
        km7fuzz::WriteScratchFile(name, bytes);
    }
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
        // As the program's reader of JSON files gives it (texts made UTF-8).
        k6120::ReplaceInvalidUtf8(parsed);
        const k6120::Ex::ParamAlarm alarm(parsed);
        for (const Json::Value& value : alarm.GetValidValues()) {
            alarm.GetValueText(value);
        }
        k6120::SortByKey(parsed, "id", 3);
    }

    km7fuzz::ClearScratch();
    WriteSmallProject();
    km7fuzz::WriteScratchFile(L"scriptex", rest);
    k6120::ProjectAnalyser project;
    if (project.Open(k6120::ParentDir(folder), k6120::FileNameOf(folder), true) != 0) {
        return 0;
    }
    const k6120::Ex::ParamAlarm alarm(project.GetAlarms());
    alarm.GetValueText(alarm.GetDefault());
    static const Json::Value defaults = k6120::DefaultAlarms();
    for (std::int32_t id = 1; id <= 4; ++id) {
        project.BorderFiles(id);
        const Json::Value limits = project.GetLimits(id);
        project.SetLimits(id % 4 + 1, limits, project.GetAlarms());
        project.SetLimits(id, parsed, defaults);
    }
    // The graph's reload of the limits file, which tells the line of a fault.
    int line = 0;
    project.ReloadLimits(line);
    // Saving what was read, when the input asks for it: the limits read back as they were.
    if ((choice & 2) != 0 && project.SaveExtras() == 0) {
        k6120::ProjectAnalyser again;
        if (again.Open(k6120::ParentDir(folder), k6120::FileNameOf(folder), true) != 0) {
            __builtin_trap();
        }
        for (std::int32_t id = 1; id <= 4; ++id) {
            if (!(again.GetLimits(id) == project.GetLimits(id))) {
                __builtin_trap();
            }
        }
    }
    project.DuplicateItem(1, 2, "copy", 0, nullptr);
    project.DeleteItem(2, 3);
    return 0;
}
