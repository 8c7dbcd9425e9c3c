/*
 * Fills a signal header with its defaults and a run's settings, and derives the channel count,
 * block size and time-base factor from it.
 */
#include "sources/RecordInfo.hpp"

#include <cmath>

void RecordInfo::Reset()
{
    // Leaves calibration[4] and calibration[5] as they are.
    for (int i = 0; i < RECORD_AC_CHANNELS; ++i) {
        calibration[static_cast<std::size_t>(i)] = 1.0f;
        channelCodes[static_cast<std::size_t>(i)] = i;
    }
}

void RecordInfo::ApplySetup(const DeviceSetup& setup)
{
    sampleRate = setup.sampleRate;
    option = setup.option;
    acOn = setup.acOn;
    dcOn = setup.dcOn;
    tachoOn = setup.tachoOn;
}

namespace RecordFormat {

int GetChannelCount(const RecordInfo& info)
{
    int n = 0;
    for (const auto on : info.acOn) {
        n += on != 0 ? 1 : 0;
    }
    return n;
}

int GetBitCount(const RecordInfo& info) { return info.groupsPerBlock * 8; }

int GetBlockSize(const RecordInfo& info)
{
    // Eight frames of 3-byte samples take 24 bytes per channel and group, plus one byte for the
    // tacho: one channel gives 25 · 1024 + 16 = 25616.
    return (GetChannelCount(info) * 24 + 1) * info.groupsPerBlock + info.trailerBytes;
}

}  // namespace RecordFormat

double RecordInfo::GetTimeBaseFactor() const
{
    const double factor = calibration[4];
    return std::isfinite(factor) && factor >= 0.01 && factor <= 100.0 ? factor : 1.0;
}
