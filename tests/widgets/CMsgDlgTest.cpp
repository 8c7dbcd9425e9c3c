/*
 * Runs modal message boxes with scripted input and checks their answers, labels, layout, painting
 * and early closing. A test hands its steps to Script and then calls DoModal, or a function that
 * does; the steps run inside that modal loop, and one of them normally ends the box by a key or
 * EndDialog. What is true only while the box is open is therefore copied to locals in a step and
 * compared afterwards. The flags choose the buttons, and the flag of the pressed button is usually
 * the answer. Two fixtures run the box in the new style, with labels on the function keys, and in
 * the old one, with the soft key bar.
 */
#include "widgets/CMsgDlg.hpp"

#include "DialogFixture.hpp"
#include "storage/InstrumentDisc.hpp"
#include "text/TextCatalogue.hpp"
#include "utils/ReportError.hpp"
#include "utils/UtilsError.hpp"
#include "widgets/GuiMetrics.hpp"

#include <gtest/gtest.h>

using namespace widgets;

namespace {

// Function key codes are consecutive, so each is VK_F1 plus its number less one.
constexpr int VK_F2 = gui::VK_F1 + 1, VK_F3 = gui::VK_F1 + 2, VK_F4 = gui::VK_F1 + 3, VK_F5 = gui::VK_F1 + 4;

// One run of a box: its flags, the keys pressed and the flag expected back from DoModal.
struct KeyCase {
    const char* name;
    unsigned flags;
    std::vector<int> keys;  // pressed in order; the last one ends the box
    int result;
};

class CMsgDlgNewStyleTest : public dialogtest::DialogFixture {
protected:
    // 2 selects the new style with function key labels; the fixture below passes 1 for the old
    // style with soft keys.
    CMsgDlgNewStyleTest() : DialogFixture(2) {}
};

class CMsgDlgOldStyleTest : public dialogtest::DialogFixture {
protected:
    CMsgDlgOldStyleTest() : DialogFixture(1) {}
};

TEST_F(CMsgDlgNewStyleTest, ButtonKeysAnswerTheirFlags)
{
    // The flags are sums of single bits: 0x0C is yes (8) plus no (4), and 0x80009 is a custom F4
    // button (0x80000) plus yes (8) plus cancel (1). In 0x30, continue (0x10) and OK (0x20) both
    // want F2, and continue gets it. Flags of 0 behave like OK alone. The cancel button on F4,
    // 0x200000, answers neither Esc nor Enter.
    const KeyCase cases[] = {
        {"flags 0 are OK on F2", 0, {VK_F2}, 0x20},
        {"flags 0, Enter", 0, {gui::VK_RETURN}, 0x20},
        {"OK alone, Esc", 0x20, {gui::VK_ESCAPE}, 0x20},
        {"OK alone, Home", 0x20, {gui::VK_HOME}, 0x20},
        {"yes/no, Enter", 0x0C, {gui::VK_RETURN}, 8},
        {"yes/no, Esc", 0x0C, {gui::VK_ESCAPE}, 4},
        {"yes/no, Home", 0x0C, {gui::VK_HOME}, 4},
        {"yes/no, F3", 0x0C, {VK_F3}, 4},
        {"yes/no, unmapped keys do nothing", 0x0C, {VK_F5, 'A', gui::VK_DOWN, VK_F2}, 8},
        {"continue wins over OK on F2", 0x30, {VK_F2}, 0x10},
        {"continue, Enter", 0x30, {gui::VK_RETURN}, 0x10},
        {"custom F4", 0x80009, {VK_F4}, 0x80000},
        {"rename on F5", 0x2001, {VK_F5}, 0x2000},
        {"cancel on F4 has no Esc", 0x200000, {gui::VK_ESCAPE, gui::VK_RETURN, VK_F4}, 0x200000},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        CMsgDlg box(L"Heading", c.flags, 0, L"Message");
        std::vector<std::function<void()>> steps;
        for (int key : c.keys) {
            steps.push_back(Key(key));
        }
        Script(steps);
        EXPECT_EQ(box.DoModal(), c.result);
        // The result alone would not show that a key was ignored. If F5 had closed the yes/no box,
        // for example, steps would be left over here.
        EXPECT_TRUE(ScriptDone());
    }
}

TEST_F(CMsgDlgNewStyleTest, ButtonsShowTheirLabelsOnTheFunctionKeys)
{
    struct Case {
        const char* name;
        unsigned flags;
        std::vector<std::wstring> labels;  // F2 .. F6
    };
    // Labels are listed by key, not packed together: in the last case F3 stays blank between All
    // on F2 and Rewrite on F4.
    const Case cases[] = {
        {"yes/no", 0x0C, {L"Yes", L"No", L"", L"", L""}},
        {"continue only", 0x30, {L"Continue", L"", L"", L"", L""}},
        {"yes, cancel, custom no", 0x80009, {L"Yes", L"Cancel", L"No", L"", L""}},
        {"rewrite, rename, all", 0x3000 | 0x10000, {L"All", L"", L"Rewrite", L"Rename", L""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CMsgDlg box(L"Heading", c.flags, 0, L"");
        // The label is set before DoModal, so it is in place when the step below reads the keys.
        if (c.flags & MB_CUSTOM_F4) {
            box.SetCustomLabelF4(&texts::Buttons.No);
        }
        std::vector<std::wstring> shown;
        // The labels must be read from inside the loop, because closing the box gives the keys
        // back to the screen beneath.
        Script({[&] {
            for (int i = 0; i < 5; ++i) {
                shown.push_back(FnKeyBar::GetKeyLabel(i));
            }
            box.EndDialog(0);
        }});
        box.DoModal();
        EXPECT_EQ(shown, c.labels);
    }
    // The key map of the screen is back, empty as it was.
    EXPECT_EQ(FnKeyBar::GetKeyLabel(0), L"");
    EXPECT_FALSE(FnKeyBar::IsKeyEnabledAt(0));
}

TEST_F(CMsgDlgOldStyleTest, SoftKeysAnswerTheirFlags)
{
    // The same flags sit on other keys in this style: rename answers to the Right arrow, and
    // cancel from 0x200000 to F2 instead of F4. Home, which answers in the new style, does nothing
    // here.
    const KeyCase cases[] = {
        {"flags 0, Enter", 0, {gui::VK_RETURN}, 0x20},
        {"OK and cancel, Enter", 0x21, {gui::VK_RETURN}, 0x20},
        {"OK and cancel, Home does nothing", 0x21, {gui::VK_HOME, gui::VK_ESCAPE}, 1},
        {"yes/no/rename", 0x200C, {gui::VK_RIGHT}, 0x2000},
        {"cancel on the F2 soft key", 0x200000, {gui::VK_ESCAPE, VK_F2}, 0x200000},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        CMsgDlg box(L"Heading", c.flags, 0, L"Message");
        std::vector<std::function<void()>> steps;
        for (int key : c.keys) {
            steps.push_back(Key(key));
        }
        Script(steps);
        EXPECT_EQ(box.DoModal(), c.result);
        EXPECT_TRUE(ScriptDone());
    }
}

TEST_F(CMsgDlgOldStyleTest, OkAndCancelSitOnTheirSoftKeys)
{
    CMsgDlg box(L"Heading", 0x21, 0, L"");
    std::wstring ok, cancel, other;
    Script({[&] {
        // The box puts its buttons on page 0 of the dialog bar, so the main bar's faces would show
        // nothing of it.
        const BtnKeyboard& bar = BtnKeyboard::Dialog();
        ok = bar.Face(BtnKeyboard::OK_KEY, 0).ShownLabel();
        cancel = bar.Face(BtnKeyboard::CANCEL_KEY, 0).ShownLabel();
        other = bar.Face(BtnKeyboard::F2_KEY, 0).ShownLabel();
        box.EndDialog(0);
    }});
    box.DoModal();
    EXPECT_EQ(ok, L"OK");
    EXPECT_EQ(cancel, L"Cancel");
    EXPECT_EQ(other, L"");
}

TEST_F(CMsgDlgNewStyleTest, SizesItselfToItsTextsInsideTheScreenArea)
{
    const gui::Rect area = GetGuiMetrics().contentArea;
    // Sixty numbered words are meant to need more than one line, so the limit on the box's width
    // comes into play.
    std::wstring longHeading;
    for (int i = 0; i < 60; ++i) {
        longHeading += L"word" + std::to_wstring(i) + L" ";
    }
    struct Case {
        const char* name;
        std::wstring heading;
        std::wstring message;
        // 0 means centred in the content area; another value is used as the top edge as it stands.
        int top;
    };
    const Case cases[] = {
        {"no message", L"Short heading", L"", 0},
        {"message", L"Heading", L"One line\nTwo lines", 0},
        {"top 100", L"Heading", L"Text", 100},
        {"long heading", longHeading, L"", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CMsgDlg box(c.heading, MB_OK, c.top, c.message);
        gui::Rect rect;
        gui::Rect heading;
        gui::Rect message;
        Script({[&] {
            // The rectangles are taken while the box and its two displays are open, since they get
            // their final size when the box is laid out.
            rect = box.NormalRect();
            heading = box.HeadingDisplay().NormalRect();
            message = box.MessageDisplay().NormalRect();
            box.EndDialog(0);
        }});
        box.DoModal();
        EXPECT_LE(rect.Width(), area.Width());
        // Each width is halved on its own before subtracting, which matters for odd sizes. With an
        // area 800 wide and a box of 301, the offset is 400 - 150 = 250, whereas halving the
        // difference would give 249.
        EXPECT_EQ(rect.left, area.left + (area.Width() / 2 - rect.Width() / 2));
        if (c.top) {
            EXPECT_EQ(rect.top, c.top);
        } else {
            EXPECT_EQ(rect.top, area.top + (area.Height() / 2 - rect.Height() / 2));
        }
        EXPECT_EQ(heading.left, 8);
        EXPECT_EQ(heading.top, 8);
        EXPECT_EQ(heading.Width(), rect.Width() - 16);
        if (c.message.empty()) {
            // 19 is the margin of 8 above the heading plus 11 below it.
            EXPECT_EQ(rect.Height(), heading.Height() + 19);
        } else {
            // The heading starts at 8 and a gap of 3 follows, hence 11. With a heading 20 high and
            // a message 40 high, the message starts at 31 and ends at 71, and the box is 82 high,
            // which again leaves 11 at the bottom.
            EXPECT_EQ(message.top, heading.Height() + 11);
            EXPECT_EQ(rect.Height(), heading.Height() + 19 + 3 + message.Height());
        }
    }
}

TEST_F(CMsgDlgNewStyleTest, LongHeadingIsWrappedAtBlanks)
{
    std::wstring heading;
    for (int i = 0; i < 60; ++i) {
        heading += L"word ";
    }
    // Without the last blank, each remaining blank stands between two words and is a possible
    // place for a break.
    heading.pop_back();
    CMsgDlg box(heading, MB_OK, 0, L"");
    Script({Key(gui::VK_RETURN)});
    box.DoModal();
    EXPECT_NE(box.HeadingText().find(L'\n'), std::wstring::npos);
    std::wstring unwrapped = box.HeadingText();
    // Turning the breaks back into blanks must give the original text, so each break replaces
    // exactly one blank and no word is cut or lost.
    std::replace(unwrapped.begin(), unwrapped.end(), L'\n', L' ');
    EXPECT_EQ(unwrapped, heading);
}

TEST_F(CMsgDlgNewStyleTest, KeyUpsAndCharactersAreNotSwallowed)
{
    CMsgDlg box(L"Heading", MB_OK, 0, L"");
    // The messages are made by hand and passed straight to PreTranslateMessage. False lets a
    // message travel on to the window, true means that the box has used it up.
    Script({[&] {
        gui::Msg msg;
        msg.target = box.handle();
        msg.id = gui::WM_KEYUP;
        msg.wParam = gui::VK_RETURN;
        EXPECT_FALSE(box.PreTranslateMessage(msg));
        msg.id = gui::WM_CHAR;
        msg.wParam = 'a';
        EXPECT_FALSE(box.PreTranslateMessage(msg));
        msg.id = gui::WM_KEYDOWN;
        msg.wParam = gui::VK_F13;
        EXPECT_FALSE(box.PreTranslateMessage(msg));
        // A letter key without a button is swallowed but does not close the box, which is why the
        // loop must still be running afterwards.
        msg.wParam = 'A';
        EXPECT_TRUE(box.PreTranslateMessage(msg));
        EXPECT_TRUE(box.IsInLoop());
        box.EndDialog(0x20);
    }});
    EXPECT_EQ(box.DoModal(), 0x20);
}

TEST_F(CMsgDlgNewStyleTest, FreeFunctionsAskTheirQuestions)
{
    std::wstring heading;
    std::wstring message;
    // The functions under test make their box themselves, so it is found through the keyboard
    // focus. A failed ASSERT leaves only this lambda, and the key step that follows still runs.
    auto capture = [&] {
        auto* box = dynamic_cast<CMsgDlg*>(gui::Window::GetFocus());
        ASSERT_NE(box, nullptr);
        heading = box->HeadingText();
        message = box->MessageText();
    };
    // capture has to come before the key, since the key closes the box and the texts could no
    // longer be reached.
    Script({capture, Key(VK_F2)});
    EXPECT_TRUE(ConfirmQuestion(L"Pump 3"));
    EXPECT_EQ(heading, L"Delete Pump 3?");

    Script({capture, Key(VK_F4)});
    // F4 answers with the custom bit 0x80000, not with the 4 that a plain yes/no box gives for No.
    // Code that calls both functions must not compare with one value for the two.
    EXPECT_EQ(AskYesNoCancel(L"Save", L"Save changes?"), 0x80000u);
    EXPECT_EQ(message, L"Save changes?");

    Script({capture, Key(gui::VK_ESCAPE)});
    EXPECT_EQ(AskYesNo(L"Q", L"Sure?"), 4u);

    Script({capture, Key(gui::VK_RETURN)});
    // The lines are joined with line breaks between them and none after the last.
    ShowMessageLines(L"Lines", {L"a", L"b", L"c"});
    EXPECT_EQ(message, L"a\nb\nc");

    struct Case {
        const char* name;
        std::function<void()> show;
        std::wstring message;
    };
    // The message is made of the name and the limit; the rejected value, such as "x" or "9", does
    // not appear. If the name or the limit needed is empty, the message stays empty, but the box
    // still opens with its heading.
    const Case cases[] = {
        {"invalid", [] { ShowInvalidValueMessage(L"Speed", L"x"); }, L"Speed: invalid value"},
        {"invalid, no name", [] { ShowInvalidValueMessage(L"", L"x"); }, L""},
        {"greater", [] { ShowMustBeGreaterMessage(L"Speed", L"0", L"1"); }, L"Speed: must be greater than 1"},
        {"greater or equal", [] { ShowMustBeGreaterOrEqMessage(L"N", L"0", L"2"); }, L"N: must be greater or equal to 2"},
        {"less", [] { ShowMustBeLessMessage(L"N", L"9", L"5"); }, L"N: must be less than 5"},
        {"less or equal", [] { ShowMustBeLessOrEqMessage(L"N", L"9", L"5"); }, L"N: must be less or equal to 5"},
        {"no limit", [] { ShowMustBeLessMessage(L"N", L"9", L""); }, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each call runs a modal loop of its own and so needs a new script.
        Script({capture, Key(gui::VK_RETURN)});
        c.show();
        EXPECT_EQ(heading, L"Error");
        EXPECT_EQ(message, c.message);
    }
}

TEST_F(CMsgDlgNewStyleTest, ErrorsOfTheCoreShowInTheBox)
{
    // Has to exist before errors are reported, as it links the core's error reports to the message
    // box.
    MessageBoxHooks hooks;
    std::vector<std::wstring> shown;
    auto capture = [&] {
        auto* box = dynamic_cast<CMsgDlg*>(gui::Window::GetFocus());
        ASSERT_NE(box, nullptr);
        shown.push_back(box->HeadingText() + L"|" + box->MessageText());
    };
    Script({capture, Key(gui::VK_RETURN)});
    utils::ReportError(L"Sensor", L"not connected");
    // An ASSERT, because the next line reads the first element.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find(L"not connected"), std::wstring::npos);

    Script({capture, Key(gui::VK_RETURN)});
    // The outer error gives the heading and the error inside it the message, so the cause is shown
    // below what failed.
    utils::UtilsError(L"Cannot save", L"", utils::UtilsError(L"Disc full", L"")).Show();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1], L"Cannot save|Disc full");
}

TEST_F(CMsgDlgNewStyleTest, DiscQuestionsRunInTheBox)
{
    // Declared before the registration that refers to it, so it is destroyed after it.
    k6120::DiscEnvironment environment;
    SetDiscDialogs(environment.dialogs);
    k6120::DiscEnvironmentRegistration registration(environment);
    std::wstring f4;
    // Label index 2 is F4, as the indices start at F2. The label is read first, while the box
    // still holds the key.
    Script({[&] { f4 = FnKeyBar::GetKeyLabel(2); }, Key(VK_F4)});
    k6120::DiscQuestion question;
    question.heading = L"File exists";
    question.buttons = k6120::MSG_YES | k6120::MSG_CANCEL | k6120::MSG_CUSTOM;
    question.customLabel = L"Keep both";
    EXPECT_EQ(k6120::AskDiscQuestion(question), k6120::MSG_CUSTOM);
    EXPECT_EQ(f4, L"Keep both");
}

TEST_F(CMsgDlgNewStyleTest, DiscWaitBoxClosesItselfWhenTheDiscComes)
{
    bool present = false;
    k6120::DiscQuestion window;
    window.heading = L"Insert the disc";
    window.buttons = k6120::MSG_OK | k6120::MSG_CANCEL;
    // The first step advances the driver while the disc is absent, and the box has to stay open.
    // The second makes the disc present and advances again, and the box then answers OK without a
    // key press.
    Script({[&] { driver.Advance(1000); }, [&] {
                present = true;
                driver.Advance(1000);
            }});
    EXPECT_EQ(ShowDiscWaitBox(window, [&] { return present; }), k6120::MSG_OK);
    // This disc never comes, so only the user's Esc ends the waiting.
    Script({Key(gui::VK_ESCAPE)});
    EXPECT_EQ(ShowDiscWaitBox(window, [] { return false; }), k6120::MSG_CANCEL);
}

}  // namespace

namespace {

// A box that puts one more button on a key of its own after the layout.
class ExtraKeyBox : public CMsgDlg {
public:
    using CMsgDlg::CMsgDlg;
    bool OnInitDialog() override
    {
        // The base class assigns the keys of the box's own buttons first; the extra ones are added
        // to a finished layout, and the base's answer about the focus is passed on unchanged.
        const bool focus = CMsgDlg::OnInitDialog();
        SetKeyButton(5, &m_label, MB_SKIP);       // F7: one of the box's flags
        SetKeyButton(6, &m_label, MB_RENAME);     // F8: not one of them, ignored
        return focus;
    }

private:
    // SetKeyButton takes the address of this text, so it is a member and lives as long as the box.
    std::wstring m_label = L"Skip all";
};

TEST_F(CMsgDlgNewStyleTest, ExtraKeyButtonsAnswerOnlyTheBoxsFlags)
{
    constexpr int VK_F7 = gui::VK_F1 + 6, VK_F8 = gui::VK_F1 + 7;
    ExtraKeyBox box(L"Copy", MB_OK | MB_SKIP, 0, L"");
    std::wstring f7;
    // F8 comes first on purpose: if its button had been accepted, the box would end with MB_RENAME
    // and F7 would never be pressed.
    Script({[&] { f7 = FnKeyBar::GetKeyLabel(5); }, Key(VK_F8), Key(VK_F7)});
    EXPECT_EQ(box.DoModal(), static_cast<int>(MB_SKIP));
    EXPECT_EQ(f7, L"Skip all");
    EXPECT_TRUE(ScriptDone());
}

TEST_F(CMsgDlgNewStyleTest, PaintsItsBackgroundFrameAndUpdatedMessage)
{
    CMsgDlg box(L"Counting down", MB_OK, 0, L"10 s");
    gui::COLORREF corner = 0;
    gui::COLORREF inside = 0;
    std::wstring shown;
    Script({[&] {
        // Changing the text of an open box must reach both the display and the text that
        // MessageText() still gives after closing.
        box.UpdateMessage(L"9 s");
        driver.RunUntilIdle();
        shown = box.MessageDisplay().GetStoredText();
        const gui::Rect r = box.SurfaceRect();
        // One pixel in from the top left corner lies on the frame; the next sample, four columns
        // in and four rows above the last one, is past the frame and shows the face.
        corner = driver.ui().Screen().Pixel(r.left + 1, r.top + 1);
        inside = driver.ui().Screen().Pixel(r.left + 4, r.bottom - 5);
        box.EndDialog(0x20);
    }});
    box.DoModal();
    EXPECT_EQ(shown, L"9 s");
    EXPECT_EQ(box.MessageText(), L"9 s");
    EXPECT_EQ(corner, GetGuiMetrics().colours.dialogFrame);
    EXPECT_EQ(inside, GetGuiMetrics().colours.face);
}

// When the program ends while a box is open, the box closes with the button that declines; a box
// that would open after that answers the same at once, without a window.
TEST_F(CMsgDlgNewStyleTest, TheProgramsEndClosesABoxWithTheButtonThatDeclines)
{
    struct Case {
        const char* name;
        unsigned flags;
        int answer;
    };
    // Cancel is preferred to a no button where both exist, as with 0x80009. A box with a single
    // button answers with that one, but with only a custom F5 button the answer is 2, which is
    // none of its flags.
    const Case cases[] = {
        {"flags 0: OK", 0, 0x20},
        {"yes/no: No", 0x0C, 4},
        {"yes, cancel, no on F4: Cancel", 0x80009, 1},
        {"OK and cancel: Cancel", 0x21, 1},
        {"continue: Continue", 0x30, 0x10},
        {"empty and all: ALL, as Esc", 0x8000 | 0x4000, 0x4000},
        {"yes and cancel on F4: Cancel", 0x200008, 0x200000},
        {"only a custom F5 button: 2", 0x40000, 2},
    };
    // The flag is static and would make the boxes of later tests answer without opening. The
    // destructor clears it however this test is left.
    struct EndingGuard {
        ~EndingGuard() { MyDialog::SetSessionEnding(false); }
    } guard;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CMsgDlg box(L"Save data?", c.flags, 0, L"");
        bool shown = false;
        Script({[&] {
            shown = box.IsLive() && box.IsVisible();
            // No key is pressed. Exactly one loop must be reported as ended, the box's own, and
            // DoModal then returns the declining answer.
            EXPECT_EQ(EndModalLoopsExcept(main.handle()), 1);
        }});
        EXPECT_EQ(box.DoModal(), c.answer);
        EXPECT_TRUE(shown);
        EXPECT_TRUE(ScriptDone());

        MyDialog::SetSessionEnding(true);
        CMsgDlg later(L"Save data?", c.flags, 0, L"");
        // This step should never run; it fails the test if DoModal starts a loop although the flag
        // is set.
        Script({[&] { ADD_FAILURE() << "no loop runs for a box while the program ends"; }});
        EXPECT_EQ(later.DoModal(), c.answer);
        EXPECT_FALSE(later.IsLive());
        // Cleared again so that the first box of the next case opens normally.
        MyDialog::SetSessionEnding(false);
    }
}

// The heading reads as the box's title: a rule in the frame colour divides it from the message.
TEST_F(CMsgDlgNewStyleTest, ARuleUnderTheHeadingSetsItOffFromTheMessage)
{
    // The rule belongs to the gap between heading and message, so a box with a heading alone must
    // not show one.
    for (const bool withMessage : {true, false}) {
        SCOPED_TRACE(withMessage ? "with a message" : "heading only");
        CMsgDlg box(L"Error", MB_OK, 0, withMessage ? L"Writing error\n/some/folder/data\nNot a directory" : L"");
        std::vector<gui::COLORREF> column;
        Script({[&] {
            driver.RunUntilIdle();
            const gui::Rect r = box.SurfaceRect();
            const gui::Rect heading = box.HeadingDisplay().NormalRect();
            const int x = r.left + r.Width() / 2;
            // These three rows are the whole gap between the two displays, and the rule is its
            // middle row. The heading's rectangle is relative to the box, so the box's top is
            // added to get screen rows.
            for (int y = heading.bottom; y < heading.bottom + 3; ++y) {
                column.push_back(driver.ui().Screen().Pixel(x, r.top + y));
            }
            box.EndDialog(0x20);
        }});
        box.DoModal();
        const gui::COLORREF face = GetGuiMetrics().colours.face, rule = GetGuiMetrics().colours.dialogFrame;
        EXPECT_EQ(column, withMessage ? (std::vector<gui::COLORREF>{face, rule, face})
                                      : (std::vector<gui::COLORREF>{face, face, face}));
    }
}

}  // namespace

namespace {

TEST_F(CMsgDlgNewStyleTest, PictureOfAQuestion)
{
    CMsgDlg box(L"Save changes?", MB_YES | MB_NO, 0, L"The project was changed.\nSave it before closing?");
    Script({[&] {
        driver.RunUntilIdle();
        // The picture has to be taken inside the loop, with the painting done and the box still on
        // the screen.
        keytest::ExpectScreenMatchesReference(driver, "msgdlg_question_new.png");
        box.EndDialog(4);
    }});
    EXPECT_EQ(box.DoModal(), 4);
}

// The same question as above in the old style, with a reference picture of its own because keys
// and look differ.
TEST_F(CMsgDlgOldStyleTest, PictureOfAQuestion)
{
    CMsgDlg box(L"Save changes?", MB_YES | MB_NO, 0, L"The project was changed.\nSave it before closing?");
    Script({[&] {
        driver.RunUntilIdle();
        keytest::ExpectScreenMatchesReference(driver, "msgdlg_question_old.png");
        // Ends the box with the value of No, which DoModal must hand back unchanged.
        box.EndDialog(4);
    }});
    EXPECT_EQ(box.DoModal(), 4);
}

}  // namespace
