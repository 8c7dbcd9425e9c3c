#include "bench/BenchDisplay.hpp"
#include "dialogs/CGraphDialog.hpp"
#include "dialogs/ParamsNewDlg.hpp"
#include "params/MeasLimits.hpp"
#include "instrument/Instrument.hpp"
#include "settings/MeasParamSet.hpp"
#include "text/TextCatalogue.hpp"

#include <benchmark/benchmark.h>

namespace {

// The measurement dialog of a spectrum, live on the headless display, rebuilt after one change of
// its working copy (the lines), as after every choice. Goal: at most 10 ms per rebuild.
void BM_MeasParamsDlgRebuildAfterOneChange(benchmark::State& state)
{
    gui::TopWindow main;
    StartBenchDisplay(main);
    texts::BindCatalogueParamNames();
    GetInstrument().InitCnt(1, 1);
    k6120::MeasSettings settings;
    settings.definition.dataType = k6120::DATA_TYPE_SPEC;
    settings.definition.LoadKindDefaults();
    {
        MeasParamsDlg dlg;
        dlg.SetMeasSettings(settings, 0, 0, 0);
        const gui::Rect area = widgets::GetGuiMetrics().contentArea;
        dlg.Create(area.left, area.right, area.top, area.bottom, area.left, area.right, area.top, area.bottom, &main,
                   &main, ModalParamDlg::DIALOG_ID);
        dlg.Show(true);
        dlg.Rebuild(true);
        std::int32_t& lines = dlg.GetSettings().definition.block.spectrum.lines;
        for (auto _ : state) {
            lines = lines == 800 ? 1600 : 800;
            dlg.Rebuild(false);
            benchmark::DoNotOptimize(dlg.GetCellCount());
        }
        state.SetItemsProcessed(state.iterations() * dlg.GetCellCount());
        dlg.DestroyWindow();
    }
    main.DestroyWindow();
    gui::Ui::Stop();
}
BENCHMARK(BM_MeasParamsDlgRebuildAfterOneChange)->Unit(benchmark::kMillisecond);

// The edit-measurement dialog of a spectrum: one change of the working copy (the lines), its
// correction to the limits, the validation against the instrument and the rebuild of the rows.
// Goal: at most 10 ms per change.
class BenchGraphDialog : public CGraphDialog {
public:
    using CGraphDialog::AdaptToLimits;
    using CGraphDialog::Commit;
    using CGraphDialog::scratch;
};

void BM_CGraphDialogChangeValidateRebuild(benchmark::State& state)
{
    gui::TopWindow main;
    StartBenchDisplay(main);
    GetInstrument().InitCnt(1, 1);
    k6120::MeasSettings settings;
    settings.definition.dataType = k6120::DATA_TYPE_SPEC;
    settings.definition.LoadKindDefaults();
    {
        BenchGraphDialog dlg;
        dlg.Setup(settings, &k6120::GetMeasLimits(), false, false, false, true);
        const gui::Rect area = widgets::GetGuiMetrics().contentArea;
        dlg.Create(area.left, area.right, area.top, area.bottom, area.left, area.right, area.top, area.bottom, &main,
                   &main, ModalParamDlg::DIALOG_ID);
        dlg.Show(true);
        dlg.Rebuild(true);
        for (auto _ : state) {
            std::int32_t& lines = dlg.scratch.definition.block.spectrum.lines;
            lines = lines == 800 ? 1600 : 800;
            dlg.AdaptToLimits(true);
            benchmark::DoNotOptimize(dlg.Commit());
            dlg.Rebuild(false);
            benchmark::DoNotOptimize(dlg.GetCellCount());
        }
        dlg.DestroyWindow();
    }
    main.DestroyWindow();
    gui::Ui::Stop();
}
BENCHMARK(BM_CGraphDialogChangeValidateRebuild)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
