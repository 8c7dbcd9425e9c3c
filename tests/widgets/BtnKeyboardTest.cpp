/*
 * Drives a bar of key buttons, the static labels between them and the BtnKeyboard objects that
 * hold the key faces page by page. The button windows are created first, then the shared labels,
 * and then the main bar is attached to the buttons; tear-down removes labels and buttons before
 * the main window fixture ends. Tests change faces through a bar and mostly read the result from
 * the buttons, which show only the current page of the active bar. A switcher puts the dialog bar
 * in front and later gives back what was there before. Bars, buttons and labels are reached
 * through global functions, so each fixture has to clean them up.
 */
#include "widgets/BtnKeyboard.hpp"

#include "KeyBarFixture.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "text/TextCatalogue.hpp"
#include "widgets/KeyBarLook.hpp"

#include <gtest/gtest.h>

#include <filesystem>

using namespace widgets;

namespace {

class BtnKeyboardTest : public keytest::MainWindowFixture {
protected:
    // The 1 selects the style in which buttons and labels have real rectangles; with 2, as in the
    // fixture near the end, they are empty.
    BtnKeyboardTest() : MainWindowFixture(1, {1140, 800}) {}

    void SetUp() override
    {
        MainWindowFixture::SetUp();
        // The bars outlive a single test, so pages and labels of an earlier one are dropped before
        // the buttons are attached.
        BtnKeyboard::ResetForTests();
        LoadKeyImages();
        ASSERT_TRUE(GetBtnWindows().Create(&main));
        CreateSharedLabels();
        BtnKeyboard::Main().Attach(&GetBtnWindows());
        // Leaves the main bar with one page on which all the keys are enabled, the state each test
        // starts from.
        BtnKeyboard::Main().ResetEnabled(1);
        driver.RunUntilIdle();
    }
    void TearDown() override
    {
        // Labels and buttons go while the main window fixture is still up; its own tear-down has
        // to be the last step.
        DestroySharedLabels();
        GetBtnWindows().DestroyButtons();
        BtnKeyboard::ResetForTests();
        MainWindowFixture::TearDown();
    }

    // The pointer is dereferenced at once, so this may be used only after SetUp has created the
    // buttons and with an index below BtnWindows::COUNT.
    static CMyButton& Button(int index) { return *GetBtnWindows().Button(index); }
    // Gives what the button shows now. A face on a hidden page or an inactive bar has to be read
    // through Face(key, page) instead.
    static const std::wstring& Shown(int index) { return Button(index).Face().ShownLabel(); }

    void SavePicture(const char* name)
    {
        // Pending painting must be finished first, or the comparison would see a half-drawn
        // screen.
        driver.RunUntilIdle();
        keytest::ExpectScreenMatchesReference(driver, name);
    }
};

TEST_F(BtnKeyboardTest, ButtonsSitOnTheOldKeyRectanglesWithTheirCodes)
{
    for (int i = 0; i < BtnWindows::COUNT; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(static_cast<int>(Button(i).Id()), BtnWindows::CODES[i]);
        EXPECT_FALSE(Button(i).NormalRect().IsEmpty());
        EXPECT_TRUE(Button(i).IsEnabled());
    }
    // Button indices do not follow the places: 10 sits at (1, 4) but 9 at (2, 4). Tests and
    // callers must not work out a position from an index.
    EXPECT_EQ(Button(0).NormalRect(), keylook::OldKeyRect(0, 0));
    EXPECT_EQ(Button(14).NormalRect(), keylook::OldKeyRect(1, 0));
    EXPECT_EQ(Button(10).NormalRect(), keylook::OldKeyRect(1, 4));
    EXPECT_EQ(Button(9).NormalRect(), keylook::OldKeyRect(2, 4));
    // Arrow keys repeat, the others do not.
    EXPECT_TRUE(BtnKeyboard::Main().Face(BtnKeyboard::UP_KEY, 0).repeat);
    EXPECT_FALSE(BtnKeyboard::Main().Face(BtnKeyboard::OK_KEY, 0).repeat);
}

TEST_F(BtnKeyboardTest, NextPageCyclesThroughThePages)
{
    BtnKeyboard& bar = BtnKeyboard::Main();
    // With the single page from SetUp, stepping on wraps straight back to page 0.
    bar.NextPage();
    EXPECT_EQ(bar.Page(), 0);
    bar.Reset(3);
    for (int p = 0; p < 3; ++p) {
        bar.SetKeyLabel(3, nullptr, L"Page " + std::to_wstring(p), true, p);
    }
    std::vector<int> pages;
    std::vector<std::wstring> shown;
    // Four steps over three pages, each recorded before moving on, so the last entry shows the
    // wrap from page 2 to page 0.
    for (int i = 0; i < 4; ++i) {
        pages.push_back(BtnKeyboard::CurrentPage());
        shown.push_back(Shown(3));
        BtnKeyboard::NextActivePage();
    }
    EXPECT_EQ(pages, (std::vector<int>{0, 1, 2, 0}));
    EXPECT_EQ(shown, (std::vector<std::wstring>{L"Page 0", L"Page 1", L"Page 2", L"Page 0"}));
    EXPECT_EQ(BtnKeyboard::LastPage(), 2);
    bar.SetPage(2);
    EXPECT_EQ(Shown(3), L"Page 2");
    // Pages run from 0 to 2 here, so a request for page 3 leaves the bar on page 2.
    bar.SetPage(3);
    EXPECT_EQ(bar.Page(), 2);
}

TEST_F(BtnKeyboardTest, MainBarChangeShowsOnlyAfterTheDialogSwitcherRestores)
{
    BtnKeyboard& main = BtnKeyboard::Main();
    main.SetKeyLabel(3, nullptr, L"Main F2", true, 0);
    BtnKeyboardSwitcher switcher;
    switcher.Activate();
    EXPECT_TRUE(BtnKeyboard::DialogActive());
    BtnKeyboard& dialog = BtnKeyboard::Dialog();
    // The dialog bar comes up without pages, so Reset has to give it one before a label can be put
    // on page 0.
    EXPECT_EQ(dialog.PageCount(), 0);
    dialog.Reset(1);
    dialog.SetKeyLabel(3, nullptr, L"Dialog F2", true, 0);
    EXPECT_EQ(Shown(3), L"Dialog F2");

    // The main bar takes changes while the dialog bar covers it, but the buttons must not follow:
    // key 4 stays blank and key 3 enabled until Restore.
    main.SetKeyLabel(4, nullptr, L"Main F3", true, 0);
    main.SetKeyState(3, false, 0);
    EXPECT_EQ(Shown(4), L"");
    EXPECT_TRUE(Button(3).IsEnabled());
    // 113 is the code of F2, the key at index 3. The main bar has it disabled by now, but the
    // active dialog bar decides.
    EXPECT_TRUE(BtnKeyboard::IsKeyEnabled(BtnKeyboard::Active(), 113));

    switcher.Restore();
    EXPECT_FALSE(BtnKeyboard::DialogActive());
    EXPECT_EQ(Shown(4), L"Main F3");
    EXPECT_FALSE(Button(3).IsEnabled());
    EXPECT_FALSE(BtnKeyboard::IsKeyEnabled(BtnKeyboard::Active(), 113));
    // Codes without a button count as enabled.
    EXPECT_TRUE(BtnKeyboard::IsKeyEnabled(BtnKeyboard::Active(), 115));
}

TEST_F(BtnKeyboardTest, NestedSwitchersGiveTheOuterDialogItsKeysBack)
{
    BtnKeyboardSwitcher outer;
    outer.Activate();
    BtnKeyboard& dialog = BtnKeyboard::Dialog();
    dialog.Reset(2);
    dialog.SetKeyLabel(5, nullptr, L"Outer", true, 1);
    // The label was put on page 1, so it shows only once that page is chosen.
    dialog.SetPage(1);
    EXPECT_EQ(Shown(5), L"Outer");

    // Both levels work on the same Dialog() object, so activating the inner switcher has to keep
    // the outer pages, labels and current page for its Restore. Restores run in the reverse order
    // of the activations.
    BtnKeyboardSwitcher inner;
    inner.Activate();
    dialog.SetNavigationKeys(true, false, true, false);
    EXPECT_EQ(Shown(5), L"");
    EXPECT_EQ(Shown(BtnKeyboard::OK_KEY), L"OK");
    EXPECT_EQ(Button(BtnKeyboard::OK_KEY).Face().icon, &GetKeyImages().start);
    EXPECT_FALSE(Button(BtnKeyboard::RIGHT_KEY).IsEnabled());
    inner.Restore();

    EXPECT_TRUE(BtnKeyboard::DialogActive());
    EXPECT_EQ(dialog.PageCount(), 2);
    EXPECT_EQ(BtnKeyboard::CurrentPage(), 1);
    EXPECT_EQ(Shown(5), L"Outer");
    outer.Restore();
    EXPECT_FALSE(BtnKeyboard::DialogActive());
    EXPECT_EQ(Shown(5), L"");

    // A restore without activation changes nothing.
    BtnKeyboardSwitcher stray;
    outer.Activate();
    // The dialog bar was activated by outer, so a switcher that never took over must not close it.
    stray.Restore();
    EXPECT_TRUE(BtnKeyboard::DialogActive());
    outer.Restore();
}

TEST_F(BtnKeyboardTest, TextEntryPagesLabelShiftAndTheCursorPage)
{
    struct Case {
        bool three;
        const wchar_t* shift;
        int cursorPage;
    };
    // With three pages the upper-case letters take page 1 and push the cursor keys to page 2;
    // without them the cursor keys are on page 1.
    const Case cases[] = {{true, L"Shift\nA/a/<->", 2}, {false, L"Shift", 1}};
    BtnKeyboard& bar = BtnKeyboard::Main();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.three);
        bar.SetAlphabetKeys(false, L"", true, c.three);
        EXPECT_EQ(bar.PageCount(), c.three ? 3 : 2);
        EXPECT_EQ(Shown(BtnKeyboard::SHIFT_KEY), c.shift);
        EXPECT_EQ(Shown(BtnKeyboard::OK_KEY), L"OK");
        EXPECT_EQ(Shown(BtnKeyboard::UP_KEY), L"BackSp");
        EXPECT_FALSE(Button(BtnKeyboard::TAB_KEY).IsEnabled());
        // Entry 2 ("abc") on F3, entry 0 on Down.
        EXPECT_EQ(Shown(BtnKeyboard::F3_KEY), L"2\nabc");
        // The entry index is the digit of the key. The letters come before the digit itself,
        // although the label shows the digit on top.
        EXPECT_EQ(BtnKeyboard::LowerEntries()[2].characters, L"abc2");
        if (c.three) {
            EXPECT_EQ(bar.Face(BtnKeyboard::F3_KEY, 1).ShownLabel(), L"2\nABC");
        }
        // Down changes its role with the page: entry 0 on the letter pages, Del on the cursor
        // page.
        const KeyFace& down = bar.Face(BtnKeyboard::DOWN_KEY, c.cursorPage);
        EXPECT_EQ(down.ShownLabel(), L"Del");
        EXPECT_EQ(bar.Face(BtnKeyboard::F2_KEY, c.cursorPage).icon, &GetKeyImages().upMirrored);
        EXPECT_EQ(bar.Face(BtnKeyboard::LEFT_KEY, c.cursorPage).icon, &GetKeyImages().left);
        EXPECT_TRUE(bar.Face(BtnKeyboard::SHIFT_KEY, c.cursorPage).repeat);
    }
}

TEST_F(BtnKeyboardTest, NumericKeysShowTheDecimalFormOnTheDownKey)
{
    BtnKeyboard& bar = BtnKeyboard::Main();
    bar.SetNumericKeys(true, true);
    const KeyFace& zero = Button(BtnKeyboard::DOWN_KEY).Face();
    EXPECT_EQ(zero.ShownLabel(), L"0");
    EXPECT_EQ(zero.secondText, L".:");
    // The face refers to its font by address, so this holds only for the shared large font object,
    // not for an equal copy.
    EXPECT_EQ(zero.font, &keylook::LargeKeyFont());
    EXPECT_EQ(Shown(BtnKeyboard::LEFT_KEY), L"9");
    EXPECT_TRUE(Button(BtnKeyboard::TAB_KEY).IsEnabled());
    EXPECT_EQ(BtnKeyboard::UpperEntries()[0].characters, L"0.:");
    // With both flags off, the second text offers point, minus and the letter e instead of point
    // and colon.
    bar.SetNumericKeys(false, false);
    EXPECT_EQ(Button(BtnKeyboard::DOWN_KEY).Face().secondText, L".-e");
}

TEST(MultiTapDigitTest, MapsTheTenKeysAndAnswers12ForOthers)
{
    // The digit keys are F2 to F9 without F4 (115), and the Down, Right and Left arrows for 0, 8
    // and 9. Up (38) is an arrow but gives no digit, as it is the backspace key during text entry.
    // 12 lies outside 0 to 9, so it cannot be taken for a digit.
    const std::pair<int, int> cases[] = {{40, 0}, {113, 1}, {114, 2}, {116, 3}, {117, 4}, {118, 5}, {119, 6},
                                         {120, 7}, {39, 8},  {37, 9},  {13, 12}, {115, 12}, {38, 12}, {121, 12}};
    for (const auto& [code, digit] : cases) {
        EXPECT_EQ(MultiTapDigit(code), digit) << code;
    }
    // Arrow codes run from 37 to 40; both ends and both neighbours are tried.
    EXPECT_TRUE(IsArrowKey(37));
    EXPECT_TRUE(IsArrowKey(40));
    EXPECT_FALSE(IsArrowKey(36));
    EXPECT_FALSE(IsArrowKey(41));
}

TEST_F(BtnKeyboardTest, SharedLabelsShowTheWholeGapOrItsHalves)
{
    const gui::Rect left = Button(BtnKeyboard::LEFT_KEY).NormalRect();
    const gui::Rect right = Button(BtnKeyboard::RIGHT_KEY).NormalRect();
    // Label 1 fills the height between the Left and Right buttons. Labels 2 and 3 divide the same
    // gap and meet without a space, so they cannot be shown together with label 1.
    EXPECT_EQ(SharedLabel(1)->NormalRect(), (gui::Rect{left.left, left.bottom, left.right, right.top}));
    EXPECT_EQ(SharedLabel(2)->NormalRect().top, left.bottom);
    EXPECT_EQ(SharedLabel(3)->NormalRect().bottom, right.top);
    EXPECT_EQ(SharedLabel(2)->NormalRect().bottom, SharedLabel(3)->NormalRect().top);
    EXPECT_EQ(SharedLabel(4)->NormalRect().top, Button(BtnKeyboard::UP_KEY).NormalRect().bottom);

    ShowStaticDisplay1Text(L"12.5 mm/s");
    EXPECT_TRUE(SharedLabel(1)->IsVisible());
    EXPECT_EQ(SharedLabel(1)->Text(), L"12.5 mm/s");
    EXPECT_FALSE(SharedLabel(2)->IsVisible());
    // Showing one set hides the other and also clears its stored text, so old text cannot come
    // back later.
    ShowStaticDisplays23(L"upper", L"lower");
    EXPECT_FALSE(SharedLabel(1)->IsVisible());
    EXPECT_EQ(SharedLabel(1)->GetStoredText(), L"");
    EXPECT_EQ(SharedLabel(2)->Text(), L"upper");
    EXPECT_EQ(SharedLabel(3)->Text(), L"lower");
    ShowStaticDisplay1Text(L"again");
    EXPECT_FALSE(SharedLabel(3)->IsVisible());
    EXPECT_EQ(SharedLabel(3)->GetStoredText(), L"");

    ShowStaticDisplays56(L"five", L"six");
    // Switching the text off blanks only what is shown. The stored text stays, which lets the next
    // call bring "five" back.
    ShowSharedDisplaysText(false);
    EXPECT_EQ(SharedLabel(5)->Text(), L"");
    EXPECT_EQ(SharedLabel(5)->GetStoredText(), L"five");
    ShowSharedDisplaysText(true);
    EXPECT_EQ(SharedLabel(5)->Text(), L"five");
    const gui::Font font = gui::Font::Point(L"Arial", 140);
    SetSharedDisplaysFont(&font);
    EXPECT_EQ(SharedLabel(6)->GetFont(), font);
    // Label 4 and the pair 5 and 6 exclude each other in the same way.
    ShowStaticDisplay4Text(L"four");
    EXPECT_FALSE(SharedLabel(5)->IsVisible());
}

TEST_F(BtnKeyboardTest, PicturesOfAMainPageAndATextEntryPage)
{
    BtnKeyboard& bar = BtnKeyboard::Main();
    bar.Reset(1);
    bar.SetKey(BtnKeyboard::OK_KEY, &GetKeyImages().start, &texts::Buttons.Start, true, 0);
    bar.SetKeyLabel(3, nullptr, L"Graph Properties", true, 0);
    bar.SetKeyLabel(5, nullptr, L"Trigger", true, 0);
    bar.SetKeyLabel(BtnKeyboard::SHIFT_KEY, nullptr, L"Next Modes", true, 0);
    for (int key : {BtnKeyboard::UP_KEY, BtnKeyboard::DOWN_KEY, BtnKeyboard::LEFT_KEY, BtnKeyboard::RIGHT_KEY}) {
        bar.SetKeyState(key, true, 0);
    }
    ShowStaticDisplay1Text(L"1480 RPM");
    SavePicture("btnkeyboard_main_1140x800.png");
    // The label of an enabled key is drawn in the old-style key text colour.
    const gui::Bitmap key = driver.Snapshot(Button(5).SurfaceRect());
    bool text = false;
    // Both loops stop at the first match. One pixel in the exact colour is enough, since the edges
    // of letters may be blended with the key behind them.
    for (int y = 0; y < key.Height() && !text; ++y) {
        for (int x = 0; x < key.Width() && !text; ++x) {
            text = key.Pixel(x, y) == static_cast<gui::COLORREF>(globals.buttonTextColor);
        }
    }
    EXPECT_TRUE(text);

    BtnKeyboardSwitcher switcher;
    switcher.Activate();
    // The second picture shows the dialog bar over the main one, whose page stays untouched for
    // the Restore below.
    BtnKeyboard::Dialog().SetAlphabetKeys(true, L"", false, true);
    SavePicture("btnkeyboard_textentry_1140x800.png");
    switcher.Restore();
}

class BtnKeyboardNewStyleTest : public keytest::MainWindowFixture {
protected:
    // There is no SetUp of its own here: the test creates buttons and labels, and TearDown removes
    // them.
    BtnKeyboardNewStyleTest() : MainWindowFixture(2) {}
    void TearDown() override
    {
        DestroySharedLabels();
        GetBtnWindows().DestroyButtons();
        BtnKeyboard::ResetForTests();
        MainWindowFixture::TearDown();
    }
};

TEST_F(BtnKeyboardNewStyleTest, ButtonsAndLabelsExistButStayUnseen)
{
    ASSERT_TRUE(GetBtnWindows().Create(&main));
    CreateSharedLabels();
    BtnKeyboard::Main().Attach(&GetBtnWindows());
    BtnKeyboard::Main().ResetEnabled(1);
    for (int i = 0; i < BtnWindows::COUNT; ++i) {
        // ASSERT is needed because the next line dereferences the pointer. Code that looks up a
        // button by index still finds one in this style, only without an area on the screen.
        ASSERT_NE(GetBtnWindows().Button(i), nullptr);
        EXPECT_TRUE(GetBtnWindows().Button(i)->NormalRect().IsEmpty());
    }
    // Shared labels are numbered from 1 to 6, unlike the buttons, which start at 0.
    for (int n = 1; n <= 6; ++n) {
        ASSERT_NE(SharedLabel(n), nullptr);
        EXPECT_TRUE(SharedLabel(n)->NormalRect().IsEmpty());
    }
}

}  // namespace
