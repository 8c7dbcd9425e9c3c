#include "bench/BenchDisplay.hpp"
#include "platform/gui/HeadlessBackend.hpp"
#include "utils/LayoutGlobals.hpp"
#include "widgets/FnKeyBar.hpp"
#include "widgets/GdiResourceSet.hpp"
#include "widgets/GuiMetrics.hpp"
#include "widgets/MyListBox.hpp"
#include "widgets/Skin.hpp"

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

// A dialog closes: the screen's keys come back after the dialog had changed all 19 faces, so each
// button takes its face again (label layout and invalidation; painting is not part of it).
void BM_FnKeyBarPopAfterAllFacesChanged(benchmark::State& state)
{
    gui::TopWindow main;
    StartBenchDisplay(main);
    ApplyWindowGeometry(layoutGlobals, &main);
    widgets::FnKeyBar::Create(&main);
    for (int i = 0; i < widgets::FnKeyBar::KEY_COUNT; ++i) {
        widgets::FnKeyBar::SetKeyText(i, L"Screen key " + std::to_wstring(i), true, nullptr, nullptr);
    }
    for (auto _ : state) {
        state.PauseTiming();
        while (gui::Ui::Get()->PumpOne(false)) {
        }
        widgets::FnKeyBar::PushKeys();
        for (int i = 0; i < widgets::FnKeyBar::KEY_COUNT; ++i) {
            widgets::FnKeyBar::SetKeyText(i, L"Dialog " + std::to_wstring(i), i % 2 == 0, nullptr, nullptr);
        }
        while (gui::Ui::Get()->PumpOne(false)) {
        }
        state.ResumeTiming();
        widgets::FnKeyBar::PopKeys();
    }
    widgets::FnKeyBar::Destroy();
    gui::Ui::Stop();
}
BENCHMARK(BM_FnKeyBarPopAfterAllFacesChanged)->Unit(benchmark::kMicrosecond);

// A settings list of 10,000 rows whose labels wrap to the list width (new style, so the columns
// are recomputed as rows come); the goal is 200 ms for the whole list.
void BM_ListBoxAddWrappedRows(benchmark::State& state)
{
    gui::TopWindow main;
    StartBenchDisplay(main);
    const int count = static_cast<int>(state.range(0));
    std::vector<std::wstring> labels;
    for (int i = 0; i < count; ++i) {
        labels.push_back(L"Setting number " + std::to_wstring(i) + L" with a label long enough to wrap twice");
    }
    for (auto _ : state) {
        widgets::MyListBox list;
        list.Create(0, 300, 0, 700, 0, 300, 0, 700, &main, nullptr, 1);
        for (int i = 0; i < count; ++i) {
            list.AddRow(labels[static_cast<std::size_t>(i)], std::to_wstring(i), i, 0, {}, 0, {}, L"mm/s");
        }
        benchmark::DoNotOptimize(list.GetCellCount());
    }
    gui::Ui::Stop();
}
BENCHMARK(BM_ListBoxAddWrappedRows)->Arg(10000)->Unit(benchmark::kMillisecond);

// The same list asked for its height after every row, so that each row is laid out at once: the
// cost of filling a list whose layout does not wait (the baseline of the one above).
void BM_ListBoxAddWrappedRowsLaidOutEachRow(benchmark::State& state)
{
    gui::TopWindow main;
    StartBenchDisplay(main);
    const int count = static_cast<int>(state.range(0));
    std::vector<std::wstring> labels;
    for (int i = 0; i < count; ++i) {
        labels.push_back(L"Setting number " + std::to_wstring(i) + L" with a label long enough to wrap twice");
    }
    for (auto _ : state) {
        widgets::MyListBox list;
        list.Create(0, 300, 0, 700, 0, 300, 0, 700, &main, nullptr, 1);
        for (int i = 0; i < count; ++i) {
            list.AddRow(labels[static_cast<std::size_t>(i)], std::to_wstring(i), i, 0, {}, 0, {}, L"mm/s");
            benchmark::DoNotOptimize(list.GetTotalHeight());
        }
    }
    gui::Ui::Stop();
}
BENCHMARK(BM_ListBoxAddWrappedRowsLaidOutEachRow)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
