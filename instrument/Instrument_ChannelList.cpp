#include "instrument/Instrument.hpp"

#include "settings/MeasParamSet.hpp"

std::shared_ptr<k6120::DataCellTypeParam::ParamsConditions> Instrument::MakeChannelList(int) const
{
    auto list = std::make_shared<k6120::DataCellTypeParam::ParamsConditions>();
    const std::uint32_t acPer = std::min<std::uint32_t>(GetAcPerModule(), k6120::ChannelGroupSettings::AC_CHANNELS);
    const std::uint32_t dcPer = std::min<std::uint32_t>(GetDcPerModule(), k6120::ChannelGroupSettings::DC_CHANNELS);
    for (std::size_t m = 0; m < GetModuleCount(); ++m) {
        const ModuleSlot* slot = GetModule(m);
        if (slot == nullptr) {
            continue;
        }
        for (std::uint32_t c = 0; c < acPer; ++c) {
            list->sensors.push_back(slot->channels.acSensors[c]);
        }
        for (std::uint32_t c = 0; c < dcPer; ++c) {
            list->dcSensors.push_back(slot->channels.dcSensors[c]);
        }
        list->speedInputs.push_back(slot->channels.tacho);
    }
    list->acChannelGroup = static_cast<std::uint8_t>(acPer);
    list->dcChannelGroup = static_cast<std::uint8_t>(dcPer);
    list->speedChannelGroup = 1;
    list->channelFlag = 0;
    list->channelCount = static_cast<std::int32_t>(list->sensors.size());
    return list;
}
