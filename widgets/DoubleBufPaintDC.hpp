#pragma once

#include "platform/gui/Dc.hpp"
#include "platform/gui/Window.hpp"

// The paint context of owner-drawn windows without a bitmap of their own: the handler draws into
// a memory bitmap of the client size, and the destructor copies the whole client rectangle onto
// the paint context in one go, clipped there to the update area, so nothing flickers. The bitmap
// is not cleared first. Lives on the stack of one paint handler.
namespace widgets {

class DoubleBufPaintDC : public gui::MemoryDc {
public:
    DoubleBufPaintDC(gui::Window& window, gui::PaintDc& paintDc);
    ~DoubleBufPaintDC() override;
    DoubleBufPaintDC(const DoubleBufPaintDC&) = delete;
    DoubleBufPaintDC& operator=(const DoubleBufPaintDC&) = delete;

    // The update rectangle of this paint, client coordinates.
    const gui::Rect& PaintRect() const { return m_paintDc.PaintRect(); }
    const gui::Rect& ClientRect() const { return m_clientRect; }

private:
    gui::PaintDc& m_paintDc;
    gui::Rect m_clientRect;
};

}  // namespace widgets
