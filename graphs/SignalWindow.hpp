#pragma once

#include "graphs/Axe.hpp"
#include "graphs/GraphTheme.hpp"
#include "graphs/Pt2Cursor.hpp"
#include "graphs/SeriesTrace.hpp"
#include "platform/gui/Dc.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace gui {
class Graphics;
struct GPen;
}

// The drawing geometry of one area of a graph window: its rectangles (area, text, plot inside the
// axes) and clip regions, the two axes through which values become pixels, and the cursor mapper
// that the last series drawing left behind. A renderer owns no window: every operation draws into
// the context the caller passes (the memory context of a double-buffered graph). Lines follow the
// context's rule: a line from A to B leaves out B; a rectangle covers left..right - 1.
namespace k6120 {

// A table of header information that draws itself (at a corner of the text rectangle).
class ValueTable {
public:
    virtual ~ValueTable() = default;
    virtual bool HasRows() const = 0;
    // Draws with its top-left corner at the point; returns its size.
    virtual gui::Size Draw(gui::Dc& dc, gui::Point topLeft) = 0;
};

// The line of two further values under a fitted value: labels from the text sections.
struct ValueLine {
    std::wstring firstLabel;
    std::wstring secondLabel;
};

// Two rectangles overlap when their projections do on both axes; touching edges count.
bool RectsTouchOrOverlap(const gui::Rect& a, const gui::Rect& b);

class SignalWindow {
public:
    SignalWindow();
    virtual ~SignalWindow();
    SignalWindow(const SignalWindow&) = delete;
    SignalWindow& operator=(const SignalWindow&) = delete;

    // The theme is not owned; none selects the default one.
    void SetTheme(const GraphTheme* theme) { m_theme = theme; }
    const GraphTheme& Theme() const { return m_theme ? *m_theme : DefaultGraphTheme(); }

    // The width left of the plot for the y tick labels.
    virtual int LabelMarginWidth() const;
    virtual bool PointToCursor(gui::Point point, int& index) const;
    virtual bool PointToTraceCursor(gui::Point point, int& index, double& key) const;
    // Shows the line window first..last.
    virtual void SetXRange(int first, int last, bool whole);
    virtual void ZoomAt(int x, int y, double factor, bool zoomX, bool zoomY);
    virtual void PanBy(int x0, int y0, int x1, int y1);
    virtual void BeginPan();

    // Lays the area out: with axes, the plot leaves room for the labels left and below; without,
    // it starts below `lines` header lines.
    virtual void SetArea(const gui::Rect& rect, int lines, bool axes);
    void ClipToPlot(gui::Dc& dc) const;
    void ClearClip(gui::Dc& dc) const;

    void DrawTextLineLeft(gui::Dc& dc, std::wstring_view text, int n) const;
    void DrawTextLineRight(gui::Dc& dc, std::wstring_view text, int n) const;
    void DrawCenteredText(gui::Dc& dc, std::wstring_view text) const;
    void DrawNote(gui::Dc& dc, std::wstring_view title, std::wstring_view suffix) const;
    void DrawXUnitLabel(gui::Dc& dc, std::wstring_view text) const;
    void DrawYUnitLabel(gui::Dc& dc, std::wstring_view text) const;

    // Axis lines with ticks and labels, grids and frame; transparent background, the context's
    // alignment, pen, font and background mode restored.
    void DrawXAxisLine(gui::Dc& dc, const Axe& axis, int row) const;
    void DrawYAxisLine(gui::Dc& dc, const Axe& axis, int column) const;
    void DrawXTickLabels(gui::Dc& dc, const std::vector<Tick>& ticks, int row) const;
    void DrawGridX(gui::Dc& dc, const Axe& axis, const gui::Rect& plot, bool minor) const;
    void DrawGridY(gui::Dc& dc, const Axe& axis, const gui::Rect& plot, bool minor) const;
    void DrawPlotFrame(gui::Dc& dc) const;

    const gui::Rect& AreaRect() const { return m_area; }
    const gui::Rect& TextRect() const { return m_text; }
    const gui::Rect& PlotRect() const { return m_plot; }
    const gui::Region& TextRegion() const { return m_textRegion; }
    const gui::Region& PlotRegion() const { return m_plotRegion; }
    int LineHeight() const { return m_lineHeight; }
    int ValueFontStep() const { return m_valueFontStep; }
    void SetValueFontStep(int step) { m_valueFontStep = step; }
    bool EqualScale() const { return m_equalScale != 0; }
    void SetLabelMargin(bool on) { m_labelMargin = on; }

    void SetPointMapper(std::unique_ptr<Pt2Cursor> mapper) { m_pointMapper = std::move(mapper); }
    void SetTraceMapper(std::unique_ptr<Pt2Cursor2> mapper) { m_traceMapper = std::move(mapper); }
    const Pt2Cursor* PointMapper() const { return m_pointMapper.get(); }
    const Pt2Cursor2* TraceMapper() const { return m_traceMapper.get(); }

    // One current value as large as it fits in the text rectangle, beside a table and above a
    // line of two further values; the font step only shrinks until the next SetArea.
    void DrawValueText(gui::Dc& dc, std::wstring_view value, ValueTable* table, double first, double second,
                       bool hideValues, bool showValues, const ValueLine& labels = {});
    void DrawValueDisplay(gui::Dc& dc, std::wstring_view value, std::wstring_view unit, ValueTable* table,
                          double first, double second, bool hideValues, bool showValues, const ValueLine& labels = {});
    // The fitting loop for one text: from step down to 0, the first whose centred rectangle (widened
    // left by its height) lies inside rect and touches no occupied rectangle; -1 when none.
    bool FitValueFont(gui::Dc& dc, std::wstring_view text, const gui::Rect& rect, const std::vector<gui::Rect>& occupied,
                      gui::Rect& out, int& step) const;

protected:
    // A measuring function over the context's font.
    static TextMeasure MeasureWith(const gui::Dc& dc);

    int m_equalScale = 0;
    gui::Rect m_area;
    gui::Rect m_text;
    gui::Region m_textRegion;
    gui::Rect m_plot;
    gui::Region m_plotRegion;
    int m_lineHeight = 0;
    int m_valueFontStep = 7;
    std::unique_ptr<Pt2Cursor> m_pointMapper;
    std::unique_ptr<Pt2Cursor2> m_traceMapper;
    bool m_labelMargin = true;
    const GraphTheme* m_theme = nullptr;
    // Reused by the series drawings so that drawing allocates nothing once warm.
    mutable std::vector<gui::Point> m_path;
};

// The header lines and title of every graph.
class SignalWindowStatic : public SignalWindow {};

class SignalWindowDynamic : public SignalWindow {
public:
    void ZoomAt(int x, int y, double factor, bool zoomX, bool zoomY) override;
    void PanBy(int x0, int y0, int x1, int y1) override;
    void BeginPan() override;

    Axe& XAxis() { return m_xAxis; }
    Axe& YAxis() { return m_yAxis; }
    const Axe& XAxis() const { return m_xAxis; }
    const Axe& YAxis() const { return m_yAxis; }

    // The axes with their ticks built for this context; the x axis at the plot bottom + 1, the y
    // axis at the plot left - 1.
    void DrawXAxis(gui::Dc& dc, const gui::Rect& plot);
    void DrawYAxis(gui::Dc& dc, const gui::Rect& plot);
    void DrawXAxisDate(gui::Dc& dc, const gui::Rect& plot, platform::FileTime base);
    void DrawXAxisDuration(gui::Dc& dc, const gui::Rect& plot);
    void DrawYAxisDate(gui::Dc& dc, const gui::Rect& plot, platform::FileTime base);
    void DrawXGrid(gui::Dc& dc, const gui::Rect& plot, bool minor) const { DrawGridX(dc, m_xAxis, plot, minor); }
    void DrawYGrid(gui::Dc& dc, const gui::Rect& plot, bool minor) const { DrawGridY(dc, m_yAxis, plot, minor); }

    // The x pixel of a sample index or x value, rounded; 0 for a missing value.
    int XPixel(double x) const;
    int YPixel(double y) const;
    PixelMapping Mapping() const { return {m_xAxis.ValueToPixelTransform(), m_yAxis.ValueToPixelTransform()}; }

    // Cursor keys: the next pixel column's largest sample (or a step of samples).
    int FindPeakRight(const double* values, int low, int high, int cursor, int first, int last, int repeat,
                      bool stepMode, bool accelerate) const;
    int FindPeakLeft(const double* values, int low, int high, int cursor, int first, int last, int repeat,
                     bool stepMode, bool accelerate) const;
    int CursorStep(int range, int repeat, bool accelerate) const;
    bool StepRightByPixels(const double* xValues, int current, int fallback, int count, int pixels, int& index) const;
    bool StepLeftByPixels(const double* xValues, int current, int fallback, int count, int pixels, int& index) const;

    // Overlays drawn after the series: lines, markers, cursor labels, flags.
    void DrawVerticalLine(gui::Dc& dc, double x) const;
    void DrawVerticalLineWithPen(gui::Dc& dc, const gui::Pen& pen, double x) const;
    // Vertical lines at many x values in one batch (period and harmonic marks), each as
    // DrawVerticalLineWithPen draws it.
    void DrawVerticalLines(gui::Dc& dc, const gui::Pen& pen, std::span<const double> xs) const;
    void DrawHorizontalLine(gui::Dc& dc, double y) const;
    void DrawHorizontalLineWithPen(gui::Dc& dc, const gui::Pen& pen, double y) const;
    void DrawCrossLines(gui::Dc& dc, double x, double y1, double y2) const;
    void DrawLevelTick(gui::Dc& dc, const gui::Pen& pen, double y) const;
    void DrawTopTick(gui::Dc& dc, int index) const;
    // The trigger mark: a short vertical line in the pen from the plot top down, at the line.
    void DrawTriggerMark(gui::Dc& dc, const gui::Pen& pen, int line) const;
    void DrawLevelMark(gui::Dc& dc, double x, int xEnd, double y) const;
    void DrawTopRightText(gui::Dc& dc, std::wstring_view text) const;
    void DrawSidebands(gui::Dc& dc, const gui::Pen& pen, double centre, double spacing, int count) const;
    void DrawHarmonicMarker(gui::Dc& dc, double x) const;
    void DrawHarmonicLabel(gui::Dc& dc, double x, std::wstring_view text, bool showValue, bool lowered) const;
    void DrawCursorCross(gui::Dc& dc, const gui::Pen& pen, double x, double y, bool showX, bool showY) const;
    void DrawCursorLabels(gui::Dc& dc, double x, double y, bool showX, bool showY) const;
    // A level (a scale value) drawn in XOR with colour ^ background: twice removes it.
    void DrawXorLevelLine(gui::Dc& dc, double level, gui::COLORREF colour) const;
    void DrawFlagMarks(gui::Dc& dc, const gui::Pen& pen, const std::uint8_t* flags, int first, int last) const;
    void DrawBandCursor(gui::Dc& dc, int band, double level, int xEnd) const;

protected:
    bool InsideXExtent(int pixel) const;
    Axe m_xAxis;
    Axe m_yAxis;
};

class SignalWindow2D : public SignalWindowDynamic {
public:
    SignalWindow2D();
    virtual gui::Point ValueToPoint(double x, double y) const;

    // x-y series.
    void DrawXY(gui::Dc& dc, const gui::Pen& pen, const double* xs, const double* ys, int first, int last);
    void DrawXYFlagged(gui::Dc& dc, const gui::Brush& brush, const gui::Pen& pen, const double* xs, const double* ys,
                       const std::uint8_t* flags, int first, int last);
    void DrawXYMarkers(gui::Dc& dc, const ColourStyle& style, const double* xs, const double* ys, int first, int last,
                       bool markers);
    // Alarm limits of a trend: (value, style) pairs, and the alarm state's brush for a point.
    class TrendClassifier {
    public:
        virtual ~TrendClassifier() = default;
        virtual std::vector<std::pair<double, const ColourStyle*>> Limits() const = 0;
        virtual const gui::Brush& StateBrush(double y, double extra) const = 0;
    };
    void DrawTrend(gui::Dc& dc, const ColourStyle& style, const double* xs, const double* ys, int first, int last,
                   bool markers, const TrendClassifier* classifier, const double* extra);
    void DrawVector(gui::Dc& dc, const gui::Pen& pen, double x, double y) const;
    void DrawCircleMarker(gui::Dc& dc, double x, double y, int radius, const gui::Pen& pen,
                          const gui::Brush& brush) const;
    void DrawExpWindow(gui::Dc& dc, double start, double end, double stop) const;
    void DrawRectWindow(gui::Dc& dc, double start, double end) const;
    // The direction of rotation at an orbit's start: an arrow of the given length in pixels.
    void DrawOrbitArrow(gui::Dc& dc, const double* xs, const double* ys, int n, double low, double high, int length,
                        const gui::Pen& pen) const;
    // A tick at every point flagged in bit 0, pointing away from the value origin (inwards when it
    // would leave the plot).
    void DrawPhaseMarks(gui::Dc& dc, const gui::Pen& pen, const double* xs, const double* ys,
                        const std::uint8_t* flags, int first, int last) const;

protected:
    // The zero level for the measuring windows: y(0), at most the plot bottom.
    int WindowZeroLevel() const;
};

// Labels of an octave axis: text and centre pixel.
struct OctaveLabel {
    std::wstring text;
    int x = 0;
};

class SignalWindowProporcional : public SignalWindow2D {
public:
    SignalWindowProporcional();

    void SetArea(const gui::Rect& rect, int lines, bool axes) override;
    void SetXRange(int first, int last, bool whole) override;
    // Phase angles on y: 0..360 when the user's phase range setting is 1, else -180..180.
    void SetPhaseAxis(int phaseRangeSetting);
    bool BarMode() const { return m_barMode; }

    void DrawSeries(gui::Dc& dc, const gui::Pen& pen, const double* values, int first, int last);
    void DrawEnvelope(gui::Dc& dc, const gui::Pen& pen, const double* values, int first, int last);
    void DrawData(gui::Dc& dc, const gui::Pen& pen, const double* lows, const double* highs, int first, int last);
    void DrawSpikes(gui::Dc& dc, const gui::Pen& pen, const double* values, int first, int last);
    void DrawBarGraph(gui::Dc& dc, const ColourStyle& style, const double* values, int first, int last,
                      const double* marks, const double* peaks);
    // Octave bands with the context's pen and brush.
    void DrawOctaveBars(gui::Dc& dc, const double* values, int first, int last);
    void DrawOctaveBarsFromMap(gui::Dc& dc, const std::map<int, double>& bands, int low, int high, bool rising);
    void DrawOctaveSteps(gui::Dc& dc, const double* values, int first, int last) const;
    void DrawLevelBar(gui::Dc& dc, const gui::Rect& rect, double value) const;
    void DrawLevelLine(gui::Dc& dc, int x0, int x1, double value) const;
    void BuildOctaveLabels(std::vector<OctaveLabel>& labels, gui::Dc& dc, const double* centres, int count, int first,
                           int last, int bandsPerOctave) const;
    void DrawOctaveXAxis(gui::Dc& dc, const std::vector<OctaveLabel>& labels, int end, const OctaveLabel& extra1,
                         const OctaveLabel& extra2) const;
    // Anti-aliased forms; they leave the cursor mapper alone. The mask has a bit per index, 32 a word.
    void DrawSmoothLine(gui::Graphics& graphics, const gui::GPen& pen, const double* values, int first, int last) const;
    void DrawSmoothBars(gui::Graphics& graphics, const gui::GPen& pen, const double* values, const std::uint32_t* mask,
                        int first, int last) const;

private:
    bool m_barMode = false;
};

// A colour map (spectrogram): each trace a row of cells coloured by level in dB, with a colour
// bar and its own dB scale left of the plot. All three axes have fixed ranges.
class SignalWindowFlat : public SignalWindow2D {
public:
    SignalWindowFlat();

    // Sets the colour-bar width to the area's width / 15 and returns it with the colour-bar label
    // margin and the y label margin.
    int LabelMarginWidth() const override;
    // The base layout, then the x axis over the plot's width and the y axis over its height.
    void SetArea(const gui::Rect& rect, int lines, bool axes) override;

    // Rows stacked from the plot bottom upwards in trace order; level -range..0 dB relative to the
    // reference across the palette. Cells are written straight into the picture.
    void DrawColorMap(gui::Dc& dc, const std::vector<TraceRef>& traces, double reference, double range, int first,
                      int last);
    // One cell, x0..x1 and y0..y1 inclusive, in palette colour index (clamped to 0..255).
    void DrawColorCell(gui::Dc& dc, int x0, int x1, int y0, int y1, int index) const;
    void DrawCursorColumn(gui::Dc& dc, int index) const;
    void DrawCursorRow(gui::Dc& dc, double key) const;
    void SetFlatCursor(std::vector<TraceRef> traces, int first, int last);

    Axe& ColourAxis() { return m_colourAxis; }
    int ColourBarWidth() const { return m_colourBarWidth; }
    // The colour bar drawn by the last DrawColorMap.
    const gui::Rect& ColourBar() const { return m_colourBar; }

private:
    void DrawColourBar(gui::Dc& dc, double range);

    mutable int m_colourBarWidth = 0;
    Axe m_colourAxis;
    gui::Rect m_colourBar;
    // Reused per drawing: the x pixel of every sample.
    std::vector<int> m_columns;
};

// The palette index of a value on the colour map: (int)(20·log10(v / reference) × 256 / range + 256),
// 0 for values of 0 or less; not clamped.
int ColourMapIndex(double value, double reference, double range);

// A cascade (waterfall): each trace a filled outline standing at the depth of its key in an
// oblique projection; the front plane is depth 0, the back plane the greatest depth.
class SignalWindow3D : public SignalWindowDynamic {
public:
    SignalWindow3D();

    void SetArea(const gui::Rect& rect, int lines, bool axes) override;
    void ZoomAt(int x, int y, double factor, bool zoomX, bool zoomY) override;

    // Every value maps as if it stood at the key's depth from now on.
    void SetDepth(double key);
    void SetDepthPixel(int depth);
    void ClearClipAndDepth(gui::Dc& dc);
    gui::Point DepthValueToPoint(double x, double y) const { return {XPixel(x), YPixel(y)}; }
    // The depth pixel of a key (rounded); false for a missing key.
    bool DepthPixel(double key, int& depth) const;

    void DrawCascadeFrame(gui::Dc& dc, bool minor) const;
    // Colour 0 fills with the theme's height gradient, any other colour with that colour alone.
    void DrawCascadeTrace(gui::Dc& dc, gui::COLORREF colour, const double* values, int first, int last, double key);
    // The profile across all traces at one x value, drawn in XOR; keys ascend.
    void DrawDepthSlice(gui::Dc& dc, double x, double currentValue, double currentKey, const double* values,
                        const double* keys, int n);
    void DrawDepthSliceStored(gui::Dc& dc, double x, const double* values, const double* keys, int n);
    void SetTraceCursor(std::vector<TraceRef> traces, const double* current, double currentKey, int first, int last);

    const gui::Rect& FrontPlane() const { return m_front; }
    const gui::Rect& BackPlane() const { return m_back; }
    Axe& DepthAxis() { return m_depthAxis; }
    const Axe& DepthAxis() const { return m_depthAxis; }
    double ShiftX() const { return m_fx; }
    double ShiftY() const { return m_fy; }
    // The polygon of the last trace or slice.
    const std::vector<gui::Point>& Polygon() const { return m_polygon; }

private:
    void DepthSlice(gui::Dc& dc, double x, const double* current, double currentKey, const double* values,
                    const double* keys, int n);
    void AddSlicePoint(double x, double y, int depth);

    gui::Rect m_front;
    gui::Rect m_back;
    Axe m_depthAxis;
    double m_fx = 1.0;
    double m_fy = 1.0;
    std::vector<gui::Point> m_polygon;
    std::size_t m_allowed = 0;
    // The gradient of the last trace (every trace at one shift height shares it): drawn once,
    // then copied through each trace's outline.
    gui::Bitmap m_gradient;
    std::array<gui::COLORREF, 7> m_gradientColours{};
};

class SignalWindow3DProporcional : public SignalWindow3D {};

// Orbits, complex values and frequency responses in the plane: one value unit covers the same
// number of pixels on both axes.
class SignalWindowPolar : public SignalWindow2D {
public:
    void SetArea(const gui::Rect& rect, int lines, bool axes) override;
};

// A series around a ring: the radius shows the value (inner circle f for the bottom of the y
// range, outer circle 3f for its top), the angle the position in the signal.
class SignalWindowCircular : public SignalWindow2D {
public:
    SignalWindowCircular();

    void SetArea(const gui::Rect& rect, int lines, bool axes) override;
    // (value, angle in radians counter-clockwise from the right).
    gui::Point ValueToPoint(double value, double angle) const override;

    void DrawCircularGrid(gui::Dc& dc) const;
    void DrawCircularSeries(gui::Dc& dc, const gui::Pen& pen, const double* values, const double* angles, int first,
                            int last);
    void DrawRadialLine(gui::Dc& dc, const gui::Pen& pen, double value, double angle) const;
    void DrawRingMarks(gui::Dc& dc, const gui::Pen& pen, const std::uint8_t* flags, const double* angles, int first,
                       int last) const;

    int InnerRadius() const { return m_inner; }
    int OuterRadius() const { return m_outer; }
    gui::Point Centre() const { return {m_centreX, m_centreY}; }

private:
    int m_inner = 0;
    int m_outer = 0;
    int m_middle = 0;
    int m_centreX = 0;
    int m_centreY = 0;
};

// Complex values against time: a trajectory in depth with polar grid circles.
class SignalWindow3DPolar : public SignalWindow3D {
public:
    SignalWindow3DPolar();

    void SetArea(const gui::Rect& rect, int lines, bool axes) override;
    void DrawPolarGrid3D(gui::Dc& dc, double key);
    void DrawDepthVector(gui::Dc& dc, const gui::Pen& pen, double x, double y, double key);
    void Draw3DTrajectory(gui::Dc& dc, const ColourStyle& style, const double* xs, const double* ys, const double* keys,
                          int first, int last, bool markers);
};

// The largest value font in which the text fits width × height, from step down; none when none fits.
std::optional<gui::Font> PickFittingFont(std::wstring_view text, int width, int height, int step,
                                         const GraphTheme& theme = DefaultGraphTheme());

// The text of an octave band's centre frequency, under the band axis and in the axis notes: for
// an odd number of bands per octave the nearest preferred number, else 3 significant digits (2
// when the text begins with 5 to 9).
std::wstring OctaveLabelText(double centre, int bandsPerOctave);

}  // namespace k6120
