/*
 * Measures saving and loading the data part of a frequency-response block against a plain memory
 * copy of equal size. Fill supplies the three input arrays, and a StreamMem is attached to the
 * bytes and detached again around each save or load. The three benchmarks run at the same two line
 * counts and take their byte totals from FrespSignals::DataSize, so their throughputs can be
 * compared directly.
 */
#include "buffers/DataBufferFresp.hpp"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

using namespace k6120;

namespace {

void Fill(FrespSignals& signals, std::size_t lines)
{
    double* re = signals.RealData(lines);
    double* im = signals.ImagData(lines);
    double* coh = signals.CoherenceData(lines);
    for (std::size_t i = 0; i < lines; ++i) {
        re[i] = 0.001 * static_cast<double>(i);
        im[i] = -0.002 * static_cast<double>(i);
        coh[i] = 0.5;
    }
}

// Forming the 24n-byte data part of one frequency-response block (the intake path under the
// buffer's lock).
void BM_FrespBlockSave(benchmark::State& state)
{
    const auto lines = static_cast<std::int32_t>(state.range(0));
    auto signals = MakeFrespSignals(false);
    Fill(*signals, static_cast<std::size_t>(lines));
    std::vector<std::uint8_t> bytes;
    StreamMem stream;
    for (auto _ : state) {
        // Clearing keeps the vector's capacity, so once the first pass has grown it, later passes
        // of the same size need not allocate again.
        bytes.clear();
        stream.AttachVector(&bytes);
        benchmark::DoNotOptimize(signals->Save(stream, lines));
        stream.Detach();
    }
    state.SetBytesProcessed(state.iterations() * FrespSignals::DataSize(lines));
}
BENCHMARK(BM_FrespBlockSave)->Arg(3200)->Arg(25600)->Unit(benchmark::kMicrosecond);

// Loading a stored block: the three sets read back and the derived signals reset.
void BM_FrespBlockLoad(benchmark::State& state)
{
    const auto lines = static_cast<std::int32_t>(state.range(0));
    auto source = MakeFrespSignals(false);
    Fill(*source, static_cast<std::size_t>(lines));
    std::vector<std::uint8_t> bytes;
    StreamMem out;
    out.AttachVector(&bytes);
    source->Save(out, lines);
    out.Detach();
    auto target = MakeFrespSignals(false);
    StreamMem in;
    for (auto _ : state) {
        in.Attach(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        benchmark::DoNotOptimize(target->Load(in, lines));
        in.Detach();
    }
    state.SetBytesProcessed(state.iterations() * FrespSignals::DataSize(lines));
}
BENCHMARK(BM_FrespBlockLoad)->Arg(3200)->Arg(25600)->Unit(benchmark::kMicrosecond);

// Baseline: a bare copy of the same bytes.
void BM_FrespBaselineCopy(benchmark::State& state)
{
    const auto bytes = static_cast<std::size_t>(FrespSignals::DataSize(static_cast<std::int32_t>(state.range(0))));
    std::vector<std::uint8_t> from(bytes, 1);
    std::vector<std::uint8_t> to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        // Handing the destination pointer to the benchmark library keeps the compiler from
        // dropping a copy whose result is not read.
        benchmark::DoNotOptimize(to.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_FrespBaselineCopy)->Arg(3200)->Arg(25600)->Unit(benchmark::kMicrosecond);

}  // namespace
BENCHMARK_MAIN();
