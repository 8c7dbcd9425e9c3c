/*
 * Turns sample arrays into moves and lines on a sink, as a plain series, an upper envelope, a band
 * or spikes. The range first..last is inclusive, and a null array or an empty range draws nothing.
 * Dense data is reduced to a few lines per pixel column, which are sent once the column is
 * complete, so every reducing loop needs a closing step for its last column.
 */
#include "graphs/SeriesTrace.hpp"

namespace k6120 {

using gui::Point;

void TraceSeries(PathSink& sink, const PixelMapping& map, const double* values, int first, int last, int plotWidth)
{
    if (!values || last < first) {
        return;
    }
    // A plot 500 pixels wide draws up to 2001 samples one by one; from 2002 on they are reduced
    // per column.
    const bool decimate = last - first > 4 * plotWidth;
    TraceRuns(sink, [&](int i, Point& p) { return map.Map(i, values[i], p); }, first, last, decimate);
}

void TraceEnvelope(PathSink& sink, const PixelMapping& map, const double* values, int first, int last)
{
    if (!values || last < first) {
        return;
    }
    bool inRun = false;
    Point at;  // where the pen is
    int colX = 0, top = 0;
    // Skips a line to where the pen already is, as when a column's first sample is also its top; a
    // lone sample leaves just a move.
    const auto lineTo = [&](Point p) {
        if (!(p == at)) {
            sink.LineTo(p);
            at = p;
        }
    };
    Point p;
    for (int i = first; i <= last; ++i) {
        if (!map.Map(i, values[i], p)) {
            if (inRun) {
                lineTo({colX, top});
            }
            inRun = false;
            continue;
        }
        if (!inRun) {
            sink.MoveTo(p);
            at = p;
            inRun = true;
            colX = p.x;
            top = p.y;
            continue;
        }
        if (p.x != colX) {
            // The top is known only when x changes. Rows 50, 40, 45 in column 10 give a move to
            // (10, 50) and, on leaving, a line to (10, 40).
            lineTo({colX, top});
            colX = p.x;
            top = p.y;
        } else {
            top = std::min(top, p.y);
        }
    }
    if (inRun) {
        lineTo({colX, top});
    }
}

void TraceBand(PathSink& sink, const PixelMapping& map, const double* lows, const double* highs, int first, int last,
               int plotWidth)
{
    if (!lows || !highs || last < first) {
        return;
    }
    Point lowPoint, highPoint;
    if (!map.Map(first, lows[first], lowPoint) || !map.Map(first, highs[first], highPoint)) {
        return;
    }
    sink.MoveTo(lowPoint);
    sink.LineTo(highPoint);
    if (last - first <= 2 * plotWidth) {
        for (int i = first + 1; i <= last; ++i) {
            if (map.Map(i, lows[i], lowPoint) && map.Map(i, highs[i], highPoint)) {
                sink.LineTo(lowPoint);
                sink.LineTo(highPoint);
            }
        }
        return;
    }
    // Per column (a new one only when x grows): the smallest low, then the largest high.
    int colX = lowPoint.x;
    // Kept as values, not pixels, so that y is mapped only twice per column instead of twice per
    // sample.
    double low = lows[first], high = highs[first];
    const auto drawColumn = [&]() {
        int y = 0;
        if (PixelMapping::ToPixel(map.y, low, y)) {
            sink.LineTo({colX, y});
        }
        if (PixelMapping::ToPixel(map.y, high, y)) {
            sink.LineTo({colX, y});
        }
    };
    for (int i = first + 1; i <= last; ++i) {
        int x = 0;
        if (!PixelMapping::ToPixel(map.x, i, x)) {
            continue;
        }
        if (x > colX) {
            drawColumn();
            colX = x;
            low = lows[i];
            high = highs[i];
        } else {
            low = std::min(low, lows[i]);
            high = std::max(high, highs[i]);
        }
    }
    drawColumn();
}

void TraceSpikes(PathSink& sink, const PixelMapping& map, const double* values, int first, int last, int plotWidth,
                 int baseRow)
{
    if (!values || last < first) {
        return;
    }
    Point p;
    if (last - first <= 4 * plotWidth) {
        for (int i = first; i <= last; ++i) {
            if (map.Map(i, values[i], p)) {
                sink.MoveTo({p.x, baseRow});
                sink.LineTo(p);
            }
        }
        return;
    }
    bool open = false;
    int colX = 0, top = 0;
    for (int i = first; i <= last; ++i) {
        if (!map.Map(i, values[i], p)) {
            // A missing sample does not end the column, unlike in TraceEnvelope: valid samples on
            // both sides of it in one column share a stroke.
            continue;
        }
        if (open && p.x == colX) {
            top = std::min(top, p.y);
            continue;
        }
        if (open) {
            sink.MoveTo({colX, baseRow});
            sink.LineTo({colX, top});
        }
        open = true;
        colX = p.x;
        top = p.y;
    }
    if (open) {
        sink.MoveTo({colX, baseRow});
        sink.LineTo({colX, top});
    }
}

}  // namespace k6120
