/*
 * Clicks the on-screen keyboard with injected mouse input on a fake clock and checks its layout,
 * its popup and what reaches the focused window. The fixture shows the keyboard, turns a key's
 * centre into a screen point and runs the message loop after each mouse event; an edit field or a
 * Recorder then holds the result. Lookups search just the current key list, so a key must be
 * looked up again after shift or symbol mode changes. The keyboard texts and the touchscreen flag
 * are global, so the fixture puts both back after each test.
 */
#include "widgets/MyOsk2.hpp"

#include "KeyBarFixture.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "platform/gui/Controls.hpp"
#include "text/TextCatalogue.hpp"
#include "widgets/GdiResourceSet.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace widgets;

namespace {

// Records the key and character messages that reach it, with the time of the fake clock.
class Recorder : public gui::Window {
public:
    struct Entry {
        gui::UINT id;
        gui::WPARAM code;
        std::uint32_t time;
        // Lets whole vectors of entries be compared with one EXPECT_EQ, times included.
        friend bool operator==(const Entry&, const Entry&) = default;
    };
    std::vector<Entry> got;

    gui::LRESULT WindowProc(const gui::Msg& msg) override
    {
        if (msg.id == gui::WM_KEYDOWN || msg.id == gui::WM_KEYUP || msg.id == gui::WM_CHAR) {
            got.push_back({msg.id, msg.wParam, gui::Ui::Get()->Now()});
        }
        return gui::Window::WindowProc(msg);
    }
};

std::ostream& operator<<(std::ostream& out, const Recorder::Entry& e)
{
    return out << (e.id == gui::WM_KEYDOWN ? "down " : e.id == gui::WM_KEYUP ? "up " : "char ") << e.code << " at "
               << e.time;
}

class OskFixture : public keytest::MainWindowFixture {
protected:
    explicit OskFixture(int style = 2) : MainWindowFixture(style) {}

    void SetUp() override
    {
        MainWindowFixture::SetUp();
        // Saved before the first ASSERT of this method, because googletest runs TearDown after a
        // failed SetUp too and would otherwise write back a value that was never read.
        m_touch = globals.enableTouchscreen;
        globals.enableTouchscreen = true;
        ASSERT_TRUE(edit.Create(&main, {300, 100, 700, 130}, gui::WS_CHILD | gui::WS_VISIBLE, 7));
        ASSERT_TRUE(edit.SetFocus());
        driver.RunUntilIdle();
    }
    void TearDown() override
    {
        HideOnScreenKeyboard();
        texts::Keyboard.ResetToDefaults();
        globals.enableTouchscreen = m_touch;
        MainWindowFixture::TearDown();
    }

    // The flags take effect only when no keyboard is up, because a second request is ignored; hide
    // the old one first to get another layout. The reference belongs to that one keyboard and must
    // not be used after HideOnScreenKeyboard.
    MyOsk2& Shown(bool numeric = false, bool enterOnRelease = true, bool colonKey = false)
    {
        ShowOnScreenKeyboardFor(numeric, enterOnRelease, colonKey);
        driver.RunUntilIdle();
        MyOsk2* osk = GetOnScreenKeyboard();
        EXPECT_NE(osk, nullptr);
        return *osk;
    }
    // The key of the shown list that types or sends this, in surface pixels.
    static const MyOskKey* FindKey(const MyOsk2& osk, std::wstring_view symbols, int code = 0)
    {
        // The match is by prefix and case: L"2" finds the key whose symbols go on with its
        // superscript and subscript, and L"q" finds nothing while the upper list is shown. An
        // empty text would be a prefix of everything, so it turns the symbol search off, as code 0
        // does for code keys.
        for (const auto& key : osk.Keys(osk.CurrentList())) {
            const auto* s = dynamic_cast<const MyOskSymbolsKey*>(key.get());
            const auto* c = dynamic_cast<const MyOskCodeKey*>(key.get());
            if ((s && !symbols.empty() && s->symbols.starts_with(symbols)) || (c && code != 0 && c->code == code)) {
                return key.get();
            }
        }
        return nullptr;
    }
    template <class Kind> static const MyOskKey* FindKind(const MyOsk2& osk)
    {
        for (const auto& key : osk.Keys(osk.CurrentList())) {
            if (dynamic_cast<const Kind*>(key.get())) {
                return key.get();
            }
        }
        return nullptr;
    }
    gui::Point At(const MyOsk2& osk, const MyOskKey* key)
    {
        EXPECT_NE(key, nullptr);
        const gui::Rect s = osk.SurfaceRect();
        // Key rectangles count from the corner of the keyboard surface, input events from the
        // corner of the screen. A key at 10..90 by 0..60 on a surface at {0, 360} is hit at {50,
        // 390}.
        return {s.left + (key->rect.left + key->rect.right) / 2, s.top + (key->rect.top + key->rect.bottom) / 2};
    }
    void Mouse(gui::InputEvent::Kind kind, gui::Point p)
    {
        gui::InputEvent e;
        e.kind = kind;
        e.pt = p;
        driver.ui().InjectInput(e);
        // Handles each event before the next is injected. The hold test expects a key-down at
        // exactly the time read before the press, so this must not move the fake clock.
        driver.RunUntilIdle();
    }
    void Tap(const MyOsk2& osk, const MyOskKey* key)
    {
        const gui::Point p = At(osk, key);
        Mouse(gui::InputEvent::Kind::MouseDown, p);
        Mouse(gui::InputEvent::Kind::MouseUp, p);
        // Far apart in time, so taps never pair into double clicks.
        driver.Advance(1000);
    }
    void TapSymbol(const MyOsk2& osk, std::wstring_view symbols) { Tap(osk, FindKey(osk, symbols)); }

    gui::EditControl edit;

private:
    bool m_touch = true;
};

class MyOsk2Test : public OskFixture {};

// Widths are in key units, 100 for a letter key. With W3 as the width of the pieces in row 3, row
// 1 of the letters is 10 * 100 plus 100 for back, row 3 is W3 + 200, and row 4 is 500 plus a space
// bar of W3 - 300 that stops at 0. So W3 = 500 gives 700 and 700, and W3 = 200 gives 400 and 500.
// Symbol rows are 1100 plus a filler of W3 - 900, or 0.
TEST_F(MyOsk2Test, RowWidthsOfTheLayouts)
{
    struct Case {
        const char* name;
        std::wstring lower3;    // empty: the English default
        std::wstring lower1;
        std::vector<int> letters;
        std::vector<int> symbols;
    };
    // English: 10 pieces in rows 1 and 3 (python's str.split), 10 in row 2 after the half-key
    // indent, so W3 = 1000.
    const Case cases[] = {
        {"English", L"", L"", {1100, 1150, 1200, 1200}, {1200, 1200, 1200, 1200}},
        {"doubled spaces make no keys", L"", L"q  w   e r t y u i o p  ", {1100, 1150, 1200, 1200},
         {1200, 1200, 1200, 1200}},
        {"eleven pieces in row 3", L"z x c v b n m , . ? !", L"", {1100, 1150, 1300, 1300}, {1300, 1300, 1300, 1300}},
        // W3 = 500: the symbol fillers (W3 - 900) are 0, the space bar is 200 wide.
        {"five pieces in row 3", L"z x c v b", L"", {1100, 1150, 700, 700}, {1100, 1100, 1100, 1100}},
        // W3 = 200: the space bar (W3 - 300) is 0 as well.
        {"two pieces in row 3", L"z x", L"", {1100, 1150, 400, 500}, {1100, 1100, 1100, 1100}},
        {"empty row 1 keeps its back key", L"", L" ", {100, 1150, 1200, 1200}, {1200, 1200, 1200, 1200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        texts::Keyboard.ResetToDefaults();
        if (!c.lower3.empty()) {
            texts::Keyboard.Rows[2] = c.lower3;
        }
        if (!c.lower1.empty()) {
            texts::Keyboard.Rows[0] = c.lower1;
        }
        // Built only after the texts are set, because its key lists come from them.
        const MyOsk2 osk(false, false);
        EXPECT_EQ(MyOskRowWidths(osk.Keys(MyOsk2::LOWER)), c.letters);
        EXPECT_EQ(MyOskRowWidths(osk.Keys(MyOsk2::SYMBOLS)), c.symbols);
        for (const auto& key : osk.Keys(MyOsk2::SYMBOLS)) {
            EXPECT_GE(key->width, 0);
        }
        EXPECT_EQ(osk.CurrentList(), MyOsk2::LOWER);
        EXPECT_EQ(osk.ShiftState(), 0);
        EXPECT_EQ(osk.SymbolMode(), 0);
    }
    texts::Keyboard.ResetToDefaults();
    // A keypad has just the symbols list, so it starts in symbol mode, and its four rows are
    // equally wide.
    const MyOsk2 keypad(true, false);
    EXPECT_EQ(MyOskRowWidths(keypad.Keys(MyOsk2::SYMBOLS)), (std::vector<int>{400, 400, 400, 400}));
    EXPECT_TRUE(keypad.Keys(MyOsk2::LOWER).empty());
    EXPECT_TRUE(keypad.Keys(MyOsk2::UPPER).empty());
    EXPECT_EQ(keypad.CurrentList(), MyOsk2::SYMBOLS);
    EXPECT_EQ(keypad.SymbolMode(), 1);
}

TEST_F(MyOsk2Test, DocksOverTheScreenAreaWithOneFittedFont)
{
    MyOsk2& osk = Shown();
    const gui::Rect area = GetGuiMetrics().contentArea;
    // The height is two fifths of the bottom coordinate of the area, not of its height: a bottom
    // of 600 gives 240, so the top is at 360.
    EXPECT_EQ(osk.NormalRect(), (gui::Rect{area.left, area.bottom - 2 * area.bottom / 5, area.right, area.bottom}));
    EXPECT_EQ(main.FirstChild(), &osk);
    // Taking the focus would cut the keyboard off from the edit it types into.
    EXPECT_FALSE(osk.HasFocus());

    const int cx = osk.ClientRect().Width();
    const int rowHeight = osk.ClientRect().Height() / 4;
    const FontSet& fonts = GetGdiResourceSet().guiFontSet;
    ASSERT_GE(osk.FontIndex(), 0);
    EXPECT_EQ(osk.KeyFont(), fonts[osk.FontIndex()]);
    // With the last font of the set there is no larger one to try, so the check counts as passed
    // from the start; this also keeps the index FontIndex() + 1 below inside the set.
    bool tightAbove = osk.FontIndex() == FontSet::COUNT - 1;
    for (const MyOsk2::List list : {MyOsk2::LOWER, MyOsk2::UPPER, MyOsk2::SYMBOLS}) {
        const MyOskKeyList& keys = osk.Keys(list);
        for (std::size_t i = 0; i < keys.size(); ++i) {
            const MyOskKey& key = *keys[i];
            if (key.IsRowEnd()) {
                continue;
            }
            EXPECT_EQ(key.rect.Height(), rowHeight);
            // Reading i + 1 relies on every row, the last one too, closing with a row-end entry.
            if (keys[i + 1]->IsRowEnd()) {
                EXPECT_EQ(key.rect.right, cx) << "list " << list << " key " << i;
            }
            std::vector<std::wstring> texts;
            if (const auto* s = dynamic_cast<const MyOskSymbolsKey*>(&key)) {
                for (const wchar_t ch : s->symbols) {
                    texts.emplace_back(1, ch);
                }
            } else if (const auto* c = dynamic_cast<const MyOskCodeKey*>(&key)) {
                texts.push_back(c->label);
            } else if (dynamic_cast<const MyOskShiftKey*>(&key)) {
                texts = {texts::Keyboard.Shift, texts::Keyboard.Caps};
            } else if (dynamic_cast<const MyOskNumKey*>(&key)) {
                texts = {texts::Keyboard.Symbols};
            }
            for (const std::wstring& text : texts) {
                if (text.empty()) {
                    continue;
                }
                const gui::Size size = DrawTextMeasureWithFont(osk.KeyFont(), text);
                EXPECT_LE(size.cx, key.rect.Width()) << "list " << list << " key " << i;
                EXPECT_LE(size.cy, key.rect.Height());
                if (!tightAbove) {
                    const gui::Size bigger = DrawTextMeasureWithFont(fonts[osk.FontIndex() + 1], text);
                    // One label that overflows in the next font, in width or height, is enough to
                    // prove that the chosen font is the largest.
                    tightAbove = bigger.cx > key.rect.Width() || bigger.cy > key.rect.Height();
                }
            }
        }
    }
    // The largest font of the set in which every label fits.
    EXPECT_TRUE(tightAbove) << "font " << osk.FontIndex();
}

TEST_F(MyOsk2Test, KeysTypeIntoTheFocusedEditWithShift)
{
    MyOsk2& osk = Shown();
    TapSymbol(osk, L"q");
    EXPECT_EQ(osk.CurrentList(), MyOsk2::LOWER);
    // Once: the next symbol only comes from the upper list.
    Tap(osk, FindKind<MyOskShiftKey>(osk));
    // Shift steps 0, 1, 2 and back to 0 with each tap; 1 ends with the next symbol, 2 stays.
    EXPECT_EQ(osk.ShiftState(), 1);
    EXPECT_EQ(osk.CurrentList(), MyOsk2::UPPER);
    TapSymbol(osk, L"W");
    EXPECT_EQ(osk.ShiftState(), 0);
    EXPECT_EQ(osk.CurrentList(), MyOsk2::LOWER);
    TapSymbol(osk, L"e");
    // Twice: locked, labelled Caps, for every symbol until the third tap.
    Tap(osk, FindKind<MyOskShiftKey>(osk));
    Tap(osk, FindKind<MyOskShiftKey>(osk));
    EXPECT_EQ(osk.ShiftState(), 2);
    TapSymbol(osk, L"R");
    TapSymbol(osk, L"T");
    EXPECT_EQ(osk.CurrentList(), MyOsk2::UPPER);
    Tap(osk, FindKey(osk, {}, gui::VK_SPACE));
    Tap(osk, FindKind<MyOskShiftKey>(osk));
    EXPECT_EQ(osk.ShiftState(), 0);
    EXPECT_EQ(osk.CurrentList(), MyOsk2::LOWER);
    TapSymbol(osk, L"y");
    Tap(osk, FindKey(osk, {}, gui::VK_BACK));
    Tap(osk, FindKey(osk, {}, gui::VK_LEFT));
    TapSymbol(osk, L"u");
    // After the unlock the text is "qWeRT " with the space last. y is typed and erased by back,
    // left moves the caret before the space, and u goes in there.
    EXPECT_EQ(edit.Text(), L"qWeRTu ");
    EXPECT_EQ(gui::Window::GetFocus(), &edit);
}

TEST_F(MyOsk2Test, SymbolModeAndShift)
{
    MyOsk2& osk = Shown();
    Tap(osk, FindKind<MyOskShiftKey>(osk));
    Tap(osk, FindKind<MyOskShiftKey>(osk));
    Tap(osk, FindKind<MyOskNumKey>(osk));
    EXPECT_EQ(osk.CurrentList(), MyOsk2::SYMBOLS);
    EXPECT_EQ(osk.SymbolMode(), 1);
    // The symbols list has no shift key; typing there leaves shift alone.
    EXPECT_EQ(FindKind<MyOskShiftKey>(osk), nullptr);
    TapSymbol(osk, L"%");
    EXPECT_EQ(osk.ShiftState(), 2);
    // Leaving symbol mode with shift locked shows the upper list again.
    Tap(osk, FindKind<MyOskNumKey>(osk));
    EXPECT_EQ(osk.CurrentList(), MyOsk2::UPPER);
    EXPECT_EQ(osk.SymbolMode(), 0);
    // A shift press in symbol mode changes nothing.
    osk.SetMode(1, 1);
    osk.AdvanceShift();
    EXPECT_EQ(osk.ShiftState(), 1);
    EXPECT_EQ(osk.CurrentList(), MyOsk2::SYMBOLS);
    // Values outside the known states fall back to 0 for both, which brings the lower list back.
    osk.SetMode(7, 5);
    EXPECT_EQ(osk.ShiftState(), 0);
    EXPECT_EQ(osk.SymbolMode(), 0);
    EXPECT_EQ(osk.CurrentList(), MyOsk2::LOWER);
    EXPECT_EQ(edit.Text(), L"%");
}

// Holds a code key for the time and records what the focus window got.
struct HoldCase {
    const char* name;
    bool numeric;
    bool enterOnRelease;
    int code;
    std::uint32_t holdMs;
    std::vector<std::uint32_t> downsAt;  // ms after the press
    // Also ms after the press; it equals holdMs in all cases, since the key-up comes with the
    // mouse release.
    std::uint32_t upAt;
};

TEST_F(MyOsk2Test, HeldCodeKeysRepeatOrWaitForTheRelease)
{
    // A repeating key goes down at the press, again after 500 ms and then every 90 ms: 500, 590,
    // 680 and 770 within a hold of 800, as the next would be at 860. A hold of 600 ends before
    // 680, so enter at once gives three downs. A key that waits for the release sends down and up
    // together at the end, however long it is held.
    const HoldCase cases[] = {
        {"back repeats", false, true, gui::VK_BACK, 800, {0, 500, 590, 680, 770}, 800},
        {"back, short press", false, true, gui::VK_BACK, 100, {0}, 100},
        {"enter on release", false, true, gui::VK_RETURN, 800, {800}, 800},
        {"esc on release", true, true, gui::VK_ESCAPE, 1200, {1200}, 1200},
        {"enter at once", true, false, gui::VK_RETURN, 600, {0, 500, 590}, 600},
    };
    Recorder recorder;
    ASSERT_TRUE(recorder.Create(&main, {0, 0, 50, 50}, gui::WS_CHILD | gui::WS_VISIBLE, 9));
    for (const HoldCase& c : cases) {
        SCOPED_TRACE(c.name);
        HideOnScreenKeyboard();
        MyOsk2& osk = Shown(c.numeric, c.enterOnRelease);
        ASSERT_TRUE(recorder.SetFocus());
        recorder.got.clear();
        const gui::Point p = At(osk, FindKey(osk, {}, c.code));
        const std::uint32_t t0 = Now();
        Mouse(gui::InputEvent::Kind::MouseDown, p);
        driver.Advance(c.holdMs);
        Mouse(gui::InputEvent::Kind::MouseUp, p);
        // A repeat timer that outlived the release would add key-downs in this second and break
        // the comparison.
        driver.Advance(1000);
        std::vector<Recorder::Entry> expected;
        for (const std::uint32_t at : c.downsAt) {
            expected.push_back({gui::WM_KEYDOWN, static_cast<gui::WPARAM>(c.code), t0 + at});
        }
        expected.push_back({gui::WM_KEYUP, static_cast<gui::WPARAM>(c.code), t0 + c.upAt});
        std::vector<Recorder::Entry> keys;
        std::size_t chars = 0;
        // Characters are taken out first, because they stand between the key messages and would
        // spoil the comparison in order. For these three keys the character code equals the
        // virtual key code: 8, 13 and 27.
        for (const Recorder::Entry& e : recorder.got) {
            if (e.id == gui::WM_CHAR) {
                // The layer turns each key-down of Back, Enter and Esc into its character.
                EXPECT_EQ(e.code, static_cast<gui::WPARAM>(c.code));
                ++chars;
            } else {
                keys.push_back(e);
            }
        }
        EXPECT_EQ(keys, expected);
        EXPECT_EQ(chars, c.downsAt.size());
        EXPECT_EQ(osk.HeldKey(), nullptr);
        EXPECT_EQ(gui::Window::GetCapture(), nullptr);
    }
}

TEST_F(MyOsk2Test, SlidingOffAKeyStillReleasesIt)
{
    MyOsk2& osk = Shown();
    const gui::Point p = At(osk, FindKey(osk, L"a"));
    Mouse(gui::InputEvent::Kind::MouseDown, p);
    // The point is far above the keyboard, so the move and the release reach it only through the
    // mouse capture taken at the press.
    Mouse(gui::InputEvent::Kind::MouseMove, {5, 5});
    Mouse(gui::InputEvent::Kind::MouseUp, {5, 5});
    EXPECT_EQ(edit.Text(), L"a");
    EXPECT_EQ(osk.HeldKey(), nullptr);
}

TEST_F(MyOsk2Test, HeldDigitOffersSuperscriptAboveAndSubscriptAboveRight)
{
    MyOsk2& osk = Shown();
    Tap(osk, FindKind<MyOskNumKey>(osk));
    const MyOskKey* two = FindKey(osk, L"2");
    ASSERT_NE(two, nullptr);
    const gui::Point p = At(osk, two);
    Mouse(gui::InputEvent::Kind::MouseDown, p);
    driver.Advance(499);
    EXPECT_EQ(osk.Popup(), nullptr);
    driver.Advance(1);
    MyOskPopup* popup = osk.Popup();
    ASSERT_NE(popup, nullptr);
    ASSERT_EQ(popup->Cells().size(), 3u);
    EXPECT_EQ(popup->Highlighted(), 0);
    const gui::Rect key = osk.ClientToScreen(two->rect);
    // Cells repeat the key's size with a gap of 10 pixels. For a key 80 wide and 60 high, dx is 90
    // and dy is 70.
    const int dx = key.Width() + 10;
    const int dy = key.Height() + 10;
    const gui::Rect origin = popup->WindowRect();
    const std::vector<MyOskPopup::Cell> expected = {
        {L'2', key}, {L'\u00B2', key.Offset(0, -dy)}, {L'\u2082', key.Offset(dx, -dy)}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(popup->Cells()[i].character, expected[i].character);
        // Cell rectangles count from the popup's corner, so its screen origin is added before they
        // are compared.
        EXPECT_EQ(popup->Cells()[i].rect.Offset(origin.left, origin.top), expected[i].rect) << i;
    }
    // These two rectangles reach the outer edges of all three cells. With a key at {100, 400, 180,
    // 460} they join to {100, 330, 270, 460}, and the margin of 10 makes {90, 320, 280, 470}.
    EXPECT_EQ(popup->ScreenRect(), gui::Union(key.Offset(0, -dy), key.Offset(dx, 0)).Inflate(10, 10));

    // Onto the subscript, lift there.
    const gui::Point sub{p.x + dx, p.y - dy};
    Mouse(gui::InputEvent::Kind::MouseMove, sub);
    EXPECT_EQ(popup->Highlighted(), 2);
    Mouse(gui::InputEvent::Kind::MouseUp, sub);
    EXPECT_EQ(osk.Popup(), nullptr);
    EXPECT_EQ(osk.HeldKey(), nullptr);
    // Just the subscript: the digit itself must not have been typed at the press.
    EXPECT_EQ(edit.Text(), L"\u2082");
    EXPECT_EQ(gui::Window::GetCapture(), nullptr);

    // Lifting outside every cell types nothing.
    Mouse(gui::InputEvent::Kind::MouseDown, p);
    driver.Advance(500);
    ASSERT_NE(osk.Popup(), nullptr);
    Mouse(gui::InputEvent::Kind::MouseMove, {p.x, p.y + 2 * dy});
    Mouse(gui::InputEvent::Kind::MouseUp, {p.x, p.y + 2 * dy});
    EXPECT_EQ(osk.Popup(), nullptr);
    EXPECT_EQ(edit.Text(), L"\u2082");
}

TEST_F(MyOsk2Test, OneCharacterKeyPopupTypesOnceAndEndsOneShotShift)
{
    MyOsk2& osk = Shown();
    Tap(osk, FindKind<MyOskShiftKey>(osk));
    const gui::Point p = At(osk, FindKey(osk, L"F"));
    Mouse(gui::InputEvent::Kind::MouseDown, p);
    driver.Advance(500);
    ASSERT_NE(osk.Popup(), nullptr);
    EXPECT_EQ(osk.Popup()->Cells().size(), 1u);
    // A repeating code key such as back would have sent more by now; a symbol key types once,
    // however long it is held.
    driver.Advance(2000);
    Mouse(gui::InputEvent::Kind::MouseUp, p);
    driver.Advance(1000);
    EXPECT_EQ(edit.Text(), L"F");
    EXPECT_EQ(osk.CurrentList(), MyOsk2::LOWER);
    EXPECT_EQ(osk.Popup(), nullptr);
}

TEST_F(MyOsk2Test, DoubleClickPressesTwice)
{
    MyOsk2& osk = Shown();
    const gui::Point p = At(osk, FindKey(osk, L"g"));
    Mouse(gui::InputEvent::Kind::MouseDown, p);
    Mouse(gui::InputEvent::Kind::MouseUp, p);
    // No time passes between the presses, so the second one counts as a double click, which Tap
    // avoids by waiting 1000 ms. If the keyboard did not take it as a press, one g would be lost.
    Mouse(gui::InputEvent::Kind::MouseDown, p);
    Mouse(gui::InputEvent::Kind::MouseUp, p);
    EXPECT_EQ(edit.Text(), L"gg");
}

TEST_F(MyOsk2Test, KeypadLayoutsAndSecondShowIgnored)
{
    MyOsk2& osk = Shown(true, true, true);
    EXPECT_NE(FindKey(osk, L":"), nullptr);
    // The search is by prefix, so this also rules out the L"-e" key of the keypad without a colon
    // key.
    EXPECT_EQ(FindKey(osk, L"-"), nullptr);
    TapSymbol(osk, L"7");
    TapSymbol(osk, L":");
    TapSymbol(osk, L"0");
    // A second request keeps the keyboard with its layout and flags.
    ShowOnScreenKeyboard(false, false);
    EXPECT_EQ(GetOnScreenKeyboard(), &osk);
    EXPECT_TRUE(osk.EnterOnRelease());
    EXPECT_EQ(osk.CurrentList(), MyOsk2::SYMBOLS);
    EXPECT_EQ(edit.Text(), L"7:0");

    HideOnScreenKeyboard();
    MyOsk2& plain = Shown(true, false, false);
    EXPECT_NE(FindKey(plain, L"-e"), nullptr);
    EXPECT_FALSE(plain.EnterOnRelease());
    // Esc waits for the release even with enterOnRelease false; that flag governs Enter, not Esc.
    EXPECT_TRUE(plain.EscOnRelease());
}

TEST_F(MyOsk2Test, HideWithAnOpenPopupRemovesBothAndRepaints)
{
    MyOsk2& osk = Shown();
    const gui::Rect covered = osk.SurfaceRect();
    Mouse(gui::InputEvent::Kind::MouseDown, At(osk, FindKey(osk, L"e")));
    driver.Advance(500);
    ASSERT_NE(osk.Popup(), nullptr);
    // Kept as a handle, because the popup object itself may not be touched once the keyboard is
    // hidden.
    const gui::Handle popup = osk.Popup()->handle();
    HideOnScreenKeyboard();
    EXPECT_EQ(GetOnScreenKeyboard(), nullptr);
    EXPECT_EQ(gui::Window::FromHandle(popup), nullptr);
    EXPECT_EQ(gui::Window::GetCapture(), nullptr);
    // The area is the main window's again at once.
    EXPECT_EQ(driver.ui().Screen().Pixel(covered.left + 3, covered.bottom - 3), GetSkin().mainScreenColour);
    // The release of the held key arrives after the keyboard is gone and must type nothing.
    Mouse(gui::InputEvent::Kind::MouseUp, {covered.left + 3, covered.bottom - 3});
    EXPECT_EQ(edit.Text(), L"");
}

TEST_F(MyOsk2Test, TouchscreenOffShowsNothing)
{
    globals.enableTouchscreen = false;
    ShowOnScreenKeyboard(false, true);
    EXPECT_EQ(GetOnScreenKeyboard(), nullptr);
    HideOnScreenKeyboard();
    EXPECT_EQ(GetOnScreenKeyboard(), nullptr);
}

// The picture of one text drawn black on white in the font, centred in a 60 x 60 box.
std::vector<gui::COLORREF> OskPicture(const gui::Font& font, std::wstring_view text)
{
    gui::MemoryDc dc(gui::Bitmap::Create(60, 60));
    dc.FillRect({0, 0, 60, 60}, gui::Brush::Solid(gui::Rgb(255, 255, 255)));
    dc.Select(font);
    dc.SetBkMode(gui::TRANSPARENT);
    gui::Rect r{0, 0, 60, 60};
    dc.DrawText(text, r, gui::DT_CENTER | gui::DT_VCENTER | gui::DT_SINGLELINE | gui::DT_NOPREFIX);
    std::vector<gui::COLORREF> pixels;
    for (int y = 0; y < 60; ++y) {
        for (int x = 0; x < 60; ++x) {
            pixels.push_back(dc.Target().Pixel(x, y));
        }
    }
    return pixels;
}

TEST_F(MyOsk2Test, SpecialKeyGlyphsAreDrawnNotBoxes)
{
    const gui::Font& font = GetGdiResourceSet().guiFontSet[12];
    // A code point no face has: drawn as the missing-glyph box.
    const std::vector<gui::COLORREF> box = OskPicture(font, L"\U0010FFFD");
    const std::vector<gui::COLORREF> blank = OskPicture(font, L"");
    // If the font drew nothing for a missing glyph, the comparison with the box below would add
    // nothing to the one with blank.
    ASSERT_NE(box, blank);
    for (const std::wstring* label : {&texts::Keyboard.Enter, &texts::Keyboard.Esc, &texts::Keyboard.Back,
                                      &texts::Keyboard.Shift, &texts::Keyboard.Caps}) {
        const std::vector<gui::COLORREF> picture = OskPicture(font, *label);
        EXPECT_NE(picture, box) << static_cast<int>(label->front());
        EXPECT_NE(picture, blank) << static_cast<int>(label->front());
    }
}

TEST_F(MyOsk2Test, ScreenWithUpperListAndPopup)
{
    MyOsk2& osk = Shown();
    Tap(osk, FindKind<MyOskShiftKey>(osk));
    Mouse(gui::InputEvent::Kind::MouseDown, At(osk, FindKey(osk, L"E")));
    driver.Advance(500);
    ASSERT_NE(osk.Popup(), nullptr);
    driver.RunUntilIdle();
    keytest::ExpectScreenMatchesReference(driver, "osk_upper_popup.png");
}

class MyOsk2OldStyleTest : public OskFixture {
protected:
    MyOsk2OldStyleTest() : OskFixture(1) {}
};

TEST_F(MyOsk2OldStyleTest, ShowsNothing)
{
    ShowOnScreenKeyboardFor(true, true, false);
    EXPECT_EQ(GetOnScreenKeyboard(), nullptr);
    // The edit is still first among the children, where a shown keyboard would stand.
    EXPECT_EQ(main.FirstChild(), &edit);
}

}  // namespace
