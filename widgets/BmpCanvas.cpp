/*
 * Keeps a bitmap, a memory context on it and its size in step under one lock. Create, the loaders
 * and Assign follow the same path: lock, free the old picture, then hand a new bitmap to Attach,
 * so a failure ends in the empty state. The drawing methods lock, return early when empty and copy
 * from the bitmap. BmpWnd paints through these same methods and needs no lock of its own.
 */
#include "widgets/BmpCanvas.hpp"

#include "platform/WideText.hpp"
#include "utils/Logger.hpp"
#include "widgets/GuiMetrics.hpp"

namespace widgets {

BmpCanvas::~BmpCanvas()
{
    std::lock_guard guard(m_lock);
    FreeLocked();
}

// The caller holds the lock. The context is released before the bitmap it draws into.
void BmpCanvas::FreeLocked()
{
    m_dc.reset();
    m_bitmap = gui::Bitmap();
    m_width = 0;
    m_height = 0;
}

void BmpCanvas::Free()
{
    std::lock_guard guard(m_lock);
    FreeLocked();
}

// The caller holds the lock and has already freed the old picture. The context is made only after
// the move, so that it works on the member and not on the parameter.
bool BmpCanvas::Attach(gui::Bitmap bitmap)
{
    if (bitmap.IsNull()) {
        return false;
    }
    m_bitmap = std::move(bitmap);
    m_dc = std::make_unique<gui::MemoryDc>(m_bitmap);
    // The size as the bitmap has it, not as asked.
    m_width = m_bitmap.Width();
    m_height = m_bitmap.Height();
    return true;
}

bool BmpCanvas::Create(int width, int height)
{
    std::lock_guard guard(m_lock);
    FreeLocked();
    return Attach(gui::Bitmap::Create(width, height, false));
}

bool BmpCanvas::LoadBmp(const std::wstring& path)
{
    std::lock_guard guard(m_lock);
    FreeLocked();
    // The loader reports its reason straight into m_loadError, which the log line then reads;
    // Create and Assign leave that field as it was.
    gui::Bitmap picture = gui::Bitmap::LoadBmp24(platform::WideToUtf8(path), &m_loadError);
    if (picture.IsNull()) {
        appLog.WriteLine("BmpCanvas::LoadBmp: " + platform::WideToUtf8(path) + ": " + gui::PictureErrorText(m_loadError));
        return false;
    }
    return Attach(std::move(picture));
}

bool BmpCanvas::LoadBmpBytes(std::span<const std::uint8_t> bytes)
{
    std::lock_guard guard(m_lock);
    FreeLocked();
    return Attach(gui::Bitmap::DecodeBmp(bytes, true, &m_loadError));
}

bool BmpCanvas::Assign(const platform::BmpCanvas& pixels)
{
    std::lock_guard guard(m_lock);
    FreeLocked();
    // The order matters: the source's size is used only once it is known to hold a picture.
    if (!pixels.IsLoaded() || !Attach(gui::Bitmap::Create(pixels.Width(), pixels.Height(), false))) {
        return false;
    }
    gui::PixelWriter writer(m_bitmap);
    for (int y = 0; y < writer.Height(); ++y) {
        // Pixels are written by row through the writer, so each colour must first be packed into
        // the bitmap's own pixel form.
        std::uint32_t* row = writer.Row(y);
        for (int x = 0; x < writer.Width(); ++x) {
            row[x] = gui::PixelWriter::Pack(pixels.Pixel(x, y));
        }
    }
    return true;
}

gui::PictureError BmpCanvas::LastLoadError() const
{
    std::lock_guard guard(m_lock);
    return m_loadError;
}

void BmpCanvas::DrawAt(gui::Dc& dc, int x, int y) const
{
    std::lock_guard guard(m_lock);
    if (m_bitmap.IsNull()) {
        return;
    }
    dc.BitBlt({x, y, x + m_width, y + m_height}, m_bitmap, {0, 0});
}

void BmpCanvas::DrawStretched(gui::Dc& dc, const gui::Rect& rect) const
{
    std::lock_guard guard(m_lock);
    if (m_bitmap.IsNull() || rect.IsEmpty()) {
        return;
    }
    dc.StretchBlt(rect, m_bitmap, {0, 0, m_width, m_height});
}

void BmpCanvas::DrawPart(gui::Dc& dc, const gui::Rect& source) const
{
    std::lock_guard guard(m_lock);
    if (m_bitmap.IsNull() || source.IsEmpty()) {
        return;
    }
    dc.BitBlt({0, 0, source.Width(), source.Height()}, m_bitmap, {source.left, source.top});
}

void BmpCanvas::DrawTransparent(gui::Dc& dc, const gui::Rect& rect, gui::COLORREF key) const
{
    std::lock_guard guard(m_lock);
    if (m_bitmap.IsNull() || rect.IsEmpty()) {
        return;
    }
    dc.TransparentBlt(rect, m_bitmap, {0, 0, m_width, m_height}, key);
}

void BmpCanvas::DrawTransparentAt(gui::Dc& dc, int x, int y, gui::COLORREF key) const
{
    std::lock_guard guard(m_lock);
    if (m_bitmap.IsNull()) {
        return;
    }
    dc.TransparentBlt({x, y, x + m_width, y + m_height}, m_bitmap, {0, 0, m_width, m_height}, key);
}

gui::COLORREF BmpCanvas::GetPixel(int x, int y) const
{
    std::lock_guard guard(m_lock);
    return m_bitmap.Pixel(x, y);
}

void BmpCanvas::SetPixel(int x, int y, gui::COLORREF colour)
{
    std::lock_guard guard(m_lock);
    m_bitmap.SetPixel(x, y, colour);
}

gui::Size BmpCanvas::Size() const
{
    std::lock_guard guard(m_lock);
    // Both values are read under one lock, so the pair belongs to the same picture even if another
    // thread is loading a new one.
    return {m_width, m_height};
}

bool BmpCanvas::IsEmpty() const
{
    std::lock_guard guard(m_lock);
    return m_bitmap.IsNull();
}

void BmpCanvas::Recolour(gui::COLORREF kept, gui::COLORREF colour)
{
    std::lock_guard guard(m_lock);
    if (m_bitmap.IsNull()) {
        return;
    }
    gui::PixelWriter writer(m_bitmap);
    // Compared without the top byte: the picture has no alpha, and drawing may leave that byte
    // either way.
    const std::uint32_t keptPixel = gui::PixelWriter::Pack(kept) & 0xFFFFFFu;
    const std::uint32_t newPixel = gui::PixelWriter::Pack(colour);
    for (int y = 0; y < writer.Height(); ++y) {
        std::uint32_t* row = writer.Row(y);
        for (int x = 0; x < writer.Width(); ++x) {
            // With white kept, 0x00FFFFFF and 0xFFFFFFFF both count as kept. The stored value of a
            // changed pixel takes its top byte from Pack.
            if ((row[x] & 0xFFFFFFu) != keptPixel) {
                row[x] = newPixel;
            }
        }
    }
}

gui::Bitmap BmpCanvas::Snapshot() const
{
    std::lock_guard guard(m_lock);
    // Cloned under the lock, so the caller can use the result without holding it.
    return m_bitmap.Clone();
}

// The panel brush goes first because the key-coloured pixels are left out and must show it. An
// empty canvas leaves just the panel colour.
void BmpWnd::OnPaint(gui::PaintDc& dc)
{
    const gui::Rect client = ClientRect();
    dc.FillRect(client, GetGuiMetrics().colours.keyBarPanelBrush);
    m_canvas.DrawTransparent(dc, client, BMP_WND_TRANSPARENT);
}

}  // namespace widgets
