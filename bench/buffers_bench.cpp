/*
 * Times two costs of DataFile: appending large blocks to a growing file, and opening a file that
 * already holds many small ones. Both benchmarks work in a folder under the system's temporary
 * directory and remove it at the end. Blocks get rising time stamps, and from the second block on
 * each append is also given the entry of a previous block, which carries the settings and the
 * channels.
 */
#include "buffers/DataFile.hpp"
#include "platform/WideText.hpp"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace k6120;

namespace {

std::filesystem::path BenchFolder(const char* name)
{
    auto folder = std::filesystem::temp_directory_path() / name;
    std::filesystem::create_directories(folder);
    return folder;
}

DataCellTypeParam Spectrum()
{
    DataCellTypeParam settings;
    settings.dataType = DATA_TYPE_SPEC;
    settings.LoadKindDefaults();
    return settings;
}

// One 25600-line spectrum block (about 400 KB) appended per iteration.
void BM_AppendSpectrumBlock(benchmark::State& state)
{
    const auto folder = BenchFolder("km7_bench_append");
    DataFile file;
    file.Create(platform::Utf8ToWide(folder.string()), 1);
    const DataCellTypeParam settings = Spectrum();
    ChannelSetup channels;
    BlockEntry previous;
    previous.settings = settings;
    std::vector<std::uint8_t> data(25600 * 16, 7);
    std::uint64_t time = 133500000000000000ULL;
    bool first = true;
    for (auto _ : state) {
        BlockHeader header;
        header.Init();
        header.pointId = 1;
        header.timeStamp = ++time;
        header.lineCount = 25600;
        // The first append has no predecessor and passes null. Its channels are then copied into
        // previous, so that later appends have something to be compared with.
        benchmark::DoNotOptimize(file.AppendBlock(header, settings, channels, first ? nullptr : &previous, data));
        if (first)
            previous.channels = channels;
        first = false;
        // Bounds the disk space used: with 409,600 data bytes per block, the 1 GiB limit is
        // reached after roughly 2,600 appends.
        if (file.End() > (1LL << 30))
            file.Create(platform::Utf8ToWide(folder.string()), 1);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(data.size()));
    file.Close();
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_AppendSpectrumBlock)->Unit(benchmark::kMicrosecond);

// Scanning a warm file of 100k small blocks into the history.
void BM_ScanHistory(benchmark::State& state)
{
    const auto folder = BenchFolder("km7_bench_scan");
    const auto blocks = static_cast<std::int64_t>(state.range(0));
    const DataCellTypeParam settings = Spectrum();
    {
        // The writing DataFile lives only in this inner scope, so it is destroyed before the timed
        // loop opens the same folder.
        DataFile file;
        file.Create(platform::Utf8ToWide(folder.string()), 1);
        ChannelSetup channels;
        BlockEntry previous;
        previous.settings = settings;
        std::vector<std::uint8_t> data(1024, 3);
        for (std::int64_t i = 0; i < blocks; ++i) {
            BlockHeader header;
            header.Init();
            header.pointId = 1;
            header.timeStamp = 133500000000000000ULL + static_cast<std::uint64_t>(i);
            file.AppendBlock(header, settings, channels, i == 0 ? nullptr : &previous, data);
            previous.channels = channels;  // later blocks inherit the sensor record
        }
    }
    DataBufferHistory history;
    for (auto _ : state) {
        DataFile file;
        benchmark::DoNotOptimize(file.Open(platform::Utf8ToWide(folder.string()), 1, settings, {}, history));
    }
    // Items are blocks, so the reported rate is blocks scanned per second, not files opened.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * blocks);
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_ScanHistory)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
