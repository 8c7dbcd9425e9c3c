/*
 * Presents a single measured value in two ways, as one large number or as a curve over time, and
 * judges both by the same limits checker. ReadBuffer settles the measurement kind, the borrowed
 * reference and a new checker; BuildCurves sets up the value axis and then the legend; Recompute
 * finds the alarm range; DrawCurves picks the view and falls back from trend to number when there
 * is no visible range. The steps hand results on through fields, so the axis has to be configured
 * before limit and reference are turned into shown values, and those have to exist before the
 * percent text is built.
 */
#include "graphs/CGraphStaticWideband.hpp"

#include "buffers/BufferKinds.hpp"
#include "buffers/DataBuffer.hpp"
#include "buffers/Reference.hpp"
#include "buffers/ValueTrend.hpp"
#include "expr/LimitsDocument.hpp"
#include "graphs/GraphLegendTable.hpp"
#include "graphs/ViewTrends.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "settings/DataType.hpp"
#include "text/TextCatalogue.hpp"
#include "units/NoValue.hpp"
#include "units/Unit.hpp"
#include "units/UnitLabelTexts.hpp"
#include "units/ValueConversion.hpp"
#include "units/ValueTexts.hpp"
#include "utils/Logger.hpp"
#include "widgets/GuiMetrics.hpp"

#include <algorithm>
#include <cmath>

// The overall-value graph: its limits and reference, the value view with alarm range and percent
// texts, and the trend view with limit lines, reference line and statistics table.
namespace k6120 {

namespace {

widgets::GuiMetrics& WidebandMetrics() { return widgets::GetGuiMetrics(); }

// The block status bits of an invalid reading.
constexpr std::uint32_t WIDEBAND_INVALID_READING_BITS = 0x1 | 0x2 | 0x10;


}  // namespace

// ---- numbers and texts ------------------------------------------------------------------------------

double PercentFrom(double v, double x)
{
    // The marker is passed on instead of calculated with, and a base of 0 is refused before the
    // division. BuildPercentText relies on this result to drop a part.
    if (x == 0.0 || IsNoValue(x) || IsNoValue(v)) {
        return NoValue();
    }
    // 12 against a base of 10 gives 20, and 8 gives -20. The base keeps its sign: -8 against -10
    // gives 2 × 100 / -10 = -20.
    return (v - x) * 100.0 / x;
}

std::wstring BuildPercentText(double v, double limitShown, double referenceShown)
{
    std::wstring parts;
    // A part without a percentage adds neither label nor comma, so the comma appears between two
    // real parts and not at the front. A value of 12 with limit 10 and reference 8 yields an L
    // part of 20 and an R part of 50.
    const auto add = [&](const wchar_t* label, double x) {
        const double percent = PercentFrom(v, x);
        if (IsNoValue(percent)) {
            return;
        }
        if (!parts.empty()) {
            parts += L", ";
        }
        parts += label + FormatValue(percent) + L"%";
    };
    add(L"L", limitShown);
    add(L"R", referenceShown);
    return parts.empty() ? std::wstring() : L" [" + parts + L"]";
}

std::wstring OverallUnitText(const std::wstring& unit, bool soundLevel, int unitsType, AxeMetrics scale)
{
    // The decibel test comes first, so a sound level on a decibel scale reads plain "dB" without
    // its detection.
    if (scale == AxeMetrics::dB) {
        return L"dB";
    }
    if (soundLevel && !unit.empty()) {
        return unit + L" " + GetDetectTypeText(&unitsType);
    }
    return unit;
}

double LinearFromDecibels(double decibels, double scale) { return std::pow(10.0, decibels / 20.0) * scale; }

TrendStatistics ComputeTrendStatistics(std::span<const double> values)
{
    TrendStatistics s;
    double sum = 0.0;
    for (double v : values) {
        if (IsNoValue(v) || !std::isfinite(v)) {
            continue;
        }
        // The first valid value seeds both extremes. Starting from the 0 in the struct would
        // report a minimum of 0 for a trend that is positive throughout.
        if (s.n == 0) {
            s.maximum = s.minimum = v;
        }
        s.maximum = std::max(s.maximum, v);
        s.minimum = std::min(s.minimum, v);
        sum += v;
        ++s.n;
    }
    // Without a valid value the zeroed struct goes back here, ahead of the two divisions by n.
    // Callers test n to tell this from a real mean of 0.
    if (s.n == 0) {
        return s;
    }
    s.mean = sum / s.n;
    // The deviation needs the finished mean, hence a second pass. Its filter has to match the
    // first one, since the sum is divided by the count taken there. The values 1, 2 and 6 have
    // mean 3, and (2 + 1 + 3) / 3 gives a deviation of 2.
    double deviation = 0.0;
    for (double v : values) {
        if (!IsNoValue(v) && std::isfinite(v)) {
            deviation += std::fabs(v - s.mean);
        }
    }
    s.meanAbsoluteDeviation = deviation / s.n;
    return s;
}

std::wstring StatisticsPercentText(double x, double mean)
{
    // Beside a zero mean, infinite or NaN input gives "-" as well. Dividing by |mean| keeps the
    // sign of x: -5 with a mean of -10 reads as -50 percent, not 50.
    if (mean == 0.0 || !std::isfinite(mean) || !std::isfinite(x)) {
        return L"-";
    }
    return FormatValue(x / std::fabs(mean) * 100.0) + L"%";
}

void FillStatisticsTable(TextGrid& grid, const TrendStatistics& s, const gui::Font* font,
                         const std::function<double(double)>& shown)
{
    grid.Create(6, 3, font);
    static constexpr const wchar_t* labels[6] = {L"n", L"EX", L"\u03C3", L"Xmax", L"Xmin", L"Xmax-Xmin"};
    const double span = std::fabs(s.maximum - s.minimum);
    // The 0.0 holds the place of the count, so that the index of a value equals its row. The count
    // itself is written as an integer and bypasses `shown`, because it is not a quantity of the
    // axis.
    const double values[6] = {0.0, s.mean, s.meanAbsoluteDeviation, s.maximum, s.minimum, span};
    for (int row = 0; row < 6; ++row) {
        grid.SetCellText(labels[row], row, 0, true);
        grid.SetCellText(row == 0 ? std::to_wstring(s.n) : FormatValue(shown(values[row])), row, 1, true);
    }
    // Maximum, minimum and span are the rows with a percentage. With mean 4, maximum 6 and minimum
    // 3 they come to 150, 75 and 75.
    for (int row = 3; row < 6; ++row) {
        grid.SetCellText(StatisticsPercentText(values[row], s.mean), row, 2, true);
    }
}

// ---- alarm colours ----------------------------------------------------------------------------------

void LimitsTrendClassifier::SetChecker(const LimitsChecker* checker, const ColourStyle* fallback)
{
    // Both pointers are stored without ownership, so whoever replaces the checker has to call this
    // first. The cached styles may stay, as they depend on a colour and not on a checker.
    m_checker = checker;
    m_fallback = fallback;
}

const ColourStyle& LimitsTrendClassifier::StyleOf(const AlarmDefinition* definition) const
{
    // A range without a definition is drawn like the curve itself, or in the general signal style
    // when no fallback was given.
    if (definition == nullptr) {
        return m_fallback != nullptr ? *m_fallback : WidebandMetrics().signalGeneral;
    }
    // One style is made per colour and then reused. Limits() hands out addresses of these entries,
    // which works because inserting into a std::map leaves existing elements where they are; a
    // container that moves its elements would break it.
    auto [it, added] = m_styles.try_emplace(definition->colour);
    if (added) {
        it->second.SetColor(definition->colour);
    }
    return it->second;
}

std::vector<std::pair<double, const ColourStyle*>> LimitsTrendClassifier::Limits() const
{
    std::vector<std::pair<double, const ColourStyle*>> lines;
    if (m_checker == nullptr) {
        return lines;
    }
    // A limit line without a definition takes the fallback style. The returned style pointers
    // refer to the cache, the fallback or the global metrics, so they must not outlive the
    // classifier or the curve style.
    for (const LimitLine& line : m_checker->GetLimits()) {
        lines.emplace_back(line.value, &StyleOf(line.definition));
    }
    return lines;
}

const gui::Brush& LimitsTrendClassifier::StateBrush(double y, double extra) const
{
    if (m_checker == nullptr) {
        return StyleOf(nullptr).brush;
    }
    // A missing second value is evaluated as 0, which keeps the no-value marker out of the
    // comparison with the limits.
    return StyleOf(m_checker->Evaluate(y, IsNoValue(extra) ? 0.0 : extra).definition).brush;
}

// ---- life -----------------------------------------------------------------------------------------

CGraphStaticWideband::CGraphStaticWideband()
{
    // An empty checker stands in until ReadBuffer delivers one, because Recompute calls the
    // checker without a null test.
    limitsChecker = std::make_unique<LimitsCheckerNone>();
    renderer.YAxis().SetAutoNice(true);
}

CGraphStaticWideband::~CGraphStaticWideband()
{
    // The click view and the classifier point at what goes with the graph.
    view.reset();
    alarmClassifier.SetChecker(nullptr, nullptr);
}

// Null until the time axis is ready, so the result has to be tested before use.
SignalWindow* CGraphStaticWideband::GetTrendRenderer() { return timeAxisReady ? &renderer : nullptr; }

// ---- commands ---------------------------------------------------------------------------------------

bool CGraphStaticWideband::HasProperties() { return trendAvailable || historyMode || hasUnitAxis; }

bool CGraphStaticWideband::CanZoomInY() { return trendDrawn && renderer.YAxis().IsDrawable(); }

bool CGraphStaticWideband::CanZoomOutY()
{
    const Axe& y = renderer.YAxis();
    // Zoomed means that the visible range stops short of the full one at either end. With a full
    // range of 0 to 10, a visible range of 2 to 10 counts: it allows zooming out and moving down,
    // but not moving up.
    const bool zoomed = y.VisibleLow() > y.FullLow() || y.VisibleHigh() < y.FullHigh();
    return trendDrawn && zoomed && (CanMoveUpY() || CanMoveDownY());
}

bool CGraphStaticWideband::CanMoveUpY()
{
    const Axe& y = renderer.YAxis();
    return trendDrawn && y.FullHigh() > y.VisibleHigh();
}

bool CGraphStaticWideband::CanMoveDownY()
{
    const Axe& y = renderer.YAxis();
    return trendDrawn && y.VisibleLow() > y.FullLow();
}

bool CGraphStaticWideband::SupportsLimits() { return true; }
bool CGraphStaticWideband::HasExtraProperty() { return trendDrawn && historyMode; }

// Both zooms work around the cursor value that DrawTrendCurves stored last. Before the first trend
// is drawn that field still holds DBL_MAX.
void CGraphStaticWideband::ZoomInY() { renderer.YAxis().ZoomInAt(shownCursorValue); }
void CGraphStaticWideband::ZoomOutY() { renderer.YAxis().ZoomOutAt(shownCursorValue); }

void CGraphStaticWideband::MoveUpY(int step)
{
    (void)step;
    renderer.YAxis().ScrollUp();
}

void CGraphStaticWideband::MoveDownY(int step)
{
    (void)step;
    renderer.YAxis().ScrollDown();
}

void CGraphStaticWideband::LayoutPlot(int left, int right, int top, int bottom, int lineHeightPixels)
{
    // The base lays out first, since the renderer's lower edge is the inherited plotBottom and not
    // the `bottom` passed in.
    CGraphStatic::LayoutPlot(left, right, top, bottom, lineHeightPixels);
    renderer.SetArea({left, top, right, plotBottom}, 1, true);
}

// ---- the current reading ----------------------------------------------------------------------------

double CGraphStaticWideband::CurrentValue() const
{
    // Two casts lead to the number: the buffer has to be a DataBufferKind and its store a
    // ValueKindStore. If either does not match, or there is no buffer, the result is the no-value
    // marker. The two methods below take the same path to slots 1 and 2.
    auto* kind = buffer != nullptr ? dynamic_cast<DataBufferKind*>(buffer) : nullptr;
    auto* store = kind != nullptr ? dynamic_cast<ValueKindStore*>(&kind->Store()) : nullptr;
    return store != nullptr ? store->values[0] : NoValue();
}

double CGraphStaticWideband::ReadingMinimum() const
{
    auto* kind = buffer != nullptr ? dynamic_cast<DataBufferKind*>(buffer) : nullptr;
    auto* store = kind != nullptr ? dynamic_cast<ValueKindStore*>(&kind->Store()) : nullptr;
    return store != nullptr ? store->values[1] : NoValue();
}

double CGraphStaticWideband::ReadingMaximum() const
{
    auto* kind = buffer != nullptr ? dynamic_cast<DataBufferKind*>(buffer) : nullptr;
    auto* store = kind != nullptr ? dynamic_cast<ValueKindStore*>(&kind->Store()) : nullptr;
    return store != nullptr ? store->values[2] : NoValue();
}

bool CGraphStaticWideband::CurrentBlockInvalid() const
{
    // One of the three bits is enough: a status of 0x10 is invalid, while 0x4 is not. Without a
    // buffer the answer is false, so it does not by itself mean that a value exists.
    return buffer != nullptr && (buffer->GetCurrentHeader().status & WIDEBAND_INVALID_READING_BITS) != 0;
}

// ---- reading and configuration ----------------------------------------------------------------------

void CGraphStaticWideband::ReadBuffer()
{
    CGraphStatic::ReadBuffer();
    if (buffer == nullptr) {
        return;
    }
    const DataCellTypeParam& settings = buffer->GetCurrentSettings();
    const std::int32_t type = settings.GetEffectiveKind();
    // Wideband and sound levels get the unit axis with a choice of scale. Other kinds end up on
    // the plain linear axis in ConfigureValueAxis, whatever scale the settings ask for.
    isSoundLevel = type == DATA_TYPE_SOUND_LEVEL || type == DATA_TYPE_EQ_SOUND_LEVEL;
    hasUnitAxis = type == DATA_TYPE_WIDEBAND || isSoundLevel;
    // A bare pointer into the buffer's reference, fetched again on each read. It is valid as long
    // as the buffer keeps that reference.
    reference = buffer->GetReference().get();

    std::unique_ptr<LimitsChecker> checker;
    // Without a parent window no limits are read, and the graph works with the empty checker.
    if (GetParentGraphWnd() != nullptr) {
        try {
            Json::Value document = buffer->GetPointLimits();
            // The project keeps the point's own member; the checker reads it as member
            // `limitNumber` of a limits document beside the project's alarm levels.
            if (document.isObject() && !document.isMember(LimitsKeys::LIMITS)) {
                // A document that already has the limits member skips this wrapping and goes to
                // the checker unchanged. For limitNumber 2 the point's own object ends up under
                // the key "2".
                Json::Value whole(Json::objectValue);
                Json::Value& limits = whole[LimitsKeys::LIMITS];
                limits[std::to_string(limitNumber)] = document;
                limits[LimitsKeys::ALARMS] = buffer->GetProjectAlarms();
                document = std::move(whole);
            }
            LimitsMeasurement measurement;
            measurement.unit = settings.GetUnitOrNone();
            if (const DetectTypes* detect = settings.GetDetectTypeConst()) {
                measurement.detection = static_cast<int>(*detect);
            }
            checker = LimitsChecker::Create(document.isObject() ? &document : nullptr, limitNumber, measurement,
                                            nullptr, alarmDefinitions);
        } catch (const std::exception& e) {
            // A limits document that cannot be read costs the graph its alarm ranges but not its
            // curve: the failure is logged and the empty checker below takes over.
            appLog.WriteFormatted(1, L"CGraphStaticWideband::ReadBuffer: limits of point %u: %hs",
                                  buffer->GetPointId(), e.what());
        }
    }
    if (!checker) {
        checker = std::make_unique<LimitsCheckerNone>();
    }
    // The classifier still points at the old checker, which the next line destroys, so it is
    // detached first. DrawTrendCurves attaches the new one.
    alarmClassifier.SetChecker(nullptr, nullptr);
    limitsChecker = std::move(checker);
}

void CGraphStaticWideband::ConfigureValueAxis()
{
    Axe& y = renderer.YAxis();
    const GraphSettings& graph = buffer->GetMeasSettings().extended;
    y.SetRangeMode(UsesUserScale() ? RangeFixed : RangeData);
    if (hasUnitAxis) {
        const DataCellTypeParam& settings = buffer->GetCurrentSettings();
        // Clamping keeps a stray setting within the values 0 to 2 before the cast; a stored 5 is
        // treated as 2.
        const auto scale = static_cast<AxeMetrics>(std::clamp(graph.axisY, 0, 2));
        const std::int32_t unitsType = GetUnitsTypeOrDefault(graph, globals.unitsType);
        double factor = 1.0;
        if (isSoundLevel) {
            factor = AmplitudeTypeFactor(AMPLITUDE_RMS, unitsType);
            // unitText is input and output here. A second run on the same text would append the
            // detection twice, so the method belongs after the base class's BuildCurves and runs
            // once per build.
            unitText = OverallUnitText(unitText, true, unitsType, scale);
        } else if (settings.IsDetectType3Or4()) {
            // A dimensionless detection (crest factor, kurtosis) has no unit to show.
            unitText.clear();
        } else {
            unitText = OverallUnitText(unitText, false, unitsType, scale);
        }
        y.SetUnitFactor(factor);
        y.SetDbReference(GetDbReference(settings.GetUnitOrNone()));
        y.SetDynamicRange(graph.rangeDb);
        y.SetScaleKind(scale);
    } else {
        // Without a unit axis the factor and scale are set back explicitly, as the axis may still
        // carry those of a previous measurement kind.
        y.SetUnitFactor(1.0);
        y.SetDynamicRange(100.0);
        y.SetScaleKind(AxeMetrics::lin);
    }
}

void CGraphStaticWideband::BuildLegend()
{
    // Needs the configured axis, because the shown values go through its factor and scale. Besides
    // the rows it leaves limitShown and referenceShown behind, from which UpdateValueTexts builds
    // the percentages.
    const Axe& y = renderer.YAxis();
    const BufferLimitValue& limit = buffer->GetLimitValue();
    const auto unitAndName = [&](const std::wstring& name) { return name.empty() ? unitText : unitText + L" " + name; };
    if (limit.HasValue()) {
        limitShown = AxisValue(y, limit.value);
        AddLegendRow(L"L", FormatValue(limitShown), unitAndName(limit.name), 0);
    }
    // The cast gives null for a missing reference and for one that is not a single value; neither
    // gets an "R" row.
    const auto* value = dynamic_cast<const ReferenceValue*>(reference);
    if (value != nullptr) {
        double v = value->GetValue();
        const Unit referenceUnit = value->GetSettings().GetUnitOrNone();
        const Unit measurementUnit = buffer->GetCurrentSettings().GetUnitOrNone();
        if (isSoundLevel && hasUnitAxis && value->GetHeader().linearValues == 0) {
            // A sound level reference kept in decibels is made linear like the stored levels.
            v = LinearFromDecibels(v, GetDbReference(referenceUnit));
        }
        // Conversion follows the step from decibels to linear, so it works on a linear quantity.
        // The converted number is kept twice: referenceValue for the axis range and the reference
        // line, referenceShown for the texts.
        ConvertValue(&v, &referenceUnit, &measurementUnit);
        referenceValue = v;
        referenceShown = AxisValue(y, v);
        AddLegendRow(L"R", FormatValue(referenceShown), unitText, 0);
    }
}

void CGraphStaticWideband::BuildCurves()
{
    CGraphStatic::BuildCurves();
    // Emptying the table makes the next trend drawing fill it again.
    statisticsTable.Clear();
    viewMode = trendView ? 1 : 0;
    legend.Clear();
    // Legend building sets these three only when it finds a limit or a reference. Clearing them
    // first stops values of the previous point from reaching the percent text.
    referenceShown = NoValue();
    limitShown = NoValue();
    referenceValue = NoValue();
    if (buffer == nullptr) {
        return;
    }
    ConfigureValueAxis();
    // Outside the route app a limit appears only together with a reference. If the legend is
    // skipped, limitShown stays without a value and the percent text has no "L" part either.
    if (routeApp || reference != nullptr) {
        BuildLegend();
    }
    // The axes receive pointers to feedback members of this graph, so they are linked again here
    // along with the target and the axes they serve.
    timeFeedback.SetTarget(this);
    timeFeedback.SetAxes(&renderer.XAxis());
    renderer.XAxis().SetFeedback(&timeFeedback);
    ordinateFeedback.SetAxes(&renderer.YAxis());
    renderer.YAxis().SetFeedback(&ordinateFeedback);
}

void CGraphStaticWideband::Recompute()
{
    if (buffer != nullptr && buffer->IsFilled()) {
        // The alarm range depends on the shown speed as well as on the value, so both have to be
        // current.
        alarmRange = limitsChecker->Evaluate(CurrentValue(), GetShownSpeed());
        BuildSpeedText();
        BuildAveragingText();
        BuildStatusMessage();
    } else {
        alarmRange = AlarmRange();
        valueText.clear();
        percentText.clear();
        legend.Clear();
        statusMessage.clear();
    }
}

void CGraphStaticWideband::UpdateValueTexts()
{
    // The text colour is set on the shared device context and left there for the drawing that
    // follows, also for an invalid reading.
    const widgets::ColorSet& colours = curveColours.empty() ? WidebandMetrics().signalGeneral : *curveColours.front();
    MemoryDc().SetTextColor(colours.colour);
    if (CurrentBlockInvalid()) {
        valueText = L"- " + unitText;
        percentText.clear();
        return;
    }
    // Percentages compare the numbers on screen, not the stored ones. On a decibel axis a value of
    // 44 against a limit of 40 therefore reads as 10 percent.
    const double v = AxisValue(renderer.YAxis(), CurrentValue());
    percentText = BuildPercentText(v, limitShown, referenceShown);
    valueText = FormatValue(v) + L" " + unitText;
}

// ---- drawing ----------------------------------------------------------------------------------------

void CGraphStaticWideband::DrawCurves()
{
    CGraphStatic::DrawCurves();
    if (buffer == nullptr) {
        return;
    }
    if (trendView) {
        DrawTrendCurves();
    } else {
        DrawValueView();
    }
}

void CGraphStaticWideband::DrawValueView()
{
    if (!CheckDrawable()) {
        return;
    }
    UpdateValueTexts();
    gui::MemoryDc& dc = MemoryDc();
    const DataCellTypeParam& settings = buffer->GetCurrentSettings();
    const std::uint32_t* averages = settings.GetNumAvgConst();
    // Minimum and maximum are shown when the settings ask for them, and also from two averages on,
    // where a reading covers more than one value.
    const bool minMax = settings.IsMinMax() || (averages != nullptr && *averages >= 2);
    const Axe& y = renderer.YAxis();
    GraphLegendTable table(legend);
    const ValueLine labels{texts::Common.Min, texts::Common.Max};
    renderer.DrawValueDisplay(dc, valueText, percentText, &table, AxisValue(y, ReadingMinimum()),
                              AxisValue(y, ReadingMaximum()), historyMode, minMax, labels);
    if (alarmRange.definition != nullptr) {
        // The range the value falls in, in its alarm colour, under the value.
        std::wstring text = alarmRange.definition->name;
        // Label and text follow the name, separated by two spaces, and empty parts are skipped.
        // The separator is left out while the text is still empty, so a nameless range does not
        // start with blanks.
        for (const std::wstring* part : {&alarmRange.label, &alarmRange.text}) {
            if (!part->empty()) {
                text += (text.empty() ? L"" : L"  ") + *part;
            }
        }
        const gui::Font old = dc.Select(*smallFont);
        const gui::COLORREF oldColour = dc.SetTextColor(alarmRange.definition->colour);
        const int oldMode = dc.SetBkMode(gui::TRANSPARENT);
        gui::Rect r = renderer.TextRect();
        dc.DrawText(text, r, gui::DT_RIGHT | gui::DT_BOTTOM | gui::DT_SINGLELINE | gui::DT_NOPREFIX);
        dc.SetBkMode(oldMode);
        dc.SetTextColor(oldColour);
        dc.Select(old);
    }
    DrawStatusLineTop(renderer);
}

void CGraphStaticWideband::DrawTrendCurves()
{
    const std::shared_ptr<ValueTrend>& record =
        historyMode ? buffer->GetHistoryValueRecord() : buffer->GetLiveValueRecord();
    // No visible range means no curve: the number is drawn instead, and the code below, which
    // dereferences the record, is not reached.
    if (!UpdateVisibleRange(record.get())) {
        DrawValueView();
        return;
    }
    // Clicks pick stored blocks: only on the history record, whose points the renderer maps.
    if (historyMode && record) {
        auto clicks = std::make_unique<ViewTrends>(this, record);
        clicks->AddRenderer(&renderer);
        view = std::move(clicks);
    }
    // Enables the zoom, scroll and statistics queries, which test this flag. It has to be set
    // before HasExtraProperty is asked further down.
    trendDrawn = true;
    const std::span<const double> seconds = record->GetSeconds();
    const std::span<const double> values = record->GetValues(0);
    // The shorter of the two arrays decides, so that an index is valid in both.
    const int count = static_cast<int>(std::min(seconds.size(), values.size()));
    const CursorValue atCursor = GetValueAtCursor(values.data(), seconds.data(), count);
    exactCursorValue = atCursor.exact;
    shownCursorValue = atCursor.shown;
    SetTimeAxisRange(renderer);
    const bool hasReference = reference != nullptr && HasValue(referenceValue);
    SetValueAxisRange(renderer, record->GetMinimum(0), record->GetMaximum(0), hasReference, referenceValue);

    const ColourStyle* style = curveColours.empty() ? &WidebandMetrics().signalGeneral : curveColours.front();
    // The checker is attached for this drawing, with the curve's own style for points outside an
    // alarm range. It has to happen before the curve is handed over, as the renderer asks the
    // classifier for lines and brushes.
    alarmClassifier.SetChecker(limitsChecker.get(), style);
    TrendCurve curve;
    curve.style = style;
    curve.seconds = seconds.data();
    curve.values = values.data();
    curve.speeds = record->GetSpeeds().empty() ? nullptr : record->GetSpeeds().data();
    curve.origin = record->GetOrigin();
    curve.alarms = &alarmClassifier;
    DrawTrendView(renderer, curve, unitText, shownCursorValue, hasReference, referenceValue);
    SetCursorReadout(renderer, L"Y", exactCursorValue);

    if (buffer->GetMeasSettings().extended.statisticsTable != 0 && HasExtraProperty()) {
        // The statistics are calculated on the first drawing after BuildCurves and then kept,
        // which saves a pass over the record at each repaint. They cover the entire history
        // record, not the visible stretch.
        if (statisticsTable.rowCount == 0 && buffer->GetHistoryValueRecord()) {
            const TrendStatistics s = ComputeTrendStatistics(buffer->GetHistoryValueRecord()->GetValues(0));
            if (s.n > 0) {
                const Axe& y = renderer.YAxis();
                FillStatisticsTable(statisticsTable, s, smallFont, [&y](double v) { return AxisValue(y, v); });
            }
        }
        if (statisticsTable.rowCount > 0) {
            gui::MemoryDc& dc = MemoryDc();
            const gui::Pen oldPen = dc.Select(WidebandMetrics().graphPens.axes);
            const gui::Brush oldBrush = dc.Select(WidebandMetrics().graphBrushes.background);
            const gui::Rect plot = renderer.PlotRect();
            // The table hangs from one pixel below the plot's top edge, with the axis pen and the
            // background brush selected for it and put back afterwards.
            statisticsTable.Draw(dc, {plot.left, plot.top + 1, plot.right, plotBottom});
            dc.Select(oldBrush);
            dc.Select(oldPen);
        }
    }
    DrawStatusLine(renderer);
    const int oldMode = MemoryDc().SetBkMode(gui::TRANSPARENT);
    DrawTimeWindowLabels(renderer, plotBottom, platform::FileTime{windowStart}, platform::FileTime{windowEnd});
    MemoryDc().SetBkMode(oldMode);
}

}  // namespace k6120
