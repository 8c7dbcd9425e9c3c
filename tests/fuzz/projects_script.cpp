// The analyser project's "script": read from memory, or opened as a project folder (with its
// recovery from a backup made of the same bytes cut short), then walked, edited and saved again.
#include "support/FuzzSupport.hpp"

#include "projects/ProjectAnalyser.hpp"
#include "storage/FileSystem.hpp"
#include "utils/Logger.hpp"

namespace {

void Exercise(k6120::ProjectAnalyser& project)
{
    const k6120::MeasDefinition* root = project.GetRoot();
    if (root == nullptr) {
        return;
    }
    const auto rootId = static_cast<std::int32_t>(root->id);
    project.SubtreeStatus(rootId);
    project.CollectSubtree(rootId);
    for (const k6120::MeasDefinition* child : project.FindChildren(rootId)) {
        project.GetMachine(static_cast<std::int32_t>(child->id));
        project.NextValidSibling(rootId, static_cast<std::int32_t>(child->id));
    }
    k6120::MeasDefinition* created = nullptr;
    project.InsertItem(rootId, -1, "fuzz", 0, true, &created);
    const auto& records = project.GetRecords();
    if (records.size() > 1) {
        const k6120::MeasDefinition& last = *records.back();
        project.DuplicateItem(static_cast<std::int32_t>(last.parentId), static_cast<std::int32_t>(last.id), "dup", 0,
                              &created);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The notes about damaged scripts are the program's, not what is fuzzed here.
    appLog.SetLevel(-1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    km7fuzz::InputCursor cursor(data, size);
    const std::uint8_t choice = cursor.Byte();
    const auto rest = cursor.Rest();

    if ((choice & 1) != 0) {
        km7fuzz::InputStream input(rest.data(), rest.size());
        k6120::ProjectAnalyser project;
        if (project.ReadScriptFrom(input.Stream()) == 0) {
            Exercise(project);
        }
        return 0;
    }

    km7fuzz::ClearScratch();
    km7fuzz::WriteScratchFile(L"script", rest);
    if ((choice & 2) != 0) {
        km7fuzz::WriteScratchFile(L"script.backup", rest.subspan(0, rest.size() / 2));
    }
    const std::wstring& folder = km7fuzz::ScratchFolder();
    k6120::ProjectAnalyser project;
    if (project.Open(k6120::ParentDir(folder), k6120::FileNameOf(folder), true) == 0) {
        Exercise(project);
        project.Save();
    }
    k6120::ProjectInfoRecord info;
    k6120::GetProjectInfo(k6120::ParentDir(folder), k6120::FileNameOf(folder), info);
    return 0;
}
