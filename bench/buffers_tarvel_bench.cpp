/*
 * Times two ways of turning a tree of measured values into bytes: through a StreamMem, and by
 * copying straight into a byte vector. Installation builds the tree once, outside the timed loop,
 * as a root over machine nodes over point nodes, each point node referring to a buffer that the
 * installation owns. Both walks start at the root and refill one payload vector.
 */
#include "buffers/BufferKinds.hpp"
#include "buffers/TarvelValueNode.hpp"
#include "storage/Stream.hpp"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

using namespace k6120;

namespace {

// An installation of 1,000 points: 50 machines of 20 points, every record filled. The target
// for a whole walk (the answer to one value-tree request) is under 50 ms.
struct Installation {
    // Owns the buffers to which the point nodes hold raw pointers. Members are destroyed in
    // reverse order, so the tree below goes first and no node outlives its buffer.
    std::vector<std::unique_ptr<DataBufferTarvel>> buffers;
    std::shared_ptr<TarvelValueParentNode> root = std::make_shared<TarvelValueParentNode>(0);

    Installation()
    {
        for (int m = 0; m < 50; ++m) {
            auto machine = std::make_shared<TarvelValueParentNode>(10000 + m);
            for (int p = 0; p < 20; ++p) {
                auto buffer = std::make_unique<DataBufferTarvel>();
                // Gives the points the ids 1 to 1000 without gaps: machine 49, point 19 gets 49 *
                // 20 + 19 + 1 = 1000. The machine nodes start at 10000 and so stay clear of them.
                buffer->GetDefinition().id = static_cast<std::uint32_t>(m * 20 + p + 1);
                TarvelValueRecord record;
                record.speed.value = 25.0;
                record.SetPointId(static_cast<std::int32_t>(buffer->GetPointId()));
                record.SetSeverities(TarvelSeverity{}, TarvelSeverity{});
                for (auto& block : record.blocks) {
                    block.used = true;
                    block.live.valid = true;
                    block.live.live = 0.1 * p;
                }
                buffer->SetTarvelRecord(record);
                // The raw pointer stays valid after the move below, because moving a unique_ptr
                // does not move the object it owns.
                machine->AddChild(std::make_shared<TarvelValuePointNode>(buffer.get()));
                buffers.push_back(std::move(buffer));
            }
            root->AddChild(machine);
        }
    }
};

void BM_TarvelSerializedWalk(benchmark::State& state)
{
    Installation installation;
    std::vector<std::uint8_t> payload;
    for (auto _ : state) {
        payload.clear();
        StreamMem stream;
        stream.AttachVector(&payload);
        benchmark::DoNotOptimize(&installation.root->Serialize(stream));
    }
    // The payload still holds the last walk here, so its size times the iterations is the total
    // only while every walk yields the same number of bytes.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(payload.size()));
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_TarvelSerializedWalk)->Unit(benchmark::kMillisecond);

void BM_TarvelCopiedWalk(benchmark::State& state)
{
    Installation installation;
    std::vector<std::uint8_t> payload;
    for (auto _ : state) {
        payload.clear();
        benchmark::DoNotOptimize(&installation.root->Copy(payload));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(payload.size()));
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_TarvelCopiedWalk)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
