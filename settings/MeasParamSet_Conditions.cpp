/*
 * Turns the dialog's conditions into what a single parameter takes: small records returned by
 * value, and callbacks for figures that follow the definition. The records are worked out from the
 * sensor lists at the moment of the call, so a later change of the lists does not reach them. The
 * callbacks keep the record's address and ask it again on each call, but hold copies of whatever
 * they take from the conditions. None of them captures the conditions object, so only the record
 * has to stay alive.
 */
#include "settings/MeasParamSet.hpp"

#include <algorithm>
#include <mutex>
#include <set>

// The information objects the dialog's conditions give each parameter of a definition.
namespace k6120 {

namespace {

// The highest index of a list of `count` inputs; an empty list has none, shown as channel 0 only.
std::uint8_t HighestIndex(std::size_t count)
{
    // Without this test, count - 1 would wrap round for an empty list and the result would be 254.
    if (count == 0) {
        return 0;
    }
    // Four inputs give 3. A list of 300 would give 299, which does not fit a byte, so the index
    // stops at 254.
    return static_cast<std::uint8_t>(std::min<std::size_t>(count - 1, 254));
}

// The one copy of a display unit's text; the few texts in use are kept for the whole run.
const std::wstring* InternUnitText(const std::wstring& text)
{
    // The table is shared by the whole program, so inserts are serialized. The returned pointer is
    // used after the lock is released, which works because entries are neither changed nor erased.
    static std::mutex lock;
    static std::set<std::wstring> texts;
    std::lock_guard guard(lock);
    // A set does not move its elements when it grows, so pointers handed out earlier stay valid.
    // Inserting a text already present yields the existing element.
    return &*texts.insert(text).first;
}

}  // namespace

ParamFreqUnit ParamsConditions::GetFrequencyUnit() const
{
    return {frequencyUnit.factor, InternUnitText(frequencyUnit.text)};
}

ParamFreqUnit ParamsConditions::GetOrderUnit() const { return {orderUnit.factor, InternUnitText(orderUnit.text)}; }

ParamsConditions::ChannelInfo ParamsConditions::GetChannelInfo(std::int32_t axis) const
{
    // The braces fill ChannelInfo by position. Its last three fields are all bytes, so reordering
    // them would compile and silently swap their meaning.
    return {axis, HighestIndex(sensors.size()), acChannelGroup, channelFlag};
}

ParamsConditions::ChannelInfo ParamsConditions::GetDcChannelInfo(std::int32_t axis) const
{
    return {axis, HighestIndex(dcSensors.size()), dcChannelGroup, channelFlag};
}

ParamsConditions::ChannelInfo ParamsConditions::GetSpeedChannelInfo(std::int32_t axis) const
{
    return {axis, HighestIndex(speedInputs.size()), speedChannelGroup, channelFlag};
}

namespace {

// Adds the unit of the AC sensor of `channel` when the list has one; a sensor without a voltage
// scale takes volts out of the choice.
void AddSensorUnit(ParamsConditions::UnitChoice& choice, const std::vector<SensorSettings>& sensors,
                   std::uint8_t channel)
{
    // A channel beyond the list adds no unit and leaves the volts setting as it was.
    if (channel >= sensors.size()) {
        return;
    }
    const SensorSettings& sensor = sensors[channel];
    choice.sensorUnits.push_back(sensor.GetUnit());
    // The flag is only ever cleared here, so one such sensor of a pair is enough to remove volts
    // for both.
    if (!sensor.HasVoltageScale()) {
        choice.voltsAllowed = false;
    }
}

}  // namespace

ParamsConditions::UnitChoice ParamsConditions::GetUnitChoice(std::uint8_t channel, bool integrationAllowed,
                                                             bool derivationAllowed) const
{
    UnitChoice choice;
    choice.mode = 1;
    choice.integrationAllowed = integrationAllowed;
    choice.derivationAllowed = derivationAllowed;
    choice.unitSystem = unitSystem;
    AddSensorUnit(choice, sensors, channel);
    // Without integration the default unit stays UNIT_NONE.
    if (integrationAllowed) {
        choice.defaultUnit = unitSystem == 1 ? UNIT_IPS : UNIT_MM_S;
    }
    return choice;
}

ParamsConditions::UnitChoice ParamsConditions::GetUnitChoicePair(std::uint8_t channel, std::uint8_t channel2,
                                                                 bool integrationAllowed,
                                                                 bool derivationAllowed) const
{
    UnitChoice choice;
    choice.mode = 1;
    choice.integrationAllowed = integrationAllowed;
    choice.derivationAllowed = derivationAllowed;
    choice.unitSystem = unitSystem;
    // Units are added in channel order, and the same channel given twice adds its unit twice.
    AddSensorUnit(choice, sensors, channel);
    AddSensorUnit(choice, sensors, channel2);
    // Unlike the single-channel choice, the default is set whether or not integration is allowed.
    choice.defaultUnit = unitSystem == 1 ? UNIT_MIL : UNIT_UM;
    return choice;
}

ParamsConditions::UnitChoice ParamsConditions::GetEnvelopeUnitChoice(std::uint8_t channel) const
{
    UnitChoice choice;
    choice.mode = 5;
    choice.unitSystem = unitSystem;
    AddSensorUnit(choice, sensors, channel);
    choice.defaultUnit = UNIT_G;
    return choice;
}

ParamsConditions::UnitChoice ParamsConditions::GetSoundUnitChoice(std::uint8_t channel) const
{
    UnitChoice choice;
    choice.mode = 4;
    choice.unitSystem = unitSystem;
    AddSensorUnit(choice, sensors, channel);
    // Volts are ruled out here even when the sensor has a voltage scale.
    choice.voltsAllowed = false;
    choice.defaultUnit = UNIT_PA;
    return choice;
}

bool ParamsConditions::GetOverlapInfo(const DataCellTypeParam& record) const
{
    // With no averaging description, overlap is offered without looking at the record.
    if (averagingInfo == nullptr) {
        return true;
    }
    if (record.IsSpecAvgExSpecial()) {
        return false;
    }
    const std::int32_t type = averagingInfo->averagingType;
    // Time synchro averaging (3) gets no overlap, nor does a type outside the known ones.
    return type == 0 || type == 1 || type == 2;
}

LineCountContext ParamsConditions::GetSampleCountInfo(const DataCellTypeParam& record) const
{
    LineCountContext context;
    const DataCellTypeParam* bound = &record;
    context.duration = [bound] { return bound->GetBlockDuration(); };
    return context;
}

ParamsConditions::AverageInfo ParamsConditions::GetAverageInfo(const DataCellTypeParam& record) const
{
    AverageInfo info;
    info.plainNumber = zeroAsNumber != 0;
    if (averagingInfo != nullptr) {
        const DataCellTypeParam* bound = &record;
        // The type is copied, so a later change of the averaging type needs a new AverageInfo.
        // Without a description averagingTime stays empty, and it has to be tested before it is
        // called.
        const std::int32_t type = averagingInfo->averagingType;
        info.averagingTime = [bound, type] { return bound->GetTotalDurationForType(type); };
    }
    return info;
}

LineCountContext ParamsConditions::GetLinesInfo(const DataCellTypeParam& record) const
{
    return GetSampleCountInfo(record);
}

std::function<double()> ParamsConditions::GetWindowInfo(const DataCellTypeParam& record) const
{
    const DataCellTypeParam* bound = &record;
    return [bound] { return bound->GetBlockDuration(); };
}

std::function<int()> ParamsConditions::GetRangeInfo(const DataCellTypeParam& record) const
{
    const DataCellTypeParam* bound = &record;
    return [bound] { return static_cast<int>(bound->GetSampleRate()); };
}

std::function<float()> ParamsConditions::GetOrderInfo(const DataCellTypeParam& record) const
{
    const DataCellTypeParam* bound = &record;
    return [bound] { return static_cast<float>(bound->GetOrderRounded()); };
}

std::function<double()> ParamsConditions::GetOrderSpectrumLowpassInfo(const DataCellTypeParam& record) const
{
    // The lowest speed the speed input of the record's group measures; none known: 0.
    double lowestSpeed = 0.0;
    // The group serves as an index into the speed inputs. One outside the list falls back to the
    // first input: with two inputs, group 5 takes the speed of input 0.
    const std::int32_t group = record.GetChannelGroup();
    if (group >= 0 && static_cast<std::size_t>(group) < speedInputs.size()) {
        lowestSpeed = speedInputs[static_cast<std::size_t>(group)].minSpeedHz;
    } else if (!speedInputs.empty()) {
        lowestSpeed = speedInputs.front().minSpeedHz;
    }
    const DataCellTypeParam* bound = &record;
    const double a = requiredRateArgs[0];
    const double b = requiredRateArgs[1];
    // The speed and both rate arguments are fixed when the callback is made, while the record is
    // asked anew on each call.
    return [bound, lowestSpeed, a, b] { return bound->GetRequiredRate(lowestSpeed, a, b); };
}

}  // namespace k6120
