/*
 * Runs modal dialogs through scripted keys and probes and checks what ends the loop, what DoModal
 * answers and what is put back afterwards: key map, soft keys, focus and enabled windows. Steps
 * queued with Script run inside DoModal's loop, so a probe sees the state while the dialog is up
 * and the lines after DoModal see what is left. The number given to the fixture picks the style, 2
 * for new and 1 for old. The last test starts its own Ui, because it needs one without a session.
 */
#include "widgets/MyDialog.hpp"

#include "DialogFixture.hpp"
#include "platform/gui/Controls.hpp"
#include "widgets/CMsgDlg.hpp"
#include "widgets/KeyBarLook.hpp"

#include <gtest/gtest.h>

using namespace widgets;

namespace {

// A dialog that counts its OK calls and can run a step from its initialisation.
class ProbeDialog : public MyDialog {
public:
    // Becomes the result of OnInitDialog; with false the focus stays on the window that had it
    // before DoModal.
    bool takeFocus = true;
    int okCalls = 0;
    std::function<void()> onInit;

    bool OnInitDialog() override
    {
        // The key map starts empty (all keys disabled): a dialog of the new style enables the
        // keys it answers.
        if (keylook::IsNewStyle()) {
            for (int key : {FnKeyBar::ENTER, FnKeyBar::ESC, FnKeyBar::HOME}) {
                FnKeyBar::SetKey(key, nullptr, true, nullptr, nullptr);
            }
        }
        // Runs after the three keys are enabled, so a test can disable one or give it a handler;
        // run earlier, its change would be overwritten by the loop above.
        if (onInit) {
            onInit();
        }
        return takeFocus;
    }
    // Does not end the loop itself, yet DoModal still answers 1 after Enter, so closing does not
    // depend on this override.
    void OnOK() override { ++okCalls; }
};

// Two tab-stop siblings of the dialog on the main window.
struct Siblings {
    gui::Window a;
    gui::Window b;
    explicit Siblings(gui::Window& main)
    {
        a.Create(&main, {0, 0, 10, 10}, gui::WS_CHILD | gui::WS_VISIBLE | gui::WS_TABSTOP, 7);
        b.Create(&main, {10, 0, 20, 10}, gui::WS_CHILD | gui::WS_VISIBLE | gui::WS_TABSTOP, 8);
    }
};

class MyDialogNewStyleTest : public dialogtest::DialogFixture {
protected:
    MyDialogNewStyleTest() : DialogFixture(2) {}
};

class MyDialogOldStyleTest : public dialogtest::DialogFixture {
protected:
    MyDialogOldStyleTest() : DialogFixture(1) {}
};

TEST_F(MyDialogNewStyleTest, KeysEndTheLoop)
{
    struct Case {
        const char* name;
        int key;
        int result;
        int okCalls;
    };
    // Escape and Home share the answer 2 and must leave OnOK uncalled; Enter alone answers 1 and
    // counts one call.
    const Case cases[] = {
        {"enter", gui::VK_RETURN, 1, 1},
        {"escape", gui::VK_ESCAPE, 2, 0},
        {"home", gui::VK_HOME, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProbeDialog dlg;
        // A letter on a non-edit window does nothing; then the key under test.
        Script({Key('A'), Key(c.key)});
        EXPECT_EQ(dlg.DoModal(), c.result);
        EXPECT_EQ(dlg.okCalls, c.okCalls);
        EXPECT_FALSE(dlg.IsLive());
        EXPECT_FALSE(dlg.IsInLoop());
    }
}

TEST_F(MyDialogNewStyleTest, KeysDisabledInTheKeyMapAreSwallowed)
{
    ProbeDialog dlg;
    dlg.onInit = [] {
        FnKeyBar::DisableKey(FnKeyBar::ENTER);
        FnKeyBar::DisableKey(FnKeyBar::HOME);
    };
    Script({Key(gui::VK_RETURN), Key(gui::VK_HOME), Key(gui::VK_ESCAPE)});
    EXPECT_EQ(dlg.DoModal(), 2);
    EXPECT_EQ(dlg.okCalls, 0);
    // Escape and a working Home would both answer 2, so the result alone cannot tell them apart. A
    // script used up to its last key shows that the dialog outlived Enter and Home.
    EXPECT_TRUE(ScriptDone());
}

TEST_F(MyDialogNewStyleTest, EnterWithAHandlerInTheKeyMapRunsTheHandlerInstead)
{
    struct Counter {
        int calls = 0;
        void Run() { ++calls; }
    } counter;
    // The key map is given the handler's address, so the handler has to live until DoModal has
    // returned.
    FtionVoid<Counter> handler(&counter, &Counter::Run);
    ProbeDialog dlg;
    dlg.onInit = [&] { FnKeyBar::SetKey(FnKeyBar::ENTER, nullptr, true, nullptr, &handler); };
    Script({Key(gui::VK_RETURN), Key(gui::VK_ESCAPE)});
    EXPECT_EQ(dlg.DoModal(), 2);
    EXPECT_EQ(counter.calls, 1);
    EXPECT_EQ(dlg.okCalls, 0);
    // The outer key map came back without the dialog's handler.
    EXPECT_EQ(FnKeyBar::GetHandlerAt(FnKeyBar::ENTER), nullptr);
}

TEST_F(MyDialogNewStyleTest, DialogFromADialogGivesBackTheOuterKeysAndLeavesSiblingsDisabled)
{
    Siblings siblings(main);
    struct Opener {
        int inner = -1;
        void Run()
        {
            ProbeDialog dlg;
            inner = dlg.DoModal();
        }
    } opener;
    FtionVoid<Opener> openInner(&opener, &Opener::Run);
    ProbeDialog outer;
    // Slot 0 of the key map answers F2, the key the script sends first.
    outer.onInit = [&] { FnKeyBar::SetKey(0, nullptr, true, nullptr, &openInner); };
    bool outerDisabledInside = false;
    // One script serves two nested loops. F2 runs openInner in the outer loop, whose Run blocks in
    // the inner DoModal; the second step therefore runs in the inner loop and closes it with
    // Escape. The third runs back in the outer loop, where inner already holds 2.
    Script({Key(gui::VK_F1 + 1),
            [&] {
                outerDisabledInside = !outer.IsEnabled();
                EXPECT_EQ(FnKeyBar::GetHandlerAt(0), nullptr);  // the inner dialog starts empty
                Key(gui::VK_ESCAPE)();
            },
            [&] {
                EXPECT_EQ(opener.inner, 2);
                EXPECT_EQ(FnKeyBar::GetHandlerAt(0), &openInner);
                EXPECT_TRUE(outer.IsEnabled());
                // The siblings stay disabled because the outer dialog is still modal; closing the
                // inner one must enable only what the inner one had disabled.
                EXPECT_FALSE(siblings.a.IsEnabled());
                EXPECT_FALSE(siblings.b.IsEnabled());
                outer.EndDialog(5);
            }});
    EXPECT_EQ(outer.DoModal(), 5);
    EXPECT_TRUE(outerDisabledInside);
    EXPECT_TRUE(ScriptDone());
    EXPECT_TRUE(siblings.a.IsEnabled());
    EXPECT_TRUE(siblings.b.IsEnabled());
    // Both nested dialogs have taken back the key map they saved, so none is left over.
    EXPECT_EQ(FnKeyBar::SavedCount(), 0);
    EXPECT_TRUE(main.CloseCommandEnabled());
}

TEST_F(MyDialogOldStyleTest, DialogFromADialogGivesBackTheOuterSoftKeys)
{
    Siblings siblings(main);
    const std::wstring outerLabel = L"Outer";
    ProbeDialog outer;
    outer.onInit = [&] { BtnKeyboard::Dialog().SetKeyLabel(5, nullptr, outerLabel, true, 0); };
    std::wstring labelInside;
    Script({[&] {
                // Opened from inside the outer loop: the box resets the dialog bar for itself.
                CMsgDlg box(L"Inner", MB_OK, 0, L"");
                // Queued before the box's DoModal, so the first step runs in the box's loop and
                // closes it with Enter. The second then runs after the box is gone, while the
                // outer dialog is still up.
                Script({[&] {
                            labelInside = BtnKeyboard::Dialog().Face(5, 0).ShownLabel();
                            Key(gui::VK_RETURN)();
                        },
                        [&] {
                            EXPECT_EQ(BtnKeyboard::Dialog().Face(5, 0).ShownLabel(), outerLabel);
                            EXPECT_TRUE(BtnKeyboard::DialogActive());
                            EXPECT_FALSE(siblings.a.IsEnabled());
                            // The closed box gave the focus to the main window.
                            EXPECT_EQ(gui::Window::GetFocus(), &main);
                            outer.EndDialog(2);
                        }});
                EXPECT_EQ(box.DoModal(), 0x20);
            }});
    EXPECT_EQ(outer.DoModal(), 2);
    EXPECT_EQ(labelInside, L"");
    EXPECT_FALSE(BtnKeyboard::DialogActive());
    EXPECT_TRUE(siblings.a.IsEnabled());
}

TEST_F(MyDialogOldStyleTest, HomeDoesNotCloseAndF10TurnsTheSoftKeyPage)
{
    ProbeDialog dlg;
    dlg.onInit = [] { BtnKeyboard::Dialog().Reset(2); };
    // Starts at a value the test does not accept, so a probe that never ran cannot pass. Home is
    // sent first: had it closed the dialog, as in the new style, the probe would not find the loop
    // running.
    int pageAfterF10 = -1;
    Script({Key(gui::VK_HOME), Key(gui::VK_F10), [&] {
                pageAfterF10 = BtnKeyboard::CurrentPage();
                EXPECT_TRUE(dlg.IsInLoop());
                Key(gui::VK_RETURN)();
            }});
    EXPECT_EQ(dlg.DoModal(), 1);
    EXPECT_EQ(pageAfterF10, 1);
    EXPECT_EQ(dlg.okCalls, 1);
}

TEST_F(MyDialogNewStyleTest, DisabledParentIsDisabledAgainAfterwards)
{
    main.Enable(false);
    ProbeDialog dlg;
    bool enabledInside = false;
    // DoModal enables the parent for as long as the loop runs, then puts back the state it found,
    // here disabled.
    Script({[&] {
        enabledInside = main.IsEnabled();
        dlg.EndDialog(1);
    }});
    EXPECT_EQ(dlg.DoModal(), 1);
    EXPECT_TRUE(enabledInside);
    EXPECT_FALSE(main.IsEnabled());
    main.Enable(true);
}

TEST_F(MyDialogNewStyleTest, DialogThatRefusesTheFocusLeavesItWhereItWas)
{
    gui::Window holder;
    ASSERT_TRUE(holder.Create(&main, {0, 0, 10, 10}, gui::WS_CHILD | gui::WS_VISIBLE, 9));
    // The focus must be on holder before DoModal starts, as that is the state a refusing dialog
    // has to leave alone.
    holder.SetFocus();
    ProbeDialog dlg;
    dlg.takeFocus = false;
    gui::Window* focusInside = nullptr;
    Script({[&] {
        focusInside = gui::Window::GetFocus();
        dlg.EndDialog(3);
    }});
    EXPECT_EQ(dlg.DoModal(), 3);
    EXPECT_EQ(focusInside, &holder);
}

TEST_F(MyDialogNewStyleTest, BlinksOnlyWithBothTimes)
{
    struct Case {
        const char* name;
        int on;
        unsigned off;
        std::vector<bool> visibleAt;  // at 0, 60, 120, 160 ms
    };
    // The second row repeats every 150 ms: shown from 0 to 100, hidden from 100 to 150. So 0 and
    // 60 are shown, 120 is hidden, and 160 is shown again, 10 ms into the next round.
    const Case cases[] = {
        {"no off time", 500, 0, {true, true, true, true}},
        {"100 on, 50 off", 100, 50, {true, true, false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProbeDialog dlg;
        dlg.SetBlink(c.on, c.off);
        std::vector<bool> seen;
        auto look = [&] { seen.push_back(dlg.IsVisible()); };
        // The clock moves only through Advance; the steps of 60, 60 and 40 ms add up to the looks
        // at 60, 120 and 160.
        Script({look, [&] { driver.Advance(60); }, look, [&] { driver.Advance(60); }, look,
                [&] { driver.Advance(40); }, look, [&] { dlg.EndDialog(1); }});
        EXPECT_EQ(dlg.DoModal(), 1);
        EXPECT_EQ(seen, c.visibleAt);
    }
}

TEST_F(MyDialogNewStyleTest, KeyMessagesOutsideTheKeyManagerAreSwallowedUnlessForAnEdit)
{
    ProbeDialog dlg;
    gui::EditControl edit;
    struct Case {
        const char* name;
        gui::UINT id;
        int vk;
        bool toEdit;
        bool swallowed;
    };
    // F13 and F24 pass through, as does the mouse. A letter is swallowed for the dialog but passes
    // when its target is an edit, which needs it for typing.
    const Case cases[] = {
        {"key manager F13", gui::WM_KEYDOWN, gui::VK_F13, false, false},
        {"key manager F24", gui::WM_SYSKEYDOWN, gui::VK_F24, false, false},
        {"letter", gui::WM_KEYDOWN, 'A', false, true},
        {"letter for an edit", gui::WM_KEYDOWN, 'A', true, false},
        {"character for an edit", gui::WM_CHAR, 'a', true, false},
        {"enter key-up", gui::WM_KEYUP, gui::VK_RETURN, false, true},
        {"mouse", gui::WM_MOUSEMOVE, 0, false, false},
    };
    Script({[&] {
        // Created inside the loop, because the dialog that is its parent has a window only while
        // DoModal runs.
        ASSERT_TRUE(edit.Create(&dlg, {0, 0, 50, 20}, gui::WS_CHILD | gui::WS_VISIBLE, 3));
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            gui::Msg msg;
            msg.id = c.id;
            msg.wParam = static_cast<gui::WPARAM>(c.vk);
            msg.target = c.toEdit ? edit.handle() : dlg.handle();
            // The message is handed over directly instead of through the loop; true means
            // swallowed, so it would not be dispatched.
            EXPECT_EQ(dlg.PreTranslateMessage(msg), c.swallowed);
        }
        EXPECT_TRUE(dlg.IsInLoop());
        dlg.EndDialog(1);
    }});
    EXPECT_EQ(dlg.DoModal(), 1);
}

TEST_F(MyDialogNewStyleTest, EndDialogOutsideTheLoopDoesNothing)
{
    ProbeDialog dlg;
    // The 1 given here must not be remembered: the run below answers 2, from its own Escape.
    dlg.EndDialog(1);
    Script({Key(gui::VK_ESCAPE)});
    EXPECT_EQ(dlg.DoModal(), 2);
    // The same object runs again.
    Script({Key(gui::VK_RETURN)});
    EXPECT_EQ(dlg.DoModal(), 1);
}

TEST_F(MyDialogNewStyleTest, DialogDestroyedInsideItsLoopEndsWithTwoAndRestoresTheKeys)
{
    ProbeDialog dlg;
    // No key and no EndDialog here: losing its window has to end the loop, and the saved key map
    // and the main window's close command must still be put back.
    Script({[&] { dlg.DestroyWindow(); }});
    EXPECT_EQ(dlg.DoModal(), 2);
    EXPECT_EQ(FnKeyBar::SavedCount(), 0);
    EXPECT_TRUE(main.CloseCommandEnabled());
}

TEST(MyDialogHeadlessTest, WithoutASessionDoModalAnswersTwoAtOnce)
{
    gui::Ui::Start(std::make_unique<gui::HeadlessBackend>(gui::Size{640, 480}, false), std::make_unique<gui::FakeClock>());
    gui::TopWindow top;
    ASSERT_TRUE(top.CreateTop({0, 0, 640, 480}, gui::WS_VISIBLE, L"main"));
    MyDialog dlg;
    // No script is queued, so a loop entered here would have nothing to end it; DoModal must
    // return without starting one.
    EXPECT_EQ(dlg.DoModal(), 2);
    EXPECT_FALSE(dlg.IsLive());
    // The window goes first, while the Ui it was created under is still running.
    top.DestroyWindow();
    gui::Ui::Stop();
}

}  // namespace
