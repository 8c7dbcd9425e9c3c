/*
 * Checks which soft keys the balancer window offers, and with which labels, on the initial run and
 * on the first trial run. The fixture declines the settings and units dialogs, and the test saves
 * an unmeasured job, opens the window on it and shows each page in turn. After each page change it
 * has the window set up its keys, then reads them back from the one shared main keyboard through
 * the two helpers.
 */
#include "balancing/AdvBalancerWnd.hpp"

#include "../widgets/DialogFixture.hpp"
#include "support/TempDir.hpp"
#include "text/TextCatalogue.hpp"
#include "widgets/BtnKeyboard.hpp"
#include "widgets/GdiResourceSet.hpp"
#include "widgets/GuiMetrics.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using k6120::AdvBalancerModel;
using k6120::AdvBalancerSettings;
using widgets::BtnKeyboard;

namespace {

std::wstring LabelOf(int index)
{
    // The keyboard is global, so this reads whatever was set up last; call SetupSoftKeys first.
    const widgets::KeyFace& face = BtnKeyboard::Main().Face(index, 0);
    // A referenced text takes precedence over the face's own label string.
    return face.labelRef != nullptr ? *face.labelRef : face.label;
}

bool EnabledOf(int index) { return BtnKeyboard::Main().Face(index, 0).enabled != 0; }

// The old interface style's soft keys of the window on the pages of a two-plane job with one
// batch per channel.
class AdvBalancerSoftKeysTest : public dialogtest::DialogFixture {
protected:
    AdvBalancerSoftKeysTest() : DialogFixture(1) {}
    void SetUp() override
    {
        DialogFixture::SetUp();
        // The font set is shared by the whole process, so an earlier test may already have created
        // it.
        if (!widgets::GetGdiResourceSet().guiFontSet.IsCreated()) {
            widgets::GetGdiResourceSet().guiFontSet.Create(L"Arial", 400);
        }
        // Returning false counts as cancelling, so opening the project keeps the settings made by
        // the test.
        basicDialog = k6120::AdvBalancerBasicDialog().Register([](AdvBalancerSettings&) { return false; });
        unitsDialog = k6120::AdvBalancerUnitsDialog().Register([](k6120::BalancerSettings&) { return false; });
    }
    void TearDown() override
    {
        // The window holds pointers to the main window and the model, so it goes before the base
        // fixture is torn down.
        wnd.reset();
        DialogFixture::TearDown();
    }

    km7test::TempDir dir;
    AdvBalancerModel model;
    std::unique_ptr<k6120::AdvBalancerWnd> wnd;
    utils::HookRegistration basicDialog;
    utils::HookRegistration unitsDialog;
};

TEST_F(AdvBalancerSoftKeysTest, KeysFollowThePage)
{
    AdvBalancerSettings settings;
    settings.planes = 2;
    settings.points = 2;
    settings.channels = {0, 0};
    settings.Normalize();
    model = AdvBalancerModel(settings);
    ASSERT_EQ(model.SaveAs(km7test::WidePath(dir / "job")), 0);
    wnd = std::make_unique<k6120::AdvBalancerWnd>(&main, L"job", &model);
    wnd->Move(widgets::GetGuiMetrics().contentArea);
    wnd->OnProjectOpened();
    driver.RunUntilIdle();

    struct Case {
        std::uint32_t run;
        bool editTrial;
        bool up;
    };
    for (const Case c : {Case{0, false, false}, Case{1, true, true}}) {
        SCOPED_TRACE(c.run);
        // Jumps straight to the run, since the down key stays disabled without readings.
        wnd->ShowPage(c.run, false);
        wnd->SetupSoftKeys();
        EXPECT_EQ(LabelOf(BtnKeyboard::SHIFT_KEY), texts::Buttons.EditTrial);
        EXPECT_EQ(EnabledOf(BtnKeyboard::SHIFT_KEY), c.editTrial);
        EXPECT_EQ(LabelOf(BtnKeyboard::TAB_KEY), texts::Buttons.Edit);
        EXPECT_TRUE(EnabledOf(BtnKeyboard::TAB_KEY));
        // Two points on one channel: two batches, so the shift key is offered.
        EXPECT_EQ(LabelOf(BtnKeyboard::F2_KEY), texts::Buttons.Shift + L"\n(*)");
        EXPECT_TRUE(EnabledOf(BtnKeyboard::F2_KEY));
        EXPECT_EQ(EnabledOf(BtnKeyboard::UP_KEY), c.up);
        // Nothing measured: no next page.
        EXPECT_FALSE(EnabledOf(BtnKeyboard::DOWN_KEY));
        EXPECT_FALSE(EnabledOf(BtnKeyboard::LEFT_KEY));
        EXPECT_FALSE(EnabledOf(BtnKeyboard::RIGHT_KEY));
    }
}

}  // namespace
