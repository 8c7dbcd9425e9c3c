/*
 * Checks how a status bar stores, shortens, shows and clears its texts, and how a title reaches
 * the bars registered as current. The first two tests call the static ShortenToFit alone with a
 * made-up text measure, so their widths are exact character counts; the others work on bars in a
 * fixture window with the fonts of the GUI. Those tests share static state, the pair of current
 * bars and the interface style, which has to be put back after each one. Redraws are detected by
 * the update rectangle a call leaves behind, so the driver must be idle before the call.
 */
#include "widgets/CMyStatusBar.hpp"

#include "KeyBarFixture.hpp"
#include "widgets/GdiResourceSet.hpp"
#include "widgets/GuiMetrics.hpp"

#include <gtest/gtest.h>

using namespace widgets;

namespace {

// One pixel per character.
utils::Size ByLength(std::wstring_view text) { return {static_cast<int>(text.size()), 10}; }

// The width must hold left and right together: 27 characters plus the 1 of R need 28. Below that,
// segments turn into "..." from the front, one at a time, until it fits: 25 + 1 for width 26, 22 +
// 1 for 23, 21 + 1 for 22. Then the end is cut, six characters off and three dots on, giving 18 +
// 1 for 19.
TEST(ShortenToFitTest, WalksThePathThroughItsStagesByWidth)
{
    const std::wstring path = L"Plant/Line 2/Pump/Bearing A";
    const std::wstring right = L"R";
    struct Case {
        int width;
        std::wstring expected;
    };
    // From width 15 on the cut eats into the dots and slashes too: 15 characters become 12, then
    // 9, then 6. At six it stops, even though 6 + 1 doesn't fit into 0.
    const Case cases[] = {
        {28, L"Plant/Line 2/Pump/Bearing A"},
        {27, L".../Line 2/Pump/Bearing A"},
        {26, L".../Line 2/Pump/Bearing A"},
        {25, L".../.../Pump/Bearing A"},
        {23, L".../.../Pump/Bearing A"},
        {22, L".../.../.../Bearing A"},
        {21, L".../.../.../Bea..."},
        {19, L".../.../.../Bea..."},
        {18, L".../.../.../..."},
        {16, L".../.../.../..."},
        {15, L".../.../...."},
        {12, L".../....."},
        {0, L"......"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        std::wstring left = path;
        CMyStatusBar::ShortenToFit(left, right, ByLength, c.width);
        EXPECT_EQ(left, c.expected);
    }
}

// "Machine/Bearing" first becomes ".../Bearing", whose 11 characters fit 12 but not 9; six off and
// three dots on then give the 8 of ".../B...".
TEST(ShortenToFitTest, ShortTextsAndLastPartsAreOnlyCutFromTheEnd)
{
    struct Case {
        const char* name;
        std::wstring left;
        int width;
        std::wstring expected;
    };
    const Case cases[] = {
        {"six characters stay", L"abcdef", 0, L"abcdef"},
        {"two segments: the first goes", L"Machine/Bearing", 12, L".../Bearing"},
        {"then the end is cut", L"Machine/Bearing", 9, L".../B..."},
        {"no slash", L"Measurement", 8, L"Measu..."},
        {"a leading slash is not a segment end", L"/abcdefgh", 8, L"/ab..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::wstring left = c.left;
        CMyStatusBar::ShortenToFit(left, L"", ByLength, c.width);
        EXPECT_EQ(left, c.expected);
    }
}

// Two bars of two items each in one window: mainBar takes texts in both styles, subBar only in the
// new one.
class CMyStatusBarTest : public keytest::MainWindowFixture {
protected:
    CMyStatusBarTest() : MainWindowFixture(2) {}

    void SetUp() override
    {
        MainWindowFixture::SetUp();
        first = &GetGuiMetrics().Font(GUI_FONT_DIALOG_BOLD);
        second = &GetGuiMetrics().Font(GUI_FONT_DIALOG);
        ASSERT_TRUE(mainBar.Create(&main, first, second, 2, 0, 0, 600));
        ASSERT_TRUE(subBar.Create(&main, first, second, 2, 0, 100, 600));
        subBar.SetNewStyleOnly(true);
        subBar.SetBottomLine(false);
        CMyStatusBar::SetCurrentBars(&mainBar, &subBar);
        // Repaints left over from creating the bars are drained here, or a test would take them
        // for the effect of its own call.
        driver.RunUntilIdle();
    }
    void TearDown() override
    {
        // The current bars and the style outlive the fixture object, so both are reset here for
        // the next test.
        CMyStatusBar::SetCurrentBars(nullptr, nullptr);
        GetGuiMetrics().interfaceStyle = 2;
        MainWindowFixture::TearDown();
    }
    // Tells whether a repaint is waiting, then lets it happen, so each call answers for the
    // changes since the last one. The rectangle has to be read first, as painting empties it.
    bool Pending(const CMyStatusBar& bar)
    {
        const bool pending = !bar.UpdateRect().IsEmpty();
        driver.RunUntilIdle();
        return pending;
    }

    const gui::Font* first = nullptr;
    const gui::Font* second = nullptr;
    CMyStatusBar mainBar;
    CMyStatusBar subBar;
};

// Item 0 is as high as the first font and item 1 as the second, so item 1 runs from h0 to h0 + h1,
// and the bar is one pixel higher than both. Indexes 2 and -1 name no item and leave the caller's
// rectangle as it was.
TEST_F(CMyStatusBarTest, CreatesHiddenDisabledItemsOneUnderTheOther)
{
    const int h0 = GetFontHeight(*first);
    const int h1 = GetFontHeight(*second);
    gui::Rect r;
    mainBar.GetItemRect(1, r);
    EXPECT_EQ(r, (gui::Rect{3, h0, 594, h0 + h1}));
    gui::Rect untouched{1, 2, 3, 4};
    mainBar.GetItemRect(2, untouched);
    mainBar.GetItemRect(-1, untouched);
    EXPECT_EQ(untouched, (gui::Rect{1, 2, 3, 4}));
    EXPECT_EQ(mainBar.NormalRect(), (gui::Rect{0, 0, 600, h0 + h1 + 1}));
    EXPECT_FALSE(mainBar.IsVisible());
    EXPECT_FALSE(mainBar.IsEnabled());
    EXPECT_EQ(mainBar.LastItemIndex(), 1);
    // Any text operation shows it, even one out of range.
    mainBar.SetItemText(L"x", 5, CMyStatusBar::TEXT_LEFT);
    EXPECT_TRUE(mainBar.IsVisible());
}

TEST_F(CMyStatusBarTest, SecondBarIgnoresTextsInTheOldStyle)
{
    GetGuiMetrics().interfaceStyle = 1;
    subBar.SetItemText(L"text", 0, CMyStatusBar::TEXT_LEFT);
    subBar.SetBarTitle(L"title");
    EXPECT_FALSE(subBar.IsVisible());
    EXPECT_EQ(subBar.GetItemText(0, CMyStatusBar::TEXT_LEFT), L"");
    EXPECT_EQ(subBar.GetTitle(), L"");
    GetGuiMetrics().interfaceStyle = 2;
    subBar.SetItemText(L"text", 0, CMyStatusBar::TEXT_LEFT);
    EXPECT_TRUE(subBar.IsVisible());
    EXPECT_EQ(subBar.GetItemText(0, CMyStatusBar::TEXT_LEFT), L"text");
}

TEST_F(CMyStatusBarTest, SelectorsKeepLeftAndRightApartFromTheCentre)
{
    using T = CMyStatusBar;
    mainBar.SetItemText(L"Left", 1, T::TEXT_LEFT);
    mainBar.SetItemText(L"Right\nside", 1, T::TEXT_RIGHT);
    EXPECT_EQ(mainBar.GetItemText(1, T::TEXT_LEFT), L"Left");
    EXPECT_EQ(mainBar.GetItemText(1, T::TEXT_RIGHT), L"Right side");
    // A centre text has the item to itself: setting it empties left and right.
    mainBar.SetItemText(L"Centre", 1, T::TEXT_CENTRE);
    EXPECT_EQ(mainBar.GetItemText(1, T::TEXT_CENTRE), L"Centre");
    EXPECT_EQ(mainBar.GetItemText(1, T::TEXT_LEFT), L"");
    EXPECT_EQ(mainBar.GetItemText(1, T::TEXT_RIGHT), L"");
    mainBar.SetItemText(L"R", 1, T::TEXT_RIGHT);
    // A centre text wider than the item goes to the left; the right text stays.
    const std::wstring wide(300, L'W');
    mainBar.SetItemText(wide, 1, T::TEXT_CENTRE);
    EXPECT_EQ(mainBar.GetItemText(1, T::TEXT_LEFT), wide);
    EXPECT_EQ(mainBar.GetItemText(1, T::TEXT_CENTRE), L"");
    EXPECT_EQ(mainBar.GetItemText(1, T::TEXT_RIGHT), L"R");
    mainBar.AppendItemText(L"+", 1, T::TEXT_RIGHT);
    EXPECT_EQ(mainBar.GetItemText(1, T::TEXT_RIGHT), L"R+");
    EXPECT_EQ(mainBar.GetItemText(1, 7), L"");
}

TEST_F(CMyStatusBarTest, SameTextAgainDoesNotRedraw)
{
    mainBar.SetItemText(L"Left", 1, CMyStatusBar::TEXT_LEFT);
    EXPECT_TRUE(Pending(mainBar));
    mainBar.SetItemText(L"Left", 1, CMyStatusBar::TEXT_LEFT);
    EXPECT_FALSE(Pending(mainBar));
    // The marked call compares as well, even with a text that came in through SetItemText.
    mainBar.SetItemTextMarked(L"Left", 1, CMyStatusBar::TEXT_LEFT);
    EXPECT_FALSE(Pending(mainBar));
    mainBar.SetItemTextMarked(L"Other", 1, CMyStatusBar::TEXT_LEFT);
    EXPECT_TRUE(Pending(mainBar));
}

TEST_F(CMyStatusBarTest, MarkedTextIsShortenedToTheItem)
{
    gui::Rect item;
    mainBar.GetItemRect(1, item);
    std::wstring path = L"Plant";
    // At twice the width of the item, in the font of item 1, the path has to be shortened whatever
    // the font is.
    while (second->Extent(path).cx < 2 * item.Width()) {
        path += L"/Segment";
    }
    // Set before the path, so that the room it takes is known when the path is shortened.
    mainBar.SetItemTextMarked(L"99 %", 1, CMyStatusBar::TEXT_RIGHT);
    mainBar.SetItemTextMarked(path, 1, CMyStatusBar::TEXT_LEFT);
    const std::wstring shown = mainBar.GetItemText(1, CMyStatusBar::TEXT_LEFT);
    EXPECT_EQ(shown.rfind(L".../", 0), 0u);
    EXPECT_LE(second->Extent(shown + L"99 %").cx, item.Width());
}

// Setting a text on item 0 empties the title, even with the selector 9, while item 1 leaves it
// alone. The cases share one bar, so each sets the title anew.
TEST_F(CMyStatusBarTest, ItemZeroChangesEmptyTheTitle)
{
    struct Case {
        const char* name;
        int item;
        int selector;
        bool titleKept;
    };
    const Case cases[] = {
        {"item 0 left", 0, CMyStatusBar::TEXT_LEFT, false},
        {"item 0 other selector", 0, 9, false},
        {"item 1 left", 1, CMyStatusBar::TEXT_LEFT, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mainBar.SetBarTitle(L"Title\nline");
        EXPECT_EQ(mainBar.GetTitle(), L"Title line");
        mainBar.SetItemText(L"changed " + std::to_wstring(c.item), c.item, c.selector);
        EXPECT_EQ(mainBar.GetTitle().empty(), !c.titleKept);
    }
}

// In style 2 the title becomes the bar title of the second bar, and the right text there goes. In
// style 1 it becomes the left text of item 1 on the main bar, and the second bar keeps its old
// title.
TEST_F(CMyStatusBarTest, TitleGoesToTheCurrentBarsOfTheStyle)
{
    subBar.SetItemText(L"right", 1, CMyStatusBar::TEXT_RIGHT);
    CMyStatusBar::SetTitle(L"Spectrum");
    EXPECT_EQ(subBar.GetTitle(), L"Spectrum");
    EXPECT_EQ(subBar.GetItemText(1, CMyStatusBar::TEXT_RIGHT), L"");
    EXPECT_TRUE(subBar.IsVisible());
    CMyStatusBar::HideSubBar();
    EXPECT_FALSE(subBar.IsVisible());

    GetGuiMetrics().interfaceStyle = 1;
    CMyStatusBar::SetTitle(L"Old");
    EXPECT_EQ(mainBar.GetItemText(1, CMyStatusBar::TEXT_LEFT), L"Old");
    EXPECT_EQ(subBar.GetTitle(), L"Spectrum");

    // Without current bars both calls must simply return.
    CMyStatusBar::SetCurrentBars(nullptr, nullptr);
    CMyStatusBar::SetTitle(L"nowhere");
    CMyStatusBar::HideSubBar();
}

TEST_F(CMyStatusBarTest, ClearingEmptiesTexts)
{
    mainBar.SetItemText(L"a", 0, CMyStatusBar::TEXT_LEFT);
    mainBar.SetItemText(L"b", 1, CMyStatusBar::TEXT_RIGHT);
    mainBar.ClearItem(0);
    mainBar.ClearItem(4);
    EXPECT_EQ(mainBar.GetItemText(0, CMyStatusBar::TEXT_LEFT), L"");
    EXPECT_EQ(mainBar.GetItemText(1, CMyStatusBar::TEXT_RIGHT), L"b");
    // The result is the number of items, not of texts removed: only "b" was left.
    EXPECT_EQ(mainBar.ClearAll(), 2);
    EXPECT_EQ(mainBar.GetItemText(1, CMyStatusBar::TEXT_RIGHT), L"");
}

TEST_F(CMyStatusBarTest, DestroyedBarIsNoLongerCurrent)
{
    {
        CMyStatusBar temporary;
        ASSERT_TRUE(temporary.Create(&main, first, second, 1, 0, 200, 300));
        CMyStatusBar::SetCurrentBars(&temporary, nullptr);
    }
    // The destructor withdraws the bar, so no dangling pointer stays behind. The mainBar it had
    // replaced doesn't come back.
    EXPECT_EQ(CMyStatusBar::CurrentMainBar(), nullptr);
}

}  // namespace
