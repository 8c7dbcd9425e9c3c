#include "graphs/BandWindowSteps.hpp"

#include <algorithm>

namespace k6120 {

// Half the width, centred on the cursor; clamped to the valid lines. False when nothing changed.
bool ZoomInWindow(LineWindow& w, int minWidth)
{
    const int width = w.last - w.first;
    if (width <= minWidth) {
        return false;
    }
    const int quarter = std::max(width / 4, 1);
    int first = std::max(w.cursor - quarter, w.min);
    int last = std::min(w.cursor + quarter, w.max);
    if (last - first < 1 || (first == w.first && last == w.last)) {
        return false;
    }
    w.first = first;
    w.last = last;
    return true;
}

// Twice the width about the cursor: moved back inside the valid lines keeping its span, then cut.
void ZoomOutWindow(LineWindow& w)
{
    if (w.cursor < w.first || w.cursor > w.last) {
        const int half = (w.last - w.first) / 2;
        w.first = w.cursor - half;
        w.last = w.first + 2 * half;
    }
    const long long s = static_cast<long long>(w.last) - w.first;
    long long first = w.cursor - s;
    long long last = w.cursor + s;
    if (last > w.max) {
        first -= last - w.max;
        last = w.max;
    }
    if (first < w.min) {
        last += w.min - first;
        first = w.min;
    }
    w.first = static_cast<std::int32_t>(std::max<long long>(first, w.min));
    w.last = static_cast<std::int32_t>(std::min<long long>(last, w.max));
}

// A fifth of the width to the left or right, the width kept inside the valid lines.
void ScrollWindow(LineWindow& w, bool right)
{
    const int width = w.last - w.first;
    const int by = std::max(width / 5, 1);
    int first = right ? w.first + by : w.first - by;
    first = std::clamp(first, w.min, std::max(w.min, w.max - width));
    w.first = first;
    w.last = first + width;
}

// The cursor inside the valid lines; a window that lost it moves by half its width towards it.
void KeepCursorVisible(LineWindow& w)
{
    w.cursor = std::clamp(w.cursor, w.min, std::max(w.min, w.max));
    const int width = w.last - w.first;
    if (w.cursor < w.first || w.cursor > w.last) {
        const int by = std::max(width / 2, 1);
        int first = w.cursor < w.first ? w.first - by : w.first + by;
        while (w.cursor < first) {
            first -= by;
        }
        while (w.cursor > first + width) {
            first += by;
        }
        first = std::clamp(first, w.min, std::max(w.min, w.max - width));
        w.first = first;
        w.last = first + width;
    }
}

}  // namespace k6120
