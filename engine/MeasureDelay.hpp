#pragma once

#include <cstdint>

// The measuring loop's extra lead time in whole seconds (0 none): while above 0 every device
// settles at least that long before its first block counts. The calibration test pages set it for
// their runs; the Tests app clears it before and after each run.
void SetMeasureDelay(std::int32_t seconds);
std::int32_t GetMeasureDelay();
