// A project's record data file as opening reads it, for each kind a project holds (the first
// byte chooses): every indexed record is read back, then a new direction is saved. A save that
// succeeds must keep every record the file held, and the file must open again (unless its
// records' sensor units disagree with the saved one's).
#include "support/FuzzSupport.hpp"
#include "support/ZdmRecords.hpp"

#include "platform/WideText.hpp"
#include "storage/FileSteps.hpp"
#include "storage/FileSystem.hpp"
#include "utils/Logger.hpp"
#include "zdm/ZdmProject.hpp"

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <initializer_list>
#include <set>
#include <span>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

const k6120::DataType KINDS[] = {k6120::DATA_TYPE_APS, k6120::DATA_TYPE_ORDERS, k6120::DATA_TYPE_FRESP};

// The files of a fresh project of each kind ("zdm", "script", "info"), made once by the project's
// own writers: each run lays them down as bytes instead of saving them anew.
struct ProjectFiles {
    std::vector<std::uint8_t> settings;
    std::vector<std::uint8_t> script;
    std::vector<std::uint8_t> info;
};

std::vector<std::uint8_t> ReadBytes(const std::wstring& path)
{
    std::vector<std::uint8_t> bytes;
    k6120::StreamFile file;
    const std::int64_t size = file.OpenRead(path) ? file.Size() : 0;
    bytes.resize(static_cast<std::size_t>(std::max<std::int64_t>(size, 0)));
    if (!bytes.empty() && !file.Read(bytes.data(), static_cast<std::uint32_t>(bytes.size()))) {
        bytes.clear();
    }
    return bytes;
}

const ProjectFiles& FilesOf(int kind)
{
    static const std::vector<ProjectFiles> files = [] {
        std::vector<ProjectFiles> made;
        for (const k6120::DataType type : KINDS) {
            km7fuzz::ClearScratch();
            const std::wstring folder = k6120::JoinPath(km7fuzz::ScratchFolder(), L"project");
            zdm::ZdmProject project;
            project.Create(folder);
            k6120::MeasSettings settings = project.GetMeasDefinition().content.settings;
            settings.definition.SetKind(type, 0, true);
            if (type == k6120::DATA_TYPE_FRESP) {
                settings.definition.block.fresp.lines = 100;
            }
            project.SetMeasSettings(settings);
            made.push_back({ReadBytes(project.SettingsPath()), ReadBytes(project.ScriptPath()),
                            ReadBytes(k6120::JoinPath(folder, L"info"))});
        }
        km7fuzz::ClearScratch();
        return made;
    }();
    return files[static_cast<std::size_t>(kind)];
}

// The project's folder and the names in it, made once.
struct ProjectPaths {
    std::wstring folder;
    std::wstring dataFolder;
    std::string folderUtf8;
    std::string dataFolderUtf8;
    std::string settings;
    std::string script;
    std::string info;
    std::string data;
    std::string dataName;
};

const ProjectPaths& Paths()
{
    static const ProjectPaths paths = [] {
        ProjectPaths made;
        made.folder = k6120::JoinPath(km7fuzz::ScratchFolder(), L"project");
        zdm::ZdmProject project;
        project.SetPath(made.folder);
        made.dataFolder = project.DataFolderPath();
        made.folderUtf8 = platform::WideToUtf8(made.folder);
        made.dataFolderUtf8 = platform::WideToUtf8(made.dataFolder);
        made.settings = platform::WideToUtf8(project.SettingsPath());
        made.script = platform::WideToUtf8(project.ScriptPath());
        made.info = platform::WideToUtf8(k6120::JoinPath(made.folder, L"info"));
        made.data = platform::WideToUtf8(project.DataFilePath());
        made.dataName = std::filesystem::path(made.data).filename().string();
        return made;
    }();
    return paths;
}

// A fresh project folder of the kind: settings, script, information and a data folder holding the
// data file `data`; false when a file could not be written.
bool MakeProject(int kind, std::span<const std::uint8_t> data)
{
    const ProjectFiles& files = FilesOf(kind);
    const ProjectPaths& paths = Paths();
    km7fuzz::ClearFolderExcept(paths.folderUtf8, {"data", "zdm", "script", "info"});
    km7fuzz::ClearFolderExcept(paths.dataFolderUtf8, {paths.dataName});
    k6120::CreateDirRecursive(paths.dataFolder);
    return km7fuzz::WriteFileInPlace(paths.settings, files.settings) && km7fuzz::WriteFileInPlace(paths.script, files.script) &&
           km7fuzz::WriteFileInPlace(paths.info, files.info) && km7fuzz::WriteFileInPlace(paths.data, data);
}

}  // namespace

// The project logs each file it repairs and each record it leaves out: none of it is wanted here.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    appLog.SetLevel(-1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    km7fuzz::InputCursor cursor(data, size);
    const int kind = cursor.Byte() % 3;
    if (!MakeProject(kind, cursor.Rest())) {
        return 0;
    }
    const std::wstring& folder = Paths().folder;
    zdm::ZdmProject project;
    try {
        project.Open(folder);
    } catch (const zdm::Exception&) {
        return 0;
    }
    const std::set<std::uint32_t> before = project.MeasuredDirections();
    for (const std::uint32_t direction : before) {
        auto target = km7fuzz::NewRecordFor(project);
        try {
            project.ReadRecord(direction, *target);
        } catch (const zdm::Exception&) {
        }
    }
    (void)project.GetShapes();

    auto record = km7fuzz::NewRecordFor(project);
    record->header.pointId = project.GetMeasDefinition().id;
    record->header.lineCount = record->ValueCount();
    const std::vector<double> input(static_cast<std::size_t>(record->ValueCount()), 1.0);
    const std::uint32_t direction = before.empty() ? 7 : *before.rbegin() + 1;
    bool saved = false;
    try {
        project.SaveRecord(direction, *record, input.data(), k6120::ChannelGroupSettings());
        saved = true;
    } catch (const zdm::Exception&) {
    }
    if (saved) {
        zdm::ZdmProject again;
        try {
            again.Open(folder);
        } catch (const zdm::Exception& e) {
            // Stored records whose sensor units differ from those of the saved one are refused
            // as they should be; any other failure means the save damaged the file.
            if (e.line != 707) {
                __builtin_trap();
            }
            return 0;
        }
        const std::set<std::uint32_t> after = again.MeasuredDirections();
        for (const std::uint32_t kept : before) {
            if (after.count(kept) == 0) {
                __builtin_trap();
            }
        }
        if (after.count(direction) == 0) {
            __builtin_trap();
        }
    }
    return 0;
}
