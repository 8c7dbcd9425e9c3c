// The orbit converter on whole sample arrays (a loop the compiler vectorises) against the same
// formulas point by point through ConvertPoint, in one run.
#include "analysis/OrbitConverter.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

// Samples sin(step * i) from i = 0, so step is in radians per sample: 0.01 gives a period of about
// 628 samples, roughly 104 periods in 65,536 values.
std::vector<double> Wave(std::size_t n, double step)
{
    std::vector<double> v(n);
    for (std::size_t i = 0; i < n; ++i) {
        v[i] = std::sin(step * static_cast<double>(i));
    }
    return v;
}

void BM_OrbitConvertArrays(benchmark::State& state)
{
    const auto n = static_cast<std::size_t>(state.range(0));
    const std::vector<double> x1 = Wave(n, 0.01), x2 = Wave(n, 0.013);
    std::vector<double> u(n), v(n);
    SignalAnalysis::OrbitConverter c;
    // Bound once before the timed loop, with the same 45.0 and 135.0 that the point run passes to
    // Set, so both runs do the same conversion.
    c.Bind(x1.data(), x2.data(), n, 45.0, 135.0);
    for (auto _ : state) {
        c.ConvertArrays(u.data(), v.data(), n);
        // Lets the output pointers escape, so the compiler can't treat results that nobody reads
        // as dead work.
        benchmark::DoNotOptimize(u.data());
        benchmark::DoNotOptimize(v.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * n));
}
BENCHMARK(BM_OrbitConvertArrays)->Arg(65536);

void BM_OrbitConvertPoints(benchmark::State& state)
{
    const auto n = static_cast<std::size_t>(state.range(0));
    const std::vector<double> x1 = Wave(n, 0.01), x2 = Wave(n, 0.013);
    std::vector<double> u(n), v(n);
    SignalAnalysis::OrbitConverter c;
    c.Set(45.0, 135.0);
    for (auto _ : state) {
        for (std::size_t i = 0; i < n; ++i) {
            // Both results are stored in u and v, so this loop fills the same two output arrays as
            // the array run.
            const auto [a, b] = c.ConvertPoint(x1[i], x2[i]);
            u[i] = a;
            v[i] = b;
        }
        benchmark::DoNotOptimize(u.data());
        benchmark::DoNotOptimize(v.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * n));
}
BENCHMARK(BM_OrbitConvertPoints)->Arg(65536);

}  // namespace

BENCHMARK_MAIN();
