#pragma once

#include "graphs/AxeFeedback.hpp"
#include "graphs/CGraph.hpp"
#include "graphs/SignalWindow.hpp"
#include "utils/Hook.hpp"

#include <cstdint>
#include <memory>
#include <span>
#include <string>

// The base of the graphs of scalar results (overall values, orders and phases, gaps, phase shifts,
// ultrasound levels): a value view of the newest result and a trend view of the results over time,
// either the buffer's live record in a sliding window or the history record of the stored blocks,
// where every trend graph of the program shares one time window and one cursor time. The numbers
// (visible index range, the value and index under the cursor time, the axis ranges, the readout
// texts) are free functions; the graph applies them to its buffer under the buffer's lock.
namespace k6120 {

class ValueTrend;

// Asked when a trend graph's window is made: whether the graph window's measurement set shows
// trends (always in the run-up app, in the route app when the set asks for it). Registered by the
// projects layer; unset, no graph offers trends outside history mode.
using ShowsTrendsFn = bool(gui::Window* graphWindow);
utils::Hook<ShowsTrendsFn>& GraphWindowShowsTrends();

// ---- numbers of the trend view ---------------------------------------------------------------------

// The points first..last of a record (seconds ascending) that a window startSeconds..endSeconds
// shows, widened by one point on each side where there is one so that the curve reaches the plot
// edges. A record of one point gives 0..0; an empty record gives 0..-1.
struct TrendIndexRange {
    int first = 0;
    int last = -1;
};
TrendIndexRange VisibleIndexRange(std::span<const double> seconds, double startSeconds, double endSeconds);

// Where the history cursor stands: on stored block `index`, or between blocks `lower` and `upper`.
struct HistoryCursor {
    bool onBlock = false;
    int index = -1;
    int lower = -1;
    int upper = -1;
};

// The value under the cursor: `exact` only on a stored block, `shown` also between blocks (the
// nearer neighbour in seconds, the later one on a tie). Both are the no-value marker without
// values, in the live mode both are the newest value.
struct CursorValue {
    double exact = 0.0;
    double shown = 0.0;
};
CursorValue ValueAtCursor(const double* values, const double* seconds, int count, bool live,
                          const HistoryCursor& cursor, double cursorSeconds);
// The point under the cursor time: the newest point live; on a block its index; between blocks
// the nearer neighbour (the later one on a tie), 0 before the first, count - 1 after the last,
// -1 when the neighbours are out of order.
int IndexAtCursor(const double* seconds, int count, bool live, const HistoryCursor& cursor, double cursorSeconds);
// The first value of 0..last that is not the no-value marker; 0 when there is none.
double FirstValidValue(const double* values, int last);

// The ordinate's data range covering an extra value (the reference) as well: above max it becomes
// the maximum, otherwise the minimum is lowered to it when it is smaller. False, nothing changed,
// when |min| or |max| is beyond the largest float.
bool CoverExtraValue(double& min, double& max, bool includeExtra, double extra);
// The user scale m as a visible range: [-m, 0] for values all <= 0, [0, m] for values all >= 0,
// else [-m, m].
void UserScaleRange(double min, double max, double m, double& low, double& high);
// A span about the centre c covering min..max: NiceCeil of the larger distance (0 at least).
double NiceSpanAbout(double c, double min, double max);
// One nice span for both axes: NiceCeil of the larger of the two extents (0 at least).
double NiceSquareSpan(double xmin, double xmax, double ymin, double ymax);

// ---- readout texts -----------------------------------------------------------------------------------

// "prefix label=value", with `extra` in front when it is not empty.
std::wstring CursorReadoutText(const std::wstring& prefix, const std::wstring& label, const std::wstring& value,
                               const std::wstring& extra = {});
// "prefix xLabel=x;yLabel=y".
std::wstring CursorReadoutTextXY(const std::wstring& prefix, const std::wstring& xLabel, const std::wstring& x,
                                 const std::wstring& yLabel, const std::wstring& y);
// "prefix l1=v1;l2=v2;l3=v3;l4=v4".
std::wstring CursorReadoutText4(const std::wstring& prefix, const std::wstring (&labels)[4],
                                const std::wstring (&values)[4]);

// ---- the graph ---------------------------------------------------------------------------------------

class CGraphStatic : public CGraph {
public:
    CGraphStatic();
    ~CGraphStatic() override;

    bool CanCursorRight() override;
    bool CanCursorLeft() override;
    bool CanZoomInX() override;
    bool CanZoomOutX() override;
    bool CanMoveLeftX() override;
    bool CanMoveRightX() override;
    void ZoomOutX() override;
    void ZoomInX() override;
    void MoveLeftX(int step) override;
    void MoveRightX(int step) override;
    void LayoutPlot(int left, int right, int top, int bottom, int lineHeight) override;
    void Recompute() override;
    void ReadBuffer() override;
    void BuildCurves() override;
    void DrawCurves() override;
    bool HasData() override;
    bool DrawsOverMessage() override;
    void SetTimeRange(double from, double to) override;
    SignalWindow* GetTrendRenderer() override = 0;

    // ---- for the kinds -----------------------------------------------------------------------------
    // The window fields and the index range for the record; false for no record, an empty record or
    // an empty window.
    bool UpdateVisibleRange(const ValueTrend* record);
    // The value under the cursor time of the record's values (live: the newest).
    CursorValue GetValueAtCursor(const double* values, const double* seconds, int count) const;
    int GetIndexAtCursor(const double* seconds, int count) const;
    // Where the cursor time stands in the buffer's history.
    HistoryCursor GetHistoryCursor() const;
    // The cursor time in seconds after the record's origin.
    double CursorSeconds(const ValueTrend& record) const;

    // The trend drawing: axes, grid, curve with its limit lines, marks and text of the record,
    // reference line, history cursor and the unit text.
    struct TrendCurve {
        const ColourStyle* style = nullptr;
        const double* seconds = nullptr;
        const double* values = nullptr;
        const double* speeds = nullptr;
        std::uint64_t origin = 0;
        const SignalWindow2D::TrendClassifier* alarms = nullptr;
    };
    void DrawTrendView(SignalWindowProporcional& renderer, const TrendCurve& curve, const std::wstring& unit,
                       double cursorValue, bool hasReference, double referenceValue);
    // A curve of values over another abscissa (values over speed), with the history cursor lines.
    void DrawValueOverAxis(SignalWindowProporcional& renderer, const double* xs, const double* ys,
                           const ColourStyle& style, const std::wstring& xLabel, double cursorX,
                           const std::wstring& yLabel, double cursorY);
    // The (x, y) trajectory, with a line from the origin to the cursor point in history mode.
    void DrawPhasorView(SignalWindow2D& renderer, const double* xs, const double* ys,
                        const ColourStyle& style, const std::wstring& xLabel, double cursorX,
                        const std::wstring& yLabel, double cursorY);

    void SetTimeAxisRange(SignalWindowProporcional& renderer);
    void SetAbscissaRange(SignalWindowProporcional& renderer, double from, double to);
    void SetValueAxisRange(SignalWindowProporcional& renderer, double min, double max, bool includeExtra,
                           double extra);
    void SetValueAxisRangeAroundStart(SignalWindowProporcional& renderer, const double* values, double min,
                                      double max, bool includeExtra, double extra);
    void FitSquareRanges(SignalWindowDynamic& renderer, double xmin, double xmax, double ymin, double ymax);
    void FitSquareRangesAroundStart(SignalWindowDynamic& renderer, const double* xs, const double* ys,
                                    double xmin, double xmax, double ymin, double ymax);

    // The cursor readouts (nothing while the cursor readout is off): set `readoutText` and draw it.
    void SetCursorReadout(const SignalWindowDynamic& renderer, const std::wstring& label, double value,
                          const std::wstring& extra = {});
    void SetCursorReadoutPhase(const SignalWindowDynamic& renderer, const std::wstring& label, double value);
    void SetCursorReadoutXY(const SignalWindowDynamic& renderer, const std::wstring& xLabel, double x,
                            const std::wstring& yLabel, double y);
    void SetCursorReadoutXYPhase(const SignalWindowDynamic& renderer, const std::wstring& xLabel, double x,
                                 const std::wstring& yLabel, double y);
    void SetCursorReadout4(const SignalWindowDynamic& first, const SignalWindowDynamic& second,
                           const std::wstring (&labels)[4], const double (&values)[4]);

    // The graph properties' user scale value.
    double UserScaleValue() const;
    bool UsesUserScale() const;

    // ---- fields ------------------------------------------------------------------------------------
    bool trendAvailable = false;
    bool historyMode = false;
    bool trendView = false;
    bool trendDrawn = false;
    bool drawPointMarks = false;
    bool timeAxisReady = false;
    std::uint32_t drawOptions = 3;
    std::wstring readoutPrefix;
    std::uint64_t windowStart = 0;
    std::uint64_t windowEnd = 0;
    double windowStartSeconds = 0.0;
    double windowEndSeconds = 0.0;
    std::int32_t firstIndex = 0;
    std::int32_t lastIndex = 0;
    AxeFeedbackTrend timeFeedback;
    // The base's `plotBottom` is the trend plot's bottom: a line of time labels above the area's.

protected:
    int OnCreate() override;
    void DrawReadoutText(const SignalWindow& renderer);
};

}  // namespace k6120
