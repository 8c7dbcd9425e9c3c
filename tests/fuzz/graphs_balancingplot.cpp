// The balancing report's vector picture: the measured runs of the planes, any values (infinite,
// not a number, the no-value mark, beyond every scale), drawn on the report's dial. The first
// bytes pick the planes, the plane drawn, the trial runs and their planes, the dial's direction
// and look; then the amplitude factor and each run as two doubles (real, imaginary). Every run
// keeps its place and label; only runs with a value get a line.
#include "support/FuzzSupport.hpp"

#include "graphs/BalancingPolarDiagram.hpp"

#include <cstring>
#include <vector>

namespace {

double TakeDouble(km7fuzz::InputCursor& cursor)
{
    const std::uint64_t low = cursor.U32();
    const std::uint64_t bits = low | (static_cast<std::uint64_t>(cursor.U32()) << 32);
    double value = 0.0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Half the report's picture side: the dial's layout and labels are the same, and the
    // renderer's work for the lines and rings (most of a run) is half.
    constexpr int SIDE = 192;
    km7fuzz::InputCursor cursor(data, size);
    const std::uint8_t shape = cursor.Byte();
    const std::uint8_t trials = cursor.Byte();
    const int planeCount = 1 + (shape & 1);
    const int plane = (shape >> 1) & 1 ? planeCount - 1 : 0;
    k6120::BalancingSettings settings;
    settings.direction = (shape >> 2) & 3;
    settings.look = ((shape >> 4) & 1) != 0;
    settings.trialRuns = trials & 3;
    for (int t = 0; t < settings.trialRuns; ++t) {
        settings.trialPlanes.push_back((trials >> (2 + t)) & 1);
    }
    settings.amplitudeUnit = (shape & 32) != 0 ? L"mm/s" : L"";
    settings.massUnit = L"g";
    if ((shape & 64) != 0) {
        settings.amplitudeFactor = TakeDouble(cursor);
    }

    std::vector<k6120::BalancingPlaneData> planes(static_cast<std::size_t>(planeCount));
    for (int m = 0; m < 8 && !cursor.Rest().empty(); ++m) {
        for (auto& p : planes) {
            const double re = TakeDouble(cursor);
            p.runs.emplace_back(re, TakeDouble(cursor));
        }
    }

    // One picture for every run, cleared: a new one each run costs more than the drawing.
    static const gui::Bitmap picture = gui::Bitmap::Create(SIDE, SIDE);
    gui::MemoryDc dc(picture);
    dc.FillSolid({0, 0, SIDE, SIDE}, gui::Rgb(255, 255, 255));
    const std::size_t runs = planes[static_cast<std::size_t>(plane)].runs.size();
    k6120::BalancingRunsPlot plot(dc, std::move(planes), settings);
    plot.DrawPlane(plane, {0, 0, SIDE, SIDE});
    if (plot.RunPoints().size() != runs || plot.RunLabels().size() != runs || plot.RunLines().size() >= runs + 1) {
        __builtin_trap();
    }
    return 0;
}
