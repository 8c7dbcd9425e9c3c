#pragma once

#include "platform/gui/Dc.hpp"
#include "platform/gui/Graphics.hpp"

#include <array>
#include <string>
#include <string_view>
#include <vector>

// One anti-aliased primitive per call on a device context, in GDI colours (0x00BBGGRR): lines,
// dashed lines (dash {4, 4} in pen widths), arrows, arcs (angles clockwise on the screen from the
// positive x axis), circles, ellipses, rounded rectangles, the drop-down chevron; a label placed
// beside a point by direction; and two small GDI helpers. Nothing is kept between calls.
namespace utils {

gui::Argb ColorToArgb(gui::COLORREF colour, std::uint8_t alpha);
gui::RectF ToGdiplusRect(const gui::Rect& rect);
// Into [0, 360); the largest float and NaN come back unchanged.
float NormalizeDegrees(float degrees);

void DrawLine(gui::Dc& dc, gui::COLORREF colour, std::uint8_t alpha, float width, gui::Point from, gui::Point to);
void DrawDashedLine(gui::Dc& dc, gui::COLORREF colour, std::uint8_t alpha, float width, gui::Point from, gui::Point to);
void DrawLineWithPen(gui::Dc& dc, const gui::GPen& pen, gui::Point from, gui::Point to);
// Filled arrow heads of the sizes (0: none) at the end and at the start.
void DrawArrowLine(gui::Dc& dc, gui::COLORREF colour, float width, gui::Point from, gui::Point to, float endHead,
                   float startHead);
void DrawArc(gui::Dc& dc, gui::COLORREF colour, float width, const gui::Rect& bounds, float start, float sweep);
void DrawArrowArc(gui::Dc& dc, gui::COLORREF colour, float width, const gui::Rect& bounds, float start, float sweep,
                  float endHead, float startHead);
void DrawCircle(gui::Dc& dc, gui::COLORREF colour, float width, gui::Point centre, int radius, bool dashed);
void DrawEllipse(gui::Dc& dc, gui::COLORREF colour, const gui::Rect& bounds);
void FillEllipse(gui::Dc& dc, gui::COLORREF colour, std::uint8_t alpha, const gui::Rect& bounds);
// Nothing when dc is null.
void DrawRoundRect(gui::Dc* dc, const gui::Rect& rect, gui::COLORREF colour, std::uint8_t radius, float width);
// A V of width 1 in the context's text colour.
void DrawDownChevron(gui::Dc& dc, const gui::Rect& rect);
// The text beside the anchor on the side facing the centre of a dial, by direction in degrees.
void DrawLabelAtAngle(gui::Dc& dc, std::wstring_view text, gui::Point anchor, float degrees);
// Where DrawLabelAtAngle puts a text of the size.
gui::Rect LabelRectAtAngle(gui::Size size, gui::Point anchor, float degrees);
// The point at the radius and angle (degrees, clockwise on the screen from the positive x axis)
// from the centre, rounded to whole pixels.
gui::Point PolarPoint(gui::Point centre, double radius, double degrees);
// The text in the context's font turned to the angle (same sense), centred on the point.
void DrawAngleScale(gui::Dc& dc, std::wstring_view text, gui::Point at, float degrees);
void FillClipBox(gui::Dc& dc, const gui::Brush& brush);
gui::COLORREF GetPenColor(const gui::Dc& dc);
gui::COLORREF GetPenObjectColor(const gui::Pen& pen);

// A small right-aligned table of rows of three texts: each column as wide as its widest text or
// its minimum (in widths of the letter "M" of the context's font), rows one "M" height apart from
// the top of the rectangle, the last column ending at the rectangle's right edge.
class TextTable {
public:
    void AddRow(std::wstring a, std::wstring b, std::wstring c) { m_rows.push_back({std::move(a), std::move(b), std::move(c)}); }
    void SetMinColumnWidths(int a, int b, int c) { m_minWidths = {a, b, c}; }
    // DrawText alignment flags per column (0 left, 2 right).
    void SetColumnFormats(unsigned a, unsigned b, unsigned c) { m_formats = {a, b, c}; }
    const std::vector<std::array<std::wstring, 3>>& Rows() const { return m_rows; }
    // The cell rectangles of the last Draw, row by row.
    const std::vector<std::array<gui::Rect, 3>>& CellRects() const { return m_cells; }
    void Draw(gui::Dc& dc, const gui::Rect& rect);

private:
    std::vector<std::array<std::wstring, 3>> m_rows;
    std::array<int, 3> m_minWidths{};
    std::array<unsigned, 3> m_formats{};
    std::vector<std::array<gui::Rect, 3>> m_cells;
};

}  // namespace utils
