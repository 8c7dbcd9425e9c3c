#include "bench/BenchDisplay.hpp"
#include "widgets/MyOsk2.hpp"

#include <benchmark/benchmark.h>

namespace {

// The full keyboard resized: every key of the three lists placed and all labels and alternatives
// fitted to one font of the set (the window's resize handler does exactly this). Two sizes in
// turn, as when the keyboard is shown on screens of different sizes.
void BM_OskRelayoutFullKeyboard(benchmark::State& state)
{
    gui::TopWindow main;
    StartBenchDisplay(main);
    widgets::MyOsk2 osk(false, false);
    int keys = 0;
    for (int list = 0; list < 3; ++list) {
        keys += static_cast<int>(osk.Keys(static_cast<widgets::MyOsk2::List>(list)).size());
    }
    bool small = false;
    for (auto _ : state) {
        osk.LayoutKeys(small ? 1000 : 1060, small ? 280 : 294);
        benchmark::DoNotOptimize(osk.FontIndex());
        small = !small;
    }
    state.SetItemsProcessed(state.iterations() * keys);
    gui::Ui::Stop();
}
BENCHMARK(BM_OskRelayoutFullKeyboard)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
