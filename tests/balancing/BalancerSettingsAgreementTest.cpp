/*
 * Checks that balancer settings keep their meaning from entry to measurement. One test drives two
 * dialogs in turn, writes the resulting record to a project on disk, reopens it through a run set,
 * and compares both the derived measuring values and the prepared buffer. The other fills a record
 * from the instrument's stored globals and checks that detection type and measuring mode stay
 * separate.
 */
#include "../dialogs/AppDialogsFixture.hpp"
#include "balancing/BalancerRunSet.hpp"
#include "buffers/DataBuffer.hpp"
#include "dialogs/BalBasicDialog.hpp"
#include "dialogs/BalUnitsDialog.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "projects/ProjectBalancer.hpp"
#include "support/TempDir.hpp"
#include "text/TextCatalogue.hpp"

// A balancing record edited in the settings dialogs, stored in a project and opened again, is
// measured with what the dialogs show: averages, resolution, sampling and detection.

namespace {

using k6120::BalancerSettings;

class BalancerSettingsAgreementTest : public appdlgtest::AppDialogsFixture {};

TEST_F(BalancerSettingsAgreementTest, TheRunMeasuresWhatTheDialogsWrote)
{
    BalancerSettings start;
    start.balancingMode = 4;
    // The start values differ from the choices made below (look 1 against resolution index 4,
    // single reading 1 against 16 averages), so a field read from the wrong place gives a visibly
    // wrong number.
    start.optionC = 1;  // look from the left: must not become the resolution
    start.optionD = 1;  // single reading: must not become the averages

    BalBasicDialog basic;
    basic.SetSettings(start, nullptr, 0);
    ASSERT_TRUE(Run(basic, Join({{SelectRow(basic, BalBasicDialog::ROW_RESOLUTION), Key(gui::VK_RIGHT),
                                  PickItem(basic, L"speed / 64")},
                                 Choose(basic, BalBasicDialog::ROW_AVERAGES, L"16"),
                                 Choose(basic, BalBasicDialog::ROW_SAMPLING, texts::MeasDlg.SamplingFast),
                                 {Key(gui::VK_LEFT)}})));
    BalUnitsDialog units;
    // The second dialog starts from the first one's result, so the record saved below carries both
    // sets of edits.
    units.SetSettings(basic.GetSettings());
    ASSERT_TRUE(Run(units, Join({Choose(units, BalUnitsDialog::ROW_DETECT, texts::MeasDlg.DetectPP), {Key(gui::VK_LEFT)}})));

    // Declared before the run set, so it is destroyed after it.
    km7test::TempDir dir;
    ASSERT_EQ(k6120::CreateBalancerProject(dir.Wide(), L"Fan", units.GetSettings()), 0);
    k6120::BalancerRunSet set;
    bool old = false;
    ASSERT_TRUE(set.OpenProject(dir.Wide(), L"Fan", old, nullptr));
    set.GoToFirstRun();

    const k6120::BalancerRunMeasuring measuring = k6120::BalancerRunMeasuringOf(set.Project().GetSettings());
    EXPECT_EQ(measuring.averages, 16u);
    EXPECT_EQ(measuring.revolutionsIndex, 4u);  // speed / (4 × 2^4)
    EXPECT_EQ(measuring.rateMode, 1);
    EXPECT_EQ(measuring.amplitudeType, 2);  // peak-peak
    // Both options must come through the dialogs and the project unchanged, still 1 as set in the
    // start record.
    EXPECT_EQ(k6120::ProjectBalancer::MeasuringModeOf(set.Project().GetSettings()), 1u);
    EXPECT_EQ(k6120::ProjectBalancer::LookOf(set.Project().GetSettings()), 1u);

    std::vector<k6120::DataBuffer*> buffers;
    set.PrepareMeasurements(buffers);
    ASSERT_EQ(buffers.size(), 1u);
    const auto& aps = buffers[0]->GetLiveSettings().block.aps;
    EXPECT_EQ(aps.numAvg, 16u);
    // The buffer holds the divisor itself: index 4 above becomes 64, the picked "speed / 64".
    EXPECT_EQ(aps.resolution, 64u);
    EXPECT_EQ(static_cast<int>(aps.sampling), 1);
    set.DeleteMeasurements();
}

TEST_F(BalancerSettingsAgreementTest, TheInstrumentsDefaultsKeepDetectionAndMeasuringModeApart)
{
    InstrumentGlobals stored{InstrumentGlobals::BeforeStart{}};
    stored.balancerUnits.amplitudeDetectType = 1;
    BalancerSettings job;
    stored.GetBalancerSettings(job);
    EXPECT_EQ(k6120::ProjectBalancer::ValueTypeOf(job), 1u);
    // Setting the detection type to 1 must leave optionD at its default.
    EXPECT_EQ(k6120::ProjectBalancer::MeasuringModeOf(job), BalancerSettings::Default().optionD);
    EXPECT_EQ(k6120::BalancerRunMeasuringOf(job).averages, 1u);
    EXPECT_EQ(k6120::BalancerRunMeasuringOf(job).amplitudeType, 1);
}

}  // namespace
