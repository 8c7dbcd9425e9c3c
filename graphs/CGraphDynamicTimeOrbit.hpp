#pragma once

#include "graphs/CGraphDynamic.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The common base of the graphs that draw sample traces over time (the time waveform and the
// two-trace views of the orbit): the delta cursor (a second cursor `spacing` lines after the main
// one, in the buffer's line window) with its commands, and the cursor readout line of a time
// trace. The buffer's lock is held by the caller of every operation.
namespace k6120 {

class SignalWindowDynamic;
struct BearingSelection;

// The cursor types of a time trace in the graph settings; any other value is single.
enum TimeCursorType : std::int32_t {
    TIME_CURSOR_SINGLE = 0,
    TIME_CURSOR_PERIODIC = 1,
    TIME_CURSOR_DELTA = 2,
};

// How many period marks a periodic cursor draws on each side.
inline constexpr int TIME_PERIOD_MARKS = 8;

// The frequency of a period of `lines` lines of `step` seconds: 1 / (lines × step); none when the
// period is not above 0 or the result is not finite (a delta of 0, a cursor on line 0).
std::optional<double> PeriodFrequency(double lines, double step);

// The lines cursor ± k × delta (k = 1 … count) that lie inside [first, last]: the upper ones
// first (nearest first), then the lower ones. None for a delta below 1.
std::vector<int> PeriodMarkLines(int cursor, int delta, int count, int first, int last);

// The speed period marks: from the cursor line at a spacing of 1 / (speed × step) lines, the
// graph settings' count on each side, in the dotted fault-frequency pen; nothing without a speed.
void DrawSpeedPeriodMarksAt(gui::Dc& dc, const SignalWindowDynamic& renderer, int cursor, double speed, double step);

// The factor of the first bearing period the graph settings switch on (marks 1 to 4: FTF, twice
// BSF, BPFO, BPFI, in this order), times the shaft speed; none when none is on or the bearing has
// no data.
std::optional<double> BearingPeriodFactor(const BearingSelection& bearing, const std::array<std::uint8_t, 5>& marks);

class CGraphDynamicTimeOrbit : public CGraphDynamic {
public:
    bool CanDecreaseDelta() override;
    bool CanIncreaseDelta() override;
    void DecreaseDelta(int step) override;
    void IncreaseDelta(int step) override;
    void BuildCurves() override;
    // Whether the delta cursor applies to the current view.
    virtual bool UsesDelta();

    // The cursor type of the graph settings (single for anything unknown).
    int GetTimeCursorType() const;
    // The time shown for a line: the angle of the degree tick maker when the abscissa has one,
    // else the abscissa's value of the line (seconds or milliseconds).
    double CursorTime(const SignalWindowDynamic& renderer, int line) const;
    // The cursor marks on the trace and the readout line, by the cursor type; nothing when the
    // cursor lies outside the valid lines. The plot's clip is selected by the caller.
    void DrawTimeReadout(SignalWindowDynamic& renderer, const double* values, int count, double totalRms,
                         double totalPeak, const std::wstring& name);

    // The lines of the period marks last drawn (tests).
    const std::vector<int>& GetPeriodMarkLines() const { return periodMarkLines; }

protected:
    // The shown block's trigger line, or none (a trigger offset that is not inside the block).
    std::optional<int> TriggerLine() const;
    // The abscissa counts from the shown block's trigger line (from line 0 without a trigger).
    void FitXToLineWindow(SignalWindowDynamic& renderer);
    // The renderer's trigger mark at the trigger line when it lies in the shown window.
    void DrawTriggerMark(SignalWindowDynamic& renderer);
    // The speed period marks when the graph settings switch them on.
    void DrawSpeedPeriodMarks(const SignalWindowDynamic& renderer, bool on);
    void DrawCursorMarker(SignalWindowDynamic& renderer, int line, double value);
    // "t=…; d=…; f=…" of the periodic and delta readouts; f reads "-" without a frequency.
    std::wstring TimeDeltaText(const SignalWindowDynamic& renderer, int cursor, int delta) const;

    std::vector<int> periodMarkLines;
};

}  // namespace k6120
