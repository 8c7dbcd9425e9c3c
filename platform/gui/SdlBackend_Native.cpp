#include "platform/gui/SdlBackend.hpp"

// Kept apart: the window-system headers define names (Expose, None, Status) that clash with ours.
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

namespace gui {

unsigned long SdlBackend::NativeWindowId() const
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (m_window && SDL_GetWindowWMInfo(m_window, &info) && info.subsystem == SDL_SYSWM_X11) {
        return static_cast<unsigned long>(info.info.x11.window);
    }
    return 0;
}

}  // namespace gui
