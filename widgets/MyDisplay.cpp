/*
 * Turns key presses in an edit control into text by multi-tap, colours the field by its focus and
 * reads numbers from its text. Key messages pass PreTranslateMessage first, where the key-down
 * filter swallows a key, types it through TypeKey or hands it on under a translated code. TypeKey
 * inserts a character and leaves it selected, so that the next tap or hold tick replaces it.
 * Letting the key go starts the commit timer, whose tick puts the caret behind the character.
 * m_pendingKey, m_cyclePos and m_held carry this state between messages. Create picks the key
 * interface by style; with none set, keys reach the control unfiltered.
 */
#include "widgets/MyDisplay.hpp"

#include "platform/NumberParse.hpp"
#include "widgets/BtnKeyboard.hpp"
#include "widgets/FnKeyBar.hpp"
#include "widgets/KeyBarLook.hpp"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>

namespace widgets {

namespace {

constexpr int VK_F2 = gui::VK_F1 + 1;
constexpr int VK_F3 = gui::VK_F1 + 2;
// The old style's index of a key that carries no multi-tap entry.
constexpr int NO_MULTI_TAP_KEY = 12;

// Codes F13 to F24 bypass both key filters: they are neither swallowed while a key is held nor
// translated.
bool IsKeyManagerCode(int vk) { return vk >= gui::VK_F13 && vk <= gui::VK_F24; }

}  // namespace

// ---- keyboard interfaces ------------------------------------------------------------------------

void MyDisplay::KeyboardInterfaceNew::NextPage() { FnKeyBar::NextLayer(); }

int MyDisplay::KeyboardInterfaceNew::LastTextPage() const { return FnKeyBar::LayerCount() - 1; }

int MyDisplay::KeyboardInterfaceNew::CurrentPage() const { return FnKeyBar::CurrentLayer(); }

std::span<const KeyEntry> MyDisplay::KeyboardInterfaceNew::KeyTable(int page) const { return FnKeyBar::Entries(page); }

int MyDisplay::KeyboardInterfaceNew::KeyIndex(int vk) const { return FnKeyBar::KeyIndex(vk); }

// With a single layer there is nothing to turn; the 0 makes OnKeyDownFilter treat Tab like an
// ordinary key.
int MyDisplay::KeyboardInterfaceNew::PageKey() const { return FnKeyBar::LayerCount() > 1 ? gui::VK_TAB : 0; }

bool MyDisplay::KeyboardInterfaceNew::IsKeyEnabled(int vk) const { return FnKeyBar::IsKeyEnabled(vk); }

// A layer without entries has nothing to type, so its keys go on to the edit control.
bool MyDisplay::KeyboardInterfaceNew::IsCommandPage(int page) const { return FnKeyBar::Entries(page).empty(); }

// The code comes back unchanged, so the write-back into the message in OnKeyDownFilter alters
// nothing in this style.
int MyDisplay::KeyboardInterfaceNew::TranslateKey(int page, int vk) const
{
    (void)page;
    return vk;
}

void MyDisplay::KeyboardInterfaceOld::NextPage() { BtnKeyboard::NextActivePage(); }

int MyDisplay::KeyboardInterfaceOld::LastTextPage() const { return BtnKeyboard::Active().PageCount() - 1; }

int MyDisplay::KeyboardInterfaceOld::CurrentPage() const { return BtnKeyboard::CurrentPage(); }

std::span<const KeyEntry> MyDisplay::KeyboardInterfaceOld::KeyTable(int page) const
{
    // The second page carries the capitals; every other page the first table (letters or digits).
    return page == 1 ? std::span<const KeyEntry>(BtnKeyboard::UpperEntries())
                     : std::span<const KeyEntry>(BtnKeyboard::LowerEntries());
}

int MyDisplay::KeyboardInterfaceOld::KeyIndex(int vk) const { return MultiTapDigit(vk); }

int MyDisplay::KeyboardInterfaceOld::PageKey() const { return gui::VK_F10; }

bool MyDisplay::KeyboardInterfaceOld::IsKeyEnabled(int vk) const
{
    return BtnKeyboard::IsKeyEnabled(BtnKeyboard::Active(), vk);
}

bool MyDisplay::KeyboardInterfaceOld::IsCommandPage(int page) const { return page == BtnKeyboard::LastPage(); }

// Up is tested before the page because it deletes backward on every page. The translation is a
// single step: F2 on the command page becomes Up and stays Up, it does not turn into Backspace.
int MyDisplay::KeyboardInterfaceOld::TranslateKey(int page, int vk) const
{
    if (vk == gui::VK_UP) {
        return gui::VK_BACK;
    }
    if (IsCommandPage(page)) {
        switch (vk) {
        case gui::VK_DOWN: return gui::VK_DELETE;
        case VK_F2: return gui::VK_UP;
        case VK_F3: return gui::VK_DOWN;
        default: break;
        }
    }
    return vk;
}

// ---- the field ------------------------------------------------------------------------------------

MyDisplay::~MyDisplay()
{
    // Destroyed here, while the field's own handlers still run (the base would see only itself).
    DestroyWindow();
}

bool MyDisplay::Create(gui::Window* parent, const gui::Font* font, gui::COLORREF textColour,
                       const gui::Brush* focusBrush, const gui::Brush* normalBrush, std::uint32_t extraStyle,
                       int maxLength, int x, int y, int width, int height, bool multiLine, bool selectAllOnFocus)
{
    if (keylook::IsNewStyle()) {
        m_keys = std::make_unique<KeyboardInterfaceNew>();
    } else {
        m_keys = std::make_unique<KeyboardInterfaceOld>();
    }
    // All state is set before the window is made, so a failed Create still leaves the new
    // interface, colours and limits in the object.
    m_textColour = textColour;
    m_focusBrush = focusBrush;
    m_normalBrush = normalBrush;
    m_maxLength = maxLength;
    m_multiLine = multiLine;
    m_selectAllOnFocus = selectAllOnFocus;
    m_pendingKey = -1;
    m_cyclePos = 0;
    m_held = false;
    m_modified = false;

    std::uint32_t style = gui::WS_CHILD | gui::WS_VISIBLE | gui::WS_CLIPSIBLINGS | gui::WS_TABSTOP;
    if (multiLine) {
        style |= gui::WS_VSCROLL | gui::ES_MULTILINE | gui::ES_AUTOVSCROLL;
    } else {
        style |= gui::ES_AUTOHSCROLL;
    }
    style |= extraStyle;
    if (!gui::Window::Create(parent, {x, y, x + width, y + height}, style, 1)) {
        return false;
    }
    // A negative limit would turn into a huge unsigned value in the cast; it is raised to 0 first.
    Send(gui::EM_LIMITTEXT, static_cast<gui::WPARAM>(std::max(0, maxLength)));
    if (font) {
        SetFont(*font, true);
    }
    return true;
}

// The pending key is an index into the old interface's table, so it is dropped before the
// interface is exchanged.
void MyDisplay::SetKeyboardInterface(std::unique_ptr<KeyboardInterface> keys)
{
    CancelMultiTap();
    m_keys = std::move(keys);
}

void MyDisplay::SetColours(gui::COLORREF textColour, const gui::Brush* focusBrush, const gui::Brush* normalBrush)
{
    m_textColour = textColour;
    m_focusBrush = focusBrush;
    m_normalBrush = normalBrush;
    if (IsLive()) {
        Invalidate(true);
    }
}

std::optional<gui::Brush> MyDisplay::CtlColor(gui::Dc& dc)
{
    dc.SetTextColor(m_textColour);
    const gui::Brush* brush = HasFocus() ? m_focusBrush : m_normalBrush;
    if (!brush) {
        return std::nullopt;
    }
    // The text background takes the brush colour too; otherwise the character cells would stand
    // out from the rest of the field.
    dc.SetBkColor(brush->colour);
    return *brush;
}

// ---- numbers and text -----------------------------------------------------------------------------

double MyDisplay::GetDouble()
{
    m_modified = false;
    return platform::ParseDoublePrefix(Text()).value_or(DBL_MAX);
}

// Infinity and NaN skip the range test and convert directly. A finite 1e39 lies beyond FLT_MAX
// (about 3.4e38) and gives HUGE_VALF, -1e39 gives -HUGE_VALF.
float MyDisplay::GetFloat()
{
    m_modified = false;
    const std::optional<double> value = platform::ParseDoublePrefix(Text());
    if (!value) {
        return FLT_MAX;
    }
    // Beyond the float range scanf's "%f" gives infinity; a plain conversion would be undefined.
    if (std::isfinite(*value) && std::fabs(*value) > FLT_MAX) {
        return *value > 0 ? HUGE_VALF : -HUGE_VALF;
    }
    return static_cast<float>(*value);
}

// The modified flag is cleared even when the read fails. "2147483647" is accepted, "2147483648" is
// one beyond INT_MAX and answers false.
bool MyDisplay::GetInt(int& out)
{
    m_modified = false;
    bool outOfRange = false;
    const std::optional<std::int64_t> value = platform::ParseInt64Prefix(Text(), nullptr, &outOfRange);
    // A number beyond int is refused rather than cut to a different value.
    if (!value || outOfRange || *value < INT_MIN || *value > INT_MAX) {
        return false;
    }
    out = static_cast<int>(*value);
    return true;
}

bool ParseWindowDouble(const gui::Window& window, double& out)
{
    const std::optional<double> value = platform::ParseDoublePrefix(window.Text());
    if (!value) {
        return false;
    }
    out = *value;
    return true;
}

// An equal text is not set again, which leaves the caret and the selection where the user has
// them.
void MyDisplay::SetTextIfChanged(const std::wstring& text)
{
    if (text != Text()) {
        SetText(text);
        KeepSelectionInText();
    }
}

// Both ends are cut to the text length: a selection 5 to 8 in a text of 6 characters becomes 5 to
// 6, one of 7 to 8 becomes a caret at 6.
void MyDisplay::KeepSelectionInText()
{
    // A text set from outside may be shorter than the old selection reached.
    const auto [a, b] = GetSel();
    const int n = static_cast<int>(Text().size());
    if (a > n || b > n) {
        SetSel(std::min(a, n), std::min(b, n));
    }
}

void MyDisplay::SelectAll()
{
    SetSel(0, -1);
    ScrollCaret();
}

void MyDisplay::CaretToEnd()
{
    const int n = static_cast<int>(Text().size());
    SetSel(n, n);
    ScrollCaret();
}

void MyDisplay::AppendLine(std::wstring_view text)
{
    if (!m_multiLine) {
        return;
    }
    // Collapses any selection first; ReplaceSel would otherwise overwrite the selected text
    // instead of appending.
    CaretToEnd();
    if (Text().empty()) {
        ReplaceSel(text);
    } else {
        ReplaceSel(L"\r\n" + std::wstring(text));
    }
}

void MyDisplay::NewLine()
{
    if (m_multiLine) {
        KeepSelectionInText();
        ReplaceSel(L"\r\n");
    }
}

// ---- messages -------------------------------------------------------------------------------------

void MyDisplay::OnChar(gui::UINT ch, gui::UINT repeat, gui::UINT flags)
{
    // Set before the control handles the character, so the flag goes up even if the text ends up
    // unchanged.
    m_modified = true;
    KeepSelectionInText();
    gui::EditControl::OnChar(ch, repeat, flags);
}

void MyDisplay::OnLButtonDown(gui::Point p)
{
    // Without click-to-focus a click does not take the focus from the instrument keys' target.
    if (HasFocus() || m_clickToFocus) {
        gui::EditControl::OnLButtonDown(p);
    }
}

void MyDisplay::OnSetFocus(gui::Window* old)
{
    gui::EditControl::OnSetFocus(old);
    // The base handler runs first; a field that is no longer live after it neither selects nor
    // notifies.
    if (!IsLive()) {
        return;
    }
    if (m_selectAllOnFocus) {
        SelectAll();
    }
    NotifyParent(FOCUS_GAINED);
}

void MyDisplay::OnKillFocus(gui::Window* next)
{
    gui::EditControl::OnKillFocus(next);
    if (!IsLive()) {
        return;
    }
    // The key-up of a held key now goes to the new focus: take the key as let go, so that the
    // hold timer does not go on typing into a field the user left.
    if (m_held) {
        KillTimer(HOLD_TIMER);
        m_held = false;
        SetTimer(COMMIT_TIMER, COMMIT_MS);
    }
    // The background changes with the focus: shown at once.
    Invalidate(true);
    Update();
    NotifyParent(FOCUS_LOST);
}

// The notice is posted, not sent, so the parent handles it from its message queue and not in the
// middle of the focus change.
void MyDisplay::NotifyParent(gui::LPARAM code)
{
    if (gui::Window* parent = Parent()) {
        parent->Post(WM_FOCUS_NOTICE, static_cast<gui::WPARAM>(handle()), code);
    }
}

void MyDisplay::OnTimer(gui::UINT id)
{
    if (id == COMMIT_TIMER) {
        CommitPending();
        return;
    }
    if (id == HOLD_TIMER) {
        // A tick that arrives after the key was let go or cancelled only ends the timer.
        if (m_pendingKey < 0 || !m_held || !m_keys) {
            KillTimer(HOLD_TIMER);
            m_held = false;
            return;
        }
        TypeKey(m_pendingKey, m_keys->CurrentPage());
        // TypeKey has just restarted the timer with the first, long delay; setting it again
        // shortens the wait. A key held from 0 s thus steps at 2 s, 2.5 s, 3 s. In a full field
        // TypeKey clears m_held and no further tick follows.
        if (m_held) {
            SetTimer(HOLD_TIMER, HOLD_NEXT_MS);
        }
        return;
    }
    gui::EditControl::OnTimer(id);
}

bool MyDisplay::PreTranslateMessage(gui::Msg& msg)
{
    if (msg.id >= gui::WM_KEYFIRST && msg.id <= gui::WM_KEYLAST && IsLive()) {
        // The window text may have been set shorter from outside; the edit keys must not reach
        // past its end.
        KeepSelectionInText();
    }
    if (m_keys) {
        if (msg.id == gui::WM_KEYDOWN || msg.id == gui::WM_SYSKEYDOWN) {
            if (OnKeyDownFilter(msg)) {
                return true;
            }
        } else if (msg.id == gui::WM_KEYUP || msg.id == gui::WM_SYSKEYUP) {
            if (OnKeyUpFilter(msg)) {
                return true;
            }
        }
    }
    return gui::EditControl::PreTranslateMessage(msg);
}

bool MyDisplay::OnKeyDownFilter(gui::Msg& msg)
{
    const int vk = static_cast<int>(msg.wParam);
    if (IsKeyManagerCode(vk)) {
        return false;
    }
    // While a key is held everything else waits, its own repeats included.
    if (m_held) {
        return true;
    }
    if (!m_keys->IsKeyEnabled(vk)) {
        return true;
    }
    const int pageKey = m_keys->PageKey();
    if (pageKey != 0 && vk == pageKey) {
        m_keys->NextPage();
        return true;
    }
    const int page = m_keys->CurrentPage();
    const int code = m_keys->TranslateKey(page, vk);
    const int index = m_keys->KeyIndex(code);
    const bool readOnly = (Style() & gui::ES_READONLY) != 0;
    // The command page is tested on its own because its number can lie within LastTextPage. A
    // read-only field types nothing, yet its keys still go on for moving the caret.
    if (page <= m_keys->LastTextPage() && index >= 0 && index < MULTI_TAP_KEYS && !m_keys->IsCommandPage(page) &&
        !readOnly) {
        TypeKey(index, page);
        return true;
    }
    // A key that is not typed ends the multi-tap without moving the caret, so the character being
    // chosen is still selected when the control gets the key.
    CancelMultiTap();
    msg.wParam = static_cast<gui::WPARAM>(code);
    return false;
}

// Only the release of the pending key counts; letting go of another key passes through. Keys with
// a single character never become pending, so their release passes too.
bool MyDisplay::OnKeyUpFilter(const gui::Msg& msg)
{
    const int vk = static_cast<int>(msg.wParam);
    if (m_pendingKey < 0 || IsKeyManagerCode(vk) || m_keys->KeyIndex(vk) != m_pendingKey) {
        return false;
    }
    KillTimer(HOLD_TIMER);
    m_held = false;
    SetTimer(COMMIT_TIMER, COMMIT_MS);
    return true;
}

// ---- multi-tap ------------------------------------------------------------------------------------

void MyDisplay::TypeKey(int index, int page)
{
    if (!m_keys || !IsLive()) {
        return;
    }
    if (index < 0 || index >= MULTI_TAP_KEYS) {
        index = 0;
    }
    const std::span<const KeyEntry> table = m_keys->KeyTable(page);
    if (static_cast<std::size_t>(index) >= table.size()) {
        return;
    }
    const KeyEntry& entry = table[static_cast<std::size_t>(index)];
    // The count may exceed the characters present: a count of 5 with 3 characters cycles through
    // 3.
    const int cycle = std::min(entry.count, static_cast<int>(entry.characters.size()));
    if (cycle <= 0) {
        // A key left without characters (all excluded) types nothing.
        return;
    }
    // Nothing to choose, so the character goes in at once and no hold starts; the key's own
    // repeats type it again. A pending character is committed first, or it would be overwritten as
    // the selection.
    if (cycle == 1) {
        if (m_pendingKey >= 0) {
            CommitPending();
        }
        KeepSelectionInText();
        ReplaceSel(std::wstring_view(entry.characters).substr(0, 1));
        return;
    }
    KillTimer(COMMIT_TIMER);
    if (index == m_pendingKey) {
        // With three characters the positions run 0, 1, 2 and the fourth tap returns to 0.
        if (++m_cyclePos >= cycle) {
            m_cyclePos = 0;
        }
    } else {
        if (m_pendingKey >= 0) {
            CommitPending();
        }
        m_pendingKey = index;
        m_cyclePos = 0;
    }
    KeepSelectionInText();
    const auto [selA, selB] = GetSel();
    const int start = std::min(selA, selB);
    // Length without the selected part, which the insertion replaces. Three characters with one
    // selected give 2, and 3 afterwards proves that the new one went in.
    const int lengthBefore = static_cast<int>(Text().size()) - std::abs(selB - selA);
    ReplaceSel(std::wstring_view(entry.characters).substr(static_cast<std::size_t>(m_cyclePos), 1));
    if (static_cast<int>(Text().size()) != lengthBefore + 1) {
        // The field is full: nothing went in, so nothing may stay selected for the next tap to
        // overwrite.
        CancelMultiTap();
        return;
    }
    // Selects just the new character, so the next tap of this key replaces it.
    SetSel(start, start + 1);
    ScrollCaret();
    m_held = true;
    SetTimer(HOLD_TIMER, HOLD_FIRST_MS);
}

void MyDisplay::CommitPending()
{
    KillTimer(COMMIT_TIMER);
    m_pendingKey = -1;
    const auto [a, b] = GetSel();
    // The selection spans the chosen character, so its far end is the place behind it: 4 to 5
    // gives a caret at 5.
    const int end = std::max(a, b);
    SetSel(end, end);
    ScrollCaret();
}

// Unlike CommitPending this leaves the selection alone. Timers are touched only while the window
// lives.
void MyDisplay::CancelMultiTap()
{
    if (IsLive()) {
        KillTimer(COMMIT_TIMER);
        KillTimer(HOLD_TIMER);
    }
    m_pendingKey = -1;
    m_held = false;
}

}  // namespace widgets
