#pragma once

#include <cstdint>
#include <string>

// One level as a listening or value screen shows it: the value in the sensor's unit, the factor
// from that unit to volts (sensitivity / 1000), the unit text and the channel's faults.
struct ChannelReading {
    double value = 0.0;
    double factor = 1.0;
    std::wstring unit = L"-";
    std::uint8_t icpError = 0;
    std::uint8_t overload = 0;

    void Reset() { *this = ChannelReading{}; }
};
