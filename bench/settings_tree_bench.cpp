// Measurement tree entries: a route project holds about 10^4 measurement entries (about 570
// bytes each with their settings) and should load and save in well under a second. Writes and
// reads 10^4 default measurement entries in memory; the baseline copies the same bytes.
#include "settings/MeasDefinition.hpp"
#include "storage/Stream.hpp"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

// Written puts this many entries in the buffer and BM_ReadEntries reads the same number back, so
// both sides must use this one constant.
constexpr int ENTRIES = 10000;

std::vector<std::uint8_t> Written(k6120::MeasDefinition& entry)
{
    std::vector<std::uint8_t> bytes;
    // Reserving up front keeps vector growth out of the write timing. The cast makes the product a
    // size_t: at about 570 bytes an entry, some 5.7 million bytes.
    bytes.reserve(static_cast<std::size_t>(entry.BlockSize()) * ENTRIES);
    k6120::StreamMem stream;
    stream.AttachVector(&bytes);
    for (int i = 0; i < ENTRIES; ++i) {
        entry.Write(stream);
    }
    return bytes;
}

k6120::MeasDefinition Measurement()
{
    k6120::MeasDefinition entry;
    k6120::MeasDefinition::MakeMeasurement(entry);
    entry.SetName("Pump 1 DE vertical", 0);
    return entry;
}

void BM_WriteEntries(benchmark::State& state)
{
    k6120::MeasDefinition entry = Measurement();
    for (auto _ : state) {
        // Each pass builds and frees its own buffer, so the time includes that allocation as well
        // as the writes.
        auto bytes = Written(entry);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetItemsProcessed(state.iterations() * ENTRIES);
}
BENCHMARK(BM_WriteEntries)->Unit(benchmark::kMillisecond);

void BM_ReadEntries(benchmark::State& state)
{
    k6120::MeasDefinition entry = Measurement();
    auto bytes = Written(entry);
    for (auto _ : state) {
        // A new stream each pass starts again at the first entry; the single entry object below is
        // reused for all reads of the pass.
        k6120::StreamMem stream;
        stream.Attach(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        k6120::MeasDefinition read;
        for (int i = 0; i < ENTRIES; ++i) {
            benchmark::DoNotOptimize(read.Read(stream));
        }
    }
    state.SetItemsProcessed(state.iterations() * ENTRIES);
}
BENCHMARK(BM_ReadEntries)->Unit(benchmark::kMillisecond);

void BM_CopyBaseline(benchmark::State& state)
{
    k6120::MeasDefinition entry = Measurement();
    const auto bytes = Written(entry);
    // Allocated and zero-filled before the loop, so only the memcpy is timed.
    std::vector<std::uint8_t> copy(bytes.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), bytes.data(), bytes.size());
        benchmark::DoNotOptimize(copy.data());
    }
    // Counts entries, not bytes, so items per second compares directly with the write and read
    // runs: 100 passes count as 1,000,000.
    state.SetItemsProcessed(state.iterations() * ENTRIES);
}
BENCHMARK(BM_CopyBaseline)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
