/*
 * Shows a measured frequency response as amplitude, phase, coherence, real and imaginary part,
 * polar plane, time traces or channel amplitudes. Two line windows hold the horizontal state: the
 * buffer's view state for the frequency panes and the response buffer's time window for both time
 * traces; the polar plane keeps its zoom in its axes. Commands therefore look up the current view
 * first and then change the matching state. ReadBuffer refreshes colours, time units, time window
 * and limits, BuildCurves configures and links the axes, and Recompute renews texts and data
 * ranges. Samples are fetched through Array, which yields null when there is nothing to show.
 */
#include "graphs/CGraphFresp.hpp"

#include "buffers/DataBufferFresp.hpp"
#include "graphs/BandWindowSteps.hpp"
#include "graphs/PolarPlaneView.hpp"
#include "graphs/GraphLimitBorders.hpp"
#include "graphs/ViewDynamics.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "units/UnitLabelTexts.hpp"
#include "units/UserUnits.hpp"
#include "widgets/GuiMetrics.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>

// The frequency-response graph: reading the buffer's arrays, the ranges of a block, the
// commands of each view and the mouse views. The drawing is in CGraphFresp_Draw.cpp.
namespace k6120 {

namespace {

// Keeps NaN, infinities and the DBL_MAX used for a missing value from stretching a range.
bool Drawable(double v) { return std::isfinite(v) && std::fabs(v) < FLT_MAX; }

// One cut-off end is enough: a view that touches the full range on one side still counts as zoomed
// in.
bool ZoomedIn(const Axe& a) { return a.VisibleLow() > a.FullLow() || a.VisibleHigh() < a.FullHigh(); }

// "cursor type" 0: the keys step linearly; otherwise they jump to the next column's largest sample.
constexpr int CURSOR_TYPE_LINEAR = 0;

const std::vector<double>& SignalOf(SignalSet* set, bool request)
{
    // One lasting empty vector, so that the returned reference, whose address Array keeps, stays
    // valid when there is no set.
    static const std::vector<double> none;
    if (set == nullptr) {
        return none;
    }
    return request ? set->RequestSignal(0) : set->GetSignal(0);
}

}  // namespace

int FrespViewOf(std::int32_t setting)
{
    // The test relies on FrespViewAmplPhase being the lowest and FrespViewAmplitudes the highest
    // view value; a view added outside these two would be shown as amplitude.
    return setting >= FrespViewAmplPhase && setting <= FrespViewAmplitudes ? setting : FrespViewAmpl;
}

void FrespValueRange(const double* values, int count, double& low, double& high)
{
    // The range starts inverted, so `low > high` after the loop means that no drawable value was
    // found, be it from a null array, a count of 0 or only missing values.
    low = DBL_MAX;
    high = -DBL_MAX;
    for (int i = 0; values != nullptr && i < count; ++i) {
        if (Drawable(values[i])) {
            low = std::min(low, values[i]);
            high = std::max(high, values[i]);
        }
    }
    // An empty or all-zero block gets -1 to 1 so that the axis has some height. A constant 5 stays
    // at 5 to 5 here and is widened to 0 to 5 by SetRanges.
    if (low > high || (low == 0.0 && high == 0.0)) {
        low = -1.0;
        high = 1.0;
    }
}

double FrespSymmetricHalfRange(const double* a, int countA, const double* b, int countB)
{
    // The largest magnitude over both arrays, either of which may be null: {1, -4} and {2} give 4,
    // for an axis from -4 to 4. If nothing but zeros or missing values turn up, the result is 1,
    // so the axis does not collapse.
    double m = 0.0;
    for (const auto& [values, count] : {std::pair{a, countA}, std::pair{b, countB}}) {
        for (int i = 0; values != nullptr && i < count; ++i) {
            if (Drawable(values[i])) {
                m = std::max(m, std::fabs(values[i]));
            }
        }
    }
    return m > 0.0 ? m : 1.0;
}

// ---- life -----------------------------------------------------------------------------------------

CGraphFresp::CGraphFresp()
{
    viewMode = 3;
    // The colour pointers are valid from construction on; ReadBuffer later replaces the input and
    // output colours with those of the channels.
    curveColours.resize(1, &widgets::GetGuiMetrics().signalGeneral);
    inputColour = outputColour = &widgets::GetGuiMetrics().signalGeneral;
    // Coherence lies between 0 and 1 by definition, so its ordinates are fixed here and SetRanges
    // leaves them out.
    coherenceScale.YAxis().SetRangeMode(RangeFixed);
    coherenceScale.YAxis().SetRange(0.0, 1.0);
    coherenceRenderer.YAxis().SetRangeMode(RangeFixed);
    coherenceRenderer.YAxis().SetRange(0.0, 1.0);
    // The symmetric ranges are given as they are meant: [-m, m].
    for (SignalWindow2D* r : std::initializer_list<SignalWindow2D*>{&realImagReal, &realImagImag, &nyquistRenderer,
                                                                    &inputTimeRenderer, &outputTimeRenderer}) {
        r->YAxis().SetAutoNice(false);
    }
    nyquistRenderer.XAxis().SetAutoNice(false);
}

CGraphFresp::~CGraphFresp() = default;

int CGraphFresp::GetView() const
{
    // The view is read from the settings at each call, so a changed setting takes effect without
    // the graph being told. What depends on it, such as the mouse view, must still be rebuilt.
    return buffer != nullptr ? FrespViewOf(buffer->GetMeasSettings().extended.frespView) : FrespViewAmpl;
}

// The cast gives null both for a missing buffer and for one of another type, so callers need a
// single test.
DataBufferFresp* CGraphFresp::FrespBuffer() const { return dynamic_cast<DataBufferFresp*>(buffer); }

LineWindow* CGraphFresp::TimeWindow() const
{
    DataBufferFresp* fresp = FrespBuffer();
    // Points into the buffer, which owns the window. It must not be used after the graph has moved
    // on to another buffer.
    return fresp != nullptr ? &fresp->TimeViewState() : nullptr;
}

const double* CGraphFresp::Array(FrespArray which, int& count) const
{
    // Set before the first return, so that a null result comes with a count of 0.
    count = 0;
    DataBufferFresp* fresp = FrespBuffer();
    if (fresp == nullptr || !fresp->IsFilled()) {
        return nullptr;
    }
    // Read-only access: the buffer's own …Data accessors are the producer's (they size the set
    // and mark it computed), the derived amplitude and phase are requested from their transform.
    FrespSignals& s = fresp->Signals();
    const std::vector<double>* values = nullptr;
    // Arrays over frequency lines are cut to the header's line count, while the time arrays count
    // in samples and keep their full length.
    bool lines = true;
    switch (which) {
    case FrespAmplitude: values = &SignalOf(s.GetAmplitude(), true); break;
    case FrespPhase: values = &SignalOf(s.GetPhase(), true); break;
    case FrespCoherence: values = &SignalOf(s.GetCoherence(), false); break;
    case FrespReal: values = &SignalOf(s.GetReal(), false); break;
    case FrespImag: values = &SignalOf(s.GetImag(), false); break;
    case FrespInputTime:
        values = &SignalOf(s.InputTimeSet(), false);
        lines = false;
        break;
    case FrespOutputTime:
        values = &SignalOf(s.OutputTimeSet(), false);
        lines = false;
        break;
    case FrespInputAmplitude: values = &SignalOf(s.InputSpectrumSet(), false); break;
    case FrespOutputAmplitude:
        // The Pas form has no output spectrum of its own: nothing is drawn there.
        if (dynamic_cast<FrespSignalsFrf*>(&s) == nullptr) {
            return nullptr;
        }
        values = &SignalOf(s.OutputSpectrumSet(), false);
        break;
    default: return nullptr;
    }
    const int size = static_cast<int>(std::min<std::size_t>(values->size(), INT32_MAX));
    // A set of 1024 values with a line count of 801 gives 801, and a set of 400 values gives 400,
    // so reading past the end of the vector is ruled out.
    count = lines ? std::clamp<int>(fresp->GetCurrentHeader().lineCount, 0, size) : size;
    // An empty array is reported as null with count 0, which lets callers test either one.
    return count > 0 ? values->data() : (count = 0, nullptr);
}

double CGraphFresp::ValueAtCursor(FrespArray which) const
{
    int count = 0;
    const double* values = Array(which, count);
    // This is the frequency cursor in the Nyquist view too, where it picks the point of the curve.
    // DBL_MAX is returned when there is no sample under it.
    const int cursor = buffer != nullptr ? buffer->GetViewState().cursor : -1;
    return values != nullptr && cursor >= 0 && cursor < count ? values[cursor] : DBL_MAX;
}

std::array<SignalWindowProporcional*, 9> CGraphFresp::FrequencyPanes()
{
    // The order matters: BuildCurves passes these panes to the shared feedback by index, so a
    // tenth pane would have to be added there as well. The time and Nyquist panes are absent
    // because their abscissas do not show frequency lines.
    return {&amplPhaseAmplitude, &amplPhasePhase,        &realImagReal,           &realImagImag,    &amplitudeRenderer,
            &phaseRenderer,      &coherenceRenderer,     &inputAmplitudeRenderer, &outputAmplitudeRenderer};
}

// ---- cursor -------------------------------------------------------------------------------------------

SignalWindow* CGraphFresp::GetCursorRenderer() { return &amplitudeRenderer; }

double* CGraphFresp::GetCursorData()
{
    if (buffer == nullptr) {
        return nullptr;
    }
    // In the views with several quantities the setting chooses which one the cursor follows: 2 is
    // coherence, 1 is phase or real part, and other values give amplitude or imaginary part.
    const int primary = buffer->GetMeasSettings().extended.primaryCursor;
    FrespArray which = FrespAmplitude;
    switch (GetView()) {
    case FrespViewAmpl:
    case FrespViewAmplitudes: which = FrespAmplitude; break;
    case FrespViewPhase: which = FrespPhase; break;
    case FrespViewCoh: which = FrespCoherence; break;
    case FrespViewRealImag: which = primary == 2 ? FrespCoherence : primary == 1 ? FrespReal : FrespImag; break;
    // Reached by the amplitude and phase, Nyquist and time views.
    default: which = primary == 2 ? FrespCoherence : primary == 1 ? FrespPhase : FrespAmplitude; break;
    }
    int count = 0;
    // The const is removed to fit the return type; the samples still belong to the buffer and are
    // meant for reading. The count is dropped, so the caller needs the length from elsewhere.
    return const_cast<double*>(Array(which, count));
}

// ---- band (the time view) -------------------------------------------------------------------------------

std::int32_t* CGraphFresp::GetBandCursorPtr()
{
    LineWindow* w = TimeWindow();
    // The caller can write to the time cursor directly through this pointer. Bringing the cursor
    // back into view and updating the panes is left to FollowBandCursor.
    return w != nullptr ? &w->cursor : nullptr;
}

int CGraphFresp::GetBandMax()
{
    const LineWindow* w = TimeWindow();
    return w != nullptr ? w->max : 0;
}

int CGraphFresp::GetBandMin()
{
    const LineWindow* w = TimeWindow();
    return w != nullptr ? w->min : 0;
}

std::wstring CGraphFresp::GetBandLabel() { return timeUnitText; }

SignalWindow* CGraphFresp::GetBandRenderer() { return &inputTimeRenderer; }

LineWindow* CGraphFresp::GetBandWindow() { return TimeWindow(); }

void CGraphFresp::GetBandWindowInfo(int& first, int& last, int& pixels)
{
    const LineWindow* w = TimeWindow();
    first = w != nullptr ? w->first : 0;
    last = w != nullptr ? w->last : 0;
    // Measured on the input pane; the output pane is laid out with the same left and right edges.
    pixels = inputTimeRenderer.PlotRect().Width();
}

void CGraphFresp::FollowBandCursor()
{
    if (LineWindow* w = TimeWindow()) {
        // The window is adjusted first and then copied to the panes; the other way round they
        // would show the old section.
        KeepCursorVisible(*w);
        ApplyTimeWindow();
    }
}

void CGraphFresp::ReadLimits()
{
    // The old checker's ranges point into the cache: it goes first.
    limitsChecker.reset();
    alarmDefinitions.Clear();
    // The limits are in the unit of the response's amplitude (its output unit).
    const Unit* unit = nullptr;
    // The unit stays null when the buffer is of another kind or the amplitude has no unit, and the
    // checker is then made without one.
    if (DataBufferFresp* fresp = FrespBuffer()) {
        if (const SignalSet* amplitude = fresp->Signals().GetAmplitude(); amplitude != nullptr && amplitude->GetUnit()) {
            unit = &amplitude->GetUnit()->GetUnit();
        }
    }
    // Dereferences the buffer unchecked; ReadBuffer calls this after its own null test.
    limitsChecker = MakePointLimitsChecker(*buffer, 0, alarmDefinitions, unit);
    // The function captures the graph and looks up window and limits when it is called, so
    // scrolling needs no new one. It depends on `limitsChecker` being set, so the two have to be
    // replaced together.
    limitsCheck = [this](const SignalWindowDynamic& renderer, const double* shown, int count,
                         std::vector<std::vector<gui::Point>>& borders) {
        const LineWindow& window = buffer->GetViewState();
        return ComputeLimitBorders(limitsChecker->GetLimits(), renderer, shown, shown, count, window.first,
                                   window.last, borders);
    };
}

void CGraphFresp::ApplyTimeWindow()
{
    if (const LineWindow* w = TimeWindow()) {
        // Both traces get the same sample range, which keeps simultaneous samples of input and
        // output above each other.
        inputTimeRenderer.SetXRange(w->first, w->last, false);
        outputTimeRenderer.SetXRange(w->first, w->last, false);
    }
}

void CGraphFresp::TimeCursorStep(bool right, int repeatCount)
{
    LineWindow* w = TimeWindow();
    int count = 0;
    // Peaks are searched in the input trace; the output trace shares the resulting cursor.
    const double* samples = Array(FrespInputTime, count);
    if (w == nullptr || samples == nullptr) {
        return;
    }
    const bool stepMode = globals.cursorType == CURSOR_TYPE_LINEAR;
    // The window can reach further than the samples: a `max` of 2047 with 1024 samples limits the
    // search to index 1023.
    const int high = std::min(w->max, count - 1);
    w->cursor = right ? inputTimeRenderer.FindPeakRight(samples, w->min, high, w->cursor, w->first, w->last,
                                                        repeatCount, stepMode, true)
                      : inputTimeRenderer.FindPeakLeft(samples, w->min, high, w->cursor, w->first, w->last,
                                                       repeatCount, stepMode, true);
    FollowBandCursor();
}

bool CGraphFresp::HasBand() { return IsTimeView(); }

// ---- tests ----------------------------------------------------------------------------------------------

bool CGraphFresp::CanCursorRight()
{
    // The time view tests its own window. The other views, Nyquist among them, move the frequency
    // cursor and use the inherited test.
    if (!IsTimeView()) {
        return CGraphDynamic::CanCursorRight();
    }
    const LineWindow* w = TimeWindow();
    return HasData() && cursorShown && w != nullptr && w->cursor < w->max;
}

bool CGraphFresp::CanCursorLeft()
{
    if (!IsTimeView()) {
        return CGraphDynamic::CanCursorLeft();
    }
    const LineWindow* w = TimeWindow();
    return HasData() && cursorShown && w != nullptr && w->cursor > w->min;
}

bool CGraphFresp::CanZoomInX()
{
    if (IsTimeView()) {
        const LineWindow* w = TimeWindow();
        // Possible only while the window spans more than `minZoomLines`, the same limit that
        // ZoomInX passes to ZoomInWindow.
        return HasData() && w != nullptr && w->last - w->first > minZoomLines;
    }
    if (IsNyquistView()) {
        // The polar plane's abscissa shows the real part and not lines, so its axis is asked
        // instead of a line window.
        return HasData() && nyquistRenderer.XAxis().IsDrawable();
    }
    return CGraphDynamic::CanZoomInX();
}

bool CGraphFresp::CanZoomOutX()
{
    if (IsTimeView()) {
        const LineWindow* w = TimeWindow();
        // Room on one side is enough, since a window that touches one end of the block can still
        // grow at the other.
        return HasData() && w != nullptr && (HasRoomLeft(*w) || HasRoomRight(*w));
    }
    if (IsNyquistView()) {
        const Axe& x = nyquistRenderer.XAxis();
        // Drawability is tested before the limits are compared, so an axis without a usable range
        // cannot count as zoomed.
        return HasData() && x.IsDrawable() && ZoomedIn(x);
    }
    return CGraphDynamic::CanZoomOutX();
}

bool CGraphFresp::CanMoveLeftX()
{
    if (IsTimeView()) {
        const LineWindow* w = TimeWindow();
        return HasData() && w != nullptr && HasRoomLeft(*w);
    }
    if (IsNyquistView()) {
        const Axe& x = nyquistRenderer.XAxis();
        return HasData() && x.FullLow() < x.VisibleLow();
    }
    return CGraphDynamic::CanMoveLeftX();
}

bool CGraphFresp::CanMoveRightX()
{
    if (IsTimeView()) {
        const LineWindow* w = TimeWindow();
        return HasData() && w != nullptr && HasRoomRight(*w);
    }
    if (IsNyquistView()) {
        const Axe& x = nyquistRenderer.XAxis();
        return HasData() && x.FullHigh() > x.VisibleHigh();
    }
    return CGraphDynamic::CanMoveRightX();
}

SignalWindowDynamic* CGraphFresp::YTestPane()
{
    // One pane answers for the whole view in the vertical tests. Null makes all four of them
    // refuse, matching the Y commands, which return at once for phase and coherence.
    switch (GetView()) {
    case FrespViewAmplPhase: return &amplPhaseAmplitude;
    case FrespViewRealImag: return &realImagReal;
    case FrespViewNyquist: return &nyquistRenderer;
    case FrespViewAmpl: return &amplitudeRenderer;
    case FrespViewTime: return &inputTimeRenderer;
    case FrespViewAmplitudes: return &inputAmplitudeRenderer;
    default: return nullptr;  // phase and coherence: fixed ordinates
    }
}

bool CGraphFresp::CanZoomInY()
{
    const SignalWindowDynamic* pane = YTestPane();
    if (!HasData() || pane == nullptr) {
        return false;
    }
    // The two channel amplitudes have separate ranges, so the command is offered as soon as one of
    // the panes can follow it.
    return pane->YAxis().IsDrawable() ||
           (GetView() == FrespViewAmplitudes && outputAmplitudeRenderer.YAxis().IsDrawable());
}

bool CGraphFresp::CanZoomOutY()
{
    const SignalWindowDynamic* pane = YTestPane();
    if (!HasData() || pane == nullptr) {
        return false;
    }
    const auto zoomed = [](const Axe& y) { return y.IsDrawable() && ZoomedIn(y); };
    // The output pane counts as well because it may be zoomed while the input pane already shows
    // its full range.
    return zoomed(pane->YAxis()) || (GetView() == FrespViewAmplitudes && zoomed(outputAmplitudeRenderer.YAxis()));
}

bool CGraphFresp::CanMoveUpY()
{
    const SignalWindowDynamic* pane = YTestPane();
    if (!HasData() || pane == nullptr) {
        return false;
    }
    const auto room = [](const Axe& y) { return y.IsDrawable() && y.VisibleHigh() < y.FullHigh(); };
    return room(pane->YAxis()) || (GetView() == FrespViewAmplitudes && room(outputAmplitudeRenderer.YAxis()));
}

bool CGraphFresp::CanMoveDownY()
{
    const SignalWindowDynamic* pane = YTestPane();
    if (!HasData() || pane == nullptr) {
        return false;
    }
    const auto room = [](const Axe& y) { return y.IsDrawable() && y.VisibleLow() > y.FullLow(); };
    return room(pane->YAxis()) || (GetView() == FrespViewAmplitudes && room(outputAmplitudeRenderer.YAxis()));
}

// ---- actions --------------------------------------------------------------------------------------------

void CGraphFresp::CursorLeft(int repeatCount)
{
    if (IsTimeView()) {
        // The time cursor has a window of its own; the inherited step would move the frequency
        // cursor instead.
        TimeCursorStep(false, repeatCount);
    } else {
        CGraphDynamic::CursorLeft(repeatCount);
    }
}

void CGraphFresp::CursorRight(int repeatCount)
{
    if (IsTimeView()) {
        TimeCursorStep(true, repeatCount);
    } else {
        CGraphDynamic::CursorRight(repeatCount);
    }
}

void CGraphFresp::ZoomInX()
{
    if (IsTimeView()) {
        // The panes are updated only when ZoomInWindow reports success, so a refused zoom leaves
        // them alone.
        if (LineWindow* w = TimeWindow(); w != nullptr && ZoomInWindow(*w, minZoomLines)) {
            ApplyTimeWindow();
        }
    } else if (IsNyquistView()) {
        // Zooms at the real part of the cursor point; ZoomInY uses the imaginary part, so together
        // they zoom the plane at that point.
        nyquistRenderer.XAxis().ZoomInAt(ValueAtCursor(FrespReal));
    } else {
        CGraphDynamic::ZoomInX();
    }
}

void CGraphFresp::ZoomOutX()
{
    if (IsTimeView()) {
        if (LineWindow* w = TimeWindow()) {
            ZoomOutWindow(*w);
            ApplyTimeWindow();
        }
    } else if (IsNyquistView()) {
        nyquistRenderer.XAxis().ZoomOutAt(ValueAtCursor(FrespReal));
    } else {
        CGraphDynamic::ZoomOutX();
    }
}

void CGraphFresp::MoveLeftX(int step)
{
    if (IsTimeView()) {
        if (LineWindow* w = TimeWindow()) {
            // `step` is not used in the time and Nyquist views, where the scroll helpers set the
            // distance; it is passed on in the frequency views.
            ScrollWindow(*w, false);
            ApplyTimeWindow();
        }
    } else if (IsNyquistView()) {
        nyquistRenderer.XAxis().ScrollDown();
    } else {
        CGraphDynamic::MoveLeftX(step);
    }
}

void CGraphFresp::MoveRightX(int step)
{
    if (IsTimeView()) {
        if (LineWindow* w = TimeWindow()) {
            ScrollWindow(*w, true);
            ApplyTimeWindow();
        }
    } else if (IsNyquistView()) {
        nyquistRenderer.XAxis().ScrollUp();
    } else {
        CGraphDynamic::MoveRightX(step);
    }
}

void CGraphFresp::ZoomInY()
{
    switch (GetView()) {
    case FrespViewPhase:
    case FrespViewCoh: return;
    case FrespViewTime:
        // Time traces have ranges symmetric about 0 and zoom without a cursor value.
        inputTimeRenderer.YAxis().ZoomIn();
        outputTimeRenderer.YAxis().ZoomIn();
        return;
    case FrespViewNyquist: nyquistRenderer.YAxis().ZoomInAt(ValueAtCursor(FrespImag)); return;
    case FrespViewAmplitudes:
        // Anchored at 0, the base line SetRanges includes in the range of the channel amplitudes.
        inputAmplitudeRenderer.YAxis().ZoomInAt(0.0);
        outputAmplitudeRenderer.YAxis().ZoomInAt(0.0);
        return;
    default: {
        // Covers the amplitude, amplitude and phase, and real and imaginary views. The four panes
        // are zoomed together, hidden ones included, so switching among these views keeps the
        // zoom.
        const double amplitude = ValueAtCursor(FrespAmplitude);
        amplPhaseAmplitude.YAxis().ZoomInAt(amplitude);
        amplitudeRenderer.YAxis().ZoomInAt(amplitude);
        realImagReal.YAxis().ZoomInAt(ValueAtCursor(FrespReal));
        realImagImag.YAxis().ZoomInAt(ValueAtCursor(FrespImag));
        return;
    }
    }
}

void CGraphFresp::ZoomOutY()
{
    switch (GetView()) {
    case FrespViewPhase:
    case FrespViewCoh: return;
    case FrespViewTime:
        inputTimeRenderer.YAxis().ZoomOut();
        outputTimeRenderer.YAxis().ZoomOut();
        return;
    case FrespViewNyquist: nyquistRenderer.YAxis().ZoomOutAt(ValueAtCursor(FrespImag)); return;
    case FrespViewAmplitudes:
        inputAmplitudeRenderer.YAxis().ZoomOutAt(0.0);
        outputAmplitudeRenderer.YAxis().ZoomOutAt(0.0);
        return;
    default: {
        // The same four panes and anchors as in ZoomInY, so that zooming out acts on what zooming
        // in has changed.
        const double amplitude = ValueAtCursor(FrespAmplitude);
        amplPhaseAmplitude.YAxis().ZoomOutAt(amplitude);
        amplitudeRenderer.YAxis().ZoomOutAt(amplitude);
        realImagReal.YAxis().ZoomOutAt(ValueAtCursor(FrespReal));
        realImagImag.YAxis().ZoomOutAt(ValueAtCursor(FrespImag));
        return;
    }
    }
}

void CGraphFresp::MoveUpY(int step)
{
    (void)step;
    switch (GetView()) {
    case FrespViewPhase:
    case FrespViewCoh: return;
    case FrespViewNyquist: nyquistRenderer.YAxis().ScrollUp(); return;
    case FrespViewTime:
        inputTimeRenderer.YAxis().ScrollUp();
        outputTimeRenderer.YAxis().ScrollUp();
        return;
    case FrespViewAmplitudes:
        inputAmplitudeRenderer.YAxis().ScrollUp();
        outputAmplitudeRenderer.YAxis().ScrollUp();
        return;
    default:
        // Scrolls the group of panes that ZoomInY zooms together, which keeps their positions in
        // step across a change of view.
        for (SignalWindowProporcional* r : {&amplPhaseAmplitude, &amplitudeRenderer, &realImagReal, &realImagImag}) {
            r->YAxis().ScrollUp();
        }
        return;
    }
}

void CGraphFresp::MoveDownY(int step)
{
    (void)step;
    switch (GetView()) {
    case FrespViewPhase:
    case FrespViewCoh: return;
    case FrespViewNyquist: nyquistRenderer.YAxis().ScrollDown(); return;
    case FrespViewTime:
        inputTimeRenderer.YAxis().ScrollDown();
        outputTimeRenderer.YAxis().ScrollDown();
        return;
    case FrespViewAmplitudes:
        inputAmplitudeRenderer.YAxis().ScrollDown();
        outputAmplitudeRenderer.YAxis().ScrollDown();
        return;
    default:
        // Must name the same panes as MoveUpY, or scrolling up and down again would leave them at
        // different positions.
        for (SignalWindowProporcional* r : {&amplPhaseAmplitude, &amplitudeRenderer, &realImagReal, &realImagImag}) {
            r->YAxis().ScrollDown();
        }
        return;
    }
}

void CGraphFresp::ApplyXWindow()
{
    if (buffer == nullptr) {
        return;
    }
    const LineWindow& w = buffer->GetViewState();
    // Hidden panes are updated too, so a change of view finds the right section. The Nyquist pane
    // is left out because its abscissa is not counted in lines.
    for (SignalWindowProporcional* pane : FrequencyPanes()) {
        pane->SetXRange(w.first, w.last, false);
    }
    ApplyTimeWindow();
}

void CGraphFresp::LayoutPlot(int left, int right, int top, int bottom, int lineHeightPixels)
{
    (void)lineHeightPixels;
    const gui::Rect whole{left, top, right, bottom};
    // The halves meet at `middle`, and an odd pixel goes to the lower one: top 0 and bottom 101
    // give heights of 50 and 51.
    const int middle = top + (bottom - top) / 2;
    const gui::Rect upper{left, top, right, middle};
    const gui::Rect lower{left, middle, right, bottom};
    // Panes are laid out whether or not their view is on, so a change of view needs no new layout.
    for (SignalWindow* r : std::initializer_list<SignalWindow*>{&nyquistRenderer, &amplitudeRenderer, &phaseRenderer,
                                                                &coherenceRenderer}) {
        r->SetArea(whole, 1, true);
    }
    for (SignalWindow* r : std::initializer_list<SignalWindow*>{&amplPhaseAmplitude, &realImagReal,
                                                                &inputTimeRenderer, &inputAmplitudeRenderer}) {
        r->SetArea(upper, 1, true);
    }
    for (SignalWindow* r : std::initializer_list<SignalWindow*>{&amplPhasePhase, &realImagImag, &outputTimeRenderer,
                                                                &outputAmplitudeRenderer}) {
        r->SetArea(lower, 1, true);
    }
}

// ---- reading and configuration --------------------------------------------------------------------

void CGraphFresp::ReadBuffer()
{
    // The inherited reading comes first because it sets the general colours and the line window
    // that the rest builds on.
    CGraphDynamic::ReadBuffer();
    if (buffer == nullptr) {
        return;
    }
    // The channels' own colours (the base gives the response the general signal colour).
    widgets::GuiMetrics& metrics = widgets::GetGuiMetrics();
    // Channel numbers wrap round four colours, so channel 5 shares the colour of channel 1. With a
    // single channel the output takes the input's colour.
    inputColour = !channels.empty() ? &metrics.Signal(channels[0] % 4) : &metrics.signalGeneral;
    outputColour = channels.size() >= 2 ? &metrics.Signal(channels[1] % 4) : inputColour;
    const double period = buffer->GetCurrentSettings().GetSampleInterval();
    // An interval that is 0, negative or not finite is replaced by 1, which keeps the step usable
    // as an axis factor.
    const double step = std::isfinite(period) && period > 0.0 ? period : 1.0;
    SetTimeUnitsAt(inputTimeRenderer, step, timeUnitText);
    SetTimeUnitsAt(outputTimeRenderer, step, timeUnitText);
    if (LineWindow* time = TimeWindow()) {
        int samples = 0;
        // Called for the sample count alone; the returned pointer is not needed.
        Array(FrespInputTime, samples);
        if (samples <= 0) {
            // A count of 0 also makes the next block with samples differ from the window, so Setup
            // runs again for it.
            time->count = 0;
        } else if (samples != time->count || time->step != step) {
            time->Setup(samples, step, 0.0);
            time->Clamp();
        }
        ApplyTimeWindow();
    }
    ReadLimits();
}

void CGraphFresp::BuildCurves()
{
    CGraphDynamic::BuildCurves();
    if (buffer == nullptr) {
        return;
    }
    const GraphSettings& graph = buffer->GetMeasSettings().extended;
    const double lineStep = buffer->GetLineStep();
    const double gain = GetFrequencyUnitFactor() * lineStep;
    const double origin = buffer->GetXOrigin();
    const double offset = lineStep != 0.0 && std::isfinite(origin / lineStep) ? origin / lineStep : 0.0;
    xLabel = GetFrequencyUnitText();
    const AxeMetrics xKind = graph.axisX == 1 ? AxeMetrics::log : AxeMetrics::lin;
    for (SignalWindowProporcional* pane : FrequencyPanes()) {
        // A gain of 0 would put all lines on one spot, so 1 takes its place.
        pane->XAxis().SetGain(gain != 0.0 && std::isfinite(gain) ? gain : 1.0);
        pane->XAxis().SetOffset(offset);
        pane->XAxis().SetScaleKind(xKind);
    }
    coherenceScale.XAxis().SetGain(gain != 0.0 && std::isfinite(gain) ? gain : 1.0);
    coherenceScale.XAxis().SetOffset(offset);
    coherenceScale.XAxis().SetScaleKind(xKind);
    const AxeMetrics yKind =
        graph.axisY >= 0 && graph.axisY <= 2 ? static_cast<AxeMetrics>(graph.axisY) : AxeMetrics::lin;
    // Only amplitude panes take the chosen scale kind. Real and imaginary parts and time traces
    // can be negative, so their scale is not changed here.
    for (SignalWindowProporcional* pane :
         {&amplPhaseAmplitude, &amplitudeRenderer, &inputAmplitudeRenderer, &outputAmplitudeRenderer}) {
        pane->YAxis().SetScaleKind(yKind);
        pane->YAxis().SetRangeMode(RangeData);
    }
    for (SignalWindow2D* r : std::initializer_list<SignalWindow2D*>{&realImagReal, &realImagImag, &inputTimeRenderer,
                                                                    &outputTimeRenderer, &nyquistRenderer}) {
        r->YAxis().SetRangeMode(RangeData);
    }
    nyquistRenderer.XAxis().SetRangeMode(RangeData);
    // The phase ordinates follow the global phase range and not the data, which is why SetRanges
    // does not touch them.
    amplPhasePhase.SetPhaseAxis(globals.phaseRange);
    phaseRenderer.SetPhaseAxis(globals.phaseRange);

    // The units: the response's, and each channel's own.
    if (DataBufferFresp* fresp = FrespBuffer()) {
        FrespSignals& s = fresp->Signals();
        const auto text = [](SignalSet* set) {
            // A missing set or unit gives an empty label.
            return set != nullptr && set->GetUnit() != nullptr ? SignalUnitToText(*set->GetUnit()) : std::wstring();
        };
        amplitudeLabel = text(s.GetAmplitude());
        inputLabel = text(s.InputTimeSet());
        outputLabel = text(s.OutputTimeSet());
    }

    // The feedbacks hold pointers into the current buffer, so their targets have to be set again
    // whenever the buffer changes.
    frequencyFeedback.SetTarget(&buffer->GetViewState(), false);
    const auto panes = FrequencyPanes();
    frequencyFeedback.SetAxes(&panes[0]->XAxis(), &panes[1]->XAxis(), &panes[2]->XAxis(), &panes[3]->XAxis(),
                              &panes[4]->XAxis(), &panes[5]->XAxis());
    // SetAxes is given the first six panes and AddAxes the other three, so all nine frequency
    // abscissas share one feedback and one line window.
    frequencyFeedback.AddAxes(&panes[6]->XAxis(), &panes[7]->XAxis(), &panes[8]->XAxis());
    timeFeedback.SetTarget(TimeWindow(), false);
    timeFeedback.SetAxes(&inputTimeRenderer.XAxis(), &outputTimeRenderer.XAxis());
    for (SignalWindowProporcional* pane : panes) {
        pane->XAxis().SetFeedback(&frequencyFeedback);
    }
    inputTimeRenderer.XAxis().SetFeedback(&timeFeedback);
    outputTimeRenderer.XAxis().SetFeedback(&timeFeedback);
    // The Nyquist ordinate must stay at index 8: the loop and the line after it pair that feedback
    // with the Nyquist abscissa too. The table also needs at least as many entries as
    // `ordinateFeedbacks`.
    Axe* ordinates[9] = {&amplPhaseAmplitude.YAxis(),     &realImagReal.YAxis(),           &realImagImag.YAxis(),
                         &amplitudeRenderer.YAxis(),      &inputTimeRenderer.YAxis(),      &outputTimeRenderer.YAxis(),
                         &inputAmplitudeRenderer.YAxis(), &outputAmplitudeRenderer.YAxis(), &nyquistRenderer.YAxis()};
    for (std::size_t i = 0; i < ordinateFeedbacks.size(); ++i) {
        ordinateFeedbacks[i].SetAxes(ordinates[i], i == 8 ? &nyquistRenderer.XAxis() : nullptr);
        ordinates[i]->SetFeedback(&ordinateFeedbacks[i]);
    }
    nyquistRenderer.XAxis().SetFeedback(&ordinateFeedbacks[8]);
    MakeMouseView();
}

void CGraphFresp::MakeMouseView()
{
    const int shown = GetView();
    const int kind = shown == FrespViewNyquist ? 0 : shown == FrespViewTime ? 1 : 2;
    // Kept while kind and buffer are unchanged, so repeated BuildCurves calls do not discard its
    // state. A new buffer needs a new view because ViewDynamics is built on a window inside the
    // buffer.
    if (view != nullptr && kind == viewKind && viewBuffer == buffer) {
        return;
    }
    if (kind == 0) {
        // The polar plane has no line window, so its view works directly on the renderer.
        this->view = std::make_unique<PolarPlaneView>(nyquistRenderer);
    } else if (kind == 1 && TimeWindow() != nullptr) {
        auto traces = std::make_unique<ViewDynamics>(*TimeWindow(), inputTimeRenderer);
        traces->AddRenderer(&outputTimeRenderer);
        this->view = std::move(traces);
    } else {
        auto panes = std::make_unique<ViewDynamics>(buffer->GetViewState(), amplitudeRenderer);
        for (SignalWindowProporcional* pane : FrequencyPanes()) {
            // The amplitude pane was already given to the constructor and must not be added twice.
            if (pane != &amplitudeRenderer) {
                panes->AddRenderer(pane);
            }
        }
        this->view = std::move(panes);
    }
    // Kind and buffer are remembered together as the key for the reuse test above.
    viewKind = kind;
    viewBuffer = buffer;
}

void CGraphFresp::Recompute()
{
    CGraphDynamic::Recompute();
    // An earlier limit result belongs to the previous data and must not be taken for this block.
    limitsChecked = false;
    if (!HasData()) {
        // Without data the texts and pane readouts are emptied so that nothing from the last block
        // stays on screen; the axis ranges are left as they were.
        averagingText.clear();
        speedText.clear();
        statusMessage.clear();
        readoutText.clear();
        paneReadouts = {};
        return;
    }
    BuildAveragingText();
    BuildSpeedText();
    BuildStatusMessage();
    SetRanges();
}

void CGraphFresp::SetRanges()
{
    double low = 0.0;
    double high = 0.0;
    int count = 0;
    const double* amplitude = Array(FrespAmplitude, count);
    FrespValueRange(amplitude, count, low, high);
    // 0 is always included, so values from 2 to 8 give an axis from 0 to 8 and heights can be
    // compared from the base line.
    amplPhaseAmplitude.YAxis().SetDataRange(std::min(low, 0.0), high);
    amplitudeRenderer.YAxis().SetDataRange(std::min(low, 0.0), high);

    int countRe = 0;
    int countIm = 0;
    const double* re = Array(FrespReal, countRe);
    const double* im = Array(FrespImag, countIm);
    // Real and imaginary parts share one half range: if the real part reaches 3 and the imaginary
    // part -7, these four axes run from -7 to 7. This also puts the origin in the middle of the
    // polar plane.
    const double m = FrespSymmetricHalfRange(re, countRe, im, countIm);
    for (Axe* axis : {&realImagReal.YAxis(), &realImagImag.YAxis(), &nyquistRenderer.XAxis(), &nyquistRenderer.YAxis()}) {
        axis->SetDataRange(-m, m);
    }

    for (auto [pane, which] : {std::pair{&inputTimeRenderer, FrespInputTime}, std::pair{&outputTimeRenderer, FrespOutputTime}}) {
        const double* values = Array(which, count);
        // Input and output are scaled separately, since the channels can have different units and
        // magnitudes.
        const double h = FrespSymmetricHalfRange(values, count, nullptr, 0);
        pane->YAxis().SetDataRange(-h, h);
    }
    for (auto [pane, which] : {std::pair{&inputAmplitudeRenderer, FrespInputAmplitude},
                               std::pair{&outputAmplitudeRenderer, FrespOutputAmplitude}}) {
        const double* values = Array(which, count);
        // `low`, `high` and `count` are reused, which is sound because Array and FrespValueRange
        // overwrite them on each call. A missing output spectrum comes back as null and gives -1
        // to 1.
        FrespValueRange(values, count, low, high);
        pane->YAxis().SetDataRange(std::min(low, 0.0), high);
    }
}

}  // namespace k6120
