#include "bench/BenchDisplay.hpp"
#include "platform/gui/HeadlessBackend.hpp"
#include "utils/LayoutGlobals.hpp"
#include "widgets/GuiMetrics.hpp"
#include "widgets/MyListBox.hpp"
#include "widgets/Skin.hpp"

#include <benchmark/benchmark.h>

namespace {

// A 10,000-row list in a box of 15 rows on the headless loop.
struct ListSetup {
    gui::TopWindow main;
    widgets::MyListBox list;

    ListSetup()
    {
        StartBenchDisplay(main);
        for (int i = 0; i < 10000; ++i) {
            list.AddTextRow(L"Measuring point " + std::to_wstring(i), i);
        }
        const int height = 15 * widgets::GetGuiMetrics().list.rowHeight;
        list.Create({100, 100, 600, 100 + height}, &main, &main, 1);
        list.Select(0, true);
        Pump();
    }
    ~ListSetup()
    {
        list.DestroyWindow();
        main.DestroyWindow();
        gui::Ui::Stop();
    }
    static void Pump()
    {
        while (gui::Ui::Get()->PumpOne(false)) {
        }
    }
};

// The selection moves one row down (wrapping at the end) and the box repaints: two cells, and the
// band that scrolls in when the selection leaves the page.
void BM_ListSelectNextAndPaint(benchmark::State& state)
{
    ListSetup setup;
    for (auto _ : state) {
        setup.list.OnKeyDown();
        ListSetup::Pump();
    }
}
BENCHMARK(BM_ListSelectNextAndPaint)->Unit(benchmark::kMicrosecond);

// A page down (selection and scroll) and the repaint of the page.
void BM_ListPageDownAndPaint(benchmark::State& state)
{
    ListSetup setup;
    for (auto _ : state) {
        if (setup.list.GetSelectedIndex() > 9900) {
            state.PauseTiming();
            setup.list.Select(0, true);
            ListSetup::Pump();
            state.ResumeTiming();
        }
        setup.list.PageDown();
        ListSetup::Pump();
    }
}
BENCHMARK(BM_ListPageDownAndPaint)->Unit(benchmark::kMicrosecond);

// Scrolling by one wheel step and the repaint.
void BM_ListScrollAndPaint(benchmark::State& state)
{
    ListSetup setup;
    int y = 0;
    for (auto _ : state) {
        y = y > 150000 ? 0 : y + 7;
        setup.list.ScrollTo(y);
        ListSetup::Pump();
    }
}
BENCHMARK(BM_ListScrollAndPaint)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
