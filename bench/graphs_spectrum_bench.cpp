#include "BenchDisplay.hpp"

#include "buffers/BufferKinds.hpp"
#include "buffers/DataBuffer.hpp"
#include "graphs/CGraphSpectrum.hpp"
#include "settings/DataCellTypeParam.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <mutex>

using namespace k6120;

namespace {

constexpr int LINES = 25600;

// A spectrum buffer with one block of a machine spectrum over a noise floor.
std::unique_ptr<DataBuffer> MakeSpectrumBuffer()
{
    DataCellTypeParam settings;
    settings.dataType = DATA_TYPE_SPEC;
    settings.baseDataType = DATA_TYPE_SPEC;
    settings.LoadKindDefaults();
    auto buffer = DataBuffer::CreateByType(DATA_TYPE_SPEC, 1, settings);
    buffer->GetLiveSettings() = settings;
    auto* spec = dynamic_cast<DataBufferSpec*>(buffer.get());
    spec->ResizeWith(LINES, 0);
    std::vector<double>& v = spec->Arrays().values;
    for (int i = 0; i < LINES; ++i) {
        v[static_cast<std::size_t>(i)] = 0.01 + 0.004 * std::sin(0.37 * i) + (i % 250 == 25 ? 2.0 / (1 + i / 250) : 0.0);
    }
    BlockHeader header;
    header.lineCount = LINES;
    header.speed = 24.7;
    header.averages = 1;
    buffer->SetBlockHeader(header, false, false);
    GraphSettings& graph = buffer->GetMeasSettings().extended;
    graph.peakList = 1;
    graph.synchTable = 1;
    graph.spectrumCursor = SPECTRUM_CURSOR_HARMONIC;
    return buffer;
}

// One refresh of a shown spectrum graph at 1280 × 800 with both tables and a harmonic cursor, the
// buffer's lock held as the screen timer holds it. `newBlock` marks a new block before each
// refresh, so the per-block values are computed again; without it only the drawing runs.
void RunRefresh(benchmark::State& state, bool newBlock)
{
    gui::TopWindow main;
    StartBenchDisplay(main);
    {
        auto buffer = MakeSpectrumBuffer();
        CGraphSpectrum graph;
        graph.Create(&main, buffer.get());
        graph.Init();
        graph.ShowAt({0, 0, 1280, 800}, 0);
        graph.SetShown(true, true);
        graph.Refresh();
        for (auto _ : state) {
            std::lock_guard lock(buffer->Mutex());
            if (newBlock) {
                buffer->MarkNewBlock();
                buffer->SetChanged(true);
            }
            graph.RedrawUnderLock(false, false);
            benchmark::DoNotOptimize(graph.Picture().Pixel(640, 400));
        }
        state.SetItemsProcessed(state.iterations() * LINES);
    }
    gui::Ui::Stop();
}

void BM_SpectrumGraphRedraw(benchmark::State& state) { RunRefresh(state, false); }
BENCHMARK(BM_SpectrumGraphRedraw)->Unit(benchmark::kMillisecond);

void BM_SpectrumGraphNewBlock(benchmark::State& state) { RunRefresh(state, true); }
BENCHMARK(BM_SpectrumGraphNewBlock)->Unit(benchmark::kMillisecond);

}  // namespace
