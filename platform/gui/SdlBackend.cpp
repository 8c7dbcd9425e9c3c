#include "platform/gui/SdlBackend.hpp"

#include "platform/gui/ChangedAreas.hpp"
#include "platform/gui/FontSystem.hpp"
#include "platform/WideText.hpp"

#include <SDL2/SDL.h>
#include <algorithm>
#include <cairo.h>

namespace gui {

namespace {

struct ScanEntry {
    SDL_Scancode scancode;
    int vk;
};

// Keys mapped by position: the same whatever the keyboard layout says. The key manager's
// F13-F24 come here even where the X layout names them XF86Tools and the like.
constexpr ScanEntry kByScancode[] = {
    {SDL_SCANCODE_F1, 0x70},          {SDL_SCANCODE_F2, 0x71},         {SDL_SCANCODE_F3, 0x72},
    {SDL_SCANCODE_F4, 0x73},          {SDL_SCANCODE_F5, 0x74},         {SDL_SCANCODE_F6, 0x75},
    {SDL_SCANCODE_F7, 0x76},          {SDL_SCANCODE_F8, 0x77},         {SDL_SCANCODE_F9, 0x78},
    {SDL_SCANCODE_F10, 0x79},         {SDL_SCANCODE_F11, 0x7A},        {SDL_SCANCODE_F12, 0x7B},
    {SDL_SCANCODE_F13, 0x7C},         {SDL_SCANCODE_F14, 0x7D},        {SDL_SCANCODE_F15, 0x7E},
    {SDL_SCANCODE_F16, 0x7F},         {SDL_SCANCODE_F17, 0x80},        {SDL_SCANCODE_F18, 0x81},
    {SDL_SCANCODE_F19, 0x82},         {SDL_SCANCODE_F20, 0x83},        {SDL_SCANCODE_F21, 0x84},
    {SDL_SCANCODE_F22, 0x85},         {SDL_SCANCODE_F23, 0x86},        {SDL_SCANCODE_F24, 0x87},
    {SDL_SCANCODE_LEFT, VK_LEFT},     {SDL_SCANCODE_RIGHT, VK_RIGHT},  {SDL_SCANCODE_UP, VK_UP},
    {SDL_SCANCODE_DOWN, VK_DOWN},     {SDL_SCANCODE_RETURN, VK_RETURN}, {SDL_SCANCODE_KP_ENTER, VK_RETURN},
    {SDL_SCANCODE_ESCAPE, VK_ESCAPE}, {SDL_SCANCODE_BACKSPACE, VK_BACK}, {SDL_SCANCODE_TAB, VK_TAB},
    {SDL_SCANCODE_HOME, VK_HOME},     {SDL_SCANCODE_END, VK_END},      {SDL_SCANCODE_PAGEUP, VK_PRIOR},
    {SDL_SCANCODE_PAGEDOWN, VK_NEXT}, {SDL_SCANCODE_INSERT, VK_INSERT}, {SDL_SCANCODE_DELETE, VK_DELETE},
    {SDL_SCANCODE_SPACE, VK_SPACE},   {SDL_SCANCODE_PRINTSCREEN, VK_SNAPSHOT}, {SDL_SCANCODE_PAUSE, VK_PAUSE},
    {SDL_SCANCODE_LSHIFT, VK_SHIFT},  {SDL_SCANCODE_RSHIFT, VK_SHIFT}, {SDL_SCANCODE_LCTRL, VK_CONTROL},
    {SDL_SCANCODE_RCTRL, VK_CONTROL}, {SDL_SCANCODE_LALT, VK_MENU},    {SDL_SCANCODE_RALT, VK_MENU},
    {SDL_SCANCODE_CAPSLOCK, VK_CAPITAL}, {SDL_SCANCODE_NUMLOCKCLEAR, VK_NUMLOCK},
    {SDL_SCANCODE_KP_DIVIDE, VK_DIVIDE}, {SDL_SCANCODE_KP_MULTIPLY, VK_MULTIPLY},
    {SDL_SCANCODE_KP_MINUS, VK_SUBTRACT}, {SDL_SCANCODE_KP_PLUS, VK_ADD},
};

// Keypad digits: with NumLock the digit keys, without it the navigation keys printed on them.
struct KeypadEntry {
    SDL_Scancode scancode;
    int withNumLock;
    int without;
};
constexpr KeypadEntry kKeypad[] = {
    {SDL_SCANCODE_KP_0, VK_NUMPAD0, VK_INSERT},     {SDL_SCANCODE_KP_1, VK_NUMPAD0 + 1, VK_END},
    {SDL_SCANCODE_KP_2, VK_NUMPAD0 + 2, VK_DOWN},   {SDL_SCANCODE_KP_3, VK_NUMPAD0 + 3, VK_NEXT},
    {SDL_SCANCODE_KP_4, VK_NUMPAD0 + 4, VK_LEFT},   {SDL_SCANCODE_KP_5, VK_NUMPAD0 + 5, 0x0C},
    {SDL_SCANCODE_KP_6, VK_NUMPAD0 + 6, VK_RIGHT},  {SDL_SCANCODE_KP_7, VK_NUMPAD0 + 7, VK_HOME},
    {SDL_SCANCODE_KP_8, VK_NUMPAD0 + 8, VK_UP},     {SDL_SCANCODE_KP_9, VK_NUMPAD0 + 9, VK_PRIOR},
    {SDL_SCANCODE_KP_PERIOD, VK_DECIMAL, VK_DELETE},
};

struct PunctEntry {
    char symbol;
    int vk;
};
constexpr PunctEntry kPunctuation[] = {
    {';', VK_OEM_1}, {'=', VK_OEM_PLUS}, {',', VK_OEM_COMMA}, {'-', VK_OEM_MINUS}, {'.', VK_OEM_PERIOD},
    {'/', VK_OEM_2}, {'`', VK_OEM_3},    {'[', VK_OEM_4},     {'\\', VK_OEM_5},    {']', VK_OEM_6},
    {'\'', VK_OEM_7},
};

}  // namespace

int VirtualKeyFromSdl(int scancode, std::int32_t keysym, bool numLock, std::wstring_view typed)
{
    for (const ScanEntry& e : kByScancode) {
        if (e.scancode == scancode) {
            return e.vk;
        }
    }
    for (const KeypadEntry& e : kKeypad) {
        if (e.scancode == scancode) {
            // The X server types a character with a keypad key only while NumLock is on (KP_Next and
            // the like type nothing). SDL's own NumLock flag flips at every NumLock press, while the
            // server unlocks only at the release: a key pressed with NumLock held down (as XTest
            // tools send keypad digits) comes with SDL's flag off. The character tells the truth.
            return numLock || !typed.empty() ? e.withNumLock : e.without;
        }
    }
    // Letters, digits and punctuation by symbol, so that the layout decides like VK letters do.
    if (keysym >= 'a' && keysym <= 'z') {
        return static_cast<int>(keysym - 'a' + 'A');
    }
    if (keysym >= '0' && keysym <= '9') {
        return static_cast<int>(keysym);
    }
    for (const PunctEntry& e : kPunctuation) {
        if (keysym == e.symbol) {
            return e.vk;
        }
    }
    return 0;
}

int PcScanCode(int vk)
{
    static constexpr const char* kRows[] = {"1234567890", "QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
    static constexpr int kRowStart[] = {2, 16, 30, 44};
    for (int r = 0; r < 4; ++r) {
        for (int i = 0; kRows[r][i]; ++i) {
            if (kRows[r][i] == vk) {
                return kRowStart[r] + i;
            }
        }
    }
    if (vk >= 0x70 && vk <= 0x79) {
        return 59 + (vk - 0x70);
    }
    if (vk >= 0x7C && vk <= 0x86) {
        return 0x64 + (vk - 0x7C);
    }
    switch (vk) {
    case VK_ESCAPE: return 1;
    case VK_BACK: return 14;
    case VK_TAB: return 15;
    case VK_RETURN: return 28;
    case VK_CONTROL: return 29;
    case VK_SHIFT: return 42;
    case VK_MENU: return 56;
    case VK_SPACE: return 57;
    case VK_CAPITAL: return 58;
    case VK_NUMLOCK: return 69;
    case 0x7A: return 87;
    case 0x7B: return 88;
    case VK_F24: return 0x76;
    case VK_HOME: return 71;
    case VK_UP: return 72;
    case VK_PRIOR: return 73;
    case VK_LEFT: return 75;
    case VK_RIGHT: return 77;
    case VK_END: return 79;
    case VK_DOWN: return 80;
    case VK_NEXT: return 81;
    case VK_INSERT: return 82;
    case VK_DELETE: return 83;
    default: return 0;
    }
}

SdlBackend::SdlBackend()
{
    // The window's pixels are copied into SDL's window surface. Left to itself, SDL decides on
    // Linux whether that surface is a GL texture by opening a hidden GL window and context every
    // time the surface is made (the first frame, each resize): with a software GL that is half a
    // second each. The plain X framebuffer is what that test picks there anyway. The environment
    // (SDL_FRAMEBUFFER_ACCELERATION) still decides when it is set.
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        m_error = SDL_GetError();
        GuiLog("SdlBackend: SDL video does not start: " + m_error);
        return;
    }
    m_wakeEvent = SDL_RegisterEvents(1);
    m_ok = true;
}

SdlBackend::~SdlBackend()
{
    if (m_window) {
        SDL_DestroyWindow(m_window);
    }
    if (m_ok) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    }
}

bool SdlBackend::OpenTop(const Rect& client, bool framed, const std::wstring& title)
{
    if (!m_ok) {
        return false;
    }
    if (m_window) {
        MoveTop(client);
        return true;
    }
    const Uint32 flags = SDL_WINDOW_SHOWN | (framed ? 0 : SDL_WINDOW_BORDERLESS);
    m_window = SDL_CreateWindow(platform::WideToUtf8(title).c_str(), client.left, client.top, client.Width(), client.Height(), flags);
    if (!m_window) {
        m_error = SDL_GetError();
        GuiLog("SdlBackend: the window does not open: " + m_error);
        return false;
    }
    SDL_StartTextInput();
    return true;
}

void SdlBackend::MoveTop(const Rect& client)
{
    if (m_window) {
        SDL_SetWindowPosition(m_window, client.left, client.top);
        SDL_SetWindowSize(m_window, client.Width(), client.Height());
        m_resendAll = true;
    }
}

void SdlBackend::Present(const Bitmap& screen, const std::vector<Rect>& rects)
{
    if (!m_window || screen.IsNull()) {
        return;
    }
    SDL_Surface* target = SDL_GetWindowSurface(m_window);
    if (!target) {
        return;
    }
    // cairo's RGB24 is 32-bit 0x00RRGGBB: SDL's RGB888.
    cairo_surface_flush(screen.Surface());
    unsigned char* data = cairo_image_surface_get_data(screen.Surface());
    const int stride = cairo_image_surface_get_stride(screen.Surface());
    SDL_Surface* from = SDL_CreateRGBSurfaceWithFormatFrom(data, screen.Width(), screen.Height(), 32, stride, SDL_PIXELFORMAT_RGB888);
    if (!from) {
        return;
    }
    // The window surface holds what the server shows once it has been sent whole: a rectangle
    // then sends only the pixels that differ. The comparison needs the surface's pixels in the
    // layout of ours (X's usual 24-bit visual).
    const SDL_PixelFormat* format = target->format;
    const bool sameLayout = format->BytesPerPixel == 4 && format->Rmask == 0x00FF0000u && format->Gmask == 0x0000FF00u &&
                            format->Bmask == 0x000000FFu && target->pitch % 4 == 0 && stride % 4 == 0;
    const bool fresh = m_resendAll || target != m_shownSurface || !(m_shownSize == Size{target->w, target->h});
    const bool compare = !fresh && sameLayout;
    const Rect bounds{0, 0, std::min(screen.Width(), target->w), std::min(screen.Height(), target->h)};
    std::vector<SDL_Rect> updated;
    // A surface that does not yet hold what the server shows is sent whole, whatever changed.
    const std::vector<Rect> whole{bounds};
    for (const Rect& r : fresh ? whole : rects) {
        const Rect clipped = Intersect(r, bounds);
        if (clipped.IsEmpty()) {
            continue;
        }
        std::vector<Rect> parts{clipped};
        if (compare && (!SDL_MUSTLOCK(target) || SDL_LockSurface(target) == 0)) {
            parts = ChangedAreas(reinterpret_cast<const std::uint32_t*>(data), static_cast<std::size_t>(stride / 4),
                                 static_cast<const std::uint32_t*>(target->pixels), static_cast<std::size_t>(target->pitch / 4),
                                 clipped);
            if (SDL_MUSTLOCK(target)) {
                SDL_UnlockSurface(target);
            }
        }
        for (const Rect& part : parts) {
            SDL_Rect sr{part.left, part.top, part.Width(), part.Height()};
            SDL_Rect dr = sr;
            SDL_BlitSurface(from, &sr, target, &dr);
            updated.push_back(sr);
            m_presentedPixels += static_cast<long long>(sr.w) * sr.h;
        }
    }
    SDL_FreeSurface(from);
    m_resendAll = false;
    m_shownSurface = target;
    m_shownSize = {target->w, target->h};
    if (updated.empty()) {
        return;
    }
    ++m_presents;
    SDL_UpdateWindowSurfaceRects(m_window, updated.data(), static_cast<int>(updated.size()));
}

bool SdlBackend::Poll(InputEvent& out)
{
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            const bool down = e.type == SDL_KEYDOWN;
            std::wstring typed;
            if (down) {
                // The text typed with this key comes as the next text event.
                SDL_PumpEvents();
                SDL_Event text;
                if (SDL_PeepEvents(&text, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1 && text.type == SDL_TEXTINPUT) {
                    SDL_PeepEvents(&text, 1, SDL_GETEVENT, SDL_TEXTINPUT, SDL_TEXTINPUT);
                    typed = platform::Utf8ToWide(text.text.text);
                }
            }
            const int scancode = e.key.keysym.scancode;
            const bool numLock = (SDL_GetModState() & KMOD_NUM) != 0;
            int vk = VirtualKeyFromSdl(scancode, e.key.keysym.sym, numLock, typed);
            // A release is the key its press was, whatever NumLock did in between (a keypad digit
            // released as Page Down would stay down for the loop, and its next press be a repeat).
            const auto pressed = m_pressedVk.find(scancode);
            if (!down && pressed != m_pressedVk.end()) {
                vk = pressed->second;
                m_pressedVk.erase(pressed);
            } else if (down && vk != 0) {
                m_pressedVk[scancode] = vk;
            }
            if (vk == 0) {
                continue;
            }
            out = InputEvent{};
            out.kind = down ? InputEvent::Kind::KeyDown : InputEvent::Kind::KeyUp;
            out.vk = vk;
            out.scancode = PcScanCode(vk);
            out.osRepeat = e.key.repeat != 0;
            out.text = std::move(typed);
            return true;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (e.button.button != SDL_BUTTON_LEFT) {
                continue;
            }
            out = InputEvent{};
            out.kind = e.type == SDL_MOUSEBUTTONDOWN ? InputEvent::Kind::MouseDown : InputEvent::Kind::MouseUp;
            out.pt = {e.button.x, e.button.y};
            return true;
        case SDL_MOUSEMOTION:
            out = InputEvent{};
            out.kind = InputEvent::Kind::MouseMove;
            out.pt = {e.motion.x, e.motion.y};
            return true;
        case SDL_MOUSEWHEEL: {
            out = InputEvent{};
            out.kind = InputEvent::Kind::Wheel;
            int x = 0, y = 0;
            SDL_GetMouseState(&x, &y);
            out.pt = {x, y};
            out.wheelNotches = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
            return true;
        }
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
                m_closeSeen = true;
                out = InputEvent{};
                out.kind = InputEvent::Kind::Close;
                return true;
            }
            if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                // The server lost what the window showed: the next frame (the whole screen, which
                // the loop presents at once) goes out whole.
                m_resendAll = true;
                out = InputEvent{};
                out.kind = InputEvent::Kind::Expose;
                return true;
            }
            continue;
        case SDL_QUIT:
            // The last window's close comes as a close first; a quit alone is a signal (SIGTERM).
            if (m_closeSeen) {
                m_closeSeen = false;
                continue;
            }
            out = InputEvent{};
            out.kind = InputEvent::Kind::EndSession;
            return true;
        default: continue;
        }
    }
    return false;
}

void SdlBackend::Wait(int ms)
{
    if (m_ok) {
        SDL_WaitEventTimeout(nullptr, std::max(0, ms));
    }
}

void SdlBackend::Wake()
{
    if (!m_ok) {
        return;
    }
    SDL_Event e{};
    e.type = m_wakeEvent;
    SDL_PushEvent(&e);
}

Size SdlBackend::ScreenSize() const
{
    SDL_DisplayMode mode{};
    if (!m_ok || SDL_GetCurrentDisplayMode(0, &mode) != 0) {
        return {1280, 1024};
    }
    return {mode.w, mode.h};
}

Rect SdlBackend::VirtualScreen() const
{
    Rect all;
    const int n = m_ok ? SDL_GetNumVideoDisplays() : 0;
    for (int i = 0; i < n; ++i) {
        SDL_Rect b;
        if (SDL_GetDisplayBounds(i, &b) == 0) {
            all = Union(all, Rect{b.x, b.y, b.x + b.w, b.y + b.h});
        }
    }
    return all.IsEmpty() ? Rect{0, 0, ScreenSize().cx, ScreenSize().cy} : all;
}

Size SdlBackend::FrameSize() const
{
    int top = 0, left = 0, bottom = 0, right = 0;
    if (m_window && SDL_GetWindowBordersSize(m_window, &top, &left, &bottom, &right) == 0) {
        return {left + right, top + bottom};
    }
    return {};
}

void SdlBackend::SetTitle(const std::wstring& title)
{
    if (m_window) {
        SDL_SetWindowTitle(m_window, platform::WideToUtf8(title).c_str());
    }
}

void SdlBackend::Raise()
{
    if (m_window) {
        SDL_RaiseWindow(m_window);
    }
}

void SdlBackend::ShowCursor(bool show)
{
    if (m_ok) {
        SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
    }
}

Point SdlBackend::ClientPosition() const
{
    int x = 0, y = 0;
    if (m_window) {
        SDL_GetWindowPosition(m_window, &x, &y);
    }
    return {x, y};
}

}  // namespace gui
