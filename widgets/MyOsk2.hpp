#pragma once

#include "platform/gui/Dc.hpp"
#include "platform/gui/Window.hpp"
#include "widgets/GdiResourceSet.hpp"

#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The on-screen keyboard (new style, touch screens): never focused, it posts WM_CHAR and key-down/up
// pairs to the focus window of the moment. It owns its three key lists, built from the "Keyboard"
// texts, and the popup of alternatives of a held key; at most one exists (Show/HideOnScreenKeyboard).
namespace widgets {

class MyOsk2;

// One key: a plain object owned by a key list, not a window. width is in hundredths of a standard
// key; rect is in the keyboard's client coordinates, all zero until the first resize.
class MyOskKey {
public:
    explicit MyOskKey(int keyWidth = 100) : width(keyWidth) {}
    virtual ~MyOskKey() = default;
    MyOskKey(const MyOskKey&) = delete;
    MyOskKey& operator=(const MyOskKey&) = delete;

    virtual bool IsRowEnd() const { return false; }
    virtual void Press(MyOsk2& osk) { (void)osk; }
    virtual void Release(MyOsk2& osk) { (void)osk; }
    // Timer 1 of the keyboard fired while this key is held.
    virtual void Hold(MyOsk2& osk) { (void)osk; }
    virtual bool IsDown(const MyOsk2& osk) const { (void)osk; return false; }
    // Lowers index until every text of the key fits its rectangle.
    virtual void FitFont(gui::Dc& dc, const FontSet& fonts, int& index) const { (void)dc, (void)fonts, (void)index; }
    virtual void Draw(gui::Dc& dc, const MyOsk2& osk) const { (void)dc, (void)osk; }

    int width;
    gui::Rect rect;

protected:
    // The face of every key: the fill by its state, the frame, the text centred on one line.
    void DrawFace(gui::Dc& dc, const MyOsk2& osk, std::wstring_view text) const;
    void FitTexts(gui::Dc& dc, const FontSet& fonts, int& index, std::initializer_list<std::wstring_view> texts) const;
};

// Types its first character; the others are offered by the hold popup.
class MyOskSymbolsKey : public MyOskKey {
public:
    explicit MyOskSymbolsKey(std::wstring keySymbols, int keyWidth = 100);
    void Press(MyOsk2& osk) override;
    void Release(MyOsk2& osk) override;
    void Hold(MyOsk2& osk) override;
    bool IsDown(const MyOsk2& osk) const override;
    void FitFont(gui::Dc& dc, const FontSet& fonts, int& index) const override;
    void Draw(gui::Dc& dc, const MyOsk2& osk) const override;
    // The first ASCII digit among the alternatives, drawn as a hint; 0 when there is none.
    wchar_t DigitHint() const;

    std::wstring symbols;
};

// Sends its virtual-key code as key-down and key-up; held, it repeats (500 ms, then 90 ms), unless
// it is Enter or Esc set to act on release.
class MyOskCodeKey : public MyOskKey {
public:
    MyOskCodeKey(int keyCode, std::wstring keyLabel, int keyWidth = 100);
    void Press(MyOsk2& osk) override;
    void Release(MyOsk2& osk) override;
    void Hold(MyOsk2& osk) override;
    bool IsDown(const MyOsk2& osk) const override;
    void FitFont(gui::Dc& dc, const FontSet& fonts, int& index) const override;
    void Draw(gui::Dc& dc, const MyOsk2& osk) const override;

    std::uint16_t code;
    std::wstring label;
};

// Steps shift off -> one-shot -> locked -> off in letter mode.
class MyOskShiftKey : public MyOskKey {
public:
    MyOskShiftKey(std::wstring shiftText, std::wstring capsText);
    void Press(MyOsk2& osk) override;
    void Release(MyOsk2& osk) override;
    bool IsDown(const MyOsk2& osk) const override;
    void FitFont(gui::Dc& dc, const FontSet& fonts, int& index) const override;
    void Draw(gui::Dc& dc, const MyOsk2& osk) const override;

private:
    std::wstring m_shiftText;
    std::wstring m_capsText;
};

// Switches between the letters and the symbols.
class MyOskNumKey : public MyOskKey {
public:
    explicit MyOskNumKey(std::wstring text);
    void Press(MyOsk2& osk) override;
    void Release(MyOsk2& osk) override;
    bool IsDown(const MyOsk2& osk) const override;
    void FitFont(gui::Dc& dc, const FontSet& fonts, int& index) const override;
    void Draw(gui::Dc& dc, const MyOsk2& osk) const override;

private:
    std::wstring m_text;
};

// A blank face that is never pressed (indents and fillers).
class MyOskEmptyKey : public MyOskKey {
public:
    explicit MyOskEmptyKey(int keyWidth) : MyOskKey(keyWidth) {}
    void Draw(gui::Dc& dc, const MyOsk2& osk) const override;
};

// Ends a row; draws nothing.
class MyOskRowSeparator : public MyOskKey {
public:
    MyOskRowSeparator() : MyOskKey(0) {}
    bool IsRowEnd() const override { return true; }
};

using MyOskKeyList = std::vector<std::unique_ptr<MyOskKey>>;

// The characters of a held symbols key laid out around it; lifting the finger on one types it.
// It holds the mouse capture from its creation, so the rest of the gesture comes here.
class MyOskPopup : public gui::Window {
public:
    struct Cell {
        wchar_t character = 0;
        gui::Rect rect;
    };

    // keyScreen: the held key's rectangle in screen pixels.
    MyOskPopup(MyOsk2& owner, std::wstring_view symbols, const gui::Rect& keyScreen);
    // The union of the cells inflated by 10 pixels, in screen pixels.
    const gui::Rect& ScreenRect() const { return m_screenRect; }
    const std::vector<Cell>& Cells() const { return m_cells; }
    // -1: none.
    int Highlighted() const { return m_highlighted; }

protected:
    int OnCreate() override;
    void OnMouseMove(gui::Point p) override;
    void OnLButtonUp(gui::Point p) override;
    void OnPaint(gui::PaintDc& paintDc) override;
    bool OnEraseBkgnd(gui::Dc& dc) override;

private:
    MyOsk2& m_owner;
    std::vector<Cell> m_cells;
    gui::Rect m_screenRect;
    int m_highlighted = -1;
};

// The cells of a popup for the symbols around a key (screen pixels): the first nine characters at
// positions 0 on the key, 1 above, 2 above right, then clockwise to 8 above left; a space leaves
// its position empty.
std::vector<MyOskPopup::Cell> MyOskPopupCells(std::wstring_view symbols, const gui::Rect& key);

class MyOsk2 : public gui::Window {
public:
    enum List { LOWER = 0, UPPER = 1, SYMBOLS = 2 };
    static constexpr gui::UINT HOLD_TIMER = 1;
    static constexpr gui::UINT HOLD_DELAY_MS = 500;
    static constexpr gui::UINT REPEAT_MS = 90;

    // Builds the key lists from the current "Keyboard" texts: the numeric keypad (symbols list
    // only; the key after 9 is ":" with colonKey, else "-e"), or the full keyboard.
    MyOsk2(bool numeric, bool colonKey);
    ~MyOsk2() override;

    // Shift state 0 off, 1 one-shot, 2 locked (3 and above: 0); symbol mode 0 letters, 1 symbols
    // (2 and above: 0). Shows the matching list.
    void SetMode(int shiftState, int symbolMode);
    int ShiftState() const { return m_shift; }
    int SymbolMode() const { return m_symbolMode; }
    List CurrentList() const { return m_current; }
    const MyOskKeyList& Keys(List list) const { return m_lists[list]; }
    bool EnterOnRelease() const { return m_enterOnRelease; }
    bool EscOnRelease() const { return m_escOnRelease; }
    void SetEnterOnRelease(bool on) { m_enterOnRelease = on; }
    void SetEscOnRelease(bool on) { m_escOnRelease = on; }
    // The font index the last layout chose (every label fits in it) and its font.
    int FontIndex() const { return m_fontIndex; }
    const gui::Font& KeyFont() const { return m_font; }
    MyOskPopup* Popup() const { return m_popup.get(); }
    MyOskKey* HeldKey() const { return m_held; }

    // Places every key of the three lists in a client area of cx x cy and fits the font; the
    // resize handler calls it.
    void LayoutKeys(int cx, int cy);

    // ---- used by the keys and the popup ----------------------------------------------------------
    void SetHeldKey(MyOskKey* key) { m_held = key; }
    bool IsDeferred(int code) const;
    // To the focus window of this moment; dropped when no window has the focus.
    void PostChar(wchar_t ch) const;
    void PostKey(gui::UINT message, int code) const;
    void StartHoldTimer(gui::UINT ms) { SetTimer(HOLD_TIMER, ms); }
    void StopHoldTimer() { KillTimer(HOLD_TIMER); }
    void AdvanceShift();
    void ToggleSymbolMode();
    void EndOneShotShift();
    void OpenPopup(const MyOskSymbolsKey& key);
    // The popup's gesture ended: it closed its window; the keyboard lets it go.
    void PopupClosed();

protected:
    void OnSize(int cx, int cy) override;
    void OnLButtonDown(gui::Point p) override;
    void OnLButtonUp(gui::Point p) override;
    void OnTimer(gui::UINT id) override;
    void OnPaint(gui::PaintDc& paintDc) override;
    bool OnEraseBkgnd(gui::Dc& dc) override;

private:
    void BuildNumeric(bool colonKey);
    void BuildFull();
    void ShowList(List list);

    MyOskKeyList m_lists[3];
    List m_current = LOWER;
    int m_shift = 0;
    int m_symbolMode = 0;
    int m_fontIndex = FontSet::COUNT - 1;
    gui::Font m_font;
    MyOskKey* m_held = nullptr;
    std::unique_ptr<MyOskPopup> m_popup;
    // A popup whose window closed inside its own handler; freed at the next chance.
    std::unique_ptr<MyOskPopup> m_closedPopup;
    bool m_enterOnRelease = true;
    bool m_escOnRelease = true;
};

// Sums of the key widths of each row of the list (hundredths of a standard key).
std::vector<int> MyOskRowWidths(const MyOskKeyList& list);
// Places the keys of the lists in a client area of cx x cy: the widest row fills the width, every
// row gets the same height, the last key of each row reaches the right edge.
void MyOskLayout(std::span<MyOskKeyList> lists, int cx, int cy);

// Shows the keyboard along the bottom of the screen area, when none is shown, the interface
// style is the new one and "enable touchscreen" is on; otherwise does nothing.
void ShowOnScreenKeyboard(bool numeric, bool enterOnRelease);
void ShowOnScreenKeyboardFor(bool numeric, bool enterOnRelease, bool colonKey);
// Ends the keyboard when one is shown; in every case repaints the main window at once.
void HideOnScreenKeyboard();
// The keyboard shown now, or null.
MyOsk2* GetOnScreenKeyboard();

}  // namespace widgets
