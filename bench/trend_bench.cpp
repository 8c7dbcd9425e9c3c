#include "analysis/TrendStore.hpp"
#include "instrument/InstrumentConfig.hpp"
#include "platform/WideText.hpp"
#include "units/NoValue.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <unistd.h>

// The long-term trend store at its worst realistic load: one-second base intervals and windows
// of a minute, an hour and a week, so the last window holds about 600,000 results.
namespace {

using SignalAnalysis::TrendStore;

constexpr std::uint64_t SEC = 10'000'000ULL;
constexpr std::uint64_t LENGTHS[4] = {1 * SEC, 60 * SEC, 3600 * SEC, 7 * 24 * 3600 * SEC};
const platform::FileTime START{133'000'000'200'000'000ULL};

std::filesystem::path Folder()
{
    // Kept for the whole run: the clean-up at exit still needs it.
    static const std::filesystem::path* folder = [] {
        auto* f = new std::filesystem::path(std::filesystem::temp_directory_path() /
                                            ("km7_trend_bench_" + std::to_string(getpid())));
        std::filesystem::create_directories(*f);
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(Folder(), ec);
        });
        return f;
    }();
    return *folder;
}

std::wstring FileIn(const char* name) { return platform::Utf8ToWide((Folder() / name).string()); }

std::unique_ptr<TrendStore> MakeStore(k6120::TarvelValueBlock& block, const char* name)
{
    return std::make_unique<TrendStore>(&block, FileIn(name), false, UINT32_MAX, LENGTHS[0], LENGTHS[1], LENGTHS[2],
                                        LENGTHS[3]);
}

std::size_t SampleCount(const TrendStore& store)
{
    std::size_t n = 0;
    for (const auto& w : store.Windows()) {
        n += w.Samples().size();
    }
    return n;
}

// The start-up history fill: one value per second over the week and the hour and the minute
// before the first reading (about 608,000 values, each closing an interval).
void BM_TrendFillWeek(benchmark::State& state)
{
    std::size_t values = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove(Folder() / "fill.bck");
        instrumentConfig.longTermAvg.createTrend = true;
        k6120::TarvelValueBlock block;
        auto store = MakeStore(block, "fill.bck");
        state.ResumeTiming();
        store->AddValue(START, START, 10.0, 0, true);
        benchmark::DoNotOptimize(block.avg[3].avg);
        state.PauseTiming();
        values = SampleCount(*store);
        std::filesystem::remove(Folder() / "fill.bck");
        store.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * values));
    instrumentConfig.longTermAvg.createTrend = false;
}
BENCHMARK(BM_TrendFillWeek)->Unit(benchmark::kMillisecond);

// A backup holding a week of one-second results, made once.
void MakeWeekBackup()
{
    if (std::filesystem::exists(Folder() / "week.bck")) {
        return;
    }
    instrumentConfig.longTermAvg.createTrend = true;
    k6120::TarvelValueBlock block;
    auto store = MakeStore(block, "week.bck");
    store->AddValue(START, START, 10.0, 0, true);
    store->SaveBackup();
    instrumentConfig.longTermAvg.createTrend = false;
}

// Start-up with that backup: read, check and take up about 600,000 results.
void BM_TrendLoadWeekBackup(benchmark::State& state)
{
    MakeWeekBackup();
    const auto bytes = std::filesystem::file_size(Folder() / "week.bck");
    for (auto _ : state) {
        k6120::TarvelValueBlock block;
        auto store = MakeStore(block, "week.bck");
        benchmark::DoNotOptimize(block.avg[3].numSamples);
        state.PauseTiming();
        store.reset();  // its save is not part of the load
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_TrendLoadWeekBackup)->Unit(benchmark::kMillisecond);

// Readings on the loaded week: each closes an interval, slides all three windows and
// recomputes all four results.
void BM_TrendAddValueOnWeek(benchmark::State& state)
{
    MakeWeekBackup();
    k6120::TarvelValueBlock block;
    auto store = MakeStore(block, "week.bck");
    platform::FileTime t = START;
    double v = 1.0;
    for (auto _ : state) {
        t.ticks += SEC;
        v = v > 20.0 ? 1.0 : v + 0.25;
        store->AddValue(t, t, v, 0, true);
        benchmark::DoNotOptimize(block.avg[3].avg);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TrendAddValueOnWeek);

// Baseline: the plain loop over the week window's results that each reading would need
// without the kept sums.
void BM_TrendPlainSumOfWeekWindow(benchmark::State& state)
{
    MakeWeekBackup();
    k6120::TarvelValueBlock block;
    auto store = MakeStore(block, "week.bck");
    const auto& samples = store->Windows()[2].Samples();
    for (auto _ : state) {
        double sum = 0.0;
        std::uint64_t cnt = 0;
        double minimum = k6120::NoValue();
        for (const auto& s : samples) {
            sum += s.cnt * s.avg;
            cnt += s.cnt;
            minimum = s.minimum < minimum ? s.minimum : minimum;
        }
        benchmark::DoNotOptimize(sum / static_cast<double>(cnt) + minimum);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * samples.size()));
}
BENCHMARK(BM_TrendPlainSumOfWeekWindow)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
