#include "params/ParamDstChannel.hpp"
#include "params/ParamDstDuration.hpp"
#include "params/ParamEnumKinds.hpp"
#include "params/ParamExceptions.hpp"
#include "params/ParamFrequency.hpp"
#include "params/ParamGeneralKinds.hpp"
#include "params/ParamTextDictionary.hpp"
#include "settings/DataCellTypeParam.hpp"
#include "settings/MeasParamSet.hpp"
#include "settings/RecordParamsContext.hpp"

#include <algorithm>

// The recorder's parameter rows: sampling rate, channel group, the channels to record, length,
// start of recording, the amplitude trigger (only while it is the start mode when the rows are
// built) and the pretrigger.
namespace k6120 {

namespace {

// Inputs of each kind in one channel group.
constexpr std::uint8_t GROUP_INPUTS = 4;
constexpr std::int32_t RECORD_CHANNEL_AC = 0;
constexpr std::int32_t RECORD_CHANNEL_DC = 1;
constexpr std::int32_t RECORD_CHANNEL_SPEED = 2;
constexpr std::int32_t CHANNEL_ROLE_TRIGGER = 5;

// The pretrigger is shown while the recording waits for a trigger (any start but free run).
class RecordPretrig final : public ParamDstPretrig {
public:
    RecordPretrig(float* dst, const ParamNumberFormat& format, std::int32_t* timeUnit,
                  std::shared_ptr<ParamDstStartOfRec> startOfRec)
        : ParamDstPretrig(dst, format, timeUnit, nullptr), m_startOfRec(std::move(startOfRec))
    {
    }
    bool IsShown() const override { return m_startOfRec->Get() != RECORDER_TRIGGER_FREERUN; }

private:
    std::shared_ptr<ParamDstStartOfRec> m_startOfRec;
};

// The record's channel switches are bytes; the switch rows edit them as bool. A stored byte
// other than 0 and 1 is made 1 first, so the byte always holds a valid bool.
bool* AsSwitch(std::uint8_t& flag)
{
    static_assert(sizeof(bool) == sizeof(std::uint8_t));
    flag = flag != 0 ? 1 : 0;
    return reinterpret_cast<bool*>(&flag);
}

// The time-unit words are unsigned in the record; the duration rows read them as int.
std::int32_t* AsTimeUnit(std::uint32_t& unit) { return reinterpret_cast<std::int32_t*>(&unit); }

std::shared_ptr<Param> RecordChannel(std::uint8_t& flag, std::int32_t kind, std::uint32_t channelNumber,
                                     std::uint8_t perGroup, const std::shared_ptr<Param>& group)
{
    ParamRecordChannelSetup setup;
    setup.kind = kind;
    setup.channelIndex = static_cast<std::uint8_t>(channelNumber);
    setup.numberShown = perGroup > 1 ? 1 : 0;
    return std::make_shared<ParamDstRecordChannel>(AsSwitch(flag), setup, group);
}

}  // namespace

std::vector<std::shared_ptr<Param>> RecordKindParam::CreateParams(const RecordParamsContext& context)
{
    SignalSourceSettings& source = signalSource;
    RecordTrigger& record = recordSettings;
    ParamList params;
    params.push_back(
        std::make_shared<ParamDstFsRecord>(&source.sampleRate, context.numberFormat, context.frequencyUnit));
    auto group = std::make_shared<ParamDstGroup>(&source.channelGroup, context.highestGroup);
    params.push_back(group);

    // Channel numbers are computed wide: a damaged group number must not wrap into another.
    const std::uint64_t firstChannel = static_cast<std::uint64_t>(source.channelGroup) * GROUP_INPUTS;
    const std::uint8_t acInputs = std::min(context.acChannelGroup, GROUP_INPUTS);
    for (std::uint8_t i = 0; i < acInputs; ++i) {
        params.push_back(RecordChannel(source.acEnabled[i], RECORD_CHANNEL_AC,
                                       static_cast<std::uint32_t>(firstChannel + i), context.acChannelGroup, group));
    }
    const std::uint8_t dcInputs = std::min(context.dcChannelGroup, GROUP_INPUTS);
    for (std::uint8_t i = 0; i < dcInputs; ++i) {
        params.push_back(RecordChannel(source.dcEnabled[i], RECORD_CHANNEL_DC,
                                       static_cast<std::uint32_t>(firstChannel + i), context.dcChannelGroup, group));
    }
    if (context.speedChannelGroup > 0) {
        params.push_back(RecordChannel(source.speedEnabled, RECORD_CHANNEL_SPEED, source.channelGroup,
                                       context.speedChannelGroup, group));
    }

    ParamDstRecordLength::Capacity capacity;
    if (context.recordRange) {
        // The free space is judged for the settings as they are now, not as they are edited.
        capacity = [range = context.recordRange, sourceNow = source, recordNow = record](std::int64_t& bytes,
                                                                                        std::int64_t& duration) {
            range(sourceNow, recordNow, bytes, duration);
        };
    }
    params.push_back(std::make_shared<ParamDstRecordLength>(&record.recordLength, context.numberFormat,
                                                            AsTimeUnit(record.recordLengthUnit), capacity));
    auto startOfRec = std::make_shared<ParamDstStartOfRec>(&record.startOfRec);
    params.push_back(startOfRec);

    if (record.startOfRec == RECORDER_TRIGGER_AMPLITUDE) {
        ParamChannelSetup setup;
        setup.role = CHANNEL_ROLE_TRIGGER;
        // No inputs in a group leaves only input 0 (never the 255 that 0 - 1 would give).
        setup.highestChannel = context.acChannelGroup > 0 ? static_cast<std::uint8_t>(context.acChannelGroup - 1) : 0;
        setup.channelsPerGroup = context.acChannelGroup;
        setup.keepApart = 0;
        params.push_back(std::make_shared<ParamDstChannel>(&record.trigChannel, setup, group, nullptr, nullptr));
        const std::uint64_t sensorIndex = firstChannel + record.trigChannel;
        const Unit unit = sensorIndex < context.sensors.size()
                              ? context.sensors[static_cast<std::size_t>(sensorIndex)].GetUnit()
                              : Unit(UNIT_ID_NONE, PREFIX_NONE);
        params.push_back(std::make_shared<ParamDstTrigLevel>(&record.trigLevel, context.numberFormat, unit));
    }
    params.push_back(std::make_shared<RecordPretrig>(&record.pretrig, context.numberFormat,
                                                     AsTimeUnit(record.pretrigUnit), startOfRec));
    return params;
}

bool ValidateParamSet(const ParamList& params, std::vector<std::wstring>* messages)
{
    bool valid = true;
    for (const std::shared_ptr<Param>& param : params) {
        try {
            param->ValidateCurrent();
        } catch (const Exceptions::Exception& error) {
            valid = false;
            if (messages == nullptr) {
                return false;
            }
            messages->push_back(error.GetText());
        }
    }
    return valid;
}

RecordParamsContext ParamsConditions::GetRecordParamsContext() const
{
    RecordParamsContext context;
    context.sensors = sensors;
    context.numberFormat = numberFormat;
    context.frequencyUnit = GetFrequencyUnit();
    context.highestGroup = RecordParamsContext::HighestGroupFor(channelCount);
    context.acChannelGroup = acChannelGroup;
    context.dcChannelGroup = dcChannelGroup;
    context.speedChannelGroup = speedChannelGroup;
    context.recordRange = recordRange;
    return context;
}

bool DataCellTypeParam::ValidateParams(const std::shared_ptr<ParamsConditions>& conditions,
                                       std::vector<std::wstring>* messages)
{
    return ValidateParamSet(CreateParams(conditions, true), messages);
}

bool DataCellTypeParam::ValidateParamsOfCopy(const std::shared_ptr<ParamsConditions>& conditions,
                                             std::vector<std::wstring>* messages) const
{
    DataCellTypeParam copy = *this;
    return copy.ValidateParams(conditions, messages);
}

bool ValidateRecordSettings(const SignalSourceSettings& source, const RecordTrigger& record,
                            const RecordParamsContext& context, bool requireChannel,
                            std::vector<std::wstring>* messages)
{
    RecordKindParam block;
    block.signalSource = source;
    block.recordSettings = record;
    const ParamList params = block.CreateParams(context);
    const bool valid = ValidateParamSet(params, messages);
    if (!valid && messages == nullptr) {
        return false;
    }
    if (requireChannel && !block.signalSource.AnyChannelSelected()) {
        if (messages != nullptr) {
            messages->emplace_back(paramTexts::Messages_RecordAllChannelsOff.Text());
        }
        return false;
    }
    return valid;
}

}  // namespace k6120
