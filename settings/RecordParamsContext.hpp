#pragma once

#include "params/Param.hpp"
#include "settings/DataCellTypeParam.hpp"
#include "settings/RecordSettings.hpp"
#include "settings/SensorSettings.hpp"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// What the recorder's parameter rows need to know of the dialog that shows them: the sensors of
// the channels, the display formats and the channel layout of one group. The measurement
// settings dialog, the recorder's own settings dialog and the recorder screen each fill one and
// hand it to RecordKindParam::CreateParams.
namespace k6120 {

// The free storage and the recording time it holds (100-ns units) for a signal source and
// recorder settings.
using RecordRangeFunction = std::function<void(const SignalSourceSettings& source, const RecordTrigger& record,
                                               std::int64_t& bytes, std::int64_t& duration)>;

struct RecordParamsContext {
    // The AC sensor of each channel (channel g × 4 + i of group g).
    std::vector<SensorSettings> sensors;
    ParamNumberFormat numberFormat;
    // Its text belongs to whoever filled the context and must outlive the rows.
    ParamFreqUnit frequencyUnit;
    // The last channel group the rows may choose (0: group A only).
    std::uint32_t highestGroup = 0;
    // Inputs of one channel group: AC, DC and speed.
    std::uint8_t acChannelGroup = 4;
    std::uint8_t dcChannelGroup = 4;
    std::uint8_t speedChannelGroup = 1;
    // May be empty: the length row then shows no free space and does not shorten.
    RecordRangeFunction recordRange;

    // The highest group from a number of channel groups: one less, and 0 for none.
    static std::uint32_t HighestGroupFor(std::int32_t channelCount)
    {
        return channelCount > 1 ? static_cast<std::uint32_t>(channelCount - 1) : 0U;
    }
};

// Validates the recorder's settings through their parameter rows. Each invalid row adds its
// message to `messages` (when given; without a list the first invalid row ends the walk). With
// `requireChannel`, a selection without any recorded channel adds "All Channels Off" and fails.
// The records are checked on a copy and never changed.
bool ValidateRecordSettings(const SignalSourceSettings& source, const RecordTrigger& record,
                            const RecordParamsContext& context, bool requireChannel,
                            std::vector<std::wstring>* messages);

// Calls ValidateCurrent of every row in order; a parameter exception adds its text to
// `messages` and the walk goes on, or, without a list, ends the walk. True when no row failed.
bool ValidateParamSet(const ParamList& params, std::vector<std::wstring>* messages);

}  // namespace k6120
