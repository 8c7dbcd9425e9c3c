// The printf-style formatter against the C library's swprintf on a typical log line.
#include "platform/Format.hpp"
#include "platform/WideText.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cwchar>
#include <string>

namespace {

const std::wstring kName = L"AcqCore::CreateSpeedSource";

void BM_FormatWide(benchmark::State& state)
{
    for (auto _ : state) {
        std::wstring s = platform::FormatWide(L"%s: channel %d, %.3f mm/s, 0x%08x", kName, 3, 12.3456, 0xBEEFu);
        benchmark::DoNotOptimize(s);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FormatWide);

void BM_Swprintf(benchmark::State& state)
{
    wchar_t buffer[256];
    for (auto _ : state) {
        // glibc reads "%ls" for wide text; the formatter's "%s" means the same.
        const int n = std::swprintf(buffer, 256, L"%ls: channel %d, %.3f mm/s, 0x%08x", kName.c_str(), 3, 12.3456, 0xBEEFu);
        std::wstring s(buffer, static_cast<size_t>(n));
        benchmark::DoNotOptimize(s);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Swprintf);

// Both formatters in one loop, each over a batch of the same line: the "ratio" counter is the
// formatter's time over swprintf's (the goal is at most 1.0), free of the drift between two
// separately timed benchmarks.
void BM_FormatWideToSwprintfRatio(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    constexpr int BATCH = 64;
    Clock::duration ours{}, theirs{};
    wchar_t buffer[256];
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (int i = 0; i < BATCH; ++i) {
            std::wstring s = platform::FormatWide(L"%s: channel %d, %.3f mm/s, 0x%08x", kName, 3, 12.3456, 0xBEEFu);
            benchmark::DoNotOptimize(s);
        }
        const auto t1 = Clock::now();
        for (int i = 0; i < BATCH; ++i) {
            const int n =
                std::swprintf(buffer, 256, L"%ls: channel %d, %.3f mm/s, 0x%08x", kName.c_str(), 3, 12.3456, 0xBEEFu);
            std::wstring s(buffer, static_cast<size_t>(n));
            benchmark::DoNotOptimize(s);
        }
        const auto t2 = Clock::now();
        ours += t1 - t0;
        theirs += t2 - t1;
    }
    state.counters["ratio"] = theirs.count() > 0 ? static_cast<double>(ours.count()) / static_cast<double>(theirs.count()) : 0.0;
    state.SetItemsProcessed(state.iterations() * 2 * BATCH);
}
BENCHMARK(BM_FormatWideToSwprintfRatio);

void BM_WideToUtf8(benchmark::State& state)
{
    const std::wstring line(200, L'\u00e9');
    for (auto _ : state) {
        std::string s = platform::WideToUtf8(line);
        benchmark::DoNotOptimize(s);
    }
    state.SetBytesProcessed(state.iterations() * 200);
}
BENCHMARK(BM_WideToUtf8);

}  // namespace

BENCHMARK_MAIN();
