#pragma once

#include "platform/Clock.hpp"

// The one time axis of a measuring run: the engine clears it when a run starts, every module
// offers its start time, and the first offer after the clear becomes the origin that all live
// value trends count their seconds from.
namespace k6120 {

class TrendOrigin {
public:
    TrendOrigin() = delete;

    // Takes the time as the origin when none is set since the last Reset.
    static void Set(platform::FileTime time);
    // Clears the set flag; the stored time stays until the next Set.
    static void Reset();
    static platform::FileTime Get();
    static bool IsSet();
};

}  // namespace k6120
