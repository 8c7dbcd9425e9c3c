/*
 * Loads, holds, edits and writes pictures as 32-bit pixels in a cairo image surface. Loading reads
 * the whole file into memory and hands the bytes to the BMP, PNG or JPEG decoder; a failure yields
 * a null bitmap and a PictureError. Copies share one surface and one cache of colour-keyed
 * variants, so a change through one copy shows in the others until Clone separates them. Code that
 * touches pixel memory flushes the surface first and marks it dirty afterwards; MarkDirty also
 * empties the cache. Saving composites onto black first, so the written files carry no
 * transparency.
 */
#include "platform/gui/Bitmap.hpp"

#include <cairo.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <jpeglib.h>

namespace gui {

namespace {

// Largest side and pixel count we accept from a file: keeps a damaged header from asking for
// gigabytes. 64 Mi pixels are 256 MB as 32-bit pixels, well past any camera picture we show.
constexpr int kMaxSide = 16384;
// The side limit alone is not enough: 16384 x 16384 is 256 Mi pixels, four times this value. 8192
// x 8192 is exactly at the limit and still passes.
constexpr std::uint64_t kMaxPixels = 64ull * 1024 * 1024;

// The parameters are 64 bits wide so that the product of two 32-bit sides cannot wrap before the
// comparison.
bool TooManyPixels(std::uint64_t width, std::uint64_t height)
{
    return width * height > kMaxPixels;
}

// Gives 0x00RRGGBB with the top byte zero: red 255, green 128, blue 0 becomes 0x00FF8000. Callers
// that store the result add 0xff000000 for opacity; ColourKeyed compares it without.
std::uint32_t ToCairoPixel(COLORREF c)
{
    return (static_cast<std::uint32_t>(platform::GetRValue(c)) << 16) |
           (static_cast<std::uint32_t>(platform::GetGValue(c)) << 8) | platform::GetBValue(c);
}

COLORREF FromCairoPixel(std::uint32_t p)
{
    return Rgb(static_cast<std::uint8_t>(p >> 16), static_cast<std::uint8_t>(p >> 8), static_cast<std::uint8_t>(p));
}

// Rows are found through the stride, which counts bytes, so the offset is added before the cast to
// 32-bit pixels. The caller checks y and flushes the surface first.
std::uint32_t* Row(cairo_surface_t* s, int y)
{
    return reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s));
}

// A picture file larger than this cannot hold a picture we accept (kMaxPixels at 4 bytes plus
// headers); reading it whole would only exhaust memory.
constexpr std::uint64_t kMaxFileBytes = kMaxPixels * 4 + (1u << 20);

// An empty file counts as read (ok is true, no bytes) and is then turned down by the decoders'
// signature checks. tooLarge separates a file over the limit from one that cannot be opened or
// measured.
std::vector<std::uint8_t> ReadWholeFile(const std::string& path, bool& ok, bool& tooLarge)
{
    tooLarge = false;
    std::ifstream in(path, std::ios::binary);
    ok = static_cast<bool>(in);
    if (!ok) {
        return {};
    }
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    in.seekg(0, std::ios::beg);
    // The limit works out at 257 MiB. It is tested before the buffer is allocated, and a negative
    // size means the position could not be told, as with a stream that cannot seek.
    if (size < 0 || static_cast<std::uint64_t>(size) > kMaxFileBytes) {
        tooLarge = size >= 0;
        ok = false;
        return {};
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    if (size > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), size)) {
        ok = false;
        return {};
    }
    return bytes;
}

// The top byte is widened before its shift because a value of 0x80 or more shifted by 24 would not
// fit a signed int. There is no bounds check: the caller guarantees at + 3 lies inside the span.
std::uint32_t Le32(std::span<const std::uint8_t> b, std::size_t at)
{
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
std::uint16_t Le16(std::span<const std::uint8_t> b, std::size_t at) { return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8)); }

// Lets a decoder report and return in one statement. error may be null when the caller only cares
// whether the bitmap is null.
Bitmap Fail(PictureError* error, PictureError why)
{
    if (error) {
        *error = why;
    }
    return {};
}

std::string LowerExtension(const std::string& path)
{
    const auto dot = path.find_last_of('.');
    const auto slash = path.find_last_of("/\\");
    // A dot before the last separator belongs to a folder name: "a.b/pic" has no extension, while
    // "a.b/Pic.JPG" gives "jpg".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return {};
    }
    std::string ext = path.substr(dot + 1);
    for (char& c : ext) {
        // The cast to unsigned char is needed because tolower is undefined for negative values,
        // which bytes of UTF-8 names can be where char is signed.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return ext;
}

// base must stay the first member: libjpeg hands back a pointer to it, and JpegErrorExit casts
// that pointer to the whole struct to reach jump.
struct JpegError {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

// libjpeg requires that error_exit does not return, so control leaves through longjmp to the
// setjmp in DecodeJpeg or EncodeJpeg. Frames in between are abandoned without running destructors.
void JpegErrorExit(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

// Replaces the default handler that prints to stderr. Warnings about damaged data are dropped and
// decoding carries on; only fatal errors reach JpegErrorExit.
void JpegSilence(j_common_ptr, int) {}

}  // namespace

const char* PictureErrorText(PictureError error)
{
    switch (error) {
    case PictureError::None: return "no error";
    case PictureError::CannotOpen: return "the file cannot be opened";
    case PictureError::NotBmp: return "not a BMP file";
    case PictureError::Unsupported: return "unsupported picture format";
    case PictureError::Truncated: return "the picture data is truncated";
    case PictureError::BadSize: return "the picture size is invalid";
    case PictureError::Decoder: return "the picture cannot be decoded";
    }
    return "unknown error";
}

// A cheap copy: it adds a reference to the same surface and shares the keyed cache, so MarkDirty
// through either copy clears the cache for both.
Bitmap::Bitmap(const Bitmap& other) : m_surface(other.m_surface ? cairo_surface_reference(other.m_surface) : nullptr), m_keyed(other.m_keyed) {}

// Goes through a temporary and the move assignment, so the new reference is taken before the old
// surface is released.
Bitmap& Bitmap::operator=(const Bitmap& other)
{
    if (this != &other) {
        Bitmap copy(other);
        *this = std::move(copy);
    }
    return *this;
}

// The source is set to null so that its destructor does not drop the reference that now belongs
// here.
Bitmap::Bitmap(Bitmap&& other) noexcept : m_surface(other.m_surface), m_keyed(std::move(other.m_keyed)) { other.m_surface = nullptr; }

Bitmap& Bitmap::operator=(Bitmap&& other) noexcept
{
    // Without this test a self-move would destroy the surface and then keep the dangling pointer.
    if (this != &other) {
        if (m_surface) {
            cairo_surface_destroy(m_surface);
        }
        m_surface = other.m_surface;
        m_keyed = std::move(other.m_keyed);
        other.m_surface = nullptr;
    }
    return *this;
}

Bitmap::~Bitmap()
{
    if (m_surface) {
        cairo_surface_destroy(m_surface);
    }
}

// Returns a null bitmap for a side that is zero, negative or above 65536, and also when cairo
// refuses the size or has no memory. Callers test IsNull where the size is not already known to
// work.
Bitmap Bitmap::Create(int width, int height, bool alpha)
{
    if (width <= 0 || height <= 0 || width > 4 * kMaxSide || height > 4 * kMaxSide) {
        return {};
    }
    cairo_surface_t* s = cairo_image_surface_create(alpha ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24, width, height);
    // cairo reports failure through an error surface, not a null pointer, so the status must be
    // asked and the surface destroyed even then.
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return {};
    }
    // New image surfaces are zeroed: black, or transparent with alpha.
    Bitmap b(s);
    b.m_keyed = std::make_shared<std::map<COLORREF, Bitmap>>();
    return b;
}

// Takes over the caller's reference, which the destructor later drops; the caller must not destroy
// the surface afterwards. Like Create, it adds the cache that ColourKeyed fills.
Bitmap Bitmap::Adopt(cairo_surface_t* surface)
{
    Bitmap b(surface);
    b.m_keyed = std::make_shared<std::map<COLORREF, Bitmap>>();
    return b;
}

int Bitmap::Width() const { return m_surface ? cairo_image_surface_get_width(m_surface) : 0; }
int Bitmap::Height() const { return m_surface ? cairo_image_surface_get_height(m_surface) : 0; }
bool Bitmap::HasAlpha() const { return m_surface && cairo_image_surface_get_format(m_surface) == CAIRO_FORMAT_ARGB32; }

// Positions outside the picture, a null bitmap and fully transparent pixels all read as 0, which
// is also black; Alpha tells transparent from black.
COLORREF Bitmap::Pixel(int x, int y) const
{
    if (!m_surface || x < 0 || y < 0 || x >= Width() || y >= Height()) {
        return 0;
    }
    // Drawing done through cairo may still be pending; the flush brings it into the memory read
    // next.
    cairo_surface_flush(m_surface);
    std::uint32_t p = Row(m_surface, y)[x];
    if (HasAlpha()) {
        // Premultiplied: undo it so that the colour reads as stored.
        const std::uint32_t a = p >> 24;
        if (a == 0) {
            return 0;
        }
        // Divides by alpha with rounding: a stored 64 at alpha 128 gives (64 * 255 + 64) / 128 =
        // 128. The cap at 255 covers a stored channel that is larger than its alpha.
        auto un = [a](std::uint32_t v) { return std::min<std::uint32_t>(255, (v * 255 + a / 2) / a); };
        p = (un((p >> 16) & 0xff) << 16) | (un((p >> 8) & 0xff) << 8) | un(p & 0xff);
    }
    return FromCairoPixel(p);
}

std::uint8_t Bitmap::Alpha(int x, int y) const
{
    if (!m_surface || x < 0 || y < 0 || x >= Width() || y >= Height()) {
        return 0;
    }
    // The top byte of an RGB24 pixel has no defined meaning, so it is not read; such a picture is
    // opaque everywhere.
    if (!HasAlpha()) {
        return 255;
    }
    cairo_surface_flush(m_surface);
    return static_cast<std::uint8_t>(Row(m_surface, y)[x] >> 24);
}

// Writes an opaque pixel and ignores positions outside the picture. Each call flushes, marks dirty
// and empties the keyed cache, so PixelWriter suits larger edits better: it does this once for the
// whole batch.
void Bitmap::SetPixel(int x, int y, COLORREF colour)
{
    if (!m_surface || x < 0 || y < 0 || x >= Width() || y >= Height()) {
        return;
    }
    cairo_surface_flush(m_surface);
    // Full alpha keeps the value valid as premultiplied ARGB, because at alpha 255 the
    // premultiplied and plain channels are equal.
    Row(m_surface, y)[x] = ToCairoPixel(colour) | 0xff000000u;
    MarkDirty();
}

void Bitmap::Fill(COLORREF colour)
{
    if (!m_surface) {
        return;
    }
    cairo_surface_flush(m_surface);
    const std::uint32_t p = ToCairoPixel(colour) | 0xff000000u;
    for (int y = 0; y < Height(); ++y) {
        std::fill_n(Row(m_surface, y), Width(), p);
    }
    MarkDirty();
}

// Must follow every direct write to the pixels. cairo may otherwise go on using what it cached
// from the surface.
void Bitmap::MarkDirty()
{
    if (m_surface) {
        cairo_surface_mark_dirty(m_surface);
    }
    // Keyed variants were computed from the old pixels. Clearing drops only the cache's
    // references; bitmaps already handed out keep their own surface and their old look.
    if (m_keyed) {
        m_keyed->clear();
    }
}

// Gives a separate surface in the same format with its own empty cache, so later writes to either
// picture leave the other alone.
Bitmap Bitmap::Clone() const
{
    if (!m_surface) {
        return {};
    }
    Bitmap copy = Create(Width(), Height(), HasAlpha());
    cairo_surface_flush(m_surface);
    for (int y = 0; y < Height(); ++y) {
        // Copies row by row through each surface's own stride, four bytes per pixel, and leaves
        // out any padding at the end of the row.
        std::memcpy(Row(copy.m_surface, y), Row(m_surface, y), static_cast<std::size_t>(Width()) * 4);
    }
    copy.MarkDirty();
    return copy;
}

Bitmap Bitmap::Mirrored(bool horizontal) const
{
    if (!m_surface) {
        return {};
    }
    Bitmap copy = Create(Width(), Height(), HasAlpha());
    cairo_surface_flush(m_surface);
    const int w = Width(), h = Height();
    for (int y = 0; y < h; ++y) {
        // A vertical flip changes only the row taken, a horizontal one only the column: with w =
        // 4, target column 0 comes from source column 3.
        const std::uint32_t* src = Row(m_surface, horizontal ? y : h - 1 - y);
        std::uint32_t* dst = Row(copy.m_surface, y);
        for (int x = 0; x < w; ++x) {
            dst[x] = src[horizontal ? w - 1 - x : x];
        }
    }
    copy.MarkDirty();
    return copy;
}

// Makes an ARGB copy in which pixels of the key colour are transparent, and remembers it per key
// until the next MarkDirty. The result shares its surface with the cached entry, so a caller that
// wants to draw into it should Clone it first.
Bitmap Bitmap::ColourKeyed(COLORREF key) const
{
    if (!m_surface) {
        return {};
    }
    if (m_keyed) {
        auto found = m_keyed->find(key);
        if (found != m_keyed->end()) {
            return found->second;
        }
    }
    Bitmap out = Create(Width(), Height(), true);
    cairo_surface_flush(m_surface);
    const std::uint32_t keyPixel = ToCairoPixel(key);
    const bool alpha = HasAlpha();
    for (int y = 0; y < Height(); ++y) {
        const std::uint32_t* src = Row(m_surface, y);
        std::uint32_t* dst = Row(out.m_surface, y);
        for (int x = 0; x < Width(); ++x) {
            const std::uint32_t p = src[x];
            // The top byte is masked off for the comparison because it holds alpha or, in RGB24,
            // undefined bits. A match becomes 0, which is transparent in premultiplied form; other
            // pixels of an RGB24 source are made opaque, and those of an ARGB source keep their
            // alpha.
            dst[x] = (p & 0xffffffu) == keyPixel ? 0u : (alpha ? p : p | 0xff000000u);
        }
    }
    cairo_surface_mark_dirty(out.m_surface);
    if (m_keyed) {
        (*m_keyed)[key] = out;
    }
    return out;
}

// BMP layout (little endian):
//   file header, 14 bytes: 0 "BM", 2 file size, 6 reserved, 10 offset of the pixel data
//   info header at 14: 0 header size (>= 40), 4 width, 8 height (negative: rows top-down),
//     12 planes (1), 14 bits per pixel, 16 compression (0 = none), 20 image size, 24/28 resolution,
//     32 colours used, 36 important colours; the palette (4 bytes B G R 0 each) follows the header.
//   Rows are padded to 4 bytes; bottom row first unless the height is negative.
Bitmap Bitmap::DecodeBmp(std::span<const std::uint8_t> b, bool only24, PictureError* error)
{
    // 54 bytes cover both fixed headers, so the reads below, the last at offsets 46 to 49, stay
    // inside the span.
    if (b.size() < 14 + 40 || b[0] != 'B' || b[1] != 'M') {
        return Fail(error, PictureError::NotBmp);
    }
    const std::uint32_t dataOffset = Le32(b, 10);
    const std::uint32_t headerSize = Le32(b, 14);
    const auto width = static_cast<std::int32_t>(Le32(b, 18));
    const auto rawHeight = static_cast<std::int32_t>(Le32(b, 22));
    const std::uint16_t planes = Le16(b, 26);
    const std::uint16_t bits = Le16(b, 28);
    const std::uint32_t compression = Le32(b, 30);
    std::uint32_t coloursUsed = Le32(b, 46);
    if (headerSize < 40 || planes != 1) {
        return Fail(error, PictureError::NotBmp);
    }
    const bool bitsOk = only24 ? bits == 24 : (bits == 8 || bits == 24 || bits == 32);
    if (!bitsOk || compression != 0) {
        return Fail(error, PictureError::Unsupported);
    }
    // INT32_MIN is ruled out before std::abs is reached, since its absolute value does not fit an
    // int. The signs are settled before the casts to unsigned for the pixel count.
    if (width <= 0 || rawHeight == 0 || rawHeight == INT32_MIN || width > kMaxSide || std::abs(rawHeight) > kMaxSide ||
        TooManyPixels(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(std::abs(rawHeight)))) {
        return Fail(error, PictureError::BadSize);
    }
    const int height = std::abs(rawHeight);
    const bool topDown = rawHeight < 0;
    std::vector<std::uint32_t> palette;
    if (bits == 8) {
        // A count of 0 means the full 256 entries, and a count above 256 is cut to what an 8-bit
        // index can reach.
        if (coloursUsed == 0 || coloursUsed > 256) {
            coloursUsed = 256;
        }
        const std::size_t paletteAt = 14 + static_cast<std::size_t>(headerSize);
        // headerSize comes from the file, so the end of the palette is checked before it is read.
        // With a 40-byte header the palette starts at 54, and 256 entries end at 1078.
        if (headerSize > b.size() || paletteAt + coloursUsed * 4 > b.size()) {
            return Fail(error, PictureError::Truncated);
        }
        for (std::uint32_t i = 0; i < coloursUsed; ++i) {
            const std::size_t at = paletteAt + i * 4;
            palette.push_back((static_cast<std::uint32_t>(b[at + 2]) << 16) | (b[at + 1] << 8) | b[at]);
        }
        // Pads a short palette with black so that any index byte from 0 to 255 is valid in the
        // pixel loop.
        palette.resize(256, 0);
    }
    // 64-bit arithmetic throughout: the sides are capped above, so stride x height cannot wrap. The
    // pixels must lie behind both headers and end within the file (the file-size field is not used).
    const std::uint64_t stride = ((static_cast<std::uint64_t>(width) * bits + 31) / 32) * 4;
    const std::uint64_t headersEnd = 14 + static_cast<std::uint64_t>(headerSize);
    if (headersEnd > b.size() || dataOffset < headersEnd) {
        return Fail(error, PictureError::NotBmp);
    }
    // The first test keeps the subtraction from wrapping. The stride includes row padding: 5
    // pixels of 24 bits are 15 bytes, stored as (120 + 31) / 32 * 4 = 16.
    if (dataOffset > b.size() || stride * static_cast<std::uint64_t>(height) > b.size() - dataOffset) {
        return Fail(error, PictureError::Truncated);
    }
    Bitmap out = Create(width, height, false);
    if (out.IsNull()) {
        return Fail(error, PictureError::BadSize);
    }
    for (int y = 0; y < height; ++y) {
        // Turns bottom-up files over: with height 3, picture row 0 reads file row 2. A negative
        // height in the file means the rows are already top-down.
        const std::uint8_t* src = b.data() + dataOffset + stride * static_cast<std::size_t>(topDown ? y : height - 1 - y);
        std::uint32_t* dst = Row(out.m_surface, y);
        for (int x = 0; x < width; ++x) {
            if (bits == 8) {
                dst[x] = palette[src[x]] | 0xff000000u;
            } else {
                const std::uint8_t* p = src + x * (bits / 8);
                // File bytes come in the order blue, green, red. The fourth byte of a 32-bit pixel
                // is ignored, so the result is opaque.
                dst[x] = 0xff000000u | (static_cast<std::uint32_t>(p[2]) << 16) | (p[1] << 8) | p[0];
            }
        }
    }
    cairo_surface_mark_dirty(out.m_surface);
    if (error) {
        *error = PictureError::None;
    }
    return out;
}

namespace {

struct PngReader {
    std::span<const std::uint8_t> bytes;
    std::size_t at = 0;
};

cairo_status_t ReadPngBytes(void* closure, unsigned char* data, unsigned int length)
{
    auto* r = static_cast<PngReader*>(closure);
    // at only advances after this test, so it never passes the end and the subtraction cannot
    // wrap. A request for more than is left fails as a whole, with no partial copy.
    if (r->bytes.size() - r->at < length) {
        return CAIRO_STATUS_READ_ERROR;
    }
    std::memcpy(data, r->bytes.data() + r->at, length);
    r->at += length;
    return CAIRO_STATUS_SUCCESS;
}

}  // namespace

Bitmap Bitmap::DecodePng(std::span<const std::uint8_t> bytes, PictureError* error)
{
    static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (bytes.size() < 8 || std::memcmp(bytes.data(), kSignature, 8) != 0) {
        return Fail(error, PictureError::Unsupported);
    }
    // The header chunk comes first ("IHDR" at 12, width and height big-endian at 16 and 20): check the
    // size before the decoder allocates the picture.
    if (bytes.size() >= 24 && std::memcmp(bytes.data() + 12, "IHDR", 4) == 0) {
        // Each byte is widened to 32 unsigned bits before shifting, so a high first byte cannot
        // overflow into the sign of an int.
        const auto be32 = [&bytes](std::size_t at) {
            return (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) |
                   (std::uint32_t{bytes[at + 2]} << 8) | std::uint32_t{bytes[at + 3]};
        };
        const std::uint32_t width = be32(16);
        const std::uint32_t height = be32(20);
        if (width > static_cast<std::uint32_t>(kMaxSide) || height > static_cast<std::uint32_t>(kMaxSide) ||
            TooManyPixels(width, height)) {
            return Fail(error, PictureError::BadSize);
        }
    }
    PngReader reader{bytes, 0};
    cairo_surface_t* s = cairo_image_surface_create_from_png_stream(ReadPngBytes, &reader);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return Fail(error, PictureError::Decoder);
    }
    const cairo_format_t format = cairo_image_surface_get_format(s);
    if (format == CAIRO_FORMAT_RGB24 || format == CAIRO_FORMAT_ARGB32) {
        if (error) {
            *error = PictureError::None;
        }
        // The surface already has a format the pixel code understands, so it is taken over without
        // a copy and must not be destroyed here.
        return Adopt(s);
    }
    // Grey or 1-bit PNGs come back as A8/A1 surfaces: paint them onto an ARGB picture.
    Bitmap out = Create(cairo_image_surface_get_width(s), cairo_image_surface_get_height(s), true);
    cairo_t* cr = cairo_create(out.m_surface);
    cairo_set_source_surface(cr, s, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    // The painted copy stands on its own, so the decoder's surface can go.
    cairo_surface_destroy(s);
    if (error) {
        *error = PictureError::None;
    }
    return out;
}

Bitmap Bitmap::DecodeJpeg(std::span<const std::uint8_t> bytes, PictureError* error)
{
    // A JPEG stream starts with the marker bytes FF D8; other input is reported as unsupported
    // without starting the decoder.
    if (bytes.size() < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8) {
        return Fail(error, PictureError::Unsupported);
    }
    jpeg_decompress_struct info{};
    JpegError jerr{};
    info.err = jpeg_std_error(&jerr.base);
    jerr.base.error_exit = JpegErrorExit;
    jerr.base.emit_message = JpegSilence;
    // Declared before setjmp so that a long jump leaves it in a defined state.
    Bitmap out;
    // setjmp returns 0 on the direct pass and 1 when JpegErrorExit jumps back. It has to be armed
    // before the first libjpeg call that can fail; info is zeroed above, so destroying it is valid
    // even if creation itself failed.
    if (setjmp(jerr.jump)) {
        jpeg_destroy_decompress(&info);
        return Fail(error, PictureError::Decoder);
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    // Must sit between reading the header, which sets a default, and starting the decoder, which
    // acts on it. Greyscale and YCbCr files then both arrive as three bytes per pixel.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    // The output size and component count are final only after jpeg_start_decompress. Three
    // components are required because the loop below reads line[x * 3 + 2].
    if (info.output_width == 0 || info.output_height == 0 || info.output_width > kMaxSide ||
        info.output_height > kMaxSide || TooManyPixels(info.output_width, info.output_height) ||
        info.output_components != 3) {
        jpeg_destroy_decompress(&info);
        return Fail(error, PictureError::BadSize);
    }
    out = Create(static_cast<int>(info.output_width), static_cast<int>(info.output_height), false);
    // The line buffer belongs to the decoder's pool: a long jump out of the decoder skips no destructor.
    JSAMPARRAY rows = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE, info.output_width * 3, 1);
    while (info.output_scanline < info.output_height) {
        // The row number is taken before the read, because jpeg_read_scanlines advances
        // output_scanline.
        const int y = static_cast<int>(info.output_scanline);
        jpeg_read_scanlines(&info, rows, 1);
        const JSAMPLE* line = rows[0];
        std::uint32_t* dst = Row(out.m_surface, y);
        for (JDIMENSION x = 0; x < info.output_width; ++x) {
            dst[x] = 0xff000000u | (static_cast<std::uint32_t>(line[x * 3]) << 16) | (line[x * 3 + 1] << 8) | line[x * 3 + 2];
        }
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    cairo_surface_mark_dirty(out.m_surface);
    if (error) {
        *error = PictureError::None;
    }
    return out;
}

// Accepts only uncompressed 24-bit BMP data, whatever the file's extension; LoadPicture also takes
// 8 and 32 bits.
Bitmap Bitmap::LoadBmp24(const std::string& path, PictureError* error)
{
    bool ok = false;
    bool tooLarge = false;
    const std::vector<std::uint8_t> bytes = ReadWholeFile(path, ok, tooLarge);
    if (!ok) {
        return Fail(error, tooLarge ? PictureError::BadSize : PictureError::CannotOpen);
    }
    return DecodeBmp(bytes, true, error);
}

Bitmap Bitmap::LoadPicture(const std::string& path, PictureError* error)
{
    bool ok = false;
    bool tooLarge = false;
    const std::vector<std::uint8_t> bytes = ReadWholeFile(path, ok, tooLarge);
    if (!ok) {
        return Fail(error, tooLarge ? PictureError::BadSize : PictureError::CannotOpen);
    }
    // The extension picks the decoder, not the content: a PNG named "x.bmp" goes to DecodeBmp and
    // is reported as NotBmp.
    const std::string ext = LowerExtension(path);
    if (ext == "bmp") {
        return DecodeBmp(bytes, false, error);
    }
    if (ext == "png") {
        return DecodePng(bytes, error);
    }
    if (ext == "jpg" || ext == "jpeg") {
        return DecodeJpeg(bytes, error);
    }
    return Fail(error, PictureError::Unsupported);
}

namespace {

// The picture as RGB24 (alpha composited on black), for the writers; null when it cannot be made.
cairo_surface_t* Flattened(cairo_surface_t* surface, int width, int height)
{
    cairo_surface_t* flat = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    if (cairo_surface_status(flat) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(flat);
        return nullptr;
    }
    cairo_t* cr = cairo_create(flat);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    // The default operator blends over the black just painted, so a white pixel at half alpha
    // comes out mid grey.
    cairo_set_source_surface(cr, surface, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    // The writers, EncodeJpeg among them, may read the pixel memory directly, so the painting must
    // be complete there.
    cairo_surface_flush(flat);
    return flat;
}

}  // namespace

bool Bitmap::SavePng(const std::string& path) const
{
    if (!m_surface) {
        return false;
    }
    cairo_surface_t* flat = Flattened(m_surface, Width(), Height());
    if (flat == nullptr) {
        return false;
    }
    const cairo_status_t status = cairo_surface_write_to_png(flat, path.c_str());
    cairo_surface_destroy(flat);
    return status == CAIRO_STATUS_SUCCESS;
}

std::vector<std::uint8_t> Bitmap::EncodePng() const
{
    if (!m_surface) {
        return {};
    }
    cairo_surface_t* flat = Flattened(m_surface, Width(), Height());
    if (flat == nullptr) {
        return {};
    }
    std::vector<std::uint8_t> bytes;
    // cairo calls this repeatedly with pieces of the file, and closure is the vector passed along
    // below. A captureless lambda is needed to convert to the plain function pointer.
    const cairo_write_func_t append = [](void* closure, const unsigned char* data, unsigned int length) {
        auto* out = static_cast<std::vector<std::uint8_t>*>(closure);
        out->insert(out->end(), data, data + length);
        return CAIRO_STATUS_SUCCESS;
    };
    const cairo_status_t status = cairo_surface_write_to_png_stream(flat, append, &bytes);
    cairo_surface_destroy(flat);
    // Pieces may have been appended before the failure; clearing them makes an empty vector the
    // one sign of an error.
    if (status != CAIRO_STATUS_SUCCESS) {
        bytes.clear();
    }
    return bytes;
}

namespace {

// Encodes the RGB24 surface; empty on an encoder error.
std::vector<std::uint8_t> EncodeJpeg(cairo_surface_t* flat, int quality)
{
    const int width = cairo_image_surface_get_width(flat);
    const int height = cairo_image_surface_get_height(flat);
    jpeg_compress_struct info{};
    JpegError jerr{};
    info.err = jpeg_std_error(&jerr.base);
    jerr.base.error_exit = JpegErrorExit;
    jerr.base.emit_message = JpegSilence;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // Reached again after a fatal encoder error: the compressor is released, then whatever output
    // buffer it had allocated.
    if (setjmp(jerr.jump)) {
        jpeg_destroy_compress(&info);
        std::free(buffer);
        return {};
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // The defaults depend on the input colour space, so that is set before this call, and the
    // quality after it, since the defaults would overwrite it.
    jpeg_set_defaults(&info);
    // Quality is held to 1 to 100, so 0 acts as 1 and 150 as 100. TRUE limits the quantisation
    // tables to baseline values, which any JPEG reader can take.
    jpeg_set_quality(&info, std::clamp(quality, 1, 100), TRUE);
    jpeg_start_compress(&info, TRUE);
    // The line buffer belongs to the encoder's pool: a long jump out of the encoder skips no destructor.
    JSAMPARRAY line = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                                static_cast<JDIMENSION>(width) * 3, 1);
    while (info.next_scanline < info.image_height) {
        const std::uint32_t* src = Row(flat, static_cast<int>(info.next_scanline));
        for (int x = 0; x < width; ++x) {
            // The casts keep the low eight bits: 0xFF102030 gives the bytes 0x10, 0x20, 0x30 in
            // the order red, green, blue.
            line[0][x * 3] = static_cast<JSAMPLE>(src[x] >> 16);
            line[0][x * 3 + 1] = static_cast<JSAMPLE>(src[x] >> 8);
            line[0][x * 3 + 2] = static_cast<JSAMPLE>(src[x]);
        }
        jpeg_write_scanlines(&info, line, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // buffer and size are final only after jpeg_finish_compress. The library allocated the buffer
    // with malloc and leaves it to the caller, so it is copied and then freed.
    std::vector<std::uint8_t> bytes(buffer, buffer + size);
    std::free(buffer);
    return bytes;
}

}  // namespace

// Encodes fully in memory before the file is opened, so an encoder error leaves an existing file
// at the path untouched.
bool Bitmap::SaveJpeg(const std::string& path, int quality) const
{
    if (!m_surface) {
        return false;
    }
    cairo_surface_t* flat = Flattened(m_surface, Width(), Height());
    if (flat == nullptr) {
        return false;
    }
    const std::vector<std::uint8_t> bytes = EncodeJpeg(flat, quality);
    cairo_surface_destroy(flat);
    if (bytes.empty()) {
        return false;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing writes out what is still buffered, so a full disc may show only here; the state is
    // tested after it. A failed write removes the partial file.
    out.close();
    if (!out) {
        std::remove(path.c_str());
        return false;
    }
    return true;
}

// Opens direct access to the pixels for the writer's lifetime. The data pointer and sizes are
// taken once, so the bitmap must outlive the writer and keep the same surface meanwhile.
PixelWriter::PixelWriter(Bitmap& bitmap) : m_bitmap(bitmap)
{
    if (cairo_surface_t* surface = bitmap.Surface()) {
        cairo_surface_flush(surface);
        m_data = cairo_image_surface_get_data(surface);
        m_stride = cairo_image_surface_get_stride(surface);
        m_width = cairo_image_surface_get_width(surface);
        m_height = cairo_image_surface_get_height(surface);
    }
}

// Marks the surface dirty once for all writes, so cairo drawing and ColourKeyed should wait until
// the writer is gone.
PixelWriter::~PixelWriter()
{
    if (m_data) {
        m_bitmap.MarkDirty();
    }
}

// No range check: y must lie within the bitmap's height, as FillRect ensures by clipping.
std::uint32_t* PixelWriter::Row(int y) const { return reinterpret_cast<std::uint32_t*>(m_data + y * m_stride); }

// Lets a caller convert a colour once and reuse the opaque pixel value for many FillRect calls.
std::uint32_t PixelWriter::Pack(COLORREF colour) { return ToCairoPixel(colour) | 0xff000000u; }

void PixelWriter::FillRect(const Rect& r, std::uint32_t packed, const Rect& clip)
{
    // Clipping to the bitmap keeps the row pointers in range. Right and bottom are exclusive:
    // columns 10 to 30 with a clip of 0 to 20 fill columns 10 to 19.
    const Rect a = Intersect(Intersect(r, clip), Rect{0, 0, m_width, m_height});
    if (a.IsEmpty() || !m_data) {
        return;
    }
    for (int y = a.top; y < a.bottom; ++y) {
        std::uint32_t* row = Row(y);
        std::fill(row + a.left, row + a.right, packed);
    }
}

}  // namespace gui
