#include "utils/FlagWindows.hpp"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

// One block of a module at 196,608 Hz with about ten processor inputs: five delays, each also
// decimated, on blocks of the given length with a trigger every 4096 samples.
void BM_FlagWindowsAdvance(benchmark::State& state)
{
    const auto block = static_cast<std::int32_t>(state.range(0));
    std::vector<std::uint8_t> a(static_cast<std::size_t>(block), 0);
    std::vector<std::uint8_t> b(static_cast<std::size_t>(block), 0);
    for (std::size_t i = 0; i < a.size(); i += 4096) {
        a[i] = 1;
    }
    utils::FlagWindows windows;
    windows.Reset(a.data(), b.data(), block);
    for (std::int32_t h : {16, 64, 128, 512, 1024}) {
        windows.GetConnector(h, 1, block);
        windows.GetConnector(h, 8, block);
    }
    for (auto _ : state) {
        windows.Advance();
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * block * 2);
}
BENCHMARK(BM_FlagWindowsAdvance)->Arg(4096)->Arg(16384);

// Baseline: the bare copies the windows make.
void BM_BareCopies(benchmark::State& state)
{
    const auto block = static_cast<std::size_t>(state.range(0));
    std::vector<std::uint8_t> source(block, 0);
    std::vector<std::vector<std::uint8_t>> targets(10, std::vector<std::uint8_t>(block + 1024));
    for (auto _ : state) {
        for (auto& t : targets) {
            std::memcpy(t.data() + 1024, source.data(), block);
            benchmark::DoNotOptimize(t.data());
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(block) * 2);
}
BENCHMARK(BM_BareCopies)->Arg(4096)->Arg(16384);

}  // namespace

BENCHMARK_MAIN();
