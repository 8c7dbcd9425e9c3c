/*
 * Keeps the faces of the soft keys in two bars and copies those of the active bar into one shared
 * set of buttons. Setters change a stored face first; RedrawKey or Redraw then pushes it to a
 * button only if the bar is active, has buttons attached and the face's page is the current one. A
 * single flag picks the active bar, and BtnKeyboardSwitcher flips it around a dialog, saving and
 * putting back the dialog bar's pages when dialogs nest. Text entry builds its multi-tap entries
 * first and then lays them over freshly reset pages. The shared labels take their position and
 * parent from the buttons, so the buttons must be created before them.
 */
#include "widgets/BtnKeyboard.hpp"

#include "text/TextCatalogue.hpp"
#include "utils/Logger.hpp"
#include "widgets/KeyBarLook.hpp"

#include <algorithm>

namespace widgets {

// The position in this table is the key index used throughout: CODES[OK_KEY] is CODES[12] = 13,
// the Enter key. PLACES and the *_KEY constants follow the same order, so an entry cannot move
// here alone.
const int BtnWindows::CODES[COUNT] = {121, 9, 27, 113, 114, 116, 117, 118, 119, 120, 39, 37, 13, 40, 38};

// These are key indices, not key codes. Entry 3 sits on key 5, and CODES[5] is 116, so pressing F5
// types from entry 3.
const int BtnKeyboard::MULTI_TAP_KEYS[ENTRIES] = {DOWN_KEY, F2_KEY, F3_KEY, 5, 6, 7, 8, 9, RIGHT_KEY, LEFT_KEY};

namespace {

struct Place {
    int type;
    // Old-style key rectangle: column 0 left, 1 right, 2 bottom row, and its index.
    int column;
    int index;
};

// Runs parallel to CODES. The index counts down from 4 to 0 in the right column because CODES
// lists those keys from the lowest up.
constexpr Place PLACES[BtnWindows::COUNT] = {
    {0, 0, 0}, {0, 0, 1}, {0, 0, 2}, {0, 0, 3}, {0, 0, 4},  // F10, Tab, Esc, F2, F3
    {2, 2, 0}, {2, 2, 1}, {2, 2, 2}, {2, 2, 3}, {2, 2, 4},  // F5..F9
    {1, 1, 4}, {1, 1, 3}, {1, 1, 2}, {1, 1, 1}, {1, 1, 0},  // Right, Left, Enter, Down, Up
};

// Returned by reference so that the switcher and ResetForTests can write it. As a function-local
// static it is ready on first use, whatever the initialisation order of other globals.
bool& DialogFlag()
{
    static bool active = false;
    return active;
}

bool ValidKey(int index) { return index >= 0 && index < BtnKeyboard::KEYS; }
bool ValidPage(int page) { return page >= 0 && page < BtnKeyboard::PAGES; }

// Turns a key code into a key index, or -1 when no button has that code.
int KeyOfCode(int code)
{
    for (int i = 0; i < BtnWindows::COUNT; ++i) {
        if (BtnWindows::CODES[i] == code) {
            return i;
        }
    }
    return -1;
}

// Slot n - 1 holds label n. A slot is null until CreateSharedLabels fills it and again after
// DestroySharedLabels.
std::array<std::unique_ptr<MyStaticDisplay>, 6>& SharedLabels()
{
    static std::array<std::unique_ptr<MyStaticDisplay>, 6> labels;
    return labels;
}

// Switches a group of three labels between one full-height text and two half-height texts. With
// first = 1 it works on labels 1, 2 and 3, with first = 4 on 4, 5 and 6. The form not in use is
// emptied as well as hidden, since both cover the same gap. If one of the three is missing, none
// is touched.
void ShowPair(int first, const std::wstring& whole, bool showWhole, const std::wstring& upper, const std::wstring& lower)
{
    MyStaticDisplay* one = SharedLabel(first);
    MyStaticDisplay* two = SharedLabel(first + 1);
    MyStaticDisplay* three = SharedLabel(first + 2);
    if (!one || !two || !three) {
        return;
    }
    one->SetText(showWhole ? whole : std::wstring());
    one->Show(showWhole);
    two->SetText(showWhole ? std::wstring() : upper);
    two->Show(!showWhole);
    three->SetText(showWhole ? std::wstring() : lower);
    three->Show(!showWhole);
}

}  // namespace

// ---- buttons -------------------------------------------------------------------------------------

BtnWindows::~BtnWindows() = default;

bool BtnWindows::Create(gui::Window* parent)
{
    DestroyButtons();
    bool ok = true;
    for (int i = 0; i < COUNT; ++i) {
        const Place& place = PLACES[i];
        auto button = std::make_unique<CMyButton>();
        // Create stands before "&& ok", so the remaining buttons are still made after one has
        // failed; the result only reports whether all succeeded.
        ok = button->Create(parent, place.type, keylook::OldKeyRect(place.column, place.index), CODES[i]) && ok;
        m_buttons[static_cast<std::size_t>(i)] = std::move(button);
    }
    return ok;
}

void BtnWindows::DestroyButtons()
{
    for (auto& button : m_buttons) {
        button.reset();
    }
}

// Gives null both for an index out of range and for a slot that is not filled, so callers test the
// pointer and need no range check of their own.
CMyButton* BtnWindows::Button(int index) const
{
    return index >= 0 && index < COUNT ? m_buttons[static_cast<std::size_t>(index)].get() : nullptr;
}

// The first button stands for the whole set, because Create gives all of them the same parent.
gui::Window* BtnWindows::Parent() const
{
    const CMyButton* first = m_buttons[0].get();
    return first && first->IsLive() ? first->Parent() : nullptr;
}

BtnWindows& GetBtnWindows()
{
    static BtnWindows buttons;
    return buttons;
}

// ---- bars ----------------------------------------------------------------------------------------

BtnKeyboard& BtnKeyboard::Main()
{
    static BtnKeyboard bar;
    return bar;
}

BtnKeyboard& BtnKeyboard::Dialog()
{
    static BtnKeyboard bar;
    return bar;
}

bool BtnKeyboard::DialogActive() { return DialogFlag(); }

void BtnKeyboard::ResetForTests()
{
    Main() = BtnKeyboard();
    Dialog() = BtnKeyboard();
    DialogFlag() = false;
}

// Worked out from the flag on each call, so a reference kept across a switcher's Activate or
// Restore may no longer be the active bar.
BtnKeyboard& BtnKeyboard::Active() { return DialogFlag() ? Dialog() : Main(); }

bool BtnKeyboard::IsActive(const BtnKeyboard& bar) { return &bar == &Active(); }

int BtnKeyboard::CurrentPage() { return Active().m_page; }

// This is -1 while the active bar has no pages, as after Attach.
int BtnKeyboard::LastPage() { return Active().m_pageCount - 1; }

const std::array<KeyEntry, BtnKeyboard::ENTRIES>& BtnKeyboard::LowerEntries() { return Active().m_lower; }

const std::array<KeyEntry, BtnKeyboard::ENTRIES>& BtnKeyboard::UpperEntries() { return Active().m_upper; }

bool BtnKeyboard::IsKeyEnabled(const BtnKeyboard& bar, int code)
{
    const int index = KeyOfCode(code);
    return index < 0 || bar.Face(index, bar.m_page).enabled != 0;
}

// Bad indices yield a shared default face instead of failing, so the returned reference is valid
// in either case.
const KeyFace& BtnKeyboard::Face(int index, int page) const
{
    static const KeyFace none;
    if (!ValidKey(index) || !ValidPage(page)) {
        return none;
    }
    return m_faces[static_cast<std::size_t>(page)][static_cast<std::size_t>(index)];
}

// Does not check its arguments: callers test with ValidKey and ValidPage or loop within the
// bounds.
KeyFace& BtnKeyboard::FaceRef(int index, int page)
{
    return m_faces[static_cast<std::size_t>(page)][static_cast<std::size_t>(index)];
}

// The bar does not own the buttons. Only the page count and current page are zeroed; the faces
// stay as they were until a reset or a layout method rewrites them.
void BtnKeyboard::Attach(BtnWindows* buttons)
{
    m_buttons = buttons;
    m_pageCount = 0;
    m_page = 0;
}

void BtnKeyboard::ResetPages(int pages, int enabled, bool repeatAll)
{
    for (int p = 0; p < pages && p < PAGES; ++p) {
        for (int i = 0; i < KEYS; ++i) {
            // Starting from a new face drops the old icon, label, reference and second text along
            // with the enabled state.
            KeyFace face;
            face.enabled = enabled;
            face.font = &keylook::KeyFont();
            face.repeat = repeatAll || IsArrowKey(BtnWindows::CODES[i]);
            FaceRef(i, p) = face;
        }
    }
}

void BtnKeyboard::Reset(int pages)
{
    // A count outside 0..3 is pulled into range, so 5 becomes 3. The current page survives if it
    // still exists: on page 1 a reset to 2 pages stays there, while page 2 falls back to 0.
    m_pageCount = std::clamp(pages, 0, PAGES);
    if (m_page >= m_pageCount) {
        m_page = 0;
    }
    // Clears all pages rather than just the counted ones, so no stale face turns up when the count
    // grows later.
    ResetPages(PAGES, 0, false);
    Redraw(false);
}

void BtnKeyboard::ResetEnabled(int pages)
{
    m_pageCount = std::clamp(pages, 0, PAGES);
    if (m_page >= m_pageCount) {
        m_page = 0;
    }
    ResetPages(PAGES, 1, false);
    Redraw(false);
}

// The face is already stored when this is called. If the bar is inactive or shows another page,
// nothing is drawn here, and a later Redraw brings the change to the button.
void BtnKeyboard::RedrawKey(int index, int page)
{
    if (!IsActive(*this) || page != m_page || !m_buttons) {
        return;
    }
    CMyButton* button = m_buttons->Button(index);
    const KeyFace& face = Face(index, page);
    // Compares with what the button holds now, so an unchanged key is not set again.
    if (button && !(button->Face() == face)) {
        button->SetFace(face);
    }
}

void BtnKeyboard::Redraw(bool changedOnly)
{
    if (!IsActive(*this) || !m_buttons) {
        return;
    }
    for (int i = 0; i < KEYS; ++i) {
        CMyButton* button = m_buttons->Button(i);
        const KeyFace& face = Face(i, m_page);
        if (button && (!changedOnly || !(button->Face() == face))) {
            button->SetFace(face);
        }
    }
}

// Works from the faces the buttons hold, not from the bar's own, so it lays out again exactly what
// is on show.
void BtnKeyboard::RelayoutLabels()
{
    if (!IsActive(*this) || !m_buttons) {
        return;
    }
    for (int i = 0; i < KEYS; ++i) {
        if (CMyButton* button = m_buttons->Button(i)) {
            const KeyFace& face = button->Face();
            button->SetLabel(face.ShownLabel(), face.font);
        }
    }
}

// Keeps the address of the label text, not a copy, so the string must outlive its use in the face.
// Without a reference the face's own label is emptied too, leaving a key with no text.
void BtnKeyboard::SetKey(int index, const BitmapDC* icon, const std::wstring* labelRef, bool enabled, int page)
{
    if (!ValidKey(index) || !ValidPage(page)) {
        return;
    }
    KeyFace& face = FaceRef(index, page);
    face.icon = icon;
    face.labelRef = labelRef;
    if (!labelRef) {
        face.label.clear();
    }
    face.enabled = enabled ? 1 : 0;
    RedrawKey(index, page);
}

// Unlike SetKey this copies the text into the face, so a temporary string will do.
void BtnKeyboard::SetKeyLabel(int index, const BitmapDC* icon, const std::wstring& text, bool enabled, int page)
{
    if (!ValidKey(index) || !ValidPage(page)) {
        return;
    }
    KeyFace& face = FaceRef(index, page);
    face.icon = icon;
    face.labelRef = nullptr;
    face.label = text;
    face.enabled = enabled ? 1 : 0;
    RedrawKey(index, page);
}

void BtnKeyboard::SetKeyState(int index, bool enabled, int page)
{
    if (ValidKey(index) && ValidPage(page) && (FaceRef(index, page).enabled != 0) != enabled) {
        FaceRef(index, page).enabled = enabled ? 1 : 0;
        RedrawKey(index, page);
    }
}

void BtnKeyboard::SetKeyIcon(int index, const BitmapDC* icon, int page)
{
    if (ValidKey(index) && ValidPage(page) && FaceRef(index, page).icon != icon) {
        FaceRef(index, page).icon = icon;
        RedrawKey(index, page);
    }
}

void BtnKeyboard::SetKeyLabelRef(int index, const std::wstring* labelRef, int page)
{
    if (ValidKey(index) && ValidPage(page) && FaceRef(index, page).labelRef != labelRef) {
        FaceRef(index, page).labelRef = labelRef;
        RedrawKey(index, page);
    }
}

void BtnKeyboard::SetKeyText(int index, const std::wstring& text, int page)
{
    // Compares with the text on show, whether it is the face's own or a referenced one. If a
    // reference already shows the same text, it is left in place.
    if (ValidKey(index) && ValidPage(page) && FaceRef(index, page).ShownLabel() != text) {
        KeyFace& face = FaceRef(index, page);
        face.label = text;
        // A reference would keep showing its own text.
        face.labelRef = nullptr;
        RedrawKey(index, page);
    }
}

void BtnKeyboard::SetNavigationKeys(bool leftEnabled, bool rightEnabled, bool upEnabled, bool downEnabled)
{
    m_pageCount = 1;
    m_page = 0;
    ResetPages(PAGES, 0, false);
    const KeyImages& images = GetKeyImages();
    // Writes the faces directly instead of calling SetKey, which would redraw after each key; the
    // one Redraw at the end updates the buttons together.
    auto set = [this](int index, const BitmapDC* icon, const std::wstring* labelRef, bool enabled) {
        KeyFace& face = FaceRef(index, 0);
        face.icon = icon;
        face.labelRef = labelRef;
        face.label.clear();
        face.enabled = enabled ? 1 : 0;
    };
    set(LEFT_KEY, &images.left, nullptr, leftEnabled);
    set(RIGHT_KEY, &images.right, nullptr, rightEnabled);
    set(UP_KEY, &images.up, nullptr, upEnabled);
    set(DOWN_KEY, &images.down, nullptr, downEnabled);
    set(OK_KEY, &images.start, &texts::Buttons.Ok, true);
    set(CANCEL_KEY, &images.stop, &texts::Buttons.Cancel, true);
    Redraw(true);
}

void BtnKeyboard::SetPage(int page)
{
    // A page outside the current count is ignored, not clamped, and asking for the page already
    // shown costs no redraw.
    if (page != m_page && page >= 0 && page < m_pageCount) {
        m_page = page;
        Redraw(true);
    }
}

void BtnKeyboard::NextPage()
{
    if (m_pageCount < 2) {
        return;
    }
    // With 3 pages the order is 0, 1, 2 and back to 0.
    m_page = m_page + 1 < m_pageCount ? m_page + 1 : 0;
    Redraw(true);
}

void BtnKeyboard::NextActivePage() { Active().NextPage(); }

void BtnKeyboard::RefreshArrowIcons()
{
    // Works on the main bar even while a dialog bar is active. RedrawKey then draws nothing, and
    // the new icons appear when Restore redraws the main bar.
    BtnKeyboard& bar = Main();
    const KeyImages& images = GetKeyImages();
    const std::pair<int, const BitmapDC*> arrows[] = {
        {UP_KEY, &images.up}, {DOWN_KEY, &images.down}, {LEFT_KEY, &images.left}, {RIGHT_KEY, &images.right}};
    for (const auto& [index, icon] : arrows) {
        KeyFace& face = bar.FaceRef(index, 0);
        if (face.icon != icon || !face.label.empty()) {
            face.icon = icon;
            face.label.clear();
            bar.RedrawKey(index, 0);
        }
    }
}

void BtnKeyboard::BuildAlphabetEntries(std::wstring_view excluded)
{
    // Each key definition is parsed twice, once per letter case, so entry i of both arrays comes
    // from the same text.
    for (int i = 0; i < ENTRIES; ++i) {
        const std::wstring& definition = texts::Alphabet.Keys[static_cast<std::size_t>(i)];
        m_lower[static_cast<std::size_t>(i)].Parse(definition, excluded, false);
        m_upper[static_cast<std::size_t>(i)].Parse(definition, excluded, true);
    }
}

void BtnKeyboard::BuildDigitEntries(bool decimalForm)
{
    for (int i = 0; i < ENTRIES; ++i) {
        // Only digit 0 gets extra characters. Both arrays receive the same digits, so letter case
        // makes no difference in numeric entry.
        const wchar_t* extras = i == 0 ? (decimalForm ? L".:" : L".-e") : L"";
        m_lower[static_cast<std::size_t>(i)].SetDigit(i, extras);
        m_upper[static_cast<std::size_t>(i)].SetDigit(i, extras);
    }
}

void BtnKeyboard::SetTextEntryKeys(bool tabEnabled, bool mirroredArrows, int pages)
{
    m_pageCount = std::clamp(pages, 0, PAGES);
    if (m_page >= m_pageCount) {
        m_page = 0;
    }
    // Only the counted pages are cleared here, and every key on them is set to repeat, not just
    // the arrows as after Reset.
    ResetPages(m_pageCount, 0, true);
    const KeyImages& images = GetKeyImages();
    std::wstring shift = texts::Buttons.Shift;
    // With three pages the Shift key gets a second line naming its three stops: upper case, lower
    // case and the arrows.
    if (m_pageCount == 3) {
        shift += L"\nA/a/<->";
    }
    auto set = [this](int index, int page, const BitmapDC* icon, const std::wstring* labelRef, bool enabled) {
        KeyFace& face = FaceRef(index, page);
        face.icon = icon;
        face.labelRef = labelRef;
        face.label.clear();
        face.enabled = enabled ? 1 : 0;
    };
    for (int p = 0; p < m_pageCount; ++p) {
        set(OK_KEY, p, &images.start, &texts::Buttons.Ok, true);
        set(CANCEL_KEY, p, &images.stop, &texts::Buttons.Cancel, true);
        set(TAB_KEY, p, nullptr, &texts::Buttons.Tab, tabEnabled);
        set(SHIFT_KEY, p, nullptr, nullptr, true);
        // Must follow set(), which empties the label. The text is stored in the face because it is
        // put together here and has no lasting string to refer to.
        FaceRef(SHIFT_KEY, p).label = shift;
        set(UP_KEY, p, nullptr, &texts::Buttons.BackSpace, true);
    }
    if (m_pageCount > 0) {
        // The last page is the editing page with cursor keys and Delete. On the pages before it
        // those keys stay blank and disabled until ShowEntries fills them.
        const int last = m_pageCount - 1;
        set(LEFT_KEY, last, &images.left, nullptr, true);
        set(RIGHT_KEY, last, &images.right, nullptr, true);
        if (mirroredArrows) {
            set(F2_KEY, last, &images.upMirrored, nullptr, true);
            set(F3_KEY, last, &images.downMirrored, nullptr, true);
        }
        set(DOWN_KEY, last, nullptr, &texts::Buttons.Delete, true);
    }
    Redraw(true);
}

// Overwrites only what an entry determines; font and repeat stay as the preceding layout set them.
// It does not redraw, so the caller must.
void BtnKeyboard::ShowEntries(const std::array<KeyEntry, ENTRIES>& entries, int page)
{
    for (int i = 0; i < ENTRIES; ++i) {
        const KeyEntry& entry = entries[static_cast<std::size_t>(i)];
        KeyFace& face = FaceRef(MULTI_TAP_KEYS[i], page);
        face.label = entry.label;
        face.secondText = entry.extraText;
        face.enabled = 1;
        face.icon = nullptr;
        face.labelRef = nullptr;
    }
}

void BtnKeyboard::SetAlphabetKeys(bool tabEnabled, std::wstring_view excluded, bool mirroredArrows, bool threePages)
{
    BuildAlphabetEntries(excluded);
    SetTextEntryKeys(tabEnabled, mirroredArrows, threePages ? 3 : 2);
    // Has to come after SetTextEntryKeys, which clears the faces. With three pages the order is
    // lower case, upper case, editing; with two it is lower case, editing, and the upper-case
    // entries are built but not shown.
    ShowEntries(m_lower, 0);
    if (threePages) {
        ShowEntries(m_upper, 1);
    }
    Redraw(true);
}

void BtnKeyboard::SetNumericKeys(bool tabEnabled, bool decimalForm)
{
    BuildDigitEntries(decimalForm);
    SetTextEntryKeys(tabEnabled, false, 2);
    // The large font also has to wait until after SetTextEntryKeys, whose reset puts the normal
    // key font back on every key.
    for (int key : MULTI_TAP_KEYS) {
        FaceRef(key, 0).font = &keylook::LargeKeyFont();
    }
    ShowEntries(m_lower, 0);
    Redraw(true);
}

// ---- switcher ------------------------------------------------------------------------------------

void BtnKeyboardSwitcher::Activate()
{
    m_activated = true;
    m_dialogWasActive = DialogFlag();
    // A dialog bar already in use belongs to an outer dialog, so its pages are copied before
    // Attach below zeroes the count and page. When the main bar was active there is nothing to
    // copy, since the dialog leaves that bar's faces alone.
    if (m_dialogWasActive) {
        const BtnKeyboard& dialog = BtnKeyboard::Dialog();
        m_pageCount = dialog.m_pageCount;
        m_page = dialog.m_page;
        m_faces = dialog.m_faces;
    }
    DialogFlag() = true;
    BtnKeyboard::Dialog().Attach(&GetBtnWindows());
}

void BtnKeyboardSwitcher::Restore()
{
    if (!m_activated) {
        appLog.WriteLine("BtnKeyboardSwitcher::Restore: not activated");
        return;
    }
    m_activated = false;
    // The inner of two nested dialogs hands the bar back to the outer one and leaves the flag set;
    // the outermost clears the flag and the main bar reappears. The redraw is complete, not by
    // difference, in both cases.
    if (m_dialogWasActive) {
        BtnKeyboard& dialog = BtnKeyboard::Dialog();
        dialog.m_pageCount = m_pageCount;
        dialog.m_page = m_page;
        dialog.m_faces = m_faces;
        dialog.Redraw(false);
    } else {
        DialogFlag() = false;
        BtnKeyboard::Main().Redraw(false);
    }
}

// ---- helpers -------------------------------------------------------------------------------------

int MultiTapDigit(int code)
{
    // For code 116, position 3 holds key 5 and CODES[5] is 116, so the result is 3.
    for (int i = 0; i < BtnKeyboard::ENTRIES; ++i) {
        if (BtnWindows::CODES[BtnKeyboard::MULTI_TAP_KEYS[i]] == code) {
            return i;
        }
    }
    return 12;
}

bool IsArrowKey(int code) { return code >= 37 && code <= 40; }

// ---- shared labels -------------------------------------------------------------------------------

void CreateSharedLabels()
{
    // Old labels go first, even when there turns out to be no parent for new ones.
    DestroySharedLabels();
    const BtnWindows& buttons = GetBtnWindows();
    gui::Window* parent = buttons.Parent();
    if (!parent) {
        appLog.WriteLine("CreateSharedLabels: no key buttons");
        return;
    }
    const gui::Brush panel = keylook::PanelBrush();
    // Labels 1-3 between Left (above) and Right (below), 4-6 between Up (above) and Down (below).
    const std::pair<int, int> gaps[2] = {{BtnKeyboard::LEFT_KEY, BtnKeyboard::RIGHT_KEY},
                                         {BtnKeyboard::UP_KEY, BtnKeyboard::DOWN_KEY}};
    auto& labels = SharedLabels();
    for (int g = 0; g < 2; ++g) {
        // A parent exists only after BtnWindows::Create, which fills every slot, so Button()
        // cannot be null here.
        const gui::Rect upper = buttons.Button(gaps[g].first)->NormalRect();
        const gui::Rect lower = buttons.Button(gaps[g].second)->NormalRect();
        const int top = upper.bottom;
        const int height = lower.top - upper.bottom;
        const int half = height / 2;
        // The second half takes the odd pixel. If the gap runs from 100 to 131, the full label is
        // 31 high, and the halves are 15 high at 100 and 16 high at 115.
        const int geometry[3][2] = {{top, height}, {top, half}, {top + half, height - half}};
        for (int k = 0; k < 3; ++k) {
            auto label = std::make_unique<MyStaticDisplay>();
            label->Create(std::wstring(), parent, &keylook::SmallKeyFont(), keylook::LabelColour(), &panel, upper.left,
                          geometry[k][0], upper.Width(), geometry[k][1], gui::SS_CENTER, true);
            // Group 1 with k = 2 lands in slot 5, which is label 6.
            labels[static_cast<std::size_t>(3 * g + k)] = std::move(label);
        }
    }
}

void DestroySharedLabels()
{
    for (auto& label : SharedLabels()) {
        label.reset();
    }
}

// Numbers start at 1, so 0 and 7 give null, as does a label not yet created.
MyStaticDisplay* SharedLabel(int n) { return n >= 1 && n <= 6 ? SharedLabels()[static_cast<std::size_t>(n - 1)].get() : nullptr; }

void ShowStaticDisplay1Text(const std::wstring& text) { ShowPair(1, text, true, {}, {}); }

void ShowStaticDisplays23(const std::wstring& text2, const std::wstring& text3) { ShowPair(1, {}, false, text2, text3); }

void ShowStaticDisplay4Text(const std::wstring& text) { ShowPair(4, text, true, {}, {}); }

void ShowStaticDisplays56(const std::wstring& text5, const std::wstring& text6) { ShowPair(4, {}, false, text5, text6); }

void ShowSharedDisplaysText(bool show)
{
    for (auto& label : SharedLabels()) {
        if (label) {
            label->ShowText(show);
        }
    }
}

void SetSharedDisplaysFont(const gui::Font* font)
{
    // Labels without a live window are passed over and keep the font they were given.
    for (auto& label : SharedLabels()) {
        if (label && label->IsLive()) {
            label->SetFont(font ? *font : gui::Font(), true);
        }
    }
}

}  // namespace widgets
