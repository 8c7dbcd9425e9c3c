#pragma once

#include "platform/gui/Bitmap.hpp"
#include "platform/gui/GuiTypes.hpp"

#include <cstdint>
#include <string>

// Looks at the X server from outside the toolkit: reads a window's pixels back and sends real key
// events through the XTest extension. For the tests of the desktop window and for diagnostics.
namespace gui::x11 {

// True when DISPLAY names a server that opens and has XTest.
bool Available();
// The window's pixels in the rectangle (window coordinates); null when the read fails.
Bitmap ReadWindow(unsigned long window, const Rect& rect);
// Gives the window the keyboard focus.
bool FocusWindow(unsigned long window);
// Presses or releases the key of the X key symbol name ("F1", "Left", "Return", "a").
bool SendKey(const std::string& keysymName, bool down);
// Paints over the window's rectangle (window coordinates) behind the program's back, as another
// window lying over it and gone would leave it without the server's help.
bool FillWindowRect(unsigned long window, const Rect& rect, std::uint8_t r, std::uint8_t g, std::uint8_t b);
// Makes the server tell the window that its whole area must be drawn again (an expose).
bool ExposeWindow(unsigned long window);

}  // namespace gui::x11
