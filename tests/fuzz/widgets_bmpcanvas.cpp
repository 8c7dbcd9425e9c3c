// Bitmap canvas pictures: any bytes loaded as a 24-bit BMP file; a loaded picture is read at its
// corners and just outside, recoloured and drawn plainly, stretched, in part and colour-keyed.
#include "support/FuzzSupport.hpp"

#include "widgets/BmpCanvas.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    km7fuzz::InputCursor cursor(data, size);
    const std::uint8_t drawMode = cursor.Byte();
    widgets::BmpCanvas canvas;
    if (!canvas.LoadBmpBytes(cursor.Rest())) {
        if (!canvas.IsEmpty() || canvas.GetPixel(0, 0) != 0) {
            __builtin_trap();
        }
        return 0;
    }
    const gui::Size side = canvas.Size();
    canvas.GetPixel(0, 0);
    canvas.GetPixel(side.cx - 1, side.cy - 1);
    if (canvas.GetPixel(side.cx, 0) != 0 || canvas.GetPixel(0, side.cy) != 0) {
        __builtin_trap();
    }
    canvas.Recolour(gui::Rgb(255, 255, 255), gui::Rgb(255, 0, 0));
    gui::MemoryDc target(gui::Bitmap::Create(32, 32));
    switch (drawMode % 4) {
    case 0: canvas.DrawAt(target, -1, -1); break;
    case 1: canvas.DrawStretched(target, {0, 0, 32, 32}); break;
    case 2: canvas.DrawPart(target, {1, 1, side.cx + 5, side.cy + 5}); break;
    default: canvas.DrawTransparent(target, {0, 0, 32, 32}, widgets::BMP_WND_TRANSPARENT); break;
    }
    return 0;
}
