/*
 * Marks a time trace at the cursor and builds the readout text that goes with the marks. The
 * cursor and the delta (`spacing`) stay in the buffer's LineWindow: the delta commands change them
 * there and DrawTimeReadout reads them back, branching on the cursor type from the graph settings.
 * Its results are the drawing in the memory device context, the text in `readoutText` and the
 * drawn lines in `periodMarkLines`. The free functions at the top work from their arguments
 * without a graph object.
 */
#include "graphs/CGraphDynamicTimeOrbit.hpp"

#include "analysis/BlockStatistics.hpp"
#include "buffers/DataBuffer.hpp"
#include "graphs/AxeValuesCreatorDegrees.hpp"
#include "graphs/SignalWindow.hpp"
#include "instrument/Instrument.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "settings/ChannelGroupSettings.hpp"
#include "units/NumberText.hpp"
#include "units/UnitsServices.hpp"
#include "units/UserUnits.hpp"
#include "units/ValueTexts.hpp"
#include "widgets/GuiMetrics.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>

// The delta cursor of the time traces and their readout line.
namespace k6120 {

namespace {

// Values at or beyond FLT_MAX count as missing, which also catches the DBL_MAX that
// DrawTimeReadout passes when the cursor has no sample.
bool TimeOrbitIsNoValue(double v) { return !std::isfinite(v) || std::fabs(v) >= static_cast<double>(FLT_MAX); }

}  // namespace

std::optional<double> PeriodFrequency(double lines, double step)
{
    const double period = lines * step;
    // Written as a negated comparison so that a NaN period is refused along with 0 and negative
    // ones. 50 lines of 0.001 s pass with 0.05 s and give 20.
    if (!(period > 0.0) || !std::isfinite(period)) {
        return std::nullopt;
    }
    const double f = 1.0 / period;
    // A positive but extremely small period such as 1e-310 still overflows the division to
    // infinity.
    if (!std::isfinite(f)) {
        return std::nullopt;
    }
    return f;
}

std::vector<int> PeriodMarkLines(int cursor, int delta, int count, int first, int last)
{
    std::vector<int> lines;
    // A delta of 0 would put each mark on the cursor itself, and a negative one would swap the
    // upper and lower sides.
    if (delta < 1) {
        return lines;
    }
    for (const int direction : {1, -1}) {
        for (int k = 1; k <= count; ++k) {
            // Computed in 64 bits so that a large delta times k cannot overflow before the range
            // test. With cursor 100, delta 30 and the range 0 to 180 the result is 130, 160, 70,
            // 40, 10.
            const long long line = static_cast<long long>(cursor) + static_cast<long long>(direction) * k * delta;
            if (line < first || line > last) {
                break;
            }
            lines.push_back(static_cast<int>(line));
        }
    }
    return lines;
}

void DrawSpeedPeriodMarksAt(gui::Dc& dc, const SignalWindowDynamic& renderer, int cursor, double speed, double step)
{
    // Refuses a NaN speed as well as 0 and negative ones. A speed of 25 per second at a step of
    // 0.001 s gives marks 40 lines apart.
    if (!(speed > 0.0)) {
        return;
    }
    // DrawPeriodMarks draws nothing for a spacing that is not finite or not above 0 (a step of 0).
    CGraph::DrawPeriodMarks(dc, renderer, widgets::GetGuiMetrics().graphPens.faultFreqsDotted, cursor,
                            1.0 / (speed * step), globalGraphProperties.periodicLines);
}

std::optional<double> BearingPeriodFactor(const BearingSelection& bearing, const std::array<std::uint8_t, 5>& marks)
{
    if (bearing.GetKind() == 2) {
        return std::nullopt;
    }
    const double factors[] = {bearing.GetFtf(), 2.0 * bearing.GetBsf(), bearing.GetBpfo(), bearing.GetBpfi()};
    // Factor i belongs to mark i + 1, and mark 0 is not looked at here. The first mark that is set
    // wins: {0, 0, 1, 0, 1} gives twice the BSF and leaves the BPFI out.
    for (std::size_t i = 0; i < std::size(factors); ++i) {
        if (marks[i + 1] != 0) {
            return factors[i];
        }
    }
    return std::nullopt;
}

// ---- delta commands -------------------------------------------------------------------------------

int CGraphDynamicTimeOrbit::GetTimeCursorType() const
{
    // Without a buffer the answer is single, the type for which the delta commands do nothing.
    if (buffer == nullptr) {
        return TIME_CURSOR_SINGLE;
    }
    const std::int32_t type = buffer->GetMeasSettings().extended.timeCursor;
    return type == TIME_CURSOR_PERIODIC || type == TIME_CURSOR_DELTA ? type : TIME_CURSOR_SINGLE;
}

// The delta tests refuse until a derived view overrides this. DecreaseDelta and IncreaseDelta do
// not ask it themselves.
bool CGraphDynamicTimeOrbit::UsesDelta() { return false; }

bool CGraphDynamicTimeOrbit::CanDecreaseDelta()
{
    if (!HasData() || !UsesDelta() || GetTimeCursorType() == TIME_CURSOR_SINGLE) {
        return false;
    }
    // 1 is the smallest spacing DecreaseDelta leaves, so at 1 there is nothing more to take away.
    return buffer->GetViewState().spacing > 1;
}

bool CGraphDynamicTimeOrbit::CanIncreaseDelta()
{
    if (!HasData() || !UsesDelta()) {
        return false;
    }
    const LineWindow& w = buffer->GetViewState();
    switch (GetTimeCursorType()) {
    case TIME_CURSOR_PERIODIC:
        // The periodic delta is limited by its own size, the delta cursor by where its second line
        // lands. With `max` 1000 and the cursor at 900, the first may grow to 1000 and the second
        // to 100.
        return w.spacing < w.max;
    case TIME_CURSOR_DELTA:
        return static_cast<long long>(w.cursor) + w.spacing < w.max;
    default:
        return false;
    }
}

void CGraphDynamicTimeOrbit::DecreaseDelta(int step)
{
    if (buffer == nullptr || GetTimeCursorType() == TIME_CURSOR_SINGLE) {
        return;
    }
    LineWindow& w = buffer->GetViewState();
    // The difference is formed in 64 bits and then held at 1, so a step larger than the spacing
    // cannot make it 0 or negative.
    const long long wanted = static_cast<long long>(w.spacing) - NextStepLines(step);
    w.spacing = static_cast<std::int32_t>(std::max<long long>(wanted, 1));
}

void CGraphDynamicTimeOrbit::IncreaseDelta(int step)
{
    const int type = GetTimeCursorType();
    if (buffer == nullptr || type == TIME_CURSOR_SINGLE) {
        return;
    }
    LineWindow& w = buffer->GetViewState();
    // A negative spacing counts as 0 before the step is added.
    const long long wanted = static_cast<long long>(std::max(w.spacing, 0)) + NextStepLines(step);
    const long long limit = type == TIME_CURSOR_PERIODIC ? w.max : static_cast<long long>(w.max) - w.cursor;
    // The floor of 1 is applied after the limit and therefore wins when the limit is smaller.
    w.spacing = static_cast<std::int32_t>(std::max<long long>(std::min(wanted, limit), 1));
}

// Does not call the inherited version, so a derived view has to set up what it needs in its own
// override.
void CGraphDynamicTimeOrbit::BuildCurves() {}

std::optional<int> CGraphDynamicTimeOrbit::TriggerLine() const
{
    int line = 0;
    return ShownTriggerLine(line) ? std::optional<int>(line) : std::nullopt;
}

void CGraphDynamicTimeOrbit::FitXToLineWindow(SignalWindowDynamic& renderer)
{
    renderer.XAxis().SetOffset(-static_cast<double>(TriggerLine().value_or(0)));
}

void CGraphDynamicTimeOrbit::DrawTriggerMark(SignalWindowDynamic& renderer) { CGraph::DrawTriggerMark(renderer); }

void CGraphDynamicTimeOrbit::DrawSpeedPeriodMarks(const SignalWindowDynamic& renderer, bool on)
{
    if (on && buffer != nullptr) {
        DrawSpeedPeriodMarksAt(MemoryDc(), renderer, buffer->GetViewState().cursor, GetShownSpeed(),
                               buffer->GetViewState().step);
    }
}

// ---- readout --------------------------------------------------------------------------------------

double CGraphDynamicTimeOrbit::CursorTime(const SignalWindowDynamic& renderer, int line) const
{
    if (auto* degrees = dynamic_cast<AxeValuesCreatorDegrees*>(renderer.XAxis().Ticks().ValuesCreator())) {
        return degrees->Forward(line);
    }
    return AxisValue(renderer.XAxis(), line);
}

void CGraphDynamicTimeOrbit::DrawCursorMarker(SignalWindowDynamic& renderer, int line, double value)
{
    gui::MemoryDc& dc = MemoryDc();
    const gui::Pen& pen = widgets::GetGuiMetrics().graphPens.cursor;
    // The vertical line marks the position even where the trace has no value; the horizontal line
    // and the labels need one.
    renderer.DrawVerticalLineWithPen(dc, pen, line);
    if (!TimeOrbitIsNoValue(value)) {
        renderer.DrawHorizontalLineWithPen(dc, pen, value);
        if (globals.showCursorValues) {
            renderer.DrawCursorLabels(dc, line, value, true, true);
        }
    }
}

std::wstring CGraphDynamicTimeOrbit::TimeDeltaText(const SignalWindowDynamic& renderer, int cursor, int delta) const
{
    const Axe& x = renderer.XAxis();
    // The delta is a difference, so it takes the gain and the unit factor but not the axis offset.
    // The frequency uses the buffer's step in seconds instead: 50 lines of 0.001 s read as d = 50
    // on a millisecond axis. The buffer must not be null here, which DrawTimeReadout has checked.
    const double factor = x.Gain() * x.UnitFactor();
    const std::optional<double> f = PeriodFrequency(delta, buffer->GetViewState().step);
    const std::wstring fText = f ? FormatSpeed(*f, ReadDisplaySettings().precisionStatus, true)
                                 : std::wstring(InvalidValueText);
    return L"t=" + FormatFourDecimalsText(CursorTime(renderer, cursor)) + L"; d=" +
           FormatFourDecimalsText(delta * factor) + L"; f=" + fText + GetFrequencyUnitText();
}

void CGraphDynamicTimeOrbit::DrawTimeReadout(SignalWindowDynamic& renderer, const double* values, int count,
                                             double totalRms, double totalPeak, const std::wstring& name)
{
    // Emptied before the early returns, so that marks of an earlier drawing do not outlive it.
    periodMarkLines.clear();
    if (buffer == nullptr) {
        return;
    }
    LineWindow& w = buffer->GetViewState();
    if (w.cursor < w.min || w.cursor > w.max) {
        return;
    }
    gui::MemoryDc& dc = MemoryDc();
    const widgets::GuiMetrics& metrics = widgets::GetGuiMetrics();
    const Axe& ordinate = renderer.YAxis();
    // The cursor can be valid in the line window and still lie past the end of `values`; DBL_MAX
    // then stands for no value.
    const double value = values != nullptr && w.cursor >= 0 && w.cursor < count ? values[w.cursor] : DBL_MAX;
    const auto shown = [&ordinate](double v) { return FormatValue(AxisValue(ordinate, v)); };

    switch (GetTimeCursorType()) {
    case TIME_CURSOR_PERIODIC: {
        EnsureDelta();
        const gui::Rect& plot = renderer.PlotRect();
        const Transform* toPixel = renderer.XAxis().ValueToPixelTransform();
        // Marks only where they fall inside the plot; a default delta of 0 draws none.
        int first = w.first;
        int last = w.last;
        if (toPixel != nullptr) {
            const double a = toPixel->Inverse(plot.left);
            const double b = toPixel->Inverse(plot.right - 1);
            if (std::isfinite(a) && std::isfinite(b)) {
                first = static_cast<int>(std::ceil(std::clamp(std::min(a, b), -2e9, 2e9)));
                last = static_cast<int>(std::floor(std::clamp(std::max(a, b), -2e9, 2e9)));
            }
        }
        periodMarkLines = PeriodMarkLines(w.cursor, w.spacing, TIME_PERIOD_MARKS, first, last);
        const std::vector<double> marks(periodMarkLines.begin(), periodMarkLines.end());
        renderer.DrawVerticalLines(dc, metrics.graphPens.cursorDotted, marks);
        DrawCursorMarker(renderer, w.cursor, value);
        readoutText = TimeDeltaText(renderer, w.cursor, w.spacing) + L"; " + name + L"=" + shown(value) +
                      L"; totRMS=" + shown(totalRms) + L"; tot0P=" + shown(totalPeak);
        break;
    }
    case TIME_CURSOR_DELTA: {
        EnsureDelta();
        const long long end = static_cast<long long>(w.cursor) + std::max(w.spacing, 0);
        // The statistics stop at the last sample while `end` keeps the true position of the second
        // cursor. Cursor 90 with spacing 20 in 100 samples gives `end` 110 and `e` 99.
        const int e = static_cast<int>(std::min<long long>(end, std::max(count - 1, 0)));
        // The band's values as stored: without the block's DC offset.
        const double rms = values != nullptr ? RmsOfRange(values, w.cursor, e, count, 0.0) : 0.0;
        const double peak = values != nullptr ? PeakOfRange(values, w.cursor, e, count, 0.0) : 0.0;
        renderer.DrawHorizontalLineWithPen(dc, metrics.graphPens.cursorDotted, rms);
        // The second cursor is drawn and recorded only up to the last visible line.
        if (end <= w.last) {
            renderer.DrawVerticalLineWithPen(dc, metrics.graphPens.cursorDotted, static_cast<double>(end));
            periodMarkLines.push_back(static_cast<int>(end));
        }
        DrawCursorMarker(renderer, w.cursor, value);
        // The band's values read without the DC offset the ordinate adds: scaled only.
        const auto band = [&ordinate](double v) {
            // Subtracting the reading of 0 cancels the offset: if the ordinate shows 4 as 11 and 0
            // as 3, the band value reads 8.
            return FormatValue(AxisValue(ordinate, v) - AxisValue(ordinate, 0.0));
        };
        readoutText = TimeDeltaText(renderer, w.cursor, w.spacing) + L"; " + name + L"=" + shown(value) + L"; RMS=" +
                      band(rms) + L"; 0P=" + band(peak);
        break;
    }
    default: {
        DrawCursorMarker(renderer, w.cursor, value);
        readoutText = L"t=" + FormatFourDecimalsText(CursorTime(renderer, w.cursor)) + L"; " + name + L"=" +
                      shown(value) + L"; totRMS=" + shown(totalRms) + L"; tot0P=" + shown(totalPeak);
        break;
    }
    }
}

}  // namespace k6120
