#pragma once

#include "platform/BmpCanvas.hpp"
#include "platform/gui/Bitmap.hpp"
#include "platform/gui/Dc.hpp"
#include "platform/gui/Window.hpp"

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>

// A picture in a memory device context: loaded from an uncompressed 24-bit BMP file or made empty
// at a size, read and changed pixel by pixel, drawn plainly, stretched, in part or with a
// transparent colour. Every operation holds the canvas's own re-entrant lock for its whole
// length, so one thread may prepare a picture while another draws it. BmpWnd shows one canvas
// over its client area (user-interface thread).
namespace widgets {

class BmpCanvas {
public:
    BmpCanvas() = default;
    ~BmpCanvas();
    BmpCanvas(const BmpCanvas&) = delete;
    BmpCanvas& operator=(const BmpCanvas&) = delete;

    void Free();
    // A black picture of the size; false, and empty, when it cannot be made.
    bool Create(int width, int height);
    // Only uncompressed 24-bit files, bottom-up or top-down; false, and empty, for anything else.
    bool LoadBmp(const std::wstring& path);
    bool LoadBmpBytes(std::span<const std::uint8_t> bytes);
    // A copy of a picture held as plain pixels (the measuring layer's pictures); false, and empty,
    // when that holds none.
    bool Assign(const platform::BmpCanvas& pixels);
    // Why the last load failed (None after a good one).
    gui::PictureError LastLoadError() const;

    void DrawAt(gui::Dc& dc, int x, int y) const;
    void DrawAt(gui::Dc& dc, gui::Point p) const { DrawAt(dc, p.x, p.y); }
    void DrawStretched(gui::Dc& dc, const gui::Rect& rect) const;
    // That part of the picture to (0, 0) of the context.
    void DrawPart(gui::Dc& dc, const gui::Rect& source) const;
    // Stretched onto the rectangle; pixels of the key colour left out.
    void DrawTransparent(gui::Dc& dc, const gui::Rect& rect, gui::COLORREF key) const;
    void DrawTransparentAt(gui::Dc& dc, int x, int y, gui::COLORREF key) const;

    // 0 outside the picture; writes outside it do nothing.
    gui::COLORREF GetPixel(int x, int y) const;
    void SetPixel(int x, int y, gui::COLORREF colour);
    gui::Size Size() const;
    bool IsEmpty() const;
    // Every pixel that is neither the kept colour nor the new colour gets the new colour (a
    // one-colour icon painted in another colour).
    void Recolour(gui::COLORREF kept, gui::COLORREF colour);

    // Drawing into the picture: hold the lock while the context is used; null when empty.
    std::unique_lock<std::recursive_mutex> Lock() const { return std::unique_lock(m_lock); }
    gui::MemoryDc* GetDc() { return m_dc.get(); }
    // A copy of the picture as it is now (shares nothing with the canvas).
    gui::Bitmap Snapshot() const;

private:
    bool Attach(gui::Bitmap bitmap);
    void FreeLocked();

    gui::Bitmap m_bitmap;
    int m_width = 0;
    int m_height = 0;
    gui::PictureError m_loadError = gui::PictureError::None;
    mutable std::recursive_mutex m_lock;
    std::unique_ptr<gui::MemoryDc> m_dc;
};

// The colour a BmpWnd leaves out of its picture.
inline constexpr gui::COLORREF BMP_WND_TRANSPARENT = 0x157B96;

class BmpWnd : public gui::Window {
public:
    BmpCanvas& Canvas() { return m_canvas; }

protected:
    void OnPaint(gui::PaintDc& dc) override;

private:
    BmpCanvas m_canvas;
};

}  // namespace widgets
