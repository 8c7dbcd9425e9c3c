#include "platform/DesktopMessage.hpp"

#include <SDL2/SDL.h>

#include <cstdlib>

namespace platform {

namespace {

bool HasDisplay()
{
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value && *value) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool ShowDesktopErrorBox(const std::string& caption, const std::string& text)
{
    // Without a display SDL would try other video drivers first; there is nobody to see them.
    if (!HasDisplay()) {
        return false;
    }
    return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption.c_str(), text.c_str(), nullptr) == 0;
}

}  // namespace platform
