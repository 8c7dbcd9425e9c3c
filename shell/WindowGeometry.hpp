#pragma once

#include "platform/gui/GuiTypes.hpp"

namespace Tools {
struct LayoutKeys;
}
namespace gui {
class Window;
}

// The main window's geometry between the configuration and the window layout record.

// Takes the configuration's layout texts into the window layout record and resets the record for
// the configured interface style.
void StoreLayoutKeys(const Tools::LayoutKeys& keys);

// x = left, y = top, width = right - left, height = bottom - top: written as numbers into
// "screen x" to "screen height" of the configuration, saved, and the record reset for the
// current style.
void SetWindowGeometry(int left, int top, int right, int bottom);

// The default client rectangle of an interface style (1: 85, 0, 1225, 800; 2: 66, 0, 1191, 800;
// any other: 0, 0, 800, 600).
gui::Rect GetDefaultWindowRect(int style);

// The main window, when one is shown (set by the main dialog while it lives).
gui::Window*& MainWindow();

// The key area of the main window: its client rectangle with the bottom at the client height
// minus 1; empty without a main window.
gui::Rect GetKeyAreaRect();
