#include "platform/gui/Dc.hpp"

#include "platform/gui/FontSystem.hpp"
#include "platform/WideText.hpp"

#include <cairo.h>
#include <cmath>
#include <unordered_map>
#include <utility>
#include <pango/pangocairo.h>

namespace gui {

namespace {

void SetSource(cairo_t* cr, COLORREF c)
{
    cairo_set_source_rgb(cr, platform::GetRValue(c) / 255.0, platform::GetGValue(c) / 255.0, platform::GetBValue(c) / 255.0);
}

// Dash and dot lengths of styled 1-pixel pens (pixels on, pixels off).
struct Pattern {
    int on;
    int off;
};

Pattern PatternOf(PenStyle style)
{
    switch (style) {
    case PenStyle::Dash: return {18, 6};
    case PenStyle::Dot: return {3, 3};
    default: return {1, 0};
    }
}

// The pixels of a line from a to b (Bresenham), b left out when asked.
std::vector<Point> LinePixels(Point a, Point b, bool skipLast)
{
    std::vector<Point> out;
    int dx = std::abs(b.x - a.x), sx = a.x < b.x ? 1 : -1;
    int dy = -std::abs(b.y - a.y), sy = a.y < b.y ? 1 : -1;
    int err = dx + dy;
    Point p = a;
    for (;;) {
        if (p == b) {
            if (!skipLast) {
                out.push_back(p);
            }
            break;
        }
        out.push_back(p);
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            p.x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            p.y += sy;
        }
    }
    return out;
}

std::wstring StripPrefix(std::wstring_view text)
{
    std::wstring out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'&') {
            if (i + 1 < text.size() && text[i + 1] == L'&') {
                out += L'&';
                ++i;
            }
            continue;
        }
        out += text[i];
    }
    return out;
}

// The point on the ellipse's unit circle (after scaling) in the direction of p: cairo angle.
double AngleTo(const Rect& r, Point p)
{
    const double cx = (r.left + r.right) / 2.0, cy = (r.top + r.bottom) / 2.0;
    const double rx = std::max(1.0, r.Width() / 2.0), ry = std::max(1.0, r.Height() / 2.0);
    return std::atan2((p.y + 0.5 - cy) / ry, (p.x + 0.5 - cx) / rx);
}

}  // namespace

Rect Region::Box() const
{
    Rect box;
    for (const Rect& r : rects) {
        box = Union(box, r);
    }
    if (!polygon.empty()) {
        Rect p{polygon[0].x, polygon[0].y, polygon[0].x, polygon[0].y};
        for (const Point& q : polygon) {
            p = {std::min(p.left, q.x), std::min(p.top, q.y), std::max(p.right, q.x), std::max(p.bottom, q.y)};
        }
        box = Union(box, p);
    }
    return box;
}

Dc::Dc(Bitmap target, Point origin, std::vector<Rect> clip) : m_target(std::move(target)), m_origin(origin)
{
    if (m_target.IsNull()) {
        return;
    }
    const Rect whole{0, 0, m_target.Width(), m_target.Height()};
    if (clip.empty()) {
        m_baseClip = {whole};
    } else {
        for (const Rect& r : clip) {
            const Rect c = Intersect(r, whole);
            if (!c.IsEmpty()) {
                m_baseClip.push_back(c);
            }
        }
    }
    m_cr = cairo_create(m_target.Surface());
    m_state.origin = origin;
    m_state.clip = m_baseClip;
    ApplyState();
}

Bitmap Dc::Retarget(Bitmap target)
{
    if (m_cr) {
        cairo_surface_flush(m_target.Surface());
        cairo_destroy(m_cr);
        m_cr = nullptr;
        m_target.MarkDirty();
    }
    Bitmap old = std::exchange(m_target, std::move(target));
    m_baseClip.clear();
    m_state.clip.clear();
    m_state.hasPolygonClip = false;
    m_state.polygonClip.clear();
    m_saved.clear();
    if (!m_target.IsNull()) {
        m_baseClip = {Rect{0, 0, m_target.Width(), m_target.Height()}};
        m_state.clip = m_baseClip;
        m_cr = cairo_create(m_target.Surface());
        ApplyState();
    }
    return old;
}

Dc::~Dc()
{
    if (m_cr) {
        cairo_surface_flush(m_target.Surface());
        cairo_destroy(m_cr);
        m_target.MarkDirty();
    }
}

void Dc::ApplyState()
{
    if (!m_cr) {
        return;
    }
    cairo_reset_clip(m_cr);
    cairo_identity_matrix(m_cr);
    cairo_new_path(m_cr);
    for (const Rect& r : m_state.clip) {
        cairo_rectangle(m_cr, r.left, r.top, r.Width(), r.Height());
    }
    if (m_state.clip.empty()) {
        cairo_rectangle(m_cr, 0, 0, 0, 0);
    }
    cairo_clip(m_cr);
    if (m_state.hasPolygonClip && !m_state.polygonClip.empty()) {
        cairo_set_fill_rule(m_cr, CAIRO_FILL_RULE_EVEN_ODD);
        cairo_set_antialias(m_cr, CAIRO_ANTIALIAS_NONE);
        for (std::size_t i = 0; i < m_state.polygonClip.size(); ++i) {
            const Point& p = m_state.polygonClip[i];
            i == 0 ? cairo_move_to(m_cr, p.x, p.y) : cairo_line_to(m_cr, p.x, p.y);
        }
        cairo_close_path(m_cr);
        cairo_clip(m_cr);
        cairo_set_antialias(m_cr, CAIRO_ANTIALIAS_DEFAULT);
    }
    cairo_translate(m_cr, m_state.origin.x, m_state.origin.y);
}

// Runs op (which builds a path and fills or strokes it) in the colour with the raster operation:
// copy paints; XOR renders a mask without antialiasing, then flips the covered pixels' bits.
template <class F>
void Dc::Render(COLORREF colour, F&& op)
{
    if (!m_cr) {
        return;
    }
    if (m_state.rop != R2_XORPEN && m_state.rop != R2_NOT) {
        cairo_save(m_cr);
        cairo_set_antialias(m_cr, CAIRO_ANTIALIAS_NONE);
        SetSource(m_cr, colour);
        op(m_cr);
        cairo_restore(m_cr);
        return;
    }
    const int w = m_target.Width(), h = m_target.Height();
    cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
    cairo_t* m = cairo_create(mask);
    cairo_matrix_t matrix;
    cairo_get_matrix(m_cr, &matrix);
    double x1, y1, x2, y2;
    cairo_clip_extents(m_cr, &x1, &y1, &x2, &y2);
    cairo_identity_matrix(m);
    for (const Rect& r : m_state.clip) {
        cairo_rectangle(m, r.left, r.top, r.Width(), r.Height());
    }
    cairo_clip(m);
    cairo_set_matrix(m, &matrix);
    cairo_set_antialias(m, CAIRO_ANTIALIAS_NONE);
    cairo_set_source_rgba(m, 0, 0, 0, 1);
    op(m);
    cairo_destroy(m);
    cairo_surface_flush(mask);
    cairo_surface_flush(m_target.Surface());
    const std::uint32_t flip = m_state.rop == R2_NOT ? 0xffffffu
                                                     : (static_cast<std::uint32_t>(platform::GetRValue(colour)) << 16) |
                                                           (platform::GetGValue(colour) << 8) | platform::GetBValue(colour);
    const unsigned char* mdata = cairo_image_surface_get_data(mask);
    const int mstride = cairo_image_surface_get_stride(mask);
    unsigned char* tdata = cairo_image_surface_get_data(m_target.Surface());
    const int tstride = cairo_image_surface_get_stride(m_target.Surface());
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(tdata + y * tstride);
        for (int x = 0; x < w; ++x) {
            if (mdata[y * mstride + x] >= 128) {
                row[x] ^= flip;
            }
        }
    }
    cairo_surface_destroy(mask);
    cairo_surface_mark_dirty(m_target.Surface());
}

Pen Dc::Select(const Pen& pen) { return std::exchange(m_state.pen, pen); }
Brush Dc::Select(const Brush& brush) { return std::exchange(m_state.brush, brush); }
Font Dc::Select(const Font& font) { return std::exchange(m_state.font, font); }
COLORREF Dc::SetTextColor(COLORREF colour) { return std::exchange(m_state.textColour, colour); }
COLORREF Dc::SetBkColor(COLORREF colour) { return std::exchange(m_state.bkColour, colour); }
int Dc::SetBkMode(int mode) { return std::exchange(m_state.bkMode, mode); }
UINT Dc::SetTextAlign(UINT align) { return std::exchange(m_state.textAlign, align); }
int Dc::SetROP2(int rop) { return std::exchange(m_state.rop, rop); }
int Dc::SetPolyFillMode(int mode) { return std::exchange(m_state.fillMode, mode); }
int Dc::SetArcDirection(int direction) { return std::exchange(m_state.arcDirection, direction); }
Point Dc::MoveTo(Point p) { return std::exchange(m_state.current, p); }

void Dc::DrawPixels(const std::vector<Point>& pixels, COLORREF colour)
{
    if (pixels.empty()) {
        return;
    }
    Render(colour, [&](cairo_t* cr) {
        // Neighbouring pixels of one row or one column become one rectangle: far fewer path parts
        // for the mostly straight lines of graphs.
        std::size_t i = 0;
        while (i < pixels.size()) {
            std::size_t j = i + 1;
            const bool row = j < pixels.size() && pixels[j].y == pixels[i].y;
            while (j < pixels.size() && (row ? (pixels[j].y == pixels[i].y && std::abs(pixels[j].x - pixels[j - 1].x) == 1)
                                             : (pixels[j].x == pixels[i].x && std::abs(pixels[j].y - pixels[j - 1].y) == 1))) {
                ++j;
            }
            // A run may turn back on itself (polyline segments up and down one column): its extent,
            // not its end points, is the rectangle.
            Point lo = pixels[i], hi = pixels[i];
            for (std::size_t k = i + 1; k < j; ++k) {
                lo = {std::min(lo.x, pixels[k].x), std::min(lo.y, pixels[k].y)};
                hi = {std::max(hi.x, pixels[k].x), std::max(hi.y, pixels[k].y)};
            }
            cairo_rectangle(cr, lo.x, lo.y, hi.x - lo.x + 1, hi.y - lo.y + 1);
            i = j;
        }
        cairo_fill(cr);
    });
}

void Dc::StrokeLine(Point a, Point b, bool skipLast)
{
    const Pen& pen = m_state.pen;
    if (pen.style == PenStyle::Null) {
        return;
    }
    if (pen.width <= 1) {
        const std::vector<Point> pixels = LinePixels(a, b, skipLast);
        const Pattern pattern = PatternOf(pen.style);
        if (pattern.off == 0) {
            DrawPixels(pixels, pen.colour);
            return;
        }
        std::vector<Point> on, off;
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            (static_cast<int>(i % static_cast<std::size_t>(pattern.on + pattern.off)) < pattern.on ? on : off).push_back(pixels[i]);
        }
        if (m_state.bkMode == OPAQUE) {
            DrawPixels(off, m_state.bkColour);
        }
        DrawPixels(on, pen.colour);
        return;
    }
    Render(pen.colour, [&](cairo_t* cr) {
        cairo_set_line_width(cr, pen.width);
        cairo_set_line_cap(cr, pen.flatCaps ? CAIRO_LINE_CAP_BUTT : CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_move_to(cr, a.x + 0.5, a.y + 0.5);
        cairo_line_to(cr, b.x + 0.5, b.y + 0.5);
        cairo_stroke(cr);
    });
}

void Dc::StrokeOutline(const std::vector<Point>& closed)
{
    for (std::size_t i = 0; i < closed.size(); ++i) {
        StrokeLine(closed[i], closed[(i + 1) % closed.size()], true);
    }
}

void Dc::LineTo(Point p)
{
    StrokeLine(m_state.current, p, true);
    m_state.current = p;
}

void Dc::Polyline(std::span<const Point> points)
{
    const Pen& pen = m_state.pen;
    if (points.size() > 2 && pen.width <= 1 && PatternOf(pen.style).off == 0 && pen.style != PenStyle::Null &&
        m_state.rop != R2_XORPEN && m_state.rop != R2_NOT) {
        // Solid 1-pixel lines that only paint: every segment's pixels in one pass (graph series
        // hand over thousands of short segments at a time).
        std::vector<Point> pixels;
        for (std::size_t i = 1; i < points.size(); ++i) {
            const std::vector<Point> segment = LinePixels(points[i - 1], points[i], true);
            pixels.insert(pixels.end(), segment.begin(), segment.end());
        }
        DrawPixels(pixels, pen.colour);
        return;
    }
    for (std::size_t i = 1; i < points.size(); ++i) {
        StrokeLine(points[i - 1], points[i], true);
    }
}

void Dc::StrokeLines(std::span<const LineSegment> segments)
{
    const Pen& pen = m_state.pen;
    if (pen.style == PenStyle::Null || segments.empty()) {
        return;
    }
    const Pattern pattern = PatternOf(pen.style);
    const bool flips = m_state.rop == R2_XORPEN || m_state.rop == R2_NOT;
    // Wide pens go one by one too: cairo rasterises one stroke of many sub-paths a pixel apart
    // from the same lines stroked alone.
    if (flips || pen.width > 1 || (pattern.off != 0 && m_state.bkMode == OPAQUE)) {
        for (const LineSegment& s : segments) {
            StrokeLine(s.from, s.to, true);
        }
        return;
    }
    // The pattern starts anew on every line, as it does for one LineTo; a transparent background
    // leaves the gaps alone.
    std::vector<Point> pixels;
    const std::size_t period = static_cast<std::size_t>(pattern.on + pattern.off);
    for (const LineSegment& s : segments) {
        const std::vector<Point> line = LinePixels(s.from, s.to, true);
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (pattern.off == 0 || static_cast<int>(i % period) < pattern.on) {
                pixels.push_back(line[i]);
            }
        }
    }
    DrawPixels(pixels, pen.colour);
}

void Dc::Polygon(std::span<const Point> points)
{
    if (points.size() < 2) {
        return;
    }
    if (!m_state.brush.hollow) {
        Render(m_state.brush.colour, [&](cairo_t* cr) {
            cairo_set_fill_rule(cr, m_state.fillMode == WINDING ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
            for (std::size_t i = 0; i < points.size(); ++i) {
                i == 0 ? cairo_move_to(cr, points[i].x + 0.5, points[i].y + 0.5) : cairo_line_to(cr, points[i].x + 0.5, points[i].y + 0.5);
            }
            cairo_close_path(cr);
            cairo_fill(cr);
        });
    }
    if (m_state.pen.width <= 1) {
        StrokeOutline(std::vector<Point>(points.begin(), points.end()));
        return;
    }
    Render(m_state.pen.colour, [&](cairo_t* cr) {
        cairo_set_line_width(cr, m_state.pen.width);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        for (std::size_t i = 0; i < points.size(); ++i) {
            i == 0 ? cairo_move_to(cr, points[i].x + 0.5, points[i].y + 0.5) : cairo_line_to(cr, points[i].x + 0.5, points[i].y + 0.5);
        }
        cairo_close_path(cr);
        cairo_stroke(cr);
    });
}

void Dc::Rectangle(const Rect& r)
{
    if (r.IsEmpty()) {
        return;
    }
    const Pen& pen = m_state.pen;
    if (pen.style == PenStyle::Null) {
        // Without a pen the filled area is one pixel smaller on the right and bottom.
        if (!m_state.brush.hollow) {
            FillRect({r.left, r.top, r.right - 1, r.bottom - 1}, m_state.brush);
        }
        return;
    }
    if (!m_state.brush.hollow) {
        FillRect(r, m_state.brush);
    }
    if (pen.width <= 1) {
        StrokeOutline({{r.left, r.top}, {r.right - 1, r.top}, {r.right - 1, r.bottom - 1}, {r.left, r.bottom - 1}});
        return;
    }
    Render(pen.colour, [&](cairo_t* cr) {
        const double w = pen.width;
        cairo_set_line_width(cr, w);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
        cairo_rectangle(cr, r.left + w / 2, r.top + w / 2, r.Width() - w, r.Height() - w);
        cairo_stroke(cr);
    });
}

namespace {

void EllipsePath(cairo_t* cr, const Rect& r, double inset, double from, double to, bool negative, bool pie)
{
    const double cx = (r.left + r.right) / 2.0, cy = (r.top + r.bottom) / 2.0;
    const double rx = std::max(0.01, r.Width() / 2.0 - inset), ry = std::max(0.01, r.Height() / 2.0 - inset);
    if (pie) {
        cairo_move_to(cr, cx, cy);
    }
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, rx, ry);
    negative ? cairo_arc_negative(cr, 0, 0, 1, from, to) : cairo_arc(cr, 0, 0, 1, from, to);
    cairo_restore(cr);
    if (pie) {
        cairo_close_path(cr);
    }
}

}  // namespace

void Dc::Ellipse(const Rect& r)
{
    if (r.IsEmpty()) {
        return;
    }
    const Pen& pen = m_state.pen;
    const double w = pen.style == PenStyle::Null ? 0 : pen.width;
    if (!m_state.brush.hollow) {
        Render(m_state.brush.colour, [&](cairo_t* cr) {
            EllipsePath(cr, r, 0, 0, 2 * M_PI, false, false);
            cairo_fill(cr);
        });
    }
    if (w > 0) {
        Render(pen.colour, [&](cairo_t* cr) {
            cairo_set_line_width(cr, w);
            EllipsePath(cr, r, w / 2, 0, 2 * M_PI, false, false);
            cairo_stroke(cr);
        });
    }
}

void Dc::Arc(const Rect& r, Point start, Point end)
{
    if (r.IsEmpty() || m_state.pen.style == PenStyle::Null) {
        return;
    }
    // Screen y grows downwards: the counter-clockwise direction is cairo's negative one.
    const bool negative = m_state.arcDirection == AD_COUNTERCLOCKWISE;
    const double a0 = AngleTo(r, start), a1 = AngleTo(r, end);
    const double w = m_state.pen.width;
    Render(m_state.pen.colour, [&](cairo_t* cr) {
        cairo_set_line_width(cr, w);
        EllipsePath(cr, r, w / 2, a0, a1 == a0 ? a0 + (negative ? -2 * M_PI : 2 * M_PI) : a1, negative, false);
        cairo_stroke(cr);
    });
}

void Dc::Pie(const Rect& r, Point start, Point end)
{
    if (r.IsEmpty()) {
        return;
    }
    const bool negative = m_state.arcDirection == AD_COUNTERCLOCKWISE;
    const double a0 = AngleTo(r, start), a1 = AngleTo(r, end);
    const double to = a1 == a0 ? a0 + (negative ? -2 * M_PI : 2 * M_PI) : a1;
    if (!m_state.brush.hollow) {
        Render(m_state.brush.colour, [&](cairo_t* cr) {
            EllipsePath(cr, r, 0, a0, to, negative, true);
            cairo_fill(cr);
        });
    }
    if (m_state.pen.style != PenStyle::Null) {
        const double w = m_state.pen.width;
        Render(m_state.pen.colour, [&](cairo_t* cr) {
            cairo_set_line_width(cr, w);
            EllipsePath(cr, r, w / 2, a0, to, negative, true);
            cairo_stroke(cr);
        });
    }
}

void Dc::FillRect(const Rect& r, const Brush& brush)
{
    if (r.IsEmpty() || brush.hollow) {
        return;
    }
    Render(brush.colour, [&](cairo_t* cr) {
        cairo_rectangle(cr, r.left, r.top, r.Width(), r.Height());
        cairo_fill(cr);
    });
}

void Dc::FillRects(std::span<const Rect> rects, const Brush& brush)
{
    if (brush.hollow || rects.empty()) {
        return;
    }
    Render(brush.colour, [&](cairo_t* cr) {
        // Nonzero winding with every rectangle drawn the same way round: overlaps stay filled.
        for (const Rect& r : rects) {
            if (!r.IsEmpty()) {
                cairo_rectangle(cr, r.left, r.top, r.Width(), r.Height());
            }
        }
        cairo_fill(cr);
    });
}

void Dc::FrameRect(const Rect& r, const Brush& brush)
{
    FrameRegion(Region::FromRect(r), brush, 1, 1);
}

void Dc::FrameRegion(const Region& region, const Brush& brush, int width, int height)
{
    if (brush.hollow) {
        return;
    }
    for (const Rect& r : region.rects) {
        if (r.IsEmpty()) {
            continue;
        }
        Render(brush.colour, [&](cairo_t* cr) {
            cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
            cairo_rectangle(cr, r.left, r.top, r.Width(), r.Height());
            const Rect inner = r.Inflate(-width, -height);
            if (!inner.IsEmpty()) {
                cairo_rectangle(cr, inner.left, inner.top, inner.Width(), inner.Height());
            }
            cairo_fill(cr);
        });
    }
    if (region.polygon.size() >= 2) {
        const Pen saved = Select(Pen::Solid(brush.colour, std::max(1, width)));
        StrokeOutline(region.polygon);
        Select(saved);
    }
}

void Dc::FillRegion(const Region& region, const Brush& brush)
{
    for (const Rect& r : region.rects) {
        FillRect(r, brush);
    }
    if (region.polygon.size() >= 3 && !brush.hollow) {
        Render(brush.colour, [&](cairo_t* cr) {
            cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
            for (std::size_t i = 0; i < region.polygon.size(); ++i) {
                const Point& p = region.polygon[i];
                i == 0 ? cairo_move_to(cr, p.x, p.y) : cairo_line_to(cr, p.x, p.y);
            }
            cairo_close_path(cr);
            cairo_fill(cr);
        });
    }
}

void Dc::FillSolid(const Rect& r, COLORREF colour) { FillRect(r, Brush::Solid(colour)); }

void Dc::GradientFillV(const Rect& r, COLORREF top, COLORREF bottom)
{
    const int h = r.Height();
    for (int i = 0; i < h; ++i) {
        auto mix = [&](std::uint8_t a, std::uint8_t b) {
            return static_cast<std::uint8_t>(h == 1 ? a : a + (static_cast<int>(b) - a) * i / (h - 1));
        };
        const COLORREF c = Rgb(mix(platform::GetRValue(top), platform::GetRValue(bottom)),
                               mix(platform::GetGValue(top), platform::GetGValue(bottom)),
                               mix(platform::GetBValue(top), platform::GetBValue(bottom)));
        FillRect({r.left, r.top + i, r.right, r.top + i + 1}, Brush::Solid(c));
    }
}

void Dc::SetPixel(Point p, COLORREF colour) { DrawPixels({p}, colour); }

COLORREF Dc::GetPixel(Point p) const
{
    cairo_surface_flush(m_target.Surface());
    return m_target.Pixel(p.x + m_state.origin.x, p.y + m_state.origin.y);
}

Size Dc::TextExtent(std::wstring_view text) const { return m_state.font.Extent(text); }

namespace {

// Axis labels, titles and readouts mostly repeat from one frame to the next; shaping a line is
// the dear part of drawing it, so laid-out lines are kept per thread, per font and text. Before
// each use the layout is brought up to date with the target's transform and font options, so a
// cached line draws exactly as a fresh one.
class LineLayoutCache {
public:
    ~LineLayoutCache() { Clear(); }

    PangoLayout* Get(cairo_t* cr, const Font& font, std::wstring_view line)
    {
        const auto* description = static_cast<const PangoFontDescription*>(font.PangoDescription());
        std::string key = platform::WideToUtf8(line);
        key.push_back(font.Underline() ? '\x01' : '\x00');
        std::vector<Entry>& slot = m_entries[key];
        for (Entry& e : slot) {
            if (description != nullptr && pango_font_description_equal(e.description, description)) {
                // Shaping depends only on the linear part of the transform (a shift is applied
                // when drawing); updating on every use would lay the line out anew each time.
                const Linear now = LinearPart(cr);
                if (now != e.linear) {
                    pango_cairo_update_layout(cr, e.layout);
                    e.linear = now;
                }
                return e.layout;
            }
        }
        if (m_count >= MAX_LINES) {
            Clear();
            return Get(cr, font, line);
        }
        PangoLayout* layout = pango_cairo_create_layout(cr);
        pango_cairo_context_set_font_options(pango_layout_get_context(layout), FontOptions());
        pango_layout_context_changed(layout);
        pango_layout_set_font_description(layout, description);
        pango_layout_set_text(layout, key.data(), static_cast<int>(key.size() - 1));
        if (font.Underline()) {
            PangoAttrList* attrs = pango_attr_list_new();
            pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
            pango_layout_set_attributes(layout, attrs);
            pango_attr_list_unref(attrs);
        }
        if (description == nullptr) {
            return Keep(layout);  // not cached: nothing to tell the fonts apart by
        }
        slot.push_back({pango_font_description_copy(description), layout, LinearPart(cr)});
        ++m_count;
        return layout;
    }

private:
    struct Linear {
        double xx, yx, xy, yy;
        bool operator==(const Linear&) const = default;
    };
    struct Entry {
        PangoFontDescription* description;
        PangoLayout* layout;
        Linear linear;
    };
    static Linear LinearPart(cairo_t* cr)
    {
        cairo_matrix_t m;
        cairo_get_matrix(cr, &m);
        return {m.xx, m.yx, m.xy, m.yy};
    }
    static constexpr std::size_t MAX_LINES = 1024;

    // A layout that is not cached lives until the next uncached one.
    PangoLayout* Keep(PangoLayout* layout)
    {
        if (m_loose != nullptr) {
            g_object_unref(m_loose);
        }
        m_loose = layout;
        return layout;
    }

    void Clear()
    {
        for (auto& [key, slot] : m_entries) {
            for (Entry& e : slot) {
                pango_font_description_free(e.description);
                g_object_unref(e.layout);
            }
        }
        m_entries.clear();
        m_count = 0;
        if (m_loose != nullptr) {
            g_object_unref(m_loose);
            m_loose = nullptr;
        }
    }

    std::unordered_map<std::string, std::vector<Entry>> m_entries;
    std::size_t m_count = 0;
    PangoLayout* m_loose = nullptr;
};

PangoLayout* CachedLineLayout(cairo_t* cr, const Font& font, std::wstring_view line)
{
    thread_local LineLayoutCache cache;
    return cache.Get(cr, font, line);
}

}  // namespace

void Dc::DrawTextLine(std::wstring_view line, int x, int baseline)
{
    if (!m_cr) {
        return;
    }
    const TextMetrics& tm = m_state.font.Metrics();
    const Size size = m_state.font.Extent(line);
    if (m_state.bkMode == OPAQUE) {
        Render(m_state.bkColour, [&](cairo_t* cr) {
            cairo_rectangle(cr, x, baseline - tm.tmAscent, size.cx, tm.tmHeight);
            cairo_fill(cr);
        });
    }
    if (line.empty()) {
        return;
    }
    PangoLayout* layout = CachedLineLayout(m_cr, m_state.font, line);
    const double layoutBaseline = pango_layout_get_baseline(layout) / static_cast<double>(PANGO_SCALE);
    cairo_save(m_cr);
    SetSource(m_cr, m_state.textColour);
    cairo_move_to(m_cr, x, baseline - layoutBaseline);
    pango_cairo_show_layout(m_cr, layout);
    cairo_restore(m_cr);
}

namespace {

void WrapLine(const Font& font, const std::wstring& line, int width, std::vector<std::wstring>& out)
{
    std::wstring current;
    std::size_t i = 0;
    while (i < line.size()) {
        std::size_t end = line.find(L' ', i);
        if (end == std::wstring::npos) {
            end = line.size();
        }
        const std::wstring word = line.substr(i, end - i);
        const std::wstring candidate = current.empty() ? word : current + L' ' + word;
        if (!current.empty() && font.Extent(candidate).cx > width) {
            out.push_back(current);
            current = word;
        } else {
            current = candidate;
        }
        i = end + 1;
    }
    out.push_back(current);
}

}  // namespace

int Dc::DrawText(std::wstring_view rawText, Rect& rect, UINT format)
{
    const std::wstring text = (format & DT_NOPREFIX) ? std::wstring(rawText) : StripPrefix(rawText);
    const Font& font = m_state.font;
    const TextMetrics& tm = font.Metrics();
    std::vector<std::wstring> lines;
    if (format & DT_SINGLELINE) {
        std::wstring one;
        for (wchar_t c : text) {
            if (c != L'\r' && c != L'\n') {
                one += c;
            }
        }
        lines.push_back(one);
    } else {
        std::size_t start = 0;
        for (;;) {
            std::size_t nl = text.find(L'\n', start);
            std::wstring line = text.substr(start, nl == std::wstring::npos ? std::wstring::npos : nl - start);
            if (!line.empty() && line.back() == L'\r') {
                line.pop_back();
            }
            if (format & DT_WORDBREAK) {
                WrapLine(font, line, rect.Width(), lines);
            } else {
                lines.push_back(line);
            }
            if (nl == std::wstring::npos) {
                break;
            }
            start = nl + 1;
        }
    }
    int widest = 0;
    for (const std::wstring& l : lines) {
        widest = std::max(widest, font.Extent(l).cx);
    }
    const int height = static_cast<int>(lines.size()) * tm.tmHeight;
    if (format & DT_CALCRECT) {
        rect.right = rect.left + widest;
        rect.bottom = rect.top + height;
        return height;
    }
    int y = rect.top;
    if (format & DT_SINGLELINE) {
        if (format & DT_VCENTER) {
            y = rect.top + (rect.Height() - height) / 2;
        } else if (format & DT_BOTTOM) {
            y = rect.bottom - height;
        }
    }
    const bool clip = !(format & DT_NOCLIP);
    if (clip) {
        Save();
        IntersectClip(rect);
    }
    for (const std::wstring& l : lines) {
        const int w = font.Extent(l).cx;
        int x = rect.left;
        if (format & DT_CENTER) {
            x = rect.left + (rect.Width() - w) / 2;
        } else if (format & DT_RIGHT) {
            x = rect.right - w;
        }
        DrawTextLine(l, x, y + tm.tmAscent);
        y += tm.tmHeight;
    }
    if (clip) {
        Restore();
    }
    return height;
}

void Dc::TextOut(int x, int y, std::wstring_view text)
{
    if (!m_cr) {
        return;
    }
    const TextMetrics& tm = m_state.font.Metrics();
    const int w = m_state.font.Extent(text).cx;
    const UINT align = m_state.textAlign;
    int dx = 0;
    if ((align & TA_CENTER) == TA_CENTER) {
        dx = -w / 2;
    } else if (align & TA_RIGHT) {
        dx = -w;
    }
    int baseline = tm.tmAscent;
    if ((align & TA_BASELINE) == TA_BASELINE) {
        baseline = 0;
    } else if (align & TA_BOTTOM) {
        baseline = -tm.tmDescent;
    }
    const int escapement = m_state.font.Escapement();
    if (escapement == 0) {
        DrawTextLine(text, x + dx, y + baseline);
        return;
    }
    // Rotated text turns around the reference point, counter-clockwise in tenths of a degree.
    cairo_save(m_cr);
    cairo_translate(m_cr, x, y);
    cairo_rotate(m_cr, -escapement * M_PI / 1800.0);
    DrawTextLine(text, dx, baseline);
    cairo_restore(m_cr);
}

void Dc::BitBlt(const Rect& dst, const Dc& src, Point srcOrigin)
{
    BitBlt(dst, src.Target(), {srcOrigin.x + src.m_state.origin.x, srcOrigin.y + src.m_state.origin.y});
}

void Dc::BitBlt(const Rect& dst, const Bitmap& src, Point srcOrigin)
{
    if (!m_cr || src.IsNull() || dst.IsEmpty()) {
        return;
    }
    // Copying within one surface reads from a snapshot.
    const Bitmap source = src.Surface() == m_target.Surface() ? src.Clone() : src;
    cairo_surface_flush(source.Surface());
    cairo_save(m_cr);
    cairo_set_operator(m_cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(m_cr, source.Surface(), dst.left - srcOrigin.x, dst.top - srcOrigin.y);
    cairo_pattern_set_filter(cairo_get_source(m_cr), CAIRO_FILTER_NEAREST);
    cairo_rectangle(m_cr, dst.left, dst.top, dst.Width(), dst.Height());
    cairo_fill(m_cr);
    cairo_restore(m_cr);
}

namespace {

void PaintScaled(cairo_t* cr, const Bitmap& src, const Rect& dst, const Rect& srcRect, double alpha, bool smooth,
                 cairo_operator_t op)
{
    if (src.IsNull() || dst.IsEmpty() || srcRect.IsEmpty()) {
        return;
    }
    cairo_surface_flush(src.Surface());
    cairo_save(cr);
    cairo_set_operator(cr, op);
    cairo_rectangle(cr, dst.left, dst.top, dst.Width(), dst.Height());
    cairo_clip(cr);
    cairo_translate(cr, dst.left, dst.top);
    cairo_scale(cr, dst.Width() / static_cast<double>(srcRect.Width()), dst.Height() / static_cast<double>(srcRect.Height()));
    cairo_set_source_surface(cr, src.Surface(), -srcRect.left, -srcRect.top);
    cairo_pattern_set_filter(cairo_get_source(cr), smooth ? CAIRO_FILTER_GOOD : CAIRO_FILTER_NEAREST);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    alpha >= 1.0 ? cairo_paint(cr) : cairo_paint_with_alpha(cr, alpha);
    cairo_restore(cr);
}

}  // namespace

void Dc::StretchBlt(const Rect& dst, const Bitmap& src, const Rect& srcRect)
{
    if (!m_cr) {
        return;
    }
    const bool same = dst.Width() == srcRect.Width() && dst.Height() == srcRect.Height();
    const Bitmap source = src.Surface() == m_target.Surface() ? src.Clone() : src;
    PaintScaled(m_cr, source, dst, srcRect, 1.0, !same, CAIRO_OPERATOR_SOURCE);
}

void Dc::TransparentBlt(const Rect& dst, const Bitmap& src, const Rect& srcRect, COLORREF key)
{
    if (!m_cr) {
        return;
    }
    PaintScaled(m_cr, src.ColourKeyed(key), dst, srcRect, 1.0, false, CAIRO_OPERATOR_OVER);
}

void Dc::AlphaBlend(const Rect& dst, const Bitmap& src, const Rect& srcRect, std::uint8_t alpha)
{
    if (!m_cr) {
        return;
    }
    const bool same = dst.Width() == srcRect.Width() && dst.Height() == srcRect.Height();
    PaintScaled(m_cr, src, dst, srcRect, alpha / 255.0, !same, CAIRO_OPERATOR_OVER);
}

void Dc::IntersectClip(const Rect& r)
{
    const Rect device = r.Offset(m_state.origin.x, m_state.origin.y);
    std::vector<Rect> clip;
    for (const Rect& c : m_state.clip) {
        const Rect i = Intersect(c, device);
        if (!i.IsEmpty()) {
            clip.push_back(i);
        }
    }
    m_state.clip = std::move(clip);
    ApplyState();
}

void Dc::SetClipRegion(const Region* region)
{
    m_state.clip = m_baseClip;
    m_state.hasPolygonClip = false;
    m_state.polygonClip.clear();
    if (region) {
        if (!region->rects.empty()) {
            std::vector<Rect> clip;
            for (const Rect& c : m_baseClip) {
                for (const Rect& r : region->rects) {
                    const Rect i = Intersect(c, r.Offset(m_state.origin.x, m_state.origin.y));
                    if (!i.IsEmpty()) {
                        clip.push_back(i);
                    }
                }
            }
            m_state.clip = std::move(clip);
        }
        if (!region->polygon.empty()) {
            m_state.hasPolygonClip = true;
            for (const Point& p : region->polygon) {
                m_state.polygonClip.push_back({p.x + m_state.origin.x, p.y + m_state.origin.y});
            }
        }
    }
    ApplyState();
}

Rect Dc::GetClipBox() const
{
    Rect box;
    for (const Rect& c : m_state.clip) {
        box = Union(box, c);
    }
    if (m_state.hasPolygonClip) {
        box = Intersect(box, Region::FromPolygon(m_state.polygonClip).Box());
    }
    return box.Offset(-m_state.origin.x, -m_state.origin.y);
}

int Dc::Save()
{
    m_saved.push_back(m_state);
    return static_cast<int>(m_saved.size());
}

void Dc::Restore(int level)
{
    if (m_saved.empty()) {
        return;
    }
    std::size_t keep = level < 0 ? m_saved.size() - 1 : static_cast<std::size_t>(std::max(1, level)) - 1;
    if (keep >= m_saved.size()) {
        return;
    }
    m_state = m_saved[keep];
    m_saved.resize(keep);
    ApplyState();
}

void Dc::OffsetOrigin(int dx, int dy)
{
    m_state.origin.x += dx;
    m_state.origin.y += dy;
    ApplyState();
}

}  // namespace gui
