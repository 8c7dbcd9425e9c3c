// Speed of the configuration document (parse, build, whole crash-safe save) and of the shared
// memory operations the supervisor runs on every kick.
#include "utils/IniFile.hpp"
#include "utils/SharedMemory.hpp"

#include "platform/WideText.hpp"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

std::filesystem::path BenchFolder()
{
    // The process id keeps runs at the same time apart. The folder is made on every call because
    // each file benchmark removes it when it ends; create_directories accepts one that already
    // exists.
    auto dir = std::filesystem::temp_directory_path() / ("km7bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return dir;
}

// A configuration of realistic size: 40 sections of 25 keys.
void Fill(IniFile& ini)
{
    for (int s = 0; s < 40; ++s) {
        for (int k = 0; k < 25; ++k) {
            // The value encodes its place, so no two entries are alike: section 3, key 7 holds
            // "value 307".
            ini.SetValue(L"SECTION " + std::to_wstring(s), L"key number " + std::to_wstring(k),
                         L"value " + std::to_wstring(s * 100 + k));
        }
    }
}

void BM_IniSaveWhole(benchmark::State& state)
{
    const auto path = BenchFolder() / "KM7.cfg";
    IniFile ini(platform::Utf8ToWide(path.string()));
    Fill(ini);
    int i = 0;
    for (auto _ : state) {
        // A different text on each pass means the document has really changed before every save.
        ini.SetValue(L"SECTION 0", L"key number 0", std::to_wstring(++i));
        benchmark::DoNotOptimize(ini.Save());
    }
    state.SetItemsProcessed(state.iterations());
    std::filesystem::remove_all(path.parent_path());
}
BENCHMARK(BM_IniSaveWhole)->Unit(benchmark::kMillisecond);

// The baseline: the same bytes written in place with stdio, no sync.
void BM_PlainWriteBaseline(benchmark::State& state)
{
    const auto path = BenchFolder() / "plain.cfg";
    // The suffix gives the source document a path of its own, apart from the file that the loop
    // writes.
    IniFile ini(platform::Utf8ToWide(path.string()) + L".src");
    Fill(ini);
    // Converted once before the loop, so only the file calls are timed and building the text is
    // not.
    const auto bytes = platform::WideToUtf16LeBytes(ini.ToText(), true);
    for (auto _ : state) {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
    std::filesystem::remove_all(path.parent_path());
}
BENCHMARK(BM_PlainWriteBaseline)->Unit(benchmark::kMillisecond);

void BM_IniLoad(benchmark::State& state)
{
    const auto path = BenchFolder() / "KM7.cfg";
    {
        IniFile ini(platform::Utf8ToWide(path.string()));
        Fill(ini);
    }
    for (auto _ : state) {
        IniFile ini(platform::Utf8ToWide(path.string()));
        // The document is constructed and destroyed within each pass, so both costs are in the
        // result.
        benchmark::DoNotOptimize(ini.Sections().size());
    }
    std::filesystem::remove_all(path.parent_path());
}
BENCHMARK(BM_IniLoad)->Unit(benchmark::kMicrosecond);

void BM_SharedMemoryWriteRead(benchmark::State& state)
{
    const std::string name = "km7bench-" + std::to_string(::getpid());
    {
        SharedMemory writer(name);
        // The region has to be created before the reader opens it by the same name.
        writer.Create(256);
        SharedMemory reader(name);
        reader.Open(SharedMemory::MODE_READ, false);
        char data[64] = {};
        char buffer[256];
        for (auto _ : state) {
            writer.Write(data, sizeof data);
            // Set again on every pass to the full buffer size, so nothing stored in it by one read
            // carries over to the next.
            int length = sizeof buffer;
            benchmark::DoNotOptimize(reader.Read(buffer, length));
        }
        // One write and one read make two items per pass.
        state.SetItemsProcessed(state.iterations() * 2);
    }
    // The name contains the process id, so mutexes left behind would add up from run to run.
    platform::UnlinkSharedObject(SharedMemory::MutexNameOf(name));
}
BENCHMARK(BM_SharedMemoryWriteRead);

}  // namespace

BENCHMARK_MAIN();
