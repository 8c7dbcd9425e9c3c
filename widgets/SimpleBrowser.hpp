#pragma once

#include "platform/gui/Window.hpp"

#include <string>

// The window that would host a web-browser control inside a dialog. This platform has no such
// control: Create makes the window, finds no browser to put in it, destroys it again and answers
// false; every command then does nothing. Its owner shows the page its own way. User-interface
// thread.
namespace widgets {

class SimpleBrowser : public gui::Window {
public:
    SimpleBrowser() = default;
    ~SimpleBrowser() override;

    // False: there is no browser control; the window is not left behind.
    bool Create(std::uint32_t style, const gui::Rect& rect, gui::Window* parent, gui::UINT id);
    // Nothing without a control.
    void Navigate(const std::wstring& url);
};

}  // namespace widgets
