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
#include "utils/Logger.hpp"

#include <json/reader.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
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

// The small project's files stay in the scratch folder from run to run: a run writes "scriptex"
// and removes what the run before left beside the project's files (a damaged copy, a temporary
// file). The files are laid down again when one of them is not as it was written (a run that
// rewrote or removed it, the "info" choice that clears the folder).
struct LaidFile {
    std::string path;
    struct stat written {};
};

std::vector<LaidFile>& LaidFiles()
{
    static std::vector<LaidFile> laid;
    return laid;
}

bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_ino == b.st_ino && a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
           a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

bool ProjectStillLaid()
{
    if (LaidFiles().empty()) {
        return false;
    }
    for (const LaidFile& file : LaidFiles()) {
        struct stat now {};
        if (::stat(file.path.c_str(), &now) != 0 || !SameFile(now, file.written)) {
            return false;
        }
    }
    return true;
}

// Removes every entry of the scratch folder that is not one of the project's files; false when
// one could not be removed.
bool RemoveAllButProject()
{
    static const std::string folder = platform::WideToUtf8(km7fuzz::ScratchFolder());
    static const std::vector<std::string> names = [] {
        std::vector<std::string> made;
        for (const auto& file : SmallProject()) {
            made.push_back(platform::WideToUtf8(file.first));
        }
        return made;
    }();
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return false;
    }
    bool removed = true;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        if (std::find(names.begin(), names.end(), name) == names.end() && ::unlink((folder + "/" + std::string(name)).c_str()) != 0) {
            removed = false;
        }
    }
    ::closedir(dir);
    return removed;
}

void WriteSmallProject()
{
    if (ProjectStillLaid() && RemoveAllButProject()) {
        return;
    }
    km7fuzz::ClearScratch();
    LaidFiles().clear();
    for (const auto& [name, bytes] : SmallProject()) {
        LaidFile file{platform::WideToUtf8(km7fuzz::WriteScratchFile(name, bytes)), {}};
        if (::stat(file.path.c_str(), &file.written) == 0) {
            LaidFiles().push_back(std::move(file));
        }
    }
    if (LaidFiles().size() != SmallProject().size()) {
        LaidFiles().clear();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The notes about damaged documents are the program's, not what is fuzzed here.
    appLog.SetLevel(-1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    km7fuzz::InputCursor cursor(data, size);
    const std::uint8_t choice = cursor.Byte();
    const auto rest = cursor.Rest();
    const std::wstring& folder = km7fuzz::ScratchFolder();

    if ((choice & 1) != 0) {
        LaidFiles().clear();
        km7fuzz::ClearScratch();
        km7fuzz::WriteScratchFile(L"info", rest);
        k6120::ProjectInfoRecord info;
        k6120::ReadInfo(folder, info);
        k6120::GetProjectInfo(k6120::ParentDir(folder), k6120::FileNameOf(folder), info);
        return 0;
    }

    Json::Value parsed;
    static const std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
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
    // A document that fails to parse leaves what was read of it behind; the program takes
    // nothing of it (the file reader gives no value), so neither does the target.
    if (!read) {
        parsed = Json::Value();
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
