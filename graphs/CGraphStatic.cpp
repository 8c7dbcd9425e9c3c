/*
 * Provides the common base of the trend graphs: cursor lookup, the time window with its commands,
 * axis scaling, readout texts and the drawing sequences. The window is held in ticks;
 * UpdateVisibleRange turns it into seconds from the record's origin and into an index range, which
 * the axis setters and drawing methods then use. So it has to run before SetTimeAxisRange and
 * before the drawing methods. In history mode the limits and the cursor time come from the shared
 * history state, in live mode the window comes from the buffer. The free functions hold the
 * arithmetic and work without a graph.
 */
#include "graphs/CGraphStatic.hpp"

#include "buffers/DataBuffer.hpp"
#include "buffers/ValueTrend.hpp"
#include "graphs/Axe.hpp"
#include "graphs/GraphHistoryState.hpp"
#include "graphs/GraphViewGlobals.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "units/NoValue.hpp"
#include "units/ValueTexts.hpp"
#include "widgets/GuiMetrics.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>

// The trend base: the numbers of the trend view, the shared time window and its commands, and the
// drawing sequences the kinds use.
namespace k6120 {

namespace {

widgets::GuiMetrics& StaticMetrics() { return widgets::GetGuiMetrics(); }

// The negated comparison makes NaN count as beyond; FLT_MAX itself is still within.
bool BeyondFloat(double v) { return !(std::fabs(v) <= static_cast<double>(FLT_MAX)); }

// A FILETIME tick is 100 ns, so 25,000,000 ticks are 2.5 seconds.
double Seconds(std::int64_t ticks) { return static_cast<double>(ticks) / static_cast<double>(FILETIME_TICKS_PER_SECOND); }

// Differences of times may be negative, which unsigned ticks could not express.
std::int64_t Signed(std::uint64_t t) { return static_cast<std::int64_t>(t); }

// The nearer of two neighbours in seconds; the later one on a tie or without seconds.
int Nearer(const double* seconds, int lower, int upper, double cursorSeconds)
{
    if (seconds == nullptr) {
        return upper;
    }
    // With neighbours at 10 and 14, a cursor at 11.5 takes the lower one and a cursor at 12 the
    // upper one.
    const double toLower = cursorSeconds - seconds[lower];
    const double toUpper = seconds[upper] - cursorSeconds;
    return toUpper <= toLower ? upper : lower;
}

}  // namespace

// A function-local static, so the one hook exists from the first call on, whichever code asks
// first.
utils::Hook<ShowsTrendsFn>& GraphWindowShowsTrends()
{
    static utils::Hook<ShowsTrendsFn> hook;
    return hook;
}

// ---- numbers ----------------------------------------------------------------------------------------

TrendIndexRange VisibleIndexRange(std::span<const double> seconds, double startSeconds, double endSeconds)
{
    const int count = static_cast<int>(seconds.size());
    if (count == 0) {
        return {};
    }
    // The two ends close in on the window and are then widened by one sample each, so the curve
    // reaches the plot edges. Samples at 0 to 5 with a window of 1.5 to 3.5 give 2..3, then 1..4.
    TrendIndexRange r{0, count - 1};
    if (count - 1 > 0) {
        // In a window between two samples the ends cross: 1.2 to 1.8 gives first 2 and last 1, and
        // the widening below turns that into 1..2. Both loops stop at the array's ends, so a
        // window outside the data still yields valid indices.
        while (r.first < count - 1 && startSeconds > seconds[static_cast<std::size_t>(r.first)]) {
            ++r.first;
        }
        while (r.last > 0 && seconds[static_cast<std::size_t>(r.last)] > endSeconds) {
            --r.last;
        }
    }
    if (r.first > 0) {
        --r.first;
    }
    if (r.last < count - 1) {
        ++r.last;
    }
    return r;
}

// Live mode gives the newest value twice, and a cursor on a block gives that block's value twice.
// Between two blocks the first member has no value and the second takes the nearer neighbour.
CursorValue ValueAtCursor(const double* values, const double* seconds, int count, bool live,
                          const HistoryCursor& cursor, double cursorSeconds)
{
    if (values == nullptr || count <= 0) {
        return {NoValue(), NoValue()};
    }
    if (live) {
        const double v = values[count - 1];
        return {v, v};
    }
    if (cursor.onBlock) {
        const double v = cursor.index >= 0 && cursor.index < count ? values[cursor.index] : NoValue();
        return {v, v};
    }
    const int lo = cursor.lower;
    const int hi = cursor.upper;
    // Both neighbours must exist and hold a value, even though just one of them is returned; next
    // to a gap there is no value.
    if (lo > hi || lo < 0 || hi >= count || IsNoValue(values[lo]) || IsNoValue(values[hi])) {
        return {NoValue(), NoValue()};
    }
    return {NoValue(), values[Nearer(seconds, lo, hi, cursorSeconds)]};
}

// Differs from ValueAtCursor at the ends: a cursor before the first sample gives 0, one after the
// last gives count - 1. The result may be -1, for a reversed pair or an empty live record, and the
// index on a block is passed on unchecked, so callers must test it.
int IndexAtCursor(const double* seconds, int count, bool live, const HistoryCursor& cursor, double cursorSeconds)
{
    if (live) {
        return count - 1;
    }
    if (cursor.onBlock) {
        return cursor.index;
    }
    const int lo = cursor.lower;
    const int hi = cursor.upper;
    if (hi < lo) {
        return -1;
    }
    if (lo < 0) {
        return 0;
    }
    if (hi >= count) {
        return count - 1;
    }
    return Nearer(seconds, lo, hi, cursorSeconds);
}

// Searches from index 0 up to and including last; a negative last, or no valid value at all, gives
// 0.0.
double FirstValidValue(const double* values, int last)
{
    if (values == nullptr) {
        return 0.0;
    }
    for (int i = 0; i <= last; ++i) {
        if (!IsNoValue(values[i])) {
            return values[i];
        }
    }
    return 0.0;
}

// Widens min and max in place: 2..5 with an extra 7 becomes 2..7. False means the range itself is
// unusable and must not be set on an axis; an unusable extra is merely ignored.
bool CoverExtraValue(double& min, double& max, bool includeExtra, double extra)
{
    if (BeyondFloat(min) || BeyondFloat(max)) {
        return false;
    }
    if (includeExtra && !BeyondFloat(extra)) {
        if (extra > max) {
            max = extra;
        } else {
            min = std::min(min, extra);
        }
    }
    return true;
}

// Puts zero at the edge for data of one sign. With m = 10, data of -4..-1 gives -10..0, 2..8 gives
// 0..10 and -3..5 gives -10..10. Data that is zero throughout meets the first test and gives
// -10..0.
void UserScaleRange(double min, double max, double m, double& low, double& high)
{
    if (min <= 0.0 && max <= 0.0) {
        low = -m;
        high = 0.0;
    } else if (min >= 0.0 && max >= 0.0) {
        low = 0.0;
        high = m;
    } else {
        low = -m;
        high = m;
    }
}

// Half the axis length needed around c: for c = 10 and data 7..15 the larger distance is 5, which
// NiceCeil then rounds.
double NiceSpanAbout(double c, double min, double max)
{
    return NiceCeil(std::max({std::fabs(max - c), std::fabs(min - c), 0.0}));
}

double NiceSquareSpan(double xmin, double xmax, double ymin, double ymax)
{
    return NiceCeil(std::max({std::fabs(xmax - xmin), std::fabs(ymax - ymin), 0.0}));
}

// ---- readout texts -----------------------------------------------------------------------------------

std::wstring CursorReadoutText(const std::wstring& prefix, const std::wstring& label, const std::wstring& value,
                               const std::wstring& extra)
{
    // The extra text comes before the prefix, not after the value.
    return extra + prefix + label + L"=" + value;
}

std::wstring CursorReadoutTextXY(const std::wstring& prefix, const std::wstring& xLabel, const std::wstring& x,
                                 const std::wstring& yLabel, const std::wstring& y)
{
    return prefix + xLabel + L"=" + x + L";" + yLabel + L"=" + y;
}

// Pairs are joined by semicolons with none at the end, as in "a=1;b=2;c=3;d=4"; the parameter
// types demand exactly four of each.
std::wstring CursorReadoutText4(const std::wstring& prefix, const std::wstring (&labels)[4],
                                const std::wstring (&values)[4])
{
    std::wstring text = prefix;
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            text += L";";
        }
        text += labels[i] + L"=" + values[i];
    }
    return text;
}

// ---- life -----------------------------------------------------------------------------------------

CGraphStatic::CGraphStatic()
{
    // The mode is copied from the shared state at construction; point marks start out switched on
    // in history mode and off in live mode.
    historyMode = GetGraphHistoryState().historyMode;
    drawPointMarks = historyMode;
}

CGraphStatic::~CGraphStatic() = default;

// A live graph learns from the hook whether its window shows trends. No hook, or a std::exception
// from it, counts as no, so the creation result of the base class is returned either way.
int CGraphStatic::OnCreate()
{
    const int result = CGraph::OnCreate();
    bool shows = false;
    if (const auto ask = GraphWindowShowsTrends().Get()) {
        try {
            shows = ask(GetParentGraphWnd());
        } catch (const std::exception&) {
            shows = false;
        }
    }
    trendAvailable = historyMode || shows;
    return result;
}

// ---- commands ---------------------------------------------------------------------------------------

bool CGraphStatic::CanCursorRight() { return false; }
bool CGraphStatic::CanCursorLeft() { return false; }

bool CGraphStatic::CanZoomInX()
{
    // trendDrawn ties the commands to a trend that is on screen. A window of exactly
    // TREND_MIN_ZOOM_TICKS is refused, as the comparison is strict.
    return historyMode && trendDrawn && Signed(windowEnd) - Signed(windowStart) > TREND_MIN_ZOOM_TICKS;
}

bool CGraphStatic::CanZoomOutX()
{
    const GraphHistoryState& state = GetGraphHistoryState();
    // Zooming out is possible as long as either end differs from the visible range.
    return historyMode && trendDrawn && (windowStart != state.visibleStart || windowEnd != state.visibleEnd);
}

bool CGraphStatic::CanMoveLeftX()
{
    return historyMode && trendDrawn && Signed(windowStart) > Signed(GetGraphHistoryState().visibleStart);
}

bool CGraphStatic::CanMoveRightX()
{
    return historyMode && trendDrawn && Signed(windowEnd) < Signed(GetGraphHistoryState().visibleEnd);
}

void CGraphStatic::ZoomOutX() { ZoomOutTimeWindow(windowStart, windowEnd); }
void CGraphStatic::ZoomInX() { ZoomInTimeWindow(windowStart, windowEnd); }

void CGraphStatic::MoveLeftX(int step)
{
    (void)step;
    // The step has no influence here; ScrollTimeWindowEarlier decides how far the window moves.
    ScrollTimeWindowEarlier(windowStart, windowEnd);
}

void CGraphStatic::MoveRightX(int step)
{
    (void)step;
    ScrollTimeWindowLater(windowStart, windowEnd);
}

// Sets just the lower edge: bottom 400 and a text height of 14 give 386.
void CGraphStatic::LayoutPlot(int left, int right, int top, int bottom, int lineHeightPixels)
{
    (void)left, (void)right, (void)top, (void)lineHeightPixels;
    // Room under the plot for the window's start and end dates.
    plotBottom = bottom - StaticMetrics().graphText.textHeight;
}

void CGraphStatic::Recompute() {}

void CGraphStatic::ReadBuffer()
{
    CGraph::ReadBuffer();
    if (!historyMode || buffer == nullptr) {
        return;
    }
    GraphHistoryState& state = GetGraphHistoryState();
    if (!buffer->GetHistoryValueRecord()) {
        // The history was (re)loaded: a new record and the window of the loaded range.
        buffer->CreateHistoryValueRecord(state.dataStart);
        // A missing record marks the reload, so the window is taken over once per record and later
        // zooming survives further reads.
        windowStart = state.visibleStart;
        windowEnd = state.visibleEnd;
    }
    // Has to come after the window is set, since it works on these two ends.
    FollowCursorTime(windowStart, windowEnd);
}

void CGraphStatic::BuildCurves()
{
    CGraph::BuildCurves();
    // A live graph needs both, a window that shows trends and the display setting 1; in history
    // mode the trend view is used regardless of the setting.
    const bool trendChosen = buffer != nullptr && buffer->GetMeasSettings().extended.display == 1;
    trendView = historyMode || (trendAvailable && trendChosen);
}

void CGraphStatic::DrawCurves()
{
    // Each pass starts as if no trend were shown. Until trendDrawn is set again, the zoom and move
    // commands stay refused.
    view.reset();
    trendDrawn = false;
    timeAxisReady = false;
}

bool CGraphStatic::HasData() { return true; }
bool CGraphStatic::DrawsOverMessage() { return true; }

// Takes seconds counted from the start of the loaded data, not from the record's origin or the
// current window.
void CGraphStatic::SetTimeRange(double from, double to)
{
    // A drag or wheel step that gives no usable window (not finite, reversed, beyond the tick
    // range) leaves the window as it is.
    constexpr double limit = 9.2e18 / FILETIME_TICKS_PER_SECOND;
    // The limit, about 9.2e11 seconds, keeps the products below within what llround can return in
    // 64 bits. The negated comparison also refuses from equal to to.
    if (!std::isfinite(from) || !std::isfinite(to) || !(from < to) || std::fabs(from) > limit ||
        std::fabs(to) > limit) {
        return;
    }
    const std::int64_t start = Signed(GetGraphHistoryState().dataStart);
    // A from of 2.5 becomes dataStart plus 25,000,000 ticks. The result is not limited to the
    // loaded range here; UpdateVisibleRange clamps it in history mode.
    windowStart = static_cast<std::uint64_t>(start + std::llround(from * FILETIME_TICKS_PER_SECOND));
    windowEnd = static_cast<std::uint64_t>(start + std::llround(to * FILETIME_TICKS_PER_SECOND));
    RedrawUnderLock(true, true);
}

// ---- the time window --------------------------------------------------------------------------------

bool CGraphStatic::UpdateVisibleRange(const ValueTrend* record)
{
    // Without samples the window and the index range keep their former contents, so callers must
    // heed the false and not draw with them.
    if (record == nullptr || record->GetSampleCount() == 0) {
        return false;
    }
    const std::span<const double> seconds = record->GetSeconds();
    if (historyMode) {
        // Clamping changes the members themselves and has to precede the conversion, or the
        // seconds would describe the unclamped window.
        ClampTimeWindow(windowStart, windowEnd);
        // The origin is subtracted as an integer. Present-day FILETIME values are above 1e17,
        // beyond the 2^53 up to which a double holds every whole number, so converting first would
        // lose ticks.
        const std::int64_t origin = Signed(record->GetOrigin());
        windowStartSeconds = Seconds(Signed(windowStart) - origin);
        windowEndSeconds = Seconds(Signed(windowEnd) - origin);
        const TrendIndexRange r = VisibleIndexRange(seconds, windowStartSeconds, windowEndSeconds);
        firstIndex = r.first;
        lastIndex = r.last;
    } else {
        // A reference into the shared state: the buffer updates the stored live window in place,
        // and without a buffer the last stored one is used.
        GraphHistoryState::LiveWindow& live = GetGraphHistoryState().liveWindow;
        if (buffer != nullptr) {
            buffer->GetValueRecordWindow(live.start, live.end, live.startSeconds, live.endSeconds, live.length);
        }
        windowStart = live.start;
        windowEnd = live.end;
        windowStartSeconds = live.startSeconds;
        windowEndSeconds = live.endSeconds;
        // The window may have dropped old points.
        firstIndex = 0;
        // Live mode uses the whole record, so no search by time is needed.
        lastIndex = static_cast<std::int32_t>(record->GetSampleCount()) - 1;
    }
    // A window of no width or a reversed one counts as nothing to show, even when samples exist.
    return Signed(windowEnd) > Signed(windowStart) && lastIndex >= firstIndex;
}

HistoryCursor CGraphStatic::GetHistoryCursor() const
{
    HistoryCursor c;
    if (buffer != nullptr) {
        // Starts at -1 so that positions the buffer leaves unset read as outside the record.
        std::int32_t index = -1, lower = -1, upper = -1;
        c.onBlock = buffer->GetHistoryPosition(index, lower, upper);
        c.index = index;
        c.lower = lower;
        c.upper = upper;
    }
    return c;
}

double CGraphStatic::CursorSeconds(const ValueTrend& record) const
{
    // The same time base as the record's seconds, so the result can be compared with them and
    // drawn on the time axis.
    return Seconds(Signed(GetGraphHistoryState().cursorTime) - Signed(record.GetOrigin()));
}

CursorValue CGraphStatic::GetValueAtCursor(const double* values, const double* seconds, int count) const
{
    // In live mode the 0.0 has no effect, because ValueAtCursor returns the newest value before it
    // looks at the cursor.
    double cursorSeconds = 0.0;
    if (historyMode && buffer != nullptr && buffer->GetHistoryValueRecord()) {
        cursorSeconds = CursorSeconds(*buffer->GetHistoryValueRecord());
    }
    return ValueAtCursor(values, seconds, count, !historyMode, GetHistoryCursor(), cursorSeconds);
}

// Resolves the cursor as GetValueAtCursor does, but yields the sample index, for kinds that read
// several arrays at the same place.
int CGraphStatic::GetIndexAtCursor(const double* seconds, int count) const
{
    double cursorSeconds = 0.0;
    if (historyMode && buffer != nullptr && buffer->GetHistoryValueRecord()) {
        cursorSeconds = CursorSeconds(*buffer->GetHistoryValueRecord());
    }
    return IndexAtCursor(seconds, count, !historyMode, GetHistoryCursor(), cursorSeconds);
}

// ---- axis ranges ------------------------------------------------------------------------------------

bool CGraphStatic::UsesUserScale() const { return buffer != nullptr && buffer->GetMeasSettings().extended.scaleMode == 2; }

// Without a buffer the scale is 1.0, so the ranges built from it still have a width.
double CGraphStatic::UserScaleValue() const { return buffer != nullptr ? buffer->GetMeasSettings().extended.value7 : 1.0; }

// Takes the seconds computed by UpdateVisibleRange, so that call must have succeeded first.
void CGraphStatic::SetTimeAxisRange(SignalWindowProporcional& renderer)
{
    SetAbscissaRange(renderer, windowStartSeconds, windowEndSeconds);
    timeAxisReady = true;
}

void CGraphStatic::SetAbscissaRange(SignalWindowProporcional& renderer, double from, double to)
{
    Axe& x = renderer.XAxis();
    x.SetRangeMode(RangeFixed);
    x.SetRange(from, to);
}

// min and max are copies, so widening them for the extra value stays local. With unusable limits
// the axis keeps its former range.
void CGraphStatic::SetValueAxisRange(SignalWindowProporcional& renderer, double min, double max, bool includeExtra,
                                     double extra)
{
    if (!CoverExtraValue(min, max, includeExtra, extra)) {
        return;
    }
    Axe& y = renderer.YAxis();
    // The data range is set in either mode; the fixed range is added just for a user scale, with
    // its sign layout chosen by UserScaleRange.
    y.SetRangeMode(UsesUserScale() ? RangeFixed : RangeData);
    y.SetDataRange(min, max);
    if (UsesUserScale()) {
        double low = 0.0, high = 0.0;
        UserScaleRange(min, max, UserScaleValue(), low, high);
        y.SetRange(low, high);
    }
}

// Centres the axis on the first valid value, so the trend reads as a deviation from its start.
// With a start of 10, data of 7..15 and a user scale of 20, the data range is 10 ± NiceCeil(5) and
// the fixed range is -10..30.
void CGraphStatic::SetValueAxisRangeAroundStart(SignalWindowProporcional& renderer, const double* values, double min,
                                                double max, bool includeExtra, double extra)
{
    if (!CoverExtraValue(min, max, includeExtra, extra)) {
        return;
    }
    Axe& y = renderer.YAxis();
    // The span is already rounded by NiceSpanAbout; the axis's own rounding is switched off so
    // that both ends stay equally far from the centre.
    y.SetAutoNice(false);
    // Searched from index 0 rather than firstIndex, so zooming in on a later part does not move
    // the centre.
    const double c = FirstValidValue(values, lastIndex);
    const double s = NiceSpanAbout(c, min, max);
    y.SetRangeMode(UsesUserScale() ? RangeFixed : RangeData);
    y.SetDataRange(c - s, c + s);
    const double m = UserScaleValue();
    y.SetRange(c - m, c + m);
}

// Gives both axes the same length around the middle of the data, so a distance means the same in x
// and in y.
void CGraphStatic::FitSquareRanges(SignalWindowDynamic& renderer, double xmin, double xmax, double ymin,
                                   double ymax)
{
    if (BeyondFloat(xmin) || BeyondFloat(xmax) || BeyondFloat(ymin) || BeyondFloat(ymax)) {
        return;
    }
    Axe& x = renderer.XAxis();
    Axe& y = renderer.YAxis();
    x.SetAutoNice(false);
    y.SetAutoNice(false);
    const double s = NiceSquareSpan(xmin, xmax, ymin, ymax);
    const double cx = (xmin + xmax) / 2.0;
    const double cy = (ymin + ymax) / 2.0;
    const AxeRangeMode mode = UsesUserScale() ? RangeFixed : RangeData;
    x.SetRangeMode(mode);
    y.SetRangeMode(mode);
    // The span is the longer full extent and is applied to each side: x of 2..6 has its centre at
    // 4 and an extent of 4, which gives 0..8 before rounding.
    x.SetDataRange(cx - s, cx + s);
    y.SetDataRange(cy - s, cy + s);
    const double m = UserScaleValue();
    x.SetRange(cx - m, cx + m);
    y.SetRange(cy - m, cy + m);
}

// As FitSquareRanges, but centred on the starting point.
void CGraphStatic::FitSquareRangesAroundStart(SignalWindowDynamic& renderer, const double* xs, const double* ys,
                                              double xmin, double xmax, double ymin, double ymax)
{
    if (BeyondFloat(xmin) || BeyondFloat(xmax) || BeyondFloat(ymin) || BeyondFloat(ymax)) {
        return;
    }
    Axe& x = renderer.XAxis();
    Axe& y = renderer.YAxis();
    x.SetAutoNice(false);
    y.SetAutoNice(false);
    const double cx = FirstValidValue(xs, lastIndex);
    const double cy = FirstValidValue(ys, lastIndex);
    // The largest distance from the start in any direction: a start of (1, 2) with x of 0..4 and y
    // of 2..7 has distances 3, 1, 5 and 0, so 5 is rounded. No point then falls outside either
    // axis.
    const double s = NiceCeil(std::max({std::fabs(xmax - cx), std::fabs(xmin - cx), std::fabs(ymax - cy),
                                        std::fabs(ymin - cy), 0.0}));
    const AxeRangeMode mode = UsesUserScale() ? RangeFixed : RangeData;
    x.SetRangeMode(mode);
    y.SetRangeMode(mode);
    x.SetDataRange(cx - s, cx + s);
    y.SetDataRange(cy - s, cy + s);
    const double m = UserScaleValue();
    x.SetRange(cx - m, cx + m);
    y.SetRange(cy - m, cy + m);
}

// ---- readouts ---------------------------------------------------------------------------------------

void CGraphStatic::DrawReadoutText(const SignalWindow& renderer) { DrawReadoutLine(renderer); }

void CGraphStatic::SetCursorReadout(const SignalWindowDynamic& renderer, const std::wstring& label, double value,
                                    const std::wstring& extra)
{
    // With the cursor hidden nothing is drawn and readoutText keeps its former text; the other
    // readout setters follow the same rule.
    if (!cursorShown) {
        return;
    }
    readoutText = CursorReadoutText(readoutPrefix, label, FormatValue(AxisValue(renderer.YAxis(), value)), extra);
    DrawReadoutText(renderer);
}

// Uses the phase format for the number; otherwise as SetCursorReadout.
void CGraphStatic::SetCursorReadoutPhase(const SignalWindowDynamic& renderer, const std::wstring& label, double value)
{
    if (!cursorShown) {
        return;
    }
    readoutText = CursorReadoutText(readoutPrefix, label, FormatPhase(AxisValue(renderer.YAxis(), value)));
    DrawReadoutText(renderer);
}

void CGraphStatic::SetCursorReadoutXY(const SignalWindowDynamic& renderer, const std::wstring& xLabel, double x,
                                      const std::wstring& yLabel, double y)
{
    if (!cursorShown) {
        return;
    }
    readoutText = CursorReadoutTextXY(readoutPrefix, xLabel, FormatValue(AxisValue(renderer.XAxis(), x)), yLabel,
                                      FormatValue(AxisValue(renderer.YAxis(), y)));
    DrawReadoutText(renderer);
}

// Only y is a phase here; x keeps the ordinary value format.
void CGraphStatic::SetCursorReadoutXYPhase(const SignalWindowDynamic& renderer, const std::wstring& xLabel, double x,
                                           const std::wstring& yLabel, double y)
{
    if (!cursorShown) {
        return;
    }
    readoutText = CursorReadoutTextXY(readoutPrefix, xLabel, FormatValue(AxisValue(renderer.XAxis(), x)), yLabel,
                                      FormatPhase(AxisValue(renderer.YAxis(), y)));
    DrawReadoutText(renderer);
}

void CGraphStatic::SetCursorReadout4(const SignalWindowDynamic& first, const SignalWindowDynamic& second,
                                     const std::wstring (&labels)[4], const double (&values)[4])
{
    if (!cursorShown) {
        return;
    }
    // The order is fixed: x and y of the first renderer, then x and y of the second. Each value
    // goes through its own axis, and the last one is formatted as a phase, so labels and values
    // must be passed in this order.
    const std::wstring texts[4] = {
        FormatValue(AxisValue(first.XAxis(), values[0])), FormatValue(AxisValue(first.YAxis(), values[1])),
        FormatValue(AxisValue(second.XAxis(), values[2])), FormatPhase(AxisValue(second.YAxis(), values[3]))};
    readoutText = CursorReadoutText4(readoutPrefix, labels, texts);
    // One line holds all four values, so it is drawn for the first renderer alone.
    DrawReadoutText(first);
}

// ---- drawing ----------------------------------------------------------------------------------------

void CGraphStatic::DrawTrendView(SignalWindowProporcional& renderer, const TrendCurve& curve,
                                 const std::wstring& unit, double cursorValue, bool hasReference,
                                 double referenceValue)
{
    gui::MemoryDc& dc = MemoryDc();
    const gui::Rect plot = renderer.PlotRect();
    {
        const gui::Font old = dc.Select(*smallFont);
        renderer.DrawYAxis(dc, plot);
        // Relative time labels the axis in seconds; otherwise dates are counted from the curve's
        // origin, which must be the zero point of its seconds.
        if (RelativeTimeFlag() != 0) {
            renderer.DrawXAxis(dc, plot);
        } else {
            renderer.DrawXAxisDate(dc, plot, platform::FileTime{curve.origin});
        }
        renderer.DrawXGrid(dc, plot, globals.graphGrid);
        renderer.DrawYGrid(dc, plot, globals.graphGrid);
        dc.Select(old);
    }
    // Needed because the index range reaches one sample beyond the window on each side, so the
    // curve overshoots the plot. Axes come before it, as their texts lie outside the plot.
    renderer.ClipToPlot(dc);
    const ColourStyle& style = curve.style != nullptr ? *curve.style : StaticMetrics().signalGeneral;
    // Bit 0 of drawOptions shows the curve and bit 1 the marks; a value of 3 shows both.
    if ((drawOptions & 1U) != 0) {
        renderer.DrawTrend(dc, style, curve.seconds, curve.values, firstIndex, lastIndex, drawPointMarks,
                           curve.alarms, curve.speeds);
    }
    const ValueTrend* record = nullptr;
    if (buffer != nullptr) {
        // A borrowed pointer to the buffer's record, for use within this call.
        record = historyMode ? buffer->GetHistoryValueRecord().get() : buffer->GetLiveValueRecord().get();
    }
    if (record != nullptr && record->HasMarks()) {
        if ((drawOptions & 2U) != 0) {
            const std::span<const std::uint8_t> marks = record->GetMarks();
            // There may be fewer marks than samples: with 8 marks and a lastIndex of 9 the drawing
            // ends at 7, so the array is not read past its end.
            const int last = std::min<int>(lastIndex, static_cast<int>(marks.size()) - 1);
            renderer.DrawXYFlagged(dc, style.contrastBrush, StaticMetrics().graphPens.tacho, curve.seconds, curve.values,
                                   marks.data(), firstIndex, last);
        }
        if (!record->GetText().empty()) {
            const gui::Font old = dc.Select(*smallFont);
            const gui::COLORREF oldColour = dc.SetTextColor(headerTextColour);
            // An opaque background keeps the text readable where it lies over the curve.
            const int oldMode = dc.SetBkMode(gui::OPAQUE);
            const std::wstring text(record->GetText().begin(), record->GetText().end());
            gui::Rect r = plot;
            // As in GDI, bottom alignment takes effect only together with the single-line flag.
            dc.DrawText(text, r, gui::DT_RIGHT | gui::DT_BOTTOM | gui::DT_SINGLELINE | gui::DT_NOPREFIX);
            dc.SetBkMode(oldMode);
            dc.SetTextColor(oldColour);
            dc.Select(old);
        }
    }
    if (hasReference && !IsNoValue(referenceValue)) {
        renderer.DrawHorizontalLineWithPen(dc, style.pen, referenceValue);
    }
    if (historyMode && cursorShown && record != nullptr) {
        // The time line is drawn even where the trend has a gap; the horizontal line needs a
        // value.
        renderer.DrawVerticalLineWithPen(dc, StaticMetrics().graphPens.cursor, CursorSeconds(*record));
        if (!IsNoValue(cursorValue)) {
            renderer.DrawHorizontalLineWithPen(dc, StaticMetrics().graphPens.cursorDotted, cursorValue);
        }
    }
    // The clip has to end before the unit label, which would otherwise be cut off at the plot.
    renderer.ClearClip(dc);
    const gui::Font old = dc.Select(*smallFont);
    const int oldMode = dc.SetBkMode(gui::TRANSPARENT);
    renderer.DrawYUnitLabel(dc, unit);
    dc.SetBkMode(oldMode);
    dc.Select(old);
}

// The same sequence as DrawTrendView with a measured quantity as abscissa instead of time, hence
// no dates, marks, alarms or speeds. xs and ys must both reach to lastIndex.
void CGraphStatic::DrawValueOverAxis(SignalWindowProporcional& renderer, const double* xs, const double* ys,
                                     const ColourStyle& style, const std::wstring& xLabelText, double cursorX,
                                     const std::wstring& yLabel, double cursorY)
{
    gui::MemoryDc& dc = MemoryDc();
    const gui::Rect plot = renderer.PlotRect();
    {
        const gui::Font old = dc.Select(*smallFont);
        renderer.DrawYAxis(dc, plot);
        renderer.DrawXAxis(dc, plot);
        renderer.DrawXGrid(dc, plot, globals.graphGrid);
        renderer.DrawYGrid(dc, plot, globals.graphGrid);
        dc.Select(old);
    }
    renderer.ClipToPlot(dc);
    if ((drawOptions & 1U) != 0) {
        renderer.DrawTrend(dc, style, xs, ys, firstIndex, lastIndex, drawPointMarks, nullptr, nullptr);
    }
    if (historyMode && cursorShown) {
        // The two cursor lines are independent, so a gap in one quantity still leaves the line of
        // the other.
        if (!IsNoValue(cursorX)) {
            renderer.DrawVerticalLineWithPen(dc, StaticMetrics().graphPens.cursorDotted, cursorX);
        }
        if (!IsNoValue(cursorY)) {
            renderer.DrawHorizontalLineWithPen(dc, StaticMetrics().graphPens.cursor, cursorY);
        }
    }
    renderer.ClearClip(dc);
    const gui::Font old = dc.Select(*smallFont);
    renderer.DrawXUnitLabel(dc, xLabelText);
    renderer.DrawYUnitLabel(dc, yLabel);
    dc.Select(old);
}

// Draws markers and cursor but neither axes nor grid, and does not consult drawOptions.
void CGraphStatic::DrawPhasorView(SignalWindow2D& renderer, const double* xs, const double* ys,
                                  const ColourStyle& style, const std::wstring& xLabelText, double cursorX,
                                  const std::wstring& yLabel, double cursorY)
{
    gui::MemoryDc& dc = MemoryDc();
    renderer.ClipToPlot(dc);
    renderer.DrawXYMarkers(dc, style, xs, ys, firstIndex, lastIndex, drawPointMarks);
    // The vector needs both coordinates, so a gap in either one suppresses it, unlike the separate
    // lines of DrawValueOverAxis.
    if (historyMode && cursorShown && !IsNoValue(cursorX) && !IsNoValue(cursorY)) {
        renderer.DrawVector(dc, StaticMetrics().graphPens.cursor, cursorX, cursorY);
    }
    renderer.ClearClip(dc);
    const gui::Font old = dc.Select(*smallFont);
    renderer.DrawXUnitLabel(dc, xLabelText);
    renderer.DrawYUnitLabel(dc, yLabel);
    dc.Select(old);
}

}  // namespace k6120
