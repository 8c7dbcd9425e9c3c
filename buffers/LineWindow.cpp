#include "buffers/LineWindow.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace k6120 {

namespace {

// A line index from a computed double, truncated toward zero. Axis arithmetic on damaged or
// degenerate settings can give NaN or values past 32 bits; those must not become undefined
// conversions, so NaN gives 0 and the rest saturates.
std::int32_t ToLine(double value)
{
    if (std::isnan(value))
        return 0;
    constexpr double low = std::numeric_limits<std::int32_t>::min();
    constexpr double high = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(std::clamp(std::trunc(value), low, high));
}

std::int32_t RoundToLine(double value) { return ToLine(std::round(value)); }

std::int32_t Saturate(std::int64_t value)
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
        std::numeric_limits<std::int32_t>::max()));
}

// The line of the new axis (s, o) at the x of line i on the old axis (s0, o0). The caller makes
// sure s is not 0.
double Rebase(std::int32_t i, double s0, double o0, double s, double o) { return (i * s0 + o0 - o) / s; }

bool Differs(double a, double b) { return !(a == b); }  // NaN differs from everything

// A step of 0 (or NaN or infinite) gives no axis to re-base onto.
bool UsableStep(double s) { return s != 0.0 && std::isfinite(s); }

// Into [low, high]: first at most high, then at least low, so an empty range (high < low, a
// window over no lines) ends at low.
std::int32_t LimitTo(std::int32_t value, std::int32_t low, std::int32_t high) { return std::max(std::min(value, high), low); }

}  // namespace

void LineWindow::Reset(std::int32_t n, double s, double o)
{
    count = n;
    first = 0;
    min = 0;
    last = Saturate(static_cast<std::int64_t>(n) - 1);
    max = last;
    if (Differs(s, step) || Differs(o, origin)) {
        if (UsableStep(s)) {
            cursor = ToLine(Rebase(cursor, step, origin, s, o) + 0.5);
            spacing = RoundToLine(step / s * spacing);
        }
        origin = o;
        step = s;
    }
    Clamp();
}

void LineWindow::Setup(std::int32_t n, double s, double o)
{
    if (first == min && last == max) {
        Reset(n, s, o);
        return;
    }
    count = n;
    max = Saturate(static_cast<std::int64_t>(n) - 1);
    min = 0;
    if (Differs(s, step) || Differs(o, origin)) {
        const double s0 = step;
        const double o0 = origin;
        step = s;
        origin = o;
        if (UsableStep(s)) {
            spacing = ToLine(s0 / s * spacing);
            cursor = ToLine(Rebase(cursor, s0, o0, s, o) + 0.5);
            first = ToLine(Rebase(first, s0, o0, s, o));
            last = ToLine(Rebase(last, s0, o0, s, o) + 0.999);
            if (last <= first)
                last = Saturate(static_cast<std::int64_t>(first) + 1);
        }
    }
    Clamp();
}

void LineWindow::Clamp()
{
    if (min <= first && last <= max && min <= cursor && cursor <= max)
        return;
    if (first <= min && last >= max) {
        first = min;
        last = max;
    } else if (last > max) {
        first = Saturate(static_cast<std::int64_t>(first) - (static_cast<std::int64_t>(last) - max));
        last = max;
        if (first < min)
            first = min;
    } else if (first < min) {
        last = Saturate(std::min<std::int64_t>(static_cast<std::int64_t>(last) + (static_cast<std::int64_t>(min) - first), max));
        first = min;
    }
    cursor = LimitTo(cursor, min, max);
}

void LineWindow::FollowCursor()
{
    if (cursor < first) {
        const std::int64_t w = static_cast<std::int64_t>(last) - first;
        first = Saturate(cursor - w / 2);
        last = Saturate(first + w);
        Clamp();
    }
    if (cursor > last) {
        const std::int64_t w = static_cast<std::int64_t>(last) - first;
        last = Saturate(cursor + w / 2);
        first = Saturate(last - w);
        Clamp();
    }
    cursor = LimitTo(cursor, min, max);
    cursor = LimitTo(cursor, first, last);
}

void LineWindow::CenterCursor()
{
    if (cursor < first || cursor > last)
        cursor = Saturate(first + (static_cast<std::int64_t>(last) - first) / 2);
}

void LineWindow::AlignTo(const LineWindow& other)
{
    const double a = step;
    const double b = other.step;
    const double c = origin;
    const double d = other.origin;
    if (!UsableStep(a))
        return;
    const double tolerance = std::max(a, b);
    if (std::fabs((max * a + c) - (other.max * b + d)) <= tolerance &&
        std::fabs((min * a + c) - (other.min * b + d)) <= tolerance) {
        first = RoundToLine((other.first * b + d - c) / a);
        last = RoundToLine((other.last * b + d - c) / a);
    }
    spacing = RoundToLine(other.spacing * b / a);
    cursor = ToLine((other.cursor * b + d - c) / a + 0.5);
    cursor = std::min(cursor, max);
    cursor = std::max(cursor, min);
}

}  // namespace k6120
