/*
 * Exercises the MyDisplay edit field in both interface styles: reading numbers, multi-tap typing,
 * held keys, page turning, focus and text helpers. The multi-tap tests first fill the key tables
 * of the style, then create and focus a field on a parent window, because the driver's key events
 * go to whichever field has the focus. The driver then plays key presses and moves the clock on,
 * and the test reads back the text, the selection and the pending key. Parameter 1 stands for the
 * old style with BtnKeyboard and 2 for the new one with FnKeyBar; the fixture's helpers hide that
 * difference from the tests.
 */
#include "widgets/MyDisplay.hpp"

#include "DialogFixture.hpp"
#include "widgets/BtnKeyboard.hpp"
#include "widgets/FnKeyBar.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <clocale>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

using namespace widgets;

namespace {

// A parent that keeps the focus notices of its fields.
struct NoticeParent : gui::Window {
    // Kept in order of arrival, so that a test can compare the whole sequence and not just its
    // contents.
    std::vector<std::pair<gui::WPARAM, gui::LPARAM>> notices;
    gui::LRESULT WindowProc(const gui::Msg& msg) override
    {
        // The notice is recorded and still handed to the base class, so the parent otherwise
        // behaves like a plain window.
        if (msg.id == MyDisplay::WM_FOCUS_NOTICE) {
            notices.emplace_back(msg.wParam, msg.lParam);
        }
        return gui::Window::WindowProc(msg);
    }
};

// The two brushes have clearly different colours, so a single pixel tells whether a field is drawn
// as focused.
const gui::Brush kFocusBrush = gui::Brush::Solid(gui::Rgb(255, 255, 0));
const gui::Brush kNormalBrush = gui::Brush::Solid(gui::Rgb(0, 0, 160));

// One edit field on the main window of either interface style, with the key bar of that style.
class MyDisplayTest : public dialogtest::DialogFixture, public testing::WithParamInterface<int> {
protected:
    MyDisplayTest() : DialogFixture(GetParam()) {}

    void SetUp() override
    {
        DialogFixture::SetUp();
        // The parent is a child of the main window, so the base SetUp must have run first. A
        // failed assertion here makes gtest skip the test body.
        ASSERT_TRUE(parent.Create(&main, {0, 0, 600, 300}, gui::WS_CHILD | gui::WS_VISIBLE));
    }
    void TearDown() override
    {
        // Windows go in the reverse order of their creation: fields, parent, then whatever the
        // base fixture owns. Many tests never create the second field, so DestroyWindow is also
        // called on a window that was not made.
        second.DestroyWindow();
        field.DestroyWindow();
        parent.DestroyWindow();
        DialogFixture::TearDown();
    }

    bool NewStyle() const { return GetParam() >= 2; }

    void CreateField(bool multiLine = false, int maxLength = 0)
    {
        ASSERT_TRUE(field.Create(&parent, nullptr, gui::Rgb(0, 0, 0), &kFocusBrush, &kNormalBrush, 0, maxLength, 10,
                                 10, 300, 30, multiLine, false));
        // Key events from the driver reach the focused field, so without this the taps of the
        // tests would go elsewhere.
        ASSERT_TRUE(field.SetFocus());
        driver.RunUntilIdle();
    }

    // Letters on the first page (new style: then the digits layer; old: capitals, commands).
    void LetterKeys()
    {
        // The third argument is what separates this call from the one in DigitKeys: true puts the
        // letters first, false starts with the digits.
        if (NewStyle()) {
            FnKeyBar::BuildTextEntryLayers(L"", true, true, false, false, true);
        } else {
            BtnKeyboard::Main().SetAlphabetKeys(false, L"", true, true);
        }
    }
    // Digits, key 0 also ".:"; the other digit keys type their digit at once.
    void DigitKeys()
    {
        if (NewStyle()) {
            FnKeyBar::BuildTextEntryLayers(L"", true, false, false, false, true);
        } else {
            BtnKeyboard::Main().SetNumericKeys(false, true);
        }
    }

    // The key code of multi-tap key 0..9 in the style.
    int Key(int index) const
    {
        // The new style looks the code up directly. The old style takes two steps: MULTI_TAP_KEYS
        // turns the key number into an index, and CODES turns that index into the key code.
        return NewStyle() ? FnKeyBar::KEY_CODES[index] : BtnWindows::CODES[BtnKeyboard::MULTI_TAP_KEYS[index]];
    }
    void Tap(int index) { Press(Key(index)); }
    void Press(int vk)
    {
        // No time passes between down and up, so a press made this way never reaches the first
        // step of a held key.
        driver.KeyDown(vk);
        driver.KeyUp(vk);
    }
    // Start and end of the selection; equal values mean a bare caret.
    std::pair<int, int> Sel() const { return field.GetSel(); }

    NoticeParent parent;
    MyDisplay field;
    MyDisplay second;
};

// The generated names end in Old or New instead of a bare index, which shows the failing style in
// the test report.
INSTANTIATE_TEST_SUITE_P(Styles, MyDisplayTest, testing::Values(1, 2),
                         [](const testing::TestParamInfo<int>& info) { return info.param >= 2 ? "New" : "Old"; });

// ---- numbers --------------------------------------------------------------------------------------

// Switches LC_NUMERIC to a decimal-comma locale when the machine has one, and back.
class DecimalCommaLocale {
public:
    DecimalCommaLocale()
    {
        const char* old = std::setlocale(LC_NUMERIC, nullptr);
        // Copied into a string because later setlocale calls may overwrite the buffer behind the
        // returned pointer.
        m_saved = old ? old : "C";
        for (const char* name : {"de_DE.UTF-8", "cs_CZ.UTF-8", "fr_FR.UTF-8", "de_DE.utf8", "de_DE"}) {
            // The first locale that the machine knows wins. If none is installed, the locale stays
            // as it was and the test still runs, only without the decimal comma.
            if (std::setlocale(LC_NUMERIC, name)) {
                break;
            }
        }
    }
    // The locale belongs to the whole process, so it is put back for the tests that follow.
    ~DecimalCommaLocale() { std::setlocale(LC_NUMERIC, m_saved.c_str()); }

private:
    std::string m_saved;
};

TEST_P(MyDisplayTest, NumbersReadTheLeadingNumberInCConventions)
{
    CreateField();
    const DecimalCommaLocale comma;
    // DBL_MAX and FLT_MAX mark text without a leading number. For a refused int, asInt is -99, the
    // value the variable had before the call.
    struct Case {
        const wchar_t* text;
        double asDouble;
        float asFloat;
        bool intRead;
        int asInt;
    };
    // Each reader stops at the first character it can't use. For "  -2.5e3 mm" the double takes
    // "-2.5e3" and gives -2500, while the int stops at the point and gives -2. "1e40" fits a
    // double, overflows a float to infinity, and gives the int 1 because reading stops at the "e".
    const Case cases[] = {
        {L"", DBL_MAX, FLT_MAX, false, -99},
        {L"abc", DBL_MAX, FLT_MAX, false, -99},
        {L"1.5", 1.5, 1.5f, true, 1},
        {L"  -2.5e3 mm", -2500.0, -2500.0f, true, -2},
        // The comma ends the number whatever the process locale says.
        {L"1,5", 1.0, 1.0f, true, 1},
        {L"+42", 42.0, 42.0f, true, 42},
        // Beyond int: refused, not cut to another value.
        {L"99999999999", 99999999999.0, 99999999999.0f, false, -99},
        {L"-2147483648", -2147483648.0, -2147483648.0f, true, INT_MIN},
        {L"1e40", 1e40, HUGE_VALF, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "text \"" << std::string(c.text, c.text + std::wcslen(c.text)) << "\"");
        field.SetTextIfChanged(c.text);
        EXPECT_EQ(field.GetDouble(), c.asDouble);
        EXPECT_EQ(field.GetFloat(), c.asFloat);
        // A start value that none of the texts produces, so a refused read can be seen to leave
        // the variable alone.
        int value = -99;
        EXPECT_EQ(field.GetInt(value), c.intRead);
        EXPECT_EQ(value, c.asInt);
        double parsed = -1.0;
        // The free function reports "no number" by its return value and leaves the output at -1.0,
        // where GetDouble returns DBL_MAX.
        EXPECT_EQ(ParseWindowDouble(field, parsed), c.asDouble != DBL_MAX);
        EXPECT_EQ(parsed, c.asDouble != DBL_MAX ? c.asDouble : -1.0);
    }
}

TEST_P(MyDisplayTest, TypingSetsModifiedAndNumberReadsClearIt)
{
    DigitKeys();
    CreateField();
    // Multi-tap entry does not count as typing.
    Tap(0);
    // Lets the pending "0" be taken first. While pending it is still selected, and the 7 sent
    // below is expected behind it, not in its place.
    driver.Advance(MyDisplay::COMMIT_MS);
    EXPECT_EQ(field.Text(), L"0");
    EXPECT_FALSE(field.IsModified());
    // A character typed by the layer (the on-screen keyboard's way) does.
    field.Send(gui::WM_CHAR, L'7');
    EXPECT_EQ(field.Text(), L"07");
    EXPECT_TRUE(field.IsModified());
    // "07" reads as 7. The read itself clears the modified flag, so the flag has to be checked
    // before it.
    EXPECT_EQ(field.GetDouble(), 7.0);
    EXPECT_FALSE(field.IsModified());
}

// ---- multi-tap ------------------------------------------------------------------------------------

TEST_P(MyDisplayTest, TapsCycleThroughTheKeyAndTheCharacterStaysASecondAfterTheRelease)
{
    DigitKeys();
    CreateField();
    // Key 0 of the digits cycles "0", ".", ":".
    Tap(0);
    Tap(0);
    Tap(0);
    // Three taps walk from "0" over "." to ":". The pending character stays selected, which is how
    // the next tap replaces it instead of adding one; the fourth tap wraps round to "0".
    EXPECT_EQ(field.Text(), L":");
    EXPECT_EQ(Sel(), std::make_pair(0, 1));
    Tap(0);
    EXPECT_EQ(field.Text(), L"0");
    EXPECT_EQ(Sel(), std::make_pair(0, 1));
    EXPECT_EQ(field.PendingKey(), 0);

    // Probes both sides of the limit: one millisecond short of it the character is still selected,
    // and at the limit the caret moves behind it.
    driver.Advance(MyDisplay::COMMIT_MS - 1);
    EXPECT_EQ(Sel(), std::make_pair(0, 1));
    driver.Advance(1);
    EXPECT_EQ(field.Text(), L"0");
    EXPECT_EQ(Sel(), std::make_pair(1, 1));
    // With nothing pending the key index is -1, since 0 is a valid key.
    EXPECT_EQ(field.PendingKey(), -1);

    // The next tap of the same key starts a new character behind it.
    Tap(0);
    EXPECT_EQ(field.Text(), L"00");
    EXPECT_EQ(Sel(), std::make_pair(1, 2));
}

TEST_P(MyDisplayTest, AnotherKeyCommitsThePendingCharacterAndStartsItsOwnCycle)
{
    LetterKeys();
    CreateField();
    // Key 2 "abc2", key 3 "def3".
    Tap(2);
    Tap(2);
    Tap(3);
    // Two taps on key 2 reach "b". Key 3 takes it and starts with "d", so only the new character
    // at 1 to 2 is selected.
    EXPECT_EQ(field.Text(), L"bd");
    EXPECT_EQ(Sel(), std::make_pair(1, 2));
    EXPECT_EQ(field.PendingKey(), 3);
    Tap(3);
    EXPECT_EQ(field.Text(), L"be");
    // The position counts from zero: in "def3" the "e" is at 1.
    EXPECT_EQ(field.CyclePosition(), 1);
}

TEST_P(MyDisplayTest, SingleCharacterKeyTypesAtOnceAfterCommittingThePendingOne)
{
    DigitKeys();
    CreateField();
    Tap(0);
    Tap(0);
    Tap(5);
    // Two taps on key 0 leave "." pending. Key 5 has one character and nothing to cycle through,
    // so it takes the "." and leaves a bare caret behind "5".
    EXPECT_EQ(field.Text(), L".5");
    EXPECT_EQ(Sel(), std::make_pair(2, 2));
    EXPECT_EQ(field.PendingKey(), -1);
}

TEST_P(MyDisplayTest, HeldKeyStepsAfterTwoSecondsThenEveryHalfSecondAndOtherKeysWait)
{
    LetterKeys();
    CreateField();
    // Down without up, so that the clock alone drives the steps through "abc2": "a" at once, "b"
    // after HOLD_FIRST_MS, then "c" and "2" at intervals of HOLD_NEXT_MS.
    driver.KeyDown(Key(2));
    EXPECT_EQ(field.Text(), L"a");
    EXPECT_TRUE(field.IsKeyHeld());
    driver.Advance(MyDisplay::HOLD_FIRST_MS - 1);
    EXPECT_EQ(field.Text(), L"a");
    driver.Advance(1);
    EXPECT_EQ(field.Text(), L"b");
    driver.Advance(MyDisplay::HOLD_NEXT_MS);
    EXPECT_EQ(field.Text(), L"c");

    // Other keys, typing keys or not, are swallowed while the key is down.
    Press(Key(3));
    Press(gui::VK_LEFT);
    EXPECT_EQ(field.Text(), L"c");
    EXPECT_EQ(Sel(), std::make_pair(0, 1));

    // The swallowed keys have not disturbed the cycle: the next step comes on time and gives "2",
    // the last character of the key.
    driver.Advance(MyDisplay::HOLD_NEXT_MS);
    EXPECT_EQ(field.Text(), L"2");
    driver.KeyUp(Key(2));
    EXPECT_FALSE(field.IsKeyHeld());
    // Released: no more steps; the character is taken a second later.
    driver.Advance(MyDisplay::COMMIT_MS);
    EXPECT_EQ(field.Text(), L"2");
    EXPECT_EQ(Sel(), std::make_pair(1, 1));
    EXPECT_EQ(field.PendingKey(), -1);
}

TEST_P(MyDisplayTest, HeldKeyStopsTypingWhenTheFieldLosesTheFocus)
{
    LetterKeys();
    CreateField();
    ASSERT_TRUE(second.Create(&parent, nullptr, 0, &kFocusBrush, &kNormalBrush, 0, 0, 10, 50, 300, 30, false, false));
    driver.KeyDown(Key(2));
    // The focus moves while the key is still down, so the first field never sees the release and
    // has to end the hold by itself.
    ASSERT_TRUE(second.SetFocus());
    // The release goes to the other field; this one must not go on stepping.
    driver.KeyUp(Key(2));
    // Long enough for the first step and three more, which would have shown in the text had the
    // hold gone on.
    driver.Advance(MyDisplay::HOLD_FIRST_MS + 3 * MyDisplay::HOLD_NEXT_MS);
    EXPECT_EQ(field.Text(), L"a");
    EXPECT_FALSE(field.IsKeyHeld());
    EXPECT_EQ(field.PendingKey(), -1);
    EXPECT_EQ(second.Text(), L"");
}

TEST_P(MyDisplayTest, PageKeyTurnsToTheNextTableWithoutTyping)
{
    LetterKeys();
    CreateField();
    // The page key differs by style: Tab in the new one, F10 in the old one.
    const int pageKey = NewStyle() ? gui::VK_TAB : gui::VK_F10;
    Press(pageKey);
    EXPECT_EQ(field.Text(), L"");
    Tap(2);
    // New style: the digits layer ("2"); old style: the capitals page ("ABC2").
    EXPECT_EQ(field.Text(), NewStyle() ? L"2" : L"A");
}

TEST_P(MyDisplayTest, FullFieldTypesNothingAndSelectsNothing)
{
    LetterKeys();
    CreateField(false, 2);
    field.SetTextIfChanged(L"xy");
    // The caret sits between "x" and "y" in a field that is full at two characters. A tap that
    // selected a character it had not inserted would let the next tap overwrite the "y".
    field.SetSel(1, 1);
    Tap(2);
    EXPECT_EQ(field.Text(), L"xy");
    EXPECT_EQ(Sel(), std::make_pair(1, 1));
    // A second tap must not replace the "y" after the caret.
    Tap(2);
    EXPECT_EQ(field.Text(), L"xy");
    EXPECT_EQ(field.PendingKey(), -1);
}

TEST_P(MyDisplayTest, ReadOnlyFieldIsNotChangedByTheKeys)
{
    LetterKeys();
    CreateField();
    field.SetTextIfChanged(L"12");
    field.SetReadOnly(true);
    Tap(2);
    // Waits out the commit time as well, so a change made late by the timer would also be caught.
    driver.Advance(MyDisplay::COMMIT_MS);
    EXPECT_EQ(field.Text(), L"12");
}

// The editing keys of the old style's soft keys.
class MyDisplayOldStyleTest : public MyDisplayTest {};

// The derived suite needs its own instantiation; the one for MyDisplayTest doesn't cover it. Only
// style 1 is listed because these soft keys belong to the old style.
INSTANTIATE_TEST_SUITE_P(Styles, MyDisplayOldStyleTest, testing::Values(1),
                         [](const testing::TestParamInfo<int>&) { return "Old"; });

TEST_P(MyDisplayOldStyleTest, UpDeletesAndTheLastPageMovesAndDeletes)
{
    LetterKeys();
    // Multi-line, because the test moves the caret between two lines.
    CreateField(true);
    // On a letter page Up deletes before the caret.
    field.SetTextIfChanged(L"abcd");
    field.SetSel(4, 4);
    Press(gui::VK_UP);
    EXPECT_EQ(field.Text(), L"abc");

    // The last page: F2/F3 move the caret a line up/down, Down deletes after it, Up still deletes
    // before it.
    Press(gui::VK_F10);
    // Two presses go from the letters over the capitals to page 2; the assertion makes sure of the
    // page before its keys are used.
    Press(gui::VK_F10);
    ASSERT_EQ(BtnKeyboard::CurrentPage(), 2);
    field.SetTextIfChanged(L"abc\r\nxyz");
    // Position 7 is behind the "y": "abc" and the line break take 0 to 4, and "x" starts at 5.
    // That is column 2, so a line up gives position 2.
    field.SetSel(7, 7);
    const int f2 = gui::VK_F1 + 1, f3 = gui::VK_F1 + 2;
    Press(f2);
    EXPECT_EQ(Sel(), std::make_pair(2, 2));
    Press(gui::VK_DOWN);
    EXPECT_EQ(field.Text(), L"ab\r\nxyz");
    // With "c" gone the second line starts at 4, so column 2 is now position 6, again behind the
    // "y" that Up then deletes.
    Press(f3);
    EXPECT_EQ(Sel(), std::make_pair(6, 6));
    Press(gui::VK_UP);
    EXPECT_EQ(field.Text(), L"ab\r\nxz");
    EXPECT_EQ(field.PendingKey(), -1);
}

TEST_P(MyDisplayTest, KeyManagerCodesPassUntouched)
{
    LetterKeys();
    CreateField();
    // Built by hand and given straight to the field, to see both results: false means the message
    // was not consumed, and the unchanged wParam means the key was not translated.
    gui::Msg msg{field.handle(), gui::WM_KEYDOWN, static_cast<gui::WPARAM>(gui::VK_F13), 0, 0, {}, {}};
    EXPECT_FALSE(field.PreTranslateMessage(msg));
    EXPECT_EQ(msg.wParam, static_cast<gui::WPARAM>(gui::VK_F13));
}

// ---- focus, colours, mouse, text helpers -----------------------------------------------------------

TEST_P(MyDisplayTest, FocusChangesTheBackgroundAndNotifiesTheParent)
{
    // Created directly and not by CreateField, which would take the focus before the unfocused
    // colour is checked.
    ASSERT_TRUE(field.Create(&parent, nullptr, 0, &kFocusBrush, &kNormalBrush, 0, 0, 10, 10, 300, 30, false, false));
    ASSERT_TRUE(second.Create(&parent, nullptr, 0, &kFocusBrush, &kNormalBrush, 0, 0, 10, 50, 300, 30, false, false));
    driver.RunUntilIdle();
    auto background = [this](const MyDisplay& f) {
        // Samples a spot close to the upper right corner. Painting must have happened by then,
        // hence RunUntilIdle before each look.
        const gui::Rect r = f.SurfaceRect();
        return driver.ui().Screen().Pixel(r.right - 3, r.top + 2);
    };
    EXPECT_EQ(background(field), kNormalBrush.colour);

    ASSERT_TRUE(field.SetFocus());
    driver.RunUntilIdle();
    EXPECT_EQ(background(field), kFocusBrush.colour);
    EXPECT_EQ(background(second), kNormalBrush.colour);

    ASSERT_TRUE(second.SetFocus());
    driver.RunUntilIdle();
    EXPECT_EQ(background(field), kNormalBrush.colour);
    EXPECT_EQ(background(second), kFocusBrush.colour);

    // When the focus moves between the fields, the loss of the old one is reported before the gain
    // of the new one. The wParam names the field concerned.
    const std::vector<std::pair<gui::WPARAM, gui::LPARAM>> expected = {
        {static_cast<gui::WPARAM>(field.handle()), MyDisplay::FOCUS_GAINED},
        {static_cast<gui::WPARAM>(field.handle()), MyDisplay::FOCUS_LOST},
        {static_cast<gui::WPARAM>(second.handle()), MyDisplay::FOCUS_GAINED},
    };
    EXPECT_EQ(parent.notices, expected);
}

TEST_P(MyDisplayTest, ClickTakesTheFocusOnlyWithClickToFocus)
{
    ASSERT_TRUE(field.Create(&parent, nullptr, 0, &kFocusBrush, &kNormalBrush, 0, 0, 10, 10, 300, 30, false, false));
    ASSERT_TRUE(second.Create(&parent, nullptr, 0, &kFocusBrush, &kNormalBrush, 0, 0, 10, 50, 300, 30, false, false));
    field.SetTextIfChanged(L"12345");
    ASSERT_TRUE(second.SetFocus());
    // Without click-to-focus the click leaves the focus with the other field.
    driver.Click(Middle(field));
    EXPECT_TRUE(second.HasFocus());

    field.SetClickToFocus(true);
    driver.Click(Middle(field));
    EXPECT_TRUE(field.HasFocus());
}

TEST_P(MyDisplayTest, SelectAllOnFocusSelectsTheWholeText)
{
    // The last argument turns on select-all on focus. The caret set to 1 beforehand shows that
    // gaining the focus replaces an earlier selection.
    ASSERT_TRUE(field.Create(&parent, nullptr, 0, &kFocusBrush, &kNormalBrush, 0, 0, 10, 10, 300, 30, false, true));
    field.SetTextIfChanged(L"250");
    field.SetSel(1, 1);
    ASSERT_TRUE(field.SetFocus());
    EXPECT_EQ(Sel(), std::make_pair(0, 3));
}

TEST_P(MyDisplayTest, TextHelpers)
{
    CreateField(true);
    struct Case {
        const wchar_t* name;
        const wchar_t* before;
        bool appendNotNewLine;
        const wchar_t* after;
    };
    // AppendLine puts a line break in front only when there is text already, so an empty field
    // gets "first" without a blank line above it. NewLine splits "ab" at caret 1.
    const Case cases[] = {
        {L"append to empty", L"", true, L"first"},
        {L"append to text", L"a", true, L"a\r\nfirst"},
        {L"new line at caret", L"ab", false, L"a\r\nb"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::string(c.name, c.name + std::wcslen(c.name)));
        field.SetTextIfChanged(c.before);
        field.SetSel(1, 1);
        if (c.appendNotNewLine) {
            field.AppendLine(L"first");
        } else {
            field.NewLine();
        }
        EXPECT_EQ(field.Text(), c.after);
    }

    // A single-line field takes no line breaks.
    second.Create(&parent, nullptr, 0, &kFocusBrush, &kNormalBrush, 0, 0, 10, 50, 300, 30, false, false);
    second.SetTextIfChanged(L"x");
    second.AppendLine(L"y");
    second.NewLine();
    // Both calls leave the text as it was; the "y" is dropped entirely, not joined to the "x".
    EXPECT_EQ(second.Text(), L"x");
    second.SelectAll();
    EXPECT_EQ(second.GetSel(), std::make_pair(0, 1));
    second.CaretToEnd();
    EXPECT_EQ(second.GetSel(), std::make_pair(1, 1));
}

TEST_P(MyDisplayTest, TextSetShorterFromOutsideIsStillEditedSafely)
{
    CreateField();
    field.SetTextIfChanged(L"abcdef");
    field.SetSel(6, 6);
    // The window layer's own text setter keeps the old selection.
    field.gui::Window::SetText(L"ab");
    // The selection still says 6 while the text has two characters. The "x" must land at the real
    // end and give "abx".
    driver.Type(L"x");
    EXPECT_EQ(field.Text(), L"abx");
    field.gui::Window::SetText(L"");
    // Delete with a stale caret on an empty text must change nothing.
    Press(gui::VK_DELETE);
    EXPECT_EQ(field.Text(), L"");
}

}  // namespace
