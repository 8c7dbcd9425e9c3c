/*
 * Draws polar diagrams: the circle with its grid and labels, and the dots, arcs, arrows and
 * pictures placed on it by radius and angle. Layout or DrawPolarFrame sets the centre, the radii
 * and the pixels per unit, so one of them has to run before the other drawing methods. Values and
 * angles become pixels in PointAt, which applies the rotation and the turning sense; the grid and
 * the arrow arcs are placed without it. Methods that work with numbered positions also depend on
 * the angle stored by SetPositionCount or DrawPositions.
 */
#include "utils/PolarPainter.hpp"

#include "instrument/InstrumentGlobals.hpp"
#include "platform/gui/Graphics.hpp"
#include "text/TextCatalogue.hpp"
#include "units/NoValue.hpp"
#include "units/NumberText.hpp"
#include "utils/DrawHelpers.hpp"
#include "utils/Geometry.hpp"
#include "utils/GuiResources.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDegree = kPi / 180.0;
// Without DT_NOPREFIX an "&" in a label would be taken as a mnemonic mark and underline the next
// character.
constexpr gui::UINT kSingleCentred = gui::DT_CENTER | gui::DT_VCENTER | gui::DT_SINGLELINE | gui::DT_NOPREFIX;

// lround sends halves away from zero, so equal offsets left and right of the centre round to equal
// pixel counts.
int Round(double v) { return static_cast<int>(std::lround(v)); }

std::wstring DegreeText(int degrees)
{
    wchar_t text[32];
    std::swprintf(text, 32, L"%d\u00b0", degrees);
    return text;
}

// The right and bottom edges are built from the left and top ones, so an odd size loses no pixel:
// width 5 centred on x = 10 runs from 8 to 13.
gui::Rect CentredOn(gui::Point p, gui::Size s)
{
    return {p.x - s.cx / 2, p.y - s.cy / 2, p.x - s.cx / 2 + s.cx, p.y - s.cy / 2 + s.cy};
}

bool Overlaps(const gui::Rect& r, const std::vector<gui::Rect>& occupied)
{
    return std::any_of(occupied.begin(), occupied.end(), [&](const gui::Rect& o) {
        return utils::RectsOverlap(utils::Rect{r.left, r.top, r.right, r.bottom}, utils::Rect{o.left, o.top, o.right, o.bottom});
    });
}

// "%.*f" with trailing zeros and then a trailing point cut.
std::wstring FixedCut(double value, int decimals)
{
    // Room for the fixed form of any double: up to 309 digits before the point, the decimals
    // after it (a scale of huge run values has ring labels that long).
    constexpr int MOST_DECIMALS = 40;
    wchar_t text[320 + MOST_DECIMALS];
    if (std::swprintf(text, std::size(text), L"%.*f", std::clamp(decimals, 0, MOST_DECIMALS), value) < 0) {
        return {};
    }
    std::wstring s = text;
    // Only text with a point is trimmed, since "100" must keep its zeros. "2.50" becomes "2.5",
    // and "2.00" becomes "2".
    if (s.find(L'.') != std::wstring::npos) {
        while (!s.empty() && s.back() == L'0') {
            s.pop_back();
        }
        if (!s.empty() && s.back() == L'.') {
            s.pop_back();
        }
    }
    return s;
}

}  // namespace

void PolarPainter::CentreFromInner()
{
    m_centerX = (m_innerRect.left + m_innerRect.right) / 2;
    m_centerY = (m_innerRect.top + m_innerRect.bottom) / 2;
}

// Takes each side's own reserve plus margin off rect, then derives the centre, the largest circle
// that fits and the scale, in that order. A 400 × 300 rect with margin 10 and 20 on each side
// leaves 340 × 240 and a radius of 120. With reduce the data radius is 96, so full scale ends
// inside the circle.
void PolarPainter::Layout(const gui::Rect& rect, double fullScale, int margin, int left, int right, int top, int bottom,
                          bool reduce)
{
    m_outerRect = m_innerRect = rect;
    m_innerRect.left += left + margin;
    m_innerRect.right -= right + margin;
    m_innerRect.top += top + margin;
    m_innerRect.bottom -= bottom + margin;
    CentreFromInner();
    m_radius = std::min(m_innerRect.Width(), m_innerRect.Height()) / 2;
    m_dataRadius = reduce ? m_radius * 4 / 5 : m_radius;
    m_labelMargin = margin;
    m_fullScale = fullScale;
    double offset = 0;
    // Pairs 0 to fullScale with 0 to m_dataRadius pixels. Only the slope is kept, as a line
    // through the origin needs no offset.
    LinearCoefficients(0, fullScale, 0, m_dataRadius, m_pixelsPerUnit, offset);
}

// Stores the gap between neighbouring positions, 45 degrees for 8 of them. DrawPositionNumbers and
// DrawPictureAtPosition read it later, so the count has to be set before they run.
void PolarPainter::SetPositionCount(int count) { m_positionAngle = 360.0 / count; }

// Takes degrees but stores radians, because PointAt adds the rotation to an angle in radians.
void PolarPainter::SetRotation(double degrees) { m_rotation = degrees * kDegree; }

gui::Point PolarPainter::PointAt(double radius, double radians) const
{
    const double t = radians + m_rotation;
    const int x = m_centerX + Round(radius * std::cos(t));
    const int dy = Round(radius * std::sin(t));
    // Screen y grows downwards, so subtracting dy turns rising angles counter-clockwise and adding
    // it turns them clockwise. With the centre at (100, 100), radius 50 and no rotation, 90
    // degrees lands at (100, 50), or at (100, 150) when m_clockwise is set.
    return {x, m_clockwise ? m_centerY + dy : m_centerY - dy};
}

gui::Point PolarPainter::PointAtDegrees(double radius, double degrees) const { return PointAt(radius, degrees * kDegree); }

gui::Point PolarPainter::PointOfValue(double re, double im) const
{
    // Goes through length and angle rather than scaling re and im directly, so that PointAt can
    // apply rotation and turning sense. The value 3 + 4i lies 5 units from the centre, and 0 + 0i
    // lands on it.
    return PointAt(std::hypot(re, im) * m_pixelsPerUnit, std::atan2(im, re));
}

int PolarPainter::LabelClearance(gui::Dc& dc) const
{
    const gui::Size s = DrawTextMeasure(dc, L"-360\u00b0");
    // No side of a label box reaches farther than its diagonal, so one clearance serves whatever
    // angle the label sits at.
    return static_cast<int>(std::ceil(std::hypot(s.cx, s.cy)));
}

gui::Rect PolarPainter::CircleRect(int radius) const
{
    return {m_centerX - radius, m_centerY - radius, m_centerX + radius, m_centerY + radius};
}

// Sets the whole geometry itself, replacing what an earlier Layout call left, and lets full scale
// reach the circle.
void PolarPainter::DrawPolarFrame(gui::Dc& dc, const gui::Rect& rect, double fullScale, const std::wstring& caption,
                                  bool range0to360)
{
    GuiResources& res = GetGuiResources();
    // The font comes first, because the text sizes below are measured with it.
    dc.Select(res.dialLabelFont);
    const std::wstring bottomLabel = range0to360 ? L"270\u00b0" : L"-90\u00b0";
    const int charHeight = GetTextHeight(dc);
    // One reserve for all four sides, wide enough for the side labels and high enough for those
    // above and below, keeps the circle centred in rect.
    const int labelSpace = std::max({DrawTextMeasure(dc, L" 0\u00b0").cx, DrawTextMeasure(dc, L"180\u00b0").cx, charHeight});
    m_outerRect = rect;
    m_innerRect = rect.Inflate(-labelSpace, -labelSpace);
    CentreFromInner();
    m_radius = m_dataRadius = std::min(m_innerRect.Width(), m_innerRect.Height()) / 2;
    // labelSpace is at least charHeight, so this cannot go negative. With 30 and 14 it is 16, the
    // length by which the axes of DrawGrid pass the circle.
    m_labelMargin = labelSpace - charHeight;
    m_fullScale = fullScale;
    double offset = 0;
    LinearCoefficients(0, fullScale, 0, m_dataRadius, m_pixelsPerUnit, offset);
    DrawGrid(dc);

    const gui::UINT oldAlign = dc.GetTextAlign();
    dc.SetBkMode(gui::TRANSPARENT);
    // The alignment names the corner of the text that touches the axis end, so the four labels sit
    // beside the axis lines and not across them.
    dc.SetTextAlign(gui::TA_BOTTOM | gui::TA_LEFT);
    dc.TextOut(m_centerX + m_radius, m_centerY, L" 0\u00b0");
    dc.SetTextAlign(gui::TA_BOTTOM | gui::TA_RIGHT);
    dc.TextOut(m_centerX, m_centerY - m_radius, L"90\u00b0");
    dc.SetTextAlign(gui::TA_TOP | gui::TA_RIGHT);
    dc.TextOut(m_centerX - m_radius, m_centerY, L"180\u00b0");
    dc.SetTextAlign(gui::TA_TOP | gui::TA_LEFT);
    dc.TextOut(m_centerX, m_centerY + m_radius, bottomLabel);
    if (fullScale > 0) {
        // The caption gets the area right of the vertical axis and above the circle, and its font
        // is chosen for that width and height less 4 pixels.
        SelectFittingFont(res.captionFonts, dc, rect.right - m_centerX - 4, m_centerY - m_radius - rect.top - 4, caption, 5);
        dc.SetTextAlign(gui::TA_TOP | gui::TA_RIGHT);
        dc.TextOut(rect.right - 1, rect.top + 1, caption);
    }
    dc.SetTextAlign(oldAlign);
}

// Places its lines from the centre directly, without PointAt, so neither the rotation nor
// m_clockwise moves the grid.
void PolarPainter::DrawGrid(gui::Dc& dc) const
{
    const GuiResources& res = GetGuiResources();
    const gui::Point centre{m_centerX, m_centerY};
    const int n = RingCount();
    // Stops before ring n, which is the outer circle drawn below in the axis colour. With n = 4
    // and a radius of 120 the inner rings lie at 30, 60 and 90; multiplying before dividing keeps
    // rounding errors from adding up.
    for (int i = 1; i < n; ++i) {
        utils::DrawCircle(dc, res.gridColour, 1, centre, m_radius * i / n, true);
    }
    utils::DrawCircle(dc, res.axisColour, 2, centre, m_radius, false);
    const int dx = static_cast<int>(std::cos(45 * kDegree) * m_radius) + m_labelMargin;
    const int dy = static_cast<int>(std::sin(45 * kDegree) * m_radius) + m_labelMargin;
    utils::DrawDashedLine(dc, res.gridColour, 255, 0.5f, {m_centerX - dx, m_centerY - dy}, {m_centerX + dx, m_centerY + dy});
    utils::DrawDashedLine(dc, res.gridColour, 255, 0.5f, {m_centerX - dx, m_centerY + dy}, {m_centerX + dx, m_centerY - dy});
    const int reach = m_radius + m_labelMargin;
    utils::DrawLine(dc, res.axisColour, 255, 0.5f, {m_centerX, m_centerY - reach}, {m_centerX, m_centerY + reach});
    utils::DrawLine(dc, res.axisColour, 255, 0.5f, {m_centerX - reach, m_centerY}, {m_centerX + reach, m_centerY});
}

void PolarPainter::DrawDialTicks(gui::Dc& dc) const
{
    const GuiResources& res = GetGuiResources();
    dc.Select(res.dialLabelFont);
    // The opaque background lets a label blot out the lines beneath it, so the text stays
    // readable.
    const int oldMode = dc.SetBkMode(gui::OPAQUE);
    dc.SetBkColor(res.labelBackground);
    const bool range360 = globals.IsPhaseRange360();
    for (int b = 0; b < 360; b += 10) {
        const bool major = b % 30 == 0;
        if (b % 90 != 0) {
            // Ticks at multiples of 30 are longer by m_labelMargin at both ends. With radius 160
            // and margin 8, a minor tick runs from 150 to 160 and a major one from 142 to 168.
            const int extra = major ? m_labelMargin : 0;
            utils::DrawLine(dc, res.axisColour, 255, 0.5f, PointAtDegrees(m_radius - m_radius / 16 - extra, b),
                            PointAtDegrees(m_radius + extra, b));
        }
        if (major) {
            const std::wstring text = DegreeLabel(b, range360);
            // The label is centred at nine tenths of the radius and drawn after its tick, so its
            // background covers the part of the tick under it.
            gui::Rect r = CentredOn(PointAtDegrees(m_radius - m_radius / 10, b), DrawTextMeasure(dc, text));
            dc.DrawText(text, r, kSingleCentred);
        }
    }
    dc.SetBkMode(oldMode);
}

void PolarPainter::DrawRingLabels(gui::Dc& dc) const
{
    const GuiResources& res = GetGuiResources();
    dc.Select(res.dialLabelFont);
    dc.SetBkMode(gui::OPAQUE);
    dc.SetBkColor(res.labelBackground);
    const std::vector<std::wstring> texts = RingLabelTexts();
    for (int e = 0; e < static_cast<int>(texts.size()); ++e) {
        const std::wstring& text = texts[static_cast<std::size_t>(e)];
        const gui::Size s = DrawTextMeasure(dc, text);
        // Text e stands with its bottom edge e quarters of the data radius above the centre: with
        // 120, text 2 is 60 pixels up, at half of full scale.
        const int bottom = m_centerY - m_dataRadius * e / 4;
        gui::Rect r{m_centerX + 1, bottom - s.cy, m_centerX + 1 + s.cx, bottom};
        dc.DrawText(text, r, gui::DT_SINGLELINE | gui::DT_NOPREFIX);
    }
}

std::vector<std::wstring> PolarPainter::RingLabelTexts() const
{
    const double step = m_fullScale / 4;
    // Steps from 0.01 up are written in fixed form, smaller ones by FormatNumber below. A full
    // scale of 10 gives steps of 2.5, and the text for e = 2 reads "5", as FixedCut drops idle
    // zeros.
    const int decimals = step >= 0.01 ? DecimalsNeeded(step, 4) : 0;
    std::vector<std::wstring> texts;
    for (int e = 0; e < RingCount(); ++e) {
        const double value = e * step;
        texts.push_back(step < 0.01 ? k6120::FormatNumber(value, 3, true, true, true, false) : FixedCut(value, decimals));
    }
    return texts;
}

std::wstring PolarPainter::DegreeLabel(int degrees, bool range0to360)
{
    // In the signed range 270 becomes -90, while 180 stays 180 in both ranges.
    return DegreeText(degrees > 180 && !range0to360 ? degrees - 360 : degrees);
}

void PolarPainter::DrawAroundLabels(gui::Dc& dc, int radius, const std::vector<std::pair<double, std::wstring>>& labels,
                                    const std::vector<gui::Rect>& occupied) const
{
    for (const auto& [degrees, text] : labels) {
        gui::Rect r = CentredOn(PointAtDegrees(radius, degrees), DrawTextMeasure(dc, text));
        // A label that would cover an occupied rectangle is left out, not moved. Labels are not
        // tested against one another, so the caller has to choose a step wide enough.
        if (!Overlaps(r, occupied)) {
            dc.DrawText(text, r, kSingleCentred);
        }
    }
}

void PolarPainter::DrawDegreeLabels(gui::Dc& dc, int radius, int step, const std::vector<gui::Rect>& occupied) const
{
    // A step of 0 would keep the loop below at the same angle for ever.
    if (step <= 0) {
        return;
    }
    const bool range360 = globals.IsPhaseRange360();
    std::vector<std::pair<double, std::wstring>> labels;
    for (int c = 0; c < 360; c += step) {
        labels.emplace_back(c, DegreeLabel(c, range360));
    }
    DrawAroundLabels(dc, radius, labels, occupied);
}

void PolarPainter::DrawPositionNumbers(gui::Dc& dc, int radius, int step, const std::vector<gui::Rect>& occupied) const
{
    if (step <= 0) {
        return;
    }
    std::vector<std::pair<double, std::wstring>> labels;
    // The bound stops before the first position comes round again: with 8 positions, i = 7 is at
    // 315 degrees and i = 8 would be at 360. With more than 36 positions, those past 350 degrees
    // get no number.
    for (int i = 0; i * m_positionAngle <= 350; i += step) {
        labels.emplace_back(i * m_positionAngle, std::to_wstring(i + 1));
        // A zero or negative angle would stay under the bound without end, so the loop is left
        // after one label.
        if (m_positionAngle <= 0) {
            break;
        }
    }
    DrawAroundLabels(dc, radius, labels, occupied);
}

void PolarPainter::DrawPositions(gui::Dc& dc, int radius, int count)
{
    if (count < 1) {
        return;
    }
    // The angle stored here stays in force, so number and picture calls made afterwards match
    // these wedges.
    SetPositionCount(count);
    for (int i = 0; i < count; ++i) {
        const double a = i * m_positionAngle;
        // A wedge covers half the gap between positions, centred on its own: with 8 positions,
        // from 11.25 degrees before to 11.25 after.
        gui::Point p1 = PointAtDegrees(radius, a - m_positionAngle / 4);
        gui::Point p2 = PointAtDegrees(radius, a + m_positionAngle / 4);
        // Pie runs counter-clockwise from its first point to its second. With clockwise angles the
        // order is reversed, or the rest of the circle would be drawn instead of the wedge.
        if (m_clockwise) {
            std::swap(p1, p2);
        }
        dc.Pie(CircleRect(radius), p1, p2);
    }
}

void PolarPainter::DrawCaption(gui::Dc& dc, const std::wstring& text) const
{
    const gui::UINT old = dc.SetTextAlign(gui::TA_BOTTOM | gui::TA_CENTER);
    // Stands on the top end of the vertical axis, which DrawGrid carries m_labelMargin past the
    // circle.
    dc.TextOut(m_centerX, m_centerY - m_radius - m_labelMargin, text);
    dc.SetTextAlign(old);
}

// Ellipse uses the pen and brush selected in dc, so the inside is painted too unless a null brush
// is selected.
void PolarPainter::DrawCircleGdi(gui::Dc& dc, int radius) const { dc.Ellipse(CircleRect(radius)); }

void PolarPainter::DrawCircle(gui::Dc& dc, int radius, float width) const
{
    // Only the colour comes from the pen selected in dc; the line width is the argument.
    utils::DrawCircle(dc, utils::GetPenColor(dc), width, {m_centerX, m_centerY}, radius, false);
}

// Draws from start to end in whichever sense the angles run: 30 to 60 goes counter-clockwise, or
// clockwise with m_clockwise set, and 60 to 30 goes back the other way.
void PolarPainter::DrawArc(gui::Dc& dc, int radius, double startDegrees, double endDegrees) const
{
    const gui::Point p1 = PointAtDegrees(radius, startDegrees);
    const gui::Point p2 = PointAtDegrees(radius, endDegrees);
    // GDI draws the whole ellipse when both points coincide, so an arc shorter than a pixel would
    // appear as a full circle. A span of 360 degrees ends here as well.
    if (p1 == p2) {
        return;
    }
    // GDI's 1 is counter-clockwise, 2 clockwise.
    const int direction = 1 + ((endDegrees > startDegrees) ? (m_clockwise ? 1 : 0) : (m_clockwise ? 0 : 1));
    const int old = dc.SetArcDirection(direction);
    dc.Arc(CircleRect(radius), p1, p2);
    dc.SetArcDirection(old);
}

// Covers the angles rising from start to end, so the order matters: 30 to 60 is a narrow wedge, 60
// to 30 the remaining 330 degrees. DrawArc, by contrast, follows falling angles backwards.
void PolarPainter::DrawPie(gui::Dc& dc, int radius, double startDegrees, double endDegrees) const
{
    gui::Point p1 = PointAtDegrees(radius, startDegrees);
    gui::Point p2 = PointAtDegrees(radius, endDegrees);
    if (m_clockwise) {
        std::swap(p1, p2);
    }
    dc.Pie(CircleRect(radius), p1, p2);
}

void PolarPainter::DrawDirectionArc(gui::Dc& dc, int radius, float middleDegrees, float spanDegrees, bool headAtEnd) const
{
    // The arc is given by its start and span: a middle of 90 and a span of 40 start it at 70.
    // These angles bypass PointAt, so rotation and m_clockwise have no effect on them.
    utils::DrawArrowArc(dc, utils::GetPenColor(dc), 1, CircleRect(radius), middleDegrees - spanDegrees / 2, spanDegrees,
                        headAtEnd ? 4.0f : 0.0f, headAtEnd ? 0.0f : 4.0f);
}

// Kind 2 draws nothing, 0 and 1 draw the arc with its head at opposite ends, and other kinds leave
// just the text.
void PolarPainter::DrawRotationMark(gui::Dc& dc, int radius, int kind) const
{
    if (kind == 2) {
        return;
    }
    if (kind == 0 || kind == 1) {
        utils::DrawArrowArc(dc, utils::GetPenColor(dc), 1, CircleRect(radius), 60, 60, kind == 0 ? 4.0f : 0.0f,
                            kind == 1 ? 4.0f : 0.0f);
    }
    const std::wstring& text = texts::BalancerBasicDlg.Rot;
    const int oldMode = dc.SetBkMode(gui::TRANSPARENT);
    // The bottom is open: the text is drawn without clipping below the circle.
    gui::Rect r{m_centerX - radius, m_centerY + radius, m_centerX + radius, m_centerY + radius + GetTextHeight(dc)};
    dc.DrawText(text, r, gui::DT_CENTER | gui::DT_SINGLELINE | gui::DT_NOCLIP);
    dc.SetBkMode(oldMode);
}

void PolarPainter::DrawTopDirectionArrow(gui::Dc& dc, bool headAtEnd) const
{
    // Uses the space reserved above the circle, less 6 pixels: with a radius of 120 and a reserve
    // of 30 the arc runs at 144. It therefore needs a layout that left room at the top.
    const int r = m_radius + (m_innerRect.top - m_outerRect.top) - 6;
    utils::DrawArrowArc(dc, GetGuiResources().axisColour, 2, CircleRect(r), -100, 20, headAtEnd ? 4.0f : 0.0f,
                        headAtEnd ? 0.0f : 4.0f);
}

void PolarPainter::DrawRadialArrow(gui::Dc& dc, int radius, int length, double degrees, gui::Rect& out) const
{
    const gui::Point p0 = PointAtDegrees(radius, degrees);
    const gui::Point p1 = PointAtDegrees(radius + length, degrees);
    const gui::Point pm = PointAtDegrees(radius + length / 2, degrees);
    utils::DrawArrowLine(dc, utils::GetPenColor(dc), 1, pm, p0, static_cast<float>(length / 2), 0.0f);
    // Half the arrow's vector, turned by 90 degrees below, gives a triangle with its tip at p0 and
    // a base as wide as the arrow is long. From (100, 100) to (120, 100) the half is (10, 0) and
    // the base corners are (120, 110) and (120, 90); out receives the box around the three points.
    const int hx = (p1.x - p0.x) / 2, hy = (p1.y - p0.y) / 2;
    const utils::Point points[] = {{p0.x, p0.y}, {p1.x - hy, p1.y + hx}, {p1.x + hy, p1.y - hx}};
    const utils::Rect box = utils::BoundingRect(points);
    out = {box.left, box.top, box.right, box.bottom};
}

void PolarPainter::DrawRadialTick(gui::Dc& dc, int centreRadius, int halfLength, double degrees) const
{
    // The tick reaches halfLength to both sides of centreRadius, along the line through the
    // centre.
    dc.MoveTo(PointAtDegrees(centreRadius + halfLength, degrees));
    dc.LineTo(PointAtDegrees(centreRadius - halfLength, degrees));
}

void PolarPainter::DrawCross(gui::Dc& dc, int radius, double degrees, int s) const
{
    const gui::Point p = PointAtDegrees(radius, degrees);
    // The previous pen is kept and selected again at the end, so the caller goes on drawing with
    // its own.
    const gui::Pen old = dc.Select(gui::Pen::Solid(gui::Rgb(255, 0, 0), 2));
    dc.MoveTo({p.x - s, p.y - s});
    dc.LineTo({p.x + s, p.y + s});
    dc.MoveTo({p.x - s, p.y + s});
    dc.LineTo({p.x + s, p.y - s});
    dc.Select(old);
}

void PolarPainter::DrawPictureAt(gui::Dc& dc, int radius, double degrees, const PlayPicture& picture, int s)
{
    const gui::Point p = PointAtDegrees(radius, degrees);
    const gui::Rect square{p.x - s, p.y - s, p.x + s, p.y + s};
    // An empty picture function, or one that returns false, is replaced by an ellipse in the same
    // square, so the spot is marked either way and m_lastRect holds in both cases.
    if (!picture || !picture(dc, square)) {
        dc.Ellipse(square);
    }
    m_lastRect = square;
}

void PolarPainter::DrawPictureAtPosition(gui::Dc& dc, int radius, int position, const PlayPicture& picture, int s)
{
    // Positions count from 1, so position 1 is at 0 degrees and, with 8 positions, position 3 is
    // at 90.
    DrawPictureAt(dc, radius, (position - 1) * m_positionAngle, picture, s);
}

void PolarPainter::DrawValueDot(gui::Dc& dc, double amplitude, double phaseDegrees) const
{
    if (k6120::IsNoValue(amplitude) || k6120::IsNoValue(phaseDegrees)) {
        return;
    }
    // Going through x and y turns a negative amplitude into a positive length on the opposite
    // side: -2 at 30 degrees is drawn as 2 at 210.
    const double x = amplitude * std::cos(phaseDegrees * kDegree);
    const double y = amplitude * std::sin(phaseDegrees * kDegree);
    const gui::Point p = PointAt(std::hypot(x, y) * m_pixelsPerUnit, std::atan2(y, x));
    utils::FillEllipse(dc, GetGuiResources().markerColour, 255, {p.x - 5, p.y - 5, p.x + 5, p.y + 5});
}

void PolarPainter::DrawHistoryDots(gui::Dc& dc, const std::vector<double>& amplitudes, const std::vector<double>& phases) const
{
    // The dots are drawn opaque into a layer of their own, which is blended once at about half
    // strength. Overlapping dots therefore do not add up to darker spots, as they would if blended
    // one by one.
    gui::Bitmap layer = gui::Bitmap::Create(m_outerRect.Width(), m_outerRect.Height(), true);
    if (layer.IsNull()) {
        return;
    }
    {
        // The inner block ends the Graphics and the memory DC before the layer is blended, so
        // drawing into the bitmap is finished by then.
        gui::MemoryDc layerDc(layer);
        gui::Graphics g(layerDc);
        // Lists of unequal length are read up to the shorter one; entries without a partner are
        // ignored.
        const std::size_t n = std::min(amplitudes.size(), phases.size());
        for (std::size_t i = 0; i < n; ++i) {
            if (k6120::IsNoValue(amplitudes[i]) || k6120::IsNoValue(phases[i])) {
                continue;
            }
            const double x = amplitudes[i] * std::cos(phases[i] * kDegree);
            const double y = amplitudes[i] * std::sin(phases[i] * kDegree);
            const gui::Point p = PointAt(std::hypot(x, y) * m_pixelsPerUnit, std::atan2(y, x));
            // Device coordinates in the layer, which lands at the outer rectangle's corner.
            g.FillEllipse(0xff008000, {static_cast<float>(p.x - 3), static_cast<float>(p.y - 3), 6, 6});
        }
    }
    dc.AlphaBlend({m_outerRect.left, m_outerRect.top, m_outerRect.right, m_outerRect.bottom}, layer,
                  {0, 0, layer.Width(), layer.Height()}, 128);
}

// Takes the value as real and imaginary part, where DrawValueDot takes amplitude and degrees; s is
// half the dot's size in pixels.
void PolarPainter::FillDotAtValue(gui::Dc& dc, double re, double im, gui::COLORREF colour, std::uint8_t alpha, int s) const
{
    if (k6120::IsNoValue(re) || k6120::IsNoValue(im)) {
        return;
    }
    const gui::Point p = PointOfValue(re, im);
    utils::FillEllipse(dc, colour, alpha, {p.x - s, p.y - s, p.x + s, p.y + s});
}

gui::Rect PolarPainter::LabelRect(gui::Dc& dc, int radius, double degrees, const std::wstring& text, int side) const
{
    const gui::Size s = DrawTextMeasure(dc, text);
    // Half the diagonal is the farthest a corner lies from the label's centre. A text of 40 × 30
    // has a half of 25, so beside a circle of radius 100 its centre goes to 125 for side 1 and to
    // 75 for side -1, and the box stays clear of the line at any angle. Side 0 centres it on the
    // circle.
    const int half = static_cast<int>(std::ceil(std::hypot(s.cx, s.cy) / 2));
    return CentredOn(PointAtDegrees(radius + side * half, degrees), s);
}

// Gives the box DrawLabelInside would use, without drawing, so it can go into the occupied list of
// the label methods. The same font must be selected for both calls, since the size is measured in
// dc.
gui::Rect PolarPainter::LabelRectInside(gui::Dc& dc, int radius, double degrees, const std::wstring& text) const
{
    return LabelRect(dc, radius, degrees, text, -1);
}

gui::Rect PolarPainter::LabelRectAt(gui::Dc& dc, int radius, double degrees, const std::wstring& text) const
{
    return LabelRect(dc, radius, degrees, text, 0);
}

void PolarPainter::DrawLabel(gui::Dc& dc, int radius, double degrees, const std::wstring& text, int side)
{
    gui::Rect r = LabelRect(dc, radius, degrees, text, side);
    dc.DrawText(text, r, kSingleCentred);
    // Kept after drawing, so m_lastRect describes the latest label or picture, whichever came
    // last.
    m_lastRect = r;
}

void PolarPainter::DrawLabelInside(gui::Dc& dc, int radius, double degrees, const std::wstring& text)
{
    DrawLabel(dc, radius, degrees, text, -1);
}

void PolarPainter::DrawLabelAt(gui::Dc& dc, int radius, double degrees, const std::wstring& text)
{
    DrawLabel(dc, radius, degrees, text, 0);
}

// The radius should not include room for the text, as side 1 already adds half the label's
// diagonal.
void PolarPainter::DrawLabelOutside(gui::Dc& dc, int radius, double degrees, const std::wstring& text)
{
    DrawLabel(dc, radius, degrees, text, 1);
}
