// The printf-style formatter against the C library's swprintf on a typical log line.
#include "platform/Format.hpp"
#include "platform/WideText.hpp"

#include <benchmark/benchmark.h>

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
