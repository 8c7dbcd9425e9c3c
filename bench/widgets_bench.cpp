#include "widgets/GdiResourceSet.hpp"

#include <benchmark/benchmark.h>

namespace {

// A 20-character text fitted into a box that only the smallest fonts fit, so all 30 fonts are
// tried (widths warm in each font's cache after the first run).
void BM_FitFontIndexWarm(benchmark::State& state)
{
    widgets::FontSet set;
    set.Create(L"Arial", gui::FW_NORMAL);
    gui::MemoryDc dc(gui::Bitmap::Create(8, 8));
    const std::wstring text = L"Overall RMS 12.34 mm";
    const int width = widgets::DrawTextMeasureWithFont(set[0], text).cx;
    widgets::FitFontIndex(set, dc, width, 1000, text, 29);
    for (auto _ : state) {
        benchmark::DoNotOptimize(widgets::FitFontIndex(set, dc, width, 1000, text, 29));
    }
}
BENCHMARK(BM_FitFontIndexWarm)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
