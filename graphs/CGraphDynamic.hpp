#pragma once

#include "graphs/CGraph.hpp"

#include <string>

// The base of the graph kinds that show the current block of a live measurement as a curve over
// equally spaced lines (time waveform, orbit, cepstrum, amplitude density, octave bands, spectrum,
// frequency response). It keeps no data of its own: the cursor, the visible window and the delta
// live in the buffer's LineWindow, so all graphs of one buffer show the same view. It answers which
// cursor, zoom and scroll steps are possible, keeps the line window in step with the shown block
// and offers the time-axis helpers of the time views. User-interface thread; the buffer's lock is
// held by the caller where the operations read the buffer.
namespace k6120 {

class MeasWindow;
class SignalWindow;
class SignalWindowDynamic;

// The value factor and the unit text a time abscissa over lines shows with: lines × factor is
// seconds, or milliseconds ("ms") for a block of at most 5 s; no unit for a block of no length.
struct TimeAxisUnits {
    double valueFactor = 1.0;
    std::wstring unit;
};
TimeAxisUnits ChooseTimeAxisUnits(double lineStep, double blockDurationSeconds);

// The sample a frequency-response time window starts or ends at: the trigger sample plus the
// milliseconds converted to samples (truncated); a period that is not above 0 converts to 0.
int TimeWindowSample(int triggerSample, double milliseconds, double samplePeriodSeconds);

class CGraphDynamic : public CGraph {
public:
    bool CanCursorRight() override;
    bool CanCursorLeft() override;
    bool CanZoomInX() override;
    bool CanZoomOutX() override;
    bool CanMoveLeftX() override;
    bool CanMoveRightX() override;
    // CGraph's reading, then the line window follows the shown block's line count.
    void ReadBuffer() override;

    // The renderer's abscissa shows seconds or milliseconds by the buffer's line step and block
    // duration; the unit goes to `xLabel`.
    void SetTimeUnits(SignalWindowDynamic& renderer);
    // The same for a given line step; the unit goes to `unit`.
    void SetTimeUnitsAt(SignalWindowDynamic& renderer, double step, std::wstring& unit);
    // One time window of a response measurement on a time view, in the cursor pen: kind 2 a box,
    // kind 3 an exponential decay to `lastLine`; other kinds draw nothing. Caller holds the lock.
    void DrawTimeWindow(SignalWindowDynamic& renderer, const MeasWindow& window, int lastLine);
};

}  // namespace k6120
