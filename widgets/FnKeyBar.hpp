#pragma once

#include "platform/gui/Window.hpp"
#include "widgets/BitmapDC.hpp"
#include "widgets/CMyButton.hpp"
#include "widgets/Ftion.hpp"
#include "widgets/KeyFace.hpp"
#include "widgets/KeyboardPanel.hpp"
#include "widgets/MultiTapKey.hpp"
#include "widgets/MyStaticDisplay.hpp"

#include <string>
#include <string_view>
#include <vector>

// The instrument-key map of the new interface style: the 19 keys shown as key buttons in three
// panels around the main window's screen area, and one global map of faces and handlers per key
// layer that the screen or dialog owning the keyboard fills. A key press (PC key, key manager or
// on-screen button) reaches DispatchKey, which runs the key's handler in the current layer.
// Dialogs save the whole map on a stack when they open and restore it when they close. The bar
// keeps only pointers to handlers; whoever sets a handler keeps it alive while it is in the map.
// One global bar, user-interface thread; it does nothing visible before Create.
namespace widgets {

// Names of the 19 keys in index order, as the key test shows them.
extern const wchar_t* const KeyNames[19];

// How often the handler of the key held at present ran again (0 at the press).
int KeyRepeatCount();

class FnKeyBar {
public:
    static constexpr int KEY_COUNT = 19;
    static constexpr int FN_KEY_COUNT = 10;
    static constexpr int PAIR_COUNT = 5;
    static constexpr int ENTRY_COUNT = 10;
    // Key indexes of the navigation keys.
    static constexpr int ESC = 10, UP = 11, LEFT = 12, RIGHT = 13, DOWN = 14, ENTER = 15, BACK = 16, TAB = 17, HOME = 18;
    // Virtual-key code of each key index: F2..F11, Esc, Up, Left, Right, Down, Enter, Back, Tab, Home.
    static const int KEY_CODES[KEY_COUNT];

    // Builds the panels, buttons, pair labels and key images along the main window's client area,
    // resets the map and makes the bar active. A second call builds everything anew.
    static bool Create(gui::Window* mainWindow);
    // Destroys the windows and images and forgets every state (program end).
    static void Destroy();
    static bool IsActive();
    // One layer of 19 default faces with the key font and no handlers.
    static void Reset();

    static void SetKey(int index, const std::wstring* labelRef, bool enabled, const BitmapDC* icon, Ftion* handler);
    static void SetKeyText(int index, const std::wstring& text, bool enabled, const BitmapDC* icon, Ftion* handler);
    static void SetFnKeyPair(int pair, const std::wstring& pairLabel, bool enabledA, const BitmapDC* iconA,
                             Ftion* handlerA, bool enabledB, const BitmapDC* iconB, Ftion* handlerB);
    // The pair with the up arrow on its first key and the down arrow on its second.
    static void SetFnKeyWithIcon(int pair, const std::wstring& pairLabel, bool enabledA, Ftion* handlerA,
                                 bool enabledB, Ftion* handlerB);
    // The pair with the left arrow on its first key and the right arrow on its second.
    static void SetFnKeyWithIconText(int pair, const std::wstring& pairLabel, bool enabledA, Ftion* handlerA,
                                     bool enabledB, Ftion* handlerB);
    static void DisableKey(int index);
    // Only the handler of the code (any code, managed or not); the face stays.
    static void SetHandler(int code, bool enabled, Ftion* handler);
    static void SetHandlerAt(int index, bool enabled, Ftion* handler);
    // Every key disabled without label, icon or handler; pair labels emptied. Repeat flags and
    // fonts stay.
    static void ClearKeys();
    static void ClearHandlers();
    // Removes the handler from every layer and every saved state (its owner is going away).
    static void ForgetHandler(const Ftion* handler);
    static void ClearLeftKeys();
    static void ClearBottomKeys();
    static void ClearNavigationKeys();
    static void SetPairLabel(int pair, const std::wstring& text);
    static void ClearPairLabel(int pair);

    // Replaces every layer by the text-entry layers, in the order lower case, upper case, digits,
    // blank (each only when asked for); layer 0 becomes current.
    static void BuildTextEntryLayers(std::wstring_view excluded, bool digits, bool lowerCase, bool upperCase,
                                     bool blank, bool decimalForm);
    static void BuildDigitLayer();
    static void SetLayer(int layer);
    static void NextLayer();
    static int CurrentLayer();
    static int LayerCount();
    // The multi-tap keys of the current layer (empty for a layer without text entry).
    static const std::vector<KeyEntry>& CurrentEntries();
    // The multi-tap keys of one layer (empty for a layer without text entry or out of range).
    static const std::vector<KeyEntry>& Entries(int layer);

    static void PushKeys();
    // Restores the map saved last; with nothing saved it logs and does nothing.
    static void PopKeys();
    static int SavedCount();

    // 0..18, or -1 for a code the bar does not manage.
    static int KeyIndex(int code);
    static bool IsKeyEnabled(int code);
    static bool IsKeyEnabledAt(int index);
    static Ftion* GetHandler(int code);
    static Ftion* GetHandlerAt(int index);
    // The shown label of the key in the current layer; empty for an index outside the table.
    static std::wstring GetKeyLabel(int index);
    static const KeyFace& GetFace(int index);
    static const std::wstring& GetPairLabel(int pair);

    // A key-down of the code with the message flags; true when consumed. A held key runs its
    // handler at the press and then at every fourth auto-repeat.
    static bool DispatchKey(int code, gui::LPARAM flags);

    // The bar's windows (null before Create).
    static CMyButton* Button(int index);
    static MyStaticDisplay* PairLabelWindow(int pair);
    static KeyboardPanel* Panel(int panel);
    static gui::Window* MainWindow();
};

// Sends WM_APP+0x1E to the main window (the screen sets its keys again); 0 while inactive.
gui::LRESULT PostRefreshKeys();
// Posts WM_APP+0x24 to the main window (back to the home screen); 0 while inactive.
gui::LRESULT PostGoHome();
// The bottom key panel's rectangle in the main window.
void GetKeyPanelNormalRect(gui::Rect& rect);

}  // namespace widgets
