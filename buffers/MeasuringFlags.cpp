#include "buffers/MeasuringFlags.hpp"

#include <atomic>

namespace k6120 {

namespace {
std::atomic<bool> g_globalPause{false};
std::atomic<bool> g_stopMeasuring{false};
}  // namespace

void SetGlobalPause(bool on) { g_globalPause = on; }
bool IsGlobalPause() { return g_globalPause.load(); }

void SetStopMeasuringRequest(bool on) { g_stopMeasuring = on; }
bool IsStopMeasuringRequested() { return g_stopMeasuring.load(); }

}  // namespace k6120
