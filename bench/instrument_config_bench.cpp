// Speed of the whole configuration file: a save after one changed setting (every key written
// into the document, then the crash-safe replace of KM7.cfg) and a start-up load.
#include "instrument/InstrumentConfig.hpp"
#include "platform/WideText.hpp"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

std::filesystem::path BenchFolder()
{
    auto dir = std::filesystem::temp_directory_path() / ("km7bench-config-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return dir;
}

// An instrument of two modules of four AC channels, as a large configuration has.
void Prepare(InstrumentConfig& config, const std::filesystem::path& file)
{
    auto records = std::make_shared<InstrumentRecordStore>();
    records->moduleCount = 2;
    config.SetRecords(records);
    config.Init(platform::Utf8ToWide(file.string()), L"");
    config.Load(true);
    config.Save();
}

void BM_ConfigSaveWhole(benchmark::State& state)
{
    const auto dir = BenchFolder();
    InstrumentConfig config;
    Prepare(config, dir / "KM7.cfg");
    int i = 0;
    for (auto _ : state) {
        globals.bandLines = ++i;
        benchmark::DoNotOptimize(config.Save());
    }
    state.SetItemsProcessed(state.iterations());
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_ConfigSaveWhole)->Unit(benchmark::kMillisecond);

// The same without the file: only writing every setting into the document.
void BM_ConfigWriteAllKeys(benchmark::State& state)
{
    const auto dir = BenchFolder();
    InstrumentConfig config;
    Prepare(config, dir / "KM7.cfg");
    config.SetWriteThrough(false);
    for (auto _ : state) {
        config.SaveGlobals();
        config.SaveAllAcChannels();
        config.SaveMca();
        benchmark::DoNotOptimize(config.GetCurrentFile()->IsModified());
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_ConfigWriteAllKeys)->Unit(benchmark::kMicrosecond);

void BM_ConfigStartupLoad(benchmark::State& state)
{
    const auto dir = BenchFolder();
    {
        InstrumentConfig config;
        Prepare(config, dir / "KM7.cfg");
    }
    for (auto _ : state) {
        InstrumentConfig config;
        config.SetRecords(std::make_shared<InstrumentRecordStore>());
        config.Init(platform::Utf8ToWide((dir / "KM7.cfg").string()), L"");
        config.LoadLog();
        config.Load(true);
        benchmark::DoNotOptimize(globals.bandLines);
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_ConfigStartupLoad)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
