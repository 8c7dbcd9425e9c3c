/*
 * Keeps a window's picture in an off-screen bitmap and copies it to the screen when painted. The
 * memory context and the bitmap belong together: OnSize replaces both, Draw fills the bitmap
 * through the context, and Redraw or PaintNow brings it to the window. CWndBitmap leaves the
 * drawing to its owner and keeps one context over resizes. CWndFramed has no bitmap; it fills its
 * area with a colour and places one child inside.
 */
#include "widgets/CWndDoubleBuffer.hpp"

#include "widgets/GdiResourceSet.hpp"

namespace k6120 {

using namespace gui;

CWndDoubleBuffer::CWndDoubleBuffer() { NewMemoryDc(Bitmap()); }

CWndDoubleBuffer::~CWndDoubleBuffer()
{
    // The window goes first, then the context and the bitmap (members).
    DestroyWindow();
}

COLORREF CWndDoubleBuffer::SchemeBackground() { return widgets::GetGdiResourceSet().fillBrushes[0].colour; }

// A new context has just the background mode and colour set here. Fonts, brushes and pens selected
// into the former one do not carry over, so drawing code has to select its own after a resize.
void CWndDoubleBuffer::NewMemoryDc(Bitmap bitmap)
{
    m_memDc = std::make_unique<gui::MemoryDc>(std::move(bitmap));
    m_memDc->SetBkMode(OPAQUE);
    m_memDc->SetBkColor(SchemeBackground());
}

bool CWndDoubleBuffer::Create(Window* parent, const Rect& rect, UINT id)
{
    return CreateStyled(parent, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, rect, id);
}

bool CWndDoubleBuffer::CreateStyled(Window* parent, std::uint32_t style, const Rect& rect, UINT id)
{
    return Window::Create(parent, rect, style, id);
}

void CWndDoubleBuffer::Layout(int width, int height) { (void)width, (void)height; }

void CWndDoubleBuffer::Draw(Dc& dc) { (void)dc; }

void CWndDoubleBuffer::Redraw()
{
    Draw(*m_memDc);
    if (IsLive()) {
        Invalidate(false);
    }
}

void CWndDoubleBuffer::PaintNow()
{
    if (!IsLive()) {
        return;
    }
    auto dc = GetDc();
    if (!m_bitmap.IsNull()) {
        dc->BitBlt({0, 0, m_width, m_height}, m_bitmap, {0, 0});
    }
}

void CWndDoubleBuffer::OnSize(int cx, int cy)
{
    // The context is rebuilt on every resize; a size of 0 leaves it without a bitmap (undefined
    // pixels until Layout or Redraw draws).
    m_bitmap = Bitmap::Create(cx, cy);
    NewMemoryDc(m_bitmap);
    m_width = cx;
    m_height = cy;
    m_clientRect = {0, 0, cx, cy};
    m_frameRegion = Region::FromRect(m_clientRect);
    // The sizes and the client rectangle are set before this, so that a Layout override can use
    // them and already draw into the new bitmap.
    if (cx >= 1 && cy >= 1) {
        Layout(cx, cy);
    }
}

void CWndDoubleBuffer::OnPaint(PaintDc& dc)
{
    // The whole picture every time; the update region is not consulted and Draw never runs here.
    if (!m_bitmap.IsNull()) {
        dc.BitBlt({0, 0, m_width, m_height}, m_bitmap, {0, 0});
    }
}

bool CWndDoubleBuffer::OnEraseBkgnd(Dc& dc)
{
    (void)dc;
    // Reports the background as erased: OnPaint copies the whole picture anyway, and erasing first
    // would flicker.
    return true;
}

void CWndBitmap::OnSize(int cx, int cy)
{
    if (cx <= 0 || cy <= 0) {
        return;
    }
    Bitmap bitmap = Bitmap::Create(cx, cy);
    if (!m_memDc) {
        m_memDc = std::make_unique<gui::MemoryDc>(bitmap);
    } else {
        // The context object stays, so a pointer from MemoryDc() outlives a resize. It changes to
        // the new bitmap before m_bitmap lets go of the old one.
        m_memDc->SelectBitmap(bitmap);
    }
    m_bitmap = std::move(bitmap);
    const widgets::GdiResourceSet& set = widgets::GetGdiResourceSet();
    m_memDc->SetBkMode(TRANSPARENT);
    m_memDc->SetBkColor(Rgb(0, 0, 0));
    m_memDc->Select(Brush::Solid(Rgb(0, 0, 0)));
    m_memDc->Select(set.fonts[0]);
}

void CWndBitmap::OnPaint(PaintDc& dc)
{
    if (!m_bitmap.IsNull()) {
        const Rect client = ClientRect();
        dc.BitBlt({0, 0, client.Width(), client.Height()}, m_bitmap, {0, 0});
    }
}

CWndFramed::CWndFramed(Window* parent, const Rect& rect) { Create(parent, rect, WS_CHILD | WS_VISIBLE, 0); }

// A client area of 100 by 60 with a frame width of 5 gives the rectangle 5, 5, 95, 55.
Rect CWndFramed::GetInnerRect() const { return ClientRect().Inflate(-m_frameWidth, -m_frameWidth); }

void CWndFramed::SetColour(COLORREF colour)
{
    m_colour = colour;
    if (IsLive()) {
        Invalidate(true);
    }
}

void CWndFramed::SetFrameWidth(int width)
{
    m_frameWidth = width;
    if (IsLive()) {
        Invalidate(true);
    }
}

void CWndFramed::OnSize(int cx, int cy)
{
    (void)cx, (void)cy;
    if (Window* child = FirstChild()) {
        child->Move(GetInnerRect(), true);
    }
}

void CWndFramed::OnPaint(PaintDc& dc)
{
    // Fills the inner part too; a child placed at GetInnerRect covers it and leaves the frame
    // visible.
    dc.FillRect(ClientRect(), Brush::Solid(m_colour));
    dc.Select(Brush::Hollow());
}

}  // namespace k6120
