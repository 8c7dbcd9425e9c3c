// The settings text of a station's "s" request and the request and answer texts around it: any
// bytes give settings within the limits (or the old ones kept), never a crash.
#include "calibration/KpSettings.hpp"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string packet(reinterpret_cast<const char*>(data), size);
    KpMeasSettings settings;
    const std::string text = KpRequestData(packet);
    if (KpParseSettingsText(text, settings) && !KpCheckLimits(settings).empty()) {
        __builtin_trap();
    }
    KpReadings readings;
    readings.lists[KP_LIST_RMS].push_back(settings.output.value);
    readings.lists[KP_LIST_FREQUENCY].push_back(settings.meas.sensor.sensitivity);
    (void)KpMakeAnswer('1', KpReadingsText(readings));
    return 0;
}
