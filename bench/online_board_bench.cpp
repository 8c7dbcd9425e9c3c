// One publish step of the state blocks acqcore writes for the outside watchdog: the board's
// 3728-byte record (built and written) and the card's 33-byte record, against a bare memcpy of the
// same bytes into a mapping as the baseline. The goal is at most 20 µs a publish.
#include "instrument/InstrumentStatus.hpp"
#include "online/OnlineBoardStatus.hpp"
#include "utils/SharedMemory.hpp"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string BlockName(const char* kind) { return std::string("K1180_BENCH_") + kind + std::to_string(::getpid()); }

void BM_PublishBoardRecord(benchmark::State& state)
{
    SharedMemory block(BlockName("BOARD"));
    if (!block.Create(static_cast<int>(OnlineBoardStatus::SIZE))) {
        state.SkipWithError("no shared memory");
        return;
    }
    OnlineBoardStatus status;
    status.relayCount = 128;
    status.loopCount = 128;
    for (auto _ : state) {
        ++status.binaryInputs;
        const auto bytes = status.ToBytes();
        benchmark::DoNotOptimize(block.Publish(bytes.data(), static_cast<int>(bytes.size())));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * OnlineBoardStatus::SIZE);
    block.CloseAndClear();
}
BENCHMARK(BM_PublishBoardRecord);

void BM_PublishCardRecord(benchmark::State& state)
{
    SharedMemory block(BlockName("CARD"));
    if (!block.Create(static_cast<int>(InstrumentStatusBlock::SIZE))) {
        state.SkipWithError("no shared memory");
        return;
    }
    InstrumentStatusBlock record;
    for (auto _ : state) {
        ++record.time;
        const auto bytes = record.ToBytes();
        benchmark::DoNotOptimize(block.Publish(bytes.data(), static_cast<int>(bytes.size())));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * InstrumentStatusBlock::SIZE);
    block.CloseAndClear();
}
BENCHMARK(BM_PublishCardRecord);

// Baseline: the record's bytes copied into memory without lock or checks.
void BM_CopyBoardRecord(benchmark::State& state)
{
    std::vector<std::uint8_t> target(OnlineBoardStatus::SIZE);
    OnlineBoardStatus status;
    for (auto _ : state) {
        ++status.binaryInputs;
        const auto bytes = status.ToBytes();
        std::memcpy(target.data(), bytes.data(), bytes.size());
        benchmark::DoNotOptimize(target.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * OnlineBoardStatus::SIZE);
}
BENCHMARK(BM_CopyBoardRecord);

}  // namespace

BENCHMARK_MAIN();
