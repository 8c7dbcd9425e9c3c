#pragma once

// Two process-wide flags every engine module polls once per block: the data buffers' pause flag
// (while it is set, the modules hold back their blocks, 100 ms at a time) and the request to
// stop measuring (set by the analyser's continuous saving when it fails; the modules end their
// step and mark their status as stopped by the request). Plain flags, safe from any thread.
namespace k6120 {

void SetGlobalPause(bool on);
bool IsGlobalPause();

void SetStopMeasuringRequest(bool on);
bool IsStopMeasuringRequested();

}  // namespace k6120
