/*
 * Tests and diagnostics reach the X server here through a connection separate from the toolkit's,
 * which Connection opens on first use and the functions share. Each function stops early without
 * that connection. Those that draw, move the focus or send keys end with XSync, so the server has
 * handled the request before they return. SendKey names no window: its events go where the focus
 * is, so FocusWindow comes first.
 */
#include "platform/gui/X11Probe.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <cstdlib>

namespace gui::x11 {

namespace {

// One connection for the process's probes; closed at exit by the server's cleanup.
Display* Connection()
{
    // The static keeps a failed open too: after a null result, setting DISPLAY later changes
    // nothing.
    static Display* display = std::getenv("DISPLAY") ? XOpenDisplay(nullptr) : nullptr;
    return display;
}

}  // namespace

bool Available()
{
    Display* d = Connection();
    int event = 0, error = 0, major = 0, minor = 0;
    return d && XTestQueryExtension(d, &event, &error, &major, &minor);
}

Bitmap ReadWindow(unsigned long window, const Rect& rect)
{
    Display* d = Connection();
    if (!d || rect.IsEmpty()) {
        return {};
    }
    // Requests still queued on this connection are carried out before the pixels are read.
    XSync(d, False);
    XImage* image = XGetImage(d, static_cast<Window>(window), rect.left, rect.top, static_cast<unsigned>(rect.Width()),
                              static_cast<unsigned>(rect.Height()), AllPlanes, ZPixmap);
    if (!image) {
        return {};
    }
    Bitmap out = Bitmap::Create(rect.Width(), rect.Height());
    for (int y = 0; y < rect.Height(); ++y) {
        for (int x = 0; x < rect.Width(); ++x) {
            const unsigned long p = XGetPixel(image, x, y);
            // A 24-bit TrueColor visual: red in the top byte of the three.
            out.SetPixel(x, y, Rgb(static_cast<std::uint8_t>((p >> 16) & 0xff), static_cast<std::uint8_t>((p >> 8) & 0xff),
                                   static_cast<std::uint8_t>(p & 0xff)));
        }
    }
    XDestroyImage(image);
    return out;
}

// Raising comes before the focus change; RevertToParent hands the focus to the parent if the
// window later becomes unviewable.
bool FocusWindow(unsigned long window)
{
    Display* d = Connection();
    if (!d) {
        return false;
    }
    XRaiseWindow(d, static_cast<Window>(window));
    XSetInputFocus(d, static_cast<Window>(window), RevertToParent, CurrentTime);
    XSync(d, False);
    return true;
}

bool FillWindowRect(unsigned long window, const Rect& rect, std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    Display* d = Connection();
    if (!d || rect.IsEmpty()) {
        return false;
    }
    GC gc = XCreateGC(d, static_cast<Window>(window), 0, nullptr);
    // A 24-bit TrueColor visual, as ReadWindow expects.
    XSetForeground(d, gc, (static_cast<unsigned long>(r) << 16) | (static_cast<unsigned long>(g) << 8) | b);
    XFillRectangle(d, static_cast<Window>(window), gc, rect.left, rect.top, static_cast<unsigned>(rect.Width()),
                   static_cast<unsigned>(rect.Height()));
    XFreeGC(d, gc);
    XSync(d, False);
    return true;
}

bool ExposeWindow(unsigned long window)
{
    Display* d = Connection();
    if (!d) {
        return false;
    }
    // Zero width and height extend the area to the window's right and bottom edges; True asks for
    // the expose events.
    XClearArea(d, static_cast<Window>(window), 0, 0, 0, 0, True);
    XSync(d, False);
    return true;
}

bool SendKey(const std::string& keysymName, bool down)
{
    Display* d = Connection();
    if (!d) {
        return false;
    }
    const KeySym sym = XStringToKeysym(keysymName.c_str());
    // A name without a keysym, or a keysym on no key, gives code 0 and false. The code carries no
    // Shift: "A" presses the same key as "a".
    const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(d, sym);
    if (code == 0) {
        return false;
    }
    XTestFakeKeyEvent(d, code, down ? True : False, CurrentTime);
    XSync(d, False);
    return true;
}

}  // namespace gui::x11
