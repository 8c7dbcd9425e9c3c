#pragma once

#include <cstdint>

// The history (trend) view state that every graph window and graph of the program shares: whether
// the stored history is shown, the time the history cursor stands on, the stored range and the
// trend windows. Times are 64-bit file times (100-ns units). Changed on the user-interface thread
// only; one instance for the program.
namespace k6120 {

// 100-ns units per minute and per second.
inline constexpr std::int64_t FILETIME_TICKS_PER_SECOND = 10000000;
inline constexpr std::int64_t FILETIME_TICKS_PER_MINUTE = 600000000;

struct GraphHistoryState {
    // The live trend window: its length in ticks (set by SetTrendSpan), its ends and the ends as
    // seconds after the record's origin.
    struct LiveWindow {
        std::int64_t length = 0;
        std::uint64_t start = 0;
        std::uint64_t end = 0;
        double startSeconds = 0.0;
        double endSeconds = 0.0;
    };

    bool historyMode = false;
    // The time of the shown block.
    std::uint64_t cursorTime = 0;
    // The first and last stored time.
    std::uint64_t dataStart = 0;
    std::uint64_t dataEnd = 0;
    // The visible window (the data range when the history is loaded).
    std::uint64_t visibleStart = 0;
    std::uint64_t visibleEnd = 0;
    // A cursor time posted by another window, taken over by the graph window.
    std::uint64_t pendingTime = 0;
    LiveWindow liveWindow;
    bool historyView = false;
    std::uint64_t trendViewStart = 0;
    std::uint64_t trendViewEnd = 0;
};

GraphHistoryState& GetGraphHistoryState();
// Back to the defaults (tests).
void ResetGraphHistoryState();

}  // namespace k6120
