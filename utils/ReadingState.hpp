#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The state flags a balancing reading reports, and the one line of text the balancing window
// shows for them (the first matching flag wins; channel lists are one-based).
struct ReadingState {
    std::uint32_t flags = 0;
    std::vector<int> icpChannels;       // zero-based
    std::vector<int> overloadChannels;  // zero-based

    std::wstring GetText() const;
};

inline constexpr std::uint32_t READING_OVERLOAD_MASK = 0x1 | 0x2 | 0x10;
inline constexpr std::uint32_t READING_ICP_MASK = 0x4 | 0x8 | 0x20;
inline constexpr std::uint32_t READING_LOW_SPEED = 0x80;
inline constexpr std::uint32_t READING_HIGH_SPEED = 0x100;
inline constexpr std::uint32_t READING_UNSTABLE_AMPLITUDE = 0x200;
inline constexpr std::uint32_t READING_UNSTABLE_PHASE = 0x400;
inline constexpr std::uint32_t READING_UNSTABLE_SPEED = 0x800;
inline constexpr std::uint32_t READING_LINE_FREQ_ERROR = 0x1000;
inline constexpr std::uint32_t READING_UNSTABLE_LINE_FREQ = 0x4000;
inline constexpr std::uint32_t READING_STREAM_ERROR = 0x8000;
inline constexpr std::uint32_t READING_END_OF_RECORD = 0x10000;
