/*
 * Times the number formatter and a unit conversion lookup with Google Benchmark. Values() makes
 * the same 1024 numbers for the formatter and for its swprintf baseline, so the two loops walk
 * equal input in equal order and their times per item compare directly. The conversion runs alone,
 * on one fixed pair of units.
 */
#include "units/NumberText.hpp"
#include "units/Unit.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cwchar>
#include <random>
#include <vector>

// The number formatter runs hundreds of times per graph frame; swprintf of the same value is
// the baseline.
namespace {

std::vector<double> Values()
{
    std::mt19937 random(8);
    std::uniform_real_distribution<double> exponent(-8.0, 9.0);
    std::vector<double> values(1024);
    for (double& v : values) {
        // A uniform exponent spreads the values evenly over the decades from 1e-8 to 1e9; a
        // uniform value would nearly always land in the top two.
        v = std::pow(10.0, exponent(random));
    }
    return values;
}

void PrintNumberGraph(benchmark::State& state)
{
    const auto values = Values();
    std::wstring text;
    std::size_t i = 0;
    for (auto _ : state) {
        // The mask wraps the index because 1024 is a power of two: i = 1024 reads element 0 again.
        k6120::PrintNumber(text, values[i++ & 1023], 4, true, true, true);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(PrintNumberGraph);

void SwprintfBaseline(benchmark::State& state)
{
    const auto values = Values();
    wchar_t buffer[64];
    std::size_t i = 0;
    for (auto _ : state) {
        std::swprintf(buffer, 64, L"%.3f", values[i++ & 1023]);
        benchmark::DoNotOptimize(buffer);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(SwprintfBaseline);

void ConversionMmsToIps(benchmark::State& state)
{
    double scale = 0;
    double offset = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(k6120::GetConversion(k6120::UNIT_MM_S, k6120::UNIT_IPS, scale, offset));
        benchmark::DoNotOptimize(scale);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ConversionMmsToIps);

}  // namespace

BENCHMARK_MAIN();
