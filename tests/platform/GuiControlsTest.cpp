#include "platform/gui/Controls.hpp"
#include "support/GuiDriver.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace gui {
namespace {

struct GuiControlsTest : ::testing::Test {
    test::Driver driver;
    TopWindow top;
    void SetUp() override { ASSERT_TRUE(top.CreateTop({0, 0, 400, 300}, WS_VISIBLE, L"t")); }
};

TEST_F(GuiControlsTest, EditTypesEditsAndKeepsItsLimits)
{
    EditControl edit;
    ASSERT_TRUE(edit.Create(&top, {10, 10, 200, 40}, WS_CHILD | WS_VISIBLE | WS_TABSTOP, 5));
    EXPECT_EQ(edit.ClassName(), L"Edit");
    edit.SetFocus();
    driver.Type(L"abc");
    EXPECT_EQ(edit.Text(), L"abc");
    EXPECT_TRUE(edit.GetModify());
    driver.Press(VK_LEFT);
    driver.Type(L"\b");
    EXPECT_EQ(edit.Text(), L"ac");
    driver.Press(VK_HOME);
    driver.Press(VK_DELETE);
    EXPECT_EQ(edit.Text(), L"c");
    edit.Send(EM_SETSEL, 0, -1);
    EXPECT_EQ(edit.Send(EM_GETSEL), LRESULT{1 << 16});
    const wchar_t replacement[] = L"xyz";
    edit.Send(EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(replacement));
    EXPECT_EQ(edit.Text(), L"xyz");
    edit.Send(EM_LIMITTEXT, 4);
    driver.Type(L"12");
    EXPECT_EQ(edit.Text(), L"xyz1");
    edit.Send(EM_SETREADONLY, 1);
    driver.Type(L"\b");
    EXPECT_EQ(edit.Text(), L"xyz1");
    // The caret blinks on the layer's clock while focused.
    const bool shown = edit.CaretShown();
    driver.Advance(530);
    EXPECT_NE(edit.CaretShown(), shown);
}

// Text set shorter from outside leaves the selection past its end: keys, replacing and painting
// work at the end of the text instead of failing.
TEST_F(GuiControlsTest, EditTextSetShorterMovesTheSelectionToItsEnd)
{
    EditControl edit;
    ASSERT_TRUE(edit.Create(&top, {10, 10, 200, 40}, WS_CHILD | WS_VISIBLE | WS_TABSTOP, 5));
    edit.SetFocus();
    driver.Type(L"abcdef");
    edit.SetText(L"ab");
    EXPECT_EQ(edit.GetSel(), (std::pair<int, int>{2, 2}));
    driver.Type(L"x");
    EXPECT_EQ(edit.Text(), L"abx");
    edit.SetText(L"");
    driver.Press(VK_DELETE);
    driver.Type(L"\b");
    const wchar_t replacement[] = L"yz";
    edit.Send(EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(replacement));
    EXPECT_EQ(edit.Text(), L"yz");
    driver.RunUntilIdle();
}

// Selected text is drawn in the highlight's text colour: an entry whose own text colour is that
// of the highlight still shows its selected text.
TEST_F(GuiControlsTest, SelectedTextStaysReadableWhateverTheEntrysTextColour)
{
    constexpr COLORREF highlightColour = Rgb(0, 120, 215);
    struct BlueEdit : EditControl {
        std::optional<Brush> CtlColor(Dc& dc) override
        {
            dc.SetTextColor(highlightColour);
            return Brush::Solid(Rgb(255, 255, 255));
        }
    };
    BlueEdit edit;
    ASSERT_TRUE(edit.Create(&top, {10, 10, 200, 40}, WS_CHILD | WS_VISIBLE | WS_TABSTOP, 5));
    edit.SetFocus();
    driver.Type(L"WWWW");
    edit.Send(EM_SETSEL, 0, -1);
    driver.RunUntilIdle();
    const Bitmap shot = driver.Snapshot({10, 10, 200, 40});
    // The highlight's box, and the light pixels (the letters) inside it.
    int left = shot.Width(), right = -1, top = shot.Height(), bottom = -1;
    for (int y = 0; y < shot.Height(); ++y) {
        for (int x = 0; x < shot.Width(); ++x) {
            if (shot.Pixel(x, y) == highlightColour) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
        }
    }
    ASSERT_GT(right - left, 10);
    int light = 0;
    for (int y = top; y <= bottom; ++y) {
        for (int x = left; x <= right; ++x) {
            const COLORREF c = shot.Pixel(x, y);
            light += (platform::GetRValue(c) > 160 && platform::GetGValue(c) > 160 && platform::GetBValue(c) > 160) ? 1 : 0;
        }
    }
    EXPECT_GT(light, 10);
}

TEST_F(GuiControlsTest, MultilineEditMovesByLinesAndClickPlacesTheCaret)
{
    EditControl edit;
    ASSERT_TRUE(edit.Create(&top, {0, 0, 300, 200}, WS_CHILD | WS_VISIBLE | ES_MULTILINE, 1));
    edit.SetFocus();
    driver.Type(L"one\rtwo");
    EXPECT_EQ(edit.Text(), L"one\ntwo");
    EXPECT_EQ(edit.LineCount(), 2);
    driver.Press(VK_UP);
    driver.Type(L"!");
    EXPECT_EQ(edit.Text(), L"one!\ntwo");
    // A click left of everything puts the caret at the start of the first line.
    driver.Click({1, 3});
    EXPECT_EQ(edit.GetSel(), (std::pair<int, int>{0, 0}));
}

TEST_F(GuiControlsTest, StaticDrawsItsTextAlignedWithoutBackground)
{
    top.SetBackground(Rgb(0, 0, 0));
    StaticControl label;
    ASSERT_TRUE(label.Create(&top, {0, 0, 200, 40}, WS_CHILD | WS_VISIBLE | SS_RIGHT, 1, L"Label"));
    label.SetFont(Font::Pixel(L"Arial", 16));
    driver.RunUntilIdle();
    // Black text on the black parent: nothing shows, the parent's pixels stay.
    const Bitmap shot = driver.Snapshot({0, 0, 200, 40});
    EXPECT_EQ(shot.Pixel(199, 5), Rgb(0, 0, 0));

    struct White : StaticControl {
        std::optional<Brush> CtlColor(Dc& dc) override
        {
            dc.SetTextColor(Rgb(255, 255, 255));
            return std::nullopt;
        }
    } white;
    ASSERT_TRUE(white.Create(&top, {0, 100, 200, 140}, WS_CHILD | WS_VISIBLE | SS_RIGHT, 2, L"Label"));
    white.SetFont(Font::Pixel(L"Arial", 16));
    driver.RunUntilIdle();
    const Bitmap right = driver.Snapshot({0, 100, 200, 140});
    int inkLeft = 200;
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 200; ++x) {
            if (right.Pixel(x, y) != Rgb(0, 0, 0)) {
                inkLeft = std::min(inkLeft, x);
            }
        }
    }
    EXPECT_GT(inkLeft, 150);
    EXPECT_LT(inkLeft, 200);
}

}  // namespace
}  // namespace gui
