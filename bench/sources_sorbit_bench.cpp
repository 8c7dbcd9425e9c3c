// A Sorbit data packet of three channels converted into one instrument block, against a plain
// copy of the same bytes as the baseline. At 131072 Hz a sensor sends 16 packets per second.
#include "sources/SorbitProtocol.hpp"
#include "storage/SampleEncoder.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr int CHANNELS = 3;
// A block holds 1024 groups of 8 samples per channel at 3 bytes each, plus one byte per group and
// a 16-byte trailer: 1024 × (72 + 1) + 16 = 74768 bytes for three channels.
constexpr std::uint32_t BLOCK_BYTES = 1024 * (8 * 3 * CHANNELS + 1) + 16;

std::vector<std::uint8_t> SinePacket()
{
    std::vector<std::uint8_t> packet(DataPacketBytes(CHANNELS));
    // Samples start after 8 + CHANNELS words of 4 bytes, so at byte 44 for three channels; the
    // bytes before them stay zero from the vector's construction.
    std::size_t offset = (8 + CHANNELS) * 4;
    for (std::uint32_t j = 0; j < SORBIT_SAMPLES_PER_BLOCK; ++j) {
        for (int c = 0; c < CHANNELS; ++c) {
            // The floats are interleaved by channel, and memcpy stores each one without requiring
            // an aligned address in the byte buffer.
            const float v = static_cast<float>(std::sin(0.001 * j * (c + 1)));
            std::memcpy(packet.data() + offset, &v, 4);
            offset += 4;
        }
    }
    return packet;
}

void BM_ConvertSorbitPacket(benchmark::State& state)
{
    const auto packet = SinePacket();
    const std::array<std::uint8_t, 4> acOn{1, 1, 1, 0};
    const std::array<double, 4> scale{0.07, 0.2, 0.2, 1.0};
    // The 3 bytes per sample must agree with the factor 3 in BLOCK_BYTES, or the block size no
    // longer fits the coded samples.
    const k6120::SampleEncoderPcm encoder(13800.0, 3);
    std::array<std::uint8_t, 16> trailer{'K', 'M', '7'};
    std::vector<std::uint8_t> block(BLOCK_BYTES);
    for (auto _ : state) {
        benchmark::DoNotOptimize(ConvertDataPacket(packet, acOn, scale, encoder, trailer, block.data(), BLOCK_BYTES));
        benchmark::DoNotOptimize(block.data());
    }
    state.SetItemsProcessed(state.iterations() * SORBIT_SAMPLES_PER_BLOCK * CHANNELS);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(packet.size()));
}
BENCHMARK(BM_ConvertSorbitPacket);

void BM_CopyPacketBaseline(benchmark::State& state)
{
    const auto packet = SinePacket();
    std::vector<std::uint8_t> copy(packet.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), packet.data(), packet.size());
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(packet.size()));
}
BENCHMARK(BM_CopyPacketBaseline);

}  // namespace

BENCHMARK_MAIN();
