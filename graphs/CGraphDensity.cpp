/*
 * Draws an amplitude histogram as two halves side by side, negative amplitudes on the left and
 * positive on the right, with one cursor running across both. Classes are logarithmic in
 * magnitude, so in the negative half class numbers grow to the left. Recompute and BuildCurves
 * mark the halves as stale, and the next DrawCurves calls Rebuild, which turns counts into
 * percentages, chooses the shown classes and lays out again if a half appeared or vanished. The
 * cursor is a half plus a class number; NormaliseCursor must bring it into the shown range before
 * it is read.
 */
#include "graphs/CGraphDensity.hpp"

#include "buffers/BufferKinds.hpp"
#include "buffers/DataBuffer.hpp"
#include "graphs/Axe.hpp"
#include "graphs/Pt2Cursor.hpp"
#include "graphs/Transform.hpp"
#include "instrument/GraphSettings.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "units/NumberText.hpp"
#include "utils/Logger.hpp"
#include "widgets/GuiMetrics.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

// The amplitude density graph: building the two halves from the histogram, their labels, the
// cursor across both halves and the drawing.
namespace k6120 {

namespace {

widgets::GuiMetrics& DensityMetrics() { return widgets::GetGuiMetrics(); }

// The most significant digits the labels try before equal neighbours are kept.
constexpr int MAX_LABEL_DIGITS = 5;

}  // namespace

// ---- labels -----------------------------------------------------------------------------------------

AxeValuesCreatorForDensity::AxeValuesCreatorForDensity(double classWidth, const DensityBinCounts* classCounts,
                                                       bool isPositive)
    : m_width(classWidth), m_counts(classCounts), m_positive(isPositive)
{
}

// Boundaries are numbered in steps of the class width on a decade scale: with a width of 0.1,
// boundary 0 is 1 and boundary 10 is 10, or -1 and -10 in the negative half.
double AxeValuesCreatorForDensity::BoundaryValue(int boundary) const
{
    const double v = std::pow(10.0, boundary * m_width);
    return m_positive ? v : -v;
}

// Makes one pass over the class boundaries with the current number of digits. It throws when two
// neighbouring boundaries read the same and more digits may still be tried; Create catches that
// and starts the pass again.
void AxeValuesCreatorForDensity::MakeLabels(std::vector<Tick>& ticks, const TextMeasure& measure, const Axe& axis) const
{
    ticks.clear();
    const Transform* toPixel = axis.ValueToPixelTransform();
    if (m_counts == nullptr || toPixel == nullptr) {
        return;
    }
    const double low = std::min(axis.VisibleLow(), axis.VisibleHigh());
    const double high = std::max(axis.VisibleLow(), axis.VisibleHigh());
    // The width of three blanks is the least free space between two labels.
    const int spacing = measure(L"   ").cx;
    std::wstring previousText;
    bool anyMade = false;
    int lastTried = INT_MIN;
    for (const auto& [c, count] : *m_counts) {
        (void)count;
        for (const int b : {c, c + 1}) {
            // Neighbouring classes share a boundary: class 3 gives 3 and 4, class 4 gives 4 and 5,
            // and the second 4 is skipped. Without this it would equal its predecessor and ask for
            // more digits in vain.
            if (b == lastTried) {
                continue;
            }
            lastTried = b;
            if (b < low || b > high) {
                continue;
            }
            std::wstring text = FormatNumber(BoundaryValue(b), m_digits);
            // With two digits 1.12 and 1.14 both read 1.1. The test comes before the one for
            // space, so it also compares with a label that was left out for lack of room. At the
            // digit limit equal texts are accepted.
            if (anyMade && text == previousText && m_digits < MAX_LABEL_DIGITS) {
                throw AxeValuesCreatorForDensityHelper::PrecisionException();
            }
            anyMade = true;
            previousText = text;
            const int pixel = static_cast<int>(std::lround(toPixel->Forward(static_cast<double>(b))));
            if (!ticks.empty()) {
                // In the negative half pixels fall as the boundary number rises, so the difference
                // is turned round to stay positive.
                const int gap = m_positive ? pixel - ticks.back().pixel : ticks.back().pixel - pixel;
                // Labels are centred on their boundaries, hence half of both widths: with 12
                // pixels of spacing and labels of 30 and 40, the boundaries must be at least 47
                // pixels apart.
                if (gap < spacing + measure(ticks.back().text).cx / 2 + measure(text).cx / 2) {
                    continue;
                }
            }
            // Measured before the text is moved into the tick. The last field marks boundary 0,
            // where the magnitude is 1.
            const int width = measure(text).cx;
            ticks.push_back({std::move(text), pixel - width / 2, pixel, b == 0});
        }
    }
}

// The loop ends because MakeLabels throws just below the digit limit and a failed pass adds a
// digit. Labels of the aborted pass do not survive, as MakeLabels clears the list first. The
// digits reached are kept for later calls.
std::vector<Tick>& AxeValuesCreatorForDensity::Create(std::vector<Tick>& result, const TextMeasure& measure,
                                                      const Axe& axis)
{
    for (;;) {
        try {
            MakeLabels(result, measure, axis);
            return result;
        } catch (const AxeValuesCreatorForDensityHelper::PrecisionException&) {
            ++m_digits;
        }
    }
}

// ---- a half -----------------------------------------------------------------------------------------

void WindowForDensity::ResetExtremes()
{
    // Inverted limits, so that the first class met by min and max in Build replaces both.
    lowestSeen = INT_MAX;
    highestSeen = INT_MIN;
}

double WindowForDensity::PercentOf(int c) const
{
    const auto it = percent.find(c);
    return it != percent.end() ? it->second : 0.0;
}

std::int32_t WindowForDensity::CountOf(int c) const
{
    // Null until the first Build.
    if (counts == nullptr) {
        return 0;
    }
    const auto it = counts->find(c);
    return it != counts->end() ? it->second : 0;
}

// The lower bound comes first in both halves. With a width of 0.1, class 0 is 1 … 1.259, and
// -1.259 … -1 in the negative half.
std::pair<double, double> WindowForDensity::Bounds(int c) const
{
    const double lower = std::pow(10.0, c * width);
    const double upper = std::pow(10.0, (c + 1) * width);
    return positive ? std::pair{lower, upper} : std::pair{-upper, -lower};
}

const AxeValuesCreatorForDensity* WindowForDensity::Labels() const
{
    return dynamic_cast<const AxeValuesCreatorForDensity*>(XAxis().Ticks().ValuesCreator());
}

// An empty half keeps the range it had.
void WindowForDensity::ApplyClassRange()
{
    if (IsEmpty()) {
        return;
    }
    // Class i spans i … i + 1; the negative half runs from its last class on the left.
    if (positive) {
        XAxis().SetIndexRange(first, last);
    } else {
        XAxis().SetIndexRange(last, first);
    }
}

// Fills one half from its counts and chooses its shown classes. In terms of classes, first lies
// next to zero amplitude and last at the largest magnitude, so the lower limit of the settings
// sets first in the positive half but last in the negative one, and the upper limit the other way
// round.
void WindowForDensity::Build(const DensityHistogram& histogram, const DensityBinCounts& classCounts, const Ends& ends,
                             std::int64_t totalCount, double& maxPercent, const WindowForDensity& other)
{
    width = LogBinWidth(histogram.base, histogram.bandsPerInterval).Get();
    // Just the address is kept, here and in the label creator below, so the histogram must outlive
    // its use by this half.
    counts = &classCounts;
    total = totalCount;
    percent.clear();
    const bool anyClass = !classCounts.empty();
    const int cmin = anyClass ? classCounts.begin()->first : 0;
    const int cmax = anyClass ? classCounts.rbegin()->first : 0;
    for (const auto& [c, n] : classCounts) {
        // No samples counted: every class reads 0 %, never a division by 0.
        const double p = totalCount > 0 ? static_cast<double>(n) / static_cast<double>(totalCount) * 100.0 : 0.0;
        percent[c] = p;
        // Carried through the calls for both halves, so that the two ordinates can share one
        // scale.
        maxPercent = std::max(maxPercent, p);
    }
    if (anyClass) {
        // The extremes take in one spare class at both ends and grow over successive builds until
        // ResetExtremes: classes 3 … 8 give 2 … 9, and 5 … 10 afterwards widen that to 2 … 11. The
        // comparisons with INT_MIN and INT_MAX keep the spare class from overflowing.
        lowestSeen = std::min(lowestSeen, cmin == INT_MIN ? cmin : cmin - 1);
        highestSeen = std::max(highestSeen, cmax == INT_MAX ? cmax : cmax + 1);
    }
    const auto classOf = [&histogram](double magnitude) -> std::optional<int> { return histogram.ClassOf(magnitude); };
    // Set when a user limit leaves nothing of this half.
    bool none = false;
    int lower = 0;  // the class next to zero amplitude
    int upper = 0;  // the class of the largest magnitude
    // Limits of -2 and 5 show the negative half out to the class of 2 and the positive half out to
    // the class of 5, both starting from the lowest class seen next to zero. A lower limit of 1
    // starts the positive half at the class of 1 and removes the negative half.
    switch (ends.lowerMode) {
    case DensityEndUser:
        if (positive) {
            const auto c = ends.lowerValue > 0.0 ? classOf(ends.lowerValue) : std::nullopt;
            lower = c ? *c : lowestSeen;
        } else {
            const auto c = ends.lowerValue < 0.0 ? classOf(-ends.lowerValue) : std::nullopt;
            none = !c;
            upper = c ? *c : 0;
        }
        break;
    case DensityEndAuto:
        if (positive) {
            lower = other.HasSeen() ? lowestSeen : cmin - 1;
        } else {
            upper = cmax + 1;
        }
        break;
    // The remaining modes use the extremes seen so far, so the range can widen with new data but
    // does not shrink until a reset.
    default:
        if (positive) {
            lower = lowestSeen;
        } else {
            upper = highestSeen;
        }
        break;
    }
    // The mirror image of the switch above: the upper limit is the outer end of the positive half
    // and the inner end of the negative one.
    switch (ends.upperMode) {
    case DensityEndUser:
        if (positive) {
            const auto c = ends.upperValue > 0.0 ? classOf(ends.upperValue) : std::nullopt;
            // An upper limit of 0 or below leaves no positive amplitudes to show.
            none = none || !c;
            upper = c ? *c : 0;
        } else {
            const auto c = ends.upperValue < 0.0 ? classOf(-ends.upperValue) : std::nullopt;
            lower = c ? *c : lowestSeen;
        }
        break;
    case DensityEndAuto:
        if (positive) {
            upper = cmax + 1;
        } else {
            lower = other.HasSeen() ? lowestSeen : cmin - 1;
        }
        break;
    default:
        if (positive) {
            upper = highestSeen;
        } else {
            lower = lowestSeen;
        }
        break;
    }
    // Without any class seen there is nothing to show.
    if (none || !HasSeen() || (!anyClass && ends.lowerMode == DensityEndAuto)) {
        // Equal ends of 0 stand for a half with nothing to show, as Rebuild also sets them for a
        // damaged block.
        first = last = 0;
    } else {
        first = lower;
        last = upper;
    }
    if (!IsEmpty()) {
        ApplyClassRange();
        // A new creator for each build, so the search for enough label digits starts afresh with
        // the new classes.
        XAxis().Ticks().SetValuesCreator(std::make_unique<AxeValuesCreatorForDensity>(width, &classCounts, positive));
    }
}

// ---- the view and the cursor --------------------------------------------------------------------------

void ViewForDensity::SetWindows()
{
    // Empty halves are left out; the others are added from left to right.
    m_renderers.clear();
    if (!negative.IsEmpty()) {
        AddRenderer(&negative);
    }
    if (!positive.IsEmpty()) {
        AddRenderer(&positive);
    }
}

// Brings the cursor back into a shown class after a step, a click or a rebuild. Below the first
// class it crosses zero amplitude and lands on the first class of the other half, whatever the
// size of the step; above the last class it stops. If both halves are empty, current still points
// at an empty one, which the caller has to check.
void ViewForDensity::NormaliseCursor()
{
    WindowForDensity* other = current == &positive ? &negative : &positive;
    if (current->IsEmpty()) {
        current = other;
        cursor = current->first;
        other = current == &positive ? &negative : &positive;
    }
    if (cursor < current->first) {
        // Past zero amplitude into the other half, when it shows anything.
        if (!other->IsEmpty()) {
            current = other;
        }
        cursor = current->first;
    }
    if (cursor > current->last) {
        cursor = current->last;
    }
}

bool ViewForDensity::CanStepRight() const
{
    if (current == &positive) {
        return cursor < positive.last;
    }
    // To the right in the negative half means towards zero, so there is room while classes remain
    // on that side or the positive half shows something.
    return !positive.IsEmpty() || cursor > negative.first;
}

bool ViewForDensity::CanStepLeft() const
{
    if (current == &negative) {
        return cursor < negative.last;
    }
    return !negative.IsEmpty() || cursor > positive.first;
}

void ViewForDensity::StepLeft(int classes)
{
    // Left lowers the class number in the positive half and raises it in the negative one.
    // Overshoot is settled by NormaliseCursor.
    cursor += current == &positive ? -classes : classes;
    NormaliseCursor();
}

void ViewForDensity::StepRight(int classes)
{
    cursor += current == &positive ? classes : -classes;
    NormaliseCursor();
}

void ViewForDensity::ButtonDown(gui::Point point)
{
    for (WindowForDensity* half : {&negative, &positive}) {
        if (half->IsEmpty() || !half->PlotRect().Contains(point) || half->PointMapper() == nullptr) {
            continue;
        }
        int c = 0;
        // A point that does not map to a class leaves the cursor alone and the search goes on with
        // the other half.
        if (half->PointMapper()->Map(point, c)) {
            current = half;
            cursor = c;
            // The cursor is final before onChange runs, because the graph's handler redraws from
            // it.
            NormaliseCursor();
            if (onChange) {
                onChange();
            }
            return;
        }
    }
}

// ---- the graph --------------------------------------------------------------------------------------

CGraphDensity::CGraphDensity()
{
    auto owned = std::make_unique<ViewForDensity>(positiveHalf, negativeHalf);
    // A second, non-owning pointer to the object that view owns, kept for its own type.
    densityView = owned.get();
    // The callback captures this graph, so the view must not outlive it.
    densityView->onChange = [this] { RedrawUnderLock(true, true); };
    view = std::move(owned);
    for (WindowForDensity* half : {&positiveHalf, &negativeHalf}) {
        Axe& y = half->YAxis();
        y.SetScaleKind(AxeMetrics::log);
        y.SetDynamicRange(60.0);
    }
}

CGraphDensity::~CGraphDensity()
{
    // The view belongs to the base class and would otherwise be destroyed after the halves it
    // refers to, so it is released here while they still exist.
    densityView = nullptr;
    view.reset();
}

DataBufferDensity* CGraphDensity::DensityBuffer() const { return dynamic_cast<DataBufferDensity*>(buffer); }

bool CGraphDensity::IsCompatibleWith(CGraph* other)
{
    (void)other;
    return false;
}

bool CGraphDensity::CanCursorRight() { return densityView != nullptr && densityView->CanStepRight(); }
bool CGraphDensity::CanCursorLeft() { return densityView != nullptr && densityView->CanStepLeft(); }
// Zooming and scrolling are off on both axes: the class range follows the limits of the settings
// and the ordinate follows the scale mode.
bool CGraphDensity::CanZoomInX() { return false; }
bool CGraphDensity::CanZoomOutX() { return false; }
bool CGraphDensity::CanZoomInY() { return false; }
bool CGraphDensity::CanZoomOutY() { return false; }
bool CGraphDensity::CanMoveLeftX() { return false; }
bool CGraphDensity::CanMoveRightX() { return false; }
bool CGraphDensity::CanMoveUpY() { return false; }
bool CGraphDensity::CanMoveDownY() { return false; }
// The line limits of the cursor are not used here: its position is a half and a class, kept in
// densityView.
int CGraphDensity::GetCursorMax() { return 0; }
int CGraphDensity::GetCursorMin() { return 0; }
SignalWindow* CGraphDensity::GetCursorRenderer() { return &positiveHalf; }

void CGraphDensity::CursorLeft(int repeatCount)
{
    if (densityView != nullptr) {
        // A held key speeds up: repeat counts 0 … 4 move one class, 5 … 9 two and 10 … 14 three. A
        // negative count is taken as 0.
        densityView->StepLeft(std::max(repeatCount, 0) / 5 + 1);
    }
}

void CGraphDensity::CursorRight(int repeatCount)
{
    if (densityView != nullptr) {
        densityView->StepRight(std::max(repeatCount, 0) / 5 + 1);
    }
}

void CGraphDensity::ZoomInY() {}
void CGraphDensity::ZoomOutY() {}
void CGraphDensity::MoveUpY(int step) { (void)step; }
void CGraphDensity::MoveDownY(int step) { (void)step; }

void CGraphDensity::ApplyXWindow()
{
    // The abscissa runs over the shown classes, not over lines: a line window change leaves it.
    positiveHalf.ApplyClassRange();
}

void CGraphDensity::LayoutPlot(int left, int right, int top, int bottom, int lineHeightPixels)
{
    // Text line 0 above the halves holds the cursor readout and the status message.
    readoutLine = {left, top, right, top + std::max(lineHeightPixels, 0)};
    // Capped at the bottom, so a very low window gives a plot of zero height and not a negative
    // one.
    top = std::min(top + std::max(lineHeightPixels, 0), bottom);
    plotArea = {left, top, right, bottom};
    const gui::Rect none{left, top, left, top};
    if (!positiveHalf.IsEmpty() && !negativeHalf.IsEmpty()) {
        const int middle = left + (right - left) / 2;
        negativeHalf.SetArea({left, top, middle, bottom}, 1, true);
        // Starts one pixel after the middle so that the halves share no column: from 0 to 401 the
        // negative half gets 0 … 200 and the positive half 201 … 401.
        positiveHalf.SetArea({middle + 1, top, right, bottom}, 1, true);
    } else if (!negativeHalf.IsEmpty()) {
        negativeHalf.SetArea(plotArea, 1, true);
        positiveHalf.SetArea(none, 1, true);
    } else {
        // Also the layout while both halves are empty, as before the first data.
        positiveHalf.SetArea(plotArea, 1, true);
        negativeHalf.SetArea(none, 1, true);
    }
}

void CGraphDensity::Recompute()
{
    // Just a mark: the classes are worked out at the next draw, so several changes in between cost
    // one rebuild.
    rebuild = true;
    if (buffer != nullptr && buffer->IsFilled()) {
        BuildStatusMessage();
        BuildAveragingText();
        return;
    }
    averagingText.clear();
    targetCountText.clear();
    readoutText.clear();
    // With the data gone the remembered class range goes too, and the next block starts its own.
    positiveHalf.ResetExtremes();
    negativeHalf.ResetExtremes();
    positiveHalf.YAxis().ResetAutoRange();
    negativeHalf.YAxis().ResetAutoRange();
}

WindowForDensity::Ends CGraphDensity::EndsOf(const GraphSettings& settings)
{
    WindowForDensity::Ends ends;
    ends.lowerMode = settings.xMinMode;
    ends.lowerValue = settings.xMinValue;
    ends.upperMode = settings.xMaxMode;
    ends.upperValue = settings.xMaxValue;
    return ends;
}

void CGraphDensity::BuildCurves()
{
    CGraphDynamic::BuildCurves();
    // The settings hold the ends of the class range as well, so a change to them needs new
    // classes.
    rebuild = true;
    if (buffer == nullptr) {
        return;
    }
    const GraphSettings& graph = buffer->GetMeasSettings().extended;
    for (WindowForDensity* half : {&positiveHalf, &negativeHalf}) {
        Axe& y = half->YAxis();
        // Mode 0 is the full 0 … 100 %, mode 2 is fixed at value7, and other modes follow the
        // data. A value7 of 0 or less is replaced by 100.
        if (graph.scaleMode == 0) {
            y.SetRangeMode(RangeFixed);
            y.SetRange(0.0, 100.0);
        } else {
            y.SetRangeMode(graph.scaleMode == 2 ? RangeFixed : RangeData);
            y.SetRange(0.0, graph.value7 > 0.0 ? graph.value7 : 100.0);
        }
    }
}

void CGraphDensity::Rebuild()
{
    // Cleared before the early return, so an unfilled buffer is not tried again at each draw;
    // Recompute or BuildCurves sets it anew.
    rebuild = false;
    DataBufferDensity* density = DensityBuffer();
    if (density == nullptr || !density->IsFilled()) {
        return;
    }
    // Taken before Build changes the halves, for the comparison that decides on a new layout.
    const bool positiveWasEmpty = positiveHalf.IsEmpty();
    const bool negativeWasEmpty = negativeHalf.IsEmpty();
    DensityHistogram& histogram = density->Distribution();
    const WindowForDensity::Ends ends = EndsOf(buffer->GetMeasSettings().extended);
    double maxPercent = 0.0;
    if (!histogram.HasValidSettings()) {
        // A damaged block: no class width, no classes to draw.
        if (!damageLogged) {
            // Keeps the log to one entry although the block may be rebuilt many times.
            damageLogged = true;
            appLog.WriteFormatted(1, L"CGraphDensity: histogram of point %u has no valid class width (base %d, %d bands)",
                                  buffer->GetPointId(), histogram.base, histogram.bandsPerInterval);
        }
        positiveHalf.first = positiveHalf.last = 0;
        negativeHalf.first = negativeHalf.last = 0;
        positiveHalf.percent.clear();
        negativeHalf.percent.clear();
    } else {
        const std::int64_t n = histogram.TotalCount();
        // Both halves are divided by the same total, so their percentages can be compared: 5
        // samples of 200 are 2.5 % in either half.
        positiveHalf.Build(histogram, histogram.positive, ends, n, maxPercent, negativeHalf);
        negativeHalf.Build(histogram, histogram.negative, ends, n, maxPercent, positiveHalf);
    }
    maxPercent = std::min(maxPercent, 100.0);
    positiveHalf.YAxis().SetDataRange(0.0, maxPercent);
    negativeHalf.YAxis().SetDataRange(0.0, maxPercent);
    if (positiveWasEmpty != positiveHalf.IsEmpty() || negativeWasEmpty != negativeHalf.IsEmpty()) {
        // A half that appears or vanishes changes how the width is shared. LayoutPlot takes the
        // text line off the top again, so it gets the top of the readout line and not that of the
        // plot, which would otherwise move down with each call.
        LayoutPlot(readoutLine.left, readoutLine.right, readoutLine.top, plotArea.bottom, readoutLine.Height());
    }
    positiveHalf.ApplyClassRange();
    negativeHalf.ApplyClassRange();
    // The view lists the non-empty halves, and that may have just changed.
    densityView->SetWindows();
}

void CGraphDensity::DrawHalf(WindowForDensity& half)
{
    gui::MemoryDc& dc = MemoryDc();
    const widgets::GuiMetrics& m = DensityMetrics();
    const gui::Rect plot = half.PlotRect();
    {
        const gui::Font old = dc.Select(*smallFont);
        const gui::COLORREF oldText = dc.SetTextColor(m.Colour(SchemeColour::Axes));
        half.DrawYAxis(dc, plot);
        half.DrawXAxis(dc, plot);
        half.DrawXGrid(dc, plot, globals.graphGrid);
        half.DrawYGrid(dc, plot, globals.graphGrid);
        dc.SetTextColor(oldText);
        dc.Select(old);
    }
    const widgets::ColorSet& colours = curveColours.empty() ? m.signalGeneral : *curveColours.front();
    const gui::Pen oldPen = dc.Select(colours.pen);
    const gui::Brush oldBrush = dc.Select(colours.brush);
    half.ClipToPlot(dc);
    // Percentages exist for classes outside the shown range too; just shown classes that hold
    // samples become bars.
    std::map<int, double> shown;
    for (const auto& [c, p] : half.percent) {
        if (c >= half.first && c <= half.last && half.CountOf(c) > 0) {
            shown[c] = p;
        }
    }
    half.DrawOctaveBarsFromMap(dc, shown, half.first, half.last, half.positive);
    half.ClearClip(dc);
    dc.Select(oldBrush);
    dc.Select(oldPen);
}

void CGraphDensity::DrawCursorReadout()
{
    // A rebuild may have moved or emptied the ranges since the cursor was last set.
    densityView->NormaliseCursor();
    WindowForDensity& half = *densityView->current;
    if (half.IsEmpty()) {
        return;
    }
    const int c = densityView->cursor;
    const double p = half.PercentOf(c);
    gui::MemoryDc& dc = MemoryDc();
    const widgets::GuiMetrics& m = DensityMetrics();
    half.ClipToPlot(dc);
    // Class c spans c … c + 1, so its middle is at c + 0.5.
    half.DrawVerticalLineWithPen(dc, m.graphPens.cursor, c + 0.5);
    // The ordinate is logarithmic and has no place for 0 %, so an empty class gets the vertical
    // line without a marker.
    if (p > 0.0) {
        half.DrawCircleMarker(dc, c + 0.5, p, 3, m.graphPens.cursor, gui::Brush::Hollow());
    }
    half.ClearClip(dc);
    const AxeValuesCreatorForDensity* labels = half.Labels();
    // The class limits are written with as many digits as the axis labels, so that they match the
    // boundaries shown there; 2 is the fallback without a label creator.
    const int digits = labels != nullptr ? labels->Digits() : 2;
    const auto [low, high] = half.Bounds(c);
    wchar_t share[32];
    std::swprintf(share, 32, L"%.1f", p);
    readoutText = L"A=(" + FormatNumber(low, digits) + L", " + FormatNumber(high, digits) + L"); Y=" + share +
                  L"%; n=" + std::to_wstring(half.CountOf(c)) + L"; tot=" + std::to_wstring(half.total);
    const gui::Font old = dc.Select(*smallFont);
    const int oldMode = dc.SetBkMode(gui::TRANSPARENT);
    const gui::COLORREF oldText = dc.SetTextColor(headerTextColour);
    gui::Rect line = readoutLine;
    dc.DrawText(readoutText, line, gui::DT_RIGHT | gui::DT_SINGLELINE | gui::DT_NOPREFIX);
    dc.SetTextColor(oldText);
    dc.SetBkMode(oldMode);
    dc.Select(old);
}

void CGraphDensity::DrawCurves()
{
    if (buffer == nullptr) {
        return;
    }
    // Must come before the halves are drawn, since it decides which of them exist and where they
    // lie.
    if (rebuild) {
        Rebuild();
    }
    for (WindowForDensity* half : {&negativeHalf, &positiveHalf}) {
        if (!half->IsEmpty()) {
            DrawHalf(*half);
        }
    }
    // Emptied at each draw because the place of the status message below depends on whether this
    // draw made a readout.
    readoutText.clear();
    if (buffer->IsFilled() && cursorShown) {
        DrawCursorReadout();
    }
    gui::MemoryDc& dc = MemoryDc();
    const gui::Font old = dc.Select(*smallFont);
    // An opaque background keeps the unit labels legible over whatever is painted beneath them.
    const int oldMode = dc.SetBkMode(gui::OPAQUE);
    const gui::COLORREF oldBack = dc.SetBkColor(DensityMetrics().Colour(SchemeColour::Background));
    bool ordinateLabelled = false;
    for (WindowForDensity* half : {&negativeHalf, &positiveHalf}) {
        if (!half->IsEmpty()) {
            half->DrawXUnitLabel(dc, unitText);
            // One "%" at the left: the right half's top left is where the readout runs.
            if (!ordinateLabelled) {
                half->DrawYUnitLabel(dc, L"%");
                ordinateLabelled = true;
            }
        }
    }
    dc.SetBkColor(oldBack);
    dc.SetBkMode(oldMode);
    dc.Select(old);
    // Readout and status message both sit at the right. Without a readout the status takes its
    // line; otherwise it moves down to the bottom of that line.
    if (readoutText.empty()) {
        DrawStatusAt(readoutLine.right, readoutLine.top);
    } else {
        DrawStatusAt(readoutLine.right, readoutLine.bottom);
    }
}

}  // namespace k6120
