// The record writer's cost per module block: 4 AC channels at 65,536 Hz, blocks of 8192 samples
// (0.125 s), a 10-minute pre-trigger history (4800 blocks). Goal: under 5 % of a core, i.e. a
// block in under 6.25 ms. "core_percent" is the time per block against the block's duration.
// BM_RecordWaiting fills the history (the trigger never comes); BM_RecordWriting writes the
// blocks to a record on the temporary disc.
#include "buffers/BufferKinds.hpp"
#include "jobs/RecordProcessor.hpp"
#include "platform/WideText.hpp"
#include "projects/ProjectRecorder.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <vector>

namespace {

constexpr double FS = 65536.0;
constexpr std::size_t BLOCK = 8192;

// One block of a 100 Hz sine with amplitudes 1 to 4, fed again and again. It holds 12.5 periods,
// so each repeat starts half a period off and the slope flips at every block boundary.
struct Signal {
    std::array<std::vector<double>, 4> channels;
    std::vector<std::uint8_t> marks = std::vector<std::uint8_t>(BLOCK, 0);
    Signal()
    {
        for (std::size_t c = 0; c < 4; ++c) {
            channels[c].resize(BLOCK);
            for (std::size_t i = 0; i < BLOCK; ++i) {
                channels[c][i] = (1.0 + static_cast<double>(c)) *
                                 std::sin(2.0 * std::numbers::pi * 100.0 * static_cast<double>(i) / FS);
            }
        }
    }
    // Every call offers the same samples under a new time; count has to match the length of each
    // channel and of marks.
    RecordBlockView View(std::uint64_t time) const
    {
        RecordBlockView view;
        view.time = time;
        view.count = BLOCK;
        for (std::size_t c = 0; c < 4; ++c) {
            view.channels[c] = channels[c];
        }
        view.marks = marks;
        return view;
    }
};

// The setup keeps live as a pointer, so callers declare the buffer before the writer and it is
// destroyed after it.
RecordWriterSetup MakeSetup(k6120::DataBufferRecord* live, k6120::KM7_RecorderTrigger start)
{
    RecordWriterSetup setup;
    setup.sampleRate = FS;
    setup.recordRate = FS;
    setup.groupsPerBlock = BLOCK / 8;
    setup.settings.acEnabled = {1, 1, 1, 1};
    setup.trigger.startOfRec = start;
    // In minutes: 600 s at 0.125 s a block gives the 4800 blocks.
    setup.trigger.pretrig = 10.0f;
    setup.live = live;
    return setup;
}

void Report(benchmark::State& state)
{
    // The rate is iterations times 0.00125 per second, and the inversion turns it into seconds per
    // block over 0.00125: a block taking 2.5 ms gives 2, that is 2 % of its 125 ms.
    state.counters["core_percent"] = benchmark::Counter(
        static_cast<double>(BLOCK) / (100.0 * FS), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_RecordWaiting(benchmark::State& state)
{
    k6120::DataBufferRecord live;
    k6120::RecordProcessor writer;
    if (!writer.Setup(MakeSetup(&live, k6120::RECORDER_TRIGGER_EXTERNAL))) {
        state.SkipWithError("no history");
        return;
    }
    const Signal signal;
    std::uint64_t time = 0;
    for (auto _ : state) {
        writer.Process(signal.View(time));
        // A block's 0.125 s counts as 1,250,000, so times advance by 10,000,000 per second.
        time += 1'250'000;
    }
    Report(state);
}
// 2000 blocks are 250 s of signal, so the run ends before the 600 s history is full.
BENCHMARK(BM_RecordWaiting)->Iterations(2000)->Unit(benchmark::kMillisecond);

void BM_RecordWriting(benchmark::State& state)
{
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / "km7_records_bench";
    fs::remove_all(root);
    fs::create_directories(root);
    const std::wstring folder = platform::Utf8ToWide(root.string());
    {
        // The inner block ends before the folder is removed, so the writer and the project are
        // destroyed while their files still exist.
        k6120::DataBufferRecord live;
        k6120::RecordProcessor writer;
        k6120::ProjectRecorder project;
        // The order counts: create, open, set up, then attach the project, stopping at the first
        // failure. The first two report success as 0, the others as true.
        if (k6120::CreateRecorderProject(folder, L"bench") != 0 || project.Open(folder, L"bench") != 0 ||
            !writer.Setup(MakeSetup(&live, k6120::RECORDER_TRIGGER_FREERUN)) || !writer.SetProject(&project)) {
            state.SkipWithError("no record");
            return;
        }
        const Signal signal;
        std::uint64_t time = 0;
        for (auto _ : state) {
            writer.Process(signal.View(time));
            time += 1'250'000;
        }
        // After the loop, so outside the timing, while the project still exists.
        writer.WriteTail();
        Report(state);
    }
    fs::remove_all(root);
}
BENCHMARK(BM_RecordWriting)->Iterations(500)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
