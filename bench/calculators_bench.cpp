// Loading the bearing catalogue: 50,000 bearings read and sorted by name (the goal is 200 ms),
// against reading the same file's bytes in one go (the baseline) in the same run. A resize of the
// scientific calculator page: its 48 keys, three lines and the common font laid out (the goal is
// 20 ms headless).
#include "bench/BenchDisplay.hpp"
#include "calculators/BearingDatabase.hpp"
#include "calculators/StdCalculatorLayer.hpp"
#include "calculators/CalcEngine.hpp"
#include "platform/WideText.hpp"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A catalogue of n bearings with names in random order, written once per process.
const std::wstring& CataloguePath(std::size_t n)
{
    static std::wstring path;
    if (path.empty()) {
        const fs::path file = fs::temp_directory_path() / ("km7_bench_bdx01_" + std::to_string(n) + ".km7");
        k6120::BearingDatabase db;
        std::mt19937 rng(7);
        for (std::size_t i = 0; i < n; ++i) {
            k6120::BearingRecord r;
            const std::string name = (i % 3 == 0 ? "skf " : "Fag-") + std::to_string(rng() % 1000000) + "-2RS";
            r.name.assign(name.begin(), name.end());
            r.coefficients = {8, 7.938, 33.5, 0, 0, 0, 0, 0};
            db.records.push_back(r);
        }
        db.Sort();
        path = platform::Utf8ToWide(file.string());
        if (!db.Write(path)) {
            path.clear();
        }
    }
    return path;
}

void BM_LoadCatalogue(benchmark::State& state)
{
    const auto n = static_cast<std::size_t>(state.range(0));
    const std::wstring& path = CataloguePath(n);
    if (path.empty()) {
        state.SkipWithError("catalogue not written");
        return;
    }
    for (auto _ : state) {
        k6120::BearingDatabase db;
        benchmark::DoNotOptimize(db.Load(path));
        benchmark::DoNotOptimize(db.records.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * n));
}
BENCHMARK(BM_LoadCatalogue)->Arg(50000)->Unit(benchmark::kMillisecond);

void BM_ReadCatalogueBytes(benchmark::State& state)
{
    const std::wstring& path = CataloguePath(static_cast<std::size_t>(state.range(0)));
    const std::string narrow = platform::WideToUtf8(path);
    for (auto _ : state) {
        std::ifstream in(narrow, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        benchmark::DoNotOptimize(bytes.data());
    }
}
BENCHMARK(BM_ReadCatalogueBytes)->Arg(50000)->Unit(benchmark::kMillisecond);

void BM_CalcKeystroke(benchmark::State& state)
{
    for (auto _ : state) {
        k6120::CalcEngine engine;
        engine.AddFunction("sin");
        for (int d : {1, 2, 3, 4, 5, 6}) {
            engine.AddDigit(d);
        }
        engine.Evaluate();
        benchmark::DoNotOptimize(engine.GetAnswer());
    }
}
BENCHMARK(BM_CalcKeystroke);

// The scientific page resized between two screen sizes in turn: the percent layout, the refit of
// the lines and the fit of every key label over the 30 font sizes.
void BM_ScientificPageResize(benchmark::State& state)
{
    gui::TopWindow main;
    StartBenchDisplay(main);
    {
        k6120::ScienCalculatorLayer page;
        if (!page.Create(&main, {}, gui::WS_CHILD | gui::WS_VISIBLE | gui::WS_CLIPCHILDREN, 0)) {
            state.SkipWithError("page not created");
        } else {
            bool small = false;
            for (auto _ : state) {
                page.Move(small ? gui::Rect{0, 0, 1000, 700} : gui::Rect{0, 0, 1060, 740}, false);
                benchmark::DoNotOptimize(page.KeyFontIndex());
                small = !small;
            }
            page.DestroyWindow();
        }
    }
    gui::Ui::Stop();
}
BENCHMARK(BM_ScientificPageResize)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
