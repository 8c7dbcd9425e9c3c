/*
 * Lays out a graph window, draws its texts, axes and grid, and turns zoom, pan and cursor requests
 * into axis and index changes. SetArea comes first: the drawing methods read the rectangles, line
 * height and clip region it computes. The dynamic window owns an x and a y axis and rebuilds an
 * axis's ticks each time it draws that axis, while the grid methods use the ticks as they were
 * last built. Cursor movement works on sample indices but measures distances in pixels through the
 * same axes.
 */
#include "graphs/SignalWindow.hpp"

#include "utils/NumericHelpers.hpp"

#include <algorithm>
#include <cstdlib>

namespace k6120 {

using namespace gui;

namespace {

// Saves what the axis and grid drawings change and puts it back.
class DcStateGuard {
public:
    // Reads the state at construction, so it must exist before the first change to the context.
    // Text colour, brush and clip are not covered.
    explicit DcStateGuard(Dc& dc)
        : m_dc(dc), m_align(dc.GetTextAlign()), m_pen(dc.GetPen()), m_font(dc.GetFont()), m_bkMode(dc.GetBkMode())
    {
    }
    ~DcStateGuard()
    {
        m_dc.SetTextAlign(m_align);
        m_dc.Select(m_pen);
        m_dc.Select(m_font);
        m_dc.SetBkMode(m_bkMode);
    }
    // A copy would put the state back a second time, possibly after later changes.
    DcStateGuard(const DcStateGuard&) = delete;
    DcStateGuard& operator=(const DcStateGuard&) = delete;

private:
    Dc& m_dc;
    UINT m_align;
    Pen m_pen;
    Font m_font;
    int m_bkMode;
};

constexpr UINT LINE_FORMAT = DT_SINGLELINE | DT_NOPREFIX;

}  // namespace

SignalWindow::SignalWindow() = default;
SignalWindow::~SignalWindow() = default;

int SignalWindow::LabelMarginWidth() const { return Theme().labelMargin; }

bool SignalWindow::PointToCursor(Point point, int& index) const
{
    // False as well while no mapper is set; the index then keeps the caller's value.
    return m_pointMapper && m_pointMapper->Map(point, index);
}

bool SignalWindow::PointToTraceCursor(Point point, int& index, double& key) const
{
    // Without a mapper the key is left alone too, so it becomes -1.0 only if a mapper ran.
    return m_traceMapper && m_traceMapper->Map(point, index, key);
}

// Requests that do nothing in a window without movable axes; SignalWindowDynamic has its own
// ZoomAt, PanBy and BeginPan.
void SignalWindow::SetXRange(int first, int last, bool whole) { (void)first, (void)last, (void)whole; }
void SignalWindow::ZoomAt(int x, int y, double factor, bool zoomX, bool zoomY)
{
    (void)x, (void)y, (void)factor, (void)zoomX, (void)zoomY;
}
void SignalWindow::PanBy(int x0, int y0, int x1, int y1) { (void)x0, (void)y0, (void)x1, (void)y1; }
void SignalWindow::BeginPan() {}

void SignalWindow::SetArea(const Rect& rect, int lines, bool axes)
{
    const GraphTheme& theme = Theme();
    m_area = rect;
    m_text = rect;
    // The row height follows the font of the mode: axis labels with axes, text lines without. It
    // is needed below and by the text line methods.
    m_lineHeight = (axes ? theme.graphFont : theme.textLineFont).Metrics().tmHeight;
    m_textRegion = Region::FromRect(m_text);
    m_plot = rect;
    if (axes) {
        m_plot.right -= theme.rightGap;
        m_plot.bottom -= theme.bottomMargin;
        m_plot.left += m_labelMargin ? LabelMarginWidth() : theme.rightGap;
    } else {
        // Without axes the text rows are taken off the top of the plot: two lines of 14 pixels
        // move it down by 28. With axes the line count has no effect.
        m_plot.top += lines * m_lineHeight;
    }
    // The plot's right and bottom edge pixels belong to the clip: axes may draw on them.
    m_plotRegion = Region::FromRect({m_plot.left, m_plot.top, m_plot.right + 1, m_plot.bottom + 1});
    m_valueFontStep = 7;
}

// Stays in force until ClearClip. The region is the one from the last SetArea.
void SignalWindow::ClipToPlot(Dc& dc) const { dc.SetClipRegion(&m_plotRegion); }
void SignalWindow::ClearClip(Dc& dc) const { dc.SetClipRegion(nullptr); }

void SignalWindow::DrawTextLineLeft(Dc& dc, std::wstring_view text, int n) const
{
    Rect r = m_text;
    if (n > 0) {
        r.top = m_text.top + n * m_lineHeight;
    }
    dc.DrawText(text, r, DT_LEFT | LINE_FORMAT);
}

void SignalWindow::DrawTextLineRight(Dc& dc, std::wstring_view text, int n) const
{
    Rect r = m_text;
    if (n > 0) {
        r.top = m_text.top + n * m_lineHeight;
    }
    dc.DrawText(text, r, DT_RIGHT | LINE_FORMAT);
}

void SignalWindow::DrawCenteredText(Dc& dc, std::wstring_view text) const
{
    Rect r = m_plot;
    dc.DrawText(text, r, DT_CENTER | DT_VCENTER | LINE_FORMAT);
}

void SignalWindow::DrawNote(Dc& dc, std::wstring_view title, std::wstring_view suffix) const
{
    if (title.empty()) {
        return;
    }
    // Selected before measuring, since the width test and the suffix position depend on this font.
    const Font old = dc.Select(Theme().noteFont);
    Rect r = m_area;
    // Only a title without a suffix is broken into lines, because the suffix is placed beside a
    // single centred line.
    if (suffix.empty() && dc.TextExtent(title).cx > m_area.Width()) {
        // Wider than a narrow graph ("No Data & Borders crossed"): broken into centred lines
        // rather than cut at both sides.
        Rect measured = m_area;
        // Measures only: DT_CALCRECT draws nothing and writes the needed height into the
        // rectangle.
        dc.DrawText(title, measured, DT_CENTER | DT_WORDBREAK | DT_NOPREFIX | DT_CALCRECT);
        // DT_VCENTER works for single lines only, so the block is centred by hand: 40 pixels of
        // text in an area of 100 start 30 down. Text taller than the area starts at its top.
        r.top = m_area.top + std::max(0, (m_area.Height() - measured.Height()) / 2);
        dc.DrawText(title, r, DT_CENTER | DT_WORDBREAK | DT_NOPREFIX);
        dc.Select(old);
        return;
    }
    dc.DrawText(title, r, DT_CENTER | DT_VCENTER | LINE_FORMAT);
    if (!suffix.empty()) {
        Rect s = m_area;
        // The title stays centred by itself and the suffix follows it: in an area from 0 to 400 a
        // title 100 wide puts the suffix at 251.
        s.left = (m_area.left + m_area.right) / 2 + dc.TextExtent(title).cx / 2 + 1;
        dc.DrawText(suffix, s, DT_LEFT | DT_VCENTER | LINE_FORMAT);
    }
    dc.Select(old);
}

void SignalWindow::DrawXUnitLabel(Dc& dc, std::wstring_view text) const
{
    const UINT old = dc.SetTextAlign(TA_RIGHT | TA_BOTTOM);
    dc.TextOut(m_plot.right - 1, m_plot.bottom - 1, text);
    dc.SetTextAlign(old);
}

void SignalWindow::DrawYUnitLabel(Dc& dc, std::wstring_view text) const
{
    const UINT old = dc.SetTextAlign(TA_LEFT | TA_TOP);
    dc.TextOut(m_plot.left + 2, m_plot.top, text);
    dc.SetTextAlign(old);
}

TextMeasure SignalWindow::MeasureWith(const Dc& dc)
{
    const Font font = dc.GetFont();
    // The font is captured by value, so the measure does not refer to the context and later
    // selections do not change it. The right font must therefore be selected before MeasureWith is
    // called.
    return [font](std::wstring_view text) { return font.Extent(text); };
}

void SignalWindow::DrawXAxisLine(Dc& dc, const Axe& axis, int row) const
{
    DcStateGuard guard(dc);
    dc.SetBkMode(TRANSPARENT);
    dc.Select(Theme().graphFont);
    dc.Select(Theme().axisPen);
    // Only the two ends are shifted here; tick positions are used as stored.
    const int shift = axis.PixelShift();
    dc.MoveTo({shift + axis.LowEndPixel(), row});
    dc.LineTo({shift + axis.HighEndPixel(), row});
    DrawXTickLabels(dc, axis.Ticks().Ticks(), row);
}

void SignalWindow::DrawXTickLabels(Dc& dc, const std::vector<Tick>& ticks, int row) const
{
    // The tick lines in one batch; the labels start under them.
    std::vector<LineSegment> lines;
    lines.reserve(ticks.size());
    for (const Tick& tick : ticks) {
        lines.push_back({{tick.pixel, row}, {tick.pixel, row + 5}});
    }
    dc.StrokeLines(lines);
    const UINT old = dc.SetTextAlign(TA_LEFT | TA_TOP);
    for (const Tick& tick : ticks) {
        // A tick without text still has its line from the batch above.
        if (!tick.text.empty()) {
            dc.TextOut(tick.textPosition, row + 5, tick.text);
        }
    }
    dc.SetTextAlign(old);
}

void SignalWindow::DrawYAxisLine(Dc& dc, const Axe& axis, int column) const
{
    DcStateGuard guard(dc);
    dc.SetBkMode(TRANSPARENT);
    dc.Select(Theme().graphFont);
    dc.Select(Theme().axisPen);
    const int shift = axis.PixelShift();
    dc.MoveTo({column, shift + axis.LowEndPixel()});
    dc.LineTo({column, shift + axis.HighEndPixel()});
    const std::vector<Tick>& ticks = axis.Ticks().Ticks();
    std::vector<LineSegment> lines;
    lines.reserve(ticks.size());
    for (const Tick& tick : ticks) {
        lines.push_back({{column, tick.pixel}, {column - 5, tick.pixel}});
    }
    dc.StrokeLines(lines);
    // Not put back here: the guard restores the alignment on return.
    dc.SetTextAlign(TA_RIGHT | TA_TOP);
    for (const Tick& tick : ticks) {
        if (!tick.text.empty()) {
            dc.TextOut(column - 5, tick.textPosition, tick.text);
        }
    }
}

namespace {

// Grid lines gathered while their pen stays the same and drawn as one batch when it changes or
// at the end: the same pixels, in the same order, as line by line.
class GridLines {
public:
    GridLines(Dc& dc, const GraphTheme& theme) : m_dc(dc), m_theme(theme), m_guard(dc)
    {
        m_dc.SetBkMode(TRANSPARENT);
    }
    // The body runs before the members are destroyed, so the last batch is drawn before m_guard
    // puts the old pen back.
    ~GridLines() { Flush(); }
    GridLines(const GridLines&) = delete;
    GridLines& operator=(const GridLines&) = delete;

    void Add(bool major, LineSegment line)
    {
        // Must come before m_major changes, because Flush picks the pen from it. Major, minor,
        // minor, major makes three batches.
        if (!m_lines.empty() && major != m_major) {
            Flush();
        }
        m_major = major;
        m_lines.push_back(line);
    }

private:
    void Flush()
    {
        if (!m_lines.empty()) {
            m_dc.Select(m_major ? m_theme.majorGridPen : m_theme.minorGridPen);
            m_dc.StrokeLines(m_lines);
            m_lines.clear();
        }
    }

    Dc& m_dc;
    const GraphTheme& m_theme;
    DcStateGuard m_guard;
    std::vector<LineSegment> m_lines;
    bool m_major = false;
};

}  // namespace

void SignalWindow::DrawGridX(Dc& dc, const Axe& axis, const Rect& plot, bool minor) const
{
    GridLines grid(dc, Theme());
    for (const Tick& tick : axis.Ticks().Ticks()) {
        // A line on the left edge is dropped even for a major tick, as the y axis line runs right
        // beside it.
        if (tick.pixel == plot.left || (!tick.major && !minor)) {
            continue;
        }
        grid.Add(tick.major, {{tick.pixel, plot.bottom}, {tick.pixel, plot.top}});
    }
}

void SignalWindow::DrawGridY(Dc& dc, const Axe& axis, const Rect& plot, bool minor) const
{
    GridLines grid(dc, Theme());
    for (const Tick& tick : axis.Ticks().Ticks()) {
        if (tick.pixel == plot.bottom || (!tick.major && !minor)) {
            continue;
        }
        grid.Add(tick.major, {{plot.left - 1, tick.pixel}, {plot.right, tick.pixel}});
    }
}

void SignalWindow::DrawPlotFrame(Dc& dc) const
{
    const Pen oldPen = dc.Select(Theme().framePen);
    // Hollow, so that the frame does not cover what is already drawn in the plot.
    const Brush oldBrush = dc.Select(Brush::Hollow());
    dc.Rectangle(m_plot);
    dc.Select(oldPen);
    dc.Select(oldBrush);
}

// ---- SignalWindowDynamic ----

void SignalWindowDynamic::ZoomAt(int x, int y, double factor, bool zoomX, bool zoomY)
{
    // With unequal scales the pointer position picks the axis: left of the plot only y, in the
    // bottom tenth of the text area only x. For rows 0 to 500 that tenth begins below 450. The
    // left test comes first, so the corner counts as y. With equal scales the position does not
    // restrict the axes.
    if (!EqualScale()) {
        if (x < m_plot.left) {
            if (zoomY) {
                m_yAxis.FeedbackZoom(y, factor);
            }
            return;
        }
        if (y > m_text.bottom - (m_text.bottom - m_text.top) / 10) {
            if (zoomX) {
                m_xAxis.FeedbackZoom(x, factor);
            }
            return;
        }
    }
    if (zoomX) {
        m_xAxis.FeedbackZoom(x, factor);
    }
    if (zoomY) {
        m_yAxis.FeedbackZoom(y, factor);
    }
}

void SignalWindowDynamic::BeginPan()
{
    m_xAxis.SaveVisible();
    m_yAxis.SaveVisible();
}

void SignalWindowDynamic::PanBy(int x0, int y0, int x1, int y1)
{
    m_xAxis.FeedbackDrag(x0, x1);
    m_yAxis.FeedbackDrag(y0, y1);
}

void SignalWindowDynamic::DrawXAxis(Dc& dc, const Rect& plot)
{
    // MeasureWith copies the font from the context, so labels would be laid out for the wrong text
    // sizes if this came after it.
    const Font old = dc.Select(Theme().graphFont);
    m_xAxis.BuildTicks(MeasureWith(dc));
    DrawXAxisLine(dc, m_xAxis, plot.bottom + 1);
    dc.Select(old);
}

void SignalWindowDynamic::DrawYAxis(Dc& dc, const Rect& plot)
{
    const Font old = dc.Select(Theme().graphFont);
    m_yAxis.BuildTicks(MeasureWith(dc));
    DrawYAxisLine(dc, m_yAxis, plot.left - 1);
    dc.Select(old);
}

void SignalWindowDynamic::DrawXAxisDate(Dc& dc, const Rect& plot, platform::FileTime base)
{
    const Font old = dc.Select(Theme().graphFont);
    // Replaces the same tick list that DrawXAxis and DrawXAxisDuration build, so a grid drawn
    // afterwards follows whichever variant ran last.
    m_xAxis.BuildDateTicks(MeasureWith(dc), base);
    DrawXAxisLine(dc, m_xAxis, plot.bottom + 1);
    dc.Select(old);
}

void SignalWindowDynamic::DrawXAxisDuration(Dc& dc, const Rect& plot)
{
    const Font old = dc.Select(Theme().graphFont);
    m_xAxis.BuildDurationTicks(MeasureWith(dc));
    DrawXAxisLine(dc, m_xAxis, plot.bottom + 1);
    dc.Select(old);
}

void SignalWindowDynamic::DrawYAxisDate(Dc& dc, const Rect& plot, platform::FileTime base)
{
    const Font old = dc.Select(Theme().graphFont);
    m_yAxis.BuildDateTicks(MeasureWith(dc), base);
    DrawYAxisLine(dc, m_yAxis, plot.left - 1);
    dc.Select(old);
}

int SignalWindowDynamic::XPixel(double x) const
{
    int p = 0;
    // On failure p stays 0, so a value without a pixel looks like pixel 0 to the caller. Far
    // values are clamped to 10000 pixels either way.
    PixelMapping::ToPixel(m_xAxis.ValueToPixelTransform(), x, p);
    return p;
}

int SignalWindowDynamic::YPixel(double y) const
{
    int p = 0;
    PixelMapping::ToPixel(m_yAxis.ValueToPixelTransform(), y, p);
    return p;
}

int SignalWindowDynamic::CursorStep(int range, int repeat, bool accelerate) const
{
    // The first ten repeats of an accelerated move go sample by sample.
    if (accelerate && repeat < 10) {
        return 1;
    }
    const int extent = std::abs(m_xAxis.HighEndPixel() - m_xAxis.LowEndPixel());
    const int perPixel = std::max(extent > 0 ? range / extent : range, 1);
    // Samples per pixel, multiplied by one more for every five repeats past 10: a range of 5000 on
    // 1000 pixels at repeat 20 gives 5 * 3 = 15.
    return perPixel * (std::max(repeat - 10, 0) / 5 + 1);
}

int SignalWindowDynamic::FindPeakRight(const double* values, int low, int high, int cursor, int first, int last,
                                       int repeat, bool stepMode, bool accelerate) const
{
    if (high <= 0 || cursor > high) {
        return 0;
    }
    int g = std::min(std::max(cursor, first), last);
    // A constant index step covers equal pixel distances only on a linear scale; other scales
    // search by pixel below.
    if (stepMode && m_xAxis.ScaleKind() == AxeMetrics::lin) {
        g += CursorStep(last - first, repeat, accelerate);
    } else if (values) {
        // The target lies beyond this column, and each five repeats push it one pixel further:
        // repeat 25 adds 5.
        const int h = XPixel(cursor) + repeat / 5;
        for (int i = g + 1;; ++i) {
            if (i > high) {
                break;
            }
            if (i == high) {
                return high;
            }
            if (XPixel(i) > h) {
                g = i;
                break;
            }
        }
        if (stepMode) {
            return g;
        }
        // Several samples can share a column, so the cursor moves to the largest of them. Values
        // 1, 7, 3, 7 at 40 to 43 in one column give 41, since an equal value does not replace the
        // earlier one.
        const int column = XPixel(g);
        for (int j = g + 1; j <= high && XPixel(j) <= column; ++j) {
            if (values[j] > values[g]) {
                g = j;
            }
        }
    }
    return std::max(std::min(g, high), low);
}

int SignalWindowDynamic::FindPeakLeft(const double* values, int low, int high, int cursor, int first, int last,
                                      int repeat, bool stepMode, bool accelerate) const
{
    if (high < 1) {
        return 0;
    }
    // Unlike FindPeakRight, a cursor beyond the data is first brought back to high.
    int g = std::min(std::max(std::min(cursor, high), first), last);
    if (stepMode && m_xAxis.ScaleKind() == AxeMetrics::lin) {
        g -= CursorStep(last - first, repeat, accelerate);
    } else if (values) {
        const int h = XPixel(cursor) - repeat / 5;
        for (int i = g - 1;; --i) {
            if (i < 0) {
                break;
            }
            // Index 0 ends the search at once, without the final limit to low.
            if (i == 0) {
                return 0;
            }
            if (XPixel(i) < h) {
                g = i;
                break;
            }
        }
        if (stepMode) {
            return g;
        }
        const int column = XPixel(g);
        // Scans away from the cursor, so of equal peaks in the column the rightmost stays.
        for (int j = g - 1; j >= 0 && j >= low && XPixel(j) >= column; --j) {
            if (values[j] > values[g]) {
                g = j;
            }
        }
    }
    return std::max(std::min(g, high), low);
}

bool SignalWindowDynamic::StepRightByPixels(const double* xValues, int current, int fallback, int count, int pixels,
                                            int& index) const
{
    if (!xValues || count <= 0) {
        return false;
    }
    // A negative current means no cursor yet; the fallback stands in, and if that is negative too,
    // the move lands on sample 0.
    int i = current < 0 ? fallback : current;
    if (i >= count - 1) {
        return false;
    }
    if (i < 0) {
        index = 0;
        return true;
    }
    const int start = XPixel(xValues[i]);
    // Moves at least one sample, then on to the first one the wanted distance away or to the last.
    // With columns 10, 12, 14, 16 and 5 pixels, index 0 goes to 3. The distance is signed, so the
    // x values must map to growing pixels.
    do {
        ++i;
    } while (i < count - 1 && XPixel(xValues[i]) - start < pixels);
    index = i;
    return true;
}

bool SignalWindowDynamic::StepLeftByPixels(const double* xValues, int current, int fallback, int count, int pixels,
                                           int& index) const
{
    if (!xValues || count <= 0) {
        return false;
    }
    int i = current < 0 ? fallback : current;
    if (i <= 0) {
        return false;
    }
    // A position past the data steps onto the last sample rather than being measured from.
    if (i >= count) {
        index = count - 1;
        return true;
    }
    const int start = XPixel(xValues[i]);
    // Tests the sample before i, so on leaving the loop i - 1 is the target. With columns 10, 12,
    // 14, 20 and 5 pixels, index 3 goes to 2.
    while (i > 1 && start - XPixel(xValues[i - 1]) < pixels) {
        --i;
    }
    index = i <= 1 ? 0 : i - 1;
    return true;
}

// ---- SignalWindow2D ----

SignalWindow2D::SignalWindow2D()
{
    m_xAxis.SetRangeMode(RangeFixed);
    m_yAxis.SetRangeMode(RangeData);
}

// A coordinate without a pixel comes out as 0 here, where PixelMapping::Map would report it by
// returning false.
Point SignalWindow2D::ValueToPoint(double x, double y) const { return {XPixel(x), YPixel(y)}; }

}  // namespace k6120
