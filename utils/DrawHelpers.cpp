/*
 * Draws primitives by building a pen from a GDI colour and handing it to a temporary Graphics on
 * the caller's context, after converting integer points and rectangles to floats. Labels are
 * placed either beside an anchor, by sliding an upright text box around it as the direction
 * changes, or centred on a point in a turned font. The turned text changes the context's font and
 * alignment and puts both back. TextTable measures its columns before it draws, and remembers the
 * cell rectangles until its next drawing.
 */
#include "utils/DrawHelpers.hpp"

#include <algorithm>

#include "utils/GuiResources.hpp"
#include "utils/NumericHelpers.hpp"

#include <cfloat>
#include <cmath>

namespace utils {

namespace {

gui::PointF F(gui::Point p) { return {static_cast<float>(p.x), static_cast<float>(p.y)}; }

gui::GPen MakePen(gui::COLORREF colour, std::uint8_t alpha, float width, bool dashed)
{
    gui::GPen pen;
    pen.colour = ColorToArgb(colour, alpha);
    pen.width = width;
    if (dashed) {
        pen.dash = {4, 4};
    }
    return pen;
}

}  // namespace

gui::Argb ColorToArgb(gui::COLORREF colour, std::uint8_t alpha) { return gui::ToArgb(colour, alpha); }

gui::RectF ToGdiplusRect(const gui::Rect& r)
{
    // The result holds a position and a size, not two corners: left 10 and right 30 give x 10 and
    // width 20.
    return {static_cast<float>(r.left), static_cast<float>(r.top), static_cast<float>(r.right - r.left),
            static_cast<float>(r.bottom - r.top)};
}

float NormalizeDegrees(float degrees)
{
    // This also catches positive infinity. Negative infinity gets past it, but fmod then gives
    // NaN, so callers need to test the result for NaN as well.
    if (std::isnan(degrees) || degrees >= FLT_MAX) {
        return degrees;
    }
    float a = std::fmod(degrees, 360.0f);
    // fmod keeps the sign of its first argument: -450 leaves -90, which becomes 270 here.
    if (a < 0) {
        a += 360.0f;
    }
    return a;
}

void DrawLine(gui::Dc& dc, gui::COLORREF colour, std::uint8_t alpha, float width, gui::Point from, gui::Point to)
{
    gui::Graphics(dc).DrawLine(MakePen(colour, alpha, width, false), F(from), F(to));
}

void DrawDashedLine(gui::Dc& dc, gui::COLORREF colour, std::uint8_t alpha, float width, gui::Point from, gui::Point to)
{
    gui::Graphics(dc).DrawLine(MakePen(colour, alpha, width, true), F(from), F(to));
}

void DrawLineWithPen(gui::Dc& dc, const gui::GPen& pen, gui::Point from, gui::Point to)
{
    gui::Graphics(dc).DrawLine(pen, F(from), F(to));
}

void DrawArrowLine(gui::Dc& dc, gui::COLORREF colour, float width, gui::Point from, gui::Point to, float endHead,
                   float startHead)
{
    gui::GPen pen = MakePen(colour, 255, width, false);
    pen.endArrow = endHead;
    pen.startArrow = startHead;
    gui::Graphics(dc).DrawLine(pen, F(from), F(to));
}

void DrawArc(gui::Dc& dc, gui::COLORREF colour, float width, const gui::Rect& bounds, float start, float sweep)
{
    gui::Graphics(dc).DrawArc(MakePen(colour, 255, width, false), ToGdiplusRect(bounds), start, sweep);
}

void DrawArrowArc(gui::Dc& dc, gui::COLORREF colour, float width, const gui::Rect& bounds, float start, float sweep,
                  float endHead, float startHead)
{
    gui::GPen pen = MakePen(colour, 255, width, false);
    pen.endArrow = endHead;
    pen.startArrow = startHead;
    gui::Graphics(dc).DrawArc(pen, ToGdiplusRect(bounds), start, sweep);
}

void DrawCircle(gui::Dc& dc, gui::COLORREF colour, float width, gui::Point centre, int radius, bool dashed)
{
    // The box spans the radius on both sides of the centre: centre (50, 50) with radius 20 gives a
    // 40 by 40 box starting at (30, 30).
    const gui::RectF box{static_cast<float>(centre.x - radius), static_cast<float>(centre.y - radius),
                         static_cast<float>(2 * radius), static_cast<float>(2 * radius)};
    gui::Graphics(dc).DrawEllipse(MakePen(colour, 255, width, dashed), box);
}

void DrawEllipse(gui::Dc& dc, gui::COLORREF colour, const gui::Rect& bounds)
{
    gui::Graphics(dc).DrawEllipse(MakePen(colour, 255, 1, false), ToGdiplusRect(bounds));
}

void FillEllipse(gui::Dc& dc, gui::COLORREF colour, std::uint8_t alpha, const gui::Rect& bounds)
{
    gui::Graphics(dc).FillEllipse(ColorToArgb(colour, alpha), ToGdiplusRect(bounds));
}

void DrawRoundRect(gui::Dc* dc, const gui::Rect& rect, gui::COLORREF colour, std::uint8_t radius, float width)
{
    if (!dc) {
        return;
    }
    const float l = static_cast<float>(rect.left), t = static_cast<float>(rect.top);
    const float r = static_cast<float>(rect.right), b = static_cast<float>(rect.bottom);
    // Side of the square that holds each corner arc. The caller should keep it within the shorter
    // side of the rectangle, since otherwise the straight edges run backwards.
    const float d = 2.0f * radius;
    using Part = gui::Graphics::PathPart;
    // Edges joined by quarter arcs in the 2r squares of the corners, clockwise from the top edge.
    const Part parts[] = {
        {Part::Kind::Line, {r - radius, t}, {}, 0, 0},
        {Part::Kind::Arc, {}, {r - d, t, d, d}, 270, 90},
        {Part::Kind::Line, {r, b - radius}, {}, 0, 0},
        {Part::Kind::Arc, {}, {r - d, b - d, d, d}, 0, 90},
        {Part::Kind::Line, {l + radius, b}, {}, 0, 0},
        {Part::Kind::Arc, {}, {l, b - d, d, d}, 90, 90},
        {Part::Kind::Line, {l, t + radius}, {}, 0, 0},
        {Part::Kind::Arc, {}, {l, t, d, d}, 180, 90},
    };
    // The path starts where the last arc ends: 180 plus 90 degrees is the top of the top-left
    // circle, which is (l + radius, t).
    gui::Graphics(*dc).DrawPath(MakePen(colour, 255, width, false), {l + radius, t}, parts, true);
}

void DrawDownChevron(gui::Dc& dc, const gui::Rect& rect)
{
    const int w = rect.right - rect.left;
    const int xm = (rect.left + rect.right) / 2;
    // The tip lies a quarter of the width below the middle and the arms rise by half the width, so
    // the V is centred vertically. A 20 by 20 rectangle at the origin has its tip at (10, 15) and
    // its arms ending at (0, 5) and (20, 5).
    const int ym = (rect.top + rect.bottom) / 2 + w / 4;
    const gui::COLORREF colour = dc.GetTextColor();
    DrawLine(dc, colour, 255, 1, {xm, ym}, {xm - w / 2, ym - w / 2});
    DrawLine(dc, colour, 255, 1, {xm, ym}, {xm + w / 2, ym - w / 2});
}

gui::Rect LabelRectAtAngle(gui::Size size, gui::Point anchor, float degrees)
{
    const int w = size.cx, h = size.cy;
    // The box starts with its top left corner on the anchor; the offsets computed below are
    // relative to that position.
    gui::Rect r{anchor.x, anchor.y, anchor.x + w, anchor.y + h};
    float a = NormalizeDegrees(degrees);
    // Without a usable direction the label keeps this starting position.
    if (std::isnan(a) || a >= FLT_MAX) {
        return r;
    }
    // Angles just below a full turn become small negative ones, so the sector around 0 runs from
    // -45 to 45 without a jump.
    if (a > 315) {
        a -= 360;
    }
    double dx = 0, dy = 0;
    // Each sector holds one side of the box at the anchor and slides the box along the other axis.
    // Here the box is to the left: at 0 degrees it is centred vertically, and at 45 its top
    // reaches the anchor. Neighbouring sectors agree at their borders, so a label moves smoothly
    // as the angle changes.
    if (a < 45) {
        dx = -w;
        dy = h * a / 90.0 - h / 2.0;
    } else if (a < 135) {
        // The box hangs below the anchor. With a width of 40, dx is -40 at 45 degrees, -20
        // (centred) at 90 and 0 at 135.
        dx = w * a / 90.0 - 1.5 * w;
    } else if (a < 225) {
        // The box is to the right of the anchor; dy goes from 0 at 135 degrees through -h / 2 at
        // 180 to -h at 225.
        dy = -h * a / 90.0 + 1.5 * h;
    } else {
        // The box stands above the anchor; dx goes from 0 at 225 degrees to -w at 315, which meets
        // the first sector at -45.
        dx = -w * a / 90.0 + 2.5 * w;
        dy = -h;
    }
    return r.Offset(RoundClamped(dx), RoundClamped(dy));
}

void DrawLabelAtAngle(gui::Dc& dc, std::wstring_view text, gui::Point anchor, float degrees)
{
    gui::Rect r = LabelRectAtAngle(DrawTextMeasure(dc, text), anchor, degrees);
    dc.DrawText(text, r, gui::DT_CENTER | gui::DT_VCENTER | gui::DT_SINGLELINE | gui::DT_NOPREFIX);
}

void FillClipBox(gui::Dc& dc, const gui::Brush& brush) { dc.FillRect(dc.GetClipBox(), brush); }

gui::COLORREF GetPenColor(const gui::Dc& dc) { return dc.GetPen().colour; }

gui::COLORREF GetPenObjectColor(const gui::Pen& pen) { return pen.colour; }

gui::Point PolarPoint(gui::Point centre, double radius, double degrees)
{
    // The sine is added because y grows downwards, so 90 degrees is straight below the centre.
    // Rounding matters: 10 * sin(30 degrees) can come out just under 5, and truncation would give
    // 4.
    const double a = degrees * M_PI / 180.0;
    return {centre.x + static_cast<int>(std::lround(radius * std::cos(a))),
            centre.y + static_cast<int>(std::lround(radius * std::sin(a)))};
}

void DrawAngleScale(gui::Dc& dc, std::wstring_view text, gui::Point at, float degrees)
{
    // NaN and infinite angles must stop here, because lround has no meaningful result for them.
    if (text.empty() || std::isnan(degrees) || std::fabs(degrees) >= FLT_MAX) {
        return;
    }
    // The turned font copies the attributes of the selected one and differs in its escapement; 30
    // degrees becomes -300.
    const gui::Font& font = dc.GetFont();
    // Escapement turns counter-clockwise in tenths of a degree; our angles turn clockwise.
    const gui::Font turned(font.Face(), font.Height(), font.Weight(), font.Italic(), font.Underline(),
                           static_cast<int>(std::lround(-NormalizeDegrees(degrees) * 10.0f)));
    const gui::Font old = dc.Select(turned);
    const gui::UINT oldAlign = dc.SetTextAlign(gui::TA_CENTER | gui::TA_BASELINE);
    // The baseline lies below the centre by ascent - height / 2, along the text's own "down".
    const gui::TextMetrics tm = turned.Metrics();
    // With an ascent of 16 and a height of 20 this is 6: unturned text has its baseline 6 pixels
    // below the point, while text turned by 90 degrees has it 6 pixels to the left.
    const double down = tm.tmAscent - tm.tmHeight / 2.0;
    const double a = degrees * M_PI / 180.0;
    dc.TextOut(at.x + static_cast<int>(std::lround(-down * std::sin(a))),
               at.y + static_cast<int>(std::lround(down * std::cos(a))), text);
    // The caller's context must leave with the alignment and font it came with, as later drawing
    // relies on them.
    dc.SetTextAlign(oldAlign);
    dc.Select(old);
}

void TextTable::Draw(gui::Dc& dc, const gui::Rect& rect)
{
    // The width of the "M" scales the minimum column widths, and its height is the row pitch.
    const gui::Size m = dc.TextExtent(L"M");
    std::array<int, 3> widths{};
    for (std::size_t c = 0; c < 3; ++c) {
        widths[c] = m_minWidths[c] * m.cx;
        for (const auto& row : m_rows) {
            widths[c] = std::max(widths[c], dc.TextExtent(row[c]).cx);
        }
    }
    // Rectangles of the previous drawing are dropped, so the cell list matches the rows in number
    // and order.
    m_cells.clear();
    int top = rect.top;
    for (const auto& row : m_rows) {
        std::array<gui::Rect, 3> cells{};
        int right = rect.right;
        // Columns are laid out from the right edge. With a right edge of 200 and widths 50, 30 and
        // 40, the cells start at 80, 130 and 160. The left edge of the rectangle is not consulted,
        // so wide texts can extend past it.
        for (int c = 2; c >= 0; --c) {
            const auto i = static_cast<std::size_t>(c);
            gui::Rect cell{right - widths[i], top, right, top + m.cy};
            cells[i] = cell;
            dc.DrawText(row[i], cell, m_formats[i] | gui::DT_SINGLELINE | gui::DT_NOPREFIX);
            right -= widths[i];
        }
        m_cells.push_back(cells);
        top += m.cy;
    }
}

}  // namespace utils
