/*
 * Works out where the marks of the spectrum cursor lie, draws them, writes the readout text and
 * changes the distance between marks. The free functions compute lines and texts from their
 * arguments alone, and the CGraphSpectrum methods feed them from the buffer's LineWindow.
 * DrawSpectrumCursor is the main path: it finds the mirrored line, draws the marks of the chosen
 * kind and then sets readoutText. The window's spacing is shared: drawing gives it a default when
 * it is below 1, and the delta commands change it within the limits of the window.
 */
#include "graphs/CGraphSpectrum.hpp"

#include "buffers/DataBuffer.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "units/NumberText.hpp"
#include "units/UserUnits.hpp"
#include "units/ValueTexts.hpp"
#include "widgets/GuiMetrics.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>

// The spectrum cursor: its kinds' marks (harmonics, sidebands, the delta line), the mirrored twin of
// a two-sided spectrum, the readout line under the plot and the delta commands.
namespace k6120 {

namespace {

// The float limit as threshold also catches the DBL_MAX that CursorValueAt returns for a missing
// line, as well as infinities and NaN.
bool CursorIsNoValue(double v) { return !std::isfinite(v) || std::fabs(v) >= static_cast<double>(FLT_MAX); }

// A value as the axis shows it: its value chain, times the density factor for the ordinate;
// the no-value marker passes unchanged so that it reads "-".
double Shown(const Axe* axis, double v)
{
    return axis != nullptr ? CGraph::AxisValue(*axis, v) : v;
}

// On a dB axis the shown value in dB against the axis' reference (a value of 0 or below has no
// level and reads "-"); on other axes the shown value itself.
double InAxisScale(const Axe* axis, double shown)
{
    // A missing axis, another scale, a no-value marker or a missing transform all leave the value
    // as it came in.
    if (axis == nullptr || axis->ScaleKind() != AxeMetrics::dB || IsNoValue(shown) ||
        axis->DecibelTransform() == nullptr) {
        return shown;
    }
    return axis->DecibelTransform()->Forward(shown);
}

// The ordinate's value of a line as the axis reads it.
double OnOrdinate(const Axe* axis, double v) { return InAxisScale(axis, Shown(axis, v)); }

// Serves the overall and band values. The density factor is applied to the linear value, before
// the step to dB; applied afterwards it would multiply the level instead of the quantity.
double ShownWithDensity(const Axe* axis, double v)
{
    if (CursorIsNoValue(v) || axis == nullptr) {
        return v;
    }
    return InAxisScale(axis, CGraph::AxisValue(*axis, v) * axis->DensityFactor());
}

// The caller has to rule out a speed of 0, since it is part of the divisor. A shown x of 100 with
// a unit factor of 1 and a speed of 25 gives order 4.
std::wstring OrderText(const SpectrumReadoutInput& in, std::int32_t line)
{
    const double x = Shown(in.xAxis, line);
    if (CursorIsNoValue(x)) {
        return std::wstring(InvalidValueText);
    }
    return FormatThreeDecimalsCut(x / (in.frequencyUnitFactor * in.speed));
}

// A null array or a line outside it gives DBL_MAX, which reads as no value. Callers can therefore
// pass a mirrored line without checking it first.
double CursorValueAt(const double* values, int count, std::int32_t line)
{
    return values != nullptr && line >= 0 && line < count ? values[line] : DBL_MAX;
}

}  // namespace

// Reflects the cursor about the middle line: with 800 lines the centre is 400 and cursor 300
// mirrors to 500. Cursor 0 mirrors to 800, one past the last line, so the result needs a range
// check before it is used as an index. A one-sided spectrum returns the cursor itself, which
// callers read as "no twin". The 64-bit product keeps the doubling from overflowing.
SpectrumMirror MirrorSpectrumCursor(std::int32_t cursor, std::int32_t lineCount, bool twoSided)
{
    if (!twoSided) {
        return {0, cursor};
    }
    const std::int32_t centre = lineCount / 2;
    return {centre, static_cast<std::int32_t>(2LL * centre - cursor)};
}

std::vector<double> SpectrumHarmonicLines(const Axe& xAxis, std::int32_t cursor, int count, std::int32_t lastVisible)
{
    std::vector<double> lines;
    const Transform* chain = xAxis.ValueTransform();
    const double x = chain != nullptr ? chain->Forward(cursor) : cursor;
    for (int k = 2; k <= count; ++k) {
        const double line = chain != nullptr ? chain->Inverse(k * x) : k * x;
        if (!std::isfinite(line) || line < 0.0 || line > lastVisible) {
            break;
        }
        lines.push_back(line);
    }
    return lines;
}

// Walks outwards from the centre, first to the left and then to the right, and ends each side at
// its first line out of bounds. Centre 100, delta 30, count 3 and bounds 0 to 150 give 70, 40, 10
// and 130.
std::vector<std::int32_t> SpectrumSidebandLines(std::int32_t centre, std::int32_t delta, int count, std::int32_t low,
                                                std::int32_t high)
{
    std::vector<std::int32_t> lines;
    // A distance of 0 would put all marks on the centre, and a negative one would swap the sides.
    if (delta < 1) {
        return lines;
    }
    for (int direction : {-1, 1}) {
        for (int k = 1; k <= count; ++k) {
            const long long line = centre + static_cast<long long>(direction) * k * delta;
            if (line < low || line > high) {
                break;
            }
            lines.push_back(static_cast<std::int32_t>(line));
        }
    }
    return lines;
}

// Keeps the sidebands of a two-sided spectrum in the half their cursor is in. With the centre at
// 400, cursor 300 gets 0 to 400 and its twin 500 gets 400 to the last visible line. A cursor on
// the centre belongs to the upper half.
void SpectrumSidebandHalf(std::int32_t cursor, const SpectrumMirror& mirror, bool twoSided, std::int32_t lastVisible,
                          std::int32_t& low, std::int32_t& high)
{
    if (!twoSided) {
        low = 0;
        high = lastVisible;
    } else if (cursor < mirror.centre) {
        low = 0;
        high = mirror.centre;
    } else {
        low = mirror.centre;
        high = lastVisible;
    }
}

// The step grows with key repeat and with the number of lines per pixel, so that one press stays
// visible in a wide window. Repeat count 12 gives 12 / 5 + 1 = 3; 4000 lines on 1000 pixels give 4
// lines per pixel, so the step is 12. Without a plot width only the repeat part counts, which also
// avoids a division by zero.
int SpectrumDeltaStep(int repeatCount, int visibleLines, int plotWidth)
{
    const int unit = std::max(repeatCount, 0) / 5 + 1;
    if (plotWidth <= 0) {
        return unit;
    }
    return std::max(1, visibleLines / plotWidth) * unit;
}

std::wstring BuildSpectrumReadout(const SpectrumReadoutInput& in)
{
    // A cursor that is its own mirror image would print the same numbers twice.
    const bool twin = in.showMirrored && in.mirrored != in.cursor;
    std::wstring text = in.xName + L"=" + FormatFourDecimalsText(Shown(in.xAxis, in.cursor));
    if (twin) {
        text += L"/" + FormatFourDecimalsText(Shown(in.xAxis, in.mirrored));
    }
    text += L"; ";
    if (in.showDelta) {
        // The delta is a distance, so it is scaled by gain and unit alone and not sent through the
        // axis' value chain like a position. With gain 0.5 and unit factor 1, 20 lines read as 10.
        const double factor = in.xAxis != nullptr ? in.xAxis->Gain() * in.xAxis->UnitFactor() : 1.0;
        text += L"d=" + FormatFourDecimalsText(in.delta * factor) + L"; ";
    } else if (in.speed != 0.0 && !in.orderMode) {
        text += L"ord=" + OrderText(in, in.cursor);
        if (twin) {
            text += L"/" + OrderText(in, in.mirrored);
        }
        text += L"; ";
    }
    // Phase values skip the ordinate's scaling and have their own format.
    const auto valueText = [&in](double v) { return in.phase ? FormatPhase(v) : FormatValue(OnOrdinate(in.yAxis, v)); };
    text += in.valueLabel + L"=" + valueText(in.value);
    if (twin) {
        text += L"/" + valueText(in.mirroredValue);
    }
    if (in.overall > 0.0) {
        text += L"; tot=" + FormatValue(ShownWithDensity(in.yAxis, in.overall));
    }
    return text;
}

// Reads one position with the band and overall values. Unlike BuildSpectrumReadout it has no
// mirrored part and prints the total even when it is 0.
std::wstring BuildSpectrumDeltaReadout(const SpectrumReadoutInput& in)
{
    const double factor = in.xAxis != nullptr ? in.xAxis->Gain() * in.xAxis->UnitFactor() : 1.0;
    std::wstring text = in.xName + L"=" + FormatFourDecimalsText(Shown(in.xAxis, in.cursor)) + L"; ";
    if (in.speed != 0.0 && !in.orderMode) {
        text += L"ord=" + OrderText(in, in.cursor) + L"; ";
    }
    text += L"d=" + FormatFourDecimalsText(in.delta * factor) + L"; b=" + FormatValue(ShownWithDensity(in.yAxis, in.band)) +
            L"; tot=" + FormatValue(ShownWithDensity(in.yAxis, in.overall));
    return text;
}

// ---- the graph's cursor -------------------------------------------------------------------------------

int CGraphSpectrum::GetCursorKind() const
{
    if (buffer == nullptr) {
        return SPECTRUM_CURSOR_SINGLE;
    }
    const std::int32_t kind = buffer->GetMeasSettings().extended.spectrumCursor;
    // A stored kind out of range falls back to the single cursor. The test relies on the constants
    // being consecutive from the single to the periodic kind.
    return kind >= SPECTRUM_CURSOR_SINGLE && kind <= SPECTRUM_CURSOR_PERIODIC ? kind : SPECTRUM_CURSOR_SINGLE;
}

double CGraphSpectrum::DeltaBandValue(const double* values, int count) const
{
    const LineWindow& w = buffer->GetViewState();
    const long long end = static_cast<long long>(w.cursor) + std::max(w.spacing, 0);
    return SpectrumOverall(values, count, w.cursor, static_cast<int>(std::min<long long>(end, count - 1)),
                           buffer->GetCurrentSettings().GetWindowBandwidthFactor());
}

std::wstring CGraphSpectrum::BuildCursorReadout(const SignalWindowDynamic& renderer, const double* values, int count,
                                                const std::wstring& valueLabel, double overall, double speed,
                                                bool showDelta, bool showMirrored) const
{
    const LineWindow& w = buffer->GetViewState();
    const SpectrumMirror mirror = MirrorSpectrumCursor(w.cursor, w.count, IsTwoSided());
    SpectrumReadoutInput in;
    in.xAxis = &renderer.XAxis();
    in.yAxis = &renderer.YAxis();
    in.xName = xName;
    in.valueLabel = valueLabel;
    in.cursor = w.cursor;
    in.mirrored = mirror.mirrored;
    in.value = CursorValueAt(values, count, w.cursor);
    in.mirroredValue = CursorValueAt(values, count, mirror.mirrored);
    in.delta = w.spacing;
    in.overall = overall;
    in.speed = speed;
    in.frequencyUnitFactor = GetFrequencyUnitFactor();
    in.orderMode = orderMode != 0;
    in.showDelta = showDelta;
    in.showMirrored = showMirrored;
    // The label "P" is what selects phase formatting here, and DrawSpectrumCursor compares with
    // the same text, so renaming the label means changing both.
    in.phase = valueLabel == L"P";
    return BuildSpectrumReadout(in);
}

void CGraphSpectrum::DrawSpectrumCursor(SignalWindowProporcional& renderer, const double* values, int count,
                                        double overall, const std::wstring& valueLabel)
{
    // Cleared before the early return, so that a hidden cursor leaves no marks behind. That return
    // does not touch readoutText.
    cursorMarkLines.clear();
    LineWindow& w = buffer->GetViewState();
    if (!cursorShown || w.cursor < w.min || w.cursor > w.max) {
        return;
    }
    gui::MemoryDc& dc = MemoryDc();
    const widgets::GuiMetrics& metrics = widgets::GetGuiMetrics();
    const bool twoSided = IsTwoSided();
    const SpectrumMirror mirror = MirrorSpectrumCursor(w.cursor, w.count, twoSided);
    mirrorCentre = mirror.centre;
    mirroredCursor = mirror.mirrored;
    const bool twin = mirroredCursor != w.cursor;
    const int kind = GetCursorKind();
    const bool showValues = globals.showCursorValues;

    // The vertical line is drawn even where the trace has no value; the horizontal line and the
    // labels need one.
    const auto drawCursor = [&](const gui::Pen& pen, std::int32_t line) {
        renderer.DrawVerticalLineWithPen(dc, pen, line);
        const double v = CursorValueAt(values, count, line);
        if (!CursorIsNoValue(v)) {
            renderer.DrawHorizontalLineWithPen(dc, pen, v);
            if (showValues) {
                renderer.DrawCursorLabels(dc, line, v, true, true);
            }
        }
    };
    // Takes whole or fractional lines and records each one as it is drawn, which keeps
    // cursorMarkLines in step with the picture.
    const auto drawMarks = [&](const gui::Pen& pen, const auto& lines) {
        for (const auto line : lines) {
            renderer.DrawVerticalLineWithPen(dc, pen, static_cast<double>(line));
            cursorMarkLines.push_back(static_cast<double>(line));
        }
    };

    // Within each kind the twin comes before the cursor and marks before the line they belong to,
    // so the main cursor is painted last and stays on top where lines meet.
    switch (kind) {
    case SPECTRUM_CURSOR_HARMONIC:
        if (twin) {
            drawMarks(metrics.graphPens.cursorMirroredDotted,
                      SpectrumHarmonicLines(renderer.XAxis(), mirroredCursor, HarmonicCount(), w.last));
            drawCursor(metrics.graphPens.cursorMirrored, mirroredCursor);
        }
        drawMarks(metrics.graphPens.cursorDotted, SpectrumHarmonicLines(renderer.XAxis(), w.cursor, HarmonicCount(), w.last));
        drawCursor(metrics.graphPens.cursor, w.cursor);
        break;
    case SPECTRUM_CURSOR_SIDEBAND: {
        // The window is changed here while drawing, so the delta commands afterwards start from
        // the distance that is on screen.
        if (w.spacing < 1) {
            w.spacing = std::max(buffer->DefaultLineCount(), 1);
        }
        std::int32_t low = 0;
        std::int32_t high = 0;
        if (twoSided) {
            SpectrumSidebandHalf(mirroredCursor, mirror, true, w.last, low, high);
            drawMarks(metrics.graphPens.cursorMirroredDotted,
                      SpectrumSidebandLines(mirroredCursor, w.spacing, SidebandCount(), low, high));
            if (twin) {
                drawCursor(metrics.graphPens.cursorMirrored, mirroredCursor);
            }
        }
        SpectrumSidebandHalf(w.cursor, mirror, twoSided, w.last, low, high);
        drawMarks(metrics.graphPens.cursorDotted, SpectrumSidebandLines(w.cursor, w.spacing, SidebandCount(), low, high));
        drawCursor(metrics.graphPens.cursor, w.cursor);
        break;
    }
    case SPECTRUM_CURSOR_DELTA:
        if (w.spacing < 1) {
            w.spacing = std::max(buffer->DefaultLineCount(), 1);
        }
        // The second line is left out when it lies past the last visible line, but the spacing is
        // kept. The sum is widened because cursor plus spacing could exceed 32 bits.
        if (static_cast<long long>(w.cursor) + w.spacing <= w.last) {
            drawMarks(metrics.graphPens.cursorDotted, std::vector<std::int32_t>{w.cursor + w.spacing});
        }
        drawCursor(metrics.graphPens.cursor, w.cursor);
        break;
    // Kinds without a case of their own show only the cursor and, in a two-sided spectrum, its
    // twin.
    default:
        if (twin) {
            drawCursor(metrics.graphPens.cursorMirrored, mirroredCursor);
        }
        drawCursor(metrics.graphPens.cursor, w.cursor);
        break;
    }

    const double speed = GetShownSpeed();
    if (kind == SPECTRUM_CURSOR_DELTA) {
        // A phase curve gets no band or overall value, just the position and the phase at the
        // cursor.
        if (valueLabel == L"P") {
            readoutText = FrequencyAndOrderText(renderer) + L"; P=" + FormatPhase(CursorValueAt(values, count, w.cursor));
            return;
        }
        SpectrumReadoutInput in;
        in.xAxis = &renderer.XAxis();
        in.yAxis = &renderer.YAxis();
        in.xName = xName;
        in.cursor = w.cursor;
        in.delta = w.spacing;
        in.band = DeltaBandValue(values, count);
        in.overall = overall;
        in.speed = speed;
        in.frequencyUnitFactor = GetFrequencyUnitFactor();
        in.orderMode = orderMode != 0;
        readoutText = BuildSpectrumDeltaReadout(in);
        return;
    }
    // For sidebands the text gives the delta in place of the order.
    readoutText = BuildCursorReadout(renderer, values, count, valueLabel, overall, speed,
                                     kind == SPECTRUM_CURSOR_SIDEBAND, true);
}

// ---- delta commands -----------------------------------------------------------------------------------

bool CGraphSpectrum::CanDecreaseDelta()
{
    if (!HasData() || !HasSpectrumCursor() || IsTimeView()) {
        return false;
    }
    const int kind = GetCursorKind();
    // A spacing of 1 is the smallest that DecreaseDelta leaves, so there is nothing more to take
    // off.
    return (kind == SPECTRUM_CURSOR_SIDEBAND || kind == SPECTRUM_CURSOR_DELTA) && buffer->GetViewState().spacing > 1;
}

bool CGraphSpectrum::CanIncreaseDelta()
{
    if (!HasData() || !HasSpectrumCursor() || IsTimeView()) {
        return false;
    }
    const LineWindow& w = buffer->GetViewState();
    switch (GetCursorKind()) {
    case SPECTRUM_CURSOR_SIDEBAND:
        // Sidebands are limited by the window's maximum wherever the cursor is, while the delta
        // cursor's second line must itself stay within it. IncreaseDelta applies the same two
        // limits.
        return w.spacing < w.max;
    case SPECTRUM_CURSOR_DELTA:
        return static_cast<long long>(w.cursor) + w.spacing < w.max;
    default:
        return false;
    }
}

void CGraphSpectrum::DecreaseDelta(int step)
{
    // GetCursorKind copes with a null buffer, so it may be called before the test on the next
    // line.
    const int kind = GetCursorKind();
    if (buffer == nullptr || (kind != SPECTRUM_CURSOR_SIDEBAND && kind != SPECTRUM_CURSOR_DELTA)) {
        return;
    }
    LineWindow& w = buffer->GetViewState();
    const int by = SpectrumDeltaStep(step, w.last - w.first, amplitudeRenderer.PlotRect().Width());
    w.spacing = std::max(w.spacing - by, 1);
}

void CGraphSpectrum::IncreaseDelta(int step)
{
    const int kind = GetCursorKind();
    if (buffer == nullptr || (kind != SPECTRUM_CURSOR_SIDEBAND && kind != SPECTRUM_CURSOR_DELTA)) {
        return;
    }
    LineWindow& w = buffer->GetViewState();
    const int by = SpectrumDeltaStep(step, w.last - w.first, amplitudeRenderer.PlotRect().Width());
    const long long wanted = static_cast<long long>(std::max(w.spacing, 0)) + by;
    // With max 799 and a delta cursor on 790 the limit is 9, so spacing 5 plus a step of 8 ends at
    // 9 and not 13. With the cursor on 799 the limit is 0, and the last line raises the spacing to
    // 1.
    const long long limit = kind == SPECTRUM_CURSOR_SIDEBAND ? w.max : static_cast<long long>(w.max) - w.cursor;
    w.spacing = static_cast<std::int32_t>(std::max<long long>(std::min(wanted, limit), 1));
}

}  // namespace k6120
