/*
 * Builds a small analyser project in memory and saves it, but only into a folder that has no
 * sub-folder yet. A hand-made root record goes in first because the children are inserted beneath
 * its id; the two measurements are then configured through copies handed back to the project. The
 * project's folder is created before the save, and once it exists a later call stops at the first
 * check.
 */
#include "projects/DemoProject.hpp"

#include "projects/ProjectAnalyser.hpp"
#include "platform/WideText.hpp"
#include "utils/Logger.hpp"

#include <filesystem>
#include <memory>
#include <system_error>

namespace k6120 {

namespace {

constexpr std::uint32_t DEMO_AVERAGES = 4;

// One sub-folder is enough, whatever it contains; plain files do not count. A folder that cannot
// be opened, such as one that does not exist yet, sets the error and gives false.
bool HoldsAProject(const std::filesystem::path& folder)
{
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (it->is_directory(error)) {
            return true;
        }
    }
    return false;
}

std::int32_t AddChild(ProjectAnalyser& project, std::int32_t parent, const char* name)
{
    MeasDefinition* node = nullptr;
    project.InsertItem(parent, -1, name, 0, true, &node);
    return node != nullptr ? static_cast<std::int32_t>(node->id) : -1;
}

}  // namespace

int EnsureDemoProject(const std::wstring& analyserFolder)
{
    const std::filesystem::path folder(platform::WideToUtf8(analyserFolder));
    if (analyserFolder.empty() || HoldsAProject(folder)) {
        return 0;
    }

    ProjectAnalyser project;
    MeasDefinition root;
    root.id = 1;
    // The root names itself as its parent. GetParent goes by list position 0, so it still gives
    // null for the root.
    root.parentId = 1;
    root.content.itemKind = ProjectAnalyser::LEVEL_ROOT;
    root.SetName("Demo machine", 0);
    project.AppendRecord(std::make_unique<MeasDefinition>(root));
    const std::int32_t machine = AddChild(project, 1, "Fan");
    const std::int32_t point = AddChild(project, machine, "Bearing");
    const std::int32_t spectrum = AddChild(project, point, "Spectrum");
    const std::int32_t time = AddChild(project, point, "Waveform");
    // GetRecord gives null for the id -1 and the blocks below dereference its result, so the ids
    // have to be checked before them.
    if (machine < 0 || point < 0 || spectrum < 0 || time < 0) {
        appLog.WriteFormatted(0, L"EnsureDemoProject: the demo tree could not be built");
        return 9;
    }
    {
        MeasDefinition record(*project.GetRecord(spectrum));
        DataCellTypeParam& settings = record.content.settings.definition;
        settings.dataType = DATA_TYPE_SPEC;
        // The defaults come first so that the values set below are the ones that stand.
        settings.LoadKindDefaults();
        settings.block.spectrum.lines = DEMO_SPECTRUM_LINES;
        settings.block.spectrum.range = DEMO_SPECTRUM_RANGE_HZ;
        settings.block.spectrum.numAvg = DEMO_AVERAGES;
        settings.block.spectrum.channel = 0;
        settings.block.spectrum.unit = UNIT_MM_S;
        project.UpdateRecord(record, true);
    }
    {
        MeasDefinition record(*project.GetRecord(time));
        DataCellTypeParam& settings = record.content.settings.definition;
        settings.dataType = DATA_TYPE_TIME;
        settings.LoadKindDefaults();
        settings.block.time.channel = 0;
        settings.block.time.unit = UNIT_MM_S;
        project.UpdateRecord(record, true);
    }

    std::error_code error;
    std::filesystem::create_directories(folder / platform::WideToUtf8(DEMO_PROJECT_NAME), error);
    const int result = project.SaveTo(analyserFolder, DEMO_PROJECT_NAME);
    appLog.WriteFormatted(0, L"EnsureDemoProject: demo project written (%d)", result);
    return result;
}

}  // namespace k6120
