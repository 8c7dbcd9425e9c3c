#pragma once

#include "platform/gui/Window.hpp"
#include "utils/Geometry.hpp"

#include <string>
#include <vector>

// Small stateless helpers around windows: geometry, texts, finding children, screen order,
// forcing the focus and draining the queue without input. A null or destroyed window gives
// empty results. User-interface thread.
namespace utils {

Rect GetClientRect(const gui::Window* window);
int GetClientWidth(const gui::Window* window);
int GetClientHeight(const gui::Window* window);
Rect GetClientRectOnScreen(const gui::Window* window);
// The restored rectangle in the parent's client coordinates (the screen for the top window).
Rect GetNormalWindowRect(const gui::Window* window);
int GetNormalLeft(const gui::Window* window);
int GetNormalTop(const gui::Window* window);
int GetNormalRight(const gui::Window* window);
int GetNormalBottom(const gui::Window* window);
Point GetNormalTopLeft(const gui::Window* window);
// Moves and sizes the target to the source's normal rectangle, keeping the target's Z order.
void CopyNormalPosition(const gui::Window* source, gui::Window* target);
void BringToTop(gui::Window* window);
std::wstring GetWindowText(const gui::Window* window);
// The window text measured in the window's own font.
Size GetWindowTextSize(const gui::Window* window);
int GetWindowTextWidth(const gui::Window* window, int extra);
// Direct children in Z order matching class and title (null matches any).
std::vector<gui::Window*> FindChildWindows(const gui::Window* parent, const wchar_t* className, const wchar_t* windowName,
                                           bool visibleOnly);
// Depth first: a child, then its descendants, then its next sibling.
gui::Window* FindChildByText(const gui::Window* parent, const std::wstring& text);
// Reading order of the window rectangles: smaller top, then smaller left.
bool IsBeforeOnScreen(const gui::Window* a, const gui::Window* b);
// Gives the window the focus, also when its parent is disabled.
void ForceFocus(gui::Window* window);
// Handles every waiting message except keyboard and mouse input, which is dropped; never waits.
void PumpMessages();

}  // namespace utils
