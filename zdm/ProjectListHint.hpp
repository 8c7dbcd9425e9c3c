#pragma once

#include "platform/gui/Window.hpp"

#include <string>

// The hint a project app shows beside its project list (what the app is for, where its files
// come from) while no project is open.
namespace zdm {

// The hint's place on the screen: right of the list, from the list's top down to the screen's
// bottom, a line of the dialog font away from the list and from the screen's edges. The screen
// and the list are both children of the main window.
gui::Rect HintBesideList(const gui::Window& screen, const gui::Window& list);

// The text word-wrapped into the place in the dialog font, white on what is there; nothing
// when the place is empty.
void DrawListHint(gui::PaintDc& dc, const gui::Rect& area, const std::wstring& text);

}  // namespace zdm
