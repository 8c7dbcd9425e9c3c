/*
 * Measures what the filtering and rate-reduction stages of the analysis cost per input sample.
 * Buffers and filters are set up before the timed loop, which then runs the same synthetic block
 * of 8192 samples through them on each pass. The two decimation benchmarks share taps and input,
 * so their rates compare directly. The chain and ratio-16 benchmarks take their input from a root
 * stage filled in by hand, whose address they are given before the loop.
 */
#include "analysis/DecimatorChain.hpp"
#include "analysis/OctaveFilterBank.hpp"
#include "analysis/StageFilterTables.hpp"
#include "analysis/StageKernels.hpp"
#include "analysis/TolvekProcessor.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

using namespace SignalAnalysis;

namespace {

constexpr int RATE = 65536;
// An eighth of a second at RATE. 8192 can be halved eight times without remainder, which leaves 32
// samples for the lowest octave of the bank.
constexpr int BLOCK = 8192;

std::vector<double> Signal(int n)
{
    std::vector<double> x(static_cast<std::size_t>(n));
    // At 65536 Hz the two sines lie near 104 Hz and 13.6 kHz, so low and high bands both carry
    // signal.
    for (int i = 0; i < n; ++i)
        x[static_cast<std::size_t>(i)] = std::sin(0.01 * i) + 0.3 * std::sin(1.3 * i);
    return x;
}

// The 1/24-octave bank over 8 octaves below the top: 24 × 5 biquads at full rate, halving per
// octave (about 2 × 120 biquad steps per input sample).
void BM_OctaveBank24(benchmark::State& state)
{
    std::vector<double> input = Signal(BLOCK);
    OctaveFilterBank bank;
    bank.Setup(input.data(), BLOCK, {8, 24, RATE});
    for (auto _ : state) {
        bank.Process();
        benchmark::ClobberMemory();
    }
    std::vector<double> bands(static_cast<std::size_t>(bank.GetBandCount()));
    bank.GetBands(bands.data(), bank.GetBandCount());
    benchmark::DoNotOptimize(bands.data());
    state.SetItemsProcessed(state.iterations() * BLOCK);
    // Biquad steps: 120 per sample at the top rate, half as many per lower octave.
    const double steps = 24.0 * 5.0 * BLOCK * (2.0 - std::ldexp(1.0, -8));
    // The rates add up to 1 + 1/2 + ... + 1/256 = 2 − 1/256, so one pass counts 120 × 8192 ×
    // 1.99609375 = 1962240 steps.
    state.counters["biquad_steps/s"] =
        benchmark::Counter(steps * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_OctaveBank24);

// Decimation by 2 computing only the kept outputs.
void BM_DecimateBy2Polyphase(benchmark::State& state)
{
    const std::vector<double> input = Signal(BLOCK);
    std::vector<double> output(BLOCK / 2);
    PolyphaseDecimator decimator;
    decimator.Setup(kDecimationTaps2, 2, BLOCK);
    for (auto _ : state) {
        benchmark::DoNotOptimize(decimator.Process(input.data(), BLOCK, output.data()));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * BLOCK);
}
BENCHMARK(BM_DecimateBy2Polyphase);

// Baseline: the full FIR at the input rate, then keeping every second sample.
void BM_DecimateBy2FullFir(benchmark::State& state)
{
    const std::vector<double> input = Signal(BLOCK);
    // The first taps − 1 places hold the end of the previous block, zeros at first; the new block
    // goes behind them.
    std::vector<double> line(BLOCK + kDecimationTaps2.size() - 1, 0.0);
    std::vector<double> filtered(BLOCK), output(BLOCK / 2);
    for (auto _ : state) {
        std::copy(input.begin(), input.end(), line.begin() + kDecimationTaps2.size() - 1);
        for (int i = 0; i < BLOCK; ++i) {
            double sum = 0.0;
            // Tap 0 meets the newest sample i and the last tap the one taps − 1 earlier, which for
            // i = 0 is the first place of the line.
            for (std::size_t k = 0; k < kDecimationTaps2.size(); ++k)
                sum += kDecimationTaps2[k] * line[static_cast<std::size_t>(i) + kDecimationTaps2.size() - 1 - k];
            filtered[static_cast<std::size_t>(i)] = sum;
        }
        for (int i = 0; i < BLOCK / 2; ++i)
            output[static_cast<std::size_t>(i)] = filtered[static_cast<std::size_t>(2 * i)];
        // Keeps the newest taps − 1 samples as history for the next pass. This has to follow the
        // filtering, which still reads the old history.
        std::copy(line.end() - static_cast<std::ptrdiff_t>(kDecimationTaps2.size() - 1), line.end(), line.begin());
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * BLOCK);
}
BENCHMARK(BM_DecimateBy2FullFir);

// A channel's chain from 65536 to 2048 samples/s (five decimators by 2).
void BM_DecimatorChainTo2048(benchmark::State& state)
{
    std::vector<double> input = Signal(BLOCK);
    SignalStage root;
    root.length = BLOCK;
    root.output = input.data();
    root.outputCount = BLOCK;
    DecimatorChain chain;
    chain.SetRoot(&root);
    const SignalStage* out = nullptr;
    SignalRequest request;
    request.rate = 2048;
    // Sets out to the stage that delivers the requested rate, so it has to run before the loop
    // reads out. With a ratio of 32, 8192 input samples become 256 per pass.
    chain.BuildTo(request, out);
    for (auto _ : state) {
        chain.ProcessAll();
        benchmark::DoNotOptimize(out->output);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * BLOCK);
}
BENCHMARK(BM_DecimatorChainTo2048);

void BM_TolvekRatio16(benchmark::State& state)
{
    std::vector<double> input = Signal(BLOCK);
    SignalStage root;
    root.length = BLOCK;
    root.output = input.data();
    root.outputCount = BLOCK;
    TolvekProcessor tolvek;
    tolvek.Setup(&root, 16);
    for (auto _ : state) {
        tolvek.Process();
        benchmark::DoNotOptimize(tolvek.GetStage().output);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * BLOCK);
}
BENCHMARK(BM_TolvekRatio16);

}  // namespace
BENCHMARK_MAIN();
