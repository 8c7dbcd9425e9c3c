/*
 * Renders a decoded picture once into an owned bitmap and later copies, stretches or centres it
 * into the rectangle a key offers. LoadPicture replaces the bitmap and its recorded size together,
 * and Draw picks its path by comparing that size with the rectangle. An object without a bitmap is
 * a valid state that draws nothing.
 */
#include "widgets/BitmapDC.hpp"

#include "widgets/KeyBarLook.hpp"
#include "widgets/Skin.hpp"

#include <algorithm>

namespace widgets {

bool BitmapDC::LoadPicture(const PictureFile& file, int width, int height, const gui::Brush* background, bool mirrored)
{
    // Freed before the first check, so a failing return leaves the object empty instead of still
    // showing the earlier picture.
    Free();
    Picture picture;
    if (file.kind == PictureFile::NONE || file.path.empty() || !picture.Load(file)) {
        return false;
    }
    const int w = picture.Width() > 0 ? picture.Width() : width;
    const int h = picture.Height() > 0 ? picture.Height() : height;
    gui::Bitmap bitmap = gui::Bitmap::Create(w, h);
    if (bitmap.IsNull()) {
        return false;
    }
    {
        // The block ends the context's life before the bitmap is mirrored or stored.
        gui::MemoryDc dc(bitmap);
        const gui::Rect all{0, 0, w, h};
        if (background) {
            dc.FillRect(all, *background);
            dc.FrameRect(all, *background);
        }
        picture.Draw(dc, all, GetSkin().transparentColour);
    }
    m_bitmap = mirrored ? bitmap.Mirrored(true) : bitmap;
    m_width = w;
    m_height = h;
    return true;
}

void BitmapDC::Draw(gui::Dc& dc, const gui::Rect& rect) const
{
    if (m_bitmap.IsNull()) {
        return;
    }
    if (rect.Width() == m_width && rect.Height() == m_height) {
        dc.BitBlt(rect, m_bitmap, {0, 0});
        return;
    }
    if (!keylook::IsNewStyle()) {
        dc.StretchBlt(rect, m_bitmap, {0, 0, m_width, m_height});
        return;
    }
    dc.FillRect(rect, keylook::KeyBackgroundBrush());
    // Centred at its own size; a picture larger than the place shrinks to fit whole (a cut key
    // face looks broken).
    int width = m_width;
    int height = m_height;
    if (width > rect.Width() || height > rect.Height()) {
        // The smaller ratio keeps the proportions: a 100x50 bitmap in a 50x50 place gets scale
        // 0.5, becomes 50x25 and starts 12 pixels down.
        const double scale = std::min(static_cast<double>(rect.Width()) / width, static_cast<double>(rect.Height()) / height);
        width = std::max(1, static_cast<int>(width * scale));
        height = std::max(1, static_cast<int>(height * scale));
    }
    const int x = rect.left + (rect.Width() - width) / 2;
    const int y = rect.top + (rect.Height() - height) / 2;
    if (width == m_width && height == m_height) {
        dc.BitBlt({x, y, x + m_width, y + m_height}, m_bitmap, {0, 0});
    } else {
        dc.StretchBlt({x, y, x + width, y + height}, m_bitmap, {0, 0, m_width, m_height});
    }
}

void BitmapDC::Free()
{
    m_bitmap = gui::Bitmap();
    m_width = 0;
    m_height = 0;
}

}  // namespace widgets
