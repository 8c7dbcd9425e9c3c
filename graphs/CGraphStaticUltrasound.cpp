/*
 * Shows an ultrasound level and its shock factor as one line of text or as two stacked plots over
 * time. ReadBuffer must run before BuildCurves, which turns the fetched reference into a legend
 * row and a number that DrawTrend later passes to the level plot. DrawCurves chooses the view, and
 * the trend path falls back to text when it has no usable record. The y commands move both plots
 * together, using the cursor values of the last drawing, while their availability is judged by the
 * level axis alone.
 */
#include "graphs/CGraphStaticUltrasound.hpp"

#include "buffers/BufferKinds.hpp"
#include "buffers/DataBuffer.hpp"
#include "buffers/Reference.hpp"
#include "buffers/ValueTrend.hpp"
#include "graphs/GraphLegendTable.hpp"
#include "graphs/ViewTrends.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "text/TextCatalogue.hpp"
#include "units/NoValue.hpp"
#include "units/ValueTexts.hpp"
#include "widgets/GuiMetrics.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

// The ultrasound graph: the value text, the level and shock factor trends and their commands.
namespace k6120 {

namespace {

widgets::GuiMetrics& UltrasoundMetrics() { return widgets::GetGuiMetrics(); }

// The block status bits of an invalid reading.
constexpr std::uint32_t INVALID_READING_BITS = 0x1 | 0x2 | 0x10;

// A single end inside the full range is enough, such as 20 to 80 visible out of 0 to 80.
bool UltrasoundZoomedIn(const Axe& a) { return a.VisibleLow() > a.FullLow() || a.VisibleHigh() < a.FullHigh(); }
bool UltrasoundCanGoUp(const Axe& a) { return a.FullHigh() > a.VisibleHigh(); }
bool UltrasoundCanGoDown(const Axe& a) { return a.VisibleLow() > a.FullLow(); }
// Rejects the marker for a missing value as well as NaN and infinity.
bool UltrasoundValid(double v) { return HasValue(v) && std::isfinite(v); }

// Null means the row is empty or shorter than the seconds, so it cannot be indexed alongside them.
const double* UltrasoundRowOf(const ValueTrend& record, int row, int count)
{
    const std::span<const double> values = record.GetValues(row);
    return static_cast<int>(values.size()) >= count && count > 0 ? values.data() : nullptr;
}

std::wstring Fixed(double v, int decimals)
{
    // A missing or non-finite value is shown as a dash, so no marker number or "nan" reaches the
    // display.
    if (!UltrasoundValid(v)) {
        return L"-";
    }
    wchar_t text[64];
    std::swprintf(text, 64, L"%.*f", decimals, v);
    return text;
}

}  // namespace

std::wstring UltrasoundValueText(const std::wstring& levelName, double level, const std::wstring& shockName,
                                 double shockFactor)
{
    // The limit is 9.95 rather than 10 because one decimal would round values just below 10 up to
    // "10.0". So 9.94 gives "9.9" and 9.97 gives "10". NaN fails the comparison and takes 0
    // decimals, which does not matter since Fixed returns a dash.
    const int decimals = shockFactor < 9.95 ? 1 : 0;
    return levelName + L": " + Fixed(level, 0) + L" dB, " + shockName + L": " + Fixed(shockFactor, decimals);
}

CGraphStaticUltrasound::CGraphStaticUltrasound()
{
    levelRenderer.YAxis().SetAutoNice(true);
    shockRenderer.YAxis().SetAutoNice(true);
}

// Released before the renderers are destroyed, because a history view holds their addresses and a
// pointer to this graph.
CGraphStaticUltrasound::~CGraphStaticUltrasound() { CGraph::view.reset(); }

bool CGraphStaticUltrasound::HasProperties() { return trendAvailable || historyMode; }

// The level plot represents both plots, which are given the same time range.
SignalWindow* CGraphStaticUltrasound::GetTrendRenderer() { return timeAxisReady ? &levelRenderer : nullptr; }

// ---- y: level and shock factor -------------------------------------------------------------------------

bool CGraphStaticUltrasound::CanZoomInY() { return trendDrawn && levelRenderer.YAxis().IsDrawable(); }

bool CGraphStaticUltrasound::CanZoomOutY()
{
    const Axe& a = levelRenderer.YAxis();
    return trendDrawn && a.IsDrawable() && UltrasoundZoomedIn(a) && (UltrasoundCanGoUp(a) || UltrasoundCanGoDown(a));
}

bool CGraphStaticUltrasound::CanMoveUpY() { return trendDrawn && UltrasoundCanGoUp(levelRenderer.YAxis()); }
bool CGraphStaticUltrasound::CanMoveDownY() { return trendDrawn && UltrasoundCanGoDown(levelRenderer.YAxis()); }

void CGraphStaticUltrasound::ZoomInY()
{
    // Each axis zooms at its own cursor value, as the two plots have different quantities and
    // scales.
    levelRenderer.YAxis().ZoomInAt(cursorLevel.exact);
    shockRenderer.YAxis().ZoomInAt(cursorShock.exact);
}

void CGraphStaticUltrasound::ZoomOutY()
{
    levelRenderer.YAxis().ZoomOutAt(cursorLevel.exact);
    shockRenderer.YAxis().ZoomOutAt(cursorShock.exact);
}

void CGraphStaticUltrasound::MoveUpY(int step)
{
    (void)step;
    // Both axes scroll once per call, whatever the step.
    levelRenderer.YAxis().ScrollUp();
    shockRenderer.YAxis().ScrollUp();
}

void CGraphStaticUltrasound::MoveDownY(int step)
{
    (void)step;
    levelRenderer.YAxis().ScrollDown();
    shockRenderer.YAxis().ScrollDown();
}

// ---- layout and configuration -------------------------------------------------------------------------

void CGraphStaticUltrasound::LayoutPlot(int left, int right, int top, int bottom, int lineHeightPixels)
{
    // Must come first, as the split below uses the plotBottom that belongs to the base class
    // layout.
    CGraphStatic::LayoutPlot(left, right, top, bottom, lineHeightPixels);
    // The shock plot takes the odd pixel: with top 10 and plotBottom 311 the middle is 160, which
    // leaves 150 pixels for the level and 151 for the shock factor.
    const int middle = top + (plotBottom - top) / 2;
    levelRenderer.SetArea({left, top, right, middle}, 1, true);
    shockRenderer.SetArea({left, middle, right, plotBottom}, 1, true);
    // The value view spans the whole plot.
    valueRenderer.SetArea({left, top, right, bottom}, 1, true);
}

void CGraphStaticUltrasound::Recompute()
{
    if (buffer != nullptr && buffer->IsFilled()) {
        BuildSpeedText();
        BuildAveragingText();
        BuildStatusMessage();
    } else {
        // The value text is cleared here but not rebuilt in the branch above; UpdateValueTexts
        // does that at each drawing of the value view.
        valueText.clear();
        stateText.clear();
        legend.Clear();
        statusMessage.clear();
    }
}

void CGraphStaticUltrasound::ReadBuffer()
{
    CGraphStatic::ReadBuffer();
    // A plain pointer without ownership, usable only while the reference itself lives. It is null
    // without a buffer, which BuildCurves and DrawTrend both allow for.
    reference = buffer != nullptr ? buffer->GetReference().get() : nullptr;
}

void CGraphStaticUltrasound::BuildCurves()
{
    CGraphStatic::BuildCurves();
    // Legend and reference value are reset before the buffer check, so a removed buffer or
    // reference leaves no old row behind.
    legend.Clear();
    referenceValue = NoValue();
    if (buffer == nullptr) {
        return;
    }
    viewMode = trendView ? 2 : 0;
    const bool user = UsesUserScale();
    const double m = UserScaleValue();
    Axe& level = levelRenderer.YAxis();
    // The user scale applies to the level only. A scale of 80 gives -80 to 80; zero or less fixes
    // the mode but leaves the range as it was.
    level.SetRangeMode(user ? RangeFixed : RangeData);
    if (user && m > 0.0) {
        level.SetRange(-m, m);
    }
    // The cast gives null both for no reference and for one of another kind. The reference value
    // then stays NoValue, and the trend draws no reference.
    if (const auto* value = dynamic_cast<const ReferenceValue*>(reference)) {
        referenceValue = value->GetValue();
        AddLegendRow(L"R", FormatValue(referenceValue), L"dB", 0);
        legend.Layout();
    }
    timeFeedback.SetTarget(this);
    // One feedback object joins the two time axes, while each value axis has its own, so that the
    // scales stay independent.
    timeFeedback.SetAxes(&levelRenderer.XAxis(), &shockRenderer.XAxis());
    levelRenderer.XAxis().SetFeedback(&timeFeedback);
    shockRenderer.XAxis().SetFeedback(&timeFeedback);
    levelFeedback.SetAxes(&level);
    level.SetFeedback(&levelFeedback);
    shockFeedback.SetAxes(&shockRenderer.YAxis());
    shockRenderer.YAxis().SetFeedback(&shockFeedback);
}

void CGraphStaticUltrasound::UpdateValueTexts()
{
    const widgets::ColorSet& colours = curveColours.empty() ? UltrasoundMetrics().signalGeneral : *curveColours.front();
    // The colour is set ahead of the early returns, so it also applies to the dash text of an
    // invalid reading.
    MemoryDc().SetTextColor(colours.colour);
    // A null buffer and a buffer of another kind both end up as null here and give an empty text.
    auto* ultrasound = dynamic_cast<DataBufferUltrasound*>(buffer);
    if (ultrasound == nullptr) {
        valueText.clear();
        return;
    }
    // Any one of the bits makes the reading invalid. The mask is 0x13, so a status of 0x2 shows a
    // dash with the unit, while 0x4 alone passes.
    if ((buffer->GetCurrentHeader().status & INVALID_READING_BITS) != 0) {
        valueText = L"- " + unitText;
        return;
    }
    // Element 0 is the level and element 1 the shock factor, the same order as the rows of the
    // trend record. Each is converted through the axis of its own plot.
    const std::array<double, 4>& v = ultrasound->Values();
    valueText = UltrasoundValueText(texts::Ultrasound.Level, AxisValue(levelRenderer.YAxis(), v[0]),
                                    texts::Ultrasound.ShockFactor, AxisValue(shockRenderer.YAxis(), v[1]));
}

// ---- drawing ----------------------------------------------------------------------------------------

void CGraphStaticUltrasound::DrawCurves()
{
    CGraphStatic::DrawCurves();
    // Cleared on every drawing, before the buffer check, so the readouts describe this drawing
    // only.
    timeLabelsDrawn = false;
    plotReadouts.clear();
    readoutText.clear();
    if (buffer == nullptr) {
        return;
    }
    if (trendView) {
        DrawTrend();
    } else {
        DrawValueView();
    }
}

void CGraphStaticUltrasound::DrawValueView()
{
    if (!CheckDrawable()) {
        return;
    }
    // The text is rebuilt at drawing time and must be ready before it is handed to the display
    // below.
    UpdateValueTexts();
    GraphLegendTable table(legend);
    valueRenderer.DrawValueDisplay(MemoryDc(), valueText, L"", &table, NoValue(), NoValue(), historyMode, false);
    DrawStatusLineTop(valueRenderer);
}

void CGraphStaticUltrasound::DrawTrend()
{
    const std::shared_ptr<ValueTrend>& record =
        historyMode ? buffer->GetHistoryValueRecord() : buffer->GetLiveValueRecord();
    // Rows 0 and 1 are needed, so a value count under 2 leads to the text view, with trendDrawn
    // not yet set here.
    if (!UpdateVisibleRange(record.get()) || record->GetValueCount() < 2) {
        DrawValueView();
        return;
    }
    trendDrawn = true;
    // Clicks are handled in the history only; the view shares the record and knows both plots.
    if (historyMode) {
        auto clicks = std::make_unique<ViewTrends>(this, record);
        clicks->AddRenderer(&levelRenderer);
        clicks->AddRenderer(&shockRenderer);
        CGraph::view = std::move(clicks);
    }
    const std::span<const double> secondsSpan = record->GetSeconds();
    const int count = static_cast<int>(secondsSpan.size());
    const double* seconds = secondsSpan.data();
    const double* level = UltrasoundRowOf(*record, 0, count);
    const double* shock = UltrasoundRowOf(*record, 1, count);
    // Found before the plots are drawn, and kept in fields because the zoom commands use them
    // afterwards.
    cursorLevel = GetValueAtCursor(level, seconds, count);
    cursorShock = GetValueAtCursor(shock, seconds, count);
    SetTimeAxisRange(levelRenderer);
    SetTimeAxisRange(shockRenderer);
    // Both tests are needed: a reference of another kind is not null, yet its value has stayed
    // NoValue.
    const bool hasReference = reference != nullptr && UltrasoundValid(referenceValue);
    // The reference goes to the level plot alone, since it is a level in dB like the legend row;
    // the shock plot is told there is none.
    SetValueAxisRange(levelRenderer, record->GetMinimum(0), record->GetMaximum(0), hasReference, referenceValue);
    SetValueAxisRange(shockRenderer, record->GetMinimum(1), record->GetMaximum(1), false, 0.0);
    gui::MemoryDc& dc = MemoryDc();
    const int oldMode = dc.SetBkMode(gui::TRANSPARENT);
    const widgets::ColorSet& style = curveColours.empty() ? UltrasoundMetrics().signalGeneral : *curveColours.front();
    TrendCurve curve;
    curve.style = &style;
    curve.seconds = seconds;
    curve.origin = record->GetOrigin();
    // Null unless every sample has a speed, which avoids reading past the end of a shorter array.
    curve.speeds = record->GetSpeeds().size() >= static_cast<std::size_t>(count) && count > 0 ? record->GetSpeeds().data() : nullptr;
    // The same curve is used twice; only the values pointer changes, so time, origin, speeds and
    // style agree in both plots.
    curve.values = level;
    DrawTrendView(levelRenderer, curve, L"dB", cursorLevel.shown, hasReference, referenceValue);
    SetCursorReadout(levelRenderer, texts::Ultrasound.Level, cursorLevel.exact);
    // An empty entry is kept when no cursor is shown, so index 0 remains the level and 1 the shock
    // factor.
    plotReadouts.push_back(cursorShown ? readoutText : std::wstring());
    curve.values = shock;
    DrawTrendView(shockRenderer, curve, L"", cursorShock.shown, false, 0.0);
    SetCursorReadout(shockRenderer, texts::Ultrasound.ShockFactor, cursorShock.exact);
    plotReadouts.push_back(cursorShown ? readoutText : std::wstring());
    DrawStatusLine(levelRenderer);
    // Drawn once, beneath the lower plot, for the time window both plots share.
    DrawTimeWindowLabels(shockRenderer, plotBottom, platform::FileTime{windowStart}, platform::FileTime{windowEnd});
    timeLabelsDrawn = true;
    dc.SetBkMode(oldMode);
}

}  // namespace k6120
