/*
 * Runs the text dialog through whole modal sessions, once in the old and once in the new interface
 * style. Since DoModal blocks until the dialog closes, each test first hands its key presses and
 * probes to Script and checks the result code and the text afterwards. Anything that exists only
 * while the dialog is open, such as its rectangle, its focus or the on-screen keyboard, is copied
 * into locals by a step in the script. Scripts therefore have to end with a key that closes the
 * dialog, Enter or Esc.
 */
#include "widgets/CTextEditDlg.hpp"

#include "DialogFixture.hpp"
#include "widgets/BtnKeyboard.hpp"
#include "widgets/FnKeyBar.hpp"
#include "widgets/GuiMetrics.hpp"
#include "widgets/MyDisplay.hpp"
#include "widgets/MyOsk2.hpp"
#include "instrument/InstrumentGlobals.hpp"

#include <gtest/gtest.h>

#include <cwctype>
#include <algorithm>
#include <string>
#include <vector>

using namespace widgets;

namespace {

class CTextEditDlgTest : public dialogtest::DialogFixture, public testing::WithParamInterface<int> {
protected:
    CTextEditDlgTest() : DialogFixture(GetParam()) {}

    // Typing the text key by key, each key with the character it types.
    std::function<void()> Typed(std::wstring text)
    {
        // The step runs later, inside DoModal, so it holds its own copy of the text; a reference
        // to the parameter would dangle by then.
        return [this, text] {
            for (const wchar_t c : text) {
                gui::InputEvent e;
                e.kind = gui::InputEvent::Kind::KeyDown;
                // Letters and digits have their upper-case character as key code; comma, blank and
                // Tab need codes of their own.
                e.vk = c == L',' ? 0xBC : c == L' ' ? gui::VK_SPACE : c == L'\t' ? gui::VK_TAB
                                                                              : static_cast<int>(std::towupper(c));
                e.text = std::wstring(1, c);
                driver.ui().InjectInput(e);
                e.kind = gui::InputEvent::Kind::KeyUp;
                // The release carries no text, so that each key types its character once.
                e.text.clear();
                driver.ui().InjectInput(e);
            }
        };
    }
};

TEST_P(CTextEditDlgTest, AcceptedTextIsTrimmedAndNumbersTakePoints)
{
    struct Case {
        std::int32_t mode;
        std::wstring typed;
        std::wstring text;
        double value;
    };
    // Modes 1 and 2 turn the comma into a point, mode 0 keeps it, and blanks at the end go in both
    // kinds. The value comes from the number the text starts with: "12 mm" gives 12, "a,b" gives
    // 0.
    const Case cases[] = {
        {1, L"3,5  ", L"3.5", 3.5},
        {2, L"0,25", L"0.25", 0.25},
        {0, L"a,b ", L"a,b", 0.0},
        {0, L"12 mm", L"12 mm", 12.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        CTextEditDlg dlg(L"Value", L"7", 0, std::nullopt, c.mode, L"");
        // The initial text is selected as a whole: typing replaces it.
        Script({Typed(c.typed), Key(gui::VK_RETURN)});
        EXPECT_EQ(dlg.DoModal(), 1);
        EXPECT_EQ(dlg.GetText(), c.text);
        EXPECT_DOUBLE_EQ(dlg.GetValue(), c.value);
    }
}

TEST_P(CTextEditDlgTest, EscCancelsAndKeepsTheInitialText)
{
    CTextEditDlg dlg(L"Name", L"Pump 1", 0, std::nullopt, 0, L"");
    Script({Typed(L"xyz"), Key(gui::VK_ESCAPE)});
    EXPECT_EQ(dlg.DoModal(), 2);
    EXPECT_EQ(dlg.GetText(), L"Pump 1");
}

// On a touch screen the new style types on the on-screen keyboard while the dialog is open (the
// numeric keypad in the number modes); the old style has none.
TEST_P(CTextEditDlgTest, TouchScreenShowsTheKeyboardWhileOpen)
{
    // The flag is global and is put back at the end. The checks in between are EXPECTs, which
    // don't leave the function, so a failing one can't skip that.
    const bool touch = globals.enableTouchscreen;
    globals.enableTouchscreen = true;
    for (const std::int32_t mode : {0, 1}) {
        CTextEditDlg dlg(L"Name", L"", 0, std::nullopt, mode);
        bool shown = false;
        Script({[&] { shown = GetOnScreenKeyboard() != nullptr; }, Key(gui::VK_ESCAPE)});
        dlg.DoModal();
        EXPECT_EQ(shown, GetParam() >= 2) << mode;
        EXPECT_EQ(GetOnScreenKeyboard(), nullptr) << mode;
    }
    globals.enableTouchscreen = touch;
}

TEST_P(CTextEditDlgTest, TabDoesNothing)
{
    CTextEditDlg dlg(L"Name", L"ab", 0, std::nullopt, 0, L"");
    // With the caret behind "ab" nothing is selected, so the "c" typed later is added instead of
    // replacing the text. A Tab that got through would show up as "ab", Tab, "c".
    dlg.SetCaretPos(2);
    bool running = false;
    // A Tab with its character: reaching the field it would type it.
    Script({Typed(L"\t"), [&] { running = dlg.IsInLoop() && dlg.EditField().HasFocus(); }, Typed(L"c"),
            Key(gui::VK_RETURN)});
    EXPECT_EQ(dlg.DoModal(), 1);
    EXPECT_TRUE(running);
    EXPECT_EQ(dlg.GetText(), L"abc");
}

TEST_P(CTextEditDlgTest, CaretAtAGivenPositionInsertsThere)
{
    CTextEditDlg dlg(L"Name", L"ac", 0, std::nullopt, 0, L"");
    dlg.SetCaretPos(1);
    Script({Typed(L"b"), Key(gui::VK_RETURN)});
    EXPECT_EQ(dlg.DoModal(), 1);
    EXPECT_EQ(dlg.GetText(), L"abc");
}

TEST_P(CTextEditDlgTest, LimitKeepsTheFieldShort)
{
    CTextEditDlg dlg(L"Name", L"", 0, std::nullopt, 0, L"");
    dlg.SetLimitText(4);
    Script({Typed(L"abcdef"), Key(gui::VK_RETURN)});
    EXPECT_EQ(dlg.DoModal(), 1);
    EXPECT_EQ(dlg.GetText(), L"abcd");
}

TEST_P(CTextEditDlgTest, LongHeadingIsWrappedInAWideDialogAtTheTop)
{
    // 60 times "word " makes 300 characters, too long for one line. The dialog then has to be at
    // least three quarters of the content area plus 16 wide, but no wider than the area. One line
    // break in the heading already means two lines, hence the check for a height above that of a
    // single word.
    const gui::Rect area = GetGuiMetrics().contentArea;
    std::wstring heading;
    for (int i = 0; i < 60; ++i) {
        heading += L"word ";
    }
    CTextEditDlg dlg(heading, L"", 0, std::nullopt, 0, L"Short");
    gui::Rect rect;
    int headingHeight = 0;
    int lines = 0;
    Script({[&] {
                rect = dlg.NormalRect();
                headingHeight = dlg.HeadingDisplay().NormalRect().Height();
                lines = static_cast<int>(std::count(dlg.HeadingDisplay().Text().begin(),
                                                    dlg.HeadingDisplay().Text().end(), L'\n'));
            },
            Key(gui::VK_ESCAPE)});
    dlg.DoModal();
    EXPECT_GE(rect.Width(), area.Width() * 3 / 4 + 16);
    EXPECT_LE(rect.Width(), area.Width());
    EXPECT_EQ(rect.top, 2);
    EXPECT_GE(lines, 1);
    EXPECT_GT(headingHeight, GetGuiMetrics().Font(GUI_FONT_DIALOG).Extent(L"word").cy);
}

TEST_P(CTextEditDlgTest, LetterKeysLeaveTheExcludedCharactersOut)
{
    for (const std::int32_t mode : {0, 1}) {
        SCOPED_TRACE(mode);
        CTextEditDlg dlg(L"Name", L"", 0, std::wstring(L"b"), mode, L"");
        std::vector<std::wstring> cycles;
        Script({[&] {
                    // Each style keeps its key entries in a different place; in both, index 2 is
                    // the key with "abc2", which without the "b" leaves "ac2".
                    if (GetParam() >= 2) {
                        for (const KeyEntry& entry : FnKeyBar::CurrentEntries()) {
                            cycles.push_back(entry.characters);
                        }
                    } else {
                        for (const KeyEntry& entry : BtnKeyboard::LowerEntries()) {
                            cycles.push_back(entry.characters);
                        }
                    }
                },
                Key(gui::VK_ESCAPE)});
        dlg.DoModal();
        // An ASSERT, because the lines below read index 2. In the old style this is the only check
        // for mode 1.
        ASSERT_GE(cycles.size(), 3u);
        if (mode == 0) {
            EXPECT_EQ(cycles[2], L"ac2");
        } else if (GetParam() >= 2) {
            // Numbers: the first layer holds digits only.
            EXPECT_EQ(cycles[2], L"2");
        }
    }
}

// The number keys type letters by multi-tap: each press of the same key steps through its cycle
// ("2@abc2@abc": a, b, c, 2, a), another key or a second's pause takes the character, Enter takes
// the pending one with the rest.
TEST_P(CTextEditDlgTest, NumberKeysTypeLettersByMultiTap)
{
    // "2"... are multi-tap keys, "-" a second's pause.
    struct Case {
        const char* name;
        std::wstring excluded;
        std::string taps;
        std::wstring text;
    };
    // In "4433555-555666" the taps give h (44), e (33), l (555), l (555) and o (666). Both l sit
    // on the same key, so without the pause the six presses would run on through one cycle. Key 9
    // has w, x, y and z before its digit, so "9" takes five presses.
    const Case cases[] = {
        {"one press", L"", "2", L"a"},
        {"three presses", L"", "222", L"c"},
        {"the digit after the letters", L"", "2222", L"2"},
        {"the cycle starts again", L"", "22222", L"a"},
        {"another key takes the pending character", L"", "2233", L"be"},
        {"a pause takes it", L"", "2-2", L"aa"},
        {"key 1 types a blank, then 1", L"", "5551555", L"l l"},
        {"key 9 has four letters", L"", "99999", L"9"},
        {"an excluded letter is left out of the cycle", L"b", "22", L"c"},
        {"word", L"", "4433555-555666", L"hello"},
    };
    const bool newStyle = GetParam() >= 2;
    // Turns a digit into the key code of its key. The new style looks it up directly; the old one
    // first finds the button for the digit and then the code of that button.
    auto keyCode = [newStyle](int index) {
        return newStyle ? FnKeyBar::KEY_CODES[index] : BtnWindows::CODES[BtnKeyboard::MULTI_TAP_KEYS[index]];
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTextEditDlg dlg(L"Name", L"old", 0, c.excluded, 0, L"");
        std::vector<std::function<void()>> steps;
        for (const char tap : c.taps) {
            if (tap == '-') {
                // Advancing by exactly COMMIT_MS tests the limit itself: a pause of that length
                // already takes the character.
                steps.push_back([this] { driver.Advance(MyDisplay::COMMIT_MS); });
            } else {
                steps.push_back(Key(keyCode(tap - '0')));
            }
        }
        steps.push_back(Key(gui::VK_RETURN));
        Script(steps);
        // The first character typed replaces the selected "old", so it must not show up in the
        // result.
        EXPECT_EQ(dlg.DoModal(), 1);
        EXPECT_EQ(dlg.GetText(), c.text);
    }
}

INSTANTIATE_TEST_SUITE_P(Styles, CTextEditDlgTest, testing::Values(1, 2),
                         [](const testing::TestParamInfo<int>& info) { return info.param >= 2 ? "New" : "Old"; });

}  // namespace
