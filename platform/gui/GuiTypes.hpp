/*
 * Supplies plain value types for geometry and colour, with small inline operations on them, and
 * integer constants for messages, styles, keys and drawing modes. The rectangle operations return
 * new values and leave their operands as they were, so calls can be chained. Emptiness is the rule
 * that ties them together: Intersect turns an empty result into the zero rectangle, and Union
 * skips an empty operand, so the result of one can go straight into the other.
 */
#pragma once

#include "platform/Colour.hpp"

#include <algorithm>
#include <cstdint>

// Geometry, colours and the message, key, style and text-format numbers of the window layer. The
// numbers are the documented Windows values: callers pass raw numbers (style 12, lParam bit 30) and
// stored data keeps them. Rectangles are end-exclusive like RECT.
namespace gui {

using platform::COLORREF;
using platform::Rgb;
// 0xAARRGGBB, the anti-aliased path's colours.
using Argb = std::uint32_t;

// The channels are taken out one by one because COLORREF keeps red in its low byte, where Argb
// keeps blue. Red 255, green 128, blue 0 with the default alpha gives 0xFFFF8000.
constexpr Argb ToArgb(COLORREF colour, std::uint8_t alpha = 255)
{
    // The cast comes before the shift: alpha would otherwise be promoted to a signed int, and 128
    // or more shifted by 24 runs into the sign bit.
    return (static_cast<Argb>(alpha) << 24) | (static_cast<Argb>(platform::GetRValue(colour)) << 16) |
           (static_cast<Argb>(platform::GetGValue(colour)) << 8) | platform::GetBValue(colour);
}

struct Point {
    int x = 0;
    int y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
    int cx = 0;
    int cy = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

// Nothing keeps the edges in order: right may lie left of left, and Width is then negative.
// Callers that need a real area ask IsEmpty first.
struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    // One axis without extent is enough: {0, 0, 10, 0} is empty although its width is 10. Inverted
    // edges count as empty too.
    bool IsEmpty() const { return right <= left || bottom <= top; }
    // Of two rectangles that share an edge, only one claims a point on it: {0, 0, 10, 10} holds
    // (9, 9) but not (10, 9), which belongs to {10, 0, 20, 10}.
    bool Contains(Point p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
    Rect Offset(int dx, int dy) const { return {left + dx, top + dy, right + dx, bottom + dy}; }
    // Each side moves, so the width changes by twice dx. Negative values shrink and can turn the
    // edges round: {0, 0, 10, 10} by -6 gives {6, 6, 4, 4}, which is empty.
    Rect Inflate(int dx, int dy) const { return {left - dx, top - dy, right + dx, bottom + dy}; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

inline Rect Intersect(const Rect& a, const Rect& b)
{
    Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
    // Rectangles apart from each other give inverted edges: {0, 0, 10, 10} and {20, 0, 30, 10}
    // give left 20 and right 10. Returning the zero rectangle makes such results compare equal,
    // since == looks at the edges and not at emptiness.
    return r.IsEmpty() ? Rect{} : r;
}
// The result is the bounding box, so it can cover points that lie in neither operand.
inline Rect Union(const Rect& a, const Rect& b)
{
    // Without this test a default Rect would drag the box to the origin: joined with {50, 50, 60,
    // 60} it would give {0, 0, 60, 60}. If both are empty, b comes back with its edges unchanged.
    if (a.IsEmpty()) {
        return b;
    }
    if (b.IsEmpty()) {
        return a;
    }
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using UINT = std::uint32_t;

// Messages.
inline constexpr UINT WM_NULL = 0x0000, WM_CREATE = 0x0001, WM_DESTROY = 0x0002, WM_MOVE = 0x0003,
                      WM_SIZE = 0x0005, WM_SETFOCUS = 0x0007, WM_KILLFOCUS = 0x0008, WM_ENABLE = 0x000A,
                      WM_SETTEXT = 0x000C, WM_GETTEXT = 0x000D, WM_PAINT = 0x000F, WM_CLOSE = 0x0010,
                      WM_QUERYENDSESSION = 0x0011, WM_QUIT = 0x0012, WM_ERASEBKGND = 0x0014,
                      WM_SHOWWINDOW = 0x0018, WM_ENDSESSION = 0x0016, WM_SETFONT = 0x0030,
                      WM_GETFONT = 0x0031, WM_WINDOWPOSCHANGED = 0x0047, WM_NCDESTROY = 0x0082,
                      WM_KEYDOWN = 0x0100, WM_KEYUP = 0x0101, WM_CHAR = 0x0102, WM_SYSKEYDOWN = 0x0104,
                      WM_SYSKEYUP = 0x0105, WM_SYSCHAR = 0x0106, WM_KEYFIRST = 0x0100, WM_KEYLAST = 0x0109,
                      WM_SYSCOMMAND = 0x0112, WM_TIMER = 0x0113, WM_MOUSEMOVE = 0x0200, WM_LBUTTONDOWN = 0x0201,
                      WM_LBUTTONUP = 0x0202, WM_LBUTTONDBLCLK = 0x0203, WM_MOUSEWHEEL = 0x020A,
                      WM_MOUSEFIRST = 0x0200, WM_MOUSELAST = 0x020E, WM_CAPTURECHANGED = 0x0215,
                      WM_POWERBROADCAST = 0x0218, WM_USER = 0x0400, WM_APP = 0x8000;

// WM_SYSCOMMAND: the window's close button or Alt+F4 (the low four bits are the system's).
inline constexpr UINT SC_CLOSE = 0xF060;

// Edit control messages.
inline constexpr UINT EM_GETSEL = 0x00B0, EM_SETSEL = 0x00B1, EM_SCROLLCARET = 0x00B7, EM_GETMODIFY = 0x00B8,
                      EM_SETMODIFY = 0x00B9, EM_LIMITTEXT = 0x00C5, EM_REPLACESEL = 0x00C2,
                      EM_SETREADONLY = 0x00CF;

// Window styles.
inline constexpr std::uint32_t WS_OVERLAPPED = 0, WS_POPUP = 0x80000000u, WS_CHILD = 0x40000000u,
                               WS_VISIBLE = 0x10000000u, WS_DISABLED = 0x08000000u,
                               WS_CLIPSIBLINGS = 0x04000000u, WS_CLIPCHILDREN = 0x02000000u,
                               WS_CAPTION = 0x00C00000u, WS_BORDER = 0x00800000u, WS_VSCROLL = 0x00200000u,
                               WS_TABSTOP = 0x00010000u;
inline constexpr std::uint32_t SS_LEFT = 0, SS_CENTER = 1, SS_RIGHT = 2, SS_LEFTNOWORDWRAP = 0xC;
inline constexpr std::uint32_t ES_LEFT = 0, ES_CENTER = 1, ES_RIGHT = 2, ES_MULTILINE = 4, ES_AUTOVSCROLL = 0x40,
                               ES_AUTOHSCROLL = 0x80, ES_READONLY = 0x800;

// SetPos flags and Z positions.
inline constexpr UINT SWP_NOSIZE = 0x1, SWP_NOMOVE = 0x2, SWP_NOZORDER = 0x4, SWP_NOREDRAW = 0x8,
                      SWP_NOACTIVATE = 0x10, SWP_SHOWWINDOW = 0x40, SWP_HIDEWINDOW = 0x80;
enum class ZPos { Top, Bottom, NoChange };

// Virtual keys.
inline constexpr int VK_BACK = 0x08, VK_TAB = 0x09, VK_RETURN = 0x0D, VK_SHIFT = 0x10, VK_CONTROL = 0x11,
                     VK_MENU = 0x12, VK_PAUSE = 0x13, VK_CAPITAL = 0x14, VK_ESCAPE = 0x1B, VK_SPACE = 0x20,
                     VK_PRIOR = 0x21, VK_NEXT = 0x22, VK_END = 0x23, VK_HOME = 0x24, VK_LEFT = 0x25, VK_UP = 0x26,
                     VK_RIGHT = 0x27, VK_DOWN = 0x28, VK_SNAPSHOT = 0x2C, VK_INSERT = 0x2D, VK_DELETE = 0x2E,
                     VK_NUMPAD0 = 0x60, VK_MULTIPLY = 0x6A, VK_ADD = 0x6B, VK_SEPARATOR = 0x6C,
                     VK_SUBTRACT = 0x6D, VK_DECIMAL = 0x6E, VK_DIVIDE = 0x6F, VK_F1 = 0x70, VK_F10 = 0x79,
                     VK_F12 = 0x7B, VK_F13 = 0x7C, VK_F24 = 0x87, VK_NUMLOCK = 0x90, VK_OEM_1 = 0xBA,
                     VK_OEM_PLUS = 0xBB, VK_OEM_COMMA = 0xBC, VK_OEM_MINUS = 0xBD, VK_OEM_PERIOD = 0xBE,
                     VK_OEM_2 = 0xBF, VK_OEM_3 = 0xC0, VK_OEM_4 = 0xDB, VK_OEM_5 = 0xDC, VK_OEM_6 = 0xDD,
                     VK_OEM_7 = 0xDE;

// DrawText formats.
inline constexpr UINT DT_TOP = 0, DT_LEFT = 0, DT_CENTER = 1, DT_RIGHT = 2, DT_VCENTER = 4, DT_BOTTOM = 8,
                      DT_WORDBREAK = 0x10, DT_SINGLELINE = 0x20, DT_EXPANDTABS = 0x40, DT_NOCLIP = 0x100,
                      DT_CALCRECT = 0x400, DT_NOPREFIX = 0x800, DT_END_ELLIPSIS = 0x8000;
// TextOut alignment.
inline constexpr UINT TA_LEFT = 0, TA_TOP = 0, TA_UPDATECP = 1, TA_RIGHT = 2, TA_CENTER = 6, TA_BOTTOM = 8,
                      TA_BASELINE = 24;
inline constexpr int TRANSPARENT = 1, OPAQUE = 2;
// With R2_XORPEN or R2_NOT, drawing the same shape a second time brings back the pixels beneath
// it.
inline constexpr int R2_COPYPEN = 13, R2_XORPEN = 7, R2_NOT = 6;
inline constexpr int ALTERNATE = 1, WINDING = 2;
inline constexpr int AD_COUNTERCLOCKWISE = 1, AD_CLOCKWISE = 2;
inline constexpr int FW_NORMAL = 400, FW_BOLD = 700;

// Power broadcast events.
inline constexpr WPARAM PBT_APMPOWERSTATUSCHANGE = 10;

}  // namespace gui
