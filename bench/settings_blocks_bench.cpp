// Settings blocks of measurement definitions: a route project or Tarvel script holds about
// 10^4 of them and should load and save in well under a second. Writes and reads 10^4 Tarvel
// point definitions (the largest block, 357 bytes) in memory; the baseline copies the same
// bytes with memcpy in the same run.
#include "settings/DataCellTypeParam.hpp"
#include "storage/Stream.hpp"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

constexpr int DEFINITIONS = 10000;

k6120::DataCellTypeParam TarvelPoint()
{
    k6120::DataCellTypeParam p;
    p.dataType = k6120::DATA_TYPE_TARVEL_POINT;
    p.LoadKindDefaults();
    return p;
}

std::vector<std::uint8_t> Written(k6120::DataCellTypeParam& p)
{
    std::vector<std::uint8_t> bytes;
    bytes.reserve(static_cast<std::size_t>(p.GetStoredSize()) * DEFINITIONS);
    k6120::StreamMem stream;
    stream.AttachVector(&bytes);
    for (int i = 0; i < DEFINITIONS; ++i) {
        p.Write(stream);
    }
    return bytes;
}

void BM_WriteDefinitions(benchmark::State& state)
{
    k6120::DataCellTypeParam p = TarvelPoint();
    for (auto _ : state) {
        auto bytes = Written(p);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetItemsProcessed(state.iterations() * DEFINITIONS);
    state.SetBytesProcessed(state.iterations() * DEFINITIONS * p.GetStoredSize());
}
BENCHMARK(BM_WriteDefinitions);

void BM_ReadDefinitions(benchmark::State& state)
{
    k6120::DataCellTypeParam p = TarvelPoint();
    auto bytes = Written(p);
    for (auto _ : state) {
        k6120::StreamMem stream;
        stream.Attach(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        k6120::DataCellTypeParam read;
        for (int i = 0; i < DEFINITIONS; ++i) {
            benchmark::DoNotOptimize(read.Read(stream));
        }
    }
    state.SetItemsProcessed(state.iterations() * DEFINITIONS);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_ReadDefinitions);

void BM_BaselineMemcpy(benchmark::State& state)
{
    k6120::DataCellTypeParam p = TarvelPoint();
    const auto bytes = Written(p);
    std::vector<std::uint8_t> copy(bytes.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), bytes.data(), bytes.size());
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_BaselineMemcpy);

}  // namespace
BENCHMARK_MAIN();
