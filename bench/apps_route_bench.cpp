// The companions of the route's tree list: the overall-value preview refilled for a point of 20
// measurements with overall values (goal: 30 ms; the entries are read once per item, at most
// seven layouts), and the gallery showing a picture of 2 megapixels (goal: 50 ms).
#include "BenchDisplay.hpp"

#include "apps/RouteGalery.hpp"
#include "apps/RoutePreviewWnd.hpp"
#include "platform/WideText.hpp"
#include "projects/ProjectAnalyser.hpp"
#include "settings/DataType.hpp"
#include "widgets/MySelectDlg.hpp"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The process id in the name keeps two simultaneous runs apart, and remove_all clears what an
// earlier process with the same id may have left. The caller removes the folder at its end.
fs::path MakeBenchFolder(const char* name)
{
    const fs::path folder = fs::temp_directory_path() / (std::string(name) + "_" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

// Returns the new node's id, not its pointer, so that calls can be chained by passing one result
// as the next parent; -1 means that InsertItem handed back no node.
std::int32_t AddNode(k6120::ProjectAnalyser& project, std::int32_t parent, const char* name)
{
    k6120::MeasDefinition* node = nullptr;
    project.InsertItem(parent, -1, name, 0, true, &node);
    return node ? static_cast<std::int32_t>(node->id) : -1;
}

void BM_PreviewRefillOf20Measurements(benchmark::State& state)
{
    const fs::path root = MakeBenchFolder("km7_route_bench_preview");
    k6120::ProjectAnalyser project;
    k6120::MeasDefinition top;
    top.id = 1;
    // The top record is its own parent, and its id 1 is the parent given to the machine node
    // below.
    top.parentId = 1;
    top.content.itemKind = k6120::ProjectAnalyser::LEVEL_ROOT;
    top.SetName("Route", 0);
    project.AppendRecord(std::make_unique<k6120::MeasDefinition>(top));
    const std::int32_t machine = AddNode(project, 1, "Machine");
    const std::int32_t point = AddNode(project, machine, "Point");
    for (int i = 0; i < 20; ++i) {
        const std::string name = "Overall " + std::to_string(i);
        const std::int32_t id = AddNode(project, point, name.c_str());
        // Edits are made on a copy and reach the project only through UpdateRecord.
        k6120::MeasDefinition record(*project.GetRecord(id));
        record.content.settings.definition.dataType = k6120::DATA_TYPE_WIDEBAND;
        record.content.settings.definition.LoadKindDefaults();
        // The first value runs from 1.0 to 20.0 over the items. The last argument is 1 for i = 0,
        // 3, ... 18, thus for seven of the 20.
        record.content.settings.currentValues.Set(1, {1.0 + i, 0, 0, 0}, i % 3 == 0 ? 1u : 0u);
        record.content.settings.currentValues.state = 3;
        project.UpdateRecord(record, true);
    }
    project.SaveTo(platform::Utf8ToWide(root.string()), L"Route");
    gui::TopWindow main;
    StartBenchDisplay(main);
    {
        // The inner block destroys the preview and the list before the main window is destroyed
        // and the display stopped; keep that order.
        widgets::MySelectDlg list;
        list.Create({100, 100, 500, 700}, &main, &main, 3);
        list.SetBoundsAndLayout(0, 1180, 100, 700, 100, 500, 100, 700);
        list.AddRow(L"Point", L"", point);
        // The point's row is added and selected before the preview is built on this list, so the
        // selection already stands at the first refill.
        list.Select(0, false);
        RoutePreviewWnd preview(&list, project);
        for (auto _ : state) {
            preview.Refill();
            benchmark::DoNotOptimize(preview.LeftTable().GetSize());
        }
        state.SetItemsProcessed(state.iterations() * 20);
        // Three rows a measurement when all of them were read.
        state.counters["rows"] = static_cast<double>(preview.Rows().size());
        state.counters["fontStep"] = preview.FontStep();
    }
    main.DestroyWindow();
    gui::Ui::Stop();
    fs::remove_all(root);
}
BENCHMARK(BM_PreviewRefillOf20Measurements)->Unit(benchmark::kMillisecond);

void BM_GalleryShowsA2MegapixelPicture(benchmark::State& state)
{
    const fs::path root = MakeBenchFolder("km7_route_bench_gallery");
    // The subfolder has the same number, 7, as the list row added below.
    fs::create_directories(root / "7");
    gui::Bitmap picture = gui::Bitmap::Create(1920, 1080);
    // Sets every eighth pixel in both directions, 240 x 135 = 32,400 calls instead of about two
    // million. The colour casts wrap at 256, so x = 264 gives red 8.
    for (int y = 0; y < 1080; y += 8) {
        for (int x = 0; x < 1920; x += 8) {
            picture.SetPixel(x, y, gui::Rgb(static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 90));
        }
    }
    picture.SavePng((root / "7" / "a.png").string());
    // Both files hold the same picture, so a swipe in either direction has equal image data to
    // load.
    picture.SavePng((root / "7" / "b.png").string());
    gui::TopWindow main;
    StartBenchDisplay(main);
    {
        widgets::MySelectDlg list;
        list.Create({100, 100, 500, 700}, &main, &main, 3);
        list.SetBoundsAndLayout(0, 1180, 100, 700, 100, 500, 100, 700);
        list.AddRow(L"Point", L"", 7);
        list.Select(0, false);
        RouteGalery gallery(platform::Utf8ToWide(root.string()), &list, 1, -1);
        // Alternates Next and Previous, so the two files are enough for any number of iterations.
        bool forward = true;
        for (auto _ : state) {
            // Each swipe loads and draws the other picture.
            forward ? gallery.Next() : gallery.Previous();
            forward = !forward;
            benchmark::DoNotOptimize(gallery.Window().Picture());
        }
        state.SetItemsProcessed(state.iterations());
    }
    main.DestroyWindow();
    gui::Ui::Stop();
    fs::remove_all(root);
}
BENCHMARK(BM_GalleryShowsA2MegapixelPicture)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
