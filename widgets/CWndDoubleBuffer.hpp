#pragma once

#include "platform/gui/Bitmap.hpp"
#include "platform/gui/Dc.hpp"
#include "platform/gui/Window.hpp"

#include <memory>

// Child windows that draw off screen and only copy the finished picture when painted: the base of
// every graph and of the double-buffered widgets (CWndDoubleBuffer), a window showing a bitmap its
// owner draws into (CWndBitmap) and a coloured frame around one child window (CWndFramed).
// User-interface thread only.
namespace k6120 {

class CWndDoubleBuffer : public gui::Window {
public:
    // The memory context exists at once (without a bitmap), so widgets built before any window can
    // already select objects into it.
    CWndDoubleBuffer();
    ~CWndDoubleBuffer() override;

    // Child, visible, clip-siblings; no title.
    bool Create(gui::Window* parent, const gui::Rect& rect, gui::UINT id);
    bool CreateStyled(gui::Window* parent, std::uint32_t style, const gui::Rect& rect, gui::UINT id);

    // After every resize that leaves both sizes positive.
    virtual void Layout(int width, int height);
    // Paints the whole picture into the memory context.
    virtual void Draw(gui::Dc& dc);

    // Draw, then invalidate the whole window without erasing.
    void Redraw();
    // Copies the picture to the window at once, without waiting for a paint message.
    void PaintNow();

    gui::MemoryDc& MemoryDc() { return *m_memDc; }
    const gui::Bitmap& Picture() const { return m_bitmap; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    const gui::Rect& ClientRectangle() const { return m_clientRect; }
    const gui::Region& FrameRegion() const { return m_frameRegion; }

    // The background colour new memory contexts get (the colour scheme's screen background).
    static gui::COLORREF SchemeBackground();

protected:
    void OnSize(int cx, int cy) override;
    void OnPaint(gui::PaintDc& dc) override;
    bool OnEraseBkgnd(gui::Dc& dc) override;

private:
    void NewMemoryDc(gui::Bitmap bitmap);

    gui::Bitmap m_bitmap;
    std::unique_ptr<gui::MemoryDc> m_memDc;
    int m_width = 0;
    int m_height = 0;
    gui::Rect m_clientRect;
    gui::Region m_frameRegion;
};

class CWndBitmap : public gui::Window {
public:
    CWndBitmap() = default;

    // None before the first resize with a positive size.
    gui::MemoryDc* MemoryDc() { return m_memDc.get(); }
    const gui::Bitmap& Picture() const { return m_bitmap; }

protected:
    void OnSize(int cx, int cy) override;
    void OnPaint(gui::PaintDc& dc) override;

private:
    gui::Bitmap m_bitmap;
    gui::Bitmap m_initialBitmap;
    std::unique_ptr<gui::MemoryDc> m_memDc;
};

class CWndFramed : public gui::Window {
public:
    // Without a window.
    CWndFramed() = default;
    // Creates the window at once: child, visible, id 0.
    CWndFramed(gui::Window* parent, const gui::Rect& rect);

    // The client rectangle shrunk by the frame width on every side: where the framed child goes.
    gui::Rect GetInnerRect() const;
    void SetColour(gui::COLORREF colour);
    void SetFrameWidth(int width);
    gui::COLORREF Colour() const { return m_colour; }
    int FrameWidth() const { return m_frameWidth; }

protected:
    void OnSize(int cx, int cy) override;
    void OnPaint(gui::PaintDc& dc) override;

private:
    gui::COLORREF m_colour = 0;
    int m_frameWidth = 0;
};

}  // namespace k6120
