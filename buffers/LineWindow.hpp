#pragma once

#include <cstdint>

// The zoom and cursor window of a buffer's graph over its lines 0 .. count - 1, on an equally
// spaced axis (line i lies at origin + i x step). It lives in the buffer so that it survives a
// page change, passes to the next buffer and follows a change of resolution.
namespace k6120 {

struct LineWindow {
    std::int32_t first = 0;
    std::int32_t last = 0;
    std::int32_t min = 0;
    std::int32_t max = 0;
    std::int32_t count = 0;
    double step = 0.0;
    double origin = 0.0;
    std::int32_t cursor = 0;
    std::int32_t spacing = -1;  // harmonic cursor spacing in lines; -1 while unset

    // Full window over n lines; cursor and spacing re-based onto the new axis.
    void Reset(std::int32_t n, double s, double o);
    // New axis, keeping the visible x range where possible (a full window stays full).
    void Setup(std::int32_t n, double s, double o);
    // Window and cursor into [min, max].
    void Clamp();
    // Moves the window so that it holds the cursor.
    void FollowCursor();
    // Puts the cursor in the middle of the window when it lies outside.
    void CenterCursor();
    // Maps another window of the same kind onto this window's axis.
    void AlignTo(const LineWindow& other);

    std::int32_t GetMax() const { return max; }
    std::int32_t GetMin() const { return min; }
};

}  // namespace k6120
