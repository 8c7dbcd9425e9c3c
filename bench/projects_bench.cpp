// Analyser projects: a route of about 10^4 nodes (100 machines, 10 points each, 9 measurements
// per point) should open and save in well under a second each. Save writes the script through
// the crash-safe replace (with fsync) and the "info" file; Open reads and orders the tree. The
// baseline reads the same script bytes into records without the project.
#include "projects/ProjectAnalyser.hpp"
#include "storage/FileSystem.hpp"
#include "storage/Stream.hpp"

#include <platform/WideText.hpp>

#include <benchmark/benchmark.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

// Owns the folder the benchmarks share: the constructor writes the project into it and the
// destructor deletes it. root must stay declared before folder, whose initialiser reads it.
struct Route {
    fs::path root = fs::temp_directory_path() / "km7_projects_bench";
    std::wstring folder = platform::Utf8ToWide(root.string());

    Route()
    {
        fs::remove_all(root);
        fs::create_directories(root / "route");
        k6120::ProjectAnalyser project;
        // The top node names itself as its parent (id and parentId both 1) and goes in through
        // AppendRecord; the machines are then inserted under id 1.
        auto top = std::make_unique<k6120::MeasDefinition>();
        top->id = 1;
        top->parentId = 1;
        project.AppendRecord(std::move(top));
        for (int m = 0; m < 100; ++m) {
            // InsertItem hands the new node back through its last argument, and the next level
            // needs that node's id as its parent.
            k6120::MeasDefinition* machine = nullptr;
            project.InsertItem(1, -1, "Machine " + std::to_string(m), 0, false, &machine);
            for (int p = 0; p < 10; ++p) {
                k6120::MeasDefinition* point = nullptr;
                project.InsertItem(static_cast<std::int32_t>(machine->id), -1, "Point " + std::to_string(p), 0, false,
                                   &point);
                for (int k = 0; k < 9; ++k) {
                    k6120::MeasDefinition* measurement = nullptr;
                    project.InsertItem(static_cast<std::int32_t>(point->id), -1, "Pump 1 DE vertical", 0, false,
                                       &measurement);
                }
            }
        }
        project.SaveTo(folder, L"route");
        // 1 + 100 + 1000 + 9000 = 10101 when every insert is taken; asking the project keeps the
        // item rates tied to the tree really built.
        nodes = project.Count();
    }
    ~Route() { fs::remove_all(root); }
    std::size_t nodes = 0;
};

Route& TheRoute()
{
    // Built on the first call, which each benchmark makes ahead of its timed loop, and destroyed
    // at program exit, so the folder outlives every run.
    static Route route;
    return route;
}

void BM_OpenRoute(benchmark::State& state)
{
    Route& route = TheRoute();
    for (auto _ : state) {
        // A fresh project per pass, so that each Open starts from an empty one; its construction
        // and destruction are timed too.
        k6120::ProjectAnalyser project;
        benchmark::DoNotOptimize(project.Open(route.folder, L"route", true));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(route.nodes));
}
BENCHMARK(BM_OpenRoute)->Unit(benchmark::kMillisecond);

void BM_SaveRoute(benchmark::State& state)
{
    Route& route = TheRoute();
    k6120::ProjectAnalyser project;
    // Loaded once outside the timing; the loop changes nothing in the tree between saves.
    project.Open(route.folder, L"route", true);
    for (auto _ : state) {
        benchmark::DoNotOptimize(project.Save());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(route.nodes));
}
BENCHMARK(BM_SaveRoute)->Unit(benchmark::kMillisecond);

// Baseline: the same records read from memory, without ordering or the project.
void BM_ReadRecordsBaseline(benchmark::State& state)
{
    Route& route = TheRoute();
    // Filled from disc before the timing starts; it must outlive each StreamMem attached to it.
    std::vector<std::uint8_t> bytes;
    {
        k6120::StreamFile file;
        file.OpenRead(route.folder + L"/route/script");
        bytes.resize(static_cast<std::size_t>(file.Size()));
        file.Read(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    }
    for (auto _ : state) {
        k6120::StreamMem memory;
        memory.Attach(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        memory.SeekBegin(8);
        std::size_t count = 0;
        // Ends at the last byte or at the first record that does not read, so a failed read cannot
        // loop forever.
        while (memory.Position() < static_cast<std::int64_t>(bytes.size())) {
            k6120::MeasDefinition record;
            if (!record.Read(memory)) {
                break;
            }
            ++count;
        }
        benchmark::DoNotOptimize(count);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(route.nodes));
}
BENCHMARK(BM_ReadRecordsBaseline)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
