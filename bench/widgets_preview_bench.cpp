#include "bench/BenchDisplay.hpp"
#include "tests/support/FakeRecPreviewReader.hpp"
#include "widgets/LayerWnd.hpp"
#include "widgets/LayerWndRecPreviewAll.hpp"

#include <benchmark/benchmark.h>

namespace {

// The record overview of a record with nine signals, 1000 preview points each, redrawn whole
// (both layers), as on every preview tick and every zoom.
void BM_RecPreviewAllRedrawNineRows(benchmark::State& state)
{
    gui::TopWindow main;
    StartBenchDisplay(main);
    previewtest::FakeReader reader(9, 6400, 1024, 32768.0);
    widgets::LayerWndRecPreviewAll all;
    all.Create(&reader, &main, {0, 60, 1280, 700}, 8);
    while (gui::Ui::Get()->PumpOne(false)) {
    }
    for (auto _ : state) {
        all.Refresh();
        benchmark::DoNotOptimize(all.GetLayer(1));
    }
    state.SetItemsProcessed(state.iterations() * 9 * 1000);
    all.DestroyWindow();
    main.DestroyWindow();
    gui::Ui::Stop();
}
BENCHMARK(BM_RecPreviewAllRedrawNineRows)->Unit(benchmark::kMillisecond);

// A cursor key step of the overview's selection: only the selection layer is drawn again.
void BM_RecPreviewAllCursorStep(benchmark::State& state)
{
    gui::TopWindow main;
    StartBenchDisplay(main);
    previewtest::FakeReader reader(9, 6400, 1024, 32768.0);
    widgets::LayerWndRecPreviewAll all;
    all.Create(&reader, &main, {0, 60, 1280, 700}, 8);
    while (gui::Ui::Get()->PumpOne(false)) {
    }
    bool right = true;
    for (auto _ : state) {
        // Back and forth, so the selection never sticks at an end.
        if (right) {
            all.MoveRight(0);
        } else {
            all.MoveLeft(0);
        }
        right = !right;
        benchmark::DoNotOptimize(all.Ranges().Selection());
    }
    all.DestroyWindow();
    main.DestroyWindow();
    gui::Ui::Stop();
}
BENCHMARK(BM_RecPreviewAllCursorStep)->Unit(benchmark::kMicrosecond);

// The preview strip's playing position moves one step: the position layer alone.
void BM_RecPreviewPositionStep(benchmark::State& state)
{
    gui::TopWindow main;
    StartBenchDisplay(main);
    previewtest::FakeReader reader(3, 6400, 1024, 32768.0);
    widgets::LayerWndRecPreview preview;
    preview.Create(&reader, &main, {0, 60, 1280, 160}, 7);
    while (gui::Ui::Get()->PumpOne(false)) {
    }
    bool forward = true;
    for (auto _ : state) {
        if (forward) {
            preview.StepForward(0);
        } else {
            preview.StepBack(0);
        }
        forward = !forward;
        benchmark::DoNotOptimize(reader.position);
    }
    preview.DestroyWindow();
    main.DestroyWindow();
    gui::Ui::Stop();
}
BENCHMARK(BM_RecPreviewPositionStep)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
