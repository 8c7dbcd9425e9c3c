#include "bench/BenchDisplay.hpp"
#include "instrument/ColourScheme.hpp"
#include "widgets/GuiMetrics.hpp"
#include "zdm/ZdmWindow.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

namespace {

// A ring machine of 500 vertices with an edge to the next one and a direction at every second,
// vertex names and direction numbers shown, animated.
zdm::Model RingModel()
{
    zdm::Model m;
    for (int i = 0; i < 500; ++i) {
        const double a = i * 0.0125663706;
        m.vertices.push_back({"v" + std::to_string(i), std::cos(a), std::sin(a), 0.001 * i});
        m.edges.push_back({"v" + std::to_string(i), "v" + std::to_string((i + 1) % 500)});
        if (i % 2 == 0) {
            m.dirs.push_back({i + 1, "v" + std::to_string(i), a, 0.2});
        }
    }
    return m;
}

// One frame of the model view at 800 × 480 with labels, on the headless display.
// Goal: at most 5 ms per frame.
void BM_ZdmWindowFrame500Vertices(benchmark::State& state)
{
    gui::TopWindow main;
    StartBenchDisplay(main);
    widgets::GetGuiMetrics().scheme = ColourScheme::Dark();
    {
        zdm::ZdmWindow view(&main, {0, 0, 800, 480});
        view.SetModelData(RingModel());
        view.ShowDirectionLabels(true);
        view.ShowVertexNames(state.range(0) != 0);
        view.SetVibrationScale(0.5);
        zdm::ZdmProject::ShapeTable shapes;
        for (const zdm::Direction& d : view.GetModel().dirs) {
            shapes[static_cast<std::uint32_t>(d.id)] = {{0.01, 0.3, 25.0}};
        }
        view.SetShapes(shapes);
        view.FitToWindow();
        for (auto _ : state) {
            view.AnimationStep();
            benchmark::DoNotOptimize(view.LastVertexPoints().size());
        }
        state.SetItemsProcessed(state.iterations());
        view.DestroyWindow();
    }
    main.DestroyWindow();
    gui::Ui::Stop();
}
BENCHMARK(BM_ZdmWindowFrame500Vertices)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
