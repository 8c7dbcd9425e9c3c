#pragma once

#include "platform/gui/Bitmap.hpp"
#include "platform/gui/GuiTypes.hpp"

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

typedef struct _cairo cairo_t;

// The device context: GDI-style drawing state (pen, brush, font, colours, modes, current point,
// clip) over a cairo context on an image surface. GDI primitives draw without antialiasing on
// whole pixels; the anti-aliased path is Graphics. Pens, brushes, fonts and regions are values.
namespace gui {

enum class PenStyle { Solid, Dash, Dot, Null, InsideFrame };

struct Pen {
    PenStyle style = PenStyle::Solid;
    int width = 1;
    COLORREF colour = 0;
    bool flatCaps = false;

    static Pen Solid(COLORREF colour, int width = 1) { return {PenStyle::Solid, width, colour, false}; }
    static Pen NullPen() { return {PenStyle::Null, 1, 0, false}; }
    friend bool operator==(const Pen&, const Pen&) = default;
};

struct Brush {
    COLORREF colour = 0xFFFFFF;
    bool hollow = false;

    static Brush Solid(COLORREF colour) { return {colour, false}; }
    static Brush Hollow() { return {0, true}; }
    friend bool operator==(const Brush&, const Brush&) = default;
};

// A set of rectangles, or a polygon (filled by the alternate rule).
struct Region {
    std::vector<Rect> rects;
    std::vector<Point> polygon;

    static Region FromRect(const Rect& r) { return Region{{r}, {}}; }
    static Region FromPolygon(std::vector<Point> points) { return Region{{}, std::move(points)}; }
    Rect Box() const;
};

// One line of a batch: drawn as MoveTo(from) and LineTo(to) would draw it.
struct LineSegment {
    Point from;
    Point to;
};

struct TextMetrics {
    int tmHeight = 0;
    int tmAscent = 0;
    int tmDescent = 0;
    int tmInternalLeading = 0;
    int tmAveCharWidth = 0;
};

// A font like a LOGFONT: a negative height is the em size in pixels, a positive one the cell
// height (ascent + descent). Faces are mapped to installed metric-compatible families at 96 dpi.
class Font {
public:
    Font();
    Font(std::wstring face, int height, int weight = FW_NORMAL, bool italic = false, bool underline = false,
         int escapement = 0);

    // A point font (tenths of a point) at 96 dpi: height = -round(tenths * 96 / 720).
    static Font Point(std::wstring face, int tenths, bool bold = false);
    static Font Pixel(std::wstring face, int pixels, bool bold = false);

    const std::wstring& Face() const;
    int Height() const;
    int Weight() const;
    bool Italic() const;
    bool Underline() const;
    // Tenths of a degree, counter-clockwise.
    int Escapement() const;
    // The installed family drawn for the face.
    std::string Family() const;

    const TextMetrics& Metrics() const;
    // Width and height (tmHeight) of one line; widths are cached.
    Size Extent(std::wstring_view text) const;
    // The same width as Extent, summed from cached word widths where the text allows it: cheap
    // for many different texts made of the same words (wrapping labels).
    Size WordExtent(std::wstring_view text) const;

    // Internal: the pango description (PangoFontDescription*).
    void* PangoDescription() const;
    friend bool operator==(const Font& a, const Font& b) { return a.m_data == b.m_data; }

private:
    struct Data;
    std::shared_ptr<Data> m_data;
};

// The face table: the installed family drawn for a face name.
std::string FamilyForFace(std::wstring_view face);

class Dc {
public:
    // A context drawing on the bitmap; origin is where the logical (0, 0) lies on it; the clip (in
    // the bitmap's pixels) defaults to the whole bitmap.
    explicit Dc(Bitmap target, Point origin = {}, std::vector<Rect> clip = {});
    virtual ~Dc();
    Dc(const Dc&) = delete;
    Dc& operator=(const Dc&) = delete;

    bool IsValid() const { return !m_target.IsNull(); }
    Bitmap& Target() { return m_target; }
    const Bitmap& Target() const { return m_target; }
    Point Origin() const { return m_origin; }

    Pen Select(const Pen& pen);
    Brush Select(const Brush& brush);
    Font Select(const Font& font);
    const Pen& GetPen() const { return m_state.pen; }
    const Brush& GetBrush() const { return m_state.brush; }
    const Font& GetFont() const { return m_state.font; }

    COLORREF SetTextColor(COLORREF colour);
    COLORREF GetTextColor() const { return m_state.textColour; }
    COLORREF SetBkColor(COLORREF colour);
    COLORREF GetBkColor() const { return m_state.bkColour; }
    int SetBkMode(int mode);
    int GetBkMode() const { return m_state.bkMode; }
    UINT SetTextAlign(UINT align);
    UINT GetTextAlign() const { return m_state.textAlign; }
    int SetROP2(int rop);
    int SetPolyFillMode(int mode);
    int SetArcDirection(int direction);
    int GetArcDirection() const { return m_state.arcDirection; }

    Point MoveTo(Point p);
    Point GetCurrentPosition() const { return m_state.current; }
    // Draws to the point, the point itself left out; the point becomes current.
    void LineTo(Point p);
    void Polyline(std::span<const Point> points);
    // Many separate lines in the current pen, each covering the pixels its own MoveTo and LineTo
    // would, in one fill for a 1-pixel pen (grid, tick and mark lines of a graph). An XOR raster
    // operation or an opaque styled pen draws them one by one, since there one line's pixels
    // change another's where they meet; so does a wide pen. The current point stays.
    void StrokeLines(std::span<const LineSegment> segments);
    void Polygon(std::span<const Point> points);
    // Right and bottom edges are outside; the pen draws inside the rectangle's first and last pixels.
    void Rectangle(const Rect& r);
    void Ellipse(const Rect& r);
    // Arcs run from the ray through start to the ray through end, in the arc direction.
    void Arc(const Rect& r, Point start, Point end);
    void Pie(const Rect& r, Point start, Point end);
    void FillRect(const Rect& r, const Brush& brush);
    // Fills the union of many rectangles with one path and one fill (empty ones are skipped).
    void FillRects(std::span<const Rect> rects, const Brush& brush);
    void FrameRect(const Rect& r, const Brush& brush);
    void FrameRegion(const Region& region, const Brush& brush, int width, int height);
    void FillRegion(const Region& region, const Brush& brush);
    void FillSolid(const Rect& r, COLORREF colour);
    // Bands from top colour to bottom colour, one colour per row.
    void GradientFillV(const Rect& r, COLORREF top, COLORREF bottom);
    void SetPixel(Point p, COLORREF colour);
    COLORREF GetPixel(Point p) const;

    // Returns the text height; with DT_CALCRECT the rectangle gets the text's size and nothing is drawn.
    int DrawText(std::wstring_view text, Rect& rect, UINT format);
    void TextOut(int x, int y, std::wstring_view text);
    Size TextExtent(std::wstring_view text) const;
    TextMetrics GetTextMetrics() const { return m_state.font.Metrics(); }

    void BitBlt(const Rect& dst, const Dc& src, Point srcOrigin);
    void BitBlt(const Rect& dst, const Bitmap& src, Point srcOrigin);
    void StretchBlt(const Rect& dst, const Bitmap& src, const Rect& srcRect);
    // Pixels of the key colour are left out.
    void TransparentBlt(const Rect& dst, const Bitmap& src, const Rect& srcRect, COLORREF key);
    // Constant alpha (0..255) times the source's own alpha when it has one.
    void AlphaBlend(const Rect& dst, const Bitmap& src, const Rect& srcRect, std::uint8_t alpha);

    // The clip in logical coordinates is intersected with the rectangle; an empty list resets to the
    // context's own clip.
    void IntersectClip(const Rect& r);
    void SetClipRegion(const Region* region);
    Rect GetClipBox() const;
    int Save();
    void Restore(int level = -1);
    // Moves the logical origin by the offset.
    void OffsetOrigin(int dx, int dy);

    // The cairo context with origin and clip applied (for Graphics and the layer's own code).
    cairo_t* Cairo() const { return m_cr; }

protected:
    // Draws on another bitmap from now on, with the whole bitmap as clip; the rest of the state stays.
    Bitmap Retarget(Bitmap target);

private:
    struct State {
        Pen pen;
        Brush brush;
        Font font;
        COLORREF textColour = 0;
        COLORREF bkColour = 0xFFFFFF;
        int bkMode = OPAQUE;
        UINT textAlign = TA_LEFT | TA_TOP;
        int rop = R2_COPYPEN;
        int fillMode = ALTERNATE;
        int arcDirection = AD_COUNTERCLOCKWISE;
        Point current;
        Point origin;
        std::vector<Rect> clip;  // device pixels
        bool hasPolygonClip = false;
        std::vector<Point> polygonClip;  // device pixels
    };

    void ApplyState();
    template <class F> void Render(COLORREF colour, F&& buildAndPaint);
    void StrokeLine(Point a, Point b, bool skipLast);
    void StrokeOutline(const std::vector<Point>& closed);
    void DrawPixels(const std::vector<Point>& pixels, COLORREF colour);
    void DrawTextLine(std::wstring_view line, int x, int baseline);

    Bitmap m_target;
    cairo_t* m_cr = nullptr;
    Point m_origin;
    std::vector<Rect> m_baseClip;
    State m_state;
    std::vector<State> m_saved;
};

// A context on a bitmap of its own (a memory DC with a bitmap selected).
class MemoryDc : public Dc {
public:
    explicit MemoryDc(Bitmap bitmap) : Dc(std::move(bitmap)) {}
    // Returns the bitmap selected before.
    Bitmap SelectBitmap(Bitmap bitmap) { return Retarget(std::move(bitmap)); }
};

}  // namespace gui
