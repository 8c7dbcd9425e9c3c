/*
 * Draws an octave spectrum as one bar per band, followed by an overall bar and, for some settings,
 * a weighted bar, with lines for the highest levels so far. ReadBuffer works out the bands,
 * BuildCurves restarts the held levels and sets up the Y axis, Recompute gives that axis its data
 * range, and DrawCurves updates the held levels and paints. One cursor index runs over all bars:
 * the bands first, then overall at bandCount, then weighted. The buffer keeps that position as a
 * mode and a frequency, so it can be found again when the bands change.
 */
#include "graphs/CGraphOctave.hpp"

#include "analysis/OctaveFilterBank.hpp"
#include "buffers/BufferKinds.hpp"
#include "buffers/DataBuffer.hpp"
#include "graphs/GraphHistoryState.hpp"
#include "graphs/ViewDynamics.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "processors/DataProcessorOctave.hpp"
#include "settings/DataCellTypeParam.hpp"
#include "settings/DerivedTiming.hpp"
#include "units/ValueTexts.hpp"
#include "widgets/GdiResourceSet.hpp"
#include "widgets/GuiMetrics.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace k6120 {

namespace {

widgets::GuiMetrics& OctaveMetrics() { return widgets::GetGuiMetrics(); }

// Stands for "no level yet". std::max replaces it with the first real level, and OctaveDrawable
// rejects it because it is beyond the float range.
constexpr double LOWEST = -DBL_MAX;

// Settings without a range count as range 0.
std::int32_t RangeOf(const DataCellTypeParam& settings)
{
    const OctRanges* range = settings.GetOctRangeConst();
    return range != nullptr ? *range : 0;
}

std::int32_t WeightingOf(const DataCellTypeParam& settings)
{
    const OctWeightings* weighting = settings.GetOctWeightingConst();
    return weighting != nullptr ? *weighting : 0;
}

// Rejects NaN, infinities and LOWEST, so these neither reach the held levels nor get a cursor bar.
bool OctaveDrawable(double v) { return std::isfinite(v) && std::fabs(v) < static_cast<double>(FLT_MAX); }

}  // namespace

// ---- pure helpers ---------------------------------------------------------------------------------

OctaveBarLayout LayOutOctaveBars(int windowWidth, int left, int right, int top, int bottom, int headerHeight,
                                 bool weighted)
{
    // Places the bars from the right edge inwards. For a window 700 wide with right = 690 and a
    // weighted bar, the bars are 20 wide: weighted 667 to 687, overall 642 to 662, bands up to
    // 639. Without the weighted bar, overall moves to 667 to 687 and the bands end at 664.
    OctaveBarLayout l;
    l.header = {left, top, right, top + headerHeight};
    // Never thinner than 10 pixels, which applies to windows up to 350 wide.
    l.barWidth = std::max(windowWidth / 35, 10);
    int end = right;
    if (weighted) {
        l.weightedRight = right - 3;
        l.weightedLeft = l.weightedRight - l.barWidth;
        end = l.weightedLeft - 2;
    }
    l.overallRight = end - 3;
    l.overallLeft = l.overallRight - l.barWidth;
    l.bandArea = {left, top + headerHeight, l.overallLeft - 3, bottom};
    return l;
}

bool OctaveHasWeightedBar(std::int32_t weighting, std::int32_t range)
{
    // The weighted bar needs one of the weightings A to D and also range 0; with another range it
    // is left out.
    return weighting >= SignalAnalysis::OCT_WEIGHTING_A && weighting <= SignalAnalysis::OCT_WEIGHTING_D && range == 0;
}

// Expects the centres in ascending order, as the binary search needs. Among 500, 1000 and 2000,
// 1400 finds 2000 as the upper neighbour and returns the index of 1000, which is 400 away instead
// of 600.
int NearestOctaveBand(const double* centres, int count, double f)
{
    if (centres == nullptr || count <= 0) {
        // Index 0 here does not promise that a band exists; the caller has to know the count.
        return 0;
    }
    const double* hit = std::lower_bound(centres, centres + count, f);
    const int upper = static_cast<int>(hit - centres);
    // Both ends are handled before `hit` is read, since it points past the array when f is above
    // the last centre.
    if (upper <= 0) {
        return 0;
    }
    if (upper >= count) {
        return count - 1;
    }
    if (*hit == f) {
        return upper;
    }
    // The distance is measured in Hz, not in octaves, and a tie goes to the lower band: 1500 gives
    // 1000.
    return f - centres[upper - 1] <= centres[upper] - f ? upper - 1 : upper;
}

// Larger step values move the cursor faster: 0 to 4 move one bar, 5 to 9 two, 12 three. A negative
// step counts as 0.
int OctaveCursorStep(int step) { return std::max(step, 0) / 5 + 1; }

// ---- graph ----------------------------------------------------------------------------------------

CGraphOctave::CGraphOctave() = default;
CGraphOctave::~CGraphOctave() = default;

// Null for no buffer as well as for one of another kind, so callers need a single test.
DataBufferOctave* CGraphOctave::OctaveBuffer() const { return dynamic_cast<DataBufferOctave*>(buffer); }

bool CGraphOctave::IsCompatibleWith(CGraph* other)
{
    // Both graphs need a buffer, since the comparison reads the settings of each. Only the sample
    // rates that follow from the ranges are compared, not the bands or the weighting.
    if (other == nullptr || buffer == nullptr || other->GetBuffer() == nullptr) {
        return false;
    }
    return OctaveSampleRate(RangeOf(buffer->GetCurrentSettings())) ==
           OctaveSampleRate(RangeOf(other->GetBuffer()->GetCurrentSettings()));
}

// The view always spans all bands and cannot be zoomed or moved, so these tests refuse and the
// zoom and move actions further down are empty.
bool CGraphOctave::CanZoomInX() { return false; }
bool CGraphOctave::CanZoomOutX() { return false; }
bool CGraphOctave::CanZoomInY() { return false; }
bool CGraphOctave::CanZoomOutY() { return false; }
bool CGraphOctave::CanMoveLeftX() { return false; }
bool CGraphOctave::CanMoveRightX() { return false; }
bool CGraphOctave::CanMoveUpY() { return false; }
bool CGraphOctave::CanMoveDownY() { return false; }
// Counts the bars behind the bands too: bandCount, or bandCount + 1 with a weighted bar.
int CGraphOctave::GetCursorMax() { return lastCursor; }
SignalWindow* CGraphOctave::GetCursorRenderer() { return &renderer; }
// The pointer is good only until ReadBuffer fills the centres anew.
double* CGraphOctave::GetExtraValuePtr() { return bandCentres.empty() ? nullptr : bandCentres.data(); }

void CGraphOctave::CursorLeft(int step)
{
    if (buffer == nullptr) {
        return;
    }
    LineWindow& w = buffer->GetViewState();
    // The position lives in the buffer's view state, and StoreCursor then copies it into the
    // octave buffer, from which ReadBuffer restores it.
    w.cursor = std::max(0, w.cursor - OctaveCursorStep(step));
    StoreCursor();
}

void CGraphOctave::CursorRight(int step)
{
    if (buffer == nullptr) {
        return;
    }
    LineWindow& w = buffer->GetViewState();
    // Runs on from the last band to the overall bar and then to the weighted one. With 30 bands,
    // index 29 and step 0 lead to 30, the overall bar.
    w.cursor = std::min(lastCursor, w.cursor + OctaveCursorStep(step));
    StoreCursor();
}

void CGraphOctave::StoreCursor()
{
    DataBufferOctave* octave = OctaveBuffer();
    if (octave == nullptr) {
        return;
    }
    const int line = buffer->GetViewState().cursor;
    // The size of the centres is tested as well as bandCount, because the two are set at different
    // points of ReadBuffer. If no centre exists for the line, nothing is stored.
    if (line >= 0 && line < bandCount && static_cast<std::size_t>(line) < bandCentres.size()) {
        octave->cursorMode = 0;
        // A frequency is stored instead of an index, because an index would mean another band once
        // the resolution changes.
        octave->cursorFrequency = bandCentres[static_cast<std::size_t>(line)];
    } else if (line == bandCount) {
        // The frequency is left alone in modes 1 and 2, so the last band visited stays known.
        octave->cursorMode = 1;
    } else if (line > bandCount) {
        octave->cursorMode = 2;
    }
}

void CGraphOctave::ZoomInY() {}
void CGraphOctave::ZoomOutY() {}
void CGraphOctave::MoveUpY(int) {}
void CGraphOctave::MoveDownY(int) {}

// The base graph's timer does not run for this kind.
void CGraphOctave::OnTimer(gui::UINT) {}

// The lower limit of 0 keeps the range valid while there are no bands.
void CGraphOctave::ApplyXWindow() { renderer.XAxis().SetIndexRange(0, std::max(bandCount - 1, 0)); }

void CGraphOctave::LayoutPlot(int left, int right, int top, int bottom, int /*lineHeight*/)
{
    // Kept so that ReadBuffer can repeat the layout when the weighted bar comes or goes.
    plotArea = {left, top, right, bottom};
    // The edge before the extra bars are taken off; the X axis, the grid and the cursor line run
    // up to it.
    fullRight = right;
    const int header = widgets::GetFontHeight(OctaveMetrics().Font(widgets::GUI_FONT_GRAPH));
    layout = LayOutOctaveBars(ClientRectangle().Width(), left, right, top, bottom, header, weightedBar);
    renderer.SetArea(layout.bandArea, 0, true);
    // The label positions are pixels: a new layout places them again.
    labelsStale = true;
}

void CGraphOctave::ReadBuffer()
{
    const DataCellTypeParam* settings = buffer != nullptr ? &buffer->GetCurrentSettings() : nullptr;
    if (settings != nullptr) {
        const OctaveBandLayout bands = OctaveLayoutOf(*settings);
        bandsPerOctave = bands.bank.bandsPerOctave;
        // One octave more than octaveCount: 3 bands per octave and a count of 9 give 30 bands.
        bandCount = bands.bank.bandsPerOctave * (bands.bank.octaveCount + 1);
        const bool weighted = OctaveHasWeightedBar(WeightingOf(*settings), RangeOf(*settings));
        lastCursor = bandCount + (weighted ? 1 : 0);
        // A weighted bar that appears or vanishes shifts the overall bar and the end of the band
        // area, so the layout is done again with the stored plot area.
        if (weighted != weightedBar) {
            weightedBar = weighted;
            LayoutPlot(plotArea.left, plotArea.right, plotArea.top, plotArea.bottom, lineHeight);
        }
    }
    CGraphDynamic::ReadBuffer();
    DataBufferOctave* octave = OctaveBuffer();
    if (settings == nullptr || octave == nullptr) {
        return;
    }
    xLabel = L"Hz";
    static const wchar_t* const LETTERS[] = {L"", L"A", L"B", L"C", L"D"};
    const std::int32_t weighting = WeightingOf(*settings);
    // The range test guards the array index; any other weighting gets an empty name.
    weightedName = weighting >= 1 && weighting <= 4 ? LETTERS[weighting] : L"";

    // Sized first, since the next call writes bandCount values through the bare pointer.
    bandCentres.assign(static_cast<std::size_t>(bandCount), 0.0);
    SignalAnalysis::OctaveBandFrequencies(OctaveSampleRate(RangeOf(*settings)), bandsPerOctave, bandCentres.data(),
                                          bandCount);

    LineWindow& w = buffer->GetViewState();
    // Turns the stored mode back into an index for the present bands. If mode 2 was stored and the
    // weighted bar is gone, lastCursor is the overall bar, so the cursor lands there.
    if (octave->cursorMode == 1) {
        w.cursor = bandCount;
    } else if (octave->cursorMode == 2) {
        w.cursor = lastCursor;
    } else {
        w.cursor = NearestOctaveBand(bandCentres.data(), bandCount, octave->cursorFrequency);
    }
    // One text per centre in the same order, since DrawCursor picks the text by the cursor's band
    // index.
    labelTexts.clear();
    for (double centre : bandCentres) {
        labelTexts.push_back(OctaveLabelText(centre, bandsPerOctave));
    }
    ApplyXWindow();
}

void CGraphOctave::BuildCurves()
{
    CGraphDynamic::BuildCurves();
    DataBufferOctave* octave = OctaveBuffer();
    if (octave == nullptr) {
        return;
    }
    const int shown = octave->GetCurrentHeader().lineCount;
    // Held levels start again while the buffer is not filled or when the number of lines changes,
    // as old entries would then belong to other bands.
    if (!octave->IsFilled() || static_cast<int>(holdBands.size()) != shown) {
        // The limit keeps a negative line count from turning into a huge unsigned size.
        holdBands.assign(static_cast<std::size_t>(std::max(shown, 0)), LOWEST);
        holdOverall = LOWEST;
        holdWeighted = LOWEST;
        labelsStale = true;
    }
    const GraphSettings& graph = buffer->GetMeasSettings().extended;
    AxeSettings amplitude;
    amplitude.definition = &buffer->GetCurrentSettings();
    amplitude.unitsTypeRecord = &graph;
    // Scale mode 1 uses the fixed top below; the other modes follow the data range set in
    // Recompute.
    amplitude.rangeMode = graph.scaleMode == 1 ? RangeFixed : RangeData;
    // A top of zero or less would leave no range to draw in, so 1.0 takes its place.
    amplitude.top = graph.value7 > 0.0 ? graph.value7 : 1.0;
    // The number is cast only if it is 0 to 2; anything else falls back to the linear scale.
    amplitude.scaleKind = graph.axisY >= 0 && graph.axisY <= 2 ? static_cast<AxeMetrics>(graph.axisY) : AxeMetrics::lin;
    amplitude.dynamicRange = graph.rangeDb;
    amplitude.displayUnit = graph.graphUnit;
    renderer.YAxis().ConfigureAmplitude(amplitude);
    yUnitText = noUnit ? std::wstring() : renderer.YAxis().Title();
    // The view is made for the view state of one buffer, so a different buffer needs a new one;
    // viewBuffer remembers which it was.
    if (dynamic_cast<ViewDynamics*>(view.get()) == nullptr || viewBuffer != buffer) {
        view = std::make_unique<ViewDynamics>(buffer->GetViewState(), renderer);
        viewBuffer = buffer;
    }
}

void CGraphOctave::Recompute()
{
    CGraphDynamic::Recompute();
    DataBufferOctave* octave = OctaveBuffer();
    if (octave == nullptr) {
        return;
    }
    // Without data the old texts and the axis range learned from the data are dropped, so nothing
    // of an earlier measurement stays.
    if (!octave->IsFilled()) {
        averagingText.clear();
        speedText.clear();
        statusMessage.clear();
        readoutText.clear();
        renderer.YAxis().ResetAutoRange();
        return;
    }
    BuildAveragingText();
    BuildSpeedText();
    BuildStatusMessage();
    const OctaveStore& store = octave->Arrays();
    // The block starts with three single values, read as overall, weighted and the upper end for
    // the axis; the bands come after them. A shorter block counts as 0.
    const double larger = store.block.size() >= 3 ? store.block[2] : 0.0;
    renderer.YAxis().SetDataRange(0.0, OctaveDrawable(larger) ? larger : 0.0);
}

void CGraphOctave::DrawCurves()
{
    DataBufferOctave* octave = OctaveBuffer();
    if (octave == nullptr) {
        return;
    }
    gui::MemoryDc& dc = MemoryDc();
    OctaveStore& store = octave->Arrays();
    // Only the bands the shown block and the store both hold are read.
    const int stored = static_cast<int>(store.block.size()) - 3;
    // The smallest of the three counts wins. A block of 33 values holds 30 bands; an empty one
    // gives -3, which is raised to 0.
    const int count = std::clamp(std::min(octave->GetCurrentHeader().lineCount, stored), 0, bandCount);
    const double* bands = count > 0 ? store.Bands() : nullptr;
    // LOWEST stands in when the block lacks its leading values, so the held levels stay unchanged.
    const double overall = store.block.size() >= 3 ? store.block[0] : LOWEST;
    const double weighted = store.block.size() >= 3 ? store.block[1] : LOWEST;

    // Added entries start at LOWEST, so the first real level replaces them.
    if (holdBands.size() < static_cast<std::size_t>(count)) {
        holdBands.resize(static_cast<std::size_t>(count), LOWEST);
    }
    for (int i = 0; i < count; ++i) {
        // The held levels are updated while drawing, so only levels that get drawn count.
        // Undrawable ones are skipped, since an infinity would otherwise stay as the maximum.
        if (OctaveDrawable(bands[i])) {
            holdBands[static_cast<std::size_t>(i)] = std::max(holdBands[static_cast<std::size_t>(i)], bands[i]);
        }
    }
    if (OctaveDrawable(overall)) {
        holdOverall = std::max(holdOverall, overall);
    }
    if (OctaveDrawable(weighted)) {
        holdWeighted = std::max(holdWeighted, weighted);
    }

    const widgets::GuiMetrics& m = OctaveMetrics();
    const gui::Rect plot = renderer.PlotRect();
    // Font and text colour are remembered here and put back before the status is drawn.
    const gui::Font oldFont = dc.Select(m.Font(widgets::GUI_FONT_GRAPH));
    const gui::COLORREF oldText = dc.SetTextColor(m.Colour(SchemeColour::Axes));
    renderer.DrawYAxis(dc, plot);
    // The labels are built here and not in LayoutPlot, because placing them needs the device
    // context. The flag saves doing so on each drawing.
    if (labelsStale) {
        renderer.BuildOctaveLabels(labels, dc, bandCentres.data(), bandCount, 0, bandCount - 1, bandsPerOctave);
        labelsStale = false;
    }
    const int overallCentre = layout.overallLeft + (layout.overallRight - layout.overallLeft) / 2;
    const int weightedCentre = layout.weightedLeft + (layout.weightedRight - layout.weightedLeft) / 2;
    // Without a weighted bar an empty label is passed in its place.
    renderer.DrawOctaveXAxis(dc, labels, fullRight, OctaveLabel{overallName, overallCentre},
                             weightedBar ? OctaveLabel{weightedName, weightedCentre} : OctaveLabel{});
    {
        // The grid runs across the bars up to the full right edge.
        gui::Rect across = plot;
        across.right = fullRight;
        renderer.DrawYGrid(dc, across, globals.graphGrid);
    }

    // The first curve's colours, or the general signal colours if the graph has no curve.
    const widgets::ColorSet& colours = curveColours.empty() ? m.signalGeneral : *curveColours.front();
    {
        const gui::Pen oldPen = dc.Select(colours.pen);
        const gui::Brush oldBrush = dc.Select(colours.brush);
        renderer.ClipToPlot(dc);
        if (count > 0) {
            renderer.DrawOctaveBars(dc, bands, 0, count - 1);
        }
        // The clip must be lifted before the next bars, as these lie to the right of the band area
        // and would be cut away.
        renderer.ClearClip(dc);
        const gui::Rect overallRect{layout.overallLeft, plot.top, layout.overallRight, plot.bottom + 1};
        renderer.DrawLevelBar(dc, overallRect, overall);
        if (weightedBar) {
            renderer.DrawLevelBar(dc, {layout.weightedLeft, plot.top, layout.weightedRight, plot.bottom + 1},
                                  weighted);
        }
        // The history view hides the held lines, though the levels above go on being updated.
        if (!GetGraphHistoryState().historyView) {
            for (int i = 0; i < count; ++i) {
                // Each line ends one pixel before the next band starts, so neighbouring lines do
                // not overlap.
                renderer.DrawLevelLine(dc, renderer.XPixel(i), renderer.XPixel(i + 1) - 1,
                                       holdBands[static_cast<std::size_t>(i)]);
            }
            renderer.DrawLevelLine(dc, layout.overallLeft, layout.overallRight - 1, holdOverall);
            if (weightedBar) {
                renderer.DrawLevelLine(dc, layout.weightedLeft, layout.weightedRight - 1, holdWeighted);
            }
        }
        dc.Select(oldBrush);
        dc.Select(oldPen);
    }

    // Emptied first, so no old readout stays when the cursor is off or the buffer is not filled.
    readoutText.clear();
    if (cursorShown && octave->IsFilled()) {
        // Has to run before the text output below, since it composes readoutText. The unit labels
        // also appear only along with the cursor.
        DrawCursor(bands, count, overall, weighted);
        const int oldMode = dc.SetBkMode(gui::TRANSPARENT);
        gui::Rect header = layout.header;
        dc.DrawText(readoutText, header, gui::DT_RIGHT | gui::DT_SINGLELINE | gui::DT_NOPREFIX);
        dc.SetBkMode(oldMode);
        renderer.DrawXUnitLabel(dc, xLabel);
        renderer.DrawYUnitLabel(dc, yUnitText);
    }
    dc.SetTextColor(oldText);
    dc.Select(oldFont);
    DrawStatusAt(layout.header.right, layout.header.bottom);
}

// Expects a buffer, which DrawCurves has tested. Each branch picks the value, the readout and the
// pixel range of the bar under the cursor; the marking after them is common to all three.
void CGraphOctave::DrawCursor(const double* bands, int count, double overall, double weighted)
{
    LineWindow& w = buffer->GetViewState();
    // The index may come from a state with more bars, so it is limited before it is used for any
    // lookup.
    w.cursor = std::clamp(w.cursor, 0, lastCursor);
    gui::MemoryDc& dc = MemoryDc();
    const widgets::GuiMetrics& m = OctaveMetrics();
    const widgets::ColorSet& colours = curveColours.empty() ? m.signalGeneral : *curveColours.front();
    const gui::Rect plot = renderer.PlotRect();
    const Axe& y = renderer.YAxis();
    double value = LOWEST;
    int left = 0;
    int right = 0;
    int centre = 0;
    // Comes after the limiting, so the buffer remembers the bar that is really marked.
    StoreCursor();
    if (w.cursor < bandCount) {
        const std::size_t i = static_cast<std::size_t>(w.cursor);
        // A band that the layout has but the data lacks gets LOWEST; its readout is still
        // composed, but no bar is marked.
        value = w.cursor < count ? bands[w.cursor] : LOWEST;
        readoutText = L"f=" + labelTexts[i] + L";Y=" + FormatValue(AxisValue(y, value));
        left = renderer.XPixel(w.cursor);
        // At least one pixel wide: if band edges fall on 100 and 101, the right side becomes 101
        // instead of 100.
        right = std::max(renderer.XPixel(w.cursor + 1) - 1, left + 1);
        centre = (left + right) / 2;
    } else if (w.cursor == bandCount) {
        value = overall;
        readoutText = overallName + L"=" + FormatValue(AxisValue(y, value));
        left = layout.overallLeft;
        right = layout.overallRight;
        centre = left + (right - left) / 2;
    } else {
        // Reached only with a weighted bar, since lastCursor does not go beyond bandCount without
        // one.
        value = weighted;
        readoutText = weightedName + L"=" + FormatValue(AxisValue(y, value));
        left = layout.weightedLeft;
        right = layout.weightedRight;
        centre = left + (right - left) / 2;
    }
    // Leaves after the readout is set, so the header still shows a text when there is no level to
    // mark.
    if (!OctaveDrawable(value)) {
        return;
    }
    {
        const gui::Pen oldPen = dc.Select(colours.contrastPen);
        const gui::Brush oldBrush = dc.Select(colours.contrastBrush);
        // Paints the chosen bar again in contrast colours, over the one DrawCurves has already
        // drawn.
        renderer.DrawLevelBar(dc, {left, plot.top, right, plot.bottom + 1}, value);
        dc.Select(oldBrush);
        dc.Select(oldPen);
    }
    const gui::Pen oldPen = dc.Select(m.graphPens.cursor);
    const int yPixel = renderer.YPixel(value);
    dc.MoveTo({plot.left, yPixel});
    // Runs on to the full right edge, so the level can be compared with the overall and weighted
    // bars too.
    dc.LineTo({fullRight, yPixel});
    dc.MoveTo({centre, plot.bottom + 1});
    dc.LineTo({centre, plot.top});
    dc.Select(oldPen);
}

}  // namespace k6120
