/*
 * Compares three ways to turn a double into text: a call that returns a new wide string, one that
 * fills a narrow string kept by the caller, and snprintf. DisplayValues() uses a fixed seed, so
 * all three get the same 4096 numbers in the same order.
 */
#include "utils/FormatNumberSignificant.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

// Number texts are made for every value on every screen refresh (about 10,000 values per 125 ms):
// one call should cost well under a microsecond. The baseline is a bare snprintf("%.*f").
namespace {

std::vector<double> DisplayValues()
{
    std::mt19937_64 rng(42);
    std::uniform_real_distribution<double> exponent(-7.0, 10.0);
    std::vector<double> values(4096);
    for (double& v : values) {
        // The lowest bit of a separate draw picks the sign, so about half the values are negative.
        // Magnitudes run from 1e-7 to 1e10.
        v = std::pow(10.0, exponent(rng)) * ((rng() & 1) != 0 ? -1.0 : 1.0);
    }
    return values;
}

void BM_FormatNumberSignificant(benchmark::State& state)
{
    const std::vector<double> values = DisplayValues();
    std::size_t i = 0;
    for (auto _ : state) {
        std::wstring text = FormatNumberSignificant(values[i++ & 4095], 4, true, true, true);
        benchmark::DoNotOptimize(text);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FormatNumberSignificant);

void BM_FormatNumberSignificantNarrow(benchmark::State& state)
{
    const std::vector<double> values = DisplayValues();
    std::string text;
    std::size_t i = 0;
    for (auto _ : state) {
        // The string lives outside the loop, so its storage can be reused, while the wide
        // benchmark builds and destroys a string on each pass.
        FormatNumberSignificantTo(text, values[i++ & 4095], 4, true, true, true);
        benchmark::DoNotOptimize(text);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FormatNumberSignificantNarrow);

void BM_SnprintfBaseline(benchmark::State& state)
{
    const std::vector<double> values = DisplayValues();
    char buffer[64];
    std::size_t i = 0;
    for (auto _ : state) {
        // The 3 fills the star as the number of decimals. The longest text, such as
        // -9999999999.999, has 15 characters and fits the buffer easily.
        const int n = std::snprintf(buffer, sizeof(buffer), "%.*f", 3, values[i++ & 4095]);
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize(buffer);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SnprintfBaseline);

}  // namespace

BENCHMARK_MAIN();
