#include "buffers/DensityReport.hpp"
#include "buffers/ValueTrend.hpp"

#include <benchmark/benchmark.h>

using namespace k6120;

namespace {

// A graph's live record (keep 10000, capacity 25000) fed with four values per block: most
// samples are plain appends, every 15000th drops 15000 samples at once.
void BM_LiveTrendSamples(benchmark::State& state)
{
    ValueTrend trend;
    trend.CreateAt(10000, 25000, 4, 0);
    BlockHeader header;
    std::uint64_t time = 0;
    for (auto _ : state) {
        header.timeStamp = ++time * 10000;
        header.speed = static_cast<double>(time % 3000);
        trend.AddSample(header);
        for (std::int32_t k = 0; k < 4; ++k) {
            trend.SetValue(k, static_cast<double>(time + static_cast<std::uint64_t>(k)));
        }
    }
    benchmark::DoNotOptimize(trend.GetSampleCount());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LiveTrendSamples);

// The text report of a histogram of 400 bands.
void BM_DensityReport(benchmark::State& state)
{
    DensityHistogram histogram;
    histogram.base = 10;
    histogram.bandsPerInterval = 20;
    for (std::int32_t band = -200; band < 200; ++band) {
        (band < 0 ? histogram.negative : histogram.positive)[band] = band + 1000;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(DensityReportText(histogram, 60));
    }
}
BENCHMARK(BM_DensityReport);

}  // namespace

BENCHMARK_MAIN();
