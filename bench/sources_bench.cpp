// Sample block decoding at the front-end's highest load (4 channels × 196608 Hz), and a stream of
// one minute of that load through the simulated front-end, the ring and the decoder.
#include "instrument/Instrument.hpp"
#include "sources/BlockDecoder.hpp"
#include "sources/BlockStreamReader.hpp"
#include "sources/SignalSourceHw.hpp"
#include "tools/simfrontend/SimulatedFrontEnd.hpp"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

RecordInfo FourChannels()
{
    RecordInfo header;
    header.sampleRate = 196608;
    header.acOn = {1, 1, 1, 1};
    return header;
}

std::vector<std::uint8_t> SineBlock(const RecordInfo& header)
{
    std::vector<std::uint8_t> block(static_cast<std::size_t>(RecordFormat::GetBlockSize(header)));
    std::uint8_t* p = block.data();
    for (int g = 0; g < 1024; ++g) {
        for (int j = 0; j < 8; ++j) {
            for (int c = 0; c < 4; ++c) {
                WriteSample(p, 3.0e6 * std::sin(0.001 * (g * 8 + j) * (c + 1)));
                p += 3;
            }
        }
        *p++ = static_cast<std::uint8_t>(g & 1 ? 0xFF : 0x00);
    }
    WriteTrailer(p, 0, 0, {0, 0, 0, 0});
    return block;
}

struct Sum : AcBlockListener {
    double total = 0.0;
    void OnAcBlock(const double* s, int n) override { total += s[n - 1]; }
};

// One block is 8192 samples per channel: 24 blocks per second at 196608 Hz. The counter
// core_percent is the share of one core decoding takes at that rate.
void BM_DecodeFourChannels196608(benchmark::State& state)
{
    const RecordInfo header = FourChannels();
    const auto block = SineBlock(header);
    BlockDecoder decoder;
    auto sum = std::make_shared<Sum>();
    for (int c = 0; c < 4; ++c) {
        decoder.AddAcListener(c, sum);
    }
    decoder.Setup(header, false, state.range(0) != 0, false);
    for (auto _ : state) {
        benchmark::DoNotOptimize(decoder.DecodeChecked(block));
    }
    benchmark::DoNotOptimize(sum->total);
    state.SetItemsProcessed(state.iterations() * 4 * 8192);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(block.size()));
    // seconds per block × 24 blocks per second × 100 %.
    state.counters["core_percent"] = benchmark::Counter(static_cast<double>(state.iterations()) / 2400.0,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_DecodeFourChannels196608)->Arg(0)->Arg(1)->ArgNames({"tachoSpeed"})->Unit(benchmark::kMicrosecond);

// Baseline: copying the block's bytes.
void BM_CopyBlockBaseline(benchmark::State& state)
{
    const auto block = SineBlock(FourChannels());
    std::vector<std::uint8_t> copy(block.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), block.data(), block.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(block.size()));
}
BENCHMARK(BM_CopyBlockBaseline)->Unit(benchmark::kMicrosecond);

class CountingStatus : public SignalSourceStatus {
public:
    void SetError(int, int, const std::wstring&) override { ++errors; }
    void SetNotRealTime(bool on) override { behind += on ? 1 : 0; }
    void SetModeFlag(std::uint8_t) override {}
    std::atomic<int> errors{0};
    std::atomic<int> behind{0};
};

// One minute of 4 × 196608 Hz (1440 blocks) from the simulated front-end, paced at `pace` times
// real time, through the source's reading thread, the ring and the decoder. "behind" counts the
// times the ring reported the consumer behind; it must stay 0.
void BM_StreamOneMinute(benchmark::State& state)
{
    const double pace = static_cast<double>(state.range(0));
    simfrontend::SimulatedFrontEndBus bus;
    auto device = bus.Add("KM7", "SIMBENCH");
    device->SetPace(pace);
    ModuleSlot slot;
    double behind = 0;
    double decoded = 0;
    for (auto _ : state) {
        SignalSourceHw::ResetConnectionTableForTest();
        SignalSourceHw::SetResendChannelsAfterStop(false);
        CountingStatus status;
        SignalSourceHw source;
        source.Configure(&slot);
        source.SetStatus(&status);
        DeviceSetup setup;
        setup.sampleRate = 196608;
        setup.acOn = {1, 1, 1, 1};
        {
            std::lock_guard guard(bus.Lock());
            device->SetBlockBudget(1442);  // the last block's tail fills a ring block
        }
        if (!source.Connect() || !source.SetSetup(setup) || !source.Setup() || !source.StartTransfer(0)) {
            state.SkipWithError("the simulated front-end did not start");
            return;
        }
        BlockDecoder decoder;
        decoder.Setup(source.GetHeader(), false, true, false);
        BlockStreamReader reader(decoder);
        while (reader.GetDecodedCount() < 1440) {
            const std::uint8_t* block = nullptr;
            std::uint32_t length = 0;
            if (!source.GetBlock(block, length)) {
                break;
            }
            reader.Push(std::span<const std::uint8_t>(block, length));
        }
        source.StopTransfer();
        bus.AllowBlocks(device, 1);
        source.Disconnect();
        behind += status.behind;
        decoded += static_cast<double>(reader.GetDecodedCount());
    }
    state.counters["behind"] = behind;
    state.counters["blocks"] = decoded / static_cast<double>(state.iterations());
    state.counters["realtime_factor"] =
        benchmark::Counter(decoded / 24.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_StreamOneMinute)->Arg(0)->Arg(10)->ArgNames({"pace"})->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
