#pragma once

#include "platform/gui/Ui.hpp"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

struct SDL_Window;
struct SDL_Surface;

// The desktop backend: one SDL2 window showing the screen surface; SDL input mapped to virtual
// keys (by scan code for function, navigation and keypad keys, by key symbol for letters, digits
// and punctuation). SDL's own key repeat is ignored; the loop repeats keys itself. A frame sends
// the server only the pixels of its rectangles that differ from what the window shows.
namespace gui {

// Virtual key of an SDL scan code and key symbol; 0 for keys the program does not use. A keypad
// key is a digit (or the decimal point) when NumLock is on or when it typed a character.
int VirtualKeyFromSdl(int scancode, std::int32_t keysym, bool numLock, std::wstring_view typed = {});
// The PC (set 1) scan code reported in bits 16-23 of key messages.
int PcScanCode(int vk);

class SdlBackend : public Backend {
public:
    SdlBackend();
    ~SdlBackend() override;
    SdlBackend(const SdlBackend&) = delete;
    SdlBackend& operator=(const SdlBackend&) = delete;

    // False when SDL has no video (no display).
    bool Ok() const { return m_ok; }
    const std::string& Error() const { return m_error; }

    bool OpenTop(const Rect& client, bool framed, const std::wstring& title) override;
    void MoveTop(const Rect& client) override;
    void Present(const Bitmap& screen, const std::vector<Rect>& rects) override;
    bool Poll(InputEvent& out) override;
    void Wait(int ms) override;
    void Wake() override;
    Size ScreenSize() const override;
    Rect VirtualScreen() const override;
    Size FrameSize() const override;
    void SetTitle(const std::wstring& title) override;
    void Raise() override;
    void ShowCursor(bool show) override;

    // The X11 window id (0 elsewhere) and the client area's position on the screen, for tests
    // that read pixels back from the server or send it keys.
    unsigned long NativeWindowId() const;
    Point ClientPosition() const;
    // Frames sent to the window system so far, and their pixels (what the server had to copy); a
    // present that changed nothing sends no frame.
    int Presents() const { return m_presents; }
    long long PresentedPixels() const { return m_presentedPixels; }

private:
    bool m_ok = false;
    std::string m_error;
    SDL_Window* m_window = nullptr;
    std::uint32_t m_wakeEvent = 0;
    bool m_closeSeen = false;
    int m_presents = 0;
    long long m_presentedPixels = 0;
    // The window surface that holds what the server shows, and its size; the next present sends
    // its rectangles whole when the server lost the picture (exposed) or the surface is new.
    SDL_Surface* m_shownSurface = nullptr;
    Size m_shownSize;
    bool m_resendAll = true;
    // The virtual key of each key held down, by SDL scan code.
    std::map<int, int> m_pressedVk;
};

}  // namespace gui
