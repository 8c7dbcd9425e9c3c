/*
 * Runs the brightness dialog in both styles against a backlight made of two lambdas over the
 * test's own fields, so a key press can be followed to the percent written. Keys and probes are
 * queued with Script before DoModal, since DoModal returns only once a queued closing key has
 * ended the loop. The tests then compare the recorded writes, the dialog's value and its shown
 * text.
 */
#include "widgets/MyDialogBrightness.hpp"

#include "DialogFixture.hpp"
#include "utils/SystemPowerManagement.hpp"

#include <gtest/gtest.h>

#include <vector>

using namespace widgets;

namespace {

class MyDialogBrightnessTest : public dialogtest::DialogFixture, public testing::WithParamInterface<int> {
protected:
    MyDialogBrightnessTest() : DialogFixture(GetParam()) {}

    void SetUp() override
    {
        DialogFixture::SetUp();
        // A backlight that keeps what it is given.
        utils::GetSystemPowerManagement().SetBrightnessBackend(
            {[this] { return level; }, [this](int percent) {
                 writes.push_back(percent);
                 level = static_cast<unsigned int>(percent);
             }});
    }
    void TearDown() override
    {
        // The backend's lambdas hold this, so they are taken out before the test object and its
        // level are gone.
        utils::GetSystemPowerManagement().SetBrightnessBackend({});
        DialogFixture::TearDown();
    }

    // Deliberately no multiple of ten: 95 is cut to 90, then steps to 100 or 80, while a step from
    // 95 itself would give 105 or 85.
    unsigned int level = 95;
    std::vector<int> writes;
};

TEST_P(MyDialogBrightnessTest, UpAndDownStepFromTheValueCutToTens)
{
    struct Case {
        int vk;
        int written;
    };
    for (const Case c : {Case{gui::VK_UP, 100}, Case{gui::VK_DOWN, 80}}) {
        SCOPED_TRACE(c.written);
        // The first pass leaves level at 100 and one entry in writes.
        level = 95;
        writes.clear();
        MyDialogBrightness dlg;
        std::wstring shownAtStart;
        std::wstring shownAfter;
        Script({[&] { shownAtStart = dlg.ValueDisplay().GetStoredText(); }, Key(c.vk),
                [&] { shownAfter = dlg.ValueDisplay().GetStoredText(); }, Key(gui::VK_RETURN)});
        EXPECT_EQ(dlg.DoModal(), gui::VK_RETURN);
        EXPECT_EQ(shownAtStart, L"95%");
        EXPECT_EQ(writes, std::vector<int>{c.written});
        EXPECT_EQ(dlg.GetValue(), c.written);
        EXPECT_EQ(shownAfter, std::to_wstring(c.written) + L"%");
    }
}

TEST_P(MyDialogBrightnessTest, ClosingKeysAnswerTheirCodeAndOtherKeysAreSwallowed)
{
    for (const int vk : {gui::VK_RETURN, gui::VK_ESCAPE, gui::VK_HOME}) {
        SCOPED_TRACE(vk);
        MyDialogBrightness dlg;
        bool running = false;
        // The probe sits between the swallowed keys and the closing key, so it shows that neither
        // A nor F5 ended the loop.
        Script({Key('A'), Key(gui::VK_F1 + 4), [&] { running = dlg.IsInLoop(); }, Key(vk)});
        EXPECT_EQ(dlg.DoModal(), vk);
        EXPECT_TRUE(running);
        EXPECT_TRUE(writes.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Styles, MyDialogBrightnessTest, testing::Values(1, 2),
                         [](const testing::TestParamInfo<int>& info) { return info.param >= 2 ? "New" : "Old"; });

}  // namespace
