#include "settings/RecordSettings.hpp"

#include "params/MeasLimits.hpp"

#include <array>
#include <span>

// Checks of the recorder's settings in the manner of the device-limit checks: each field that is
// out of bounds is reported, or repaired from the default record, and the other fields are still
// checked so that every finding is collected.
namespace k6120 {

namespace {

// Every rate of the recorder's sampling steps, and the slowest step below them.
constexpr std::array<std::int32_t, 13> RECORD_SAMPLE_RATES = {32,   64,   128,   256,   512,   1024,  2048,
                                                              4096, 8192, 16384, 32768, 65536, 196608};
constexpr std::array<std::int32_t, 3> START_MODES = {RECORDER_TRIGGER_FREERUN, RECORDER_TRIGGER_EXTERNAL,
                                                     RECORDER_TRIGGER_AMPLITUDE};
// The trigger channel is an input of the channel group.
constexpr std::uint32_t HIGHEST_GROUP_INPUT = 3;
constexpr float MAX_PRETRIG_MINUTES = 10.0f;

}  // namespace

bool RecordSettings::Check(SettingsCheck& check, const RecordSettings& defaults)
{
    const std::int32_t* repair = nullptr;
    for (const std::int32_t rate : RECORD_SAMPLE_RATES) {
        if (rate == defaults.sampleRate) {
            repair = &defaults.sampleRate;
        }
    }
    return CheckNumber<std::int32_t>(&sampleRate, check, repair, SETTINGS_ID_RECORD_SAMPLE_RATE,
                                     LIMIT_VALUE_FREQUENCY, nullptr, nullptr, RECORD_SAMPLE_RATES);
}

bool RecordTrigger::Check(SettingsCheck& check, const RecordTrigger& defaults)
{
    const float zero = 0.0f;
    bool result = CheckNumber<float>(&recordLength, check, &defaults.recordLength, SETTINGS_ID_RECORD_LENGTH,
                                     LIMIT_VALUE_NUMBER, &zero, nullptr, {});
    result &= CheckNumber<std::int32_t>(&startOfRec, check, &defaults.startOfRec, SETTINGS_ID_RECORD_START,
                                        LIMIT_VALUE_COUNT, nullptr, nullptr, START_MODES);
    std::uint32_t channel = trigChannel;
    const std::uint32_t defaultChannel = defaults.trigChannel;
    const std::uint32_t highestChannel = HIGHEST_GROUP_INPUT;
    result &= CheckNumber<std::uint32_t>(&channel, check, &defaultChannel, SETTINGS_ID_RECORD_TRIG_CHANNEL,
                                         LIMIT_VALUE_COUNT, nullptr, &highestChannel, {});
    trigChannel = static_cast<std::uint8_t>(channel);
    // A level of 0 never crosses; the level matters only to the amplitude trigger.
    if (startOfRec == RECORDER_TRIGGER_AMPLITUDE && !(trigLevel < 0.0f || trigLevel > 0.0f)) {
        if (check.correct) {
            trigLevel = defaults.trigLevel;
        } else {
            if (check.findings != nullptr) {
                check.findings->push_back(
                    SettingsError{SETTINGS_ERROR_NOT_ALLOWED, SETTINGS_ID_RECORD_TRIG_LEVEL, 0, nullptr});
            }
            result = false;
        }
    }
    result &= CheckNumber<float>(&pretrig, check, &defaults.pretrig, SETTINGS_ID_RECORD_PRETRIG, LIMIT_VALUE_NUMBER,
                                 &zero, &MAX_PRETRIG_MINUTES, {});
    return result;
}

}  // namespace k6120
