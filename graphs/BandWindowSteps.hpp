#pragma once

#include "buffers/LineWindow.hpp"

// The steps of a graph's band window: the time window of a spectrum's or a frequency response's
// time view over the samples of the block. A zoom keeps the cursor in the middle, a scroll moves
// by a fifth of the width, and the cursor stays inside the valid samples and the window.
namespace k6120 {

// Half the width, centred on the cursor; clamped to the valid lines. False when nothing changed
// (the width is already at most `minWidth`).
bool ZoomInWindow(LineWindow& w, int minWidth);
// Twice the width about the cursor: moved back inside the valid lines keeping its span, then cut.
void ZoomOutWindow(LineWindow& w);
// A fifth of the width (at least 1 line) to the left or right, the width kept inside the valid lines.
void ScrollWindow(LineWindow& w, bool right);
// The cursor inside the valid lines; a window that lost it moves by half its width towards it.
void KeepCursorVisible(LineWindow& w);

inline bool HasRoomLeft(const LineWindow& w) { return w.min < w.first; }
inline bool HasRoomRight(const LineWindow& w) { return w.last < w.max; }

}  // namespace k6120
