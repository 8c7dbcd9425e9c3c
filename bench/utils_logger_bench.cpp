// Cost of the application log: lines written per second (one thread and eight), the cost of a
// call whose level is filtered out, and a bare snprintf + fwrite + fflush line as the baseline.
#include "platform/WideText.hpp"
#include "utils/Logger.hpp"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

namespace {

namespace fs = std::filesystem;

// The benchmark's own folder, removed at exit. One object owns the path, so the removal never
// reads a path that static destruction already took away.
struct BenchFolderOwner {
    BenchFolderOwner()
    {
        std::random_device random;
        path = fs::temp_directory_path() / ("km7bench-log-" + std::to_string(random()));
        fs::create_directories(path);
    }
    ~BenchFolderOwner()
    {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    fs::path path;
};

const fs::path& BenchFolder()
{
    static const BenchFolderOwner owner;
    return owner.path;
}

void OpenBenchLog()
{
    static bool opened = false;
    if (!opened) {
        appLog.Open(platform::Utf8ToWide((BenchFolder() / "bench.log").string()), 100000, 2);
        opened = true;
    }
}

const std::wstring DEVICE = L"KM7-00123";

void BM_AppLogWriteFormatted(benchmark::State& state)
{
    if (state.thread_index() == 0) {
        OpenBenchLog();
    }
    int i = 0;
    for (auto _ : state) {
        appLog.WriteFormatted(0, L"CommThread::Run: device %s block %d, %.2f ms", DEVICE, ++i, 12.5);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AppLogWriteFormatted)->Threads(1)->Threads(8)->UseRealTime();

void BM_AppLogFilteredOut(benchmark::State& state)
{
    OpenBenchLog();
    int i = 0;
    for (auto _ : state) {
        appLog.WriteFormatted(1, L"PacketQueue::Push: device %s packet %d", DEVICE, ++i);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AppLogFilteredOut);

void BM_BaselineSnprintfFwrite(benchmark::State& state)
{
    std::FILE* f = std::fopen((BenchFolder() / "baseline.log").c_str(), "ab");
    char line[512];
    int i = 0;
    for (auto _ : state) {
        const int n = std::snprintf(line, sizeof(line), "2024/03/05 14:07:09.042;CommThread::Run: device %s block %d, %.2f ms\r\n",
                                    "KM7-00123", ++i, 12.5);
        std::fwrite(line, 1, static_cast<std::size_t>(n), f);
        std::fflush(f);
    }
    std::fclose(f);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BaselineSnprintfFwrite);

}  // namespace

BENCHMARK_MAIN();
