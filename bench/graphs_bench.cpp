#include "graphs/Axe.hpp"

#include <benchmark/benchmark.h>

#include <vector>

using namespace k6120;

// A decibel axis of a power spectrum: gain → square → unit factor → dB → pixel, per data point.
static void BM_DecibelChainPerPoint(benchmark::State& state)
{
    Axe axis;
    axis.SetGain(9.81);
    axis.SetSquared(true);
    axis.SetUnitFactor(0.5);
    axis.SetScaleKind(AxeMetrics::dB);
    axis.SetPixelExtent(600, 0);
    std::vector<double> values(static_cast<std::size_t>(state.range(0)));
    for (std::size_t i = 0; i < values.size(); ++i) {
        values[i] = 1e-3 * static_cast<double>(i + 1);
    }
    for (auto _ : state) {
        int sum = 0;
        for (const double v : values) {
            sum += axis.ValueToPixelTransform()->ForwardRounded(v);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DecibelChainPerPoint)->Arg(65536);

// Linear ticks of a wide horizontal axis, every label measured.
static void BM_LinearTicks(benchmark::State& state)
{
    const TextMeasure measure = [](std::wstring_view text) {
        return gui::Size{static_cast<int>(text.size()) * 7, 13};
    };
    AxeTicks ticks;
    for (auto _ : state) {
        ticks.MakeLinear(measure, 0, 1600, -1234.5, 98765.4, TicksPlain);
        benchmark::DoNotOptimize(ticks.Ticks().data());
    }
}
BENCHMARK(BM_LinearTicks);

BENCHMARK_MAIN();
