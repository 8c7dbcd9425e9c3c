/*
 * Carries out the cursor, zoom and scroll commands of the spectrum graph and answers whether each
 * is possible. Along x, the time view is handled here on TimeWindow, and the other views go to
 * CGraphDynamic. A change of the time window reaches the screen only once ApplyTimeWindow has
 * copied it to timeRenderer. Along y, commands act directly on the axis of the renderer in view,
 * and the phase view takes none. TimeWindow may return null, and its users here test for that.
 */
#include "graphs/CGraphSpectrum.hpp"

#include "buffers/DataBuffer.hpp"
#include "graphs/BandWindowSteps.hpp"
#include "instrument/InstrumentGlobals.hpp"

#include <algorithm>

// Keys over the spectrum graph: the time view moves its own cursor and window over the time
// samples (the graph's band), the amplitude and phase views the buffer's spectrum window.
namespace k6120 {

namespace {

// "cursor type": linear steps by the key step; maxs jumps to the next column's largest sample.
constexpr int NAVIGATION_CURSOR_TYPE_LINEAR = 0;

}  // namespace

// ---- band (the time view) -----------------------------------------------------------------------------

std::int32_t* CGraphSpectrum::GetBandCursorPtr()
{
    // The pointer leads into the window itself, so a write through it moves the cursor but not the
    // renderer's range; FollowBandCursor brings that up to date.
    LineWindow* w = TimeWindow();
    return w != nullptr ? &w->cursor : nullptr;
}

int CGraphSpectrum::GetBandMax()
{
    // Without a time window both limits read 0, an empty band.
    LineWindow* w = TimeWindow();
    return w != nullptr ? w->max : 0;
}

int CGraphSpectrum::GetBandMin()
{
    LineWindow* w = TimeWindow();
    return w != nullptr ? w->min : 0;
}

std::wstring CGraphSpectrum::GetBandLabel() { return timeUnitText; }

SignalWindow* CGraphSpectrum::GetBandRenderer() { return &timeRenderer; }

LineWindow* CGraphSpectrum::GetBandWindow() { return TimeWindow(); }

void CGraphSpectrum::GetBandWindowInfo(int& first, int& last, int& pixels)
{
    const LineWindow* w = TimeWindow();
    first = w != nullptr ? w->first : 0;
    last = w != nullptr ? w->last : 0;
    pixels = timeRenderer.PlotRect().Width();
}

// The window is moved to hold the cursor first and copied to the renderer second; in the other
// order the axis would keep the old range.
void CGraphSpectrum::FollowBandCursor()
{
    if (LineWindow* w = TimeWindow()) {
        KeepCursorVisible(*w);
        ApplyTimeWindow();
    }
}

void CGraphSpectrum::ApplyTimeWindow()
{
    if (const LineWindow* w = TimeWindow()) {
        timeRenderer.SetXRange(w->first, w->last, false);
    }
}

// Moves the cursor within the samples that exist, then lets the window follow it.
void CGraphSpectrum::TimeCursorStep(bool right, int repeatCount)
{
    LineWindow* w = TimeWindow();
    int count = 0;
    // TimeSamples also fills in count, so it has to run before the test below.
    const double* samples = TimeSamples(count);
    if (w == nullptr || count <= 0) {
        return;
    }
    // The same search serves both cursor types: linear asks it for plain steps, other settings for
    // peaks.
    const bool stepMode = globals.cursorType == NAVIGATION_CURSOR_TYPE_LINEAR;
    // The window's limit can lie beyond the samples: max 1023 with 512 samples gives 511, the last
    // index that may be read.
    const int high = std::min(w->max, count - 1);
    w->cursor = right ? timeRenderer.FindPeakRight(samples, w->min, high, w->cursor, w->first, w->last, repeatCount,
                                                   stepMode, true)
                      : timeRenderer.FindPeakLeft(samples, w->min, high, w->cursor, w->first, w->last, repeatCount,
                                                  stepMode, true);
    FollowBandCursor();
}

void CGraphSpectrum::TimeZoomIn()
{
    // The axis is touched only when ZoomInWindow reports success. CanZoomInX tests against the
    // same minZoomLines.
    if (LineWindow* w = TimeWindow(); w != nullptr && ZoomInWindow(*w, minZoomLines)) {
        ApplyTimeWindow();
    }
}

void CGraphSpectrum::TimeZoomOut()
{
    if (LineWindow* w = TimeWindow()) {
        ZoomOutWindow(*w);
        ApplyTimeWindow();
    }
}

// Takes a direction only, so the step given to MoveLeftX and MoveRightX has no effect in the time
// view.
void CGraphSpectrum::TimeScroll(bool right)
{
    if (LineWindow* w = TimeWindow()) {
        ScrollWindow(*w, right);
        ApplyTimeWindow();
    }
}

// ---- tests ----------------------------------------------------------------------------------------------

const LineWindow* CGraphSpectrum::NavigatedWindow() { return TimeWindow(); }

bool CGraphSpectrum::CanCursorRight()
{
    if (!IsTimeView()) {
        return CGraphDynamic::CanCursorRight();
    }
    const LineWindow* w = NavigatedWindow();
    // The strict comparison refuses the command once the cursor is on the last line; CanCursorLeft
    // does the same at the minimum.
    return HasData() && cursorShown && w != nullptr && w->cursor < w->max;
}

bool CGraphSpectrum::CanCursorLeft()
{
    if (!IsTimeView()) {
        return CGraphDynamic::CanCursorLeft();
    }
    const LineWindow* w = NavigatedWindow();
    return HasData() && cursorShown && w != nullptr && w->cursor > w->min;
}

bool CGraphSpectrum::CanZoomInX()
{
    if (!IsTimeView()) {
        return CGraphDynamic::CanZoomInX();
    }
    const LineWindow* w = NavigatedWindow();
    // With minZoomLines at 10, a window from 100 to 111 may still be narrowed, and one from 100 to
    // 110 may not.
    return HasData() && w != nullptr && w->last - w->first > minZoomLines;
}

bool CGraphSpectrum::CanZoomOutX()
{
    if (!IsTimeView()) {
        return CGraphDynamic::CanZoomOutX();
    }
    const LineWindow* w = NavigatedWindow();
    // Room on one side is enough, so a window that touches one end of the data can still be
    // widened.
    return HasData() && w != nullptr && (HasRoomLeft(*w) || HasRoomRight(*w));
}

bool CGraphSpectrum::CanMoveLeftX()
{
    if (!IsTimeView()) {
        return CGraphDynamic::CanMoveLeftX();
    }
    const LineWindow* w = NavigatedWindow();
    return HasData() && w != nullptr && HasRoomLeft(*w);
}

bool CGraphSpectrum::CanMoveRightX()
{
    if (!IsTimeView()) {
        return CGraphDynamic::CanMoveRightX();
    }
    const LineWindow* w = NavigatedWindow();
    return HasData() && w != nullptr && HasRoomRight(*w);
}

bool CGraphSpectrum::CanZoomInY()
{
    // The phase view is refused here and in the other three y tests, which matches the actions
    // below that do nothing for it.
    if (!HasData() || IsPhaseView()) {
        return false;
    }
    return (IsTimeView() ? timeRenderer : amplitudeRenderer).YAxis().IsDrawable();
}

bool CGraphSpectrum::CanZoomOutY()
{
    if (!HasData() || IsPhaseView()) {
        return false;
    }
    const Axe& y = (IsTimeView() ? timeRenderer : amplitudeRenderer).YAxis();
    // Zooming out needs some of the full range to be hidden: with a full range of 0 to 10, a
    // visible 0 to 5 allows it and 0 to 10 does not.
    return y.IsDrawable() && (y.VisibleLow() > y.FullLow() || y.VisibleHigh() < y.FullHigh());
}

bool CGraphSpectrum::CanMoveUpY()
{
    if (!HasData() || IsPhaseView()) {
        return false;
    }
    const Axe& y = (IsTimeView() ? timeRenderer : amplitudeRenderer).YAxis();
    // Only the upper end matters for moving up; CanMoveDownY looks at the lower end in the same
    // way.
    return y.IsDrawable() && y.VisibleHigh() < y.FullHigh();
}

bool CGraphSpectrum::CanMoveDownY()
{
    if (!HasData() || IsPhaseView()) {
        return false;
    }
    const Axe& y = (IsTimeView() ? timeRenderer : amplitudeRenderer).YAxis();
    return y.IsDrawable() && y.VisibleLow() > y.FullLow();
}

// ---- actions ---------------------------------------------------------------------------------------------

void CGraphSpectrum::CursorLeft(int repeatCount)
{
    if (IsTimeView()) {
        TimeCursorStep(false, repeatCount);
    } else {
        CGraphDynamic::CursorLeft(repeatCount);
    }
}

void CGraphSpectrum::CursorRight(int repeatCount)
{
    if (IsTimeView()) {
        TimeCursorStep(true, repeatCount);
    } else {
        CGraphDynamic::CursorRight(repeatCount);
    }
}

void CGraphSpectrum::ZoomInX()
{
    if (IsTimeView()) {
        TimeZoomIn();
    } else {
        CGraphDynamic::ZoomInX();
    }
}

void CGraphSpectrum::ZoomOutX()
{
    if (IsTimeView()) {
        TimeZoomOut();
    } else {
        CGraphDynamic::ZoomOutX();
    }
}

void CGraphSpectrum::MoveLeftX(int step)
{
    if (IsTimeView()) {
        TimeScroll(false);
    } else {
        CGraphDynamic::MoveLeftX(step);
    }
}

void CGraphSpectrum::MoveRightX(int step)
{
    if (IsTimeView()) {
        TimeScroll(true);
    } else {
        CGraphDynamic::MoveRightX(step);
    }
}

void CGraphSpectrum::ZoomInY()
{
    if (IsPhaseView()) {
        return;
    }
    if (IsTimeView()) {
        timeRenderer.YAxis().ZoomIn();
        return;
    }
    Axe& y = amplitudeRenderer.YAxis();
    // A linear amplitude axis is zoomed about 0.0, other scales by the plain zoom. ZoomOutY makes
    // the same choice, so change the two together, or zooming in and out would no longer work
    // about the same point.
    if (y.ScaleKind() == AxeMetrics::lin) {
        y.ZoomInAt(0.0);
    } else {
        y.ZoomIn();
    }
}

void CGraphSpectrum::ZoomOutY()
{
    if (IsPhaseView()) {
        return;
    }
    // The time signal uses the plain zoom whatever its scale; the choice by scale below concerns
    // amplitudes only.
    if (IsTimeView()) {
        timeRenderer.YAxis().ZoomOut();
        return;
    }
    Axe& y = amplitudeRenderer.YAxis();
    if (y.ScaleKind() == AxeMetrics::lin) {
        y.ZoomOutAt(0.0);
    } else {
        y.ZoomOut();
    }
}

void CGraphSpectrum::MoveUpY(int step)
{
    (void)step;
    // The conditional yields the renderer itself and not a copy, so the scroll acts on the axis
    // that is shown. One call is one scroll, whatever the step.
    if (!IsPhaseView()) {
        (IsTimeView() ? timeRenderer : amplitudeRenderer).YAxis().ScrollUp();
    }
}

void CGraphSpectrum::MoveDownY(int step)
{
    (void)step;
    if (!IsPhaseView()) {
        (IsTimeView() ? timeRenderer : amplitudeRenderer).YAxis().ScrollDown();
    }
}

// Copies the buffer's window to the amplitude and phase renderers together, so both views show the
// same lines after a switch. The time view is not affected; its counterpart is ApplyTimeWindow.
void CGraphSpectrum::ApplyXWindow()
{
    if (buffer == nullptr) {
        return;
    }
    // The axis ends at the last shown line: never rounded up past the spectrum's last line.
    const LineWindow& w = buffer->GetViewState();
    amplitudeRenderer.SetXRange(w.first, w.last, false);
    phaseRenderer.SetXRange(w.first, w.last, false);
}

}  // namespace k6120
