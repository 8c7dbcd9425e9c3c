/*
 * Moves, zooms and clamps the visible part of a graph, both as a window of line numbers with a
 * cursor and as a start and end time in the stored trend. Free functions do the arithmetic on
 * plain values; the CGraph methods feed them the buffer's view state or the shared history state.
 * Line operations change the window first, bring it back into range with NormaliseLines and then
 * call ApplyXWindow. Time operations share one clamp that keeps the window inside the stored
 * history. The last part re-reads the buffer at the history cursor's time and finds the stored
 * block beside a pixel.
 */
#include "graphs/CGraph.hpp"

#include "buffers/DataBuffer.hpp"
#include "graphs/GraphHistoryState.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "units/TextEncodings.hpp"
#include "utils/Logger.hpp"
#include "widgets/FnKeyBar.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <vector>

namespace k6120 {

namespace {

// Sums are formed in 64 bits and narrowed here, so a window near the int32 limits stops at the
// limit instead of wrapping: 2147483650 becomes 2147483647.
std::int32_t Saturate(std::int64_t value)
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

// A line count from a computed double, truncated; NaN gives 0 and the rest saturates, so damaged
// settings never make an undefined conversion.
std::int32_t NavigationTruncLines(double value)
{
    if (std::isnan(value)) {
        return 0;
    }
    // Truncation goes towards zero, so -2.7 gives -2. The clamp comes before the cast because
    // converting an out-of-range double to an integer is undefined.
    return static_cast<std::int32_t>(std::clamp(std::trunc(value), double(std::numeric_limits<std::int32_t>::min()),
                                                double(std::numeric_limits<std::int32_t>::max())));
}

// At most high, then at least low: an empty range ends at low.
std::int32_t LimitTo(std::int32_t value, std::int32_t low, std::int32_t high)
{
    // std::clamp is undefined when low exceeds high, which this order of min and max tolerates:
    // value 5 with low 10 and high 3 gives 10.
    return std::max(std::min(value, high), low);
}

// The window of `width` lines with the cursor at its middle.
void CentreWindowOnCursor(LineWindow& w, std::int64_t width)
{
    // Both ends are inclusive, hence the -1 below: cursor 100 and width 10 give 95 to 104. The
    // result may overrun min or max, so callers normalise it afterwards.
    const std::int64_t first = static_cast<std::int64_t>(w.cursor) - width / 2;
    w.first = Saturate(first);
    w.last = Saturate(first + width - 1);
}

// File times are far below 2^63; the window arithmetic runs signed so that a step before the
// start of time cannot wrap.
std::int64_t Signed(std::uint64_t t) { return static_cast<std::int64_t>(std::min<std::uint64_t>(t, INT64_MAX)); }
std::uint64_t Unsigned(std::int64_t t) { return t < 0 ? 0 : static_cast<std::uint64_t>(t); }

// Both ends count as inside.
bool Inside(std::int64_t t, std::int64_t start, std::int64_t end) { return t >= start && t <= end; }

}  // namespace

// ---- line window ----------------------------------------------------------------------------------

bool NormaliseLines(LineWindow& w, int cursorMin, int cursorMax)
{
    // False means that window and cursor were already in range and nothing was written. The cursor
    // is held to its own limits here, not to the window; ClampCursorLines does the latter.
    if (w.min <= w.first && w.last <= w.max && cursorMin <= w.cursor && w.cursor <= cursorMax) {
        return false;
    }
    // A window covering the whole range shrinks to it. Testing this first means the branches below
    // deal with an overrun on one side.
    if (w.first <= w.min && w.last >= w.max) {
        w.first = w.min;
        w.last = w.max;
    } else if (w.last > w.max) {
        // Shifts the window back by the overrun, so its width survives: with limits 0 to 99, a
        // window of 80 to 119 becomes 60 to 99. Only a window too wide for the range is cut at
        // min.
        w.first = Saturate(static_cast<std::int64_t>(w.first) - (static_cast<std::int64_t>(w.last) - w.max));
        w.last = w.max;
        w.first = std::max(w.first, w.min);
    } else if (w.first < w.min) {
        // Mirror case at the lower limit: -10 to 29 becomes 0 to 39, cut at max if the shifted end
        // passes it.
        const std::int64_t last = static_cast<std::int64_t>(w.last) + (static_cast<std::int64_t>(w.min) - w.first);
        w.last = Saturate(std::min<std::int64_t>(last, w.max));
        w.first = w.min;
    }
    w.cursor = LimitTo(w.cursor, cursorMin, cursorMax);
    return true;
}

void ZoomOutLines(LineWindow& w, int cursorMin, int cursorMax)
{
    // Comes before the new window is laid out, because that window is built around w.cursor.
    w.CenterCursor();
    // Doubles the number of lines, not the difference of the ends: 0 to 49 is 50 lines, and 2 * 49
    // + 2 gives 100. The total line count caps the width.
    const std::int64_t width =
        std::min<std::int64_t>(w.count, 2 * (static_cast<std::int64_t>(w.last) - w.first) + 2);
    CentreWindowOnCursor(w, width);
    NormaliseLines(w, cursorMin, cursorMax);
}

void ZoomInLines(LineWindow& w, int minZoomLines, int cursorMin, int cursorMax)
{
    w.CenterCursor();
    // Halves the number of lines, rounding up: 0 to 99 gives 50 and 0 to 4 gives 3. The width does
    // not fall below minZoomLines here, though normalising can still cut it to the available
    // range.
    const std::int64_t width =
        std::max<std::int64_t>(minZoomLines, (static_cast<std::int64_t>(w.last) - w.first + 2) / 2);
    CentreWindowOnCursor(w, width);
    NormaliseLines(w, cursorMin, cursorMax);
}

void MoveLines(LineWindow& w, int lines, int cursorMin, int cursorMax)
{
    // Both ends move alike, and NormaliseLines pushes an overrun back, so a move at the edge stops
    // there with its width kept: 70 to 99 moved by 10 within 0 to 99 stays put.
    w.first = Saturate(static_cast<std::int64_t>(w.first) + lines);
    w.last = Saturate(static_cast<std::int64_t>(w.last) + lines);
    NormaliseLines(w, cursorMin, cursorMax);
}

void ClampCursorLines(LineWindow& w, int cursorMin, int cursorMax)
{
    if (w.cursor < w.first || w.cursor > w.last) {
        // This width is the difference of the ends, so no -1 is needed when adding it back: window
        // 0 to 100 with cursor 150 becomes 100 to 200 before normalising.
        const std::int64_t width = static_cast<std::int64_t>(w.last) - w.first;
        const std::int64_t first = static_cast<std::int64_t>(w.cursor) - width / 2;
        w.first = Saturate(first);
        w.last = Saturate(first + width);
        NormaliseLines(w, cursorMin, cursorMax);
    }
    w.cursor = LimitTo(w.cursor, cursorMin, cursorMax);
    // The window has the last word: if the cursor limits and the window disagree, the cursor ends
    // inside the window.
    w.cursor = std::min(w.cursor, w.last);
    w.cursor = std::max(w.cursor, w.first);
}

void AlignLines(LineWindow& target, const LineWindow& source)
{
    // Graphs of one buffer share a single view state, so target and source can be the same object.
    if (&target == &source) {
        return;
    }
    // On an identical line grid the line numbers mean the same positions and are copied directly.
    // A different range, step or origin needs the conversion in AlignTo.
    if (target.min == source.min && target.max == source.max && target.step == source.step &&
        target.origin == source.origin) {
        target.first = source.first;
        target.last = source.last;
        target.cursor = source.cursor;
        target.spacing = source.spacing;
        return;
    }
    target.AlignTo(source);
}

// Only a changed line count triggers a new setup, and true tells the caller to normalise
// afterwards. An empty buffer sets count to 0 and returns false; the next positive count then
// differs and runs Setup.
bool SyncLines(LineWindow& w, int lineCount, double step, double origin)
{
    if (lineCount == w.count) {
        return false;
    }
    if (lineCount <= 0) {
        w.count = 0;
        return false;
    }
    w.Setup(lineCount, step, origin);
    return true;
}

// ---- trend time windows ---------------------------------------------------------------------------

namespace {

// The clamp on signed times, so that a step before the start of time is seen as such.
void ClampSigned(const TrendTimeBounds& b, std::int64_t& s, std::int64_t& e, std::int64_t length)
{
    const std::int64_t first = Signed(b.historyStart);
    const std::int64_t last = Signed(b.historyEnd);
    // The late end is corrected before the early start, moving the window at its given length.
    // With history 100 to 200, a window of 180 to 220 becomes 160 to 200.
    if (e > last) {
        e = last;
        s = e - length;
    }
    if (s < first) {
        s = first;
        e = s + length;
    }
    // Takes effect when length exceeds the history: 100 to 250 in a history of 100 to 200 is first
    // moved to 50 to 200, then back to 100 to 250, and is cut here to 100 to 200.
    e = std::min(e, last);
    s = std::max(s, first);
}

void Store(std::int64_t s, std::int64_t e, std::uint64_t& start, std::uint64_t& end)
{
    start = Unsigned(s);
    end = Unsigned(e);
}

}  // namespace

// The length is used only when an end has to be moved; a window already inside the history is not
// resized to it.
void ClampTimeWindowLength(const TrendTimeBounds& b, std::uint64_t& start, std::uint64_t& end, std::int64_t length)
{
    std::int64_t s = Signed(start);
    std::int64_t e = Signed(end);
    ClampSigned(b, s, e, length);
    Store(s, e, start, end);
}

void ClampTimeWindow(const TrendTimeBounds& b, std::uint64_t& start, std::uint64_t& end)
{
    ClampTimeWindowLength(b, start, end, Signed(end) - Signed(start));
}

void ScrollTimeWindowEarlier(const TrendTimeBounds& b, std::uint64_t& start, std::uint64_t& end)
{
    // Each step is a fifth of the window: 1000 to 1500 moves back by 100. The length is taken
    // before the move, so the clamp can restore it at the edge of the history.
    const std::int64_t length = Signed(end) - Signed(start);
    std::int64_t s = Signed(start) - length / 5;
    std::int64_t e = Signed(end) - length / 5;
    ClampSigned(b, s, e, length);
    Store(s, e, start, end);
}

void ScrollTimeWindowLater(const TrendTimeBounds& b, std::uint64_t& start, std::uint64_t& end)
{
    const std::int64_t length = Signed(end) - Signed(start);
    std::int64_t s = Signed(start) + length / 5;
    std::int64_t e = Signed(end) + length / 5;
    ClampSigned(b, s, e, length);
    Store(s, e, start, end);
}

void ZoomInTimeWindow(const TrendTimeBounds& b, std::uint64_t& start, std::uint64_t& end)
{
    const std::int64_t oldStart = Signed(start);
    const std::int64_t oldEnd = Signed(end);
    // The lower bound also applies to a window that is already shorter, which then grows to
    // TREND_MIN_ZOOM_TICKS.
    const std::int64_t length = std::max<std::int64_t>((oldEnd - oldStart) / 2, TREND_MIN_ZOOM_TICKS);
    const std::int64_t current = Signed(b.current);
    // Zooms around the cursor time when it is visible, otherwise around the middle. Above the
    // minimum length, 0 to 800 with the cursor at 300 becomes 100 to 500.
    const std::int64_t centre = Inside(current, oldStart, oldEnd) ? current : oldStart + (oldEnd - oldStart) / 2;
    std::int64_t s = centre - length / 2;
    std::int64_t e = s + length;
    ClampSigned(b, s, e, length);
    Store(s, e, start, end);
}

void ZoomOutTimeWindow(const TrendTimeBounds& b, std::uint64_t& start, std::uint64_t& end)
{
    const std::int64_t oldStart = Signed(start);
    const std::int64_t oldEnd = Signed(end);
    const std::int64_t old = oldEnd - oldStart;
    const std::int64_t current = Signed(b.current);
    // With a visible cursor the doubled window is centred on it: 1000 to 1100 with the cursor at
    // 1030 becomes 930 to 1130. Otherwise the end stays and the start moves back, giving 900 to
    // 1100.
    std::int64_t s = Inside(current, oldStart, oldEnd) ? current - old : oldStart - old;
    std::int64_t e = s + 2 * old;
    ClampSigned(b, s, e, 2 * old);
    Store(s, e, start, end);
}

bool FollowCursorTime(const TrendTimeBounds& b, std::uint64_t& start, std::uint64_t& end)
{
    const std::uint64_t oldStart = start;
    const std::uint64_t oldEnd = end;
    std::int64_t s = Signed(start);
    std::int64_t e = Signed(end);
    const std::int64_t length = e - s;
    const std::int64_t current = Signed(b.current);
    // A cursor that left the window is brought back a third of the length from the edge it
    // crossed: window 0 to 300 with the cursor at 330 becomes 130 to 430. A visible cursor moves
    // nothing by itself.
    if (current > e) {
        e = current + length / 3;
        s = e - length;
    } else if (current < s) {
        s = current - length / 3;
        e = s + length;
    }
    ClampSigned(b, s, e, length);
    Store(s, e, start, end);
    // The comparison is made after clamping, so true can also come from the history bounds alone.
    return start != oldStart || end != oldEnd;
}

// ---- steps ----------------------------------------------------------------------------------------

int CGraph::StepLines(int repeatCount, const SignalWindow* renderer, int lines)
{
    if (!renderer) {
        return 1;
    }
    // One more unit every 5 repeats of a held key; a unit is the lines one pixel shows.
    const int unit = repeatCount / 5 + 1;
    const int w = renderer->PlotRect().Width();
    if (w <= 0) {
        return unit;
    }
    // The integer division can give 0 when there are more pixels than lines, hence the minimum of
    // 1. For 2000 lines on 500 pixels and 10 repeats, the step is 4 * 3 = 12.
    return std::max(1, lines / w) * unit;
}

int CGraph::NextStepLines(int repeatCount)
{
    const SignalWindow* renderer = GetCursorRenderer();
    const LineWindow* window = buffer ? &buffer->GetViewState() : nullptr;
    return StepLines(repeatCount, renderer, window ? window->last - window->first : 0);
}

// ---- base actions on the line window --------------------------------------------------------------

void CGraph::NormaliseLineWindow()
{
    if (buffer) {
        NormaliseLines(buffer->GetViewState(), GetCursorMin(), GetCursorMax());
    }
    // Runs even when NormaliseLines changed nothing, because callers may have altered the window
    // themselves just before.
    ApplyXWindow();
}

void CGraph::ClampCursor()
{
    if (!buffer) {
        return;
    }
    LineWindow& w = buffer->GetViewState();
    const std::int32_t first = w.first;
    const std::int32_t last = w.last;
    ClampCursorLines(w, GetCursorMin(), GetCursorMax());
    // A cursor move within the window leaves the x axis as it is; only a moved window has to be
    // applied.
    if (w.first != first || w.last != last) {
        ApplyXWindow();
    }
}

void CGraph::ZoomOutX()
{
    if (buffer) {
        ZoomOutLines(buffer->GetViewState(), GetCursorMin(), GetCursorMax());
        ApplyXWindow();
    }
}

void CGraph::ZoomInX()
{
    if (buffer) {
        ZoomInLines(buffer->GetViewState(), minZoomLines, GetCursorMin(), GetCursorMax());
        ApplyXWindow();
    }
}

void CGraph::MoveLeftX(int step)
{
    if (buffer) {
        // The step argument is a key repeat count, which NextStepLines turns into lines.
        MoveLines(buffer->GetViewState(), -NextStepLines(step), GetCursorMin(), GetCursorMax());
        ApplyXWindow();
    }
}

void CGraph::MoveRightX(int step)
{
    if (buffer) {
        MoveLines(buffer->GetViewState(), NextStepLines(step), GetCursorMin(), GetCursorMax());
        ApplyXWindow();
    }
}

void CGraph::CursorLeft(int step)
{
    if (!buffer) {
        return;
    }
    LineWindow& w = buffer->GetViewState();
    // A SignalWindowDynamic chooses the next line through its peak search; with other renderers,
    // or none, the cursor moves by one line.
    if (const auto* renderer = dynamic_cast<const SignalWindowDynamic*>(GetCursorRenderer())) {
        w.cursor = renderer->FindPeakLeft(GetCursorData(), GetCursorMin(), GetCursorMax(), w.cursor, w.first, w.last,
                                          step, globals.cursorType == 0, true);
    } else {
        w.cursor = Saturate(static_cast<std::int64_t>(w.cursor) - 1);
    }
    // Clamping comes before the listeners run, so they read the final cursor line.
    ClampCursor();
    NotifyCursorListeners();
}

void CGraph::CursorRight(int step)
{
    if (!buffer) {
        return;
    }
    LineWindow& w = buffer->GetViewState();
    if (const auto* renderer = dynamic_cast<const SignalWindowDynamic*>(GetCursorRenderer())) {
        w.cursor = renderer->FindPeakRight(GetCursorData(), GetCursorMin(), GetCursorMax(), w.cursor, w.first, w.last,
                                           step, globals.cursorType == 0, true);
    } else {
        w.cursor = Saturate(static_cast<std::int64_t>(w.cursor) + 1);
    }
    ClampCursor();
    NotifyCursorListeners();
}

void CGraph::NotifyCursorListeners()
{
    // A listener may add or clear listeners; it runs on a copy.
    const std::vector<CursorListener> listeners = cursorListeners;
    for (const CursorListener& listener : listeners) {
        listener(*this);
    }
}

// ---- other navigation operations ------------------------------------------------------------------

void CGraph::SetCursorLine(int line)
{
    if (!buffer) {
        return;
    }
    {
        std::lock_guard lock(buffer->Mutex());
        StopAutoCursor(true);
        LineWindow& w = buffer->GetViewState();
        w.cursor = LimitTo(line, GetCursorMin(), GetCursorMax());
        RedrawShown();
    }
    // Called between the two locked blocks, with neither lock held; NotifyLinkedGraphs takes the
    // buffer locks itself.
    NotifyLinkedGraphs();
    {
        std::lock_guard lock(buffer->Mutex());
        ClampCursor();
    }
    NotifyCursorListeners();
}

void CGraph::SetXWindowFromValues(double from, double to)
{
    if (!buffer) {
        return;
    }
    LineWindow& w = buffer->GetViewState();
    // The step is a divisor below. NaN passes the first test, as it is unequal to 0, and is caught
    // by isfinite together with the infinities.
    if (!(w.step != 0.0) || !std::isfinite(w.step)) {
        return;
    }
    const std::int32_t first = NavigationTruncLines(from / w.step);
    const std::int32_t last = NavigationTruncLines(to / w.step);
    // An unchanged window returns here, which spares the linked graphs a rebuild.
    if (first == w.first && last == w.last) {
        return;
    }
    w.first = first;
    w.last = last;
    NormaliseLineWindow();
    NotifyLinkedGraphs();
}

void CGraph::SyncLineWindow()
{
    if (!buffer) {
        return;
    }
    LineWindow& w = buffer->GetViewState();
    if (SyncLines(w, buffer->GetCurrentHeader().lineCount, buffer->GetLineStep(), buffer->GetXOrigin())) {
        NormaliseLineWindow();
        ClampCursor();
    }
}

void CGraph::ClearLineCount()
{
    if (buffer) {
        // A count of 0 differs from the next positive line count, so the next SyncLineWindow sets
        // the window up afresh even if the buffer's line count has not changed.
        buffer->GetViewState().count = 0;
    }
}

void CGraph::EnsureDelta()
{
    // Only a spacing below 1 is replaced; a valid one is kept.
    if (buffer && buffer->GetViewState().spacing < 1) {
        buffer->GetViewState().spacing = buffer->DefaultLineCount();
    }
}

void CGraph::CreateValueRecord(std::uint32_t keep, std::uint32_t capacity)
{
    if (buffer) {
        buffer->CreateValueRecord(keep, capacity, buffer->GetResetTrendOnClear() ? 1 : 0);
    }
}

void CGraph::SetTrendSpan(int minutes)
{
    GraphHistoryState::LiveWindow& live = GetGraphHistoryState().liveWindow;
    // The reset must come first, or it would wipe the length set next. The minutes are widened
    // before multiplying, so the product is formed in 64 bits.
    live = GraphHistoryState::LiveWindow();
    live.length = static_cast<std::int64_t>(minutes) * FILETIME_TICKS_PER_MINUTE;
}

TrendTimeBounds CGraph::GetTrendTimeBounds()
{
    const GraphHistoryState& state = GetGraphHistoryState();
    return {state.dataStart, state.dataEnd, state.cursorTime};
}

void CGraph::ScrollTimeWindowEarlier(std::uint64_t& start, std::uint64_t& end)
{
    // The namespace has to be spelled out, because the member of the same name hides the free
    // function; the wrappers below need it for the same reason.
    k6120::ScrollTimeWindowEarlier(GetTrendTimeBounds(), start, end);
}
void CGraph::ScrollTimeWindowLater(std::uint64_t& start, std::uint64_t& end)
{
    k6120::ScrollTimeWindowLater(GetTrendTimeBounds(), start, end);
}
void CGraph::ZoomInTimeWindow(std::uint64_t& start, std::uint64_t& end)
{
    k6120::ZoomInTimeWindow(GetTrendTimeBounds(), start, end);
}
void CGraph::ZoomOutTimeWindow(std::uint64_t& start, std::uint64_t& end)
{
    k6120::ZoomOutTimeWindow(GetTrendTimeBounds(), start, end);
}
void CGraph::ClampTimeWindowLength(std::uint64_t& start, std::uint64_t& end, std::int64_t length)
{
    k6120::ClampTimeWindowLength(GetTrendTimeBounds(), start, end, length);
}
void CGraph::ClampTimeWindow(std::uint64_t& start, std::uint64_t& end)
{
    k6120::ClampTimeWindow(GetTrendTimeBounds(), start, end);
}
bool CGraph::FollowCursorTime(std::uint64_t& start, std::uint64_t& end)
{
    return k6120::FollowCursorTime(GetTrendTimeBounds(), start, end);
}

bool CGraph::RefreshAtHistoryTime(bool force)
{
    if (!buffer) {
        return false;
    }
    const bool wasEmpty = emptyAtHistoryTime;
    std::lock_guard lock(buffer->Mutex());
    // The time is selected before the tests, so that type and fill state are asked for the history
    // cursor's time.
    buffer->SelectTime(GetGraphHistoryState().cursorTime);
    // Force admits a buffer that is not filled, but a DATA_TYPE_RECORD entry counts as empty
    // regardless.
    if (buffer->GetCurrentSettings().dataType == DATA_TYPE_RECORD || (!force && !buffer->IsFilled())) {
        emptyAtHistoryTime = true;
        shown = false;
    } else {
        historyRefreshed = true;
        emptyAtHistoryTime = false;
        ReadBuffer();
        BuildCurves();
        limitsChecked = false;
        Recompute();
        if (shown) {
            Redraw();
        }
    }
    // Reports a switch between empty and not empty, not whether anything was drawn.
    return wasEmpty != emptyAtHistoryTime;
}

// Needs ascending pixels, as the first hit from the nearer end is taken as the nearest. Blocks at
// x itself are passed over: for 10, 20, 30 and x = 20, left gives index 0 and right gives 2. No
// hit, or an empty list, gives -1.
int NearestStoredBlock(std::span<const int> pixels, int x, bool left)
{
    const int count = static_cast<int>(pixels.size());
    if (left) {
        for (int i = count - 1; i >= 0; --i) {
            if (pixels[static_cast<std::size_t>(i)] < x) {
                return i;
            }
        }
    } else {
        for (int i = 0; i < count; ++i) {
            if (pixels[static_cast<std::size_t>(i)] > x) {
                return i;
            }
        }
    }
    return -1;
}

bool CGraph::FindStoredBlockLeft(std::uint64_t& timeOut, int x) { return FindStoredBlock(timeOut, x, true); }

bool CGraph::FindStoredBlockRight(std::uint64_t& timeOut, int x) { return FindStoredBlock(timeOut, x, false); }

bool CGraph::FindStoredBlock(std::uint64_t& timeOut, int x, bool left)
{
    const auto* renderer = dynamic_cast<const SignalWindowDynamic*>(GetTrendRenderer());
    if (!renderer || !buffer) {
        return false;
    }
    // Held to the end, because the index found in the pixel list is used on the history again and
    // must still mean the same block.
    std::lock_guard lock(buffer->Mutex());
    const DataBufferHistory& history = buffer->GetHistory();
    if (history.Count() == 0) {
        return false;
    }
    // Trend abscissae are seconds after the data start.
    const std::int64_t origin = Signed(GetGraphHistoryState().dataStart);
    std::vector<int> pixels;
    pixels.reserve(history.Count());
    for (const BlockEntry& entry : history.Entries()) {
        // The subtraction is signed, so a block stamped before the data start gets negative
        // seconds instead of a huge value.
        const double seconds = double(Signed(entry.header.timeStamp) - origin) / double(FILETIME_TICKS_PER_SECOND);
        pixels.push_back(renderer->XPixel(seconds));
    }
    const int best = NearestStoredBlock(pixels, x, left);
    // On every false return timeOut keeps the caller's value.
    if (best < 0) {
        return false;
    }
    timeOut = history.At(static_cast<std::size_t>(best)).header.timeStamp;
    return true;
}

}  // namespace k6120
