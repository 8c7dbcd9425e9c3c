// The calibration station's processing of one channel at 96 kHz with every filter stage on: the
// cost of a block against its duration (goal: at most 5 % of a core, i.e. a 4096-sample block
// of 42.7 ms processed in at most 2.1 ms), and no allocation while measuring (counted through
// the global operator new of this binary).
// The counting operator new below pairs malloc with free; GCC cannot see that the pair is ours.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include "calibration/KpEngine.hpp"

#include "platform/Process.hpp"
#include "platform/WideText.hpp"
#include "utils/ProgramPaths.hpp"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <numbers>
#include <vector>

namespace {
std::atomic<long> g_allocations{0};
}

void* operator new(std::size_t size)
{
    ++g_allocations;
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

constexpr double RATE = 96000.0;
constexpr int BLOCK = 4096;

void BM_KpProcessingAllStagesAt96kHz(benchmark::State& state)
{
    const auto program = platform::ProgramFilePath();
    if (!std::filesystem::exists(program.parent_path() / "KM7coef" / "IHP.txt")) {
        state.SkipWithError("the shipped coefficient files are not beside the program");
        return;
    }
    InitPaths(platform::Utf8ToWide((std::filesystem::temp_directory_path() / "km7_bench_work").string()), program);
    KpProc proc;
    proc.settlingLen = BLOCK;
    proc.measLen = 32768;
    proc.measCnt = 1;  // renewed after every measurement: the run never completes
    proc.useSettlingHann = 1;
    KpFilters filters;
    filters.useDcCanceler = true;
    filters.useFir = true;
    filters.hp = 2.0;
    filters.lp = 10000.0;
    filters.useEnvelope = true;
    KpProcessing processing;
    processing.Setup(proc, filters, RATE, 0.01, 1, 1.0, 1.0);
    if (!processing.GetFilters().HasIntegrator() || !processing.GetFilters().HasLowPass()) {
        state.SkipWithError("the filter stages could not be made");
        return;
    }
    std::vector<double> block(BLOCK);
    for (int i = 0; i < BLOCK; ++i) {
        block[static_cast<std::size_t>(i)] = std::sin(2.0 * std::numbers::pi * 159.2 * i / RATE);
    }
    // Past the settling and the first measurement: the steady state.
    for (int i = 0; i < 20; ++i) {
        processing.AddBlock(block.data(), BLOCK);
    }
    const long before = g_allocations.load();
    for (auto _ : state) {
        processing.AddBlock(block.data(), BLOCK);
        benchmark::ClobberMemory();
    }
    state.counters["allocations"] = static_cast<double>(g_allocations.load() - before);
    state.counters["block_ms"] = 1000.0 * BLOCK / RATE;
    state.SetItemsProcessed(state.iterations() * BLOCK);
}
BENCHMARK(BM_KpProcessingAllStagesAt96kHz)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
