// The online packet queue: pushes of 1 kB records into memory packets (at least 500,000/s wanted)
// and the adoption of 250 packet files at start (under 1 s wanted).
#include "online/OnlineQueue.hpp"
#include "online/OnlineQueueCfg.hpp"
#include "platform/WideText.hpp"

#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <chrono>

namespace {

namespace fs = std::filesystem;

fs::path ScratchFolder(const char* name)
{
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    const fs::path folder = fs::temp_directory_path() / ("km7_online_bench_" + std::to_string(stamp)) / name;
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

std::vector<std::uint8_t> Record(std::size_t size)
{
    std::vector<std::uint8_t> record(size, 0x5A);
    const auto length = static_cast<std::uint32_t>(size - 4);
    std::memcpy(record.data(), &length, 4);
    return record;
}

void BM_PushMemoryPackets(benchmark::State& state)
{
    OnlineQueueCfg& cfg = GetOnlineQueueCfg();
    cfg.optimalPacket = 4000000;
    cfg.memoryPackets = 4;
    cfg.filePackets = 0;
    const fs::path folder = ScratchFolder("push");
    OnlineQueue queue(false, platform::Utf8ToWide(folder.string()));
    const std::vector<std::uint8_t> record = Record(1024);
    std::vector<std::uint8_t> sent;
    bool noCurrent = false;
    bool lost = false;
    // One round through every packet first: a running queue reuses storage already touched.
    bool anyLost = false;
    const auto drain = [&] {
        while (queue.FullCount() > 0) {
            queue.PopFront(sent, noCurrent, lost);
            anyLost = anyLost || lost;
            queue.Return();
        }
    };
    for (int i = 0; i < 3 * 3900; ++i) {
        queue.Push(record);
    }
    drain();
    std::int64_t pushes = 0;
    for (auto _ : state) {
        queue.Push(record);
        // The full packets sent and acknowledged, as the database program would.
        if (++pushes % 7800 == 0) {
            state.PauseTiming();
            drain();
            state.ResumeTiming();
        }
    }
    drain();
    if (anyLost) {
        state.SkipWithError("records were lost");
    }
    state.SetItemsProcessed(pushes);
    state.SetBytesProcessed(pushes * static_cast<std::int64_t>(record.size()));
    fs::remove_all(folder.parent_path());
}
BENCHMARK(BM_PushMemoryPackets);

void BM_AdoptPacketFiles(benchmark::State& state)
{
    OnlineQueueCfg& cfg = GetOnlineQueueCfg();
    cfg.optimalPacket = 50000000;
    cfg.memoryPackets = 10;
    cfg.filePackets = 200;
    const fs::path folder = ScratchFolder("adopt");
    const auto files = static_cast<int>(state.range(0));
    const std::vector<std::uint8_t> record = Record(1024);
    for (int i = 0; i < files; ++i) {
        std::ofstream out(folder / ("file.packet." + std::to_string(1000 + i)), std::ios::binary);
        for (int k = 0; k < 100; ++k) {
            out.write(reinterpret_cast<const char*>(record.data()), static_cast<std::streamsize>(record.size()));
        }
    }
    for (auto _ : state) {
        // The data-logger form holds only file packets, so its destruction renames nothing.
        OnlineQueue queue(true, platform::Utf8ToWide(folder.string()));
        benchmark::DoNotOptimize(queue.FullCount());
    }
    state.SetItemsProcessed(state.iterations() * files);
    fs::remove_all(folder.parent_path());
}
BENCHMARK(BM_AdoptPacketFiles)->Arg(250)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
