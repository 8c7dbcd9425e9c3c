#include "widgets/GuiMetrics.hpp"

#include "instrument/InstrumentGlobals.hpp"
#include "utils/LayoutGlobals.hpp"
#include "widgets/Skin.hpp"

#include <gtest/gtest.h>

using namespace widgets;

namespace {

// Runs the set-up for a layout and restores the globals it touches afterwards.
class GuiMetricsTest : public testing::Test {
protected:
    void SetUp() override
    {
        savedLayout = layoutGlobals;
        savedScheme = globals.colorScheme;
        savedName = globals.colorSchemeName;
        globals.colorScheme = COLOUR_SCHEME_DARK;
        globals.colorSchemeName.clear();
    }
    void TearDown() override
    {
        layoutGlobals = savedLayout;
        globals.colorScheme = savedScheme;
        globals.colorSchemeName = savedName;
    }

    static LayoutGlobals Layout(int style, bool virtualWindow = false)
    {
        LayoutGlobals layout;
        ResetLayout(layout, style, false, virtualWindow);
        return layout;
    }

    LayoutGlobals savedLayout;
    int savedScheme = 0;
    std::wstring savedName;
};

TEST_F(GuiMetricsTest, NewStyleContentAreaFollowsTheLayoutAndOldKeysAreMinusOne)
{
    LayoutGlobals layout = Layout(2, true);
    layout.leftButtonsWidth = 111;
    layout.rightButtonsWidth = 77;
    layout.headerHeight = 50;
    layout.bottomButtonsHeight = 66;
    GuiMetrics& m = GetGuiMetrics();
    m.Init(layout, {1300, 900});
    EXPECT_EQ(m.contentArea, (gui::Rect{111, 50, 1300 - 77, 900 - 66}));
    EXPECT_EQ(m.contentWidth, 1300 - 77 - 111);
    EXPECT_EQ(m.contentHeight, 900 - 66 - 50);
    EXPECT_EQ(m.contentHeight3Quarters, (900 - 66 - 50) * 3 / 4);
    EXPECT_EQ(m.contentWidthLessMargins, m.contentWidth - 20);
    EXPECT_EQ(m.halfContentHeight, m.contentHeight / 2);
    for (int k = 0; k < GUI_OLD_KEY_COUNT; ++k) {
        EXPECT_EQ(m.oldKeys.sideTops[k], -1);
        EXPECT_EQ(m.oldKeys.bottomLefts[k], -1);
        EXPECT_EQ(m.oldKeys.leftKeys[k], (gui::Rect{-1, -1, -1, -1}));
        EXPECT_EQ(m.oldKeys.rightKeys[k], (gui::Rect{-1, -1, -1, -1}));
        EXPECT_EQ(m.oldKeys.bottomKeys[k], (gui::Rect{-1, -1, -1, -1}));
    }
    EXPECT_EQ(GetGdiResourceSet().faceName, L"Calibri");
    EXPECT_EQ(GetUiScaledValue(), m.graphFontHeight * 4);
}

TEST_F(GuiMetricsTest, OldStyleContentAreaLiesBetweenTheKeys)
{
    const LayoutGlobals layout = Layout(0);
    GuiMetrics& m = GetGuiMetrics();
    m.Init(layout, {layout.referenceWidth, layout.referenceHeight});
    // At the reference size the default rows stay as they are.
    EXPECT_EQ(m.oldKeys.sideTops, (std::array<int, 5>{4, 125, 246, 367, 488}));
    EXPECT_EQ(m.oldKeys.bottomLefts, (std::array<int, 5>{90, 222, 354, 486, 618}));
    EXPECT_EQ(m.oldKeys.leftKeys[0], (gui::Rect{0, 4, 86, 90}));
    EXPECT_EQ(m.oldKeys.rightKeys[4], (gui::Rect{800 - 86, 488, 800, 574}));
    EXPECT_EQ(m.oldKeys.bottomKeys[1], (gui::Rect{222, 600 - 64, 222 + 86, 600}));
    EXPECT_EQ(m.contentArea, (gui::Rect{86 + 4, 0, 800 - 86 - 4, 600 - 64 - 1}));
    EXPECT_EQ(GetGdiResourceSet().faceName, L"Arial");
}

TEST_F(GuiMetricsTest, TallerClientSpreadsTheStyle0SideTopsEvenly)
{
    const LayoutGlobals layout = Layout(0);
    const int h = 14;
    const OldKeyLayout keys = ComputeOldKeyLayout(layout, {800, 700}, h);
    // Span 100 pixels longer than the default row's: 484 + 100 + key height.
    const int span = 488 - 4 + 100 + 86;
    const int keyHeight = std::min(86, (span - 4 * (4 * h / 3)) / 5);
    const int step = (span - keyHeight) / 4;
    EXPECT_EQ(keys.sideKeyHeight, keyHeight);
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(keys.sideTops[k], 4 + k * step) << k;
    }
    EXPECT_EQ(keys.sideTops[4] - keys.sideTops[0], 4 * step);
    EXPECT_GT(keys.sideTops[4] + keyHeight, 488 + 86 + 90);
    // The width is unchanged: the bottom row stays on its default places.
    EXPECT_EQ(keys.bottomLefts, (std::array<int, 5>{90, 222, 354, 486, 618}));
}

TEST_F(GuiMetricsTest, ConfiguredRowOfFiveWinsOtherCountsAreIgnored)
{
    LayoutGlobals layout = Layout(1);
    layout.sideButtonsTopsText = L"1,2,3,4,5";
    layout.bottomButtonsLeftsText = L"10,20,30,40";
    const OldKeyLayout keys = ComputeOldKeyLayout(layout, {1140, 800}, 14);
    EXPECT_EQ(keys.sideTops, (std::array<int, 5>{1, 2, 3, 4, 5}));
    EXPECT_EQ(keys.bottomLefts, (std::array<int, 5>{93, 305, 517, 731, 943}));
}

TEST_F(GuiMetricsTest, SplitToIntsReadsTheNumbersBetweenDelimiters)
{
    std::vector<int> list{99};
    SplitToInts(L"4, 125,-3,7", list, L',');
    EXPECT_EQ(list, (std::vector<int>{4, 125, -3, 7}));
    SplitToInts(L"", list, L',');
    EXPECT_TRUE(list.empty());
    SplitToInts(L"1;2;x;4", list, L';');
    EXPECT_EQ(list, (std::vector<int>{1, 2}));
}

}  // namespace
