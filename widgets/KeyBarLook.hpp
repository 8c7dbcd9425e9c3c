#pragma once

#include "platform/gui/Dc.hpp"

// What the key bars and key buttons read of the GUI resource set: the interface style, the three
// key fonts, the key-bar colours, the content area and the old-style key rectangles. The fonts
// live for the run, so key faces may keep pointers to them. User-interface thread.
namespace widgets::keylook {

bool IsNewStyle();
const gui::Font& KeyFont();
const gui::Font& SmallKeyFont();
const gui::Font& LargeKeyFont();
// Key-bar colours: the panel behind the keys, the pair and shared labels' text, the key
// background, the key text of the new style and the separator lines.
gui::Brush PanelBrush();
gui::COLORREF LabelColour();
gui::Brush KeyBackgroundBrush();
gui::COLORREF KeyTextColour();
// The separator line width of the key panels (pixels, at least 1).
int SeparatorWidth();
// The screen area left free by the key bars and the header, in the main window's client area
// (as measured for the client size the resources were made for).
gui::Rect ContentArea(const gui::Rect& client);
// Old-style key rectangles in the main window: column 0 left, 1 right, 2 bottom row; index 0 is
// the top (columns) or left (row) key. All -1 in the new style.
gui::Rect OldKeyRect(int column, int index);
// Space kept beside an old-style side key's label for its icon (pixels).
int IconMargin();

}  // namespace widgets::keylook
