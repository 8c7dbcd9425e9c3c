#include "platform/gui/Graphics.hpp"

#include <cairo.h>
#include <cmath>

namespace gui {

namespace {

void SetArgb(cairo_t* cr, Argb c)
{
    cairo_set_source_rgba(cr, ((c >> 16) & 0xff) / 255.0, ((c >> 8) & 0xff) / 255.0, (c & 0xff) / 255.0, (c >> 24) / 255.0);
}

constexpr double kCentre = 0.5;

// The parametric angle of the ellipse point that lies in the direction of the geometric angle.
double Parametric(double degrees, double rx, double ry)
{
    const double a = degrees * M_PI / 180.0;
    return std::atan2(rx * std::sin(a), ry * std::cos(a));
}

void ArcPath(cairo_t* cr, const RectF& box, float start, float sweep, bool continuePath)
{
    const double rx = box.width / 2.0, ry = box.height / 2.0;
    const double cx = box.x + rx + kCentre, cy = box.y + ry + kCentre;
    if (rx <= 0 || ry <= 0) {
        return;
    }
    double t0 = Parametric(start, rx, ry);
    double t1;
    if (std::fabs(sweep) >= 360.0f) {
        t1 = t0 + (sweep > 0 ? 2 * M_PI : -2 * M_PI);
    } else {
        t1 = Parametric(start + sweep, rx, ry);
        if (sweep > 0) {
            while (t1 < t0) t1 += 2 * M_PI;
        } else {
            while (t1 > t0) t1 -= 2 * M_PI;
        }
    }
    if (!continuePath) {
        cairo_new_sub_path(cr);
    }
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, rx, ry);
    sweep >= 0 ? cairo_arc(cr, 0, 0, 1, t0, t1) : cairo_arc_negative(cr, 0, 0, 1, t0, t1);
    cairo_restore(cr);
}

}  // namespace

Graphics::Graphics(Dc& dc) : m_dc(dc)
{
    if (cairo_t* cr = m_dc.Cairo()) {
        cairo_save(cr);
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
    }
}

Graphics::~Graphics()
{
    if (cairo_t* cr = m_dc.Cairo()) {
        cairo_restore(cr);
    }
}

void Graphics::Stroke(const GPen& pen)
{
    cairo_t* cr = m_dc.Cairo();
    SetArgb(cr, pen.colour);
    cairo_set_line_width(cr, pen.width);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
    if (!pen.dash.empty()) {
        std::vector<double> dashes;
        for (float d : pen.dash) {
            dashes.push_back(d * pen.width);
        }
        cairo_set_dash(cr, dashes.data(), static_cast<int>(dashes.size()), 0);
    } else {
        cairo_set_dash(cr, nullptr, 0, 0);
    }
    cairo_stroke(cr);
    cairo_set_dash(cr, nullptr, 0, 0);
}

void Graphics::ArrowHead(const GPen& pen, PointF tip, PointF from, float size)
{
    if (size <= 0) {
        return;
    }
    const double dx = tip.x - from.x, dy = tip.y - from.y;
    const double len = std::hypot(dx, dy);
    if (len <= 0) {
        return;
    }
    const double ux = dx / len, uy = dy / len;
    const double s = size * std::max(1.0f, pen.width);
    const double bx = tip.x - ux * s, by = tip.y - uy * s;
    cairo_t* cr = m_dc.Cairo();
    cairo_new_path(cr);
    cairo_move_to(cr, tip.x + kCentre, tip.y + kCentre);
    cairo_line_to(cr, bx - uy * s / 2 + kCentre, by + ux * s / 2 + kCentre);
    cairo_line_to(cr, bx + uy * s / 2 + kCentre, by - ux * s / 2 + kCentre);
    cairo_close_path(cr);
    SetArgb(cr, pen.colour);
    cairo_fill(cr);
}

void Graphics::DrawLine(const GPen& pen, PointF a, PointF b)
{
    const PointF points[2] = {a, b};
    DrawLines(pen, points);
}

void Graphics::DrawLines(const GPen& pen, std::span<const PointF> points)
{
    cairo_t* cr = m_dc.Cairo();
    if (!cr || points.size() < 2 || pen.width <= 0) {
        m_status = GStatus::InvalidParameter;
        return;
    }
    m_status = GStatus::Ok;
    cairo_new_path(cr);
    for (std::size_t i = 0; i < points.size(); ++i) {
        i == 0 ? cairo_move_to(cr, points[i].x + kCentre, points[i].y + kCentre)
               : cairo_line_to(cr, points[i].x + kCentre, points[i].y + kCentre);
    }
    Stroke(pen);
    ArrowHead(pen, points.back(), points[points.size() - 2], pen.endArrow);
    ArrowHead(pen, points.front(), points[1], pen.startArrow);
}

void Graphics::DrawArc(const GPen& pen, const RectF& box, float start, float sweep)
{
    cairo_t* cr = m_dc.Cairo();
    if (!cr || box.width <= 0 || box.height <= 0) {
        m_status = GStatus::InvalidParameter;
        return;
    }
    m_status = GStatus::Ok;
    cairo_new_path(cr);
    ArcPath(cr, box, start, sweep, false);
    Stroke(pen);
    if (pen.endArrow > 0 || pen.startArrow > 0) {
        // The heads point along the arc's tangent at its ends.
        const double rx = box.width / 2.0, ry = box.height / 2.0;
        const double cx = box.x + rx, cy = box.y + ry;
        auto at = [&](double degrees) {
            const double t = Parametric(degrees, rx, ry);
            return PointF{static_cast<float>(cx + rx * std::cos(t)), static_cast<float>(cy + ry * std::sin(t))};
        };
        const float step = sweep >= 0 ? 1.0f : -1.0f;
        ArrowHead(pen, at(start + sweep), at(start + sweep - step), pen.endArrow);
        ArrowHead(pen, at(start), at(start + step), pen.startArrow);
    }
}

void Graphics::DrawEllipse(const GPen& pen, const RectF& box) { DrawArc(pen, box, 0, 360); }

void Graphics::FillEllipse(Argb colour, const RectF& box)
{
    cairo_t* cr = m_dc.Cairo();
    if (!cr || box.width <= 0 || box.height <= 0) {
        m_status = GStatus::InvalidParameter;
        return;
    }
    m_status = GStatus::Ok;
    cairo_new_path(cr);
    // A fill covers the box itself (x .. x + width), not pixel centres.
    RectF shifted{box.x - 0.5f, box.y - 0.5f, box.width, box.height};
    ArcPath(cr, shifted, 0, 360, false);
    cairo_close_path(cr);
    SetArgb(cr, colour);
    cairo_fill(cr);
}

void Graphics::FillPolygon(Argb colour, std::span<const PointF> points)
{
    cairo_t* cr = m_dc.Cairo();
    if (!cr || points.size() < 3) {
        m_status = GStatus::InvalidParameter;
        return;
    }
    m_status = GStatus::Ok;
    cairo_new_path(cr);
    for (std::size_t i = 0; i < points.size(); ++i) {
        i == 0 ? cairo_move_to(cr, points[i].x + kCentre, points[i].y + kCentre)
               : cairo_line_to(cr, points[i].x + kCentre, points[i].y + kCentre);
    }
    cairo_close_path(cr);
    SetArgb(cr, colour);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_fill(cr);
}

void Graphics::DrawPath(const GPen& pen, PointF from, std::span<const PathPart> parts, bool closed)
{
    cairo_t* cr = m_dc.Cairo();
    if (!cr) {
        m_status = GStatus::InvalidParameter;
        return;
    }
    m_status = GStatus::Ok;
    cairo_new_path(cr);
    cairo_move_to(cr, from.x + kCentre, from.y + kCentre);
    for (const PathPart& part : parts) {
        if (part.kind == PathPart::Kind::Line) {
            cairo_line_to(cr, part.to.x + kCentre, part.to.y + kCentre);
        } else {
            ArcPath(cr, part.box, part.start, part.sweep, true);
        }
    }
    if (closed) {
        cairo_close_path(cr);
    }
    Stroke(pen);
}

void Graphics::DrawImage(const Bitmap& image, const RectF& dst, std::optional<COLORREF> key, float alpha)
{
    cairo_t* cr = m_dc.Cairo();
    if (!cr || image.IsNull() || dst.width <= 0 || dst.height <= 0) {
        m_status = GStatus::InvalidParameter;
        return;
    }
    m_status = GStatus::Ok;
    const Bitmap source = key ? image.ColourKeyed(*key) : image;
    cairo_surface_flush(source.Surface());
    cairo_save(cr);
    cairo_rectangle(cr, dst.x, dst.y, dst.width, dst.height);
    cairo_clip(cr);
    cairo_translate(cr, dst.x, dst.y);
    cairo_scale(cr, dst.width / source.Width(), dst.height / source.Height());
    cairo_set_source_surface(cr, source.Surface(), 0, 0);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    alpha >= 1.0f ? cairo_paint(cr) : cairo_paint_with_alpha(cr, std::max(0.0f, alpha));
    cairo_restore(cr);
}

}  // namespace gui
