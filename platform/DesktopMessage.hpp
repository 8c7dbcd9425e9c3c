#pragma once

#include <string>

// A message for the person at the desktop before any window of ours exists: a parentless modal
// box with one button. Without a display nothing is shown and the caller reports elsewhere.
namespace platform {

// True when the box was shown (and closed by the user); false without a display.
bool ShowDesktopErrorBox(const std::string& caption, const std::string& text);

}  // namespace platform
