// A whole analyser project folder as the analyser opens it: the input holds "script",
// "scriptex", "references", "info" and one point's data file joined by the separator. The project
// is opened (recovering from a backup made of the same script cut short), its summary read, and
// every measuring place entered as the analyser enters a point: a buffer per measurement, each
// opening its data file (the data part is the file of the first measurement of the script), and
// the problems found described. The project is saved at the end.
#include "support/FuzzSupport.hpp"

#include "buffers/DataFile.hpp"
#include "jobs/MeasurementSet.hpp"
#include "projects/ProjectAnalyser.hpp"
#include "settings/ProjectInfo.hpp"
#include "storage/FileSystem.hpp"
#include "utils/Logger.hpp"

#include <cstdint>
#include <vector>

namespace {

constexpr int MAX_POINTS = 4;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    appLog.SetLevel(-1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto files = km7fuzz::SplitFiles({data, size}, 5);
    km7fuzz::ClearScratch();
    km7fuzz::WriteScratchFile(L"script", files[0]);
    km7fuzz::WriteScratchFile(L"script.backup", files[0].subspan(0, files[0].size() / 2));
    const wchar_t* const NAMES[] = {L"scriptex", L"references", L"info"};
    for (std::size_t i = 0; i < 3; ++i) {
        if (!files[i + 1].empty()) {
            km7fuzz::WriteScratchFile(NAMES[i], files[i + 1]);
        }
    }
    const std::wstring& folder = km7fuzz::ScratchFolder();
    const std::wstring parent = k6120::ParentDir(folder);
    const std::wstring name = k6120::FileNameOf(folder);
    k6120::ProjectInfoRecord info;
    k6120::GetProjectInfo(parent, name, info);

    k6120::ProjectAnalyser project;
    if (project.Open(parent, name, true) != 0) {
        return 0;
    }
    std::vector<std::int32_t> points;
    bool dataWritten = false;
    for (const auto& record : project.GetRecords()) {
        if (record->content.itemKind == k6120::ItemContent::MEASURING_PLACE && points.size() < MAX_POINTS) {
            points.push_back(static_cast<std::int32_t>(record->id));
        } else if (record->content.itemKind == k6120::ItemContent::MEASUREMENT && !dataWritten) {
            km7fuzz::WriteScratchFile(L"data/" + k6120::DataFile::FileName(record->id), files[4]);
            dataWritten = true;
        }
    }
    for (const std::int32_t point : points) {
        k6120::MeasurementSet set;
        if (set.LoadAll(&project, point, false) && set.LoadData()) {
            set.DescribeDataFileProblems(false);
            set.GetTime(false);
        }
        set.Release();
    }
    project.Save();
    return 0;
}
