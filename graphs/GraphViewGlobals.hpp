#pragma once

#include <cstdint>

// The view switches every graph kind reads: which view the graphs show (0 the actual values,
// 1 trend or history) and whether trend time axes start at 0 (1) or show the clock time (0).
// The screens that own graph windows set them. User-interface thread only.
inline int& GraphViewMode()
{
    static int mode = 0;
    return mode;
}

inline std::uint8_t& RelativeTimeFlag()
{
    static std::uint8_t flag = 0;
    return flag;
}
