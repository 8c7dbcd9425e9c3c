/*
 * Validates a recording's sample rate and trigger settings, repairing them on request, and builds
 * a current record header from the values of a single-file record. Both checks pass the caller's
 * findings list and repair flag in a Sink to CheckField, which decides whether a value stays, is
 * replaced or is reported. The conversion stands apart: it fills the header and runs none of the
 * checks.
 */
#include "projects/ProjectRecorder.hpp"

#include "params/MeasLimits.hpp"

#include <algorithm>
#include <array>

// Checks of the recording settings as the measurement definition runs them, and the header of a
// record converted from the single-file format.
namespace k6120 {

namespace {

// Finding kinds and parameter ids of these checks.
constexpr std::int32_t KIND_NOT_ALLOWED = 1;
constexpr std::int32_t KIND_ABOVE_LIMIT = 4;
constexpr std::int32_t KIND_NEGATIVE = 9;
constexpr std::int32_t KIND_ZERO = 10;
constexpr std::int32_t ID_SAMPLE_RATE = 105;
constexpr std::int32_t ID_PRETRIGGER = 111;
constexpr std::int32_t ID_START_MODE = 112;
constexpr std::int32_t ID_LEVEL = 113;
constexpr std::int32_t ID_TRIGGER_CHANNEL = 114;
constexpr std::int32_t ID_LENGTH = 115;

// Powers of two from 32 to 65536, then 196608, which is 3 x 65536.
constexpr std::array<std::int32_t, 13> RECORD_RATES = {32,   64,   128,   256,   512,   1024,  2048,
                                                       4096, 8192, 16384, 32768, 65536, 196608};

struct Sink {
    std::vector<SettingsError>* findings;
    bool repair;

    void Add(std::int32_t kind, std::int32_t id) const
    {
        if (findings != nullptr) {
            SettingsError error;
            error.kind = kind;
            error.paramId = id;
            findings->push_back(error);
        }
    }
};

// One check: valid -> true; repairable -> replaced, true; else the finding and false.
template <class T, class Valid>
bool CheckField(const Sink& sink, std::int32_t kind, std::int32_t id, T& value, T repairValue, Valid valid)
{
    if (valid(value)) {
        return true;
    }
    // The replacement must pass the same test, so a default that breaks a limit given by the
    // caller is not written; the old value then stays and is reported.
    if (sink.repair && valid(repairValue)) {
        value = repairValue;
        return true;
    }
    sink.Add(kind, id);
    return false;
}

}  // namespace

bool CheckRecordSampleRate(RecordSettings& settings, std::vector<SettingsError>* findings, bool repair)
{
    const Sink sink{findings, repair};
    const auto isRate = [](std::int32_t rate) {
        return std::find(RECORD_RATES.begin(), RECORD_RATES.end(), rate) != RECORD_RATES.end();
    };
    return CheckField(sink, KIND_NOT_ALLOWED, ID_SAMPLE_RATE, settings.sampleRate, RecordSettings{}.sampleRate,
                      isRate);
}

bool CheckRecordTrigger(RecordTrigger& trigger, std::vector<SettingsError>* findings, bool repair, float maxLength)
{
    const Sink sink{findings, repair};
    const RecordTrigger defaults;
    const auto nonNegative = [](float x) { return x >= 0.0f; };
    bool result = CheckField(sink, KIND_NEGATIVE, ID_PRETRIGGER, trigger.pretrig, defaults.pretrig, nonNegative);
    // Results are joined with &= instead of &&, so a failed check does not stop the later ones and
    // one call can report several findings.
    result &= CheckField(sink, KIND_NOT_ALLOWED, ID_START_MODE, trigger.startOfRec, RECORDER_TRIGGER_FREERUN,
                         [](std::int32_t mode) { return mode >= 0 && mode < 3; });
    result &= CheckField(sink, KIND_NEGATIVE, ID_LENGTH, trigger.recordLength, defaults.recordLength, nonNegative);
    // A length that is not a number fails this comparison and the one above, so without repair it
    // is reported under both kinds.
    result &= CheckField(sink, KIND_ABOVE_LIMIT, ID_LENGTH, trigger.recordLength, defaults.recordLength,
                         [maxLength](float x) { return x <= maxLength; });
    // Looks at the mode after its own check: an invalid mode repaired to free run skips the level
    // and channel checks.
    if (trigger.startOfRec == RECORDER_TRIGGER_AMPLITUDE) {
        result &= CheckField(sink, KIND_ZERO, ID_LEVEL, trigger.trigLevel, defaults.trigLevel,
                             [](float x) { return x != 0.0f; });
        if (!CheckField(sink, KIND_NOT_ALLOWED, ID_TRIGGER_CHANNEL, trigger.trigChannel, defaults.trigChannel,
                        [](std::uint8_t channel) { return channel < 4; })) {
            return false;
        }
    }
    return result;
}

RecordHeader ConvertOldRecordHeader(const OldRecordHeaderValues& old, int layout)
{
    RecordHeader header;
    RecordInfo& info = header.info;
    info.format.acEnabled = old.acOn;
    info.format.speedEnabled = old.tachoOn;
    info.format.dcEnabled = {0, 0, 0, 0};
    info.format.sampleRate = 65536;
    info.format.flag = 0;
    info.format.value1 = 4;
    info.format.value2 = 4;
    info.format.value3 = 1;
    info.sensors = old.sensors;
    info.tacho = old.tacho;
    info.channelFactors = old.channelValues;
    // The single-file records wired the inputs crosswise.
    info.inputNumbers = {0, 2, 1, 3};
    info.formatValue = old.firstField;
    // Gives 8192 samples per block, 0.125 s at the fixed rate of 65536.
    info.groupsPerBlock = 1024;
    info.trailerSize = 16;
    info.formatValue2 = 9;
    info.factorA = old.factorA;
    info.factorB = old.factorB;
    header.startTrigger.pretrig = old.pretrig;
    header.startTrigger.startOfRec = old.startMode;
    header.startTrigger.trigLevel = old.level;
    header.startTrigger.trigChannel = old.trigChannel;
    header.startTrigger.recordLength = old.length;
    header.trigger = header.startTrigger;
    // Copied only once format is filled; this also replaces the speedEnabled of 1 set by the
    // RecordHeader constructor with the old tacho flag.
    header.settings = info.format;
    // Layout 1 gets fixed angles over the copied ones and keeps the time set by the RecordInfo
    // constructor; the other layouts keep their angles and take the old start time.
    if (layout == 1) {
        const std::array<float, 4> directions = {0.0f, 90.0f, 0.0f, 90.0f};
        for (std::size_t i = 0; i < 4; ++i) {
            info.sensors[i].angle = directions[i];
        }
    } else {
        info.startTime = old.startTime;
    }
    return header;
}

}  // namespace k6120
