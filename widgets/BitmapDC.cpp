#include "widgets/BitmapDC.hpp"

#include "widgets/KeyBarLook.hpp"
#include "widgets/Skin.hpp"

namespace widgets {

bool BitmapDC::LoadPicture(const PictureFile& file, int width, int height, const gui::Brush* background, bool mirrored)
{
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
    const int x = rect.left + (rect.Width() - m_width) / 2;
    const int y = rect.top + (rect.Height() - m_height) / 2;
    dc.BitBlt({x, y, x + m_width, y + m_height}, m_bitmap, {0, 0});
}

void BitmapDC::Free()
{
    m_bitmap = gui::Bitmap();
    m_width = 0;
    m_height = 0;
}

}  // namespace widgets
