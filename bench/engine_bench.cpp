// The sound output's block step: 655,360 samples per second from a paced source, two channels,
// each through the peak envelope and two halving stages down to 163,840 per second. One block of
// 65,536 samples lasts 100 ms; "share" is the step's time over that. "allocations" counts what
// the step allocated per block (none expected).
#include "engine/AudioOutput.hpp"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

// The counting operator new below pairs malloc with free; GCC cannot see that the pair is ours.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {

std::atomic<long long> g_allocations{0};

}  // namespace

void* operator new(std::size_t size)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

constexpr std::uint32_t RATE = 655360;
constexpr std::int32_t BLOCK = 65536;

// Takes every block and plays it at once.
class NullSink : public platform::AudioSink {
public:
    std::wstring Open(int, int, std::uint32_t) override { return {}; }
    void Close() override {}
    bool Write(const void*, std::uint32_t) override { return true; }
    std::uint32_t Queued() const override { return 0; }
    void Play() override {}
    void Pause() override {}
    void Clear() override {}
};

void BM_AudioFeedTwoChannelsTwoHalvings(benchmark::State& state)
{
    auto sinks = AudioOutput::SinkMaker().Register([] { return std::make_unique<NullSink>(); });
    std::vector<double> left(BLOCK);
    std::vector<double> right(BLOCK);
    for (std::int32_t i = 0; i < BLOCK; ++i) {
        left[static_cast<std::size_t>(i)] = std::sin(0.01 * i);
        right[static_cast<std::size_t>(i)] = std::cos(0.003 * i);
    }
    AudioOutput output;
    AudioError error;
    if (!output.Open(RATE, 1.0, BLOCK, left.data(), 1.0, right.data(), 1.0, true, error)) {
        state.SkipWithError("the output did not open");
        return;
    }
    // The first block starts playback (and logs it); the steady state is what counts.
    output.Feed(error);
    long long allocations = 0;
    for (auto _ : state) {
        const long long before = g_allocations.load(std::memory_order_relaxed);
        const bool fed = output.Feed(error);
        allocations += g_allocations.load(std::memory_order_relaxed) - before;
        benchmark::DoNotOptimize(fed);
    }
    const double blockSeconds = static_cast<double>(BLOCK) / RATE;
    state.counters["allocations"] = benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
    state.counters["share"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * blockSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed(state.iterations() * BLOCK * 2);
}
BENCHMARK(BM_AudioFeedTwoChannelsTwoHalvings)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
