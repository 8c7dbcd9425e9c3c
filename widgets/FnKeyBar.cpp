/*
 * Keeps the on-screen function and navigation keys: what each shows, whether it is enabled and
 * which handler it runs. The state sits in the one BarState behind Bar(); its map holds layers of
 * faces, entries and handlers, and the windows mirror the current layer through ApplyKey and
 * ApplyPairLabel. The map is written first, so keys can be set while there are no windows.
 * PushKeys and PopKeys save and restore the whole map, and DispatchKey leads a key code to its
 * handler. Handlers are plain pointers that the bar does not own, so they must be withdrawn before
 * they are destroyed.
 */
#include "widgets/FnKeyBar.hpp"

#include "text/TextCatalogue.hpp"
#include "utils/LayoutGlobals.hpp"
#include "utils/Logger.hpp"
#include "widgets/KeyBarLook.hpp"
#include "widgets/Skin.hpp"

#include <algorithm>
#include <array>
#include <deque>
#include <map>
#include <memory>

namespace widgets {

// In the same order as KEY_CODES: entry 10 is ESC here and code 27 there.
const wchar_t* const KeyNames[19] = {L"F2",  L"F3",  L"F4",    L"F5",   L"F6",    L"F7",   L"F8",
                                     L"F9",  L"F10", L"F11",   L"ESC",  L"UP",    L"LEFT", L"RIGHT",
                                     L"DOWN", L"ENTER", L"BACK", L"TAB", L"HOME"};

// Virtual-key codes by key index, from F2 at 0 to Home at 18. Faces and buttons go by index,
// handlers and key messages by code, and KeyIndex leads back from code to index.
const int FnKeyBar::KEY_CODES[KEY_COUNT] = {113, 114, 115, 116, 117, 118, 119, 120, 121, 122,
                                            27,  38,  37,  39,  40,  13,  8,   9,   36};

namespace {

using Faces = std::array<KeyFace, FnKeyBar::KEY_COUNT>;

// Everything a dialog saves when it opens: the layers with their faces, multi-tap keys and
// handlers, the current layer and the pair labels.
struct KeyMapState {
    // Indexes the three vectors below, which grow and are cleared together so that one number fits
    // them all.
    int layer = 0;
    std::vector<Faces> faces;
    std::vector<std::vector<KeyEntry>> entries;
    // Keyed by key code instead of index, so a key without a button on the bar can have a handler
    // too.
    std::vector<std::map<int, Ftion*>> handlers;
    // Shared by the layers: changing the layer does not change them.
    std::array<std::wstring, FnKeyBar::PAIR_COUNT> pairLabels;
};

struct BarWindows {
    gui::Window* mainWindow = nullptr;
    // Left column, bottom row, right column.
    std::array<std::unique_ptr<KeyboardPanel>, 3> panels;
    std::array<std::unique_ptr<CMyButton>, FnKeyBar::KEY_COUNT> buttons;
    std::array<std::unique_ptr<MyStaticDisplay>, FnKeyBar::PAIR_COUNT> pairLabels;
    // Up, down, left, right of the left column, then of the bottom row.
    std::array<BitmapDC, 8> arrows;
    // Backgrounds of the nine keys of the right column, in key order from Esc to Home.
    std::array<BitmapDC, 9> navigation;
};

struct BarState {
    bool active = false;
    KeyMapState map;
    // Used as a stack; the back is the map saved last.
    std::deque<KeyMapState> saved;
    // How often the held key has run again since it was pressed; a fresh press sets it to 0.
    int repeatCount = 0;
    // Auto-repeats swallowed since the last run, from 0 to 3.
    int repeatSkip = 0;
    BarWindows windows;
};

BarState& Bar()
{
    static BarState bar;
    return bar;
}

const std::vector<KeyEntry>& NoEntries()
{
    static const std::vector<KeyEntry> none;
    return none;
}

KeyFace DefaultFace()
{
    KeyFace face;
    face.font = &keylook::KeyFont();
    return face;
}

Faces DefaultFaces()
{
    Faces faces;
    faces.fill(DefaultFace());
    return faces;
}

bool HasLayer() { return !Bar().map.faces.empty(); }

// Makes a first layer with default faces if there is none, adding to the three vectors at once to
// keep them the same length. The reference does not survive adding or clearing layers.
Faces& CurrentFaces()
{
    KeyMapState& map = Bar().map;
    if (map.faces.empty()) {
        map.layer = 0;
        map.faces.push_back(DefaultFaces());
        map.entries.emplace_back();
        map.handlers.emplace_back();
    }
    return map.faces[static_cast<std::size_t>(map.layer)];
}

std::map<int, Ftion*>& CurrentHandlers()
{
    // Called for its side effect: without a layer the index below would be out of range.
    CurrentFaces();
    KeyMapState& map = Bar().map;
    return map.handlers[static_cast<std::size_t>(map.layer)];
}

bool ValidIndex(int index) { return index >= 0 && index < FnKeyBar::KEY_COUNT; }
bool ValidPair(int pair) { return pair >= 0 && pair < FnKeyBar::PAIR_COUNT; }

void ApplyKey(int index)
{
    CMyButton* button = Bar().windows.buttons[static_cast<std::size_t>(index)].get();
    if (!button) {
        return;
    }
    const KeyFace& face = CurrentFaces()[static_cast<std::size_t>(index)];
    // An unchanged face is not set again, so ApplyAll touches just the keys that differ.
    if (!(button->Face() == face)) {
        button->SetFace(face);
    }
}

void ApplyPairLabel(int pair)
{
    MyStaticDisplay* label = Bar().windows.pairLabels[static_cast<std::size_t>(pair)].get();
    if (!label || !label->IsLive()) {
        return;
    }
    const std::wstring& text = Bar().map.pairLabels[static_cast<std::size_t>(pair)];
    label->SetText(text);
    // The label lies across the boundary of two keys, so an empty one is hidden to leave them
    // uncovered.
    label->Show(!text.empty());
}

void ApplyAll()
{
    for (int i = 0; i < FnKeyBar::KEY_COUNT; ++i) {
        ApplyKey(i);
    }
    for (int p = 0; p < FnKeyBar::PAIR_COUNT; ++p) {
        ApplyPairLabel(p);
    }
}

void SetPairText(int pair, const std::wstring& text)
{
    Bar().map.pairLabels[static_cast<std::size_t>(pair)] = text;
    ApplyPairLabel(pair);
}

// The face and handler of one key without touching its pair label.
void StoreKey(int index, const std::wstring* labelRef, const std::wstring* text, bool enabled, const BitmapDC* icon,
              Ftion* handler)
{
    KeyFace& face = CurrentFaces()[static_cast<std::size_t>(index)];
    face.enabled = enabled ? 1 : 0;
    // Kept as a pointer, so the string has to outlive the face. The fixed text below is copied.
    face.labelRef = labelRef;
    face.label = text ? *text : std::wstring();
    face.icon = icon;
    // Without a handler the face keeps its former repeat setting.
    if (handler) {
        face.repeat = handler->repeat;
    }
    std::map<int, Ftion*>& handlers = CurrentHandlers();
    const int code = FnKeyBar::KEY_CODES[index];
    // Disabling a key also drops its handler, so enabling it again means passing the handler
    // again.
    if (enabled && handler) {
        handlers[code] = handler;
    } else {
        handlers.erase(code);
    }
    ApplyKey(index);
}

void SetKeyFace(int index, const std::wstring* labelRef, const std::wstring* text, bool enabled, const BitmapDC* icon,
                Ftion* handler)
{
    if (!ValidIndex(index)) {
        return;
    }
    if (index < FnKeyBar::FN_KEY_COUNT) {
        // Setting one key alone ends its pairing: key 2 or key 3 clears the label of pair 1, which
        // would otherwise still span both.
        SetPairText(index / 2, std::wstring());
    }
    StoreKey(index, labelRef, text, enabled, icon, handler);
}

// Disables the keys from first to last, both included, and drops their labels, icons and handlers
// in the current layer; fonts and the repeat setting stay.
void ClearRange(int first, int last)
{
    Faces& faces = CurrentFaces();
    std::map<int, Ftion*>& handlers = CurrentHandlers();
    for (int i = first; i <= last; ++i) {
        KeyFace& face = faces[static_cast<std::size_t>(i)];
        face.enabled = 0;
        face.label.clear();
        face.labelRef = nullptr;
        face.icon = nullptr;
        handlers.erase(FnKeyBar::KEY_CODES[i]);
        ApplyKey(i);
    }
    for (int p = 0; p < FnKeyBar::PAIR_COUNT; ++p) {
        // A pair loses its label only if both of its keys are in the range: 0 to 5 clears pairs 0
        // to 2, and 6 to 9 clears pairs 3 and 4.
        if (2 * p >= first && 2 * p + 1 <= last) {
            SetPairText(p, std::wstring());
        }
    }
}

// The navigation keys of a text-entry layer: enabled; Esc, Enter and Home without repeat.
void EnableNavigation(Faces& faces)
{
    for (int i = FnKeyBar::ESC; i < FnKeyBar::KEY_COUNT; ++i) {
        KeyFace& face = faces[static_cast<std::size_t>(i)];
        face.enabled = 1;
        face.repeat = !(i == FnKeyBar::ESC || i == FnKeyBar::ENTER || i == FnKeyBar::HOME);
    }
}

// Adds to the three vectors together, with an empty handler map, so that one layer number stays
// valid for each of them.
void AppendLayer(Faces faces, std::vector<KeyEntry> entries)
{
    EnableNavigation(faces);
    KeyMapState& map = Bar().map;
    map.faces.push_back(std::move(faces));
    map.entries.push_back(std::move(entries));
    map.handlers.emplace_back();
}

void AppendEntryLayer(const std::vector<KeyEntry>& entries, const gui::Font* font)
{
    Faces faces = DefaultFaces();
    for (int i = 0; i < FnKeyBar::ENTRY_COUNT; ++i) {
        // Not checked: the list must hold at least ENTRY_COUNT entries, as those from
        // AlphabetEntries and DigitEntries do.
        const KeyEntry& entry = entries[static_cast<std::size_t>(i)];
        KeyFace& face = faces[static_cast<std::size_t>(i)];
        face.enabled = 1;
        face.label = entry.label;
        face.secondText = entry.extraText;
        face.font = font;
        face.secondFont = &keylook::SmallKeyFont();
    }
    AppendLayer(std::move(faces), entries);
}

std::vector<KeyEntry> AlphabetEntries(std::wstring_view excluded, bool upperCase)
{
    std::vector<KeyEntry> entries(FnKeyBar::ENTRY_COUNT);
    for (int i = 0; i < FnKeyBar::ENTRY_COUNT; ++i) {
        entries[static_cast<std::size_t>(i)].Parse(texts::Alphabet.Keys[static_cast<std::size_t>(i)], excluded, upperCase);
    }
    return entries;
}

std::vector<KeyEntry> DigitEntries(bool decimalForm)
{
    std::vector<KeyEntry> entries(FnKeyBar::ENTRY_COUNT);
    for (int i = 0; i < FnKeyBar::ENTRY_COUNT; ++i) {
        // Only key 0 gets characters besides its digit: period and colon in the decimal form,
        // otherwise period, minus and e.
        entries[static_cast<std::size_t>(i)].SetDigit(i, i == 0 ? (decimalForm ? L".:" : L".-e") : L"");
    }
    return entries;
}

// Leaves no layer at all and does not refresh the buttons, so a caller has to add a layer and then
// call ApplyAll.
void ClearLayersAndPairLabels()
{
    KeyMapState& map = Bar().map;
    map.layer = 0;
    map.faces.clear();
    map.entries.clear();
    map.handlers.clear();
    for (int p = 0; p < FnKeyBar::PAIR_COUNT; ++p) {
        SetPairText(p, std::wstring());
    }
}

}  // namespace

// Lets a running handler tell a first press, where this is 0, from the repeats of a held key,
// which count up from 1.
int KeyRepeatCount() { return Bar().repeatCount; }

bool FnKeyBar::IsActive() { return Bar().active; }

void FnKeyBar::Reset()
{
    ClearLayersAndPairLabels();
    // Makes the default layer even when there are no windows; ApplyKey returns before it would do
    // so.
    CurrentFaces();
    ApplyAll();
}

// The label is referred to, not copied, which suits catalogue texts; SetKeyText copies its text
// and suits one built on the spot.
void FnKeyBar::SetKey(int index, const std::wstring* labelRef, bool enabled, const BitmapDC* icon, Ftion* handler)
{
    SetKeyFace(index, labelRef, nullptr, enabled, icon, handler);
}

void FnKeyBar::SetKeyText(int index, const std::wstring& text, bool enabled, const BitmapDC* icon, Ftion* handler)
{
    SetKeyFace(index, nullptr, &text, enabled, icon, handler);
}

void FnKeyBar::SetFnKeyPair(int pair, const std::wstring& pairLabel, bool enabledA, const BitmapDC* iconA,
                            Ftion* handlerA, bool enabledB, const BitmapDC* iconB, Ftion* handlerB)
{
    if (!ValidPair(pair)) {
        return;
    }
    // The label shows as long as at least one key of the pair is enabled.
    SetPairText(pair, enabledA || enabledB ? pairLabel : std::wstring());
    // StoreKey and not SetKey, which would wipe the pair label just set.
    StoreKey(2 * pair, nullptr, nullptr, enabledA, iconA, handlerA);
    StoreKey(2 * pair + 1, nullptr, nullptr, enabledB, iconB, handlerB);
}

void FnKeyBar::SetFnKeyWithIcon(int pair, const std::wstring& pairLabel, bool enabledA, Ftion* handlerA, bool enabledB,
                                Ftion* handlerB)
{
    // Pictures 0 to 3 are made for the left column, which holds pairs 0 to 2, and 4 to 7 for the
    // bottom row. Here the pair gets up and down: pair 3 takes pictures 4 and 5.
    const std::size_t base = pair < 3 ? 0 : 4;
    const auto& arrows = Bar().windows.arrows;
    SetFnKeyPair(pair, pairLabel, enabledA, &arrows[base + 0], handlerA, enabledB, &arrows[base + 1], handlerB);
}

void FnKeyBar::SetFnKeyWithIconText(int pair, const std::wstring& pairLabel, bool enabledA, Ftion* handlerA,
                                    bool enabledB, Ftion* handlerB)
{
    // The same two sets as in SetFnKeyWithIcon, but with the left and right pictures: pair 1 takes
    // 2 and 3, pair 4 takes 6 and 7.
    const std::size_t base = pair < 3 ? 0 : 4;
    const auto& arrows = Bar().windows.arrows;
    SetFnKeyPair(pair, pairLabel, enabledA, &arrows[base + 2], handlerA, enabledB, &arrows[base + 3], handlerB);
}

void FnKeyBar::DisableKey(int index) { SetKey(index, nullptr, false, nullptr, nullptr); }

// Leaves the face alone, so a key whose face is disabled stays blocked in DispatchKey even with a
// handler. A null handler removes the entry.
void FnKeyBar::SetHandler(int code, bool enabled, Ftion* handler)
{
    std::map<int, Ftion*>& handlers = CurrentHandlers();
    if (enabled && handler) {
        handlers[code] = handler;
    } else {
        handlers.erase(code);
    }
}

void FnKeyBar::SetHandlerAt(int index, bool enabled, Ftion* handler)
{
    if (ValidIndex(index)) {
        SetHandler(KEY_CODES[index], enabled, handler);
    }
}

void FnKeyBar::ClearKeys() { ClearRange(0, KEY_COUNT - 1); }

// Empties the handlers of each layer of the current map; the saved maps keep theirs.
void FnKeyBar::ClearHandlers()
{
    for (auto& handlers : Bar().map.handlers) {
        handlers.clear();
    }
}

// To be called before a handler is destroyed. The saved maps are searched as well, because PopKeys
// would otherwise bring the dangling pointer back.
void FnKeyBar::ForgetHandler(const Ftion* handler)
{
    auto forget = [handler](KeyMapState& map) {
        for (auto& handlers : map.handlers) {
            std::erase_if(handlers, [handler](const auto& entry) { return entry.second == handler; });
        }
    };
    forget(Bar().map);
    for (KeyMapState& saved : Bar().saved) {
        forget(saved);
    }
}

void FnKeyBar::ClearLeftKeys() { ClearRange(0, 5); }

void FnKeyBar::ClearBottomKeys() { ClearRange(6, 9); }

void FnKeyBar::ClearNavigationKeys() { ClearRange(ESC, KEY_COUNT - 1); }

void FnKeyBar::SetPairLabel(int pair, const std::wstring& text)
{
    if (ValidPair(pair) && Bar().map.pairLabels[static_cast<std::size_t>(pair)] != text) {
        SetPairText(pair, text);
    }
}

void FnKeyBar::ClearPairLabel(int pair)
{
    if (ValidPair(pair)) {
        SetPairText(pair, std::wstring());
    }
}

// Adds the layers asked for in a fixed order: lower case, upper case, digits, blank. A layer's
// number therefore depends on the flags: digits are layer 1 after upper case alone, and layer 2
// after both cases. The former layers go with their handlers, so handlers have to be set after
// this call.
void FnKeyBar::BuildTextEntryLayers(std::wstring_view excluded, bool digits, bool lowerCase, bool upperCase, bool blank,
                                    bool decimalForm)
{
    ClearLayersAndPairLabels();
    if (lowerCase) {
        AppendEntryLayer(AlphabetEntries(excluded, false), &keylook::KeyFont());
    }
    if (upperCase) {
        AppendEntryLayer(AlphabetEntries(excluded, true), &keylook::KeyFont());
    }
    if (digits) {
        AppendEntryLayer(DigitEntries(decimalForm), &keylook::LargeKeyFont());
    }
    if (blank) {
        AppendLayer(DefaultFaces(), {});
    }
    Bar().map.layer = 0;
    // With no flag set there is no layer yet, and this makes a plain one.
    CurrentFaces();
    ApplyAll();
}

void FnKeyBar::BuildDigitLayer() { BuildTextEntryLayers({}, true, false, false, false, false); }

void FnKeyBar::SetLayer(int layer)
{
    if (layer < 0 || layer >= LayerCount()) {
        appLog.WriteFormatted(0, L"FnKeyBar::SetLayer: no layer %d", layer);
        return;
    }
    // Each layer has its own handlers, so the change also decides which of them DispatchKey finds.
    Bar().map.layer = layer;
    ApplyAll();
}

void FnKeyBar::NextLayer()
{
    const int count = LayerCount();
    const int next = Bar().map.layer + 1;
    // Wraps round: with three layers 0, 1, 2, then 0. Without any layer it stays at 0.
    Bar().map.layer = next < count ? next : 0;
    ApplyAll();
}

int FnKeyBar::CurrentLayer() { return Bar().map.layer; }

int FnKeyBar::LayerCount() { return static_cast<int>(Bar().map.faces.size()); }

const std::vector<KeyEntry>& FnKeyBar::CurrentEntries() { return Entries(Bar().map.layer); }

// Gives an empty list for a layer that does not exist, and also for the blank layer, whose list is
// empty. The reference ends with the layer, so it must not be kept across a rebuild.
const std::vector<KeyEntry>& FnKeyBar::Entries(int layer)
{
    const KeyMapState& map = Bar().map;
    if (layer < 0 || static_cast<std::size_t>(layer) >= map.entries.size()) {
        return NoEntries();
    }
    return map.entries[static_cast<std::size_t>(layer)];
}

// Saves a copy of the whole map and starts again with one default layer, so nothing set before
// shows through. Each call needs one PopKeys.
void FnKeyBar::PushKeys()
{
    Bar().saved.push_back(Bar().map);
    Reset();
}

void FnKeyBar::PopKeys()
{
    BarState& bar = Bar();
    // A call without a matching PushKeys is logged and leaves the current keys as they are.
    if (bar.saved.empty()) {
        appLog.WriteLine("FnKeyBar::PopKeys: no saved keys");
        return;
    }
    bar.map = std::move(bar.saved.back());
    bar.saved.pop_back();
    // The windows still show the faces of the discarded map until this runs.
    ApplyAll();
}

int FnKeyBar::SavedCount() { return static_cast<int>(Bar().saved.size()); }

int FnKeyBar::KeyIndex(int code)
{
    // The codes are below 128: a direct table built once.
    static const std::array<signed char, 128> table = [] {
        std::array<signed char, 128> t{};
        t.fill(-1);
        for (int i = 0; i < KEY_COUNT; ++i) {
            t[static_cast<std::size_t>(KEY_CODES[i])] = static_cast<signed char>(i);
        }
        return t;
    }();
    // Code 122 (F11) gives 9, and a code without a key gives -1. The range test also keeps
    // negative codes out of the table.
    return code >= 0 && code < 128 ? table[static_cast<std::size_t>(code)] : -1;
}

bool FnKeyBar::IsKeyEnabled(int code)
{
    const int index = KeyIndex(code);
    // A code the bar has no key for counts as enabled, so the bar does not hold it back.
    return index < 0 || IsKeyEnabledAt(index);
}

bool FnKeyBar::IsKeyEnabledAt(int index) { return ValidIndex(index) && GetFace(index).enabled != 0; }

Ftion* FnKeyBar::GetHandler(int code)
{
    // Tested first because CurrentHandlers would make a layer, and a mere lookup must not change
    // the map.
    if (!HasLayer()) {
        return nullptr;
    }
    const std::map<int, Ftion*>& handlers = CurrentHandlers();
    const auto it = handlers.find(code);
    return it == handlers.end() ? nullptr : it->second;
}

Ftion* FnKeyBar::GetHandlerAt(int index) { return ValidIndex(index) ? GetHandler(KEY_CODES[index]) : nullptr; }

std::wstring FnKeyBar::GetKeyLabel(int index)
{
    const KeyMapState& map = Bar().map;
    if (!ValidIndex(index) || map.layer < 0 || static_cast<std::size_t>(map.layer) >= map.faces.size()) {
        return {};
    }
    return map.faces[static_cast<std::size_t>(map.layer)][static_cast<std::size_t>(index)].ShownLabel();
}

const KeyFace& FnKeyBar::GetFace(int index)
{
    // Stands in for a bad index or a missing layer, so the returned reference is valid in each
    // case.
    static const KeyFace none;
    if (!ValidIndex(index) || !HasLayer()) {
        return none;
    }
    return CurrentFaces()[static_cast<std::size_t>(index)];
}

const std::wstring& FnKeyBar::GetPairLabel(int pair)
{
    static const std::wstring none;
    return ValidPair(pair) ? Bar().map.pairLabels[static_cast<std::size_t>(pair)] : none;
}

// True means the key is used up, false that the caller should go on with it. A disabled key of the
// bar is swallowed, while an enabled one without a handler is passed on.
bool FnKeyBar::DispatchKey(int code, gui::LPARAM flags)
{
    const int index = KeyIndex(code);
    if (index >= 0 && !IsKeyEnabledAt(index)) {
        return true;
    }
    Ftion* handler = GetHandler(code);
    if (!handler) {
        return false;
    }
    BarState& bar = Bar();
    // Bit 30 of a key message's lParam is set when the key was already down, which marks an
    // auto-repeat.
    const bool repeated = (flags & 0x40000000) != 0;
    if (repeated) {
        // A held key whose handler does not repeat is still used up, so it does not reach the
        // window behind.
        if (!handler->repeat) {
            return true;
        }
        // A held key runs again only on every fourth auto-repeat.
        if (bar.repeatSkip < 3) {
            // Repeats 1 to 3 stop here; the fourth runs the handler with a count of 1, the eighth
            // with a count of 2.
            ++bar.repeatSkip;
            return true;
        }
        bar.repeatSkip = 0;
        ++bar.repeatCount;
    } else {
        // The counters are shared by the keys, so a fresh press of any handled key starts them
        // anew.
        bar.repeatSkip = 0;
        bar.repeatCount = 0;
    }
    // Comes last because the handler may itself push, pop or rebuild the keys; nothing looked up
    // above is used afterwards.
    handler->Invoke();
    return true;
}

CMyButton* FnKeyBar::Button(int index)
{
    return ValidIndex(index) ? Bar().windows.buttons[static_cast<std::size_t>(index)].get() : nullptr;
}

MyStaticDisplay* FnKeyBar::PairLabelWindow(int pair)
{
    return ValidPair(pair) ? Bar().windows.pairLabels[static_cast<std::size_t>(pair)].get() : nullptr;
}

KeyboardPanel* FnKeyBar::Panel(int panel)
{
    return panel >= 0 && panel < 3 ? Bar().windows.panels[static_cast<std::size_t>(panel)].get() : nullptr;
}

gui::Window* FnKeyBar::MainWindow() { return Bar().windows.mainWindow; }

// Labels and buttons go before the panels that are their parents, and the pictures after the
// buttons that show them. The saved maps are dropped too, so a dialog still open finds nothing
// left to pop.
void FnKeyBar::Destroy()
{
    BarState& bar = Bar();
    for (auto& label : bar.windows.pairLabels) {
        label.reset();
    }
    for (auto& button : bar.windows.buttons) {
        button.reset();
    }
    for (auto& panel : bar.windows.panels) {
        panel.reset();
    }
    for (BitmapDC& image : bar.windows.arrows) {
        image.Free();
    }
    for (BitmapDC& image : bar.windows.navigation) {
        image.Free();
    }
    bar.windows.mainWindow = nullptr;
    bar.map = KeyMapState();
    bar.saved.clear();
    bar.repeatCount = 0;
    bar.repeatSkip = 0;
    bar.active = false;
}

namespace {

// Boundary lists of the key columns and row; when the layout has not filled them, the defaults
// scaled to the client size.
struct Boundaries {
    // Seven tops for six keys; the last closes the column.
    std::vector<int> left;
    // Five left edges for the four keys F8 to F11.
    std::vector<int> bottom;
    // Seven tops for six slots: Esc, the arrows, Enter, Back, Tab and Home.
    std::vector<int> right;
};

Boundaries KeyBoundaries(const gui::Rect& client)
{
    Boundaries b;
    const LayoutGlobals& g = layoutGlobals;
    b.left = g.sideButtonTops;
    b.bottom = g.bottomButtonLefts;
    b.right = g.secondColumnTops;
    // A list of the wrong length is replaced as a whole, because Create indexes it without checks.
    if (b.left.size() != 7) {
        ReadPositionList(b.left, SIDE_BUTTON_TOP_DEFAULTS, 7, std::wstring(), client.Height(), g.referenceHeight);
    }
    if (b.bottom.size() != 5) {
        ReadPositionList(b.bottom, BOTTOM_BUTTON_LEFT_DEFAULTS, 5, std::wstring(), client.Width(), g.referenceWidth);
    }
    if (b.right.size() != 7) {
        const int t0 = b.left[0], t6 = b.left[6];
        // Splits the left column's height into seven parts and gives the arrows two of them plus
        // the remainder. From 0 to 433, s is 61 and r is 6, which gives 0, 61, 189, 250, 311, 372,
        // 433.
        const int s = (t6 - t0) / 7, r = (t6 - t0) % 7;
        b.right = {t0, t0 + s, t0 + 3 * s + r, t0 + 4 * s + r, t0 + 5 * s + r, t0 + 6 * s + r, t6};
    }
    return b;
}

// Turns positions in the window into positions inside a panel that starts at the first boundary:
// {40, 100, 160} gives {0, 60, 120}.
std::vector<int> RelativeToFirst(const std::vector<int>& list)
{
    std::vector<int> out;
    for (int v : list) {
        out.push_back(v - list.front());
    }
    return out;
}

std::unique_ptr<KeyboardPanel> MakePanel(gui::Window* parent, const gui::Rect& rect, std::vector<int> positions, int side)
{
    auto panel = std::make_unique<KeyboardPanel>();
    // Set before the window is created, so they are in place when it first paints.
    panel->positions = std::move(positions);
    panel->side = side;
    panel->Create(parent, rect, gui::WS_CHILD | gui::WS_VISIBLE | gui::WS_CLIPSIBLINGS);
    return panel;
}

void MakePairLabel(int pair, gui::Window* panel, int x, int y, int width, int height)
{
    auto label = std::make_unique<MyStaticDisplay>();
    const gui::Brush background = keylook::KeyBackgroundBrush();
    label->Create(std::wstring(), panel, &keylook::KeyFont(), keylook::LabelColour(), &background, x, y, width, height,
                  gui::SS_CENTER | SS_CENTERIMAGE, false);
    Bar().windows.pairLabels[static_cast<std::size_t>(pair)] = std::move(label);
}

void MakeKey(int index, gui::Window* panel, int keyType, const gui::Rect& rect)
{
    auto button = std::make_unique<CMyButton>();
    // The window is created with the key's code, but the bar stores the button by its index.
    button->Create(panel, keyType, rect, FnKeyBar::KEY_CODES[index]);
    Bar().windows.buttons[static_cast<std::size_t>(index)] = std::move(button);
}

// Draws the picture at the size of a finished key, on the key background. The size comes from a
// button's client area, so the buttons have to be created first.
void RenderImage(BitmapDC& image, const PictureFile& file, const gui::Rect& size)
{
    const gui::Brush background = keylook::KeyBackgroundBrush();
    image.LoadPicture(file, size.Width(), size.Height(), &background, false);
}

}  // namespace

// Builds the bar anew in the main window, from the layout values and the skin in force at the
// time. It can be called again after these have changed, but the keys set so far and the saved
// maps are lost. If there is no live main window, the old bar is gone and the bar stays inactive.
bool FnKeyBar::Create(gui::Window* mainWindow)
{
    Destroy();
    if (!mainWindow || !mainWindow->IsLive()) {
        appLog.WriteLine("FnKeyBar::Create: no main window");
        return false;
    }
    BarWindows& w = Bar().windows;
    w.mainWindow = mainWindow;
    const LayoutGlobals& g = layoutGlobals;
    const Skin& skin = GetSkin();
    const gui::Rect client = mainWindow->ClientRect();
    const gui::Rect content = keylook::ContentArea(client);
    const int W = keylook::SeparatorWidth();
    const int h = keylook::KeyFont().Metrics().tmHeight;
    const int leftWidth = g.leftButtonsWidth;
    const int labelWidth = leftWidth - 2 * W;
    const Boundaries bounds = KeyBoundaries(client);

    // Left column: F2..F7 with the pair labels over the boundaries F2/F3, F4/F5, F6/F7. The labels
    // are made first so that they lie above the keys.
    const std::vector<int> a = RelativeToFirst(bounds.left);
    w.panels[0] = MakePanel(mainWindow, {0, content.top + bounds.left[0], leftWidth, content.top + bounds.left[6] + W}, a,
                            KeyboardPanel::LEFT);
    for (int p = 0; p < 3; ++p) {
        // Centres the label on the boundary between the pair's keys: with a boundary at 60 and a
        // text height of 16 it runs from 52 to 68.
        MakePairLabel(p, w.panels[0].get(), 0, a[static_cast<std::size_t>(2 * p + 1)] - h / 2, labelWidth, h);
    }
    for (int i = 0; i < 6; ++i) {
        MakeKey(i, w.panels[0].get(), CMyButton::LEFT_COLUMN,
                {0, a[static_cast<std::size_t>(i)] + W, leftWidth - W - 5, a[static_cast<std::size_t>(i + 1)]});
    }
    // The column shares one set of arrow pictures, sized to its last key.
    const gui::Rect lastLeft = w.buttons[5]->ClientRect();
    for (std::size_t k = 0; k < 4; ++k) {
        RenderImage(w.arrows[k], skin.arrows[k], lastLeft);
    }

    // Bottom row: F8..F11 with the pair labels F8/F9 and F10/F11.
    const std::vector<int> c = RelativeToFirst(bounds.bottom);
    const int rowHeight = g.bottomButtonsHeight;
    w.panels[1] = MakePanel(mainWindow, {bounds.bottom[0], content.bottom, bounds.bottom[4] + W, client.bottom}, c,
                            KeyboardPanel::BOTTOM);
    for (int k = 0; k < 2; ++k) {
        // Pairs 3 and 4 are centred across the boundaries F8/F9 and F10/F11, at the foot of the
        // row: with a boundary at 100 and a label 60 wide, the left edge is 70.
        MakePairLabel(3 + k, w.panels[1].get(), c[static_cast<std::size_t>(2 * k + 1)] - labelWidth / 2, rowHeight - h,
                      labelWidth, h);
    }
    for (int i = 0; i < 4; ++i) {
        MakeKey(6 + i, w.panels[1].get(), CMyButton::BOTTOM_ROW,
                {c[static_cast<std::size_t>(i)] + W + 5, W + 3, c[static_cast<std::size_t>(i + 1)] - 5, rowHeight - 5});
    }
    const gui::Rect lastBottom = w.buttons[9]->ClientRect();
    for (std::size_t k = 4; k < 8; ++k) {
        RenderImage(w.arrows[k], skin.arrows[k], lastBottom);
    }

    // Right column: Esc, the arrow cluster, Enter, Back, Tab, Home.
    const std::vector<int> b = RelativeToFirst(bounds.right);
    w.panels[2] = MakePanel(mainWindow,
                            {content.right, content.top + bounds.right[0], client.right, content.top + bounds.right[6] + W},
                            b, KeyboardPanel::RIGHT);
    // The keys keep a margin to the window's edge as to the panel's inner line.
    const int P = client.right - content.right;
    const int E = P - 5;
    const int x0 = W + 5;
    // Half the width of the arrow cluster, at least 1 in a very narrow column. With P = 80 and W =
    // 2, the keys run from 7 to 75 and m is 34, so Left and Right meet at 41.
    const int m = std::max(1, (E - x0) / 2);
    // A third of the arrow slot. With b[1] = 60, b[2] = 188 and W = 2, t is 42: Up from 62 to 104,
    // Left and Right to 146, Down to 188. A remainder falls to the middle row.
    const int t = (b[2] - b[1] - W) / 3;
    const gui::Rect navigation[9] = {
        {x0, b[0] + W, E, b[1]},                          // Esc
        {x0, b[1] + W, x0 + 2 * m, b[1] + W + t},         // Up
        {x0, b[1] + W + t, x0 + m, b[2] - t},             // Left
        {x0 + m, b[1] + W + t, x0 + 2 * m, b[2] - t},     // Right
        {x0, b[2] - t, x0 + 2 * m, b[2]},                 // Down
        {x0, b[2] + W, E, b[3]},                          // Enter
        {x0, b[3] + W, E, b[4]},                          // Back
        {x0, b[4] + W, E, b[5]},                          // Tab
        {x0, b[5] + W, E, b[6]},                          // Home
    };
    // Skin pictures of the navigation keys in key order: "butEscape", "butUp", "butLeft",
    // "butRight", "butDown", "butReturn", "butBackspace", "butTab", "butHome".
    constexpr int BUTTON_PICTURE[9] = {5, 1, 3, 4, 2, 0, 8, 7, 6};
    for (int i = 0; i < 9; ++i) {
        MakeKey(ESC + i, w.panels[2].get(), CMyButton::RIGHT_COLUMN, navigation[i]);
        // The picture lives in the bar and not in this loop, because the button is given its
        // address.
        BitmapDC& image = w.navigation[static_cast<std::size_t>(i)];
        RenderImage(image, skin.buttons[static_cast<std::size_t>(BUTTON_PICTURE[i])],
                    w.buttons[static_cast<std::size_t>(ESC + i)]->ClientRect());
        w.buttons[static_cast<std::size_t>(ESC + i)]->SetBackgroundImages(&image, nullptr);
    }

    // Gives the new buttons their default faces. The bar counts as active only after this, as the
    // message functions below rely on a finished one.
    Reset();
    Bar().active = true;
    return true;
}

// Despite its name this sends: the main window has handled the message by the time it returns, and
// its answer is passed on. Without an active bar the answer is 0.
gui::LRESULT PostRefreshKeys()
{
    gui::Window* main = FnKeyBar::MainWindow();
    if (!FnKeyBar::IsActive() || !main || !main->IsLive()) {
        return 0;
    }
    return main->Send(gui::WM_APP + 0x1E);
}

gui::LRESULT PostGoHome()
{
    gui::Window* main = FnKeyBar::MainWindow();
    if (!FnKeyBar::IsActive() || !main || !main->IsLive()) {
        return 0;
    }
    // Posted, so the caller's own work finishes before the main window acts on it. The 1 says that
    // the message was queued, not that it was handled.
    return main->Post(gui::WM_APP + 0x24) ? 1 : 0;
}

void GetKeyPanelNormalRect(gui::Rect& rect)
{
    // Panel 1 is the bottom row; without a live one the caller gets an empty rectangle.
    const KeyboardPanel* panel = FnKeyBar::Panel(1);
    rect = panel && panel->IsLive() ? panel->NormalRect() : gui::Rect{};
}

}  // namespace widgets
