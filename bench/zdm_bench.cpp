// The record store of a machine-model study: opening the records of 200 measured directions of a
// frequency-response project with 3,200 lines (the reference and 200 records of three arrays of
// 3,201 values, about 15 MB) should take at most a second; the shapes are computed on the way.
// Saving one direction rewrites it and the averaged reference in place.
#include "storage/FileSystem.hpp"
#include "zdm/ZdmProject.hpp"

#include <platform/WideText.hpp>

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <memory>

namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t DIRECTIONS = 200;

std::unique_ptr<zdm::RecordFresp> Measured(const zdm::ZdmProject& project, double seed)
{
    const k6120::DataCellTypeParam& definition = project.GetMeasDefinition().content.settings.definition;
    auto record = std::make_unique<zdm::RecordFresp>(zdm::RecordValueCount(definition));
    record->definition = definition;
    record->header.pointId = project.GetMeasDefinition().id;
    record->header.lineCount = record->ValueCount();
    record->header.averages = 8;
    for (int a = 0; a < 3; ++a) {
        for (int i = 0; i < record->ValueCount(); ++i) {
            record->arrays[static_cast<std::size_t>(a)][static_cast<std::size_t>(i)] = std::sin(seed + i * 0.01 + a);
        }
    }
    return record;
}

struct Study {
    fs::path root = fs::temp_directory_path() / "km7_zdm_bench";
    std::wstring folder = platform::Utf8ToWide((root / "study").string());
    bool ready = false;

    Study()
    {
        fs::remove_all(root);
        fs::create_directories(root);
        try {
            zdm::ZdmProject project;
            project.Create(folder);
            k6120::MeasSettings settings = project.GetMeasDefinition().content.settings;
            settings.definition.block.fresp.lines = 3200;
            project.SetMeasSettings(settings);
            const std::vector<double> input(3201, 2.0);
            for (std::uint32_t d = 2; d < DIRECTIONS + 2; ++d) {
                project.SaveRecord(d, *Measured(project, d), input.data(), k6120::ChannelGroupSettings());
            }
            ready = project.MeasuredDirections().size() == DIRECTIONS + 1 &&
                    project.GetRecords().begin()->second.header.lineCount == 3201;
        } catch (const zdm::Exception&) {
            ready = false;
        }
    }
    ~Study() { fs::remove_all(root); }
};

Study& TheStudy()
{
    static Study study;
    return study;
}

void BM_LoadRecords(benchmark::State& state)
{
    Study& study = TheStudy();
    if (!study.ready) {
        state.SkipWithError("the study could not be made");
        return;
    }
    zdm::ZdmProject project;
    project.Open(study.folder);
    for (auto _ : state) {
        project.LoadRecords();
        benchmark::DoNotOptimize(project.GetShapes().size());
    }
    if (project.MeasuredDirections().size() != DIRECTIONS + 1) {
        state.SkipWithError("records missing");
    }
    state.SetItemsProcessed(state.iterations() * DIRECTIONS);
}
BENCHMARK(BM_LoadRecords)->Unit(benchmark::kMillisecond);

void BM_SaveRecord(benchmark::State& state)
{
    Study& study = TheStudy();
    if (!study.ready) {
        state.SkipWithError("the study could not be made");
        return;
    }
    zdm::ZdmProject project;
    project.Open(study.folder);
    auto record = Measured(project, 1.0);
    const std::vector<double> input(3201, 2.0);
    for (auto _ : state) {
        project.SaveRecord(100, *record, input.data(), k6120::ChannelGroupSettings());
    }
}
BENCHMARK(BM_SaveRecord)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
