/*
 * Times the first text measurement, the set-up of the GUI metrics, and the reduction of
 * million-point curves and bars. The single-iteration cases catch work that later calls find
 * already done, so they have to stay registered ahead of the repeated set-up; the library runs
 * cases in that order by default. The two curve cases feed an identical walk to a reducer, one
 * stroking and one only counting, so their difference shows the cost of drawing. Each reducer is
 * filled with Add and finished with Flush inside the timed loop.
 */
#include "utils/LayoutGlobals.hpp"
#include "widgets/GuiMetrics.hpp"
#include "widgets/PolylineReducer.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

gui::GPen OnePixel(gui::COLORREF colour)
{
    gui::GPen pen;
    pen.colour = gui::ToArgb(colour);
    return pen;
}

void InitFor(int style)
{
    LayoutGlobals layout;
    // The last flag follows the style: Arg(0) below runs with false, Arg(2) and the first set-up
    // with true.
    ResetLayout(layout, style, false, style == 2);
    widgets::GetGuiMetrics().Init(layout, {layout.referenceWidth, layout.referenceHeight});
}

// The font system's own start (configuration, font map), paid once per process before the main
// window exists; timed apart from the set-up.
void BM_FontSystemStart(benchmark::State& state)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(widgets::DrawTextMeasureWithFont(gui::Font(L"Tahoma", -11), L"x"));
    }
}
// With a free iteration count the one slow start would be averaged away among fast later calls.
BENCHMARK(BM_FontSystemStart)->Iterations(1)->Unit(benchmark::kMillisecond);

// The first set-up of the run: nothing measured yet in any of its fonts.
void BM_InitGuiResourcesFirst(benchmark::State& state)
{
    for (auto _ : state) {
        InitFor(2);
    }
}
BENCHMARK(BM_InitGuiResourcesFirst)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_InitGuiResources(benchmark::State& state)
{
    const int style = static_cast<int>(state.range(0));
    for (auto _ : state) {
        InitFor(style);
    }
}
BENCHMARK(BM_InitGuiResources)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond);

// A million-point random walk over 1000 pixel columns of a 1000 x 600 plot, reduced and stroked
// anti-aliased in one stretch.
void BM_ReduceAndStrokeMillionPoints(benchmark::State& state)
{
    constexpr int N = 1000000, WIDTH = 1000, HEIGHT = 600;
    std::vector<gui::Point> points(N);
    std::uint32_t r = 1;
    int y = HEIGHT / 2;
    for (int i = 0; i < N; ++i) {
        // The fixed seed gives the same walk in every run. The product wraps modulo 2^32, and the
        // upper half is used because the low bits of such a generator repeat quickly. First step:
        // r becomes 1015568748, r >> 16 is 15496, its remainder by 9 is 7, so y goes from 300 to
        // 303.
        r = 1664525u * r + 1013904223u;
        y = std::clamp(y + static_cast<int>((r >> 16) % 9) - 4, 0, HEIGHT - 1);
        // A thousand consecutive points share a column: i = 999 gives x = 0, i = 1000 gives x = 1.
        points[static_cast<std::size_t>(i)] = {static_cast<int>(static_cast<std::int64_t>(i) * WIDTH / N), y};
    }
    gui::MemoryDc dc(gui::Bitmap::Create(WIDTH, HEIGHT));
    gui::Graphics graphics(dc);
    const gui::GPen pen = OnePixel(gui::Rgb(0, 255, 0));
    for (auto _ : state) {
        widgets::PolylineReducer reducer(graphics, pen);
        for (const gui::Point& p : points) {
            reducer.Add(p.x, p.y);
        }
        reducer.Flush();
    }
    state.SetItemsProcessed(state.iterations() * N);
}
BENCHMARK(BM_ReduceAndStrokeMillionPoints)->Unit(benchmark::kMillisecond);

// Replaces the stroking step with a sum of the points the reducer hands over.
class NoStroke : public widgets::PolylineReducer {
public:
    using PolylineReducer::PolylineReducer;
    std::size_t count = 0;

protected:
    void DrawLines(std::span<const gui::Point> points) override { count += points.size(); }
};

void BM_ReduceOnlyMillionPoints(benchmark::State& state)
{
    constexpr int N = 1000000, WIDTH = 1000, HEIGHT = 600;
    std::vector<gui::Point> points(N);
    std::uint32_t r = 1;
    int y = HEIGHT / 2;
    for (int i = 0; i < N; ++i) {
        r = 1664525u * r + 1013904223u;
        y = std::clamp(y + static_cast<int>((r >> 16) % 9) - 4, 0, HEIGHT - 1);
        points[static_cast<std::size_t>(i)] = {static_cast<int>(static_cast<std::int64_t>(i) * WIDTH / N), y};
    }
    gui::MemoryDc dc(gui::Bitmap::Create(8, 8));
    gui::Graphics graphics(dc);
    for (auto _ : state) {
        NoStroke reducer(graphics, gui::GPen{});
        for (const gui::Point& p : points) {
            reducer.Add(p.x, p.y);
        }
        reducer.Flush();
        // The reducer is new in each iteration, so this is the count of one pass, not a running
        // total.
        state.counters["points"] = static_cast<double>(reducer.count);
    }
}
BENCHMARK(BM_ReduceOnlyMillionPoints)->Unit(benchmark::kMillisecond);

void BM_BarsMillionPoints(benchmark::State& state)
{
    constexpr int N = 1000000, WIDTH = 1000, HEIGHT = 600;
    gui::MemoryDc dc(gui::Bitmap::Create(WIDTH, HEIGHT));
    gui::Graphics graphics(dc);
    const gui::GPen pen = OnePixel(gui::Rgb(0, 255, 0));
    for (auto _ : state) {
        widgets::BarReducer bars(graphics, pen, HEIGHT - 1);
        // Reseeding repeats the same bars in each iteration. The generator runs inside the timed
        // loop here, so its cost is part of the result.
        std::uint32_t r = 1;
        for (int i = 0; i < N; ++i) {
            r = 1664525u * r + 1013904223u;
            bars.Add(static_cast<int>(static_cast<std::int64_t>(i) * WIDTH / N), static_cast<int>((r >> 16) % HEIGHT));
        }
        bars.Flush();
    }
}
BENCHMARK(BM_BarsMillionPoints)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
