/*
 * Checks that the helper panel sizes itself from its own texts and sits in the bottom right corner
 * of the content area. The first test builds the panel, follows its labels from top to bottom and
 * compares the drawn screen with a stored picture. The second puts a long text into the shared
 * catalogue before building another panel and compares the two sizes.
 */
#include "widgets/HelperWindow.hpp"

#include "DialogFixture.hpp"
#include "text/TextCatalogue.hpp"
#include "widgets/GuiMetrics.hpp"

#include <gtest/gtest.h>

#include <algorithm>

using namespace widgets;

namespace {

class HelperWindowTest : public dialogtest::DialogFixture {
protected:
    HelperWindowTest() : DialogFixture(2) {}
    void TearDown() override
    {
        // The catalogue outlives the fixture, so a text replaced by one test has to go back before
        // the next test builds a panel.
        texts::IsoSettingsDlg.Group1 = savedGroup1;
        DialogFixture::TearDown();
    }
    std::wstring savedGroup1 = texts::IsoSettingsDlg.Group1;
};

int Lines(const std::wstring& text) { return static_cast<int>(std::count(text.begin(), text.end(), L'\n')) + 1; }

TEST_F(HelperWindowTest, HugsTheBottomRightCornerOfTheContentArea)
{
    HelperWindow panel;
    ASSERT_TRUE(panel.Build());
    const gui::Rect area = GetGuiMetrics().contentArea;
    const gui::Rect rect = panel.NormalRect();
    EXPECT_EQ(panel.Parent(), &main);
    EXPECT_EQ(rect.right, area.right);
    EXPECT_EQ(rect.bottom, area.bottom);
    EXPECT_EQ(panel.GetTop(), rect.top);
    EXPECT_FALSE(panel.IsVisible());
    EXPECT_FALSE(panel.IsEnabled());
    EXPECT_EQ(main.FirstChild(), &panel);

    // The width comes from the widest wrapped text; every label is that wide, 5 pixels in.
    const int width = rect.Width() - 10;
    EXPECT_LE(width, area.Width() * 3 / 4);
    // The first title starts at 1, and from there each label begins exactly at the bottom of the
    // one above, so y carries the running edge and leaves no gaps.
    int y = 1;
    for (int i = 0; i < HelperWindow::GROUP_COUNT; ++i) {
        SCOPED_TRACE(i);
        const gui::Rect title = panel.Title(i).NormalRect();
        const gui::Rect text = panel.Description(i).NormalRect();
        EXPECT_EQ(panel.Title(i).Text(), L"Group" + std::to_wstring(i + 1));
        EXPECT_EQ(title, (gui::Rect{5, y, 5 + width, title.bottom}));
        EXPECT_EQ(text, (gui::Rect{5, title.bottom, 5 + width, text.bottom}));
        y = text.bottom;
    }
    EXPECT_LE(y, rect.Height());
    EXPECT_GT(Lines(panel.Description(1).Text()), 1);

    panel.Show(true);
    driver.RunUntilIdle();
    keytest::ExpectScreenMatchesReference(driver, "helperwindow_new.png");
}

TEST_F(HelperWindowTest, ALongTranslatedDescriptionWrapsAndMakesThePanelTaller)
{
    HelperWindow english;
    ASSERT_TRUE(english.Build());
    const gui::Rect before = english.NormalRect();
    const int linesBefore = Lines(english.Description(0).Text());
    english.DestroyWindow();

    std::wstring longText;
    for (int i = 0; i < 40; ++i) {
        // One phrase is 46 characters, so the whole text comes to 1840 and has to wrap at the
        // width limit.
        longText += L"Velké stroje se jmenovitým výkonem nad 300 kW ";
    }
    texts::IsoSettingsDlg.Group1 = longText;
    HelperWindow translated;
    ASSERT_TRUE(translated.Build());
    const gui::Rect after = translated.NormalRect();
    const gui::Rect area = GetGuiMetrics().contentArea;
    EXPECT_GT(Lines(translated.Description(0).Text()), linesBefore + 3);
    EXPECT_GT(after.Height(), before.Height());
    EXPECT_LE(after.Width() - 10, area.Width() * 3 / 4);
    // The bottom and right edges stay put, so the extra height goes upwards.
    EXPECT_EQ(after.bottom, area.bottom);
    EXPECT_EQ(after.right, area.right);
}

}  // namespace
