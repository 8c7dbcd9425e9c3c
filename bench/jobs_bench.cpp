// The analyser exports over a long history: 1,000 stored spectra of 3,200 lines each, written as
// one CSV file (continued form) and as 1,000 UFF files. Goal: under 10 s each. Lines are built in
// memory and written per block.
#include "buffers/BufferKinds.hpp"
#include "buffers/DataBuffer.hpp"
#include "jobs/CsvConvertor.hpp"
#include "jobs/UffConvertor.hpp"
#include "platform/Clock.hpp"
#include "platform/WideText.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <memory>
#include <system_error>

#include <unistd.h>

namespace {

using namespace k6120;
namespace fs = std::filesystem;

constexpr int LINES = 3200;
constexpr int BLOCKS = 1000;

// Used for both the writing and the reading buffer, so the two agree on id, name and settings when
// the stored history is opened again.
std::unique_ptr<DataBuffer> MakeSpectrum()
{
    DataCellTypeParam settings;
    settings.dataType = settings.baseDataType = DATA_TYPE_SPEC;
    settings.LoadKindDefaults();
    auto buffer = DataBuffer::CreateByType(DATA_TYPE_SPEC, 1, settings);
    buffer->GetLiveSettings() = settings;
    buffer->GetDefinition().id = 7;
    buffer->GetDefinition().content.itemKind = ItemContent::MEASUREMENT;
    buffer->GetDefinition().SetName("Spectrum01", 65001);
    return buffer;
}

// Removes the benchmark's folder when the process ends.
struct Remover {
    fs::path folder;
    ~Remover()
    {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
};

// The history, stored once per process in a temporary folder.
const fs::path& History()
{
    // The lambda runs on the first call only, so whichever benchmark comes first pays for writing
    // the history, in its setup and outside the timed loop.
    static const fs::path folder = [] {
        const fs::path dir = fs::temp_directory_path() / ("km7_jobs_bench_" + std::to_string(::getpid()));
        // Process ids are reused, so a folder left by an earlier run is cleared before blocks are
        // added.
        fs::remove_all(dir);
        fs::create_directories(dir / "data");
        auto writer = MakeSpectrum();
        auto& spec = dynamic_cast<DataBufferSpec&>(*writer);
        const std::uint64_t t0 = 133'000'000'000'000'000ull;
        for (int k = 0; k < BLOCKS; ++k) {
            spec.ResizeWith(LINES, 0);
            for (int i = 0; i < LINES; ++i) {
                // The amplitude runs from 0.001 to 1.0 and depends on line and block: i = 2, k = 5
                // gives 79 % 1000, so 0.08 × sin(7).
                spec.Arrays().values[static_cast<std::size_t>(i)] = 1e-3 * (1 + (i * 37 + k) % 1000) * std::sin(i + k);
            }
            BlockHeader header;
            header.lineCount = LINES;
            // Blocks lie 10,000,000 units of 100 ns apart, one second, so each has its own time
            // stamp.
            header.timeStamp = t0 + static_cast<std::uint64_t>(k) * 10'000'000ull;
            header.averages = 1;
            writer->SetBlockHeader(header, false, false);
            writer->SetUnsaved(true);
            writer->SaveBlock(platform::Utf8ToWide((dir / "data").string()), header.timeStamp,
                              platform::Utf8ToWide((dir / "data").string()));
        }
        return dir;
    }();
    // Built after the folder is filled, with its own copy of the path; its destructor runs at
    // normal process exit.
    static const Remover remover{folder};
    return folder;
}

std::unique_ptr<DataBuffer> OpenHistory()
{
    auto buffer = MakeSpectrum();
    const std::wstring data = platform::Utf8ToWide((History() / "data").string());
    buffer->OpenDataFile(data, data);
    // A short history would make the exports look faster than they are, so the run stops here.
    // std::exit still destroys static objects, so the folder is removed.
    if (buffer->GetHistory().Count() != BLOCKS) {
        std::fprintf(stderr, "the history holds %zu blocks, not %d\n", buffer->GetHistory().Count(), BLOCKS);
        std::exit(1);
    }
    return buffer;
}

void BM_CsvHistory(benchmark::State& state)
{
    auto buffer = OpenHistory();
    // Given without an extension; the size below is read from history.csv.
    const std::wstring path = platform::Utf8ToWide((History() / "history").string());
    for (auto _ : state) {
        CsvConvertor job(false, "");
        job.SetEndPause(0);
        job.AddEntry(buffer.get(), path);
        job.Start();
        // Waiting inside the loop puts the whole export into the measured wall time, which also
        // counts time this thread spends blocked.
        job.WaitForEnd();
        state.counters["percent"] = job.GetPercent();
    }
    state.counters["blocks"] = BLOCKS;
    std::error_code error;
    // If the file can't be read, file_size returns the largest uintmax_t, and the counter shows
    // about 1.8e13 instead of throwing.
    state.counters["MB"] = static_cast<double>(fs::file_size(History() / "history.csv", error)) / 1e6;
}
BENCHMARK(BM_CsvHistory)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_UffAllStored(benchmark::State& state)
{
    auto buffer = OpenHistory();
    const std::wstring path = platform::Utf8ToWide((History() / "uff").string());
    for (auto _ : state) {
        UffConvertor job;
        job.SetEndPause(0);
        job.SetAllStored(true);
        // The job receives the address of path, which is declared outside the loop and so outlives
        // every job.
        job.SetSource(buffer.get(), &path);
        job.Start();
        job.WaitForEnd();
    }
    state.counters["blocks"] = BLOCKS;
    // Counts what is really in the folder, to be compared with the blocks counter: one file per
    // block gives 1,000.
    state.counters["files"] = static_cast<double>(std::distance(fs::directory_iterator(History() / "uff"), {}));
}
BENCHMARK(BM_UffAllStored)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
