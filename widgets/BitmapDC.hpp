#pragma once

#include "platform/gui/Dc.hpp"
#include "widgets/Picture.hpp"

// One picture rendered into a memory bitmap of its own, for key icons and key backgrounds: made
// once from a skin picture, then copied into keys of its size or fitted into other rectangles.
namespace widgets {

class BitmapDC {
public:
    // Frees what was there, loads the picture and renders it on the background brush (none: no
    // fill) at the picture's own size, or at the given size when the picture has none; mirrored
    // flips it left to right. A picture that does not load leaves the bitmap empty (false).
    bool LoadPicture(const PictureFile& file, int width, int height, const gui::Brush* background, bool mirrored);
    // Copies the bitmap to the rectangle's corner when the sizes match; otherwise stretches it in
    // the old interface style, or in the new style fills the rectangle with the key background
    // and copies the bitmap unscaled and centred. Nothing when empty.
    void Draw(gui::Dc& dc, const gui::Rect& rect) const;
    void Free();

    bool IsEmpty() const { return m_bitmap.IsNull(); }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    const gui::Bitmap& GetBitmap() const { return m_bitmap; }

private:
    gui::Bitmap m_bitmap;
    int m_width = 0;
    int m_height = 0;
};

}  // namespace widgets
