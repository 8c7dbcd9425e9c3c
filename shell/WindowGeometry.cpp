/*
 * Carries the main window's geometry between the configuration's layout texts and the shared
 * layoutGlobals record. A new position goes into the configuration first, is saved if a file is
 * loaded, and then reaches the record through StoreLayoutKeys. The pointer to the main window is
 * kept here too, and the key area is computed from it on request.
 */
#include "shell/WindowGeometry.hpp"

#include "instrument/InstrumentConfig.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "platform/gui/Window.hpp"
#include "utils/LayoutGlobals.hpp"

#include <string>

void StoreLayoutKeys(const Tools::LayoutKeys& keys)
{
    LayoutGlobals& g = layoutGlobals;
    g.screenXText = keys.screenX;
    g.screenYText = keys.screenY;
    g.screenWidthText = keys.screenWidth;
    g.screenHeightText = keys.screenHeight;
    g.sideButtonsTopsText = keys.sideButtonsTops;
    g.bottomButtonsLeftsText = keys.bottomButtonsLefts;
    g.sideButtonsHeightText = keys.sideButtonsHeight;
    g.bottomButtonsWidthText = keys.bottomButtonsWidth;
    g.leftButtonsWidthText = keys.leftButtonsWidth;
    g.rightButtonsWidthText = keys.rightButtonsWidth;
    g.bottomButtonsHeightText = keys.bottomButtonsHeight;
    g.keyboardXText = keys.keyboardX;
    g.keyboardYText = keys.keyboardY;
    g.splitKeyboardYText = keys.splitedKeyboardY;
    g.keyboardPenWidthText = keys.keyboardPenWidth;
    g.recPreviewHeightText = keys.recPreviewHeight;
    // Runs last, so that the reset finds the new texts already in the record.
    ResetLayout(g, keys.InterfaceStyle(), keys.useRightButtons, globals.virtualUseWindow);
}

void SetWindowGeometry(int left, int top, int right, int bottom)
{
    Tools::LayoutKeys& keys = instrumentConfig.layout;
    // The size is stored as differences: left 85 and right 1225 give a width of 1140.
    keys.screenX = std::to_wstring(left);
    keys.screenY = std::to_wstring(top);
    keys.screenWidth = std::to_wstring(right - left);
    keys.screenHeight = std::to_wstring(bottom - top);
    if (const auto file = instrumentConfig.GetCurrentFile()) {
        instrumentConfig.SaveLayout();
        // The explicit Save is for a configuration that does not write through; a file without a
        // path is left unsaved.
        if (!instrumentConfig.IsWriteThrough() && !file->GetPath().empty()) {
            file->Save();
        }
    }
    // Taken before StoreLayoutKeys, which resets the record to the style of the keys and would
    // lose the one in use.
    const int style = layoutGlobals.interfaceStyle;
    StoreLayoutKeys(keys);
    // The style in use stays, whatever the file says.
    ResetLayout(layoutGlobals, style, layoutGlobals.useRightButtons, globals.virtualUseWindow);
}

gui::Rect GetDefaultWindowRect(int style)
{
    switch (style) {
    case 1: return {85, 0, 1225, 800};
    case 2: return {66, 0, 1191, 800};
    default: return {0, 0, 800, 600};
    }
}

// Returns a reference, so a caller sets the window by assigning to the result. It is null until
// then.
gui::Window*& MainWindow()
{
    static gui::Window* window = nullptr;
    return window;
}

gui::Rect GetKeyAreaRect()
{
    const gui::Window* main = MainWindow();
    if (!main || !main->IsLive()) {
        return {};
    }
    gui::Rect r = main->ClientRect();
    r.bottom = r.Height() - 1;
    return r;
}
