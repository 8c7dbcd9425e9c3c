// The phasor diagram, the display grid and the pie diagram.
#include "widgets/Display.hpp"

#include "units/ValueTexts.hpp"
#include "utils/DrawHelpers.hpp"
#include "widgets/GdiResourceSet.hpp"
#include "widgets/GuiMetrics.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace widgets {

namespace {

// Far beyond any display: rays through such points give the pie's angles without rounding.
constexpr double RAY_LENGTH = 10000.0;
// More cells than any screen can show; a larger count from a caller is cut to it.
constexpr int MAX_GRID_PARTS = 4096;

// NO_ANGLE and anything above it stand for an absent angle, as do NaN and the infinities. Negative
// angles count as given.
bool AngleGiven(double degrees) { return std::isfinite(degrees) && degrees < DisplayPhasorDiagram::NO_ANGLE; }

}  // namespace

// ---- DisplayPhasorDiagram -------------------------------------------------------------------------

DisplayPhasorDiagram::DisplayPhasorDiagram()
    : m_angleFont(&GetGuiMetrics().Font(GUI_FONT_GRAPH_BOLD)), m_nameFont(&GetGuiMetrics().Font(GUI_FONT_SMALL))
{
    GuiMetrics& metrics = GetGuiMetrics();
    for (int i = 0; i < 3; ++i) {
        m_colours[static_cast<std::size_t>(i)] = metrics.Signal(i).colour;
    }
}

void DisplayPhasorDiagram::SetPhasorColor(int index, gui::COLORREF colour)
{
    // An index outside 0 to 2 is ignored, so the colours stay as they were.
    if (index >= 0 && index < 3) {
        m_colours[static_cast<std::size_t>(index)] = colour;
    }
}

void DisplayPhasorDiagram::SetAngleTexts(std::wstring whenSet, std::wstring whenClear)
{
    m_textSet = std::move(whenSet);
    m_textClear = std::move(whenClear);
}

// Draws up to three phasors from one centre, then the angles between them. Each arc starts at the
// phasor of the same index, so a, b and c are the steps from one phasor to the next and not
// absolute directions. Font, colours, clip and background mode are changed on the way, so both
// ways out restore the saved state.
void DisplayPhasorDiagram::Draw(gui::Dc& dc, double a, double b, double c, bool flag)
{
    const int level = dc.Save();
    DrawFrame(dc);
    dc.IntersectClip(m_inner);
    dc.Select(*m_nameFont);
    dc.SetBkMode(gui::TRANSPARENT);

    Geometry g;
    const gui::Size probe = dc.TextExtent(L"IM");
    // The margin holds a name beyond each phasor's tip, so it follows the larger side of a sample
    // text in the name font. With a margin of 20, an inner area of 200 by 160 leaves 160 by 120,
    // so the side is 120 and the radius 60.
    g.margin = 3 + std::max(probe.cx, probe.cy);
    const gui::Rect square = m_inner.Inflate(-g.margin, -g.margin);
    const int side = std::min(square.Width(), square.Height());
    g.centre = {(square.left + square.right) / 2, (square.top + square.bottom) / 2};
    g.radius = std::max(0, side / 2);
    const std::array<double, 3> arcs{a, b, c};
    // Directions are running sums: a = 120 and b = 110 give 0, 120 and 230. The third phasor
    // therefore needs both a and b, while the first is shown in each case.
    g.directions = {0.0, a, a + b};
    g.shown = {true, AngleGiven(a), AngleGiven(a) && AngleGiven(b)};
    // Stored before the size check, so m_geometry describes the latest call even when the area is
    // too small to draw in.
    m_geometry = g;
    if (g.radius <= 0) {
        dc.Restore(level);
        return;
    }

    static constexpr const wchar_t* NAMES[3] = {L"I\u2081", L"I\u2082", L"I\u2083"};
    for (std::size_t i = 0; i < 3; ++i) {
        if (!g.shown[i]) {
            continue;
        }
        // Phasor angles grow counter-clockwise; the drawing helpers turn clockwise.
        const float direction = -static_cast<float>(g.directions[i]);
        utils::DrawLine(dc, m_colours[i], 255, 3.0f, g.centre, utils::PolarPoint(g.centre, g.radius, direction));
        dc.SetTextColor(m_colours[i]);
        // The name begins 3 pixels past the tip; it is centred in the margin kept for it.
        const double nameRadius = g.radius + (g.margin + 3) / 2.0;
        utils::DrawAngleScale(dc, NAMES[i], utils::PolarPoint(g.centre, nameRadius, direction), direction - 180.0f);
    }

    const GuiMetrics& metrics = GetGuiMetrics();
    dc.Select(*m_angleFont);
    dc.SetTextColor(metrics.Colour(SchemeColour::Cursor));
    const gui::Rect arcBox{g.centre.x - g.margin, g.centre.y - g.margin, g.centre.x + g.margin, g.centre.y + g.margin};
    for (std::size_t i = 0; i < 3; ++i) {
        // An arc needs its starting phasor as well as its own angle. With a given and b absent,
        // two phasors are drawn but only the arc of a.
        if (!g.shown[i] || !AngleGiven(arcs[i])) {
            continue;
        }
        // The text sits in the middle of its arc, 3 pixels outside the arc's radius. For the
        // second arc with a = 120 and b = 110 the bisector is -(120 + 55) = -175, negated for the
        // clockwise helpers.
        const double bisector = -(g.directions[i] + arcs[i] / 2);
        const std::wstring text = (flag ? m_textSet : m_textClear) + k6120::FormatAngle(arcs[i]);
        utils::DrawAngleScale(dc, text, utils::PolarPoint(g.centre, g.margin + 3, bisector),
                              static_cast<float>(bisector) - 180.0f);
        utils::DrawArrowArc(dc, metrics.Colour(SchemeColour::GraphNotSelected), 1.0f, arcBox,
                            -static_cast<float>(g.directions[i]), -static_cast<float>(arcs[i]), 5.0f, 0.0f);
    }
    dc.Restore(level);
}

// ---- DisplayGrid ----------------------------------------------------------------------------------

std::vector<DisplayGrid::Span> DisplayGrid::Divide(int s, int e, int n, int gap)
{
    std::vector<Span> parts;
    if (n <= 0) {
        return parts;
    }
    n = std::min(n, MAX_GRID_PARTS);
    parts.resize(static_cast<std::size_t>(n));
    if (s >= e) {
        // An empty or reversed range still gives n spans, each empty at s, so the count matches
        // what was asked for.
        std::fill(parts.begin(), parts.end(), Span{s, s});
        return parts;
    }
    gap = std::max(gap, 0);
    const int size = (e - s) / n;
    int extra = (e - s) % n;
    // size includes the gap, so a gap as large as size would leave no cell. It is then dropped for
    // the whole division: a gap of 40 in the example gives 0-34, 34-67 and 67-100.
    const bool gapFits = gap < size;
    int start = s;
    for (int i = 0; i < n; ++i) {
        int end = start + size - (gapFits ? gap : 0);
        // The remainder goes out one pixel at a time from the front. With more parts than pixels
        // size is 0, so 0 to 3 in five parts gives three spans of one pixel and two empty ones.
        if (extra > 0) {
            ++end;
            --extra;
        }
        // No gap follows the last span, so it runs to e and takes that room.
        if (i == n - 1) {
            end = e;
        }
        parts[static_cast<std::size_t>(i)] = {start, end};
        start = gapFits ? end + gap : end;
    }
    return parts;
}

void DisplayGrid::Resize(int rows, int columns, int columnGap, int rowGap)
{
    // The old cells go first, so a refused call leaves an empty grid, for which GetCellRect
    // answers the whole area.
    Clear();
    // Without rows or columns there is nothing to cut (and nothing to divide by).
    if (rows <= 0 || columns <= 0) {
        return;
    }
    m_columns = Divide(m_area.left, m_area.right, columns, columnGap);
    m_rows = Divide(m_area.top, m_area.bottom, rows, rowGap);
}

gui::Rect DisplayGrid::GetCellRect(int row, int column) const
{
    // A cell outside the grid answers the whole area and not an empty rectangle, so callers cannot
    // tell a bad index from the result alone.
    if (row < 0 || column < 0 || row >= Rows() || column >= Columns()) {
        return m_area;
    }
    const Span& c = m_columns[static_cast<std::size_t>(column)];
    const Span& r = m_rows[static_cast<std::size_t>(row)];
    return {c.start, r.start, c.end, r.end};
}

void DisplayGrid::Clear()
{
    m_columns.clear();
    m_rows.clear();
}

// ---- DisplayPie -----------------------------------------------------------------------------------

void DisplayPie::SetRect(const gui::Rect& rect)
{
    m_centre = {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    // The pie takes the largest centred square: a rectangle of 100 by 60 at the origin gives
    // centre (50, 30) and a square from x 20 to 80. A reversed rectangle gives side 0, and Draw
    // then paints nothing.
    const int side = std::max(0, std::min(rect.Width(), rect.Height()));
    const int left = m_centre.x - side / 2;
    const int top = m_centre.y - side / 2;
    m_rect = {left, top, left + side, top + side};
}

void DisplayPie::SetValues(std::span<const double> values)
{
    double sum = 0;
    for (double v : values) {
        sum += v;
    }
    // Shares that give no pie clear the old slices: a stale pie would show shares that are gone.
    m_angles.clear();
    // The negated comparison also catches NaN, and isfinite catches an infinite sum. Past this
    // point the division is by a positive finite number.
    if (values.empty() || !(sum > 0) || !std::isfinite(sum)) {
        return;
    }
    for (double v : values) {
        // Shares become radians of a full turn: 1, 1 and 2 give a quarter, a quarter and a half
        // turn. A negative value gives a negative angle, which VisibleSlices skips.
        m_angles.push_back(v * 2 * std::numbers::pi / sum);
    }
}

std::vector<DisplayPie::Slice> DisplayPie::VisibleSlices() const
{
    std::vector<Slice> slices;
    const double top = std::numbers::pi / 2;
    const double end = top + 2 * std::numbers::pi;
    double start = top;
    for (std::size_t i = 0; i < m_angles.size(); ++i) {
        // The starts grow from the top through one full turn. The small tolerance keeps rounding
        // in the sum from letting a further slice begin at the very end.
        if (start >= end - 1e-9) {
            break;
        }
        if (!(m_angles[i] >= MIN_SLICE)) {
            // A slice that is too thin takes no room, so the next one starts where it would have.
            // Since slices are drawn through to the top, the last visible one absorbs the angle
            // left out.
            continue;
        }
        // The index is that of the original value, so brushes still match when slices before it
        // were skipped.
        slices.push_back({static_cast<int>(i), start});
        start += m_angles[i];
    }
    return slices;
}

void DisplayPie::Draw(gui::Dc& dc) const
{
    if (m_rect.IsEmpty() || m_angles.empty()) {
        return;
    }
    const int level = dc.Save();
    const GuiMetrics& metrics = GetGuiMetrics();
    dc.Select(metrics.graphPens.cursor);
    dc.Select(metrics.graphBrushes.background);
    // This background circle is what remains when each slice is too thin to show.
    dc.Ellipse(m_rect);
    dc.SetArcDirection(gui::AD_COUNTERCLOCKWISE);
    const auto ray = [this](double radians) {
        return gui::Point{m_centre.x + static_cast<int>(std::lround(RAY_LENGTH * std::cos(radians))),
                          m_centre.y - static_cast<int>(std::lround(RAY_LENGTH * std::sin(radians)))};
    };
    // Each slice runs from its start to the top again; the later ones cover the rest of it.
    const gui::Point top = ray(std::numbers::pi / 2);
    // The first slice starts at the top itself and so fills the whole circle. Drawing in ascending
    // order is essential, as each slice paints over the tail of the one before.
    for (const Slice& s : VisibleSlices()) {
        const auto index = static_cast<std::size_t>(s.index);
        dc.Select(index < m_brushes.size() ? m_brushes[index] : metrics.graphBrushes.background);
        dc.Pie(m_rect, ray(s.start), top);
    }
    dc.Restore(level);
}

}  // namespace widgets
