#pragma once

#include "platform/gui/Window.hpp"
#include "widgets/BitmapDC.hpp"
#include "widgets/CMyButton.hpp"
#include "widgets/KeyFace.hpp"
#include "widgets/MultiTapKey.hpp"
#include "widgets/MyStaticDisplay.hpp"

#include <array>
#include <memory>
#include <string>
#include <string_view>

// The soft keys of the old interface style: 15 key buttons around the main window's screen area
// (BtnWindows) and two soft-key bars (BtnKeyboard), one for the main screens and one for modal
// dialogs, each with up to three pages of 15 key faces and the multi-tap keys of text entry. The
// bars hold no handlers: screens and dialogs read the key codes themselves and use a bar to show
// labels, icons and enabled states. Only the active bar (the dialog bar while a dialog's switcher
// is active, else the main bar) writes into the buttons; a change to the other bar is kept and
// shown when it becomes active. Six shared labels sit between the arrow keys. Global objects,
// user-interface thread.
namespace widgets {

// The 15 buttons of the main window; button i has the key code BtnWindows::CODES[i] as its id.
class BtnWindows {
public:
    static constexpr int COUNT = 15;
    // F10, Tab, Esc, F2, F3 (left column), F5..F9 (bottom row), Right, Left, Enter, Down, Up
    // (right column, lowest first).
    static const int CODES[COUNT];

    BtnWindows() = default;
    virtual ~BtnWindows();
    BtnWindows(const BtnWindows&) = delete;
    BtnWindows& operator=(const BtnWindows&) = delete;

    // Destroys any existing buttons, then creates the 15 on the old-style key rectangles.
    bool Create(gui::Window* parent);
    void DestroyButtons();
    // Null before Create.
    CMyButton* Button(int index) const;
    gui::Window* Parent() const;

private:
    std::array<std::unique_ptr<CMyButton>, COUNT> m_buttons;
};

// The main window's buttons.
BtnWindows& GetBtnWindows();

class BtnKeyboard {
public:
    static constexpr int PAGES = 3;
    static constexpr int KEYS = 15;
    static constexpr int ENTRIES = 10;
    // Fixed roles: key 0 Shift or next page, 1 Tab, 2 Cancel, 12 OK; the arrows.
    static constexpr int SHIFT_KEY = 0, TAB_KEY = 1, CANCEL_KEY = 2, F2_KEY = 3, F3_KEY = 4, RIGHT_KEY = 10,
                         LEFT_KEY = 11, OK_KEY = 12, DOWN_KEY = 13, UP_KEY = 14;
    // The keys that carry multi-tap entries 0..9: Down, F2, F3, F5..F9, Right, Left.
    static const int MULTI_TAP_KEYS[ENTRIES];

    // The main screens' bar, the dialogs' bar, and whether the dialog bar is active.
    static BtnKeyboard& Main();
    static BtnKeyboard& Dialog();
    static bool DialogActive();
    // Test-only: both bars detached and cleared, the main bar active.
    static void ResetForTests();

    void Attach(BtnWindows* buttons);
    // Page count := pages; every key disabled and empty in the key font, repeating only on the
    // arrow keys; the active bar shows the current page.
    void Reset(int pages);
    void ResetEnabled(int pages);

    void SetKey(int index, const BitmapDC* icon, const std::wstring* labelRef, bool enabled, int page);
    void SetKeyLabel(int index, const BitmapDC* icon, const std::wstring& text, bool enabled, int page);
    void SetKeyState(int index, bool enabled, int page);
    void SetKeyIcon(int index, const BitmapDC* icon, int page);
    void SetKeyLabelRef(int index, const std::wstring* labelRef, int page);
    void SetKeyText(int index, const std::wstring& text, int page);
    // One page with the arrows, OK and Cancel.
    void SetNavigationKeys(bool leftEnabled, bool rightEnabled, bool upEnabled, bool downEnabled);

    void SetPage(int page);
    // With two or more pages the next one, after the last the first.
    void NextPage();
    static void NextActivePage();
    // The buttons take the faces of the current page (only those that differ, or all).
    void Redraw(bool changedOnly);
    // Lays every button's label out again (after a font change).
    void RelayoutLabels();
    // The main bar's page-0 arrows take the current arrow icons.
    static void RefreshArrowIcons();

    // Rebuilds the lower- and upper-case multi-tap keys from the Alphabet texts.
    void BuildAlphabetEntries(std::wstring_view excluded);
    // Digit keys; key 0 also offers ".:" in the decimal form, else ".-e".
    void BuildDigitEntries(bool decimalForm);
    void SetTextEntryKeys(bool tabEnabled, bool mirroredArrows, int pages);
    void SetAlphabetKeys(bool tabEnabled, std::wstring_view excluded, bool mirroredArrows, bool threePages);
    void SetNumericKeys(bool tabEnabled, bool decimalForm);

    static BtnKeyboard& Active();
    static bool IsActive(const BtnKeyboard& bar);
    // Of the active bar.
    static int CurrentPage();
    static int LastPage();
    static const std::array<KeyEntry, ENTRIES>& LowerEntries();
    static const std::array<KeyEntry, ENTRIES>& UpperEntries();
    // Whether the bar's key of the code is enabled on its current page; true for codes without a key.
    static bool IsKeyEnabled(const BtnKeyboard& bar, int code);

    int PageCount() const { return m_pageCount; }
    int Page() const { return m_page; }
    const KeyFace& Face(int index, int page) const;
    BtnWindows* Buttons() const { return m_buttons; }

private:
    friend class BtnKeyboardSwitcher;
    using PageFaces = std::array<KeyFace, KEYS>;

    KeyFace& FaceRef(int index, int page);
    void ResetPages(int pages, int enabled, bool repeatAll);
    void RedrawKey(int index, int page);
    void ShowEntries(const std::array<KeyEntry, ENTRIES>& entries, int page);

    int m_pageCount = 0;
    BtnWindows* m_buttons = nullptr;
    std::array<PageFaces, PAGES> m_faces;
    std::array<KeyEntry, ENTRIES> m_lower{};
    std::array<KeyEntry, ENTRIES> m_upper{};
    int m_page = 0;
};

// Makes the dialog bar active for the life of a modal dialog and gives the previous keys back at
// its end; switchers of nested dialogs nest.
class BtnKeyboardSwitcher {
public:
    BtnKeyboardSwitcher() = default;
    virtual ~BtnKeyboardSwitcher() = default;

    void Activate();
    // Only after Activate; otherwise logged and nothing done.
    void Restore();

private:
    bool m_activated = false;
    bool m_dialogWasActive = false;
    int m_pageCount = 0;
    int m_page = 0;
    std::array<std::array<KeyFace, BtnKeyboard::KEYS>, BtnKeyboard::PAGES> m_faces;  // each face default-initialised by its own member initialisers
};

// The multi-tap entry of a key code (Down 0, F2 1, F3 2, F5..F9 3..7, Right 8, Left 9), 12 for
// any other key.
int MultiTapDigit(int code);
// Codes 37 to 40.
bool IsArrowKey(int code);

// The six labels between the arrow keys: 1 fills the gap between Left and Right, 2 and 3 its
// halves; 4 to 6 the same between Up and Down. Made on the buttons' parent.
void CreateSharedLabels();
void DestroySharedLabels();
// Label n (1..6); null before CreateSharedLabels.
MyStaticDisplay* SharedLabel(int n);
void ShowStaticDisplay1Text(const std::wstring& text);
void ShowStaticDisplays23(const std::wstring& text2, const std::wstring& text3);
void ShowStaticDisplay4Text(const std::wstring& text);
void ShowStaticDisplays56(const std::wstring& text5, const std::wstring& text6);
// All six show their text (true) or an empty text, keeping it (false).
void ShowSharedDisplaysText(bool show);
// Null: the window layer's default font.
void SetSharedDisplaysFont(const gui::Font* font);

}  // namespace widgets
