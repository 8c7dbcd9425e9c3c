#pragma once

#include "graphs/Transform.hpp"
#include "platform/gui/GuiTypes.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

// The pixel geometry of series drawings, apart from any device context: samples mapped to pixels,
// runs of valid samples, and per-column decimation (a column with many samples becomes its entry,
// its two extremes and its last pixel, so a long series costs the plot's width, not its length).
// A sink receives the moves and lines; tests record them, drawing feeds them to a context.
namespace k6120 {

class PathSink {
public:
    virtual ~PathSink() = default;
    virtual void MoveTo(gui::Point p) = 0;
    virtual void LineTo(gui::Point p) = 0;
};

// Records the path: each move starts a new polyline.
class RecordingSink final : public PathSink {
public:
    void MoveTo(gui::Point p) override { polylines.push_back({p}); }
    void LineTo(gui::Point p) override
    {
        if (polylines.empty()) {
            polylines.push_back({});
        }
        polylines.back().push_back(p);
    }
    std::vector<std::vector<gui::Point>> polylines;
};

// DBL_MAX (either sign), infinities and NaN have no pixel.
inline bool IsDrawable(double v) { return std::fabs(v) < DBL_MAX; }

// Values to pixels through an axis's value-to-pixel chains, rounded to the nearest pixel.
struct PixelMapping {
    const Transform* x = nullptr;
    const Transform* y = nullptr;

    static bool ToPixel(const Transform* t, double v, int& pixel)
    {
        if (!IsDrawable(v)) {
            return false;
        }
        const double p = t ? t->Forward(v) : v;
        if (!IsDrawable(p)) {
            return false;
        }
        // Far outside the plot still draws as a line towards it: clamp like the axis does.
        pixel = static_cast<int>(std::lround(std::clamp(p, -10000.0, 10000.0)));
        return true;
    }
    bool Map(double xv, double yv, gui::Point& p) const { return ToPixel(x, xv, p.x) && ToPixel(y, yv, p.y); }
};

// Runs of valid samples first..last (pointOf(i, point) false = missing) as polylines; with decimate,
// per pixel column: a move to a run's first sample; within a column the smallest, largest and last
// y are kept; entering a new column draws to the old column's smallest (unless it is the entry),
// largest (unless it is the smallest) and last (unless it is the largest) y, then to the new sample.
// A run's last column is closed with the first two of those lines. onRunStart(i, point) is told the
// first sample of each run.
template <class PointOf, class OnRunStart>
void TraceRuns(PathSink& sink, PointOf&& pointOf, int first, int last, bool decimate, OnRunStart&& onRunStart)
{
    bool inRun = false;
    int colX = 0, entry = 0, low = 0, high = 0, lastY = 0;
    gui::Point p;
    const auto closeColumn = [&](bool full) {
        if (low != entry) {
            sink.LineTo({colX, low});
        }
        if (high != low) {
            sink.LineTo({colX, high});
        }
        if (full && lastY != high) {
            sink.LineTo({colX, lastY});
        }
    };
    for (int i = first; i <= last; ++i) {
        if (!pointOf(i, p)) {
            if (inRun && decimate) {
                closeColumn(false);
            }
            inRun = false;
            continue;
        }
        if (!inRun) {
            sink.MoveTo(p);
            onRunStart(i, p);
            inRun = true;
            colX = p.x;
            entry = low = high = lastY = p.y;
            continue;
        }
        if (!decimate) {
            sink.LineTo(p);
            continue;
        }
        if (p.x == colX) {
            low = std::min(low, p.y);
            high = std::max(high, p.y);
            lastY = p.y;
            continue;
        }
        closeColumn(true);
        sink.LineTo(p);
        colX = p.x;
        entry = low = high = lastY = p.y;
    }
    if (inRun && decimate) {
        closeColumn(false);
    }
}

template <class PointOf>
void TraceRuns(PathSink& sink, PointOf&& pointOf, int first, int last, bool decimate)
{
    TraceRuns(sink, pointOf, first, last, decimate, [](int, gui::Point) {});
}

// The samples first..last grouped by the pixel column they round to (x mapping increasing):
// f(column, largest drawable value or -DBL_MAX) once per column, left to right. The column
// bounds come from the inverse mapping, so the cost is a compare per sample and a few mappings
// per column, not a mapping per sample.
template <class F>
void ForEachColumnPeak(const Transform& x, const double* values, int first, int last, F&& f)
{
    const auto pixelOf = [&](int i) {
        int p = 0;
        PixelMapping::ToPixel(&x, i, p);
        return p;
    };
    int i = first;
    while (i <= last) {
        const int column = pixelOf(i);
        // First guess from the inverse, then corrected so that every sample rounds as mapped.
        const double guess = x.Inverse(column + 0.5);
        int end = IsDrawable(guess) ? static_cast<int>(std::clamp(std::ceil(guess), static_cast<double>(i + 1),
                                                                  static_cast<double>(last + 1)))
                                    : i + 1;
        while (end <= last && pixelOf(end) <= column) {
            ++end;
        }
        while (end > i + 1 && pixelOf(end - 1) > column) {
            --end;
        }
        double peak = -DBL_MAX;
        for (int k = i; k < end; ++k) {
            if (IsDrawable(values[k]) && values[k] > peak) {
                peak = values[k];
            }
        }
        f(column, peak);
        i = end;
    }
}

// Index series (DrawSeries): decimated above 4 samples per pixel of plot width.
void TraceSeries(PathSink& sink, const PixelMapping& map, const double* values, int first, int last, int plotWidth);
// The upper envelope: per column only the smallest y counts, at any density.
void TraceEnvelope(PathSink& sink, const PixelMapping& map, const double* values, int first, int last);
// A band of vertical strokes from low to high; decimated above 2 samples per pixel.
void TraceBand(PathSink& sink, const PixelMapping& map, const double* lows, const double* highs, int first, int last,
               int plotWidth);
// Vertical lines from the base row up to each value; one per column above 4 samples per pixel.
void TraceSpikes(PathSink& sink, const PixelMapping& map, const double* values, int first, int last, int plotWidth,
                 int baseRow);

}  // namespace k6120
