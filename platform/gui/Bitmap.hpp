#pragma once

#include "platform/gui/GuiTypes.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

typedef struct _cairo_surface cairo_surface_t;

// Pictures in memory: a cairo image surface, 24-bit (RGB24) or with alpha (premultiplied ARGB32).
// Copies share the pixels; Clone makes an own copy. Pixels are read and written as COLORREF.
namespace gui {

// Why a picture did not load.
enum class PictureError { None, CannotOpen, NotBmp, Unsupported, Truncated, BadSize, Decoder };
const char* PictureErrorText(PictureError error);

class Bitmap {
public:
    Bitmap() = default;
    Bitmap(const Bitmap& other);
    Bitmap& operator=(const Bitmap& other);
    Bitmap(Bitmap&& other) noexcept;
    Bitmap& operator=(Bitmap&& other) noexcept;
    ~Bitmap();

    // A new picture, black (24-bit) or fully transparent (with alpha); a null bitmap when the size is
    // not positive or too large.
    static Bitmap Create(int width, int height, bool alpha = false);
    // Takes over one reference to the surface.
    static Bitmap Adopt(cairo_surface_t* surface);

    // Only uncompressed 24-bit BMP files, bottom-up or top-down; anything else fails.
    static Bitmap LoadBmp24(const std::string& path, PictureError* error = nullptr);
    // BMP (8, 24 or 32 bits, uncompressed), PNG or JPEG, chosen by the file's extension.
    static Bitmap LoadPicture(const std::string& path, PictureError* error = nullptr);
    // Decoders of bytes in memory (files, resources, fuzzing).
    static Bitmap DecodeBmp(std::span<const std::uint8_t> bytes, bool only24, PictureError* error = nullptr);
    static Bitmap DecodePng(std::span<const std::uint8_t> bytes, PictureError* error = nullptr);
    static Bitmap DecodeJpeg(std::span<const std::uint8_t> bytes, PictureError* error = nullptr);

    // Writes a 24-bit PNG (alpha composited on black); false on a write error.
    bool SavePng(const std::string& path) const;
    // The same PNG file's bytes in memory; empty for a null picture or an encoder error.
    std::vector<std::uint8_t> EncodePng() const;
    // Writes a baseline JPEG (RGB, alpha composited on black) of the quality 1..100; false on a
    // write or encoder error, with no file left behind.
    bool SaveJpeg(const std::string& path, int quality = 90) const;

    bool IsNull() const { return m_surface == nullptr; }
    int Width() const;
    int Height() const;
    bool HasAlpha() const;
    Size GetSize() const { return {Width(), Height()}; }

    // Out-of-range reads give 0; out-of-range writes do nothing.
    COLORREF Pixel(int x, int y) const;
    std::uint8_t Alpha(int x, int y) const;
    void SetPixel(int x, int y, COLORREF colour);
    void Fill(COLORREF colour);

    Bitmap Clone() const;
    Bitmap Mirrored(bool horizontal) const;
    // A copy with alpha where pixels of the key colour are transparent; cached per key.
    Bitmap ColourKeyed(COLORREF key) const;

    cairo_surface_t* Surface() const { return m_surface; }
    // Tells cairo that the pixels were written directly.
    void MarkDirty();

private:
    explicit Bitmap(cairo_surface_t* surface) : m_surface(surface) {}

    cairo_surface_t* m_surface = nullptr;
    // Colour-keyed copies; shared by the copies of this bitmap.
    std::shared_ptr<std::map<COLORREF, Bitmap>> m_keyed;
};

// Writing many pixels at once (colour maps): the surface is flushed when the writer starts and
// marked changed when it ends; rows hold cairo's 0x00RRGGBB words.
class PixelWriter {
public:
    explicit PixelWriter(Bitmap& bitmap);
    ~PixelWriter();
    PixelWriter(const PixelWriter&) = delete;
    PixelWriter& operator=(const PixelWriter&) = delete;

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    std::uint32_t* Row(int y) const;
    static std::uint32_t Pack(COLORREF colour);
    // Clipped to the bitmap and to the clip rectangle; right and bottom edges outside.
    void FillRect(const Rect& r, std::uint32_t packed, const Rect& clip);

private:
    Bitmap& m_bitmap;
    unsigned char* m_data = nullptr;
    int m_stride = 0;
    int m_width = 0;
    int m_height = 0;
};

}  // namespace gui
