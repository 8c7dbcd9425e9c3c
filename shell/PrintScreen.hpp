#pragma once

#include "platform/gui/Window.hpp"

#include <functional>
#include <string>

// A picture of one window's client area saved as PNG. Start asks the loop for a paint pass and
// then takes the window's pixels from the screen surface; Capture saves them and lets the owner
// run its after-capture step. Program-wide state, user-interface thread.
class PrintScreen {
public:
    // Nothing for a null window.
    static void Start(gui::Window* window, const std::wstring& targetPath);
    // Saves the remembered window's client area; a save error is logged and dropped. Nothing when
    // no capture is pending or the window is gone.
    static void Capture();
    static bool IsPending();
    // Run after each finished capture (the main dialog lets the current screen react).
    static std::function<void()>& AfterCapture();
};
