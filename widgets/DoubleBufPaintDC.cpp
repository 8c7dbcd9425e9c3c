#include "widgets/DoubleBufPaintDC.hpp"

namespace widgets {

DoubleBufPaintDC::DoubleBufPaintDC(gui::Window& window, gui::PaintDc& paintDc)
    : gui::MemoryDc(gui::Bitmap::Create(window.ClientRect().Width(), window.ClientRect().Height())),
      m_paintDc(paintDc),
      m_clientRect(window.ClientRect())
{
}

DoubleBufPaintDC::~DoubleBufPaintDC()
{
    // From the bitmap itself: a handler may have moved this context's origin.
    m_paintDc.BitBlt(m_clientRect, Target(), {0, 0});
}

}  // namespace widgets
