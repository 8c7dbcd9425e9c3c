/*
 * Shows a touch keyboard in the lower part of the main window and turns presses on it into
 * messages posted to the window that has the focus. The keys stand in up to three lists, one of
 * which is shown at a time, and shift and symbol modes choose between them. A button press finds
 * the key under the point and calls its Press; the hold timer then leads to Hold and the button's
 * release to Release, all working on the one held key that the keyboard remembers. Holding a
 * symbols key opens a popup, which takes over the mouse and reports back when it closes.
 */
#include "widgets/MyOsk2.hpp"

#include "instrument/InstrumentGlobals.hpp"
#include "text/TextCatalogue.hpp"
#include "widgets/DoubleBufPaintDC.hpp"
#include "widgets/GuiMetrics.hpp"
#include "widgets/WindowHelpers.hpp"

#include <algorithm>

namespace widgets {

namespace {

// DT_VCENTER works only together with DT_SINGLELINE, and DT_NOPREFIX lets a key show "&" itself
// instead of underlining the next character.
constexpr gui::UINT FACE_TEXT = gui::DT_CENTER | gui::DT_VCENTER | gui::DT_SINGLELINE | gui::DT_NOPREFIX;
// Font of the set in which a symbols key shows its digit hint, and its distance from the left edge.
constexpr int HINT_FONT = 5;
constexpr int HINT_INDENT = 5;

const gui::Brush& FaceBrush() { return GetGuiMetrics().colours.faceBrush; }
const gui::Brush& HighlightBrush() { return GetGuiMetrics().colours.cellHighlightBrushes[0]; }
const gui::Brush& FrameBrush() { return GetGuiMetrics().colours.blackBrush; }

void DrawKeyFace(gui::Dc& dc, const gui::Rect& rect, bool down, std::wstring_view text)
{
    dc.FillRect(rect, down ? HighlightBrush() : FaceBrush());
    dc.FrameRect(rect, FrameBrush());
    if (!text.empty()) {
        gui::Rect r = rect;
        dc.DrawText(text, r, FACE_TEXT);
    }
}

}  // namespace

// ---- keys --------------------------------------------------------------------------------------

void MyOskKey::DrawFace(gui::Dc& dc, const MyOsk2& osk, std::wstring_view text) const
{
    DrawKeyFace(dc, rect, IsDown(osk), text);
}

// The index runs through the texts: each fit starts from what the one before left, so the caller
// gets one index for all of them. Empty texts are passed over, so the blank space bar has no say
// in the font.
void MyOskKey::FitTexts(gui::Dc& dc, const FontSet& fonts, int& index,
                        std::initializer_list<std::wstring_view> texts) const
{
    for (std::wstring_view text : texts) {
        if (!text.empty()) {
            index = FitFontIndex(fonts, dc, rect.Width(), rect.Height(), text, index);
        }
    }
}

MyOskSymbolsKey::MyOskSymbolsKey(std::wstring keySymbols, int keyWidth) : MyOskKey(keyWidth), symbols(std::move(keySymbols))
{
}

// Posts nothing yet: a short tap sends its character on release, because a longer hold may open
// the popup for a different choice.
void MyOskSymbolsKey::Press(MyOsk2& osk)
{
    osk.SetHeldKey(this);
    osk.StartHoldTimer(MyOsk2::HOLD_DELAY_MS);
    osk.SetCapture();
    osk.Invalidate(false);
}

void MyOskSymbolsKey::Release(MyOsk2& osk)
{
    // A tap sends the first symbol; the others are reached through the popup. The clean-up below
    // also runs for a key without symbols.
    if (!symbols.empty()) {
        osk.PostChar(symbols.front());
    }
    osk.StopHoldTimer();
    gui::Window::ReleaseCapture();
    osk.SetHeldKey(nullptr);
    osk.EndOneShotShift();
    osk.Invalidate(false);
}

void MyOskSymbolsKey::Hold(MyOsk2& osk) { osk.OpenPopup(*this); }

// Compares the symbols, not the key objects, so two keys with the same symbols light up together.
bool MyOskSymbolsKey::IsDown(const MyOsk2& osk) const
{
    const auto* held = dynamic_cast<const MyOskSymbolsKey*>(osk.HeldKey());
    return held && held->symbols == symbols;
}

// Measures each symbol alone, and all of them, not just the one on the face: the popup draws the
// others in the same font, in cells as large as the key.
void MyOskSymbolsKey::FitFont(gui::Dc& dc, const FontSet& fonts, int& index) const
{
    for (const wchar_t c : symbols) {
        FitTexts(dc, fonts, index, {std::wstring_view(&c, 1)});
    }
}

// Starts at the second symbol because the first is already the face. "e3" gives '3', while "3"
// gives 0, meaning no hint. Superscript and subscript digits do not count.
wchar_t MyOskSymbolsKey::DigitHint() const
{
    for (std::size_t i = 1; i < symbols.size(); ++i) {
        if (symbols[i] >= L'0' && symbols[i] <= L'9') {
            return symbols[i];
        }
    }
    return 0;
}

void MyOskSymbolsKey::Draw(gui::Dc& dc, const MyOsk2& osk) const
{
    DrawFace(dc, osk, std::wstring_view(symbols).substr(0, 1));
    const wchar_t hint = DigitHint();
    if (hint == 0) {
        return;
    }
    // Keeps the font that was selected, to put it back below: the keys drawn after this one share
    // the device context and count on the key font.
    const gui::Font keyFont = dc.Select(GetFontClamped(GetGdiResourceSet().guiFontSet, HINT_FONT));
    gui::Rect r{rect.left + HINT_INDENT, rect.top, rect.right, rect.bottom};
    dc.DrawText(std::wstring_view(&hint, 1), r, gui::DT_SINGLELINE | gui::DT_NOPREFIX);
    dc.Select(keyFont);
}

MyOskCodeKey::MyOskCodeKey(int keyCode, std::wstring keyLabel, int keyWidth)
    : MyOskKey(keyWidth), code(static_cast<std::uint16_t>(keyCode)), label(std::move(keyLabel))
{
}

// An ordinary key goes down at once and starts the timer for its repeats. A deferred key does
// neither: it is marked as held and waits for Release.
void MyOskCodeKey::Press(MyOsk2& osk)
{
    osk.SetHeldKey(this);
    if (!osk.IsDeferred(code)) {
        osk.PostKey(gui::WM_KEYDOWN, code);
        osk.StartHoldTimer(MyOsk2::HOLD_DELAY_MS);
    }
    osk.SetCapture();
    osk.Invalidate(false);
}

// A deferred key gets its down and up here, one after the other, so the target sees a full stroke
// only once the finger lifts. Press and Release each ask IsDeferred, so its flags must not change
// while a key is held, or the stroke would have two downs or none.
void MyOskCodeKey::Release(MyOsk2& osk)
{
    if (osk.IsDeferred(code)) {
        osk.PostKey(gui::WM_KEYDOWN, code);
    }
    osk.PostKey(gui::WM_KEYUP, code);
    osk.StopHoldTimer();
    gui::Window::ReleaseCapture();
    osk.SetHeldKey(nullptr);
    osk.Invalidate(false);
}

// Repeats by posting another key-down without a key-up between, then starting the timer again: the
// first repeat comes after HOLD_DELAY_MS, the next ones at REPEAT_MS.
void MyOskCodeKey::Hold(MyOsk2& osk)
{
    if (!osk.IsDeferred(code)) {
        osk.PostKey(gui::WM_KEYDOWN, code);
        osk.StartHoldTimer(MyOsk2::REPEAT_MS);
    }
}

bool MyOskCodeKey::IsDown(const MyOsk2& osk) const
{
    const auto* held = dynamic_cast<const MyOskCodeKey*>(osk.HeldKey());
    return held && held->code == code;
}

void MyOskCodeKey::FitFont(gui::Dc& dc, const FontSet& fonts, int& index) const { FitTexts(dc, fonts, index, {label}); }

void MyOskCodeKey::Draw(gui::Dc& dc, const MyOsk2& osk) const { DrawFace(dc, osk, label); }

MyOskShiftKey::MyOskShiftKey(std::wstring shiftText, std::wstring capsText)
    : m_shiftText(std::move(shiftText)), m_capsText(std::move(capsText))
{
}

// Acts on the press and needs no timer. AdvanceShift may switch the list, so the held key can
// belong to a list that is no longer shown; the pointer stays good because switching does not
// rebuild the lists.
void MyOskShiftKey::Press(MyOsk2& osk)
{
    osk.SetHeldKey(this);
    osk.AdvanceShift();
    osk.SetCapture();
    osk.Invalidate(false);
}

void MyOskShiftKey::Release(MyOsk2& osk)
{
    osk.SetHeldKey(nullptr);
    gui::Window::ReleaseCapture();
    osk.Invalidate(false);
}

// Tests for the type of the held key, not for this object, so both shift keys and those of the
// other list light up together. They also stay lit after release while a shift state is on.
bool MyOskShiftKey::IsDown(const MyOsk2& osk) const
{
    return dynamic_cast<const MyOskShiftKey*>(osk.HeldKey()) != nullptr || osk.ShiftState() != 0;
}

void MyOskShiftKey::FitFont(gui::Dc& dc, const FontSet& fonts, int& index) const
{
    FitTexts(dc, fonts, index, {m_shiftText, m_capsText});
}

void MyOskShiftKey::Draw(gui::Dc& dc, const MyOsk2& osk) const
{
    DrawFace(dc, osk, osk.ShiftState() == 2 ? m_capsText : m_shiftText);
}

MyOskNumKey::MyOskNumKey(std::wstring text) : m_text(std::move(text)) {}

void MyOskNumKey::Press(MyOsk2& osk)
{
    osk.SetHeldKey(this);
    osk.ToggleSymbolMode();
    osk.SetCapture();
    osk.Invalidate(false);
}

void MyOskNumKey::Release(MyOsk2& osk)
{
    osk.SetHeldKey(nullptr);
    gui::Window::ReleaseCapture();
    osk.Invalidate(false);
}

// Stays lit for as long as the symbol list is shown, which makes the key look like a switch.
bool MyOskNumKey::IsDown(const MyOsk2& osk) const
{
    return dynamic_cast<const MyOskNumKey*>(osk.HeldKey()) != nullptr || osk.SymbolMode() != 0;
}

void MyOskNumKey::FitFont(gui::Dc& dc, const FontSet& fonts, int& index) const { FitTexts(dc, fonts, index, {m_text}); }

void MyOskNumKey::Draw(gui::Dc& dc, const MyOsk2& osk) const { DrawFace(dc, osk, m_text); }

void MyOskEmptyKey::Draw(gui::Dc& dc, const MyOsk2& osk) const
{
    (void)osk;
    DrawKeyFace(dc, rect, false, {});
}

// ---- layout ------------------------------------------------------------------------------------

std::vector<int> MyOskRowWidths(const MyOskKeyList& list)
{
    // A row is added when its separator comes, so every row, the last one too, must end with one.
    // Keys of 100 and 100, a separator, a key of 200 and a separator give {200, 200}.
    std::vector<int> widths;
    int sum = 0;
    for (const auto& key : list) {
        if (key->IsRowEnd()) {
            widths.push_back(sum);
            sum = 0;
        } else {
            sum += key->width;
        }
    }
    return widths;
}

// One scale and one row height serve all lists, taken from the widest row and the largest row
// count, so keys do not change height when the list switches. With rows of 400 units, four rows
// and a window of 800 by 400, a key of 100 units becomes 200 by 100 pixels.
void MyOskLayout(std::span<MyOskKeyList> lists, int cx, int cy)
{
    int maxRowWidth = 0;
    int maxRows = 0;
    for (const MyOskKeyList& list : lists) {
        const std::vector<int> widths = MyOskRowWidths(list);
        for (const int w : widths) {
            maxRowWidth = std::max(maxRowWidth, w);
        }
        maxRows = std::max(maxRows, static_cast<int>(widths.size()));
    }
    // With no complete row there is nothing to divide by; the key rectangles stay as they were.
    if (maxRowWidth <= 0 || maxRows <= 0) {
        return;
    }
    // A percentage, rounded down: 1000 pixels for 1200 units give 83, not 83.3.
    const int scale = cx * 100 / maxRowWidth;
    const int rowHeight = cy / maxRows;
    for (MyOskKeyList& list : lists) {
        int x = 0;
        int y = 0;
        for (std::size_t i = 0; i < list.size(); ++i) {
            MyOskKey& key = *list[i];
            if (key.IsRowEnd()) {
                x = 0;
                y += rowHeight;
                continue;
            }
            const bool lastInRow = i + 1 < list.size() && list[i + 1]->IsRowEnd();
            // The last key takes what is left, so each row reaches the right edge in spite of
            // rounding. At scale 83, eleven keys of 100 units use 913 of 1000 pixels and the
            // twelfth gets 87. In a shorter row the last key grows to fill the gap.
            const int w = lastInRow ? cx - x : key.width * scale / 100;
            key.rect = {x, y, x + w, y + rowHeight};
            x += w;
        }
    }
}

// ---- the lists ---------------------------------------------------------------------------------

namespace {

// Width of a normal key in layout units; MyOskLayout turns units into pixels, so only the
// proportions matter.
constexpr int STANDARD = 100;

// Gives the plain digit, its superscript and its subscript, so a tap types the digit and the popup
// offers the other two. The superscripts need a table because 1, 2 and 3 lie apart from the rest,
// while the subscripts follow each other from 0x2080. The digit must be 0 to 9.
std::wstring DigitKeyText(int digit)
{
    static constexpr wchar_t SUPERSCRIPTS[10] = {0x2070, 0x00B9, 0x00B2, 0x00B3, 0x2074,
                                                 0x2075, 0x2076, 0x2077, 0x2078, 0x2079};
    std::wstring text;
    text += static_cast<wchar_t>(L'0' + digit);
    text += SUPERSCRIPTS[digit];
    text += static_cast<wchar_t>(0x2080 + digit);
    return text;
}

std::vector<std::wstring> Pieces(const std::wstring& rowText)
{
    std::vector<std::wstring> pieces;
    SplitText(rowText, L" ", pieces, false);
    return pieces;
}

// Appends keys in reading order, left to right and row by row, which is the order the layout
// expects. It holds a reference, so the list must outlive it.
class ListBuilder {
public:
    explicit ListBuilder(MyOskKeyList& list) : m_list(list) {}
    template <class Key, class... Args> void Add(Args&&... args)
    {
        m_list.push_back(std::make_unique<Key>(std::forward<Args>(args)...));
    }
    void Symbols(std::wstring text, int width = STANDARD) { Add<MyOskSymbolsKey>(std::move(text), width); }
    void Code(int code, const std::wstring& label, int width = STANDARD) { Add<MyOskCodeKey>(code, label, width); }
    // A filler whose computed width may come out negative for short rows: a key has no negative size.
    void Empty(int width) { Add<MyOskEmptyKey>(std::max(width, 0)); }
    // Each piece becomes one key, its first character the face and the rest the popup's choices.
    // The namespace is spelled out because this method hides the free function of the same name.
    void Pieces(const std::wstring& rowText)
    {
        for (std::wstring& piece : widgets::Pieces(rowText)) {
            Symbols(std::move(piece));
        }
    }
    void EndRow() { Add<MyOskRowSeparator>(); }

private:
    MyOskKeyList& m_list;
};

}  // namespace

// Fills the key lists only. The keys get their places later, when the window has a size and OnSize
// runs.
MyOsk2::MyOsk2(bool numeric, bool colonKey)
{
    if (numeric) {
        BuildNumeric(colonKey);
    } else {
        BuildFull();
    }
}

MyOsk2::~MyOsk2()
{
    // The popup refers back to this keyboard and reads its font, so it has to go first.
    if (m_popup) {
        m_popup->DestroyWindow();
        m_popup.reset();
    }
    m_closedPopup.reset();
    // The window ends before the keys it draws.
    DestroyWindow();
}

// Fills the symbol list alone, each row 400 units wide; the other two stay empty and add nothing
// to the layout. Symbol mode 1 makes the shift methods do nothing, and with no mode key here a
// press cannot lead to an empty list.
void MyOsk2::BuildNumeric(bool colonKey)
{
    const texts::KeyboardSection& t = texts::Keyboard;
    ListBuilder b(m_lists[SYMBOLS]);
    b.Symbols(L"1"), b.Symbols(L"2"), b.Symbols(L"3"), b.Code(gui::VK_BACK, t.Back), b.EndRow();
    b.Symbols(L"4"), b.Symbols(L"5"), b.Symbols(L"6"), b.Code(gui::VK_RETURN, t.Enter), b.EndRow();
    b.Symbols(L"7"), b.Symbols(L"8"), b.Symbols(L"9"), b.Symbols(colonKey ? L":" : L"-e"), b.EndRow();
    b.Symbols(L"0", 2 * STANDARD), b.Symbols(L"."), b.Code(gui::VK_ESCAPE, t.Esc), b.EndRow();
    m_shift = 0;
    m_symbolMode = 1;
    m_current = SYMBOLS;
}

void MyOsk2::BuildFull()
{
    const texts::KeyboardSection& t = texts::Keyboard;
    // Widths hang on the number of keys in the third letter row of the language.
    const int w3 = STANDARD * static_cast<int>(Pieces(t.Rows[2]).size());
    for (int list = LOWER; list <= SYMBOLS; ++list) {
        ListBuilder b(m_lists[list]);
        // Each list reads three row texts starting at three times its number: list 1 takes texts
        // 3, 4 and 5.
        const std::wstring* rows = &t.Rows[static_cast<std::size_t>(list) * 3];
        if (list != SYMBOLS) {
            b.Pieces(rows[0]), b.Code(gui::VK_BACK, t.Back), b.EndRow();
            // Half a key of filler shifts the second letter row to the right against the first.
            b.Empty(STANDARD / 2), b.Pieces(rows[1]), b.Code(gui::VK_RETURN, t.Enter), b.EndRow();
            b.Add<MyOskShiftKey>(t.Shift, t.Caps), b.Pieces(rows[2]), b.Add<MyOskShiftKey>(t.Shift, t.Caps), b.EndRow();
        } else {
            static constexpr int END_CODES[2] = {gui::VK_BACK, gui::VK_RETURN};
            const std::wstring* endLabels[2] = {&t.Back, &t.Enter};
            for (int row = 0; row < 3; ++row) {
                b.Pieces(rows[row]);
                // Takes up the extra width when the third letter row is long: ten keys there give
                // 1000 - 900 = 100 units, nine or fewer give 0.
                b.Empty(w3 - 900);
                for (int d = 1; d <= 3; ++d) {
                    // Row 0 gets 1, 2, 3 and row 2 gets 7, 8, 9; the 0 follows in the bottom row
                    // at double width.
                    b.Symbols(DigitKeyText(row * 3 + d));
                }
                if (row < 2) {
                    b.Code(END_CODES[row], *endLabels[row]);
                } else {
                    b.Symbols(L"-e");
                }
                b.EndRow();
            }
        }
        b.Add<MyOskNumKey>(t.Symbols);
        // On the letter lists the space bar grows with the third letter row: seven keys there give
        // 700 - 300 = 400 units. It stops at 0 for very short rows.
        b.Code(gui::VK_SPACE, L"", list == SYMBOLS ? 3 * STANDARD : std::max(w3 - 300, 0));
        b.Code(gui::VK_DELETE, t.Delete), b.Code(gui::VK_LEFT, t.Left), b.Code(gui::VK_RIGHT, t.Right);
        if (list == SYMBOLS) {
            b.Empty(w3 - 900), b.Symbols(DigitKeyText(0), 2 * STANDARD), b.Symbols(L".,");
        }
        b.Code(gui::VK_ESCAPE, t.Esc);
        b.EndRow();
    }
    SetMode(0, 0);
}

// ---- modes -------------------------------------------------------------------------------------

void MyOsk2::SetMode(int shiftState, int symbolMode)
{
    // Values outside the range fall back to 0: shift accepts 0 to 2 and symbol mode 0 or 1. Symbol
    // mode wins the choice of list, but the shift state is kept beside it.
    m_shift = shiftState >= 3 ? 0 : std::max(shiftState, 0);
    m_symbolMode = symbolMode >= 2 ? 0 : std::max(symbolMode, 0);
    ShowList(m_symbolMode == 1 ? SYMBOLS : m_shift != 0 ? UPPER : LOWER);
}

void MyOsk2::ShowList(List list)
{
    // Repaints only on a real change of list, so going from shift to caps relies on the repaint in
    // the key's own Press. The constructor also comes through here, before there is a window to
    // repaint.
    if (m_current != list) {
        m_current = list;
        if (IsLive()) {
            Invalidate(false);
        }
    }
}

void MyOsk2::AdvanceShift()
{
    if (m_symbolMode != 0) {
        return;
    }
    // Goes from 0 to 1, which lasts for one character, to 2, which stays on, and back to 0. States
    // 1 and 2 share the upper list.
    m_shift = (m_shift + 1) % 3;
    ShowList(m_shift != 0 ? UPPER : LOWER);
}

void MyOsk2::ToggleSymbolMode()
{
    m_symbolMode = m_symbolMode != 0 ? 0 : 1;
    // The shift state was left alone in symbol mode, so leaving it brings back the upper list if
    // shift was on before.
    ShowList(m_symbolMode != 0 ? SYMBOLS : m_shift != 0 ? UPPER : LOWER);
}

void MyOsk2::EndOneShotShift()
{
    // Called after a character from a key or the popup. State 2 survives, and so does a pending
    // shift while symbols are typed.
    if (m_symbolMode == 0 && m_shift == 1) {
        m_shift = 0;
        ShowList(LOWER);
    }
}

bool MyOsk2::IsDeferred(int code) const
{
    return (code == gui::VK_RETURN && m_enterOnRelease) || (code == gui::VK_ESCAPE && m_escOnRelease);
}

// The character goes out as WM_CHAR alone, with no key-down or key-up around it.
void MyOsk2::PostChar(wchar_t ch) const { PostKey(gui::WM_CHAR, static_cast<int>(ch)); }

void MyOsk2::PostKey(gui::UINT message, int code) const
{
    gui::Ui* ui = gui::Ui::Get();
    // The target is whatever has the focus at this moment; with no focus the key stroke is
    // dropped.
    if (ui && ui->Focus() != 0) {
        ui->PostMessage(ui->Focus(), message, static_cast<gui::WPARAM>(code), 0);
    }
}

// ---- window ------------------------------------------------------------------------------------

void MyOsk2::LayoutKeys(int cx, int cy)
{
    // The rectangles come first because fitting the font reads their sizes.
    MyOskLayout(m_lists, cx, cy);
    const FontSet& fonts = GetGdiResourceSet().guiFontSet;
    if (!fonts.IsCreated()) {
        return;
    }
    std::unique_ptr<gui::Dc> dc = gui::ScreenDc();
    // Starts from the last font of the set and carries the index through the keys of all lists,
    // hidden ones too, so the font stays the same when the list switches.
    int index = FontSet::COUNT - 1;
    for (const MyOskKeyList& list : m_lists) {
        for (const auto& key : list) {
            key->FitFont(*dc, fonts, index);
        }
    }
    m_fontIndex = std::max(index, 0);
    m_font = GetFontClamped(fonts, index);
}

void MyOsk2::OnSize(int cx, int cy)
{
    LayoutKeys(cx, cy);
    Invalidate(false);
}

void MyOsk2::OnLButtonDown(gui::Point p)
{
    m_held = nullptr;
    // A popup that closed earlier has left its handler by now, so it can be freed.
    m_closedPopup.reset();
    for (const auto& key : m_lists[m_current]) {
        if (!key->IsRowEnd() && key->rect.Contains(p)) {
            key->Press(*this);
            return;
        }
    }
}

void MyOsk2::OnLButtonUp(gui::Point p)
{
    (void)p;
    // The point does not matter: once pressed, a key is released wherever the finger lifts. If a
    // popup took over, the held key is already cleared and nothing happens here.
    if (MyOskKey* key = m_held) {
        key->Release(*this);
        m_held = nullptr;
    }
}

void MyOsk2::OnTimer(gui::UINT id)
{
    if (id != HOLD_TIMER) {
        return;
    }
    // Makes each start of the timer fire once. It must come before Hold, which may start the timer
    // again for the next repeat.
    KillTimer(HOLD_TIMER);
    if (m_held) {
        m_held->Hold(*this);
    }
}

bool MyOsk2::OnEraseBkgnd(gui::Dc& dc)
{
    (void)dc;
    // Claims the background as erased, since OnPaint covers the whole client area; this avoids
    // flicker.
    return true;
}

void MyOsk2::OnPaint(gui::PaintDc& paintDc)
{
    DoubleBufPaintDC dc(*this, paintDc);
    // The strip below the last row belongs to no key.
    dc.FillRect(dc.ClientRect(), FrameBrush());
    dc.Select(m_font);
    dc.SetBkMode(gui::TRANSPARENT);
    dc.SetTextColor(GetGuiMetrics().colours.defaultText);
    for (const auto& key : m_lists[m_current]) {
        // Leaves out keys that need no repaint, and with them fillers of zero width.
        if (!gui::Intersect(key->rect, dc.PaintRect()).IsEmpty()) {
            key->Draw(dc, *this);
        }
    }
}

// ---- popup -------------------------------------------------------------------------------------

void MyOsk2::OpenPopup(const MyOskSymbolsKey& key)
{
    m_closedPopup.reset();
    if (m_popup) {
        m_popup->DestroyWindow();
        m_popup.reset();
    }
    gui::Ui* ui = gui::Ui::Get();
    gui::Window* main = ui ? ui->Top() : nullptr;
    if (!main) {
        // Without a popup the key simply stays held, so lifting the finger still sends its first
        // symbol.
        return;
    }
    auto popup = std::make_unique<MyOskPopup>(*this, key.symbols, ClientToScreen(key.rect));
    const gui::Rect s = popup->ScreenRect();
    // The popup is a child of the main window, not of the keyboard, because its cells may reach
    // above the keyboard and a child is clipped to its parent. Hence the way from screen to main
    // window coordinates.
    const gui::Point origin = main->ScreenToClient({s.left, s.top});
    const gui::Rect r{origin.x, origin.y, origin.x + s.Width(), origin.y + s.Height()};
    m_popup = std::move(popup);
    if (!m_popup->Create(main, r, gui::WS_CHILD | gui::WS_VISIBLE)) {
        m_popup.reset();
        return;
    }
    m_popup->SetPos(gui::ZPos::Top, {}, gui::SWP_NOMOVE | gui::SWP_NOSIZE);
}

void MyOsk2::PopupClosed()
{
    // The popup had the mouse capture, so the key's own Release does not run; its clean-up is done
    // here, even when no symbol was chosen.
    m_held = nullptr;
    EndOneShotShift();
    Invalidate(false);
    // The popup is still running its own handler: it is freed later, never drawn again.
    m_closedPopup = std::move(m_popup);
}

// Places up to nine symbols around the key, 10 pixels apart; a space leaves its position free and
// later symbols are dropped. For a key of 60 by 50 the steps are 70 and 60, so the second symbol
// lies 60 above the key and the third 70 to the right of that.
std::vector<MyOskPopup::Cell> MyOskPopupCells(std::wstring_view symbols, const gui::Rect& key)
{
    // Column and row steps of positions 0..8: the key, then clockwise from above.
    static constexpr int STEPS[9][2] = {{0, 0}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}};
    const int dx = key.Width() + 10;
    const int dy = key.Height() + 10;
    std::vector<MyOskPopup::Cell> cells;
    for (std::size_t i = 0; i < symbols.size() && i < 9; ++i) {
        if (symbols[i] == L' ') {
            continue;
        }
        cells.push_back({symbols[i], key.Offset(STEPS[i][0] * dx, STEPS[i][1] * dy)});
    }
    return cells;
}

MyOskPopup::MyOskPopup(MyOsk2& owner, std::wstring_view symbols, const gui::Rect& keyScreen)
    : m_owner(owner), m_cells(MyOskPopupCells(symbols, keyScreen))
{
    gui::Rect all;
    for (const Cell& cell : m_cells) {
        all = gui::Union(all, cell.rect);
    }
    // Still in screen coordinates, with a margin of 10 around the cells.
    m_screenRect = all.Inflate(10, 10);
}

int MyOskPopup::OnCreate()
{
    // Takes the mouse from the keyboard while the finger is still down, so the following moves and
    // the release arrive here.
    SetCapture();
    // Starts on the first cell, so lifting the finger without moving sends that symbol.
    m_highlighted = m_cells.empty() ? -1 : 0;
    for (Cell& cell : m_cells) {
        // Turns screen positions into window positions, so it must happen once per popup. With a
        // window from (90, 230), a key at (100, 300) moves to (10, 70).
        cell.rect = cell.rect.Offset(-m_screenRect.left, -m_screenRect.top);
    }
    return 0;
}

void MyOskPopup::OnMouseMove(gui::Point p)
{
    // Outside the cells nothing is highlighted, and a release there closes the popup without
    // sending a character.
    m_highlighted = -1;
    for (std::size_t i = 0; i < m_cells.size(); ++i) {
        if (m_cells[i].rect.Contains(p)) {
            m_highlighted = static_cast<int>(i);
            break;
        }
    }
    Invalidate(false);
}

void MyOskPopup::OnLButtonUp(gui::Point p)
{
    (void)p;
    if (m_highlighted >= 0) {
        m_owner.PostChar(m_cells[static_cast<std::size_t>(m_highlighted)].character);
    }
    ReleaseCapture();
    DestroyWindow();
    // Comes last because it hands this object over to the keyboard's store of closed popups; the
    // object stays alive until this handler has returned.
    m_owner.PopupClosed();
}

bool MyOskPopup::OnEraseBkgnd(gui::Dc& dc)
{
    (void)dc;
    return true;
}

void MyOskPopup::OnPaint(gui::PaintDc& paintDc)
{
    DoubleBufPaintDC dc(*this, paintDc);
    dc.FillRect(dc.ClientRect(), FrameBrush());
    dc.Select(m_owner.KeyFont());
    dc.SetBkMode(gui::TRANSPARENT);
    dc.SetTextColor(GetGuiMetrics().colours.defaultText);
    for (std::size_t i = 0; i < m_cells.size(); ++i) {
        const Cell& cell = m_cells[i];
        DrawKeyFace(dc, cell.rect, static_cast<int>(i) == m_highlighted, std::wstring_view(&cell.character, 1));
    }
}

// ---- the one keyboard ----------------------------------------------------------------------------

namespace {

// Holds the one keyboard of the program; a null pointer means that none is shown.
std::unique_ptr<MyOsk2>& CurrentKeyboard()
{
    static std::unique_ptr<MyOsk2> keyboard;
    return keyboard;
}

}  // namespace

MyOsk2* GetOnScreenKeyboard() { return CurrentKeyboard().get(); }

void ShowOnScreenKeyboard(bool numeric, bool enterOnRelease) { ShowOnScreenKeyboardFor(numeric, enterOnRelease, false); }

void ShowOnScreenKeyboardFor(bool numeric, bool enterOnRelease, bool colonKey)
{
    std::unique_ptr<MyOsk2>& current = CurrentKeyboard();
    // A keyboard that is already up stays as it is, even when this call asks for another kind.
    if (current || !GetGuiMetrics().IsNewStyle() || !globals.enableTouchscreen) {
        return;
    }
    gui::Ui* ui = gui::Ui::Get();
    gui::Window* main = ui ? ui->Top() : nullptr;
    if (!main) {
        return;
    }
    auto keyboard = std::make_unique<MyOsk2>(numeric, colonKey);
    keyboard->SetEnterOnRelease(enterOnRelease);
    const gui::Rect area = GetGuiMetrics().contentArea;
    // The height is two fifths of the area's bottom coordinate, not of its height: a bottom of
    // 1000 puts the keyboard from 600 to 1000.
    const gui::Rect rect{area.left, area.bottom - (2 * area.bottom) / 5, area.right, area.bottom};
    // Stored before the window is made, so GetOnScreenKeyboard finds it during creation. A failure
    // clears it again, or later calls would take it for a shown keyboard.
    current = std::move(keyboard);
    if (!current->Create(main, rect, gui::WS_CHILD | gui::WS_VISIBLE | gui::WS_CLIPSIBLINGS, 0)) {
        current.reset();
        return;
    }
    current->SetPos(gui::ZPos::Top, {}, gui::SWP_NOMOVE | gui::SWP_NOSIZE);
}

void HideOnScreenKeyboard()
{
    // The destructor closes an open popup and the window; with no keyboard shown this does
    // nothing.
    CurrentKeyboard().reset();
    gui::Ui* ui = gui::Ui::Get();
    if (gui::Window* main = ui ? ui->Top() : nullptr) {
        main->Update();
    }
}

}  // namespace widgets
