// Text measuring (hot while fitting labels into boxes) and drawing on the window layer.
#include "platform/gui/Dc.hpp"
#include "platform/gui/HeadlessBackend.hpp"
#include "platform/gui/Window.hpp"

#include <benchmark/benchmark.h>

#include <string>

namespace {

void BM_FontExtentCached(benchmark::State& state)
{
    const gui::Font font = gui::Font::Point(L"Arial", 100);
    for (auto _ : state) {
        benchmark::DoNotOptimize(font.Extent(L"1.234 mm/s RMS"));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FontExtentCached);

// New texts every time: the pango layout path that the cache saves.
void BM_FontExtentUncached(benchmark::State& state)
{
    const gui::Font font = gui::Font::Point(L"Arial", 100);
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(font.Extent(std::to_wstring(++i) + L" Hz"));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FontExtentUncached);

// New texts of known words and new numbers (a long list's labels, a wrapped line's candidates):
// the widths summed from cached words and digits; BM_FontExtentUncached is its baseline.
void BM_FontWordExtentNewTexts(benchmark::State& state)
{
    const gui::Font font = gui::Font::Point(L"Arial", 100);
    const std::wstring words[] = {L"Setting", L"number", L"with", L"a", L"label", L"long", L"enough", L"to", L"wrap"};
    int i = 0;
    for (auto _ : state) {
        ++i;
        const std::wstring text = words[i % 9] + L' ' + std::to_wstring(i) + L' ' + words[(i / 9) % 9] + L" Hz";
        benchmark::DoNotOptimize(font.WordExtent(text));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FontWordExtentNewTexts);

void BM_DrawTextSingleLine(benchmark::State& state)
{
    gui::Bitmap b = gui::Bitmap::Create(400, 100);
    gui::MemoryDc dc(b);
    dc.Select(gui::Font::Point(L"Arial", 120));
    for (auto _ : state) {
        gui::Rect r{0, 0, 400, 100};
        dc.DrawText(L"Overall 12.5 mm/s", r, gui::DT_SINGLELINE | gui::DT_CENTER | gui::DT_VCENTER);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DrawTextSingleLine);

void BM_GdiLines(benchmark::State& state)
{
    gui::Bitmap b = gui::Bitmap::Create(1024, 600);
    gui::MemoryDc dc(b);
    dc.Select(gui::Pen::Solid(gui::Rgb(0, 255, 0)));
    for (auto _ : state) {
        dc.MoveTo({0, 300});
        for (int x = 1; x < 1024; x += 4) {
            dc.LineTo({x, 300 + (x * 37) % 200 - 100});
        }
    }
    state.SetItemsProcessed(state.iterations() * 256);
}
BENCHMARK(BM_GdiLines);

// A full repaint of a screen of 20 child windows on the headless loop.
void BM_PaintPass(benchmark::State& state)
{
    gui::Ui& ui = gui::Ui::Start(std::make_unique<gui::HeadlessBackend>(gui::Size{1125, 800}), std::make_unique<gui::FakeClock>());
    {
        gui::TopWindow top;
        top.CreateTop({0, 0, 1125, 800}, gui::WS_VISIBLE, L"bench");
        std::vector<std::unique_ptr<gui::Window>> children;
        for (int i = 0; i < 20; ++i) {
            children.push_back(std::make_unique<gui::Window>());
            children.back()->Create(&top, {(i % 5) * 220, (i / 5) * 200, (i % 5) * 220 + 200, (i / 5) * 200 + 180},
                                    gui::WS_CHILD | gui::WS_VISIBLE | gui::WS_CLIPSIBLINGS);
            children.back()->SetBackground(gui::Rgb(20 * i, 40, 60));
        }
        for (auto _ : state) {
            top.Invalidate();
            while (ui.PumpOne(false)) {
            }
        }
        children.clear();
    }
    gui::Ui::Stop();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PaintPass);

}  // namespace

BENCHMARK_MAIN();
