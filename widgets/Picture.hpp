#pragma once

#include "platform/gui/Dc.hpp"

#include <string>

// Pictures of the skin and the home screen: a picture is found by its base name in a folder
// whatever its file type (first ".bmp", then ".emf", ".png", ".jpg", ".jpeg", ".gif"), then loaded
// and drawn stretched. A ".bmp" picture is drawn with a colour key. Drawings (".emf") and ".gif"
// files have no reader here: loading them fails like a damaged file. User-interface thread.
namespace widgets {

struct PictureFile {
    static constexpr int NONE = 6;
    static constexpr int EXTENSION_COUNT = 6;
    static const wchar_t* const EXTENSIONS[EXTENSION_COUNT];

    // Index of the found extension, NONE when nothing was found.
    int kind = 0;
    std::wstring path;

    // Exact names first; a name differing only in case (a skin made on a system that ignores case)
    // is taken when no exact one exists.
    bool Find(const std::wstring& folder, const std::wstring& name);
};

class Picture {
public:
    // False, logged, and the picture left empty when the file cannot be read.
    bool Load(const PictureFile& file);
    void Clear();
    bool IsEmpty() const { return m_bitmap.IsNull(); }

    // Stretched into the rectangle; a ".bmp" picture leaves pixels of the key colour out.
    void Draw(gui::Dc& dc, const gui::Rect& rect, gui::COLORREF key) const;
    void DrawStretched(gui::Dc& dc, const gui::Rect& rect) const;
    void DrawAt(gui::Dc& dc, int x, int y) const;
    // -1 without a picture.
    int Width() const;
    int Height() const;
    bool IsColourKeyed() const { return m_colourKey; }
    const gui::Bitmap& GetBitmap() const { return m_bitmap; }

private:
    gui::Bitmap m_bitmap;
    bool m_colourKey = false;
};

}  // namespace widgets
