#pragma once

#include "platform/gui/Window.hpp"

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The layout of the main window (interface style, window rectangle, key-button sizes, key-panel
// and home-screen icon geometry, record preview height), the configured texts they come from and
// the key positions of the new interface style. One instance per program, layoutGlobals, written
// and read on the user-interface thread.
struct LayoutGlobals {
    LayoutGlobals() = default;
    ~LayoutGlobals();
    LayoutGlobals(const LayoutGlobals&) = default;
    LayoutGlobals& operator=(const LayoutGlobals&) = default;

    // Style 2 and above is the new interface.
    bool IsNewStyle() const { return interfaceStyle >= 2; }

    int interfaceStyle = -1;
    bool useRightButtons = false;
    int windowLeft = 0;
    int windowTop = 0;
    // Client size; below 1 stands for the screen's.
    int windowWidth = 0;
    int windowHeight = 0;
    int headerHeight = 0;
    int sideButtonsHeight = 0;
    int bottomButtonsWidth = 0;
    int leftButtonsWidth = 0;
    int rightButtonsWidth = 0;
    int bottomButtonsHeight = 0;
    // The client size the default key positions are drawn for.
    int referenceWidth = 0;
    int referenceHeight = 0;
    int keyboardX = 0;
    int keyboardY = 0;
    int splitKeyboardY = 0;
    int keyboardPenWidth = 0;
    int iconTop = 0;
    int iconWidth = 0;
    int iconHeight = 0;
    int iconSpacingX = 0;
    int iconSpacingY = 0;
    int recordPreviewHeight = 0;

    // Texts of the layout keys of section "globals", in this order.
    std::wstring screenXText;             // "screen x"
    std::wstring screenYText;             // "screen y"
    std::wstring screenWidthText;         // "screen width"
    std::wstring screenHeightText;        // "screen height"
    std::wstring sideButtonsTopsText;     // "side buttons tops"
    std::wstring bottomButtonsLeftsText;  // "bottom buttons lefts"
    std::wstring sideButtonsHeightText;   // "side buttons height"
    std::wstring bottomButtonsWidthText;  // "bottom buttons width"
    std::wstring leftButtonsWidthText;    // "left buttons width"
    std::wstring rightButtonsWidthText;   // "right buttons width"
    std::wstring bottomButtonsHeightText; // "bottom buttons height"
    std::wstring keyboardXText;           // "keyboard x"
    std::wstring keyboardYText;           // "keyboard y"
    std::wstring splitKeyboardYText;      // "splited keyboard y"
    std::wstring keyboardPenWidthText;    // "keyboard pen width"
    std::wstring recPreviewHeightText;    // "rec preview height"

    std::vector<int> sideButtonTops;
    std::vector<int> secondColumnTops;
    std::vector<int> bottomButtonLefts;

    // The texts in field order, with their configuration keys.
    static constexpr int TEXT_COUNT = 16;
    static const wchar_t* const TEXT_KEYS[TEXT_COUNT];
    std::wstring* Texts(int index);
};

extern LayoutGlobals layoutGlobals;

// Sets the record for the interface style (1: old at 1140 x 800, 2: new at 1125 x 800, wider and
// higher with the header band when the virtual window is in use; any other: stored as 0, old at
// 800 x 600), then takes every non-empty text of the window and button sizes over the style's
// value. The reference size keeps the style's design size.
void ResetLayout(LayoutGlobals& layout, int style, bool useRightButtons, bool virtualUseWindow);

// Fits the window to the screen (sizes below 1 take the screen's; the frame must fit; the position
// stays on the virtual screen), moves and shows the main window there, and sets the home-screen
// icon grid; in the new style also the key-position lists from the client area. Nothing without
// a main window.
void ApplyWindowGeometry(LayoutGlobals& layout, gui::Window* mainWindow);

// Default key positions at the design size.
inline constexpr int SIDE_BUTTON_TOP_DEFAULTS[7] = {0, 123, 257, 389, 522, 654, 788};
inline constexpr int BOTTOM_BUTTON_LEFT_DEFAULTS[5] = {191, 382, 573, 764, 955};

// Fills the list from the configured text when it holds exactly count numbers; otherwise with the
// defaults scaled from the reference size to the actual size.
void ReadPositionList(std::vector<int>& list, std::span<const int> defaults, int count, const std::wstring& text,
                      int actual, int reference);

// Appends the integers of the text separated by the separator; stops at the first field that does
// not begin with a number, at a number outside 32 bits, or at the end of the text.
void SplitInts(std::string_view text, std::vector<int>& list, char separator);

// Releases each non-null holder's object and the holder itself, then empties the list (its
// storage stays reserved).
template <class T>
void DeleteOwnedItems(std::vector<std::unique_ptr<std::unique_ptr<T>>>& items)
{
    const std::size_t count = items.size();
    for (std::size_t i = 0; i < count; ++i) {
        if (items[i]) {
            items[i]->reset();
            items[i].reset();
        }
    }
    items.clear();
}
