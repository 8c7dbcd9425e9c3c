// A project's record data file as opening reads it, for each kind a project holds (the first
// byte chooses): every indexed record is read back, then a new direction is saved. A save that
// succeeds must keep every record the file held, and the file must open again (unless its
// records' sensor units disagree with the saved one's).
#include "support/FuzzSupport.hpp"

#include "storage/FileSteps.hpp"
#include "storage/FileSystem.hpp"
#include "zdm/ZdmProject.hpp"

#include <algorithm>
#include <set>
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

// A fresh project folder of the kind: settings, script and a data folder.
std::wstring MakeProject(int kind)
{
    const ProjectFiles& files = FilesOf(kind);
    km7fuzz::ClearScratch();
    km7fuzz::WriteScratchFile(L"project/zdm", files.settings);
    km7fuzz::WriteScratchFile(L"project/script", files.script);
    km7fuzz::WriteScratchFile(L"project/info", files.info);
    const std::wstring folder = k6120::JoinPath(km7fuzz::ScratchFolder(), L"project");
    k6120::CreateDirRecursive(k6120::JoinPath(folder, L"data"));
    return folder;
}

std::unique_ptr<zdm::Record> RecordFor(const zdm::ZdmProject& project)
{
    const k6120::DataCellTypeParam& definition = project.GetMeasDefinition().content.settings.definition;
    const int n = zdm::RecordValueCount(definition);
    std::unique_ptr<zdm::Record> record;
    if (definition.GetEffectiveKind() == k6120::DATA_TYPE_FRESP) {
        record = std::make_unique<zdm::RecordFresp>(n);
    } else {
        record = std::make_unique<zdm::RecordOrda>(n);
    }
    record->definition = definition;
    return record;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    km7fuzz::InputCursor cursor(data, size);
    const int kind = cursor.Byte() % 3;
    const std::wstring folder = MakeProject(kind);

    zdm::ZdmProject project;
    project.SetPath(folder);
    {
        k6120::StreamFile file;
        const std::span<const std::uint8_t> rest = cursor.Rest();
        if (!file.OpenWrite(project.DataFilePath()) ||
            !file.Write(rest.data(), static_cast<std::uint32_t>(rest.size()))) {
            return 0;
        }
    }
    try {
        project.Open(folder);
    } catch (const zdm::Exception&) {
        return 0;
    }
    const std::set<std::uint32_t> before = project.MeasuredDirections();
    for (const std::uint32_t direction : before) {
        auto target = RecordFor(project);
        try {
            project.ReadRecord(direction, *target);
        } catch (const zdm::Exception&) {
        }
    }
    (void)project.GetShapes();

    auto record = RecordFor(project);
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
