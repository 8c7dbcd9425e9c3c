/*
 * Turns arrays of values into curves, trends, bars, octave spectra and axis labels, drawn through
 * a Dc or, for the smooth variants, through a Graphics object. The axes convert values to pixels;
 * long series then pass through tracing helpers into a sink that collects each run of points and
 * sends it out as one polyline. Many of the drawing methods first install a new point mapper, so
 * the cursor refers to the series drawn last. The index-based ones may also set m_barMode, which
 * decides how a later SetXRange treats its limits. The sinks share the buffer m_path, so only one
 * may be alive at a time.
 */
#include "graphs/SignalWindow.hpp"
#include "widgets/PolylineReducer.hpp"
#include "units/NumberText.hpp"
#include "units/ValueHelpers.hpp"

#include <algorithm>
#include <cmath>

namespace k6120 {

using namespace gui;

namespace {

// Feeds a path to the context as polylines, one per move, in a buffer the renderer keeps.
class DcPathSink final : public PathSink {
public:
    // The buffer is borrowed and emptied here, so it must outlive the sink and must not hold
    // points that are still needed.
    DcPathSink(Dc& dc, std::vector<Point>& buffer) : m_dc(dc), m_points(buffer) { m_points.clear(); }
    // The last run has no MoveTo after it, so it reaches the context only when the sink is
    // destroyed.
    ~DcPathSink() override { Flush(); }
    DcPathSink(const DcPathSink&) = delete;
    DcPathSink& operator=(const DcPathSink&) = delete;

    void MoveTo(Point p) override
    {
        Flush();
        m_points.push_back(p);
    }
    void LineTo(Point p) override { m_points.push_back(p); }
    // A run of one point draws nothing, but it still moves the context's current position there,
    // as does the end of a longer run.
    void Flush()
    {
        if (m_points.size() >= 2) {
            m_dc.Polyline(m_points);
        }
        if (!m_points.empty()) {
            m_dc.MoveTo(m_points.back());
        }
        m_points.clear();
    }

private:
    Dc& m_dc;
    std::vector<Point>& m_points;
};

// Selects a pen (and brush) for the scope of a drawing.
class PenScope {
public:
    // The brush is read although it is not changed, because the destructor restores both objects
    // whichever constructor was used.
    PenScope(Dc& dc, const Pen& pen) : m_dc(dc), m_pen(dc.Select(pen)), m_brush(dc.GetBrush()) {}
    PenScope(Dc& dc, const Pen& pen, const Brush& brush) : m_dc(dc), m_pen(dc.Select(pen)), m_brush(dc.Select(brush)) {}
    ~PenScope()
    {
        m_dc.Select(m_pen);
        m_dc.Select(m_brush);
    }
    PenScope(const PenScope&) = delete;
    PenScope& operator=(const PenScope&) = delete;

private:
    Dc& m_dc;
    Pen m_pen;
    Brush m_brush;
};

void Circle(Dc& dc, Point c, int r) { dc.Ellipse({c.x - r, c.y - r, c.x + r + 1, c.y + r + 1}); }

// 3 significant digits, or 2 when the first digit is 5 or more.
std::wstring FormatSignificant3(double x)
{
    const double a = std::fabs(x);
    int digits = 3;
    // Zero has no logarithm, so it skips the test and keeps 3 digits.
    if (a > 0) {
        // Scales the value to the range 1 to 10 to get at its first digit: 630 gives 6.3 and so 2
        // digits, 125 gives 1.25 and keeps 3.
        const double lead = a / std::pow(10.0, std::floor(std::log10(a)));
        if (lead >= 5.0) {
            digits = 2;
        }
    }
    return FormatSignificant(x, digits);
}

}  // namespace

// An odd number of bands per octave gets the rounded nominal value from NiceR80, an even number
// gets the centre itself cut to 2 or 3 significant digits.
std::wstring OctaveLabelText(double centre, int bandsPerOctave)
{
    if (bandsPerOctave % 2 != 0) {
        return FormatFourDecimalsText(NiceR80(centre, bandsPerOctave));
    }
    return FormatSignificant3(centre);
}

// ---- x-y series ----

void SignalWindow2D::DrawXY(Dc& dc, const Pen& pen, const double* xs, const double* ys, int first, int last)
{
    // The mapper is replaced before the arguments are checked, so the cursor lets go of the former
    // series even when nothing is drawn. The other x-y series methods keep the same order.
    SetPointMapper(std::make_unique<Pt2Cursor2D>(*this, xs, ys, first, last));
    if (!xs || !ys || last < first) {
        return;
    }
    PenScope scope(dc, pen);
    // Declared after the scope on purpose: the sink is destroyed first and flushes its points
    // while the pen is still selected.
    DcPathSink sink(dc, m_path);
    Point previous = ValueToPoint(xs[first], ys[first]);
    sink.MoveTo(previous);
    for (int i = first + 1; i <= last; ++i) {
        const Point p = ValueToPoint(xs[i], ys[i]);
        // Successive values that land on the same pixel add nothing to the line, so they are
        // dropped to keep the polyline short.
        if (!(p == previous)) {
            sink.LineTo(p);
            previous = p;
        }
    }
}

// Joins only the flagged points, each with a circle, by straight lines. The unflagged points in
// between are not drawn, but they still update the position that a later missing coordinate falls
// back on.
void SignalWindow2D::DrawXYFlagged(Dc& dc, const Brush& brush, const Pen& pen, const double* xs, const double* ys,
                                   const std::uint8_t* flags, int first, int last)
{
    SetPointMapper(std::make_unique<Pt2Cursor2D>(*this, xs, ys, first, last));
    if (!xs || !ys || !flags || last < first) {
        return;
    }
    PenScope scope(dc, pen, brush);
    int i = first;
    // Points before the first flagged one are passed over entirely; their coordinates are not used
    // as a fallback.
    while (i <= last && flags[i] == 0) {
        ++i;
    }
    if (i > last) {
        return;
    }
    // There is no earlier position to fall back on here, so a missing x starts at the left edge of
    // the plot and a missing y at its bottom.
    Point p{IsDrawable(xs[i]) ? XPixel(xs[i]) : m_plot.left, IsDrawable(ys[i]) ? YPixel(ys[i]) : m_plot.bottom};
    dc.MoveTo(p);
    Circle(dc, p, 5);
    dc.MoveTo(p);
    for (++i; i <= last; ++i) {
        // A missing coordinate keeps its last pixel. With y values 5, 7, missing and flags 1, 0,
        // 1, the third point is drawn at the height of 7, although the second was never shown.
        if (IsDrawable(xs[i])) {
            p.x = XPixel(xs[i]);
        }
        if (IsDrawable(ys[i])) {
            p.y = YPixel(ys[i]);
        }
        if (flags[i] != 0) {
            dc.LineTo(p);
            Circle(dc, p, 5);
            dc.MoveTo(p);
        }
    }
}

void SignalWindow2D::DrawXYMarkers(Dc& dc, const ColourStyle& style, const double* xs, const double* ys, int first,
                                   int last, bool markers)
{
    SetPointMapper(std::make_unique<Pt2Cursor2D>(*this, xs, ys, first, last));
    if (!xs || !ys || last < first) {
        return;
    }
    PenScope scope(dc, style.pen, style.brush);
    const int extent = std::abs(m_xAxis.HighEndPixel() - m_xAxis.LowEndPixel());
    // Circles are left out once the points get closer than about two pixels on average: an axis of
    // 800 pixels shows them for index spans below 400.
    const bool circles = markers && last - first < extent / 2;
    bool inRun = false;
    for (int i = first; i <= last; ++i) {
        // Written as a negated "less than" so that NaN, for which every comparison is false, also
        // ends the run.
        if (!(xs[i] < DBL_MAX && ys[i] < DBL_MAX)) {
            inRun = false;
            continue;
        }
        const Point p = ValueToPoint(xs[i], ys[i]);
        // The first point of a run gets its circle even without markers; otherwise a single value
        // between two gaps would be invisible.
        if (!inRun) {
            Circle(dc, p, 3);
            inRun = true;
        } else {
            dc.LineTo(p);
            if (circles) {
                Circle(dc, p, 3);
            }
        }
        dc.MoveTo(p);
    }
}

// Draws in layers: limit lines first, then the curve, then the circles on top. The pen and brush
// are put back by hand at the end, so a return added after they are saved has to restore them too.
void SignalWindow2D::DrawTrend(Dc& dc, const ColourStyle& style, const double* xs, const double* ys, int first,
                               int last, bool markers, const TrendClassifier* classifier, const double* extra)
{
    SetPointMapper(std::make_unique<Pt2Cursor2D>(*this, xs, ys, first, last));
    if (!xs || !ys || last < first) {
        return;
    }
    const Pen oldPen = dc.GetPen();
    const Brush oldBrush = dc.GetBrush();
    if (classifier) {
        for (const auto& [value, limitStyle] : classifier->Limits()) {
            if (!limitStyle || !IsDrawable(value)) {
                continue;
            }
            dc.Select(limitStyle->pen);
            const int y = YPixel(value);
            dc.MoveTo({m_plot.left, y});
            dc.LineTo({m_plot.right, y});
        }
    }
    dc.Select(style.pen);
    dc.Select(style.brush);
    const PixelMapping map = Mapping();
    const auto pointOf = [&](int i, Point& p) { return map.Map(xs[i], ys[i], p); };
    const int width = m_plot.Width();
    // With more points than pixel columns, such as 1000 points on 600 pixels, only the run starts
    // reported by TraceRuns get a small circle. Otherwise each point can have its own.
    if (last - first + 1 > width) {
        // The starts are collected during tracing and drawn later, because the curve appears only
        // when the sink's block ends; circles drawn at once would lie under it.
        std::vector<Point> starts;
        {
            DcPathSink sink(dc, m_path);
            TraceRuns(sink, pointOf, first, last, true, [&](int, Point p) { starts.push_back(p); });
        }
        for (const Point& p : starts) {
            Circle(dc, p, 3);
        }
    } else {
        {
            DcPathSink sink(dc, m_path);
            TraceRuns(sink, pointOf, first, last, false);
        }
        bool firstValid = true;
        Point p;
        for (int i = first; i <= last; ++i) {
            if (!pointOf(i, p)) {
                continue;
            }
            // Without markers only the first valid point of the whole range is circled, not the
            // first one of every run.
            if (firstValid || markers) {
                // StateBrush receives DBL_MAX as its second value when there is no extra series.
                dc.Select(classifier ? classifier->StateBrush(ys[i], extra ? extra[i] : DBL_MAX) : style.brush);
                Circle(dc, p, 5);
            }
            firstValid = false;
        }
    }
    dc.Select(oldPen);
    dc.Select(oldBrush);
}

void SignalWindow2D::DrawVector(Dc& dc, const Pen& pen, double x, double y) const
{
    // Draws nothing if either component is missing; otherwise the line runs from the value origin
    // (0, 0) to the point.
    if (x >= DBL_MAX || y >= DBL_MAX) {
        return;
    }
    PenScope scope(dc, pen);
    dc.MoveTo(ValueToPoint(0, 0));
    dc.LineTo(ValueToPoint(x, y));
}

void SignalWindow2D::DrawCircleMarker(Dc& dc, double x, double y, int radius, const Pen& pen, const Brush& brush) const
{
    PenScope scope(dc, pen, brush);
    Circle(dc, ValueToPoint(x, y), radius);
}

// Pixel rows count downwards, so the minimum keeps the zero level from falling below the plot:
// with zero at row 350 and the bottom at 300, the result is 300.
int SignalWindow2D::WindowZeroLevel() const { return std::min(YPixel(0), m_plot.bottom); }

// Draws a vertical rise at start and then an exponential decay, one line segment per pixel column
// up to stop. The rise takes 80 % of the space above the zero level: zero at 300 and the plot top
// at 50 give a height of 200 and a peak at row 100.
void SignalWindow2D::DrawExpWindow(Dc& dc, double start, double end, double stop) const
{
    PenScope scope(dc, Theme().framePen);
    const int zero = WindowZeroLevel();
    const int height = static_cast<int>(0.8 * (zero - m_plot.top));
    const int top = zero - height;
    const int xs = XPixel(start), xe = XPixel(end), xStop = XPixel(stop);
    dc.MoveTo({xs, zero});
    dc.LineTo({xs, top});
    if (top >= zero || top <= 0) {
        return;
    }
    // Per pixel the height decays to 5 % over the pixels start..end.
    const double factor = ExponentialAveragingFactor(xe - xs);
    // The height stays a double and only the drawn row is rounded. Rounding h itself would add up
    // over the columns and bend the curve.
    double h = height;
    for (int x = xs + 1; x <= xStop; ++x) {
        h *= factor;
        dc.LineTo({x, zero - static_cast<int>(std::lround(h))});
    }
}

void SignalWindow2D::DrawRectWindow(Dc& dc, double start, double end) const
{
    PenScope scope(dc, Theme().framePen);
    const int zero = WindowZeroLevel();
    const int top = zero - static_cast<int>(0.8 * (zero - m_plot.top));
    const int xs = XPixel(start), xe = XPixel(end);
    // The first corner is repeated at the end because a polyline does not close itself.
    const Point box[] = {{xs, zero}, {xs, top}, {xe, top}, {xe, zero}, {xs, zero}};
    dc.Polyline(box);
}

// ---- index series ----

SignalWindowProporcional::SignalWindowProporcional() = default;

void SignalWindowProporcional::SetArea(const Rect& rect, int lines, bool axes)
{
    SignalWindow::SetArea(rect, lines, axes);
    // Extents are given as low end, then high end. The y axis runs from bottom to top because rows
    // count downwards while values grow upwards.
    m_xAxis.SetPixelExtent(m_plot.left, m_plot.right);
    m_yAxis.SetPixelExtent(m_plot.bottom, m_plot.top);
}

// The meaning of the limits depends on m_barMode, which the drawing methods below set: band
// indices after octave bars, plain axis values after the other kinds. In bar mode the whole
// argument has no effect.
void SignalWindowProporcional::SetXRange(int first, int last, bool whole)
{
    if (m_barMode) {
        m_xAxis.SetIndexRange(first, last);
        return;
    }
    m_xAxis.SetFixedTopRoundUp(whole);
    m_xAxis.SetRange(first, last);
}

// Setting 1 selects 0 to 360 degrees; every other setting selects -180 to 180.
void SignalWindowProporcional::SetPhaseAxis(int phaseRangeSetting)
{
    m_yAxis.SetTickStyle(TicksDegrees);
    m_yAxis.SetPhase(phaseRangeSetting == 1);
    m_yAxis.SetRangeMode(RangeFixed);
    if (phaseRangeSetting == 1) {
        m_yAxis.SetRange(0, 360);
    } else {
        m_yAxis.SetRange(-180, 180);
    }
}

// Clears m_barMode, so the next SetXRange sets a value range, then lets TraceSeries feed the sink.
// The plot width is passed along so that the tracing can take the number of pixel columns into
// account.
void SignalWindowProporcional::DrawSeries(Dc& dc, const Pen& pen, const double* values, int first, int last)
{
    m_barMode = false;
    SetPointMapper(std::make_unique<Pt2Cursor1D>(*this, values, first, last));
    PenScope scope(dc, pen);
    DcPathSink sink(dc, m_path);
    TraceSeries(sink, Mapping(), values, first, last, m_plot.Width());
}

void SignalWindowProporcional::DrawEnvelope(Dc& dc, const Pen& pen, const double* values, int first, int last)
{
    m_barMode = false;
    SetPointMapper(std::make_unique<Pt2Cursor1D>(*this, values, first, last));
    PenScope scope(dc, pen);
    DcPathSink sink(dc, m_path);
    TraceEnvelope(sink, Mapping(), values, first, last);
}

// The cursor mapper gets only the x axis here, not a value array, as the band has two values per
// index.
void SignalWindowProporcional::DrawData(Dc& dc, const Pen& pen, const double* lows, const double* highs, int first,
                                        int last)
{
    m_barMode = false;
    SetPointMapper(std::make_unique<Pt2CursorProporcional>(m_xAxis));
    PenScope scope(dc, pen);
    DcPathSink sink(dc, m_path);
    TraceBand(sink, Mapping(), lows, highs, first, last, m_plot.Width());
}

void SignalWindowProporcional::DrawSpikes(Dc& dc, const Pen& pen, const double* values, int first, int last)
{
    m_barMode = false;
    SetPointMapper(std::make_unique<Pt2Cursor1D>(*this, values, first, last));
    PenScope scope(dc, pen);
    DcPathSink sink(dc, m_path);
    TraceSpikes(sink, Mapping(), values, first, last, m_plot.Width(), m_plot.bottom);
}

// Draws one bar per index from the zero level to the value, with optional marks and peaks as short
// lines two pixels thick. The marks and peaks arrays are indexed like values, by i and not from
// first.
void SignalWindowProporcional::DrawBarGraph(Dc& dc, const ColourStyle& style, const double* values, int first,
                                            int last, const double* marks, const double* peaks)
{
    m_barMode = false;
    SetPointMapper(std::make_unique<Pt2Cursor1D>(*this, values, first, last));
    if (!values || last < first) {
        return;
    }
    PenScope scope(dc, style.pen, style.brush);
    const GraphTheme& theme = Theme();
    // This is half the bar width: a plot of 800 pixels gives w = 10 and bars 20 pixels wide.
    const int w = m_plot.Width() / 80;
    const int g = YPixel(0);
    // Without any series style in the theme, marks and peaks use the pen of the bars.
    const Pen& markPen = theme.seriesStyles.empty() ? style.pen : theme.seriesStyles[0].pen;
    for (int i = first; i <= last; ++i) {
        const int x = XPixel(i == 0 ? 0.5 : i);
        const double v = values[i];
        if (v >= DBL_MAX) {
            // A missing value: an X on the zero level (kept above the plot bottom).
            const int h = w / 2;
            // With w = 10, h = 5 and the bottom at 300, a zero level at 300 is beyond 295, so the
            // X is centred on row 290 and spans 285 to 295.
            const int cy = g > m_plot.bottom - h ? m_plot.bottom - w : g;
            dc.Select(theme.missingValuePen);
            dc.MoveTo({x - h, cy - h});
            dc.LineTo({x + h, cy + h});
            dc.MoveTo({x - h, cy + h});
            dc.LineTo({x + h, cy - h});
            dc.Select(style.pen);
            continue;
        }
        const int y = YPixel(v);
        // The minimum and maximum let bars go up or down from zero. The extra row keeps a value
        // exactly on the zero level visible as one line.
        dc.FillRect({x - w, std::min(g, y), x + w, std::max(g, y) + 1}, style.brush);
        dc.Select(markPen);
        if (marks && marks[i] < DBL_MAX) {
            const int ym = YPixel(marks[i]);
            // A mark on the same row as the value is not drawn, since it would coincide with the
            // end of the bar.
            if (ym != y) {
                for (int row = ym; row < ym + 2; ++row) {
                    // LineTo leaves out its end pixel, so the line covers x - w + 1 to x + w - 1
                    // and stays inside the bar.
                    dc.MoveTo({x - w + 1, row});
                    dc.LineTo({x + w, row});
                }
            }
        }
        if (peaks && peaks[i] < DBL_MAX) {
            const int yp = YPixel(peaks[i]);
            for (int row = yp - 1; row <= yp; ++row) {
                dc.MoveTo({x - w + 1, row});
                dc.LineTo({x + w, row});
            }
        }
        dc.Select(style.pen);
    }
}

// Sets m_barMode, so a later SetXRange takes band indices. No pen or brush is selected here; the
// bars use those the caller has put into the context.
void SignalWindowProporcional::DrawOctaveBars(Dc& dc, const double* values, int first, int last)
{
    m_barMode = true;
    SetPointMapper(std::make_unique<Pt2CursorOctBars>(m_xAxis));
    if (!values) {
        return;
    }
    for (int i = first; i <= last; ++i) {
        if (!IsDrawable(values[i])) {
            continue;
        }
        const int left = XPixel(i);
        int right = XPixel(i + 1);
        // Bars wider than 9 pixels give up one for a gap: 100 to 110 becomes 100 to 109. Narrower
        // bars keep their full width.
        if (right - left > 9) {
            --right;
        }
        // Rectangle excludes its bottom edge, so + 1 puts the lower outline on the last row of the
        // plot.
        dc.Rectangle({left, YPixel(values[i]), right, m_plot.bottom + 1});
    }
}

void SignalWindowProporcional::DrawOctaveBarsFromMap(Dc& dc, const std::map<int, double>& bands, int low, int high,
                                                     bool rising)
{
    m_barMode = true;
    SetPointMapper(std::make_unique<Pt2CursorOctBars>(m_xAxis));
    // The map is sorted by band, so the walk starts at the first band not below low. Bands absent
    // from the map simply leave a gap.
    for (auto it = bands.lower_bound(low); it != bands.end() && it->first <= high; ++it) {
        if (!IsDrawable(it->second)) {
            continue;
        }
        const int left = XPixel(it->first);
        const int next = XPixel(it->first + 1);
        // For a rising axis, 100 and 110 give a right edge of 109; for a falling one, 110 and 100
        // give 101. The outer max and min keep the edges at least one pixel apart when
        // neighbouring bands share a pixel or nearly do.
        const int right = rising ? std::max(next - 1, left + 1) : std::min(left - 1, next + 1);
        // At least 3 pixels of bar, whatever the value.
        const int top = std::min(YPixel(it->second), m_plot.bottom - 2);
        dc.Rectangle({std::min(left, right), top, std::max(left, right), m_plot.bottom + 1});
    }
}

// Draws a horizontal line per band with no risers between them, using the pen already selected by
// the caller.
void SignalWindowProporcional::DrawOctaveSteps(Dc& dc, const double* values, int first, int last) const
{
    if (!values || last < first) {
        return;
    }
    int start = XPixel(first);
    for (int i = first; i <= last; ++i) {
        int end = XPixel(i + 1) - 1;
        if (end <= start) {
            end = start + 1;  // a single pixel is drawn two pixels long
        }
        if (IsDrawable(values[i])) {
            const int y = YPixel(values[i]);
            dc.MoveTo({start, y});
            dc.LineTo({end + 1, y});
        }
        // Each step begins just after the previous one, so widened steps do not overlap. This also
        // happens for a missing value, which therefore leaves a gap of its own width.
        start = end + 1;
    }
}

void SignalWindowProporcional::DrawLevelBar(Dc& dc, const Rect& rect, double value) const
{
    if (!IsDrawable(value)) {
        return;
    }
    dc.Rectangle({rect.left, YPixel(value), rect.right, m_plot.bottom + 1});
}

void SignalWindowProporcional::DrawLevelLine(Dc& dc, int x0, int x1, double value) const
{
    if (!IsDrawable(value)) {
        return;
    }
    const int y = YPixel(value);
    dc.MoveTo({x0, y});
    // The end pixel is not drawn, so x1 + 1 is needed to reach x1. With equal ends the line is
    // made two pixels long.
    dc.LineTo({x0 == x1 ? x0 + 2 : x1 + 1, y});
}

// Chooses which bands get a label so that the texts do not overlap and the band nearest 1000 Hz
// stays in the pattern. The centres must be in ascending order for the binary search. The list
// comes back empty if there are no centres or no step fits.
void SignalWindowProporcional::BuildOctaveLabels(std::vector<OctaveLabel>& labels, Dc& dc, const double* centres,
                                                 int count, int first, int last, int bandsPerOctave) const
{
    labels.clear();
    if (!centres || count <= 0) {
        return;
    }
    const Font old = dc.Select(Theme().graphFont);
    const int extent = std::abs(m_xAxis.HighEndPixel() - m_xAxis.LowEndPixel());
    // A rough count of how many three-digit labels fit on the axis, used for the first step. The
    // lower bound of 1 avoids a division by zero.
    const int n = extent / std::max(dc.TextExtent(L"888").cx, 1);
    if (n <= 0) {
        dc.Select(old);
        return;
    }
    // The 1000 Hz band: exact, else the nearer neighbour (the lower on a tie).
    const double* hit = std::lower_bound(centres, centres + count, 1000.0);
    int anchor = static_cast<int>(hit - centres);
    // All centres lie below 1000 Hz, so the highest band takes the role of the anchor.
    if (anchor >= count) {
        anchor = count - 1;
    } else if (anchor > 0 && *hit != 1000.0 && 1000.0 - centres[anchor - 1] <= *hit - 1000.0) {
        --anchor;
    }
    // Moves a label from the left edge of its band to the middle: bands 21 pixels apart give 10.
    // The spacing of the first two bands is used for all.
    const int halfBand = (XPixel(1) - XPixel(0) - 1) / 2;
    last = std::min(last, count - 1);
    // Raise the step until every step-th band fits without overlap; give up once the step
    // reaches the band count.
    for (int step = DoublingCount(count / n, bandsPerOctave); step < count; step = DoublingCount(step, bandsPerOctave)) {
        // Drops the labels already gathered by a smaller step that ended in an overlap.
        labels.clear();
        // Finds the first band from first on that is a whole number of steps from the anchor. The
        // second modulo keeps the offset from being negative: anchor 2, first 4 and step 3 give
        // -2, then 1, so start is 5.
        const int start = step == 1 ? first : first + (((anchor - first) % step) + step) % step;
        int previousRight = m_text.left;
        bool overlap = false;
        for (int band = start; band <= last; band += step) {
            OctaveLabel label{OctaveLabelText(centres[band], bandsPerOctave), XPixel(band) + halfBand};
            const int width = dc.TextExtent(label.text).cx;
            const int left = label.x - width / 2;
            // For the first label this compares with the left text edge, so a label sticking out
            // there also forces a larger step.
            if (left < previousRight) {
                overlap = true;
                break;
            }
            previousRight = left + width;
            // A label past the right edge is only left out; it does not count as an overlap.
            if (previousRight <= m_text.right + 1) {
                labels.push_back(std::move(label));
            }
        }
        if (!overlap) {
            dc.Select(old);
            return;
        }
    }
    // The last step tried may have left some labels behind, and a partial set must not be
    // returned.
    labels.clear();
    dc.Select(old);
}

// Draws the axis line, then a tick and a centred text for each label. An extra label with x of 0
// or less counts as unused.
void SignalWindowProporcional::DrawOctaveXAxis(Dc& dc, const std::vector<OctaveLabel>& labels, int end,
                                               const OctaveLabel& extra1, const OctaveLabel& extra2) const
{
    const Font oldFont = dc.Select(Theme().graphFont);
    const Pen oldPen = dc.Select(Theme().axisPen);
    const UINT oldAlign = dc.SetTextAlign(TA_CENTER | TA_TOP);
    const int oldMode = dc.SetBkMode(TRANSPARENT);
    const int row = m_plot.bottom + 1;
    dc.MoveTo({m_xAxis.PixelShift() + m_xAxis.LowEndPixel() - 2, row});
    dc.LineTo({end, row});
    const auto put = [&](const OctaveLabel& label) {
        dc.MoveTo({label.x, row});
        // The tick covers the five rows from row to row + 4, since the end pixel is left out, and
        // the text begins right below it.
        dc.LineTo({label.x, row + 5});
        dc.TextOut(label.x, row + 5, label.text);
    };
    for (const OctaveLabel& label : labels) {
        put(label);
    }
    for (const OctaveLabel* extra : {&extra1, &extra2}) {
        if (extra->x > 0) {
            put(*extra);
        }
    }
    dc.SetBkMode(oldMode);
    dc.SetTextAlign(oldAlign);
    dc.Select(oldPen);
    dc.Select(oldFont);
}

void SignalWindowProporcional::DrawSmoothLine(Graphics& graphics, const GPen& pen, const double* values, int first,
                                              int last) const
{
    if (!values || last < first) {
        return;
    }
    widgets::GdipPolylineAccumulator acc(graphics, pen);
    const PixelMapping map = Mapping();
    Point p;
    for (int i = first; i <= last; ++i) {
        if (!map.Map(i, values[i], p)) {
            // Ends the current polyline at a value that cannot be mapped, so that the line is not
            // drawn across the gap.
            acc.Flush();
            continue;
        }
        acc.Add(p.x, p.y);
    }
    acc.Flush();
}

void SignalWindowProporcional::DrawSmoothBars(Graphics& graphics, const GPen& pen, const double* values,
                                              const std::uint32_t* mask, int first, int last) const
{
    if (!values || last < first) {
        return;
    }
    widgets::GdipColumnAccumulator acc(graphics, pen, m_plot.bottom);
    const PixelMapping map = Mapping();
    Point p;
    for (int i = first; i <= last; ++i) {
        // A set bit hides the column. The mask is addressed by the absolute index, not from first:
        // index 37 is bit 5 of word 1.
        if (mask && (mask[i / 32] >> (i % 32)) & 1u) {
            continue;
        }
        if (map.Map(i, values[i], p)) {
            acc.Add(p.x, p.y);
        }
    }
    // Draws what is still collected; without it the last columns would be lost.
    acc.Flush();
}

}  // namespace k6120
