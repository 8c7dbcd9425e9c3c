#include "buffers/DataFile.hpp"
#include "buffers/KindBlockStore.hpp"
#include "platform/WideText.hpp"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace k6120;

namespace {

// Writing one block of a large spectrum: the kind's data part (values, second array and both
// optional arrays) is formed and appended to the data file. The target is well under 2 ms for
// 25600 lines (about 800 KB).
void BM_SpectrumBlockWrite(benchmark::State& state)
{
    const auto folder = std::filesystem::temp_directory_path() / "km7_bench_kinds";
    std::filesystem::create_directories(folder);
    DataFile file;
    file.Create(platform::Utf8ToWide(folder.string()), 1);
    DataCellTypeParam settings;
    settings.dataType = DATA_TYPE_SPEC;
    settings.LoadKindDefaults();
    ChannelSetup channels;
    BlockEntry previous;
    previous.settings = settings;

    const auto lines = static_cast<std::int32_t>(state.range(0));
    SpecStore store;
    store.Resize(lines);
    for (std::int32_t i = 0; i < lines; ++i) {
        store.values[i] = 0.001 * i;
        store.second[i] = 0.002 * i;
    }
    store.optionalA.assign(lines, 1.0);
    store.optionalB.assign(lines, 2.0);

    std::vector<std::uint8_t> data;
    StreamMem stream;
    std::uint64_t time = 133500000000000000ULL;
    bool first = true;
    std::int64_t blocks = 0;
    for (auto _ : state) {
        data.clear();
        stream.AttachVector(&data);
        std::uint32_t written = 0;
        store.Save(stream, lines, written);
        BlockHeader header;
        header.Init();
        header.pointId = 1;
        header.timeStamp = time;
        header.lineCount = lines;
        time += 10000000ULL;
        file.AppendBlock(header, settings, channels, first ? nullptr : &previous, data);
        first = false;
        // Keep the file small: start again every 200 blocks.
        if (++blocks % 200 == 0) {
            state.PauseTiming();
            file.Create(platform::Utf8ToWide(folder.string()), 1);
            first = true;
            state.ResumeTiming();
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(store.DataSize(lines)));
    file.Close();
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_SpectrumBlockWrite)->Arg(3200)->Arg(25600)->Unit(benchmark::kMicrosecond);

}  // namespace
BENCHMARK_MAIN();
