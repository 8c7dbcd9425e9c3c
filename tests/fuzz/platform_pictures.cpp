// Picture files: any bytes decoded as BMP (any or only 24 bits), PNG or JPEG, as the first byte
// picks, and as the canvas bitmap; a decoded picture's corner pixels are read back.
#include "support/FuzzSupport.hpp"

#include "platform/BmpCanvas.hpp"
#include "platform/gui/Bitmap.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    km7fuzz::InputCursor cursor(data, size);
    const std::uint8_t choice = cursor.Byte();
    const auto rest = cursor.Rest();

    gui::PictureError error = gui::PictureError::None;
    gui::Bitmap picture;
    switch (choice % 4) {
    case 0: picture = gui::Bitmap::DecodeBmp(rest, false, &error); break;
    case 1: picture = gui::Bitmap::DecodeBmp(rest, true, &error); break;
    case 2: picture = gui::Bitmap::DecodePng(rest, &error); break;
    default: picture = gui::Bitmap::DecodeJpeg(rest, &error); break;
    }
    gui::PictureErrorText(error);
    if (!picture.IsNull()) {
        const int w = picture.Width();
        const int h = picture.Height();
        picture.Pixel(0, 0);
        picture.Pixel(w - 1, h - 1);
        picture.Alpha(w - 1, 0);
    }

    platform::BmpCanvas canvas;
    if (canvas.LoadFromBytes(rest)) {
        canvas.Pixel(0, 0);
        canvas.Pixel(canvas.Width() - 1, canvas.Height() - 1);
        canvas.RecolourBackground(0x00FFFFFF);
    }
    return 0;
}
