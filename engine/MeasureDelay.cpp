#include "engine/MeasureDelay.hpp"

#include "engine/KM7Device.hpp"

#include <atomic>

namespace {

std::atomic<std::int32_t> g_measureDelay{0};

}  // namespace

void SetMeasureDelay(std::int32_t seconds)
{
    g_measureDelay = seconds;
    KM7Device::SetMinimumSettlingSeconds(seconds > 0 ? static_cast<std::uint32_t>(seconds) : 0U);
}

std::int32_t GetMeasureDelay() { return g_measureDelay.load(); }
